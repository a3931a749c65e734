// The screen saver is kept away while the program runs and let go at the end;
// a desktop without the service costs nothing.
#include "app/ScreenSaverInhibitor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScreenSaver, InhibitedForTheProgramsLifeAndReleasedWithItsCookie)
{
    std::vector<std::uint32_t> released;
    QString application;
    TScreenSaverInhibitor::TCalls calls;
    calls.Inhibit = [&](const QString& app, const QString&) {
        application = app;
        return std::uint32_t(42);
    };
    calls.UnInhibit = [&](std::uint32_t cookie) { released.push_back(cookie); };
    {
        TScreenSaverInhibitor inhibitor(calls);
        EXPECT_TRUE(inhibitor.Active());
        EXPECT_EQ(application, QStringLiteral("Framelift"));
        EXPECT_TRUE(released.empty());
    }
    EXPECT_EQ(released, std::vector<std::uint32_t>{42});

    // No service: nothing to release.
    calls.Inhibit = [](const QString&, const QString&) { return std::uint32_t(0); };
    released.clear();
    {
        TScreenSaverInhibitor inhibitor(calls);
        EXPECT_FALSE(inhibitor.Active());
    }
    EXPECT_TRUE(released.empty());
}

TEST(ScreenSaver, NoSessionBusIsNoError)
{
    // A bus that cannot be reached: the desktop's calls give up at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/framelift-test-bus");
    TScreenSaverInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.Active());
}

}  // namespace
