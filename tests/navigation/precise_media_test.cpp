// Precise navigation on real files whose pictures carry their frame index:
// a precise seek shows exactly the requested frame and a one-frame step back
// from it the frame before, in every container and codec, near the start,
// across key-frame boundaries and near the end. The picture decides, not the
// reported position.
#include "navman_support.h"

#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using namespace navtest;

namespace {

// The marks of the frames the video sink presents, in order: recorded on the
// streaming thread from construction to Stop (or destruction).
class TShownMarks {
public:
    explicit TShownMarks(TVideoSink* sink)
        : sink_(sink)
    {
        sink_->SetOnFramePresented([this](std::uint64_t) {
            const int mark = ReadFrameMark(sink_->LastFrame());
            std::lock_guard lock(mutex_);
            marks_.push_back(mark);
        });
    }
    ~TShownMarks() { Stop(); }
    TShownMarks(const TShownMarks&) = delete;
    TShownMarks& operator=(const TShownMarks&) = delete;

    void Stop() { sink_->SetOnFramePresented({}); }
    std::vector<int> Marks() const
    {
        std::lock_guard lock(mutex_);
        return marks_;
    }

private:
    TVideoSink* sink_;
    mutable std::mutex mutex_;
    std::vector<int> marks_;
};

// The samples the stream notifier hands on towards the decoder, counted
// from construction: a seek sends again those from the key frame before it.
class TSamplesToDecoder {
public:
    explicit TSamplesToDecoder(TVideoNotifier* notifier)
        : pad_(gst_element_get_static_pad(notifier->Element(), "src"))
    {
        probe_ = gst_pad_add_probe(
            pad_, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer count) {
                static_cast<std::atomic<int>*>(count)->fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            &count_, nullptr);
    }
    ~TSamplesToDecoder()
    {
        gst_pad_remove_probe(pad_, probe_);
        gst_object_unref(pad_);
    }
    TSamplesToDecoder(const TSamplesToDecoder&) = delete;
    TSamplesToDecoder& operator=(const TSamplesToDecoder&) = delete;

    int Count() const { return count_.load(); }

private:
    GstPad* pad_;
    gulong probe_ = 0;
    std::atomic<int> count_{0};
};

struct FormatCase {
    const char* name;
    TestMedia::Preset preset;
    const char* splitter;
    const char* decoder;
    int frames;
    std::vector<int> targets;  // near the start, around key frames, near the end
    // Files made the way users' files are: the preset's recipe changed.
    void (*adjust)(TestMedia::VideoRecipe&) = nullptr;
    TMediaTime frameDuration = kPalFrame;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

// H.264: one key frame every 100 frames, 3 B-frames; MPEG-2: every 12, 2
// B-frames; DV and MJPEG: every frame.
const FormatCase kFormats[] = {
    {"DvAvi", TestMedia::Preset::DvPalAvi, "avidemux", "avdec_dvvideo", 25, {1, 2, 12, 22, 23}},
    {"H264Mp4", TestMedia::Preset::H264Mp4, "qtdemux", "avdec_h264", 150, {1, 2, 37, 99, 100, 101, 147, 148}},
    {"H264Mkv", TestMedia::Preset::H264Mkv, "matroskademux", "avdec_h264", 150, {1, 2, 99, 100, 101, 148}},
    {"MjpegAvi", TestMedia::Preset::MjpegAvi, "avidemux", "jpegdec", 25, {1, 2, 12, 22, 23}},
};

// MPEG-2 transport and program streams: their demultiplexers keep the file's
// own timeline, which starts at the first time stamp (0.74 s and 0.54 s in
// these files); the graph presents them from 0, so frame indexes, seeks,
// positions and the duration agree as in the other containers.
const FormatCase kStartOffsetFormats[] = {
    {"Mpeg2Ts", TestMedia::Preset::Mpeg2Ts, "tsdemux", "avdec_mpeg2video", 50, {1, 2, 11, 12, 13, 24, 25, 47, 48}},
    {"Mpeg2Ps", TestMedia::Preset::Mpeg2Ps, "mpegpsdemux", "avdec_mpeg2video", 50, {1, 2, 11, 12, 13, 36, 47, 48}},
};

// What ffmpeg writes by default for H.264 with AAC sound in Matroska: the
// video starts 21 to 23 ms after the sound (encoder delay), with B-frames.
void AacMkv(TestMedia::VideoRecipe& r)
{
    r.name = QStringLiteral("h264-aac");
    r.audioCodecs = {QStringLiteral("aac")};
    r.gop = 0;
    r.bframes = -1;
}

void AacMkv50(TestMedia::VideoRecipe& r)
{
    AacMkv(r);
    r.name = QStringLiteral("h264-aac-50");
    r.rateNum = 50;
}

// H.264 in an MPEG transport stream, ffmpeg's defaults.
void H264Ts(TestMedia::VideoRecipe& r)
{
    r.name = QStringLiteral("h264-ts");
    r.container = QStringLiteral("ts");
    r.audioCodecs = {QStringLiteral("aac")};
    r.gop = 0;
    r.bframes = -1;
}

const FormatCase kLateVideoFormats[] = {
    {"H264AacMkv", TestMedia::Preset::H264Mkv, "matroskademux", "avdec_h264", 150, {1, 2, 30, 75, 76, 148},
     AacMkv},
    {"H264AacMkv50fps", TestMedia::Preset::H264Mkv, "matroskademux", "avdec_h264", 150, {1, 2, 30, 75, 76, 148},
     AacMkv50, kPalFrame / 2},
    {"H264Ts", TestMedia::Preset::H264Mkv, "tsdemux", "avdec_h264", 150, {1, 2, 30, 75, 76, 148}, H264Ts},
};

class PreciseNavigation : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        TestMedia::VideoRecipe recipe = TestMedia::Recipe(GetParam().preset);
        if (GetParam().adjust)
            GetParam().adjust(recipe);
        file = TestMedia::Video(recipe);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        nav = std::make_unique<TTestNavMan>();
        QString error;
        ASSERT_TRUE(BuildChain(*nav->FilterGraph(), file, QString::fromLatin1(GetParam().splitter),
                               QString::fromLatin1(GetParam().decoder), chain, error))
            << error.toStdString();
        chain.VS->SetSync(false);
        nav->SetPositionEdit(&edit);
        ASSERT_TRUE(Attach(*nav, chain));
        nav->caSeekPrecision->SetChecked(true);
    }
    void TearDown() override { nav.reset(); }

