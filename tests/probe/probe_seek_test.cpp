// framelift-probe's precise navigation from the command line: --seek,
// --step, --scene and --grab, on files whose pictures carry their frame
// index. The grabbed picture decides, not the reported position.
#include "probe_support.h"

#include "../navigation/scenes_file_writer.h"
#include "base/MediaTime.h"
#include "probe/ProbeOptions.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace probetest;

namespace {

// One frame lasts 400000 units at 25 frames per second, so one second is 10,000,000 units.
constexpr TMediaTime kFrame = 400000;  // 25 frames per second

// Builds the text the probe prints for a frame index from the time frame × kFrame, so positions
// can be compared as plain strings. For example, frame 100 is 40,000,000 units.
QString PositionOf(int frame)
{
    return FormatFrameTime(kFrame, frame * kFrame);
}

// One format under test: the preset file, its frame count, the frames to seek to, and the size
// every grabbed picture must have.
struct SeekCase {
    const char* name;
    TestMedia::Preset preset;
    int frames;
    std::vector<int> targets;  // near the start, around key frames, near the end
    int width;
    int height;
};

// Google Test calls this to print the parameter, so failure messages show the case name instead of
// the raw bytes of the struct.
void PrintTo(const SeekCase& c, std::ostream* os)
{
    *os << c.name;
}

// H.264: one key frame every 100 frames, 3 B-frames; DV and MJPEG: every frame.
const SeekCase kCases[] = {
    {"DvAvi", TestMedia::Preset::DvPalAvi, 25, {1, 2, 12, 22, 23}, 720, 576},
    {"H264Mp4", TestMedia::Preset::H264Mp4, 150, {1, 37, 99, 100, 101, 147, 148}, 320, 240},
    {"H264Mkv", TestMedia::Preset::H264Mkv, 150, {1, 2, 99, 100, 101, 148}, 320, 240},
    {"MjpegAvi", TestMedia::Preset::MjpegAvi, 25, {1, 2, 12, 23}, 320, 240},
};

// Each test runs the probe once per target on the preset's file. Every grab is written into a
// temporary folder that is removed with the fixture.
class ProbeSeek : public ::testing::TestWithParam<SeekCase> {
protected:
    // An assertion in SetUp ends the test before the body runs, so no run is made without a folder
    // or a media file. LastError says why the media could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = TestMedia::Path(GetParam().preset);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    }
    QString Temp(const QString& name) const { return dir.filePath(name); }

    // Runs the probe and returns the mark of the grabbed picture (-1 when
    // none), checking the exit code, the image's size and the JSON record.
    int Grab(const QStringList& navigation, const QString& expectedPosition)
    {
        // The counter gives each run a new file name, so a picture left by an earlier run can
        // never pass the mark check of a later one.
        const QString out = Temp(QStringLiteral("shot-%1.png").arg(++runs));
        QStringList args = navigation;
        // The navigation options come first, then the JSON and grab options, and the media file
        // last.
        args << QStringLiteral("--json") << QStringLiteral("--grab") << out << file;
        const ProbeRun run = RunProbe(args);
        EXPECT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QJsonObject o = JsonOf(run);
        // The reported position must match as text, and the picture's mark must match as well.
        EXPECT_EQ(o.value(QStringLiteral("position")).toString(), expectedPosition) << run.Out.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("image")).toString(), out);
        const QImage image(out);
        EXPECT_EQ(image.width(), GetParam().width);
        EXPECT_EQ(image.height(), GetParam().height);
        return ReadFrameMark(image);
    }

    QTemporaryDir dir;
    QString file;
    int runs = 0;
};

// Seeks straight to each target with the default pre-positioning and checks both the reported
// position and the picture.
TEST_P(ProbeSeek, GrabbedPictureIsTheRequestedFrame)
{
    for (const int target : GetParam().targets) {
        SCOPED_TRACE(::testing::Message() << GetParam().name << " frame " << target);
        EXPECT_EQ(Grab({QStringLiteral("--seek"), PositionOf(target)}, PositionOf(target)), target);
    }
}

