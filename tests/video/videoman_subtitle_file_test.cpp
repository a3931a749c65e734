// A subtitle file beside the video, loaded into the subtitle renderer while
// the video is open: its cues are drawn over the picture at their times, the
// frame shown stays the same across loading and unloading, paused or
// playing, and a file that cannot be used changes nothing.
#include "media/DecoderLink.h"
#include "media/FilterRec.h"
#include "media/SubtitleSource.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/VideoSink.h"
#include "video/opened_video_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// The cue covers frames 10 to 20 of a 25 fps video (0.4 s to 0.84 s).
const QList<TestMedia::SrtEntry> kCue{{400, 840, QStringLiteral("SOUS-TITRE")}};

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Pixels of `a` and `b` that differ in the rows [top, bottom).
int DifferingPixels(const QImage& a, const QImage& b, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// `subtitled` is `plain` with text drawn in its lower part: the upper half
// (the frame mark with it) is untouched.
::testing::AssertionResult SubtitledBelow(const QImage& subtitled, const QImage& plain)
{
    if (subtitled.size() != plain.size() || plain.isNull())
        return ::testing::AssertionFailure() << "sizes differ";
    const int half = plain.height() / 2;
    if (const int above = DifferingPixels(subtitled, plain, 0, half); above != 0)
        return ::testing::AssertionFailure() << above << " pixels differ in the upper half";
    if (const int below = DifferingPixels(subtitled, plain, half, plain.height()); below < 50)
        return ::testing::AssertionFailure() << "only " << below << " pixels differ in the lower half";
    return ::testing::AssertionSuccess();
}

struct TSubtitledClip {
    QTemporaryDir dir;
    QString clip;  // clip.mkv, frame-marked, 25 fps
    QString srt;   // clip.srt beside it, with kCue
    QString error;

    TSubtitledClip()
    {
        TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mkv);
        recipe.audioCodecs.clear();
        recipe.frames = 75;
        const QString made = TestMedia::Video(recipe);
        if (made.isEmpty()) {
            error = TestMedia::LastError();
            return;
        }
        clip = TestMedia::CopyToFolder(made, dir.path(), QStringLiteral("clip.mkv"));
        srt = clip.isEmpty() ? QString() : TestMedia::SrtBeside(clip, kCue);
        if (srt.isEmpty())
            error = QStringLiteral("cannot write the clip or its subtitles");
    }
};

// The subtitle renderer in its place after the decoder (a record of its own,
// so that its filter lives with the test).
void WithSubtitleRenderer(TVideoMan& video)
{
    video.Decoders().Extra2 = TFilterRec::Create(kSubtitleFilterId, QStringLiteral("VS Filter"), fkRegistered);
}

// Loads (or unloads) `path` with the video paused and waits for the frame
// it comes back to.
::testing::AssertionResult LoadWhilePaused(TOpenedVideo& v, const QString& path)
{
    const std::uint64_t before = v.video->Sink()->FramesDrawn();
    if (!v.video->LoadSubtitleFile(path))
        return ::testing::AssertionFailure() << "not loaded: " << v.nav->FilterGraph()->LastError().toStdString();
    const bool shown = WaitUntil(
        [&] { return !v.nav->PreciseSeekPending() && v.video->Sink()->FramesDrawn() > before; }, kEventWaitMs);
    TGrapheMan::ProcessPendingMessages();
    if (!shown || !RunPostedEvents())
        return ::testing::AssertionFailure() << "no frame shown after the change";
    return ::testing::AssertionSuccess();
}

