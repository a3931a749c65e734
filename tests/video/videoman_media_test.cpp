// The video manager on real files, through the media tree and the navigation
// manager as the program builds them: the still it hands out is exactly the
// frame asked for, with the overlay when it is on and mirrored when flipped,
// and the DV codes drawn by the overlay are those of the frame on screen.
#include "media/DecoderLink.h"
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "messaging/BVMessages.h"
#include "navigation/NavMan.h"
#include "support/DVPackEdit.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"
#include "video/opened_video_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_print.h"

namespace {

constexpr TMediaTime kPalFrame = 400000;

// `a` and `b` differ exactly inside `box` (and `box` is not empty).
::testing::AssertionResult DiffersOnlyInside(const QImage& a, const QImage& b, const QRect& box)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes differ";
    int inside = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (!box.contains(x, y))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the box";
                ++inside;
            }
    if (inside == 0)
        return ::testing::AssertionFailure() << "no pixel differs";
    return ::testing::AssertionSuccess();
}

struct StillCase {
    const char* name;
    TestMedia::Preset preset;
    std::vector<int> targets;
};

void PrintTo(const StillCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoManStill : public ::testing::TestWithParam<StillCase> {};

TEST_P(VideoManStill, IsTheTargetFrameWithTheOverlayAndTheFlipsAsOnScreen)
{
    const StillCase& c = GetParam();
    const QString file = TestMedia::Path(c.preset);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedVideo v(file);
    ASSERT_TRUE(v.opened);
    TVideoMan& man = *v.video;
    man.Sources.Pattern[0] = QStringLiteral("%S");
    man.paInsertPosition->SetValue(QPoint(5000, 8200));  // below the frame mark
    for (const int target : c.targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(v.SeekToFrame(target));

        man.caInsertTextOn->SetChecked(false);
        const QImage plain = v.Still();
        ASSERT_FALSE(plain.isNull());
        EXPECT_EQ(ReadFrameMark(plain), target) << "the still is the frame asked for";

        man.caInsertTextOn->SetChecked(true);
        EXPECT_EQ(man.Overlay().Lines[0].Text, FormatFrameTime(kPalFrame, TMediaTime(target) * kPalFrame))
            << "the position of the frame on screen";
        const QImage withText = v.Still();
        // The same through the messages other components send.
        QImage viaMessage;
        intptr_t result = 0;
        ASSERT_TRUE(man.SendMessage(BVM_GetCurrentImage, reinterpret_cast<intptr_t>(&viaMessage), 0, nullptr, &result));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(viaMessage, withText);
        int drawn = -1;
        ASSERT_TRUE(man.SendMessage(BVM_FramesDrawn, 0, reinterpret_cast<intptr_t>(&drawn)));
        EXPECT_EQ(drawn, man.GetFramesDrawn());
        EXPECT_GT(drawn, 0);
        const QRect box(man.Overlay().Origin(), man.Overlay().Image().size());
        EXPECT_TRUE(DiffersOnlyInside(plain, withText, box)) << "the overlay, and nothing else";
        QImage expected = plain;
        man.Overlay().BlendInto(expected);
        EXPECT_EQ(withText, expected);

        // Flipped: the picture is mirrored, the overlay stays readable.
        man.caFlipHorizontal->SetChecked(true);
        man.caFlipVertical->SetChecked(true);
        const QImage flipped = v.Still();
        QImage flippedExpected = plain.mirrored(true, true);
        man.Overlay().BlendInto(flippedExpected);
        EXPECT_EQ(flipped, flippedExpected);
        EXPECT_EQ(ReadFrameMark(flipped.mirrored(true, true)), target);
        man.caFlipHorizontal->SetChecked(false);
        man.caFlipVertical->SetChecked(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoManStill,
                         ::testing::Values(StillCase{"H264Mp4", TestMedia::Preset::H264Mp4, {37, 100, 101, 5}},
                                           StillCase{"DvAvi", TestMedia::Preset::DvPalAvi, {3, 12, 22}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A raw DV file whose recording time and time code change with every frame:
// frame i was recorded at 2021-04-05 10:20:(i mod 60) with time code
// 0:00:i/25:i%25 + 1 hour.
QString TapeWithChangingDates(const QString& folder, QString* error)
{
    const QString source = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    if (source.isEmpty()) {
        *error = TestMedia::LastError();
        return {};
    }
    const QString target = folder + QStringLiteral("/dates.dv");
    const bool ok = EditDVFile(
        source, target, 144000,
        [](std::uint8_t* frame, std::size_t size, int i) {
            WriteRecDate(frame, size, 2021, 4, 5, 10, 20, i % 60);
            WriteTimeCode(frame, size, 1, 0, i / 25, i % 25);
        },
        error);
    return ok ? target : QString();
}

QString ExpectedLine(int i)
{
    return QString::asprintf("10:20:%02d 1:00:%02d:%02d", i % 60, i / 25, i % 25);
}

TEST(VideoManDV, OverlayShowsTheCodesOfTheFrameOnScreenFrameByFrame)
{
    QTemporaryDir dir;
    QString error;
    const QString tape = TapeWithChangingDates(dir.path(), &error);
    ASSERT_FALSE(tape.isEmpty()) << error.toStdString();
    TOpenedVideo v(tape);
    ASSERT_TRUE(v.opened);
    TVideoMan& man = *v.video;
    man.Sources.Pattern[0] = QStringLiteral("%d %t");  // lower case too
    man.Sources.DateFormat[0] = QStringLiteral("hh:nn:ss");
    man.paInsertPosition->SetValue(QPoint(500, 8000));
    man.caInsertTextOn->SetChecked(true);
    // What the main window does when a pattern names a DV code.
    TVideoNotifier* notifier = v.source->Notifier();
    ASSERT_NE(notifier, nullptr);
    notifier->SetDateCodeWindow(man.MessagePort());
    notifier->SetNotifyDateCode(true);

    // A still rendered with the expected text over the picture without
    // overlay: the pixels decide.
    auto check = [&](int frame) {
        SCOPED_TRACE(frame);
        const QImage shown = v.Still();
        ASSERT_EQ(ReadFrameMark(shown), frame) << "the frame on screen";
        EXPECT_EQ(man.Overlay().Lines[0].Text, ExpectedLine(frame));
        TOverlay expected = man.Overlay();
        expected.Lines[0].Text = ExpectedLine(frame);
        man.caInsertTextOn->SetChecked(false);
        QImage picture = v.Still();
        man.caInsertTextOn->SetChecked(true);
        expected.Redraw(picture.size());
        expected.BlendInto(picture);
        EXPECT_EQ(shown, picture);
    };

    ASSERT_TRUE(v.SeekToFrame(7));
    check(7);
    for (int frame = 8; frame < 12; ++frame) {
        const std::uint64_t before = v.video->Sink()->FramesDrawn();
        v.nav->StepForward(v.nav->FrameDuration);
        ASSERT_TRUE(WaitUntil([&] { return v.video->Sink()->FramesDrawn() > before && !v.nav->PreciseSeekPending(); },
                              kEventWaitMs));
        TGrapheMan::ProcessPendingMessages();
        ASSERT_TRUE(RunPostedEvents());
        check(frame);
    }
    ASSERT_TRUE(v.SeekToFrame(3));
    check(3);
}

// While the tape plays, every frame the presenter takes is drawn with the
// codes and the position of that very frame, never those of a frame still on
// its way.
TEST(VideoManDV, WhilePlayingTheOverlayKeepsStepWithThePicture)
{
    QTemporaryDir dir;
    QString error;
    const QString tape = TapeWithChangingDates(dir.path(), &error);
    ASSERT_FALSE(tape.isEmpty()) << error.toStdString();
    TOpenedVideo v(tape);
    ASSERT_TRUE(v.opened);
    TVideoMan& man = *v.video;
    man.Sources.Pattern[0] = QStringLiteral("%T|%S");
    man.caInsertTextOn->SetChecked(true);
    TVideoNotifier* notifier = v.source->Notifier();
    notifier->SetDateCodeWindow(man.MessagePort());
    notifier->SetNotifyDateCode(true);
    TFramesNotifier* frames = man.FramesNotifier();
    ASSERT_NE(frames, nullptr);

    int checked = 0;
    int mismatches = 0;
    std::int64_t lastPts = -1;
    bool completed = false;
    v.nav->OnGraphCompleted = [&] { completed = true; };
    ASSERT_TRUE(v.nav->Play());
    WaitUntil(
        [&] {
            // The frame on screen, by its time stamp, and the text over it.
            const std::int64_t pts = man.ShownFramePts();
            if (pts != lastPts && pts >= 0) {
                lastPts = pts;
                const int frame = int((pts + 20'000'000) / 40'000'000);
                ++checked;
                const QString expected = QString::asprintf("1:00:%02d:%02d|", frame / 25, frame % 25)
                                         + FormatFrameTime(kPalFrame, TMediaTime(frame) * kPalFrame);
                if (man.Overlay().Lines[0].Text != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "frame " << frame << " shows " << man.Overlay().Lines[0].Text.toStdString();
                }
            }
            return completed;
        },
        kEventWaitMs);
    ASSERT_TRUE(completed);
    EXPECT_GT(checked, 10) << "texts followed while the tape played";
    EXPECT_EQ(mismatches, 0) << "a text ran ahead of (or behind) the picture";
}

}  // namespace

namespace {

// A stream no decoder of the system takes (Commodore 64 multicolour video in
// AVI): the bad-video view, then a good file connects and shows as usual.
TEST(VideoManStates, UndecodableStreamShowsTheBadVideoViewAndTheNextFilePlays)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("c64.avi"));
    QString error;
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc=size=320x200:rate=25"), QStringLiteral("-t"),
                                      QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("a64multi"), bad},
                                     &error))
        << error.toStdString();
    RegisterFrameliftElements();
    TNavMan nav;
    TMediaFactory factory;
    factory.SetGrapheMan(&nav);
    QWidget control;
    control.resize(600, 400);
    TVideoMan video(nullptr, &nav.FilterGraph()->Platform());
    QStringList decoders;
    video.OnNotifyVideoDecoder = [&](const QString& name) { decoders << name; };
    video.SetWindow(&control);
    control.show();

    TFileDevice* device = factory.GetDevice(bad);
    ASSERT_TRUE(device && device->Ok && device->VideoSource(0));
    EXPECT_FALSE(video.ConnectVideoStream(device->VideoSource(0)));
    EXPECT_EQ(video.VideoState(), TVideoMan::vsBadVideo);
    EXPECT_EQ(video.ConnectFailure(), TVideoMan::cfDecoder);
    EXPECT_EQ(video.PlaceholderMessage()->VisibleText(), QStringLiteral("Le flux vidéo n'a pas pu être décompressé\n"));
    EXPECT_TRUE(video.PlaceholderMessage()->isVisible());
    EXPECT_TRUE(video.PlaceholderPicture()->isVisible());
    ASSERT_FALSE(decoders.isEmpty());
    EXPECT_EQ(decoders.last(), QStringLiteral("Aucun décodeur Video"));
    EXPECT_EQ(video.VideoSource(), nullptr) << "nothing stays connected";

    const QString good = TestMedia::Path(TestMedia::Preset::MjpegAvi);
    ASSERT_FALSE(good.isEmpty()) << TestMedia::LastError().toStdString();
    TFileDevice* next = factory.GetDevice(good);
    ASSERT_TRUE(next && next->Ok && next->VideoSource(0));
    ASSERT_TRUE(video.ConnectVideoStream(next->VideoSource(0)));
    EXPECT_EQ(video.VideoState(), TVideoMan::vsVideo);
    EXPECT_FALSE(video.PlaceholderMessage()->isVisible());
    EXPECT_FALSE(video.PlaceholderPicture()->isVisible());
    EXPECT_NE(decoders.last(), QStringLiteral("Aucun décodeur Video"));
    nav.ResetPosition();
    ASSERT_TRUE(nav.Pause());
    EXPECT_TRUE(WaitUntil([&] { return video.Sink()->HasFrame(); }, kEventWaitMs));
    QImage still;
    ASSERT_TRUE(video.GetCurrentImage(still));
    EXPECT_EQ(ReadFrameMark(still), 0);
    nav.Stop();
    video.DisconnectVideoStream(true);
    EXPECT_EQ(video.VideoState(), TVideoMan::vsNoVideo);
    EXPECT_EQ(video.PlaceholderMessage()->VisibleText(), QStringLiteral("Aucun flux vidéo n'a été connecté\n"));
}

}  // namespace