// With --prepos 0, as the test's name says, the seek has no pre-positioning room, yet each target
// must still come out exact.
TEST_P(ProbeSeek, WithoutPrePositioningTheGrabbedPictureIsStillTheRequestedFrame)
{
    for (const int target : GetParam().targets) {
        SCOPED_TRACE(::testing::Message() << GetParam().name << " frame " << target);
        EXPECT_EQ(Grab({QStringLiteral("--prepos"), QStringLiteral("0"), QStringLiteral("--seek"), PositionOf(target)},
                       PositionOf(target)),
                  target);
    }
}

// Steps in both directions from a seek, with the option given in its two spellings.
TEST_P(ProbeSeek, StepBackOneFrameGivesTheFrameBefore)
{
    const SeekCase& c = GetParam();
    // A key frame of the long-GOP files (100), the middle of the others.
    const int target = c.frames > 100 ? 100 : c.frames / 2;
    // --step with its value as a separate argument. From frame 100 this must land on 99.
    EXPECT_EQ(Grab({QStringLiteral("--seek"), PositionOf(target), QStringLiteral("--step"), QStringLiteral("-1")},
                   PositionOf(target - 1)),
              target - 1);
    // The --step=3 spelling. From frame 100 this must land on 103.
    EXPECT_EQ(Grab({QStringLiteral("--seek"), PositionOf(target), QStringLiteral("--step=3")}, PositionOf(target + 3)),
              target + 3);
}

// Nine hours lies past the end of every file here. For 150 frames the result must be frame 148,
// and for 25 frames it must be frame 23.
TEST_P(ProbeSeek, SeekPastTheEndShowsTheFurthestFrameAndSaysSo)
{
    // The navigation manager's furthest position: the frame before the last.
    const SeekCase& c = GetParam();
    const QString out = Temp(QStringLiteral("end.png"));
    // Without --json the probe prints text, so the position is read as the first field before a
    // tab.
    const ProbeRun run = RunProbe({QStringLiteral("--seek"), QStringLiteral("9:00:00:00"), QStringLiteral("--grab"), out, file});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The warning about going past the end must be on standard error while the exit code stays 0.
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("au-del\u00e0 de la fin"))) << run.Err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.Out).startsWith(PositionOf(c.frames - 2) + QLatin1Char('\t')))
        << run.Out.toStdString();
    EXPECT_EQ(ReadFrameMark(QImage(out)), c.frames - 2);
}

// The name generator gives each instance its case name, so a test reads, for example,
// Formats/ProbeSeek.GrabbedPictureIsTheRequestedFrame/H264Mp4.
INSTANTIATE_TEST_SUITE_P(Formats, ProbeSeek, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fixture with only a temporary folder. Each test picks or builds its own media.
class ProbeSeekFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Seeks into an edited DV file and compares its recording date and time code with ExpectedPacks
// for the same frame.
TEST_F(ProbeSeekFile, DVRecordIsTheOneOfTheShownFrame)
{
    // Dates change every 5 frames, the time code every frame; some frames
    // have no date or no time code.
    const QString source = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(source.isEmpty()) << TestMedia::LastError().toStdString();
    const QString dv = dir.filePath(QStringLiteral("edited.dv"));
    QString error;
    // 144000 is the 625/50 frame size, which the DvPal4x3 source uses.
    ASSERT_TRUE(WriteEditedDV(source, dv, 144000, &error)) << error.toStdString();
    // These targets cover frames with both packs and frame 7 with no time code (7 % 11 == 7).
    // Frame 19 has the later date: time code 2:54:19:19 and date 2024-02-29T07:08:03.
    for (const int target : {1, 7, 13, 19, 24}) {
        SCOPED_TRACE(target);
        const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--seek"), PositionOf(target), dv});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QJsonObject o = JsonOf(run);
        const FramePacks expected = ExpectedPacks(target);
        EXPECT_EQ(o.value(QStringLiteral("position")).toString(), PositionOf(target));
        // A frame whose date is missing must give a JSON null, not an empty string.
        if (expected.Recorded)
            EXPECT_EQ(o.value(QStringLiteral("recorded")).toString(), *expected.Recorded);
        else
            EXPECT_TRUE(o.value(QStringLiteral("recorded")).isNull()) << run.Out.toStdString();
        if (expected.TimeCode)
            EXPECT_EQ(o.value(QStringLiteral("timecode")).toString(), *expected.TimeCode);
        else
            EXPECT_TRUE(o.value(QStringLiteral("timecode")).isNull()) << run.Out.toStdString();
        // Without --grab no picture is written, and the image field is null.
        EXPECT_TRUE(o.value(QStringLiteral("image")).isNull());
    }
}

// --seek reads a text as the program's position box does: the parts at fixed
// places from the end, frames counted in frames however many there are.
TEST_F(ProbeSeekFile, TypedPositionsAreReadAsThePositionBoxReadsThem)
{
    // 150 frames at 25 per second, so every expected frame below lies inside the file.
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);  // 150 frames at 25 per second
    ASSERT_FALSE(mp4.isEmpty()) << TestMedia::LastError().toStdString();
    // Each typed text maps to a frame. "0:01:23" has seconds 1 and frames 23, so it is 25 + 23 =
    // 48. "0:00:00:30" stays at 30 frames instead of wrapping. "00:00:04:05" is 4 × 25 + 5 = 105.
    const struct {
        const char* Text;
        int Frame;
    } cases[] = {
        {" 0:00:01:00", 25}, {"0:0:02:00", 50}, {"0:00:00:30", 30}, {"0:01:23", 48}, {"1:2", 0}, {"00:00:04:05", 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The same file name is reused for every case. Since every expected frame differs, a
        // picture left from an earlier case would fail the mark check.
        const QString out = dir.filePath(QStringLiteral("typed.png"));
        const ProbeRun run = RunProbe({QStringLiteral("--seek"), QString::fromLatin1(c.Text), QStringLiteral("--grab"), out, mp4});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.Out).startsWith(PositionOf(c.Frame) + QLatin1Char('\t'))) << run.Out.toStdString();
        EXPECT_EQ(ReadFrameMark(QImage(out)), c.Frame);
    }
}

