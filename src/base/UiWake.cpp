/*
 * Keeps one process-wide notification counter behind a mutex. A waiter reads Generation first and
 * then calls WaitPast with that value, so a Notify that lands between the two calls is still seen.
 */
#include "base/UiWake.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct TWake {
    std::mutex Lock;
    std::condition_variable Changed;
    std::uint64_t Count = 0;
};

TWake& Wake()
{
    static TWake wake;
    return wake;
}

}  // namespace

std::uint64_t TUiWake::Generation()
{
    TWake& w = Wake();
    std::lock_guard lock(w.Lock);
    return w.Count;
}

void TUiWake::Notify()
{
    TWake& w = Wake();
    {
        std::lock_guard lock(w.Lock);
        ++w.Count;
    }
    w.Changed.notify_all();
}

bool TUiWake::WaitPast(std::uint64_t seen, int timeoutUs)
{
    TWake& w = Wake();
    std::unique_lock lock(w.Lock);
    // The predicate ignores spurious wakeups; false means the timeout passed with the count
    // unchanged.
    return w.Changed.wait_for(lock, std::chrono::microseconds(timeoutUs), [&] { return w.Count != seen; });
}
