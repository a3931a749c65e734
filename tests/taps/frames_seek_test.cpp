// Frame notifier: precise-seek targets, frames held back, pass-through off,
// hold text, frame numbers of the forwarded records.
#include "notifier_support.h"

#include "messaging/BVMessages.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace taptest;

namespace {

// The DV chain of a video source connected to the video manager:
// source -> video notifier -> decoder -> frame notifier -> video sink.
struct DVChain {
    explicit DVChain(int frames = 60, const QString& middle = QString())
        : pipeline(QStringLiteral("filesrc location=\"%1\" ! dvdemux ! framelift-videonotifier name=vn ! %2 "
                                  "avdec_dvvideo ! videoconvert ! framelift-framesnotifier name=fn ! "
                                  "framelift-videosink name=sink")
                       .arg(CodedDVFile(frames), middle))
    {
        if (!pipeline.Ok())
            return;
        vn = TVideoNotifier::FromElement(pipeline.Get("vn"));
        fn = TFramesNotifier::FromElement(pipeline.Get("fn"));
        sink = TVideoSink::FromElement(pipeline.Get("sink"));
        sink->SetSync(false);
        fn->SetFrameDuration(kPalFrame);
        fn->SetFrameDataSource(vn);
        fn->SetVideoDataSource(vn);
    }
    TPipeline pipeline;
    TVideoNotifier* vn = nullptr;
    TFramesNotifier* fn = nullptr;
    TVideoSink* sink = nullptr;
};

// What the navigation manager does for a precise seek: the tap holds every
// frame back until the target, the target's window lets frames pass again.
void PreciseSeek(TPipeline& p, TFramesNotifier* fn, TTapRecorder& nav, TMediaTime target, TMediaTime prepos)
{
    nav.OnMessage = [fn](const TReceived& r) {
        if (r.Msg == BVM_SeekReached)
            fn->SetPassSamples(true);
    };
    fn->SetTargetWindow(0, nav.MessagePort());
    fn->SetTarget(0, target);
    fn->SetPassSamples(false);
    const TMediaTime from = std::max<TMediaTime>(0, target - prepos);
    ASSERT_TRUE(p.Seek(from)) << p.Error().toStdString();
}

struct TargetCase {
    TMediaTime target;
    int frame;  // the frame that must be shown
};

class DVTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(DVTargetTest, ReportedAtTheFirstPositionNotBeforeHalfAFrameAndThatFrameIsShown)
{
    const TargetCase c = GetParam();
    DVChain chain;
    ASSERT_TRUE(chain.pipeline.Ok()) << chain.pipeline.Error().toStdString();
    TTapRecorder nav;
    ASSERT_TRUE(chain.pipeline.SetState(GST_STATE_PAUSED)) << chain.pipeline.Error().toStdString();
    const std::uint64_t before = chain.sink->FramesDrawn();

    PreciseSeek(chain.pipeline, chain.fn, nav, c.target, 10 * kPalFrame);

    const auto reached = nav.Of(BVM_SeekReached);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].WParam, TapLow32(c.target));
    // A DV stream keeps the frame's own position.
    EXPECT_EQ(reached[0].LParam, TapLow32(c.frame * kPalFrame));
    EXPECT_EQ(chain.fn->Position(), c.frame * kPalFrame);
    EXPECT_FALSE(chain.fn->TargetArmed(0));
    EXPECT_TRUE(chain.fn->PassSamples());
    // Only the target frame reached the screen.
    EXPECT_EQ(chain.sink->FramesDrawn() - before, 1u);
    EXPECT_EQ(ReadFrameMark(chain.sink->LastFrame()), c.frame);
}

INSTANTIATE_TEST_SUITE_P(Table, DVTargetTest,
                         ::testing::Values(TargetCase{2000000, 5},      // on a frame
                                           TargetCase{2200000, 5},      // half a frame after it
                                           TargetCase{2200001, 6},      // just past half a frame
                                           TargetCase{1800000, 4},      // half a frame before frame 5
                                           TargetCase{12345678, 31},    // 30.86 frames
                                           TargetCase{400000, 1}));     // pre-positioning clamped at 0