// Grabs to an upper-case .BMP name and checks what the bytes actually are.
TEST_F(ProbeSeekFile, BmpGrabIsABitmapOfTheFrame)
{
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(mp4.isEmpty()) << TestMedia::LastError().toStdString();
    const QString out = dir.filePath(QStringLiteral("frame.BMP"));
    const ProbeRun run = RunProbe({QStringLiteral("--seek"), PositionOf(42), QStringLiteral("--grab"), out, mp4});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // QImageReader reports the format it detects from the file, so this checks the bytes are a
    // bitmap and not PNG data under a BMP name.
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_EQ(ReadFrameMark(reader.read()), 42);
    // Written atomically: nothing but the picture is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("frame.BMP")}));
}

// Each bad command line must end with its own exit code, and standard error must name the option
// or the path at fault.
TEST_F(ProbeSeekFile, BadArgumentsAndUnwritableImagesGiveTheirExitCodes)
{
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(mp4.isEmpty()) << TestMedia::LastError().toStdString();
    // None of these three folders exists in the fresh temporary folder.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/frame.png"));
    struct Case {
        const char* label;
        QStringList args;
        int exitCode;
        QString message;
    };
    // The expected message is a piece of the error text. For a unit letter it is the accepted form
    // H:MM:SS:FF, and for a GIF grab it is one of the accepted extensions.
    const std::vector<Case> cases = {
        {"letters", {QStringLiteral("--seek"), QStringLiteral("abc"), mp4}, ProbeExitUsage, QStringLiteral("--seek")},
        {"unit letter", {QStringLiteral("--seek"), QStringLiteral("3s"), mp4}, ProbeExitUsage,
         QStringLiteral("H:MM:SS:FF")},
        {"negative", {QStringLiteral("--seek"), QStringLiteral("-0:00:01:00"), mp4}, ProbeExitUsage,
         QStringLiteral("--seek")},
        {"step not a number", {QStringLiteral("--step"), QStringLiteral("x"), mp4}, ProbeExitUsage,
         QStringLiteral("--step")},
        {"negative pre-positioning", {QStringLiteral("--prepos"), QStringLiteral("-5"), mp4}, ProbeExitUsage,
         QStringLiteral("--prepos")},
        {"pre-positioning not a number", {QStringLiteral("--prepos=abc"), mp4}, ProbeExitUsage,
         QStringLiteral("--prepos")},
        {"grab as gif", {QStringLiteral("--grab"), dir.filePath(QStringLiteral("a.gif")), mp4}, ProbeExitUsage,
         QStringLiteral(".jpg")},
        {"three overlay lines",
         {QStringLiteral("--overlay"), QStringLiteral("a"), QStringLiteral("--overlay"), QStringLiteral("b"),
          QStringLiteral("--overlay"), QStringLiteral("c"), mp4},
         ProbeExitUsage, QStringLiteral("--overlay")},
        {"overlay with --frames", {QStringLiteral("--frames"), QStringLiteral("--overlay"), QStringLiteral("%S"), mp4},
         ProbeExitUsage, QStringLiteral("--overlay")},
        {"with --frames", {QStringLiteral("--frames"), QStringLiteral("--seek"), QStringLiteral("0:00:01:00"), mp4},
         ProbeExitUsage, QStringLiteral("--frames")},
        {"missing folder", {QStringLiteral("--seek"), QStringLiteral("0:00:01:00"), QStringLiteral("--grab"), missingFolder, mp4},
         ProbeExitCannotWrite, missingFolder},
    };
    // The message is searched in standard error only. On failure standard error is also printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProbeRun run = RunProbe(c.args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(c.message)) << run.Err.toStdString();
    }
    // A failed grab must not create the missing folders on its way.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

