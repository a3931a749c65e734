// The video sink of our own: frames drawn, last presented frame, clock sync.
#include "notifier_support.h"

#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "taps/VideoSink.h"

#include <QThread>

#include <gst/base/gstbasesink.h>
#include <gtest/gtest.h>

using namespace taptest;

namespace {

TEST(VideoSink, CountsFramesAndKeepsTheLastOne)
{
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! dvdemux ! avdec_dvvideo ! videoconvert ! "
                               "framelift-videosink name=sink")
                    .arg(CodedDVFile(60)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    TVideoSink* sink = TVideoSink::FromElement(p.Get("sink"));
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->Sync());
    sink->SetSync(false);
    EXPECT_FALSE(sink->Sync());
    EXPECT_TRUE(sink->LastFrame().isNull());
    EXPECT_FALSE(sink->HasFrame());
    const auto reported = std::make_shared<std::atomic<std::uint64_t>>(0);  // set on the streaming thread
    sink->SetOnFramePresented([reported](std::uint64_t n) { reported->store(n); });

    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    EXPECT_EQ(sink->FramesDrawn(), 1u);
    EXPECT_EQ(ReadFrameMark(sink->LastFrame()), 0);

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    // The prerolled frame is shown again when playing starts: still one frame.
    EXPECT_EQ(sink->FramesDrawn(), 60u);
    EXPECT_EQ(reported->load(), 60u);
    const QImage last = sink->LastFrame();
    EXPECT_EQ(last.size(), QSize(720, 576));
    EXPECT_EQ(last.format(), QImage::Format_RGB32);
    EXPECT_EQ(ReadFrameMark(last), 59);
    // The frame's own pixels, read-only: taking it twice shares them, and a
    // change to one image copies it, leaving the frame as it was.
    QImage again = sink->LastFrame();
    EXPECT_EQ(again.constBits(), last.constBits());
    again.fill(Qt::black);
    EXPECT_NE(again.constBits(), last.constBits());
    EXPECT_EQ(ReadFrameMark(sink->LastFrame()), 59);
    EXPECT_EQ(ReadFrameMark(last), 59);

    // Stopping keeps the last frame until it is cleared; the images taken
    // stay whole after both.
    ASSERT_TRUE(p.SetState(GST_STATE_NULL));
    EXPECT_TRUE(sink->HasFrame());
    sink->ClearLastFrame();
    EXPECT_TRUE(sink->LastFrame().isNull());
    EXPECT_EQ(ReadFrameMark(last), 59);
    EXPECT_EQ(last.size(), QSize(720, 576));
}

// 20 frames into the video sink on a graph whose running time starts an hour
// from now: a sink that follows the clock has to wait for it.
struct TLateClockChain {
    explicit TLateClockChain(bool sync)
        : pipeline(QStringLiteral("videotestsrc num-buffers=20 ! video/x-raw, format=BGRx, width=160, height=120, "
                                  "framerate=25/1 ! framelift-videosink name=sink"))
    {
        if (!pipeline.Ok())
            return;
        sink = TVideoSink::FromElement(pipeline.Get("sink"));
        sink->SetSync(sync);
        GstClock* clock = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(pipeline.Pipeline()), clock);
        gst_element_set_start_time(pipeline.Pipeline(), GST_CLOCK_TIME_NONE);
        gst_element_set_base_time(pipeline.Pipeline(), gst_clock_get_time(clock) + 3600 * GST_SECOND);
        gst_object_unref(clock);
    }
    // True while the sink waits for the clock to reach a frame's time.
    bool WaitingForTheClock() const
    {
        GstBaseSink* base = GST_BASE_SINK(pipeline.Get("sink"));
        GST_OBJECT_LOCK(base);
        const bool waiting = base->clock_id != nullptr;
        GST_OBJECT_UNLOCK(base);
        return waiting;
    }

    TPipeline pipeline;
    TVideoSink* sink = nullptr;
};

TEST(VideoSink, SyncWaitsForTheClockAndCanBeSwitchedOff)
{
    {
        TLateClockChain synced(true);
        ASSERT_TRUE(synced.pipeline.Ok()) << synced.pipeline.Error().toStdString();
        ASSERT_NE(gst_element_set_state(synced.pipeline.Pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(WaitUntil([&] { return synced.WaitingForTheClock(); }, kEventWaitMs));
        EXPECT_LE(synced.sink->FramesDrawn(), 1u);
    }
    TLateClockChain free(false);
    ASSERT_TRUE(free.pipeline.Ok()) << free.pipeline.Error().toStdString();
    ASSERT_TRUE(free.pipeline.SetState(GST_STATE_PLAYING)) << free.pipeline.Error().toStdString();
    ASSERT_TRUE(free.pipeline.WaitEos()) << free.pipeline.Error().toStdString();
    EXPECT_EQ(free.sink->FramesDrawn(), 20u);
    EXPECT_FALSE(free.WaitingForTheClock());
}

// The average lateness (which holds back the overlay's redraws while the
// picture lags) measures frames played only: a frame shown after a seek while
// paused is not late, however long ago playing started.
TEST(VideoSink, FramesShownWhilePausedAreNotCountedLate)
{
    TPipeline p(QStringLiteral("videotestsrc ! video/x-raw, format=BGRx, width=160, height=120, framerate=25/1 ! "
                               "framelift-videosink name=sink"));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    TVideoSink* sink = TVideoSink::FromElement(p.Get("sink"));
    sink->SetSync(true);
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return sink->FramesDrawn() >= 10; }, kEventWaitMs));
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    const int played = sink->AvgSyncOffsetMs();
    EXPECT_LT(played, 80);
    QThread::msleep(500);
    for (const GstClockTime position : {GstClockTime(0), GstClockTime(2 * GST_SECOND), GstClockTime(GST_SECOND)}) {
        const std::uint64_t before = sink->FramesDrawn();
        ASSERT_TRUE(gst_element_seek_simple(p.Pipeline(), GST_FORMAT_TIME,
                                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position));
        ASSERT_TRUE(WaitUntil([&] { return sink->FramesDrawn() > before; }, kEventWaitMs));
        EXPECT_EQ(sink->AvgSyncOffsetMs(), played) << position;
    }
    ASSERT_TRUE(p.SetState(GST_STATE_NULL));
}

TEST(VideoSink, AcceptsOnlyBGRx)
{
    TPipeline p(QStringLiteral("videotestsrc num-buffers=2 ! video/x-raw, format=I420 ! framelift-videosink"));
    EXPECT_FALSE(p.Ok());
    GstElement* sink = TVideoSink::CreateElement("s");
    gst_object_ref_sink(sink);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* bgrx = gst_caps_from_string("video/x-raw, format=BGRx, width=16, height=16, framerate=25/1");
    GstCaps* i420 = gst_caps_from_string("video/x-raw, format=I420, width=16, height=16, framerate=25/1");
    EXPECT_TRUE(gst_pad_query_accept_caps(pad, bgrx));
    EXPECT_FALSE(gst_pad_query_accept_caps(pad, i420));
    gst_caps_unref(bgrx);
    gst_caps_unref(i420);
    gst_object_unref(pad);
    gst_object_unref(sink);
}

}  // namespace