    // Waits for the move to end: the target reached, a frame drawn since
    // `drawnBefore`, the graph out of its transition (no frame on its way any
    // more) and what was posted meanwhile handled. Returns the frame shown.
    int SettledFrame(std::uint64_t drawnBefore)
    {
        EXPECT_TRUE(WaitUntil(
            [&] {
                return !nav->PreciseSeekPending() && chain.VS->FramesDrawn() > drawnBefore
                    && !nav->FilterGraph()->GetState(0).Intermediate;
            },
            kEventWaitMs));
        EXPECT_TRUE(RunPostedEvents());
        return ShownFrame(chain);
    }

    int PreciseSeekToFrame(int frame)
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->PreciseSeek(frame * nav->FrameDuration);
        return SettledFrame(before);
    }

    int StepBackOneFrame()
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naReculeFrame->Trigger();
        return SettledFrame(before);
    }

    int StepForwardOneFrame()
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naAvanceFrame->Trigger();
        return SettledFrame(before);
    }

    QString file;
    QLineEdit edit;
    TNavChain chain;
    std::unique_ptr<TTestNavMan> nav;
};

TEST_P(PreciseNavigation, SeekAndOneFrameStepsLandOnExactlyTheRequestedFrame)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(nav->FrameDuration, c.frameDuration);
    EXPECT_GE(nav->Duration, (c.frames - 1) * c.frameDuration);
    EXPECT_EQ(ShownFrame(chain), 0);

    for (const int target : c.targets) {
        SCOPED_TRACE(::testing::Message() << c.name << " frame " << target);
        EXPECT_EQ(PreciseSeekToFrame(target), target);
        EXPECT_EQ(nav->GetPosition(), target * c.frameDuration);
        // The position box shows the time of the frame on screen.
        EXPECT_EQ(edit.text(), FormatFrameTime(c.frameDuration, target * c.frameDuration));
        EXPECT_EQ(nav->State(), TGrapheState::Paused);
        EXPECT_EQ(StepBackOneFrame(), target - 1);
        EXPECT_EQ(StepForwardOneFrame(), target);
    }
    // Back to the start from the second frame, and the first precise seek after it.
    EXPECT_EQ(PreciseSeekToFrame(1), 1);
    EXPECT_EQ(StepBackOneFrame(), 0);
    EXPECT_EQ(PreciseSeekToFrame(c.frames / 2), c.frames / 2);
}