// Keeps the first half of an H.264 Matroska file and seeks to a frame that now lies past the data.
TEST_F(ProbeSeekFile, FileCutShortEndsBeforeTheRequestedFrameWithoutWaiting)
{
    // The container announces six seconds, the data stops near the middle.
    const QString mkv = TestMedia::Path(TestMedia::Preset::H264Mkv);
    ASSERT_FALSE(mkv.isEmpty()) << TestMedia::LastError().toStdString();
    QFile in(mkv);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.mkv"));
    {
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The header still announces the full duration, but only the first half of the bytes
        // remain.
        out.write(in.read(in.size() / 2));
    }
    const QString png = dir.filePath(QStringLiteral("cut.png"));
    // Frame 140 of 150 lies in the missing half. The --timeout value is given so the test can tell
    // an end of data from a time-out.
    const ProbeRun run = RunProbe({QStringLiteral("--seek"), PositionOf(140), QStringLiteral("--grab"), png,
                                   QStringLiteral("--timeout"), QStringLiteral("30"), cut});
    ASSERT_TRUE(run.Finished);
    // The failure is a read error. Standard output is printed if the code differs.
    EXPECT_EQ(run.ExitCode, ProbeExitCannotRead) << run.Out.toStdString();
    // Ended by the end of the data, not by the time-out.
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("se termine avant"))) << run.Err.toStdString();
    // A seek that fails must not write the picture.
    EXPECT_FALSE(QFileInfo::exists(png));
    // A frame that the data still holds is found.
    const ProbeRun early = RunProbe({QStringLiteral("--seek"), PositionOf(20), QStringLiteral("--grab"), png, cut});
    EXPECT_EQ(early.ExitCode, 0) << early.Err.toStdString();
    EXPECT_EQ(ReadFrameMark(QImage(png)), 20);
}

// An interrupted DV capture ends with part of a frame: seeks up to its last
// whole frame land exactly, the listing has every whole frame, and neither
// depends on how far the reading ran ahead.
TEST_F(ProbeSeekFile, RawDvCutInsideAFrameSeeksExactlyUpToItsLastWholeFrame)
{
    // The source gets 75 frames so that the copy can be cut part way into frame 61.
    constexpr int kWholeFrames = 60;
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::DvPal4x3);
    recipe.frames = kWholeFrames + 15;
    const QString source = TestMedia::Video(recipe);
    ASSERT_FALSE(source.isEmpty()) << TestMedia::LastError().toStdString();
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString dv = dir.filePath(QStringLiteral("interrupted.dv"));
    {
        QFile out(dv);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 60 × 144000 + 77777 = 8,717,777 bytes, so 77777 of the 144000 bytes of the 61st frame
        // remain.
        out.write(in.read(qint64(kWholeFrames) * 144000 + 77777));
    }
    // Each target is tried with a pre-positioning of 1000 and of 0, so the result must not depend
    // on how far ahead reading starts.
    for (const QString& prepos : {QStringLiteral("1000"), QStringLiteral("0")}) {
        // The targets run up to 58 (kWholeFrames - 2) in the last part of the file.
        for (const int target : {36, 47, 52, 57, kWholeFrames - 2}) {
            SCOPED_TRACE(::testing::Message() << "prepos " << prepos.toStdString() << " frame " << target);
            const QString png = dir.filePath(QStringLiteral("dv-%1.png").arg(target));
            const ProbeRun run = RunProbe({QStringLiteral("--prepos"), prepos, QStringLiteral("--seek"), PositionOf(target),
                                           QStringLiteral("--grab"), png, dv});
            ASSERT_TRUE(run.Finished);
            EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
            EXPECT_TRUE(QString::fromUtf8(run.Out).startsWith(PositionOf(target) + QLatin1Char('\t')))
                << run.Out.toStdString();
            EXPECT_EQ(ReadFrameMark(QImage(png)), target);
        }
    }
    const ProbeRun list = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), dv});
    ASSERT_TRUE(list.Finished);
    EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    const QJsonArray frames = JsonOf(list).value(QStringLiteral("frames")).toArray();
    // The partial frame must not be listed: exactly 60 frames, the last at frame 59.
    ASSERT_EQ(frames.size(), kWholeFrames);
    EXPECT_EQ(frames.last().toObject().value(QStringLiteral("position")).toString(), PositionOf(kWholeFrames - 1));
}

