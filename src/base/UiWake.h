#pragma once

#include <cstdint>

// The user-interface thread, while it waits for the graph, sleeps until
// another thread gives it something to do (a message sent or posted to it, a
// state the graph reached) rather than to the end of a fixed poll: a
// streaming thread waiting in a message is answered at once.
class TUiWake {
public:
    // Counts the notifications so far.
    static std::uint64_t Generation();
    // Any thread.
    static void Notify();
    // Until the count differs from `seen`, at most `timeoutUs`; whether it
    // does.
    static bool WaitPast(std::uint64_t seen, int timeoutUs);
};
