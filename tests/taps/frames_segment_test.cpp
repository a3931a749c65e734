// Frame notifier positions when the demuxer sends a further segment while the
// frames flow: Matroska files written by ffmpeg start their time stamps a
// little after 0 (5 ms when encoded, 21 ms when an MP4 with B-frames is
// remuxed; the first segment starts there), and the demuxer sends a second
// segment starting at 0 once it has read its first clusters. The frames go on
// with their time stamps: every shown frame keeps the position of its own
// picture. A flushing seek back to the start still counts from the first
// frame shown after it.
#include "notifier_support.h"

#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <vector>

using namespace taptest;

namespace {

struct Shown {
    TMediaTime position;
    int mark;
    int segments;  // segments seen by the frame notifier before this frame
};

// Records, for each frame reaching the sink, the frame notifier's position
// and the frame's mark; counts the segments arriving at the frame notifier.
class Recorder {
public:
    explicit Recorder(TPipeline& p)
        : pipeline_(p)
        , fn(TFramesNotifier::FromElement(p.Get("fn")))
        , vn(TVideoNotifier::FromElement(p.Get("vn")))
    {
        GstPad* fnSink = p.Pad("fn", "sink");
        gst_pad_add_probe(
            fnSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer self) {
                if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
                    auto* r = static_cast<Recorder*>(self);
                    std::lock_guard guard(r->lock_);
                    ++r->segments_;
                }
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
        GstPad* pad = p.Pad("sink", "sink");
        OnBuffer(pad, [this, pad](GstBuffer* b) {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            const int mark = BufferMark(b, caps);
            if (caps)
                gst_caps_unref(caps);
            std::lock_guard guard(lock_);
            shown_.push_back({fn->Position(), mark, segments_});
        });
    }
    // The pipeline's probes point here: it stops before the recorder goes.
    ~Recorder() { pipeline_.SetState(GST_STATE_NULL); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<Shown> Take()
    {
        std::lock_guard guard(lock_);
        std::vector<Shown> out;
        out.swap(shown_);
        segments_ = 0;
        return out;
    }

private:
    TPipeline& pipeline_;

public:
    TFramesNotifier* fn = nullptr;
    TVideoNotifier* vn = nullptr;

private:
    std::mutex lock_;
    std::vector<Shown> shown_;
    int segments_ = 0;
};

void ExpectPositionsOfMarks(const std::vector<Shown>& shown, TMediaTime d)
{
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(shown[i].mark, 0) << "frame " << i << " carries no mark";
        EXPECT_EQ(shown[i].position, shown[i].mark * d)
            << "frame " << i << " mark " << shown[i].mark << " after " << shown[i].segments << " segment(s)";
    }
}

struct MatroskaCase {
    const char* name;
    bool remux;  // the H.264 MP4 remuxed into Matroska, else the Matroska preset
};

void PrintTo(const MatroskaCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramesNotifierSegments : public ::testing::TestWithParam<MatroskaCase> {};

TEST_P(FramesNotifierSegments, MatroskaSecondSegmentKeepsThePositionsOfTheShownFrames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString file = TestMedia::Path(GetParam().remux ? TestMedia::Preset::H264Mp4 : TestMedia::Preset::H264Mkv);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    if (GetParam().remux) {
        const QString mkv = dir.filePath(QStringLiteral("remux.mkv"));
        QString error;
        ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-i"), file, QStringLiteral("-c"), QStringLiteral("copy"), mkv},
                                         &error))
            << error.toStdString();
        file = mkv;
    }
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! matroskademux name=demux demux.video_0 ! "
                               "framelift-videonotifier name=vn ! h264parse ! avdec_h264 ! videoconvert ! "
                               "framelift-framesnotifier name=fn ! framelift-videosink name=sink")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    TVideoSink::FromElement(p.Get("sink"))->SetSync(false);
    Recorder frames(p);
    frames.fn->SetFrameDuration(kPalFrame);
    frames.fn->SetVideoDataSource(frames.vn);
    frames.fn->SetFrameDataSource(frames.vn);

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    auto shown = frames.Take();
    ASSERT_EQ(shown.size(), std::size_t(TestMedia::Recipe(TestMedia::Preset::H264Mkv).frames));
    EXPECT_EQ(shown.front().mark, 0);
    // The situation this test is about: a segment arrived between frames.
    EXPECT_GT(shown.back().segments, shown.front().segments) << "the demuxer sent no further segment";
    ExpectPositionsOfMarks(shown, kPalFrame);
    EXPECT_TRUE(frames.fn->StreamEnded());

    // A flushing seek back to the start, then to the middle: the positions
    // are those of the pictures again.
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    frames.Take();
    ASSERT_TRUE(p.Seek(0)) << p.Error().toStdString();
    EXPECT_FALSE(frames.fn->StreamEnded()) << "the flush starts a new run";
    shown = frames.Take();
    ASSERT_FALSE(shown.empty());
    ExpectPositionsOfMarks(shown, kPalFrame);
    ASSERT_TRUE(p.Seek(40 * kPalFrame)) << p.Error().toStdString();
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    shown = frames.Take();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().mark, 149);
    ExpectPositionsOfMarks(shown, kPalFrame);
}

INSTANTIATE_TEST_SUITE_P(Files, FramesNotifierSegments,
                         ::testing::Values(MatroskaCase{"Encoded", false}, MatroskaCase{"RemuxedFromMp4", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