// Seeks on a Matroska file damaged in the middle (see DamagedMatroska): past
// the damage they land on the frame asked for, also when the pre-positioning
// would start inside the damage (the graph seeks straight to the key frame
// of the target, after the damage, and reads nothing damaged); a frame
// inside the damage cannot be shown: the first frame after it is, and the
// probe says why. Without a key frame past the damage nothing after it can
// be shown, and the probe says so without waiting for its time-out.
TEST_F(ProbeSeekFile, SeeksOnADamagedMatroskaLandPastTheDamageOrSayWhy)
{
    // 250 frames with a key frame every 25.
    constexpr int kFrames = 250;
    const QString mkv = DamagedMatroska(dir.path(), kFrames, 25);
    ASSERT_FALSE(mkv.isEmpty()) << TestMedia::LastError().toStdString();
    // Where the damage is: the gap in the listing.
    const ProbeRun list = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), mkv});
    ASSERT_TRUE(list.Finished);
    std::vector<int> listed;
    for (const QJsonValue& v : JsonOf(list).value(QStringLiteral("frames")).toArray())
        listed.push_back(FrameOfPosition(v.toObject().value(QStringLiteral("position")).toString()));
    ASSERT_FALSE(listed.empty()) << list.Err.toStdString();
    // k ends on the last frame of the first unbroken run, and tail starts the last unbroken run.
    // For a listing 0..110 then 150..249, k points at 110 and tail at 150.
    size_t k = 0;
    while (k + 1 < listed.size() && listed[k + 1] == listed[k] + 1)
        ++k;
    size_t tail = listed.size() - 1;
    while (tail > 0 && listed[tail - 1] == listed[tail] - 1)
        --tail;
    // A gap must exist between the two runs. Otherwise the damage hid no frames and the cases
    // below would mean nothing.
    ASSERT_GT(tail, k) << list.Err.toStdString();
    const int lastBefore = listed[k];
    const int firstAfter = listed[tail];   // a key frame after the damage
    const int lastShown = listed[tail - 1];  // the last frame read before it
    // The gap must hold more than two frames so that its midpoint lies strictly inside.
    ASSERT_GT(firstAfter - lastShown, 2);
    // This keeps lastBefore - 60 a frame after the start.
    ASSERT_GT(lastBefore, 60);
    // Pre-positioning that starts in the middle of the gap.
    const int inside = (firstAfter + 5) - (lastShown + firstAfter) / 2;

    // One case per seek against the damaged file, with the frame the grab must show, the exit
    // code, and whether the damaged-data message must appear.
    const struct {
        const char* label;
        int target;
        int preposFrames;  // -1: the default
        int shown;
        int exitCode;
        bool saysDamaged;
    } cases[] = {
        {"well past the damage", firstAfter + 40, -1, firstAfter + 40, 0, false},
        {"pre-positioned inside the damage", firstAfter + 5, inside, firstAfter + 5, 0, false},
        {"inside the damage", (lastShown + firstAfter) / 2, -1, firstAfter, ProbeExitCannotRead, true},
        {"before the damage", lastBefore - 60, -1, lastBefore - 60, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString png = dir.filePath(QStringLiteral("damaged-%1.png").arg(c.target));
        QStringList args = {QStringLiteral("--seek"), PositionOf(c.target), QStringLiteral("--grab"), png, mkv};
        if (c.preposFrames >= 0)
            args << QStringLiteral("--prepos") << QString::number(c.preposFrames * 40);
        const ProbeRun run = RunProbe(args);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.Out).startsWith(PositionOf(c.shown) + QLatin1Char('\t'))) << run.Out.toStdString();
        // Even when the exit code reports a read failure, the grab holds the first frame after the
        // damage.
        EXPECT_EQ(ReadFrameMark(QImage(png)), c.shown);
        // The damaged-data message must appear only for the case that asks for a frame inside the
        // damage.
        EXPECT_EQ(QString::fromUtf8(run.Err).contains(QStringLiteral("donn\u00e9es endommag\u00e9es")), c.saysDamaged)
            << run.Err.toStdString();
    }

    // One key frame only: past the damage there is nothing to show.
    const QString single = DamagedMatroska(dir.path(), kFrames, kFrames);
    ASSERT_FALSE(single.isEmpty()) << TestMedia::LastError().toStdString();
    // Frame 230 lies after the damage, and no key frame follows the damage.
    const ProbeRun run = RunProbe({QStringLiteral("--seek"), PositionOf(kFrames - 20), single});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, ProbeExitCannotRead);
    EXPECT_TRUE(QString::fromUtf8(run.Err).contains(QStringLiteral("le fichier se termine avant l'image demand\u00e9e")))
        << run.Err.toStdString();
    // The wait-for-frame message would mean the probe ran into its time-out.
    EXPECT_FALSE(QString::fromUtf8(run.Err).contains(QStringLiteral("n'est pas arriv\u00e9e")))
        << "waited for the time-out instead of the end of the stream";
}