TEST(FramesNotifierTargets, LongGopTargetFrameIsShownAndReportedAtTheTarget)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mp4);
    recipe.name = QStringLiteral("taps-h264");
    recipe.audioCodecs.clear();
    const QString file = TestMedia::Video(recipe);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! qtdemux ! framelift-videonotifier name=vn ! h264parse ! "
                               "avdec_h264 ! videoconvert ! framelift-framesnotifier name=fn ! "
                               "framelift-videosink name=sink")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* fn = TFramesNotifier::FromElement(p.Get("fn"));
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    auto* sink = TVideoSink::FromElement(p.Get("sink"));
    sink->SetSync(false);
    fn->SetFrameDuration(kPalFrame);
    fn->SetVideoDataSource(vn);
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();

    for (const TargetCase c : {TargetCase{83 * kPalFrame, 83}, TargetCase{120 * kPalFrame + 150000, 120},
                               TargetCase{40 * kPalFrame - 150000, 40}}) {
        TTapRecorder nav;
        const std::uint64_t before = sink->FramesDrawn();
        PreciseSeek(p, fn, nav, c.target, 10000000);
        const auto reached = nav.Of(BVM_SeekReached);
        ASSERT_EQ(reached.size(), 1u) << "target " << c.target;
        // A temporally compressed stream reports the target itself.
        EXPECT_EQ(reached[0].LParam, TapLow32(c.target));
        EXPECT_EQ(fn->Position(), c.target);
        EXPECT_EQ(sink->FramesDrawn() - before, 1u);
        EXPECT_EQ(ReadFrameMark(sink->LastFrame()), c.frame) << "target " << c.target;
    }
}

TEST(FramesNotifierPassThrough, OffRendersNothingAndPostsFrameRecordsButNoFormat)
{
    for (const bool pass : {false, true}) {
        DVChain chain(40);
        ASSERT_TRUE(chain.pipeline.Ok()) << chain.pipeline.Error().toStdString();
        TTapRecorder graphMan, videoMan;
        chain.vn->SetGraphManWindow(graphMan.MessagePort());
        chain.vn->SetKeepFrameData(true);
        chain.vn->SetVideoManWindow(videoMan.MessagePort());
        chain.vn->SetNotifyVideoData(true);
        chain.fn->SetPassSamples(pass);

        // Without a frame the sink never prerolls: only the end completes the start.
        gst_element_set_state(chain.pipeline.Pipeline(), GST_STATE_PLAYING);
        ASSERT_TRUE(chain.pipeline.WaitEos()) << chain.pipeline.Error().toStdString();

        EXPECT_EQ(graphMan.Count(BVM_FrameData), 40) << "pass " << pass;
        if (pass) {
            EXPECT_EQ(chain.sink->FramesDrawn(), 40u);
            // One format: posted twice, apply the aspect (4) then show the line (2).
            const auto formats = videoMan.Of(BVM_FrameFormat);
            ASSERT_EQ(formats.size(), 2u);
            EXPECT_EQ(formats[0].WParam, 4);
            EXPECT_EQ(formats[1].WParam, 2);
            EXPECT_EQ(formats[0].Video.Width, 720);
            EXPECT_EQ(formats[0].Video.Height, 576);
            EXPECT_EQ(formats[0].Video.CodecText, chain.vn->CurrentVideo().CodecText);
        } else {
            EXPECT_EQ(chain.sink->FramesDrawn(), 0u);
            EXPECT_FALSE(chain.sink->HasFrame());
            EXPECT_EQ(videoMan.Count(BVM_FrameFormat), 0);
        }
    }
}

TEST(FramesNotifierPassThrough, HoldTextLetsOnlyThatFrameThrough)
{
    DVChain chain(40);
    ASSERT_TRUE(chain.pipeline.Ok()) << chain.pipeline.Error().toStdString();
    chain.fn->SetHoldText(QStringLiteral("0:00:01:05"));
    gst_element_set_state(chain.pipeline.Pipeline(), GST_STATE_PLAYING);
    ASSERT_TRUE(chain.pipeline.WaitEos()) << chain.pipeline.Error().toStdString();
    EXPECT_EQ(chain.sink->FramesDrawn(), 1u);
    EXPECT_EQ(ReadFrameMark(chain.sink->LastFrame()), 30);
}

