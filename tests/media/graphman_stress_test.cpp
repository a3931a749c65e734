// Stop, seek and play, hundreds of times, while the frame notifier's sent
// messages (position texts, targets reached) are in flight towards the
// user-interface thread: no dead-lock (a watchdog with a generous limit ends
// the run otherwise), no crash.
#include "graphman_support.h"

#include "../taps/notifier_support.h"
#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace gmtest;

namespace {

// Aborts the program (a dead-lock would otherwise hang the run) unless
// disarmed within `limit`.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, const char* what)
        : thread_([this, limit, what] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "watchdog: %s still running after %lld s\n", what,
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

struct StressCase {
    const char* name;
    const char* splitter;
    const char* decoder;
};

void PrintTo(const StressCase& c, std::ostream* os)
{
    *os << c.name;
}

class GraphManStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(GraphManStress, StopSeekAndPlayCyclesWithSentMessagesInFlight)
{
    constexpr int kCycles = 200;
    constexpr auto kLimit = std::chrono::seconds(240);
    const StressCase c = GetParam();
    const QString file = std::string(c.name) == "CodedDV" ? taptest::CodedDVFile(90)
                                                           : TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();

    TChain chain;
    auto manager = std::make_unique<TNavLikeMan>();
    QString error;
    ASSERT_TRUE(BuildChain(*manager->FilterGraph(), file, QString::fromLatin1(c.splitter),
                           QString::fromLatin1(c.decoder), chain, error))
        << error.toStdString();
    Wire(chain, *manager);
    int codes = 0;
    manager->OnDVcode = [&](const QString&, const QString&) { ++codes; };
    int completions = 0;
    manager->OnGraphCompleted = [&] { ++completions; };

    IFilterGraph& g = *manager->FilterGraph();
    ASSERT_TRUE(manager->Pause());
    TMediaTime duration = 0;
    ASSERT_TRUE(g.GetDuration(duration));
    ASSERT_GT(duration, 20 * kPalFrame);
    const int lastStart = int(duration / kPalFrame) - 10;

    Watchdog watchdog(kLimit, "stop/seek/play cycles");
    std::mt19937 random(20240611);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_TRUE(manager->Stop()) << "cycle " << cycle;
        const TMediaTime at = TMediaTime(random() % unsigned(lastStart)) * kPalFrame;
        // A precise-seek target a few frames on, reported by a sent message.
        chain.FN->SetTarget(0, at + 3 * kPalFrame);
        ASSERT_TRUE(g.SetPosition(at, SeekAccurate)) << "cycle " << cycle;
        ASSERT_TRUE(manager->Play()) << "cycle " << cycle << ": " << g.LastError().toStdString();
        // Let frames flow, sometimes not at all, then seek while playing.
        WaitUntil([] { return false; }, int(random() % 40));
        const TMediaTime to = TMediaTime(random() % unsigned(lastStart)) * kPalFrame;
        ASSERT_TRUE(g.SetPosition(to, (cycle & 1) ? SeekAccurate : SeekDefault)) << "cycle " << cycle;
        WaitUntil([] { return false; }, int(random() % 20));
    }
    ASSERT_TRUE(manager->Stop());
    const int positions = manager->Positions;
    const int targets = manager->TargetsReached;
    manager.reset();

    // The taps were sending all along: at least the pre-roll frame of each
    // start, and some targets were reached.
    EXPECT_GE(positions, kCycles);
    EXPECT_GT(targets, 0);
    if (std::string(c.name) == "CodedDV") {
        EXPECT_GE(codes, kCycles);
    }
    std::printf("%d cycles: %d positions, %d targets, %d DV codes, %d completions\n", kCycles, positions, targets,
                codes, completions);
}

const StressCase kStress[] = {
    {"CodedDV", "dvdemux", "avdec_dvvideo"},
    {"H264Mp4", "qtdemux", "avdec_h264"},
};

INSTANTIATE_TEST_SUITE_P(Media, GraphManStress, ::testing::ValuesIn(kStress),
                         [](const ::testing::TestParamInfo<StressCase>& i) { return std::string(i.param.name); });

}  // namespace
