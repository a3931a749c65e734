// Frame notifier positions: snapping, position texts, DV positions counted
// from the first time stamp, long-GOP positions from every time stamp.
#include "notifier_support.h"

#include "base/MediaTime.h"
#include "dv_frames.h"
#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace taptest;

namespace {

struct SnapCase {
    TMediaTime t;
    TMediaTime d;
    TMediaTime expected;
};

class SnapToFrameTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapToFrameTest, NearestBoundaryHalfRoundsDown)
{
    const SnapCase c = GetParam();
    EXPECT_EQ(TFramesNotifier::SnapToFrame(c.t, c.d), c.expected) << "t=" << c.t << " d=" << c.d;
}

INSTANTIATE_TEST_SUITE_P(Table, SnapToFrameTest,
                         ::testing::Values(SnapCase{600000, 400000, 400000},      // exactly half: down
                                           SnapCase{600001, 400000, 800000},      // just past half: up
                                           SnapCase{599999, 400000, 400000},
                                           SnapCase{200000, 400000, 0},           // half of the first frame
                                           SnapCase{200001, 400000, 400000},
                                           SnapCase{0, 400000, 0},
                                           SnapCase{800000, 400000, 800000},      // on a boundary
                                           SnapCase{1000000, 400000, 800000},     // 2.5 frames
                                           SnapCase{500500, 333667, 333667},      // odd duration, 1.5 frames - 1
                                           SnapCase{500501, 333667, 667334},      // 2 * rest > d
                                           SnapCase{35999990000, 400000, 36000000000},
                                           SnapCase{12345, 0, 12345},             // no duration counts as 1
                                           SnapCase{-100000, 400000, 0}));

TEST(PositionText, MatchesTheFormatFrameTimeTextWithoutReallocating)
{
    const TMediaTime durations[] = {400000, 333667, 417083, 100000, 1, 0, -5, 10000000};
    std::vector<TMediaTime> times = {0, 1, 199999, 200000, 2612000000, 35999990000, 35999800000, 9999999,
                                     -400000, -1, 360000000000LL * 30, std::numeric_limits<TMediaTime>::min()};
    for (TMediaTime t = 0; t < 40000000; t += 123457)
        times.push_back(t);
    QString text;
    for (TMediaTime d : durations) {
        for (TMediaTime t : times) {
            TFramesNotifier::FormatPositionText(d, t, text);
            ASSERT_EQ(text, FormatFrameTime(d, t)) << "d=" << d << " t=" << t;
        }
    }
    TFramesNotifier::FormatPositionText(400000, 2612000000, text);
    EXPECT_EQ(text, QStringLiteral("0:04:21:05"));
    TFramesNotifier::FormatPositionText(400000, 35999990000, text);
    EXPECT_EQ(text, QStringLiteral("1:00:00:00"));
    const QChar* storage = text.constData();
    TFramesNotifier::FormatPositionText(400000, 36000400000, text);
    EXPECT_EQ(text, QStringLiteral("1:00:00:01"));
    EXPECT_EQ(text.constData(), storage) << "a text of the same length reuses its storage";
}

// Pushes buffers with the given time stamps (ms) through
// notifier -> frame notifier and returns the positions of the frames.
std::vector<TMediaTime> PositionsForStamps(const char* caps, const std::vector<int>& stampsMs,
                                           const std::vector<std::uint8_t>& payload)
{
    TPipeline p(QStringLiteral("appsrc name=src format=time caps=\"%1\" ! framelift-videonotifier name=vn ! "
                               "framelift-framesnotifier name=fn ! fakesink name=sink sync=false")
                    .arg(QString::fromLatin1(caps)));
    EXPECT_TRUE(p.Ok()) << p.Error().toStdString();
    if (!p.Ok())
        return {};
    TVideoNotifier* vn = TVideoNotifier::FromElement(p.Get("vn"));
    TFramesNotifier* fn = TFramesNotifier::FromElement(p.Get("fn"));
    fn->SetFrameDuration(kPalFrame);
    fn->SetVideoDataSource(vn);
    fn->SetFrameDataSource(vn);

    const auto positions = std::make_shared<TRecords<TMediaTime>>();
    OnBuffer(p.Pad("sink", "sink"), [positions, fn](GstBuffer*) { positions->Add(fn->Position()); });
    // Prerolls only once buffers arrive: no wait here.
    EXPECT_NE(gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstAppSrc* src = GST_APP_SRC(p.Get("src"));
    for (int ms : stampsMs) {
        GstBuffer* b = gst_buffer_new_memdup(payload.data(), payload.size());
        GST_BUFFER_PTS(b) = GstClockTime(ms) * GST_MSECOND;
        GST_BUFFER_DURATION(b) = 40 * GST_MSECOND;
        PushBuffer(GST_ELEMENT(src), b);
    }
    gst_app_src_end_of_stream(src);
    EXPECT_TRUE(p.WaitEos(30000)) << p.Error().toStdString();
    return positions->Take();
}

TEST(FramesNotifierPositions, DVCountsOneFrameDurationPerFrameAfterTheFirstTimeStamp)
{
    const std::vector<std::uint8_t> frame = CodedPalFrame();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // The third time stamp is 25 ms late; the frame at 200 ms never arrives
    // (dropped upstream).
    const std::vector<int> stamps = {0, 40, 105, 120, 160, 240, 280};
    const auto dv = PositionsForStamps("video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, "
                                       "framerate=(fraction)25/1",
                                       stamps, frame);
    // Counted from the first frame; a whole frame missing is caught up.
    const std::vector<TMediaTime> counted = {0, 400000, 800000, 1200000, 1600000, 2400000, 2800000};
    EXPECT_EQ(dv, counted);

    // The same time stamps on a temporally compressed stream: every position
    // comes from its time stamp, snapped to the nearest frame.
    const auto compressed = PositionsForStamps(
        "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, width=(int)320, "
        "height=(int)240, framerate=(fraction)25/1",
        stamps, frame);
    const std::vector<TMediaTime> stamped = {0, 400000, 1200000, 1200000, 1600000, 2400000, 2800000};
    EXPECT_EQ(compressed, stamped);
}

struct Shown {
    TMediaTime position;
    int mark;
};

// Runs `pipeline` (with elements vn, fn and sink) and records, for every
// frame reaching the sink, the frame notifier's position and the frame mark.
class ShownFrames {
public:
    explicit ShownFrames(TPipeline& p)
    {
        fn = TFramesNotifier::FromElement(p.Get("fn"));
        vn = TVideoNotifier::FromElement(p.Get("vn"));
        GstPad* pad = p.Pad("sink", "sink");
        OnBuffer(pad, [shown = shown, fn = fn, pad](GstBuffer* b) {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            const int mark = BufferMark(b, caps);
            if (caps)
                gst_caps_unref(caps);
            shown->Add({fn->Position(), mark});
        });
    }
    std::vector<Shown> Take() { return shown->Take(); }
    TFramesNotifier* fn = nullptr;
    TVideoNotifier* vn = nullptr;

private:
    const std::shared_ptr<TRecords<Shown>> shown = std::make_shared<TRecords<Shown>>();
};

void ExpectPositionsOfMarks(const std::vector<Shown>& shown, TMediaTime d)
{
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(shown[i].mark, 0) << "frame " << i << " carries no mark";
        EXPECT_EQ(shown[i].position, shown[i].mark * d) << "frame " << i << " mark " << shown[i].mark;
        if (i > 0) {
            EXPECT_EQ(shown[i].position - shown[i - 1].position, d) << "frame " << i;
        }
    }
}