// Each 9248 (sent) is handled right after the 9226 posted for the same frame.
struct FramePair {
    QString positionText;
    TframeData record;
};

std::vector<FramePair> PairRecordsWithPositions(const std::vector<TReceived>& all)
{
    std::vector<FramePair> pairs;
    const TframeData* last = nullptr;
    for (const TReceived& r : all) {
        if (r.Msg == BVM_FrameData)
            last = &r.Frame;
        else if (r.Msg == BVM_NavPosition && last) {
            pairs.push_back({r.Text, *last});
            last = nullptr;
        }
    }
    return pairs;
}

TEST(FramesNotifierRecords, FrameNumbersStartAtZeroAndContinueAcrossANewSegment)
{
    DVChain chain(60);
    ASSERT_TRUE(chain.pipeline.Ok()) << chain.pipeline.Error().toStdString();
    TTapRecorder manager;
    chain.vn->SetGraphManWindow(manager.MessagePort());
    chain.vn->SetKeepFrameData(true);
    chain.fn->SetNavManWindow(manager.MessagePort());
    chain.fn->SetNotifyPosition(true);

    ASSERT_TRUE(chain.pipeline.SetState(GST_STATE_PAUSED)) << chain.pipeline.Error().toStdString();
    auto records = manager.Of(BVM_FrameData);
    // The prerolled frame, and the next one waiting at the sink.
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(records[0].Frame.FrameNumber, 0);
    const std::size_t beforeSeek = records.size();
    // The decoder may hold samples the notifier has already numbered.
    const int numberedBeforeSeek = chain.vn->CurrentFrame().FrameNumber;
    EXPECT_GE(numberedBeforeSeek, records.back().Frame.FrameNumber);

    ASSERT_TRUE(chain.pipeline.Seek(40 * kPalFrame)) << chain.pipeline.Error().toStdString();
    ASSERT_TRUE(chain.pipeline.SetState(GST_STATE_PLAYING));
    ASSERT_TRUE(chain.pipeline.WaitEos()) << chain.pipeline.Error().toStdString();
    records = manager.Of(BVM_FrameData);
    ASSERT_EQ(records.size(), beforeSeek + 20);  // then frames 40..59
    // The numbering goes on after the new segment: the first sample after it
    // follows the last sample the notifier numbered before it.
    EXPECT_EQ(records[beforeSeek].Frame.FrameNumber, numberedBeforeSeek + 1);
    EXPECT_EQ(CodedIndex(records[beforeSeek].Frame.TimeCode), 40);
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (i != beforeSeek) {
            EXPECT_EQ(records[i].Frame.FrameNumber, records[i - 1].Frame.FrameNumber + 1) << "record " << i;
        }
    }
    // And each record is the one of the frame shown with it, for every frame
    // shown after the seek.
    const std::vector<FramePair> pairs = PairRecordsWithPositions(manager.All());
    std::vector<int> shownAfterSeek;
    for (const FramePair& pair : pairs) {
        const int index = int(ParseFrameTime(pair.positionText, kPalFrame) / kPalFrame);
        EXPECT_EQ(CodedIndex(pair.record.TimeCode), index) << pair.positionText.toStdString();
        if (index >= 40)
            shownAfterSeek.push_back(index);
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 40);
    EXPECT_EQ(shownAfterSeek, expected);
}