TEST(VideoManSubtitleFile, CuesAreDrawnAtTheirFramesAndTheFrameShownStaysAcrossLoadAndUnload)
{
    TSubtitledClip c;
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    TOpenedVideo v(c.clip, {}, WithSubtitleRenderer);
    ASSERT_TRUE(v.opened);
    ASSERT_TRUE(v.video->Decoders().SubtitleRenderer());
    const TMediaTime frame = v.nav->FrameDuration;

    ASSERT_TRUE(v.SeekToFrame(30));
    const QImage plain30 = v.Still();
    ASSERT_TRUE(v.SeekToFrame(15));
    const QImage plain15 = v.Still();
    ASSERT_EQ(ReadFrameMark(plain15), 15);
    ASSERT_EQ(ReadFrameMark(plain30), 30);

    ASSERT_TRUE(LoadWhilePaused(v, c.srt));
    EXPECT_EQ(v.video->SubtitleFileName(), c.srt);
    EXPECT_EQ(v.nav->State(), TGrapheState::Paused);
    EXPECT_EQ(v.nav->GetPosition(), 15 * frame) << "the frame shown before";
    const QImage subtitled15 = v.Still();
    EXPECT_EQ(ReadFrameMark(subtitled15), 15);
    EXPECT_TRUE(SubtitledBelow(subtitled15, plain15));

    ASSERT_TRUE(v.SeekToFrame(30));
    EXPECT_EQ(v.Still(), plain30) << "no cue at frame 30";
    ASSERT_TRUE(v.SeekToFrame(15));
    EXPECT_EQ(v.Still(), subtitled15) << "the cue again after a seek back";

    ASSERT_TRUE(LoadWhilePaused(v, QString()));
    EXPECT_TRUE(v.video->SubtitleFileName().isEmpty());
    EXPECT_EQ(v.nav->State(), TGrapheState::Paused);
    EXPECT_EQ(v.nav->GetPosition(), 15 * frame);
    EXPECT_EQ(v.Still(), plain15) << "unloaded: the plain picture";
    EXPECT_TRUE(v.video->LoadSubtitleFile(QString())) << "nothing to unload";

    // Loaded while playing: the video plays on from where it was, with the
    // cues drawn.
    ASSERT_TRUE(v.SeekToFrame(5));
    ASSERT_TRUE(v.nav->Play());
    ASSERT_TRUE(v.video->LoadSubtitleFile(c.srt));
    EXPECT_EQ(v.nav->State(), TGrapheState::Running);
    EXPECT_GE(v.nav->GetPosition(), 5 * frame) << "not back at the start";
    v.nav->Pause();
    ASSERT_TRUE(v.SeekToFrame(15));
    EXPECT_EQ(v.Still(), subtitled15);
}

// Subtitle files written by Windows programs hold Latin-1 text: it is drawn
// as well as UTF-8 text.
TEST(VideoManSubtitleFile, Latin1TextIsDrawnLikeUtf8Text)
{
    TSubtitledClip c;
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    const QString latin1 = QDir(c.dir.path()).filePath(QStringLiteral("latin1.srt"));
    ASSERT_TRUE(WriteBytes(latin1, QByteArray("1\r\n00:00:00,400 --> 00:00:00,840\r\nD\xE9j\xE0 vu \xE0 No\xEBl\r\n\r\n")));
    TOpenedVideo v(c.clip, {}, WithSubtitleRenderer);
    ASSERT_TRUE(v.opened);
    ASSERT_TRUE(v.SeekToFrame(15));
    const QImage plain = v.Still();
    ASSERT_TRUE(LoadWhilePaused(v, latin1));
    EXPECT_TRUE(SubtitledBelow(v.Still(), plain));
}