TEST(FramesNotifierPositions, DVFilePositionsFollowTheShownFramesAcrossASeek)
{
    const QString file = CodedDVFile(60);
    ASSERT_FALSE(file.isEmpty());
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! dvdemux ! framelift-videonotifier name=vn ! avdec_dvvideo ! "
                               "videoconvert ! framelift-framesnotifier name=fn ! framelift-videosink name=sink")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    TVideoSink::FromElement(p.Get("sink"))->SetSync(false);
    ShownFrames frames(p);
    frames.fn->SetFrameDuration(kPalFrame);
    frames.fn->SetVideoDataSource(frames.vn);
    ASSERT_FALSE(frames.vn->TemporalCompression());

    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    ASSERT_EQ(frames.Take().size(), 1u);  // the first frame, prerolled
    // Between two frame boundaries: the first position comes from the time
    // stamp of the first frame delivered, then one frame duration per frame.
    ASSERT_TRUE(p.Seek(12300000)) << p.Error().toStdString();
    auto shown = frames.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].position, 12000000);
    EXPECT_EQ(shown[0].mark, 30);
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    shown = frames.Take();
    ASSERT_EQ(shown.size(), 29u);
    EXPECT_EQ(shown.front().mark, 31);
    EXPECT_EQ(shown.back().mark, 59);
    ExpectPositionsOfMarks(shown, kPalFrame);
}

QString LongGopFile()
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mp4);
    recipe.name = QStringLiteral("taps-h264");
    recipe.audioCodecs.clear();
    recipe.frames = 150;
    recipe.gop = 100;
    recipe.bframes = 3;
    const QString path = TestMedia::Video(recipe);
    EXPECT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    return path;
}

TEST(FramesNotifierPositions, LongGopPositionsAreSnappedTimeStampsOfTheShownFrames)
{
    const QString file = LongGopFile();
    ASSERT_FALSE(file.isEmpty());
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! qtdemux ! framelift-videonotifier name=vn ! h264parse ! "
                               "avdec_h264 ! videoconvert ! framelift-framesnotifier name=fn ! "
                               "framelift-videosink name=sink")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    TVideoSink::FromElement(p.Get("sink"))->SetSync(false);
    ShownFrames frames(p);
    frames.fn->SetFrameDuration(kPalFrame);
    frames.fn->SetVideoDataSource(frames.vn);

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    EXPECT_TRUE(frames.vn->TemporalCompression());
    auto shown = frames.Take();
    ASSERT_EQ(shown.size(), 150u);
    EXPECT_EQ(shown.front().mark, 0);
    ExpectPositionsOfMarks(shown, kPalFrame);

    // A seek far from any key frame (the decoder starts at frame 0 and
    // discards up to the seek point): positions still those of the shown frames.
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    ASSERT_TRUE(p.Seek(33000000 + 130000)) << p.Error().toStdString();
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    shown = frames.Take();
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.front().mark, 82);
    EXPECT_LE(shown.front().mark, 83);
    EXPECT_EQ(shown.back().mark, 149);
    ExpectPositionsOfMarks(shown, kPalFrame);
}

}  // namespace