TEST_P(PreciseNavigation, TypedPositionsAndTenFrameStepsAreExact)
{
    const FormatCase& c = GetParam();
    const int middle = c.frames / 2;
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->waStrPosition->SetValue(FormatFrameTime(c.frameDuration, middle * c.frameDuration));
        EXPECT_EQ(SettledFrame(before), middle);
    }
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naAvance10Frames->Trigger();
        EXPECT_EQ(SettledFrame(before), middle + 10);
    }
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naRecule10Frames->Trigger();
        EXPECT_EQ(SettledFrame(before), middle);
    }
}

// The end is the frame that holds the time one frame before the last frame
// starts (the duration need not be a whole number of frames), reached exactly whether asked for by the end command or by a
// precise seek beyond the end.
TEST_P(PreciseNavigation, TheEndShowsExactlyItsFrame)
{
    const FormatCase& c = GetParam();
    const int end = int((nav->Duration - 2 * c.frameDuration) / c.frameDuration);
    ASSERT_GE(end, c.frames - 3);
    ASSERT_EQ(PreciseSeekToFrame(c.frames / 2), c.frames / 2);
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naAvanceFin->Trigger();
        EXPECT_EQ(SettledFrame(before), end);
        EXPECT_EQ(nav->GetPosition(), end * c.frameDuration);
    }
    ASSERT_EQ(PreciseSeekToFrame(c.frames / 2), c.frames / 2);
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->PreciseSeek(nav->Duration);
        EXPECT_EQ(SettledFrame(before), end);
        EXPECT_EQ(nav->GetPosition(), end * c.frameDuration);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PreciseNavigation, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(StartOffset, PreciseNavigation, ::testing::ValuesIn(kStartOffsetFormats),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(LateVideo, PreciseNavigation, ::testing::ValuesIn(kLateVideoFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// One-frame steps forward while paused decode on from the shown frame:
// each lands on the next frame, across a key frame, with its position.
class StepsAhead : public PreciseNavigation {};

TEST_P(StepsAhead, TenStepsFromTheMiddleOfAGroupShowEachNextFrame)
{
    const FormatCase& c = GetParam();
    // H.264: groups of 100 frames; MPEG-2: of 12, so the steps cross a key frame.
    const int from = c.frames == 150 ? 95 : 20;
    ASSERT_EQ(PreciseSeekToFrame(from), from);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(::testing::Message() << c.name << " step " << i);
        const int expected = from + i;
        EXPECT_EQ(StepForwardOneFrame(), expected);
        EXPECT_EQ(nav->GetPosition(), expected * c.frameDuration);
        EXPECT_EQ(edit.text(), FormatFrameTime(c.frameDuration, expected * c.frameDuration));
        EXPECT_EQ(chain.FN->LastPositionText(), edit.text());
        EXPECT_EQ(nav->State(), TGrapheState::Paused);
        EXPECT_TRUE(nav->DVCodeForwarding);
    }
    // A step back and one ahead again, ten ahead at once.
    EXPECT_EQ(StepBackOneFrame(), from + 9);
    EXPECT_EQ(StepForwardOneFrame(), from + 10);
    {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->naAvance10Frames->Trigger();
        EXPECT_EQ(SettledFrame(before), from + 20);
    }
}

TEST_P(StepsAhead, PlaybackAfterStepsGoesOnFromTheShownFrame)
{
    const FormatCase& c = GetParam();
    const int from = c.frames == 150 ? 60 : 20;
    ASSERT_EQ(PreciseSeekToFrame(from), from);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(StepForwardOneFrame(), from + i);

    TShownMarks marks(chain.VS);
    chain.VS->SetSync(true);
    ASSERT_TRUE(nav->Play());
    ASSERT_TRUE(WaitUntil([&] { return marks.Marks().size() >= 6; }, kEventWaitMs));
    nav->Pause();
    marks.Stop();
    const std::vector<int> shown = marks.Marks();
    // The frame shown again at most, then the ones after it in order.
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.front(), from + 3);
    EXPECT_LE(shown.front(), from + 5);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]);
}

// The moves of a series of stills: each lands on its frame; within a group
// of pictures (100 frames in the MP4 file) the frames are decoded on from
// the one shown, with no seek: each frame reaches the frame notifier once.
TEST_P(StepsAhead, SeriesMovesLandOnTheirFramesAndDecodeOnWithinTheGroup)
{
    const FormatCase& c = GetParam();
    const int from = 5;
    ASSERT_EQ(PreciseSeekToFrame(from), from);
    const TSamplesToDecoder samples(chain.VN);
    for (int target = from + 15; target < c.frames - 2; target += 15) {
        SCOPED_TRACE(::testing::Message() << c.name << " frame " << target);
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->PreciseMoveAhead(target * c.frameDuration);
        EXPECT_EQ(SettledFrame(before), target);
        EXPECT_EQ(nav->GetPosition(), target * c.frameDuration);
        EXPECT_EQ(nav->State(), TGrapheState::Paused);
        if (QLatin1String(c.splitter) == QLatin1String("qtdemux") && target < 100) {
            // A seek would have sent again the samples from the key frame
            // at 0; the decoder works at most a queue's length ahead.
            EXPECT_LE(samples.Count(), target - from + 16);
        }
    }
    if (QLatin1String(c.splitter) == QLatin1String("qtdemux")) {
        EXPECT_EQ(chain.VN->KeyFrameInterval(), 100 * c.frameDuration);
    }
}