TEST(FramesNotifierRecords, InterleavedDVWithoutTimeStampsIsReadInStepAndRenumberedAtEachStart)
{
    // Raw DIF frames straight from the file: no demultiplexer, no time
    // stamps; records are paired one slot per frame from the segment's slot.
    TPipeline p(QStringLiteral("filesrc location=\"%1\" blocksize=144000 ! "
                               "video/x-dv, systemstream=(boolean)true ! framelift-videonotifier name=vn ! "
                               "framelift-framesnotifier name=fn ! fakesink sync=false")
                    .arg(CodedDVFile(60)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    auto* fn = TFramesNotifier::FromElement(p.Get("fn"));
    fn->SetFrameDuration(kPalFrame);
    fn->SetFrameDataSource(vn);
    fn->SetVideoDataSource(vn);
    fn->SetNotifyPosition(true);
    TTapRecorder manager;
    vn->SetGraphManWindow(manager.MessagePort());
    vn->SetKeepFrameData(true);
    fn->SetNavManWindow(manager.MessagePort());

    for (int run = 0; run < 2; ++run) {
        manager.Clear();
        ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
        ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
        const auto records = manager.Of(BVM_FrameData);
        ASSERT_EQ(records.size(), 60u) << "run " << run;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Frame.FrameNumber, int(i)) << "run " << run;
            EXPECT_EQ(CodedIndex(records[i].Frame.TimeCode), int(i)) << "run " << run;
            EXPECT_EQ(records[i].Frame.Analysed, 1);  // passed the structure check
        }
        const auto pairs = PairRecordsWithPositions(manager.All());
        ASSERT_EQ(pairs.size(), 60u);
        EXPECT_EQ(pairs.back().positionText, QStringLiteral("0:00:02:09"));
        ASSERT_TRUE(p.SetState(GST_STATE_READY));
    }
}

}  // namespace

namespace {

// The frame notifier keeps its sources alive while they are set, the sink
// its last frame: all is released with the pipeline.
TEST(FramesNotifierLifetime, ElementsAreFinalizedWithThePipeline)
{
    int finalized = 0;
    auto watch = [&](GstElement* e) {
        g_object_weak_ref(G_OBJECT(e), [](gpointer data, GObject*) { ++*static_cast<int*>(data); }, &finalized);
    };
    {
        DVChain chain(30);
        ASSERT_TRUE(chain.pipeline.Ok()) << chain.pipeline.Error().toStdString();
        TTapRecorder manager;
        chain.vn->SetGraphManWindow(manager.MessagePort());
        chain.vn->SetKeepFrameData(true);
        watch(chain.pipeline.Get("vn"));
        watch(chain.pipeline.Get("fn"));
        watch(chain.pipeline.Get("sink"));
        ASSERT_TRUE(chain.pipeline.SetState(GST_STATE_PLAYING)) << chain.pipeline.Error().toStdString();
        ASSERT_TRUE(chain.pipeline.WaitEos()) << chain.pipeline.Error().toStdString();
        EXPECT_TRUE(chain.sink->HasFrame());
        EXPECT_EQ(chain.fn->FrameDataSource(), chain.vn);
        EXPECT_EQ(finalized, 0);
    }
    EXPECT_EQ(finalized, 3);
}

// A source detached from the frame notifier may go while the notifier stays.
TEST(FramesNotifierLifetime, DetachedSourceIsReleased)
{
    GstElement* fnElement = TFramesNotifier::CreateElement("fn");
    gst_object_ref_sink(fnElement);
    GstElement* vnElement = TVideoNotifier::CreateElement("vn");
    gst_object_ref_sink(vnElement);
    bool gone = false;
    g_object_weak_ref(G_OBJECT(vnElement), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &gone);
    TFramesNotifier* fn = TFramesNotifier::FromElement(fnElement);
    fn->SetFrameDataSource(TVideoNotifier::FromElement(vnElement));
    fn->SetVideoDataSource(TVideoNotifier::FromElement(vnElement));
    gst_object_unref(vnElement);
    EXPECT_FALSE(gone) << "kept while it is the source";
    EXPECT_NE(fn->VideoDataSource(), nullptr);
    fn->SetFrameDataSource(nullptr);
    EXPECT_FALSE(gone);
    fn->SetVideoDataSource(nullptr);
    EXPECT_TRUE(gone);
    EXPECT_EQ(fn->FrameDataSource(), nullptr);
    EXPECT_EQ(TVideoNotifier::FromElement(fnElement), nullptr) << "not a video notifier";
    gst_object_unref(fnElement);
}

}  // namespace
