// The user-interface thread's wake-up: a notification from any thread ends a
// wait at once; without one the wait lasts its time-out.
#include "base/UiWake.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(UiWake, ANotificationFromAnotherThreadEndsTheWaitAndOnlyItDoes)
{
    std::uint64_t seen = TUiWake::Generation();
    EXPECT_FALSE(TUiWake::WaitPast(seen, 1000));
    std::thread other([] { TUiWake::Notify(); });
    // Ten seconds would be the time-out: the notification ends it.
    EXPECT_TRUE(TUiWake::WaitPast(seen, 10'000'000));
    other.join();
    EXPECT_GT(TUiWake::Generation(), seen);
    // Seen since: no wait ends without a new one.
    seen = TUiWake::Generation();
    EXPECT_FALSE(TUiWake::WaitPast(seen, 1000));
}

}  // namespace