// ---------------------------------------------------------------------------
// Scenes

QByteArray SceneFile(const std::vector<int32_t>& starts)
{
    // The first start goes into f.first and every later one becomes a record. starts must not be
    // empty, since front() is read unconditionally. secondValue simply gets the record's index i.
    scenes_writer::File f;
    f.first.startFrame = starts.front();
    for (std::size_t i = 1; i < starts.size(); ++i) {
        scenes_writer::Record r;
        r.startFrame = starts[i];
        r.secondValue = int32_t(i);
        f.records.push_back(r);
    }
    return scenes_writer::Build(f).bytes;
}

// clip.scn shares the video's base name in the same folder, which is how the probe finds it.
TEST_F(ProbeSeekFile, SceneFileBesideTheVideoDrivesSceneMoves)
{
    const QString video = TestMedia::CopyToFolder(TestMedia::Path(TestMedia::Preset::H264Mp4), dir.path(),
                                                  QStringLiteral("clip.mp4"));
    ASSERT_FALSE(video.isEmpty());
    const QString scn = dir.filePath(QStringLiteral("clip.scn"));
    {
        QFile f(scn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Scene starts at 0, 40 and 110 in a 150-frame clip.
        f.write(SceneFile({0, 40, 110}));
    }
    struct Case {
        int from;
        const char* move;
        int expected;
    };
    // Moves from inside a scene and from a scene start's neighbourhood. For example, from 50
    // "previous" goes back to 40, and from 30 it goes back to 0.
    for (const Case& c : {Case{10, "next", 40}, Case{50, "next", 110}, Case{50, "previous", 40}, Case{120, "previous", 110},
                          Case{30, "previous", 0}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.move);
        const QString out = dir.filePath(QStringLiteral("scene.png"));
        const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--seek"), PositionOf(c.from),
                                       QStringLiteral("--scene"), QString::fromLatin1(c.move), QStringLiteral("--grab"),
                                       out, video});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QJsonObject o = JsonOf(run);
        EXPECT_EQ(o.value(QStringLiteral("position")).toString(), PositionOf(c.expected));
        EXPECT_EQ(ReadFrameMark(QImage(out)), c.expected);
        // The JSON names the scene file it used and the starts it read.
        const QJsonObject scenes = o.value(QStringLiteral("scenes")).toObject();
        EXPECT_EQ(scenes.value(QStringLiteral("file")).toString(), scn);
        EXPECT_EQ(scenes.value(QStringLiteral("starts")).toArray(), QJsonArray({0, 40, 110}));
    }
    // The device report names the scene file too.
    const ProbeRun plain = RunProbe({video});
    ASSERT_EQ(plain.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(plain.Out).contains(QStringLiteral("scenes\t%1\t0,40,110\n").arg(scn)))
        << plain.Out.toStdString();
}