// A position typed in ahead of the frame shown is reached as a series' move:
// decoded on from that frame, with no seek; one behind it by a precise seek.
TEST_P(StepsAhead, TypedPositionsLandOnTheirFramesAndAheadDecodeOn)
{
    const FormatCase& c = GetParam();
    // Well into the MP4 file's first group of pictures (100 frames).
    const int from = c.frames == 150 ? 60 : 20;
    ASSERT_EQ(PreciseSeekToFrame(from), from);
    struct Move {
        int target;
        bool ahead;
    };
    for (const Move m : {Move{from + 12, true}, Move{from + 4, false}, Move{from + 9, true}, Move{from + 2, false}}) {
        SCOPED_TRACE(::testing::Message() << c.name << " frame " << m.target);
        const int shown = int(nav->GetPosition() / c.frameDuration);
        const TSamplesToDecoder samples(chain.VN);
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->SetPositionText(FormatFrameTime(c.frameDuration, m.target * c.frameDuration));
        EXPECT_EQ(SettledFrame(before), m.target);
        EXPECT_EQ(nav->GetPosition(), m.target * c.frameDuration);
        EXPECT_EQ(nav->State(), TGrapheState::Paused);
        if (m.ahead && QLatin1String(c.splitter) == QLatin1String("qtdemux")) {
            // A seek would have sent again the samples from the key frame
            // at 0; the decoder works at most a queue's length ahead.
            EXPECT_LE(samples.Count(), m.target - shown + 16);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, StepsAhead,
                         ::testing::Values(kFormats[1], kStartOffsetFormats[0], kLateVideoFormats[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// The H.264 file alone: timing, pre-positioning, playback, redraw.
class PreciseH264 : public PreciseNavigation {};

TEST_P(PreciseH264, PreciseSeeksDecodingFromTheStartOfTheirGroupLandOnTheirTargets)
{
    // Targets that need decoding from the start of their group of pictures.
    for (const int target : {99, 40, 140, 75, 120, 10}) {
        const std::uint64_t before = chain.VS->FramesDrawn();
        nav->PreciseSeek(target * kPalFrame);
        ASSERT_EQ(SettledFrame(before), target);
    }
}

TEST_P(PreciseH264, WithoutPrePositioningDiscardingStartsAtTheTarget)
{
    nav->iaSeekPrepos->SetValue(0);
    EXPECT_EQ(nav->Prepos, 0);
    for (const int target : {130, 99, 101, 5}) {
        SCOPED_TRACE(::testing::Message() << "frame " << target);
        EXPECT_EQ(PreciseSeekToFrame(target), target);
        EXPECT_EQ(StepBackOneFrame(), target - 1);
    }
}

TEST_P(PreciseH264, APlayingGraphGoesOnFromTheTargetWithoutShowingTheFramesHeldBack)
{
    ASSERT_TRUE(nav->Stop());
    TShownMarks marks(chain.VS);
    chain.VS->SetSync(true);
    nav->GoToStart();
    ASSERT_TRUE(nav->Play());
    ASSERT_TRUE(WaitUntil([&] { return marks.Marks().size() >= 3; }, kEventWaitMs));

    const size_t from = marks.Marks().size();
    const int target = 90;
    nav->PreciseSeek(target * kPalFrame);
    EXPECT_EQ(nav->State(), TGrapheState::Running);
    ASSERT_TRUE(WaitUntil([&] { return marks.Marks().size() >= from + 8; }, kEventWaitMs));
    nav->Pause();
    marks.Stop();

    const std::vector<int> shown = marks.Marks();
    const std::vector<int> after(shown.begin() + long(from), shown.end());
    // At most one frame of before the seek, then the target and its followers.
    auto first = std::find(after.begin(), after.end(), target);
    ASSERT_NE(first, after.end()) << "the target was never shown";
    EXPECT_LE(first - after.begin(), 1);
    for (auto it = after.begin(); it != first; ++it)
        EXPECT_LT(*it, target - 25) << "a frame held back was shown";
    // Playback goes on from there (a loaded machine may drop late frames).
    for (auto it = first + 1; it != after.end(); ++it)
        EXPECT_GT(*it, *(it - 1));
}

TEST_P(PreciseH264, PicturesNothingRefersToAreNotDecodedBeforeATargetButPlaybackShowsThemAll)
{
    // A seek far into a group: the pictures before it that no other one
    // refers to never reach the decoder, the target is still exact.
    const std::int64_t droppedBefore = chain.VN->DroppedSamples();
    ASSERT_EQ(PreciseSeekToFrame(90), 90);
    const std::int64_t dropped = chain.VN->DroppedSamples();
    EXPECT_GT(dropped, droppedBefore);
    EXPECT_EQ(StepBackOneFrame(), 89);

    // A series announces its next move; playing instead shows every frame.
    TShownMarks marks(chain.VS);
    nav->ExpectMoveAhead(120 * kPalFrame);
    const std::int64_t announced = chain.VN->DroppedSamples();
    chain.VS->SetSync(false);
    ASSERT_TRUE(nav->Play());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<int> now = marks.Marks();
            return !now.empty() && now.back() >= 125;
        },
        kEventWaitMs));
    nav->Pause();
    marks.Stop();
    const std::vector<int> shown = marks.Marks();
    // Frames 90 to 125 in order, none missing (the first one shown may be
    // the frame the sink held).
    auto first = std::find(shown.begin(), shown.end(), 90);
    ASSERT_NE(first, shown.end());
    for (auto it = first + 1; it != shown.end() && *(it - 1) < 125; ++it)
        EXPECT_EQ(*it, *(it - 1) + 1);
    // What the decoder had already been spared before playing is all.
    EXPECT_LE(chain.VN->DroppedSamples() - announced, 8);
}

TEST_P(PreciseH264, RefreshFrameRedrawsTheShownFrame)
{
    ASSERT_EQ(PreciseSeekToFrame(77), 77);
    const std::uint64_t before = chain.VS->FramesDrawn();
    int seekDisplays = 0;
    nav->OnDisplaySeek = [&] { ++seekDisplays; };
    nav->RefreshFrame();
    EXPECT_EQ(SettledFrame(before), 77);
    EXPECT_GT(chain.VS->FramesDrawn(), before);
    EXPECT_EQ(seekDisplays, 0);
}

TEST_P(PreciseH264, NoTimeTextArrivesAfterAStopAndTheSwitchesComeBack)
{
    ASSERT_EQ(PreciseSeekToFrame(60), 60);
    chain.VS->SetSync(true);
    int playing = 0;
    nav->OnDisplayTime = [&](const QString&) { ++playing; };
    ASSERT_TRUE(nav->Play());
    ASSERT_TRUE(WaitUntil([&] { return playing >= 3; }, kEventWaitMs)) << "no time text while playing";
    // Texts already on their way are handled while stopping; none after.
    ASSERT_TRUE(nav->Stop());
    QStringList texts;
    nav->OnDisplayTime = [&](const QString& text) { texts << text; };
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_TRUE(texts.isEmpty()) << texts.join(u' ').toStdString();
    EXPECT_TRUE(chain.FN->NotifyPosition());
    EXPECT_TRUE(nav->DVCodeForwarding);
    EXPECT_EQ(nav->State(), TGrapheState::Stopped);
}

TEST_P(PreciseH264, ThePositionDisplayGoesOnAfterASliderMoveDuringPlayback)
{
    QSlider slider(Qt::Horizontal);
    nav->SetSlider(&slider);
    chain.VS->SetSync(true);
    ASSERT_TRUE(nav->Play());
    QStringList texts;
    nav->OnDisplayTime = [&](const QString& text) { texts << text; };
    ASSERT_TRUE(WaitUntil([&] { return texts.size() >= 3; }, kEventWaitMs));

    // The user drops the slider at four seconds: a plain seek, the graph paused.
    slider.setValue(int(4 * 10'000'000LL / 1024));
    EXPECT_EQ(nav->State(), TGrapheState::Paused);
    texts.clear();
    ASSERT_TRUE(nav->Play());
    ASSERT_TRUE(WaitUntil([&] { return texts.size() >= 5; }, kEventWaitMs)) << "the position display stopped";
    const int shown = int(ParseFrameTime(texts.last(), kPalFrame) / kPalFrame);
    EXPECT_GE(shown, 100);
    nav->Pause();
}

INSTANTIATE_TEST_SUITE_P(Formats, PreciseH264, ::testing::Values(kFormats[1]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