namespace {

// A Matroska file with a subtitle track: with the subtitle filter in its
// place after the decoder, the subtitle stream renders into it and its text
// is drawn over the picture, in the still too.
TEST(VideoManSubtitles, SubtitleStreamIsDrawnOverThePicture)
{
    QTemporaryDir dir;
    const QString srt = dir.filePath(QStringLiteral("a.srt"));
    QFile text(srt);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("1\n00:00:00,000 --> 00:00:05,000\nHELLO SUBTITLE\n");
    text.close();
    const QString mkv = dir.filePath(QStringLiteral("with-subs.mkv"));
    QString error;
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("color=c=0x204060:size=320x240:rate=25:duration=4"),
                                      QStringLiteral("-i"), srt, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                      QStringLiteral("-c:s"), QStringLiteral("srt"), mkv},
                                     &error))
        << error.toStdString();

    RegisterFrameliftElements();
    TNavMan nav;
    TMediaFactory factory;
    factory.SetGrapheMan(&nav);
    TVideoMan video(nullptr, &nav.FilterGraph()->Platform());
    // The subtitle filter's place: after the decoder, before the frame notifier.
    video.Decoders().Extra2 = DecoderDefaults::SubtitleFilter();
    TFileDevice* device = factory.GetDevice(mkv);
    ASSERT_TRUE(device && device->Ok && device->VideoSource(0) && device->SubtitleSource(0));
    ASSERT_TRUE(video.ConnectVideoStream(device->VideoSource(0)));
    ASSERT_TRUE(video.Decoders().SubtitleRenderer()) << "the subtitle filter is in the graph";
    ASSERT_TRUE(video.ConnectSubtitleStream(device->SubtitleSource(0)));
    EXPECT_TRUE(video.ConnectSubtitleStream(device->SubtitleSource(0))) << "the same source again: nothing to do";
    nav.ResetPosition();
    ASSERT_TRUE(nav.Pause()) << nav.FilterGraph()->LastError().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return video.Sink()->HasFrame(); }, kEventWaitMs));
    const std::uint64_t before = video.Sink()->FramesDrawn();
    nav.PreciseSeek(TMediaTime(10) * kPalFrame);
    ASSERT_TRUE(WaitUntil([&] { return !nav.PreciseSeekPending() && video.Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    QImage still;
    ASSERT_TRUE(video.GetCurrentImage(still));
    // The background is one flat colour; the subtitle's light glyphs lie in
    // the lower part of the picture.
    int light = 0;
    for (int y = still.height() / 2; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            light += qGray(still.pixel(x, y)) > 200;
    EXPECT_GT(light, 50) << "the subtitle's text over the picture";
    int lightAbove = 0;
    for (int y = 0; y < still.height() / 3; ++y)
        for (int x = 0; x < still.width(); ++x)
            lightAbove += qGray(still.pixel(x, y)) > 200;
    EXPECT_EQ(lightAbove, 0);
    nav.Stop();
    EXPECT_TRUE(video.DisconnectSubtitleStream());
    EXPECT_EQ(video.SubtitleSource(), nullptr);
    video.DisconnectVideoStream(false);
}

}  // namespace

namespace {

// Motion JPEG has two decoders: the next-decoder action steps to the other
// one, says its name, and the picture goes on.
TEST(VideoManDecoders, NextDecoderActionSwitchesAndNamesTheDecoder)
{
    const QString file = TestMedia::Path(TestMedia::Preset::MjpegAvi);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedVideo v(file);
    ASSERT_TRUE(v.opened);
    QStringList names;
    v.video->OnNotifyVideoDecoder = [&](const QString& name) { names << name; };
    const QString first = v.video->Decoders().Current->Name;
    v.video->naNextDecoderVideo->Trigger();
    ASSERT_EQ(names.size(), 1);
    EXPECT_NE(names.last(), first);
    EXPECT_EQ(names.last(), v.video->Decoders().Current->Name);
    EXPECT_NE(names.last(), TVideoMan::kNoDecoderText);
    ASSERT_TRUE(v.SeekToFrame(12));
    EXPECT_EQ(ReadFrameMark(v.Still()), 12) << "the other decoder shows the same frames";
    v.video->OnNotifyVideoDecoder = nullptr;  // `names` goes before `v`
}

}  // namespace