// A file that is missing or holds no subtitles is refused before anything
// is touched: the picture, the position and the file loaded stay.
TEST(VideoManSubtitleFile, UnusableFilesChangeNothing)
{
    TSubtitledClip c;
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    const QDir dir(c.dir.path());
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const struct {
        const char* name;
        QByteArray bytes;  // empty: no file
    } cases[] = {
        {"missing.srt", {}},
        {"noise.srt", noise},
        {"prose.srt", "Ceci n'est pas un fichier de sous-titres.\nNi une pipe.\n"},
        {"empty.srt", QByteArray("")},
    };
    TOpenedVideo v(c.clip, {}, WithSubtitleRenderer);
    ASSERT_TRUE(v.opened);
    ASSERT_TRUE(v.SeekToFrame(15));
    const QImage plain = v.Still();
    const TMediaTime position = v.nav->GetPosition();
    for (const QString& loaded : {QString(), c.srt}) {
        if (!loaded.isEmpty()) {
            ASSERT_TRUE(LoadWhilePaused(v, loaded));
        }
        const QImage before = v.Still();
        for (const auto& bad : cases) {
            SCOPED_TRACE(bad.name);
            const QString path = dir.filePath(QString::fromLatin1(bad.name));
            if (QString::fromLatin1(bad.name) != QLatin1String("missing.srt")) {
                ASSERT_TRUE(WriteBytes(path, bad.bytes));
            }
            const std::uint64_t drawn = v.video->Sink()->FramesDrawn();
            EXPECT_FALSE(v.video->LoadSubtitleFile(path));
            EXPECT_EQ(v.video->SubtitleFileName(), loaded);
            EXPECT_EQ(v.nav->State(), TGrapheState::Paused);
            EXPECT_EQ(v.nav->GetPosition(), position);
            EXPECT_EQ(v.video->Sink()->FramesDrawn(), drawn) << "the graph was left alone";
            EXPECT_EQ(v.Still(), before);
        }
    }
    EXPECT_EQ(ReadFrameMark(plain), 15);
}

// A video with a subtitle stream: the file's cues take the renderer's
// subtitle input from the stream, and once the file is unloaded nothing is
// drawn.
TEST(VideoManSubtitleFile, TheFileReplacesTheSubtitleStream)
{
    QTemporaryDir dir;
    const QString inner = dir.filePath(QStringLiteral("inner.srt"));
    ASSERT_TRUE(TestMedia::WriteSrt(inner, {{0, 4000, QStringLiteral("FLUX INTERNE DU FICHIER")}}));
    const QString mkv = dir.filePath(QStringLiteral("clip.mkv"));
    QString error;
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("color=c=0x204060:size=320x240:rate=25:duration=3"),
                                      QStringLiteral("-i"), inner, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                      QStringLiteral("-c:s"), QStringLiteral("srt"), mkv},
                                     &error))
        << error.toStdString();
    const QString srt = TestMedia::SrtBeside(mkv, {{400, 840, QStringLiteral("LE FICHIER A COTE DE LA VIDEO")}});
    ASSERT_FALSE(srt.isEmpty());

    TOpenedVideo v(
        mkv,
        [](TOpenedVideo& o) {
            ASSERT_TRUE(o.device->SubtitleSource(0));
            ASSERT_TRUE(o.video->ConnectSubtitleStream(o.device->SubtitleSource(0)));
        },
        WithSubtitleRenderer);
    ASSERT_TRUE(v.opened);
    // Light pixels (text on the dark flat background) in the lower half.
    auto text = [&](int frameIndex) {
        EXPECT_TRUE(v.SeekToFrame(frameIndex));
        const QImage still = v.Still();
        int light = 0;
        for (int y = still.height() / 2; y < still.height(); ++y)
            for (int x = 0; x < still.width(); ++x)
                light += qGray(still.pixel(x, y)) > 200;
        return light;
    };
    EXPECT_GT(text(30), 50) << "the stream's text";

    ASSERT_TRUE(v.SeekToFrame(15));
    ASSERT_TRUE(LoadWhilePaused(v, srt));
    EXPECT_EQ(v.video->SubtitleSource(), nullptr) << "the stream gave way to the file";
    EXPECT_GT(text(15), 50) << "the file's cue";
    EXPECT_EQ(text(30), 0) << "the file has no cue here; the stream is not drawn";

    ASSERT_TRUE(LoadWhilePaused(v, QString()));
    EXPECT_EQ(text(15), 0);
    EXPECT_EQ(text(30), 0);
}

}  // namespace
