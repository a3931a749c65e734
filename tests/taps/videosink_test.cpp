// The video sink of our own: frames drawn, last presented frame, clock sync.
#include "notifier_support.h"

#include "support/FrameMark.h"
#include "taps/VideoSink.h"

#include <QElapsedTimer>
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
    std::atomic<std::uint64_t> reported{0};
    sink->SetOnFramePresented([&](std::uint64_t n) { reported.store(n); });

    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    EXPECT_EQ(sink->FramesDrawn(), 1u);
    EXPECT_EQ(ReadFrameMark(sink->LastFrame()), 0);

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    // The prerolled frame is shown again when playing starts: still one frame.
    EXPECT_EQ(sink->FramesDrawn(), 60u);
    EXPECT_EQ(reported.load(), 60u);
    const QImage last = sink->LastFrame();
    EXPECT_EQ(last.size(), QSize(720, 576));
    EXPECT_EQ(last.format(), QImage::Format_RGB32);
    EXPECT_EQ(ReadFrameMark(last), 59);
    // A copy: taking it twice gives two images with their own pixels.
    const QImage again = sink->LastFrame();
    EXPECT_NE(again.constBits(), last.constBits());
    EXPECT_EQ(again, last);

    // Stopping keeps the last frame until it is cleared.
    ASSERT_TRUE(p.SetState(GST_STATE_NULL));
    EXPECT_TRUE(sink->HasFrame());
    sink->ClearLastFrame();
    EXPECT_TRUE(sink->LastFrame().isNull());
}

qint64 PlayMilliseconds(bool sync)
{
    TPipeline p(QStringLiteral("videotestsrc num-buffers=20 ! video/x-raw, format=BGRx, width=160, height=120, "
                               "framerate=25/1 ! framelift-videosink name=sink"));
    EXPECT_TRUE(p.Ok()) << p.Error().toStdString();
    if (!p.Ok())
        return -1;
    TVideoSink* sink = TVideoSink::FromElement(p.Get("sink"));
    sink->SetSync(sync);
    // Every frame is drawn, however late a loaded machine makes it.
    g_object_set(p.Get("sink"), "max-lateness", gint64(-1), nullptr);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    EXPECT_TRUE(p.WaitEos()) << p.Error().toStdString();
    EXPECT_EQ(sink->FramesDrawn(), 20u);
    return timer.elapsed();
}

TEST(VideoSink, SyncFollowsTheClockAndCanBeSwitchedOff)
{
    // 20 frames at 25 per second: 0.76 s from the first frame to the last.
    const qint64 synced = PlayMilliseconds(true);
    EXPECT_GE(synced, 700);
    EXPECT_LT(PlayMilliseconds(false), synced / 2);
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