// With no scene file, or one that cannot be read, scene moves fall back to the start and the end
// of the clip.
TEST_F(ProbeSeekFile, WithoutOrWithABrokenSceneFileSceneMovesGoToTheStartAndTheEnd)
{
    const QString video = TestMedia::CopyToFolder(TestMedia::Path(TestMedia::Preset::H264Mp4), dir.path(),
                                                  QStringLiteral("clip.mp4"));
    ASSERT_FALSE(video.isEmpty());
    // The three contents are: no file at all, short text, and three 0xff bytes.
    for (const QByteArray& content : {QByteArray(), QByteArray("garbage"), QByteArray(3, '\xff')}) {
        SCOPED_TRACE(content.size());
        // The file is removed first so that a file from the previous round cannot remain.
        QFile::remove(dir.filePath(QStringLiteral("clip.scn")));
        // Only the default QByteArray is null, so the first round leaves no file. The others write
        // their bytes, even the three 0xff.
        if (!content.isNull()) {
            QFile f(dir.filePath(QStringLiteral("clip.scn")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const ProbeRun next = RunProbe({QStringLiteral("--json"), QStringLiteral("--seek"), PositionOf(50),
                                        QStringLiteral("--scene"), QStringLiteral("next"), video});
        ASSERT_EQ(next.ExitCode, 0) << next.Err.toStdString();
        // An unreadable file must not appear as a scene list in the JSON.
        EXPECT_FALSE(JsonOf(next).contains(QStringLiteral("scenes")));
        // No scene list: the end (the frame before the last).
        EXPECT_EQ(JsonOf(next).value(QStringLiteral("position")).toString(), PositionOf(148));
        const ProbeRun previous = RunProbe({QStringLiteral("--json"), QStringLiteral("--seek"), PositionOf(50),
                                            QStringLiteral("--scene"), QStringLiteral("previous"), video});
        ASSERT_EQ(previous.ExitCode, 0) << previous.Err.toStdString();
        // "Previous" without scenes goes to frame 0.
        EXPECT_EQ(JsonOf(previous).value(QStringLiteral("position")).toString(), PositionOf(0));
    }
}

}  // namespace

// --overlay draws the program's overlay into the grab: the picture is the
// frame asked for, changed only in the lower part where the text lies; JPEG
// grabs carry the same frame.
TEST_F(ProbeSeekFile, OverlayIsDrawnIntoTheGrabBelowTheFrameMark)
{
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(mp4.isEmpty()) << TestMedia::LastError().toStdString();
    const QString plainPng = dir.filePath(QStringLiteral("plain.png"));
    const QString textPng = dir.filePath(QStringLiteral("text.png"));
    const QString textJpg = dir.filePath(QStringLiteral("text.jpg"));
    // A grab of frame 64 without overlay, used as the reference picture.
    const ProbeRun plain = RunProbe({QStringLiteral("--seek"), PositionOf(64), QStringLiteral("--grab"), plainPng, mp4});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    // The overlay is drawn into both PNG and JPEG grabs, but only the PNG is compared pixel by
    // pixel, since JPEG compression changes pixels everywhere.
    for (const QString& out : {textPng, textJpg}) {
        const ProbeRun run = RunProbe({QStringLiteral("--seek"), PositionOf(64), QStringLiteral("--overlay"),
                                       QStringLiteral("%S"), QStringLiteral("--overlay"), QStringLiteral("%F%E"),
                                       QStringLiteral("--grab"), out, mp4});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(ReadFrameMark(QImage(out)), 64) << out.toStdString();
    }
    // Both pictures are converted to RGB32 so that pixel() values compare in one format.
    const QImage a = QImage(plainPng).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(textPng).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    int above = 0;
    int below = 0;
    // Rows from 8/10 of the height down count as "below". At 240 rows that is row 192 onward.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++(y < a.height() * 8 / 10 ? above : below);
    EXPECT_EQ(above, 0) << "nothing drawn above the anchor at 82 %";
    // More than 100 changed pixels below shows that the text was actually drawn.
    EXPECT_GT(below, 100) << "the two lines of text";
}
