// Stops, seeks and starts from the user-interface thread while the taps'
// streaming threads are waiting in sent messages: never a deadlock.
#include "notifier_support.h"

#include "messaging/BVMessages.h"
#include "support/FrameMark.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "taps/VideoSink.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace taptest;

namespace {

// Aborts the test program when the user-interface thread stops making
// progress: a deadlock shows as a failure, not as a hang.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : seconds_(seconds)
        , thread_([this] { Run(); })
    {
    }
    ~Watchdog()
    {
        done_.store(true);
        thread_.join();
    }
    void Tick(int step) { step_.store(step); ticks_.fetch_add(1); }

private:
    void Run()
    {
        auto last = ticks_.load();
        auto since = std::chrono::steady_clock::now();
        while (!done_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto now = ticks_.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(seconds_)) {
                std::fprintf(stderr, "deadlock: no progress for %d s at step %d\n", seconds_, step_.load());
                std::abort();
            }
        }
    }
    int seconds_;
    std::atomic<bool> done_{false};
    std::atomic<long> ticks_{0};
    std::atomic<int> step_{-1};
    std::thread thread_;
};

TEST(TapsStress, StopSeekPlayCyclesWithSentMessagesInFlight)
{
    constexpr int kFrames = 90;
    constexpr int kCycles = 240;
    // The demultiplexer's video pad is linked each time it appears (after
    // every stop), as the graph layer does.
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! dvdemux name=demux "
                               "framelift-videonotifier name=vn ! "
                               "queue max-size-buffers=8 max-size-bytes=0 max-size-time=0 ! avdec_dvvideo ! "
                               "videoconvert ! framelift-framesnotifier name=fn ! framelift-videosink name=sink")
                    .arg(CodedDVFile(kFrames)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    g_signal_connect(p.Get("demux"), "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer target) {
                         if (g_str_has_prefix(GST_PAD_NAME(pad), "video")) {
                             GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(target), "sink");
                             gst_pad_link(pad, sinkPad);
                             gst_object_unref(sinkPad);
                         }
                     }),
                     p.Get("vn"));
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    auto* fn = TFramesNotifier::FromElement(p.Get("fn"));
    auto* sink = TVideoSink::FromElement(p.Get("sink"));

    std::mt19937 random(20240611u);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    // The managers: slow enough that the streaming threads are often waiting
    // for them when the user-interface thread acts.
    TTapRecorder videoMan, navMan, graphMan;
    std::atomic<int> handled{0};
    auto slow = [&](const TReceived& r) {
        handled.fetch_add(1);
        if (r.Msg == BVM_SeekReached)
            fn->SetPassSamples(true);
        if (r.Msg == BVM_NavPosition || r.Msg == BVM_DVDatecode)
            QThread::usleep(1500);
    };
    videoMan.OnMessage = slow;
    navMan.OnMessage = slow;
    vn->SetVideoManWindow(videoMan.MessagePort());
    vn->SetNotifyVideoData(true);
    vn->SetGraphManWindow(graphMan.MessagePort());
    vn->SetKeepFrameData(true);
    vn->SetDateCodeWindow(videoMan.MessagePort());
    vn->SetNotifyDateCode(true);
    vn->SetNotifyFrameDuration(navMan.MessagePort());
    fn->SetFrameDuration(kPalFrame);
    fn->SetFrameDataSource(vn);
    fn->SetVideoDataSource(vn);
    fn->SetNavManWindow(navMan.MessagePort());
    fn->SetVideoManWindow(videoMan.MessagePort());
    fn->SetNotifyPosition(true);
    fn->SetTargetWindow(0, navMan.MessagePort());

    Watchdog watchdog(60);
    GstElement* pipe = p.Pipeline();
    int seeks = 0, stops = 0, targets = 0;
    int deferred = -1;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        watchdog.Tick(cycle);
        sink->SetSync(uniform(0, 3) != 0);
        // Seeks only once the pipeline has started (a demultiplexer keeps a
        // seek made while stopped for its next start).
        GstState current = GST_STATE_NULL;
        gst_element_get_state(pipe, &current, nullptr, 0);
        int op = deferred >= 0 ? deferred : uniform(0, 6);
        deferred = -1;
        if ((op == 3 || op == 4) && current < GST_STATE_PAUSED) {
            deferred = op;  // start first, seek at the next cycle
            op = 0;
        }
        switch (op) {
        case 0:
        case 1:
            gst_element_set_state(pipe, GST_STATE_PLAYING);
            break;
        case 2:
            gst_element_set_state(pipe, GST_STATE_PAUSED);
            break;
        case 3:
            // A plain seek, flushing, wherever the pipeline stands.
            gst_element_seek_simple(pipe, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                    gint64(uniform(0, kFrames - 2)) * 40 * GST_MSECOND);
            ++seeks;
            break;
        case 4: {
            // A precise seek: frames held back until the target.
            const int target = uniform(5, kFrames - 5);
            fn->SetTarget(0, target * kPalFrame);
            fn->SetPassSamples(false);
            gst_element_seek_simple(pipe, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                    gint64(target - 4) * 40 * GST_MSECOND);
            ++targets;
            break;
        }
        case 5:
            gst_element_set_state(pipe, GST_STATE_READY);
            ++stops;
            break;
        case 6:
            gst_element_set_state(pipe, GST_STATE_NULL);
            fn->SetPassSamples(true);
            ++stops;
            break;
        }
        // Let some of the sent messages through, not all.
        Pump(uniform(0, 25));
        // Drain the bus (end of stream, errors of an interrupted start).
        GstBus* bus = gst_element_get_bus(pipe);
        while (GstMessage* m = gst_bus_pop(bus))
            gst_message_unref(m);
        gst_object_unref(bus);
    }
    watchdog.Tick(kCycles);
    gst_element_set_state(pipe, GST_STATE_NULL);
    ASSERT_TRUE(RunPostedEvents());

    // How many seeks run depends on how fast the pipeline starts (a seek waits
    // for a started pipeline); the cycles must still have mixed every kind.
    EXPECT_GE(seeks, 5);
    EXPECT_GT(stops, 20);
    EXPECT_GE(targets, 5);
    // Messages really were in flight, and stops really cut some of them short.
    EXPECT_GT(handled.load(), 100);
    EXPECT_GT(navMan.Count(BVM_NavPosition), 20);
    EXPECT_GT(videoMan.Count(BVM_DVDatecode), 20);
    EXPECT_GT(vn->GivenUpSends() + fn->GivenUpSends(), 0u);

    // Still in working order: a full run from the start.
    fn->SetPassSamples(true);
    fn->DisarmTarget(0);
    sink->SetSync(false);
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    ASSERT_TRUE(RunPostedEvents());
    navMan.Clear();
    const auto givenUpBefore = fn->GivenUpSends();
    const auto drawnBefore = sink->FramesDrawn();
    ASSERT_TRUE(p.Seek(0)) << p.Error().toStdString();
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    // From the first frame to the last (the decoder may drop frames to keep
    // up: each text is that of the frame shown, in order).
    const auto texts = navMan.Of(BVM_NavPosition);
    ASSERT_GE(texts.size(), std::size_t(kFrames / 4));
    EXPECT_EQ(texts.front().Text, QStringLiteral("0:00:00:00"));
    EXPECT_EQ(texts.back().Text, QStringLiteral("0:00:03:14"));
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_LT(ParseFrameTime(texts[i - 1].Text, kPalFrame), ParseFrameTime(texts[i].Text, kPalFrame));
    EXPECT_EQ(fn->GivenUpSends(), givenUpBefore);
    EXPECT_EQ(ReadFrameMark(sink->LastFrame()), kFrames - 1);
    EXPECT_GT(sink->FramesDrawn(), drawnBefore);
}

}  // namespace
