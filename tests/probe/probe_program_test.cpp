// framelift-probe run as a program on media generated at test time.
#include "probe_support.h"

#include "base/DateTimePattern.h"
#include "base/FormatDescriptions.h"
#include "base/MediaType.h"
#include "probe/ProbeOptions.h"
#include "support/DVType1Writer.h"
#include "support/TestMedia.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace probetest;

namespace {


// Decodes the raw bytes of the probe's stdout or stderr as UTF-8, so French messages with accents
// such as "stéréo" or "vidéo" compare equal to QString literals.
QString Utf8(const QByteArray& b) { return QString::fromUtf8(b); }

// Builds the recording date text the program is expected to print for an ISO date such as
// "2021-04-05T23:59:30", using the same encoder and "ddddd - tt" pattern as the program rather
// than a literal.
QString DefaultDateText(const QString& iso)
{
    const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    TDateTime value = 0;
    // Milliseconds are passed as 0 because the ISO strings used here carry whole seconds only. A
    // failed encode is reported as a test failure, but the function still returns a text.
    EXPECT_TRUE(TryEncodeDateTime(dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                  dt.time().minute(), dt.time().second(), 0, value));
    return FormatDateTime(QStringLiteral("ddddd - tt"), value);
}

// The format line of a video record as the program shows it.
QString VideoLine(const TVideoData& v) { return v.CodecText + QStringLiteral(" - ") + v.SizeText; }

// Builds a video media type like the one a decoder record carries, so that DescribeVideoMediaType
// produces the format line the probe must print, without depending on the probe itself. The FourCC
// goes both into the subtype and into biCompression. The duration is AvgTimePerFrame in
// DirectShow's 100 ns units, so 400000 is 25 fps. The picture aspect ratio ax:ay is what selects
// texts such as "(4x3)".
TMediaType VideoInfo2Type(uint32_t fourcc, int width, int height, int64_t duration, uint32_t ax, uint32_t ay)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = TGuid::FromFourCC(fourcc);
    VIDEOINFOHEADER2 vih;
    vih.AvgTimePerFrame = duration;
    vih.dwPictAspectRatioX = ax;
    vih.dwPictAspectRatioY = ay;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biCompression = fourcc;
    vih.bmiHeader.biBitCount = 24;
    mt.SetFormat(FORMAT_VideoInfo2, vih);
    return mt;
}

// Same as VideoInfo2Type, but for MPEG-2, whose header sits inside MPEG2VIDEOINFO::hdr. Only the
// fixed subtype identifies the codec, so no FourCC or bit depth is set.
TMediaType Mpeg2Type(int width, int height, int64_t duration, uint32_t ax, uint32_t ay)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    MPEG2VIDEOINFO info;
    info.hdr.AvgTimePerFrame = duration;
    info.hdr.dwPictAspectRatioX = ax;
    info.hdr.dwPictAspectRatioY = ay;
    info.hdr.bmiHeader.biWidth = width;
    info.hdr.bmiHeader.biHeight = height;
    mt.SetFormat(FORMAT_MPEG2Video, info);
    return mt;
}

// When the report has no "streams" key, QJsonValue::toArray returns an empty array, so callers see
// zero streams rather than an error.
QJsonArray StreamsOf(const ProbeRun& run) { return JsonOf(run).value(QStringLiteral("streams")).toArray(); }

// Kinds and names and formats of a report, one "kind|name|format" per stream.
QStringList StreamRows(const ProbeRun& run)
{
    // Produces one row per JSON stream object in report order, so a comparison with an expected
    // list also checks stream order and stream count.
    QStringList rows;
    for (const QJsonValue& v : StreamsOf(run)) {
        const QJsonObject o = v.toObject();
        rows << o.value(QStringLiteral("kind")).toString() + QLatin1Char('|') + o.value(QStringLiteral("name")).toString()
                    + QLatin1Char('|') + o.value(QStringLiteral("format")).toString();
    }
    return rows;
}

// Each test gets a fresh QTemporaryDir. It is removed with everything in it when the fixture is
// destroyed, so files written by a test never leak into another test.
class ProbeProgram : public ::testing::Test {
protected:
    // If the temporary folder could not be created, the ASSERT ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Only builds a path inside the test folder; no file is created until the test or the probe
    // writes one.
    QString Temp(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------
// Format lines

struct FormatCase {
    const char* label;
    TestMedia::Preset preset;
    QStringList expected;  // "kind|format" in stream order; the name is checked apart
};

// Runs the probe with --json on each DV preset and compares every stream row exactly. The file
// name is inserted into the expected rows at run time, because preset paths are only known once
// TestMedia has generated them.
TEST_F(ProbeProgram, FormatLinesAreTheProgramsTexts)
{
    // The NTSC rate is formatted by the program's own FrameRateText from 30000/1001, so the
    // expected text follows whatever rounding that function applies.
    const QString ntscRate = FrameRateText(30000.0 / 1001.0);
    // Matched character for character, including the two spaces before the channel word.
    const QString pcm = QStringLiteral("PCM 48000Hz 16bits  st\u00e9r\u00e9o");
    const std::vector<FormatCase> cases = {
        {"DV PAL 4:3", TestMedia::Preset::DvPal4x3,
         {QStringLiteral("video|DV Type 2 Pal (4x3) - 720x576 - 25 fps"), QStringLiteral("audio|") + pcm}},
        {"DV PAL 16:9", TestMedia::Preset::DvPal16x9,
         {QStringLiteral("video|DV Type 2 Pal (16x9) - 720x576 - 25 fps"), QStringLiteral("audio|") + pcm}},
        {"DV NTSC 4:3", TestMedia::Preset::DvNtsc4x3,
         {QStringLiteral("video|DV Type 2 NTSC (4x3) - 720x480 - %1 fps").arg(ntscRate),
          QStringLiteral("audio|") + pcm}},
        {"DV NTSC 16:9", TestMedia::Preset::DvNtsc16x9,
         {QStringLiteral("video|DV Type 2 NTSC (16x9) - 720x480 - %1 fps").arg(ntscRate),
          QStringLiteral("audio|") + pcm}},
        {"DV type 2 AVI", TestMedia::Preset::DvPalAvi,
         {QStringLiteral("video|DV Type 2 Pal (4x3) - 720x576 - 25 fps"), QStringLiteral("audio|") + pcm}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = TestMedia::Path(c.preset);
        // An ASSERT inside the loop returns from the whole test, so a preset that fails to
        // generate stops the remaining cases too.
        ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), path});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
        const QString name = QFileInfo(path).fileName();
        QStringList expected;
        for (const QString& e : c.expected)
            expected << e.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + name + QLatin1Char('|')
                            + e.section(QLatin1Char('|'), 1);
        EXPECT_EQ(StreamRows(run), expected);
    }
}

// The DV presets are rewritten into type 1 AVI files inside the test folder before probing.
TEST_F(ProbeProgram, Type1AviShowsTheTextsOfADVDevice)
{
    // One interleaved DV stream in the AVI: split by a DV demuxer behind the
    // AVI demuxer, its video is labelled as coming from a DV device.
    struct Case {
        const char* label;
        const char* file;
        TestMedia::Preset preset;
        // The whole expected format line of the video stream; the audio line is the same PCM text
        // for both cases.
        QString video;
    };
    const std::vector<Case> cases = {
        {"PAL 16:9", "type1-pal.avi", TestMedia::Preset::DvPal16x9,
         QStringLiteral("DV type 1 Pal (16x9) - 720x576 - 25 fps")},
        {"NTSC 4:3", "type1-ntsc.avi", TestMedia::Preset::DvNtsc4x3,
         QStringLiteral("DV type 1 NTSC (4x3) - 720x480 - %1 fps").arg(FrameRateText(30000.0 / 1001.0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString dv = TestMedia::Path(c.preset);
        ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
        const QString avi = Temp(QString::fromLatin1(c.file));
        QString error;
        // Convert reports its reason through the out-parameter, which is printed when the
        // conversion fails.
        ASSERT_TRUE(DVType1Writer::Convert(dv, avi, &error)) << error.toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), avi});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
        const QString name = QFileInfo(avi).fileName();
        EXPECT_EQ(StreamRows(run), QStringList({QStringLiteral("video|") + name + QLatin1Char('|') + c.video,
                                                QStringLiteral("audio|") + name
                                                    + QStringLiteral("|PCM 48000Hz 16bits  st\u00e9r\u00e9o")}));
    }
}

// Compares the video format against what DescribeVideoMediaType says for an equivalent hand-built
// record, so the test checks agreement between the probe and the description code rather than
// fixed strings.
TEST_F(ProbeProgram, CompressedFormatsMatchTheDescriptionsOfTheirRecords)
{
    struct Case {
        const char* label;
        TestMedia::Preset preset;
        // Record built by VideoInfo2Type or Mpeg2Type with the preset's expected size, frame
        // duration and aspect ratio.
        TMediaType video;
        QString audioPrefix;
    };
    const std::vector<Case> cases = {
        {"H.264 MP4", TestMedia::Preset::H264Mp4,
         VideoInfo2Type(MakeFourCC('a', 'v', 'c', '1'), 320, 240, 400000, 4, 3), QStringLiteral("AAC 48000Hz")},
        {"MPEG-2 TS", TestMedia::Preset::Mpeg2Ts, Mpeg2Type(352, 288, 400000, 16, 9), QStringLiteral("MPEG 48000Hz")},
        {"MPEG-2 PS", TestMedia::Preset::Mpeg2Ps, Mpeg2Type(352, 288, 400000, 4, 3), QStringLiteral("MPEG 48000Hz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = TestMedia::Path(c.preset);
        ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), path});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
        const QJsonArray streams = StreamsOf(run);
        // Exactly two streams, video first and audio second; the indexing below relies on that
        // order.
        ASSERT_EQ(streams.size(), 2) << run.Out.toStdString();
        const QJsonObject v = streams[0].toObject();
        const QJsonObject a = streams[1].toObject();
        EXPECT_EQ(v.value(QStringLiteral("kind")).toString(), QStringLiteral("video"));
        EXPECT_EQ(v.value(QStringLiteral("format")).toString(), VideoLine(DescribeVideoMediaType(c.video)));
        EXPECT_EQ(a.value(QStringLiteral("kind")).toString(), QStringLiteral("audio"));
        const QString audio = a.value(QStringLiteral("format")).toString();
        // Only the prefix and the trailing channel word are checked, because compressed audio may
        // add a bit rate in between.
        EXPECT_TRUE(audio.startsWith(c.audioPrefix)) << audio.toStdString();
        EXPECT_TRUE(audio.endsWith(QStringLiteral(" st\u00e9r\u00e9o"))) << audio.toStdString();
    }
}

TEST_F(ProbeProgram, MpegTwoTransportStreamShowsTheWideLiteral)
{
    const QString path = TestMedia::Path(TestMedia::Preset::Mpeg2Ts);
    ASSERT_FALSE(path.isEmpty());
    // Without --json the probe prints tab-separated lines: kind, file name, format.
    const ProbeRun run = RunProbe({path});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    const QStringList lines = Utf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The 16:9 aspect ratio of the MPEG-2 TS preset must appear as "(16x9)" in the plain listing,
    // not only in the JSON report.
    EXPECT_EQ(lines[0], QStringLiteral("video\t%1\tMPEG2 (16x9) - 352x288 - 25 fps").arg(QFileInfo(path).fileName()));
}

TEST_F(ProbeProgram, AudioFilesGiveTheirDescriptionLines)
{
    struct Case {
        const char* label;
        TestMedia::AudioPreset preset;
        QString prefix;  // compressed formats add their bit rate when the stream tells it
        QString exact;   // when set, the whole line
    };
    const std::vector<Case> cases = {
        {"PCM WAV", TestMedia::AudioPreset::PcmWav, QString(), QStringLiteral("PCM 48000Hz 16bits  st\u00e9r\u00e9o")},
        {"MP3", TestMedia::AudioPreset::Mp3, QStringLiteral("MP3 44100Hz"), QString()},
        {"AAC M4A", TestMedia::AudioPreset::AacM4a, QStringLiteral("AAC 48000Hz"), QString()},
        {"AC-3", TestMedia::AudioPreset::Ac3, QStringLiteral("AC3 48000Hz"), QString()},
        {"MP2", TestMedia::AudioPreset::Mp2, QStringLiteral("MPEG 48000Hz"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = TestMedia::Path(c.preset);
        ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), path});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
        const QJsonArray streams = StreamsOf(run);
        ASSERT_EQ(streams.size(), 1) << run.Out.toStdString();
        const QJsonObject a = streams[0].toObject();
        EXPECT_EQ(a.value(QStringLiteral("kind")).toString(), QStringLiteral("audio"));
        EXPECT_EQ(a.value(QStringLiteral("name")).toString(), QFileInfo(path).fileName());
        const QString line = a.value(QStringLiteral("format")).toString();
        // An empty exact text selects the prefix-and-suffix check. Only PCM WAV has a fully
        // predictable line.
        if (!c.exact.isEmpty()) {
            EXPECT_EQ(line, c.exact);
        } else {
            EXPECT_TRUE(line.startsWith(c.prefix)) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QStringLiteral(" st\u00e9r\u00e9o"))) << line.toStdString();
        }
    }
}

TEST_F(ProbeProgram, SecondStreamOfAKindIsNumbered)
{
    const QString path = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const ProbeRun run = RunProbe({QStringLiteral("--json"), path});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    const QString name = QFileInfo(path).fileName();
    const QJsonArray streams = StreamsOf(run);
    ASSERT_EQ(streams.size(), 3) << run.Out.toStdString();
    EXPECT_EQ(streams[0].toObject().value(QStringLiteral("name")).toString(), name);
    EXPECT_EQ(streams[1].toObject().value(QStringLiteral("name")).toString(), name);
    // The first stream of each kind keeps the bare file name; the second audio stream gets " #2".
    // So the video and the first audio share one name, while the AC-3 track is numbered.
    EXPECT_EQ(streams[2].toObject().value(QStringLiteral("name")).toString(), name + QStringLiteral(" #2"));
    EXPECT_TRUE(streams[1].toObject().value(QStringLiteral("format")).toString().startsWith(QStringLiteral("AAC ")));
    EXPECT_TRUE(streams[2].toObject().value(QStringLiteral("format")).toString().startsWith(QStringLiteral("AC3 ")));
}

// ---------------------------------------------------------------------------
// Frames: DV recording dates and time codes, frame by frame

struct DvCase {
    const char* label;
    TestMedia::Preset preset;
    // Bytes per DV frame: 144000 for PAL and 120000 for NTSC. It is used to count frames from the
    // file size and to locate frames when editing.
    std::size_t frameSize;
    // Frame step in 100 ns units: 400000 gives 25 fps, and 333667 is the NTSC step.
    int64_t frameDuration;
    QString container;  // "dv", or "avi" for the same frames remuxed into AVI
};

// Lets gtest print a case as its label instead of a dump of the struct's bytes.
void PrintTo(const DvCase& c, std::ostream* os) { *os << c.label; }

class ProbeFrames : public ProbeProgram, public ::testing::WithParamInterface<DvCase> {};

// An edited DV file of the case (in the test's folder).
QString EditedDV(const DvCase& c, const QString& folder)
{
    // If the preset cannot be generated, the failure is recorded and an empty path is returned;
    // callers then stop on their ASSERT_FALSE(path.isEmpty()).
    const QString source = TestMedia::Path(c.preset);
    EXPECT_FALSE(source.isEmpty()) << TestMedia::LastError().toStdString();
    if (source.isEmpty())
        return QString();
    const QString dv = QDir(folder).filePath(QStringLiteral("edited.dv"));
    QString error;
    // WriteEditedDV writes a copy of the source whose frames carry the date and time code packs
    // that ExpectedPacks describes frame by frame.
    EXPECT_TRUE(WriteEditedDV(source, dv, c.frameSize, &error)) << error.toStdString();
    // "dv" probes the edited file itself, "avi1" wraps it as a type 1 AVI, and any other value
    // remuxes it into an AVI with ffmpeg.
    if (c.container == QLatin1String("dv"))
        return dv;
    if (c.container == QLatin1String("avi1")) {
        const QString avi = QDir(folder).filePath(QStringLiteral("edited-type1.avi"));
        EXPECT_TRUE(DVType1Writer::Convert(dv, avi, &error)) << error.toStdString();
        return avi;
    }
    const QString avi = QDir(folder).filePath(QStringLiteral("edited.avi"));
    // A stream copy keeps the DV frames, and so their packs, byte for byte. The creation_time
    // metadata is only container metadata.
    EXPECT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-i"), dv, QStringLiteral("-c"), QStringLiteral("copy"),
                                      QStringLiteral("-metadata"), QStringLiteral("creation_time=2015-06-14T10:30:45"),
                                      QStringLiteral("-f"), QStringLiteral("avi"), avi},
                                     &error))
        << error.toStdString();
    return avi;
}

TEST_P(ProbeFrames, JsonGivesEveryFramesDateAndTimeCode)
{
    const DvCase& c = GetParam();
    const QString path = EditedDV(c, dir_.path());
    ASSERT_FALSE(path.isEmpty());
    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), path});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    const QJsonObject root = JsonOf(run);
    const QJsonArray frames = root.value(QStringLiteral("frames")).toArray();
    // The expected count comes from the unedited preset's size divided by the frame size; for
    // example, 3600000 bytes of PAL frames give 25. This assumes editing and remuxing keep the
    // number of frames.
    const int expectedCount = int(QFileInfo(TestMedia::Path(c.preset)).size() / qint64(c.frameSize));
    ASSERT_EQ(frames.size(), expectedCount);
    // At least 25 frames must be compared, so a short listing cannot pass by matching only a few
    // leading frames.
    ASSERT_GE(frames.size(), 25);
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject f = frames[i].toObject();
        const FramePacks p = ExpectedPacks(i);
        EXPECT_EQ(f.value(QStringLiteral("n")).toInt(-1), i);
        // The position of frame i is i frame steps from 0. For example, PAL frame 3 is at 1200000,
        // that is 120 ms.
        EXPECT_EQ(f.value(QStringLiteral("position")).toString(), FormatFrameTime(c.frameDuration, i * c.frameDuration));
        // Frames without a date in ExpectedPacks must have JSON null for both the ISO date and its
        // text, not an empty string.
        if (p.Recorded) {
            EXPECT_EQ(f.value(QStringLiteral("recorded")).toString(), *p.Recorded);
            EXPECT_EQ(f.value(QStringLiteral("recordedText")).toString(), DefaultDateText(*p.Recorded));
        } else {
            EXPECT_TRUE(f.value(QStringLiteral("recorded")).isNull());
            EXPECT_TRUE(f.value(QStringLiteral("recordedText")).isNull());
        }
        if (p.TimeCode)
            EXPECT_EQ(f.value(QStringLiteral("timecode")).toString(), *p.TimeCode);
        else
            EXPECT_TRUE(f.value(QStringLiteral("timecode")).isNull());
    }
}

TEST_P(ProbeFrames, PlainFramesLinesCarryTheFallbackTexts)
{
    const DvCase& c = GetParam();
    const QString path = EditedDV(c, dir_.path());
    ASSERT_FALSE(path.isEmpty());
    const ProbeRun run = RunProbe({QStringLiteral("--frames"), path});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    QStringList frameLines;
    // Frame lines are the ones starting with a digit (the frame number); stream lines and other
    // output are skipped.
    for (const QString& line : Utf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.at(0).isDigit())
            frameLines << line;
    ASSERT_GE(frameLines.size(), 25);
    for (int i = 0; i < frameLines.size(); ++i) {
        SCOPED_TRACE(i);
        const FramePacks p = ExpectedPacks(i);
        // Each plain frame line is number, position, ISO date, date text and time code, separated
        // by tabs. A missing date takes two columns, "-" and "Pas de Datecode", so the column
        // count stays the same.
        const QString expected = QString::number(i) + QLatin1Char('\t')
            + FormatFrameTime(c.frameDuration, i * c.frameDuration) + QLatin1Char('\t')
            + (p.Recorded ? *p.Recorded + QLatin1Char('\t') + DefaultDateText(*p.Recorded)
                          : QStringLiteral("-\tPas de Datecode"))
            + QLatin1Char('\t') + (p.TimeCode ? *p.TimeCode : QStringLiteral("Pas de Timecode"));
        EXPECT_EQ(frameLines[i], expected);
    }
}

// The labels become the test names, so each must be unique and made only of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    EditedPacks, ProbeFrames,
    ::testing::Values(DvCase{"pal_dv", TestMedia::Preset::DvPal4x3, 144000, 400000, QStringLiteral("dv")},
                      DvCase{"ntsc_dv", TestMedia::Preset::DvNtsc16x9, 120000, 333667, QStringLiteral("dv")},
                      DvCase{"pal_avi", TestMedia::Preset::DvPal4x3, 144000, 400000, QStringLiteral("avi")},
                      DvCase{"pal_avi_type1", TestMedia::Preset::DvPal16x9, 144000, 400000, QStringLiteral("avi1")},
                      DvCase{"ntsc_avi_type1", TestMedia::Preset::DvNtsc4x3, 120000, 333667, QStringLiteral("avi1")}),
    [](const ::testing::TestParamInfo<DvCase>& info) { return std::string(info.param.label); });

TEST_F(ProbeProgram, FfmpegDVRemuxedIntoAviCarriesItsRecordingDates)
{
    // ffmpeg's DV muxer writes the recording date (running on with the
    // seconds) and a time code from 0 into every frame; remuxing keeps them.
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::DvPal4x3);
    // A distinct recipe name keeps this dated file apart from the plain preset file.
    recipe.name = QStringLiteral("dv-dated");
    recipe.creationTime = QStringLiteral("2019-11-23T08:09:10");
    const QString dv = TestMedia::Video(recipe);
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    const QString avi = Temp(QStringLiteral("dated.avi"));
    QString error;
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-i"), dv, QStringLiteral("-c"), QStringLiteral("copy"),
                                      QStringLiteral("-metadata"), QStringLiteral("creation_time=") + recipe.creationTime,
                                      QStringLiteral("-f"), QStringLiteral("avi"), avi},
                                     &error))
        << error.toStdString();

    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), avi});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    const QJsonObject root = JsonOf(run);
    EXPECT_EQ(StreamRows(run),
              QStringList({QStringLiteral("video|dated.avi|DV Type 2 Pal (4x3) - 720x576 - 25 fps"),
                           QStringLiteral("audio|dated.avi|PCM 48000Hz 16bits  st\u00e9r\u00e9o")}));
    const QJsonArray frames = root.value(QStringLiteral("frames")).toArray();
    // The frame count comes from the recipe, so the probe must list every frame of the generated
    // DV.
    ASSERT_EQ(frames.size(), recipe.frames);
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject f = frames[i].toObject();
        EXPECT_EQ(f.value(QStringLiteral("position")).toString(), FormatFrameTime(400000, i * 400000LL));
        EXPECT_EQ(f.value(QStringLiteral("recorded")).toString(),
                  QString::asprintf("2019-11-23T08:09:%02d", 10 + i / 25));
        // The time code counts from zero as seconds and frames. For example, frame 30 gives
        // "0:00:01:05".
        EXPECT_EQ(f.value(QStringLiteral("timecode")).toString(), QString::asprintf("0:00:%02d:%02d", i / 25, i % 25));
    }
}

TEST_F(ProbeProgram, DVEncodedStraightIntoAviHasNoPacksToShow)
{
    // When ffmpeg encodes DV for an AVI file, the frames carry neither a
    // recording date nor a time code, whatever creation_time says.
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::DvPalAvi);
    recipe.name = QStringLiteral("dv-avi-dated");
    recipe.creationTime = QStringLiteral("2019-11-23T08:09:10");
    const QString path = TestMedia::Video(recipe);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), path});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    const QJsonArray frames = JsonOf(run).value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(frames.size(), recipe.frames);
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject f = frames[i].toObject();
        EXPECT_EQ(f.value(QStringLiteral("n")).toInt(-1), i);
        EXPECT_EQ(f.value(QStringLiteral("position")).toString(), FormatFrameTime(400000, i * 400000LL));
        // Even with creation_time set, both fields must be null for every frame.
        EXPECT_TRUE(f.value(QStringLiteral("recorded")).isNull());
        EXPECT_TRUE(f.value(QStringLiteral("timecode")).isNull());
    }
}

// The DV library complains about every frame whose audio packs are missing or
// odd; the user reads each complaint once, with how often it came again.
TEST_F(ProbeProgram, DVLibraryComplaintsAreReportedOncePerCause)
{
    // The shared arguments are split on single spaces, so none of them may contain a space. At 25
    // fps, "-t 2" yields the 50 frames checked below.
    const QString common = QStringLiteral("-f lavfi -i testsrc=size=720x576:rate=25 -t 2 -pix_fmt yuv420p -target pal-dv");
    const QString silent = Temp(QStringLiteral("silent.dv"));
    const QString sound = Temp(QStringLiteral("sound.dv"));
    QString error;
    // "-an" leaves the DV frames without audio, which triggers the "no audio" complaint.
    ASSERT_TRUE(TestMedia::RunFfmpeg(common.split(QLatin1Char(' ')) + QStringList{QStringLiteral("-an"), silent}, &error))
        << error.toStdString();
    // The sine input is placed before the common arguments so that both lavfi inputs come ahead of
    // the output options.
    ASSERT_TRUE(TestMedia::RunFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("sine=f=440:r=48000")}
                                         + common.split(QLatin1Char(' ')) + QStringList{sound},
                                     &error))
        << error.toStdString();
    // A sampling frequency code no camcorder writes, in every audio source pack.
    const QString odd = Temp(QStringLiteral("odd-frequency.dv"));
    {
        QFile in(sound);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        int packs = 0;
        // Walks the file in 80-byte blocks, never reading past the last whole block. A block
        // counts when the top three bits of its first byte are 3 and its fourth byte is 0x50.
        for (qsizetype at = 0; at + 80 <= bytes.size(); at += 80) {
            if ((quint8(bytes[at]) >> 5) == 3 && quint8(bytes[at + 3]) == 0x50) {
                // Clears bits 3 to 5 of the eighth byte with ~0x38, then sets them all with 7 <<
                // 3, which is 0x38. Any earlier value of those bits ends as 7.
                bytes[at + 7] = char((quint8(bytes[at + 7]) & ~0x38) | (7 << 3));
                ++packs;
            }
        }
        // Guards that the rewrite touched something; otherwise the "not supported" case would
        // probe an ordinary file.
        ASSERT_GT(packs, 0);
        QFile out(odd);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A short write would leave a file smaller than the source, so the written count must
        // equal the buffer size.
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    const struct {
        QString Path;
        const char* Complaint;
    } cases[] = {{silent, "no audio"}, {odd, "not supported"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), c.Path});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
        // Complaints do not stop the listing: all 50 frames must still be reported.
        EXPECT_EQ(JsonOf(run).value(QStringLiteral("frames")).toArray().size(), 50);
        const QStringList lines = Utf8(run.Err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList complaints = lines.filter(QLatin1String(c.Complaint));
        // One cause gives exactly two stderr lines: the first occurrence as it is, then a summary
        // line that repeats it and adds how many more times it came.
        ASSERT_EQ(complaints.size(), 2) << Utf8(run.Err).toStdString();
        EXPECT_TRUE(complaints[0].startsWith(QStringLiteral("framelift-probe: "))) << complaints[0].toStdString();
        EXPECT_FALSE(complaints[0].contains(QStringLiteral("fois de plus")));
        // The summary must start with the first line plus " (" and end with " fois de plus)", so
        // it carries the whole original text.
        EXPECT_TRUE(complaints[1].startsWith(complaints[0] + QStringLiteral(" ("))) << complaints[1].toStdString();
        EXPECT_TRUE(complaints[1].endsWith(QStringLiteral(" fois de plus)"))) << complaints[1].toStdString();
    }
}

TEST_F(ProbeProgram, NonDVFramesGivePositionsInPresentationOrderAndFallbacks)
{
    const QString path = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mp4);
    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), path});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    const QJsonArray frames = JsonOf(run).value(QStringLiteral("frames")).toArray();
    // Every frame must be listed once. The position check below requires positions in presentation
    // order, one 40 ms step apart, whatever order the frames are decoded in.
    ASSERT_EQ(frames.size(), recipe.frames);
    for (int i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject f = frames[i].toObject();
        EXPECT_EQ(f.value(QStringLiteral("n")).toInt(-1), i);
        EXPECT_EQ(f.value(QStringLiteral("position")).toString(), FormatFrameTime(400000, i * 400000LL));
        EXPECT_TRUE(f.value(QStringLiteral("recorded")).isNull());
        EXPECT_TRUE(f.value(QStringLiteral("timecode")).isNull());
    }
}

TEST_F(ProbeProgram, MatroskaRemuxWithSubtitlesKeepsEveryFrameInPlace)
{
    // ffmpeg's Matroska remux starts the stamps a little after 0 and the
    // demuxer sends a second segment once the frames flow: positions must
    // still be one frame apart, in order.
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(mp4.isEmpty()) << TestMedia::LastError().toStdString();
    const QString srt = Temp(QStringLiteral("cues.srt"));
    // Two cues are enough to make ffmpeg write a subtitle stream into the Matroska file.
    ASSERT_TRUE(TestMedia::WriteSrt(srt, {{0, 1000, QStringLiteral("Bonjour")}, {1000, 2000, QStringLiteral("Salut")}}));
    const QString mkv = Temp(QStringLiteral("with-subtitles.mkv"));
    QString error;
    // "-map 0 -map 1" keeps every stream of both inputs. "-c copy" avoids re-encoding, and "-c:s
    // srt" sets the subtitle codec for the Matroska output.
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-i"), mp4, QStringLiteral("-i"), srt, QStringLiteral("-map"),
                                      QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                      QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-c:s"),
                                      QStringLiteral("srt"), mkv},
                                     &error))
        << error.toStdString();

    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), mkv});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    const QStringList rows = StreamRows(run);
    // Streams must come as video, audio and subtitle, in that order.
    ASSERT_EQ(rows.size(), 3) << run.Out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("video|with-subtitles.mkv|")));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("audio|with-subtitles.mkv|AAC ")));
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("subtitle|with-subtitles.mkv|")));
    const QJsonArray frames = JsonOf(run).value(QStringLiteral("frames")).toArray();
    // Only video frames are listed; subtitle packets must not add entries or shift positions.
    ASSERT_EQ(frames.size(), TestMedia::Recipe(TestMedia::Preset::H264Mp4).frames);
    for (int i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].toObject().value(QStringLiteral("position")).toString(), FormatFrameTime(400000, i * 400000LL))
            << "frame " << i;
}

// ---------------------------------------------------------------------------
// Subtitles

TEST_F(ProbeProgram, SrtHasOneCuePerRunOfEqualDates)
{
    // The same settings as the "pal_dv" parameter case, so the edited frames follow the
    // ExpectedPacks pattern.
    const DvCase c{"pal_dv", TestMedia::Preset::DvPal4x3, 144000, 400000, QStringLiteral("dv")};
    const QString path = EditedDV(c, dir_.path());
    ASSERT_FALSE(path.isEmpty());
    // A file name with a space and accented letters checks that --srt handles such a path.
    const QString srt = Temp(QStringLiteral("dates \u00e9t\u00e9.srt"));
    const ProbeRun run = RunProbe({path, QStringLiteral("--srt"), srt});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << Utf8(run.Err).toStdString();
    QFile file(srt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());

    // Frames 0-4, 5-9, 10-14 one second each; 15-18 without a usable date;
    // 19 alone; 20-24; 25-29 (the last ends one frame after its last frame).
    struct Cue {
        const char* times;
        QString iso;
    };
    const std::vector<Cue> cues = {
        {"00:00:00,000 --> 00:00:00,200", QStringLiteral("2021-04-05T23:59:30")},
        {"00:00:00,200 --> 00:00:00,400", QStringLiteral("2021-04-05T23:59:31")},
        {"00:00:00,400 --> 00:00:00,600", QStringLiteral("2021-04-05T23:59:32")},
        {"00:00:00,760 --> 00:00:00,800", QStringLiteral("2024-02-29T07:08:03")},
        {"00:00:00,800 --> 00:00:01,000", QStringLiteral("2024-02-29T07:08:04")},
        {"00:00:01,000 --> 00:00:01,200", QStringLiteral("2024-02-29T07:08:05")},
    };
    QString expected;
    // Cues are numbered from 1, lines end with CRLF, and each cue is followed by a blank line; the
    // whole file must match exactly.
    for (size_t i = 0; i < cues.size(); ++i)
        expected += QString::number(i + 1) + QStringLiteral("\r\n") + QString::fromLatin1(cues[i].times)
            + QStringLiteral("\r\n") + DefaultDateText(cues[i].iso) + QStringLiteral("\r\n\r\n");
    EXPECT_EQ(text, expected);
}

TEST_F(ProbeProgram, SrtIntoAMissingFolderFailsAndKeepsNothing)
{
    const QString path = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(path.isEmpty());
    // The folder is never created, so the probe cannot open the output file.
    const QString srt = Temp(QStringLiteral("no-such-folder/dates.srt"));
    const ProbeRun run = RunProbe({path, QStringLiteral("--srt"), srt});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, int(ProbeExitCannotWrite));
    EXPECT_TRUE(Utf8(run.Err).contains(srt)) << run.Err.toStdString();
    // A failed write must leave no partial .srt behind.
    EXPECT_FALSE(QFileInfo::exists(srt));
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(ProbeProgram, BadInputGivesAClearMessageAndItsExitCodeInBoundedTime)
{
    // Garbage bytes named .avi.
    QByteArray garbage(300000, '\0');
    // A fixed seed and a fixed recurrence give the same bytes on every run, so a failure can be
    // reproduced. Each byte takes bits 23 and up of the state.
    quint32 x = 12345;
    for (char& ch : garbage) {
        x = x * 1103515245u + 12345u;
        ch = char(x >> 23);
    }
    const QString garbagePath = Temp(QStringLiteral("garbage.avi"));
    {
        QFile f(garbagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    // A text file.
    const QString textPath = Temp(QStringLiteral("notes.txt"));
    {
        QFile f(textPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 200 lines of plain text give the probe enough bytes to try every demuxer.
        for (int i = 0; i < 200; ++i)
            f.write("Ceci n'est pas une vid\xc3\xa9o, juste du texte.\n");
    }
    // A truncated MP4 (its index is written at the end).
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(mp4.isEmpty());
    const QString truncated = Temp(QStringLiteral("truncated.mp4"));
    {
        QFile in(mp4);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Keeping only the first half cuts off the end of the file, where the comment above says
        // the index lives.
        out.write(in.read(in.size() / 2));
    }
    const QString empty = Temp(QStringLiteral("empty.dv"));
    {
        // Opening for writing creates a zero-byte file.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    struct Case {
        const char* label;
        QStringList args;
        int exitCode;
        QString message;  // part of the message on stderr
    };
    // Only a path; no file is ever created there.
    const QString missing = Temp(QStringLiteral("absent.dv"));
    const std::vector<Case> cases = {
        {"missing file", {missing}, ProbeExitCannotRead, missing + QStringLiteral(" : fichier introuvable")},
        {"folder", {dir_.path()}, ProbeExitCannotRead, QStringLiteral("dossier")},
        {"garbage .avi", {QStringLiteral("--frames"), garbagePath}, ProbeExitNoStreams,
         QStringLiteral("aucun flux vid\u00e9o, audio ou sous-titres")},
        {"text file", {textPath}, ProbeExitNoStreams, QStringLiteral("aucun flux vid\u00e9o, audio ou sous-titres")},
        {"truncated mp4", {QStringLiteral("--json"), truncated}, ProbeExitNoStreams,
         QStringLiteral("aucun flux vid\u00e9o, audio ou sous-titres")},
        {"empty file", {empty}, ProbeExitNoStreams, QStringLiteral("aucun flux vid\u00e9o, audio ou sous-titres")},
        {"unknown option", {QStringLiteral("--frame"), mp4}, ProbeExitUsage, QStringLiteral("option inconnue : --frame")},
        {"no file", {QStringLiteral("--json")}, ProbeExitUsage, QStringLiteral("aucun fichier")},
        {"two files", {mp4, mp4}, ProbeExitUsage, QStringLiteral("un seul fichier")},
        {"srt without value", {mp4, QStringLiteral("--srt")}, ProbeExitUsage, QStringLiteral("--srt attend une valeur")},
        {"bad timeout", {QStringLiteral("--timeout=0"), mp4}, ProbeExitUsage, QStringLiteral("--timeout")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The second argument is the wait limit in milliseconds; a run not finished within a
        // minute fails the case.
        const ProbeRun run = RunProbe(c.args, 60000);
        ASSERT_TRUE(run.Finished) << "still running after a minute";
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
        EXPECT_TRUE(Utf8(run.Err).contains(c.message)) << run.Err.toStdString();
        // Every error line starts with the program's name prefix.
        EXPECT_TRUE(Utf8(run.Err).startsWith(QStringLiteral("framelift-probe: "))) << run.Err.toStdString();
        // On every error case stdout stays empty, so no partial listing is printed.
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
}

// Noise over the middle of a Matroska file as ffmpeg writes it: the listing
// says where the data was damaged and is no success (the file was not read
// to its end). Where the splitter's index leads past the damage, the frames
// after it are listed too, up to the last.
TEST_F(ProbeProgram, DamagedMatroskaSaysWhereAndListsTheFramesPastTheDamage)
{
    // With 250 frames, the checks below need the damage to fall between frame 62 and frame 187,
    // using integer division.
    constexpr int kFrames = 250;
    const struct {
        const char* label;
        int gop;  // frames from one key frame to the next
        // Whether frames after the damage are expected, which depends on there being key frames
        // past it.
        bool pastDamage;
    } cases[] = {{"key frame every second", 25, true}, {"one key frame", kFrames, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // DamagedMatroska writes the file with the given key frame spacing and overwrites its
        // middle with noise.
        const QString mkv = DamagedMatroska(dir_.path(), kFrames, c.gop);
        ASSERT_FALSE(mkv.isEmpty()) << TestMedia::LastError().toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), mkv});
        ASSERT_TRUE(run.Finished);
        // Even when frames past the damage are listed, the exit code reports a read failure.
        EXPECT_EQ(run.ExitCode, ProbeExitCannotRead) << run.Err.toStdString();
        // Ended by the damage, not by the wait for frames giving up.
        EXPECT_FALSE(QString::fromUtf8(run.Err).contains(QStringLiteral("aucune image depuis"))) << run.Err.toStdString();
        std::vector<int> frames;
        for (const QJsonValue& v : JsonOf(run).value(QStringLiteral("frames")).toArray())
            frames.push_back(FrameOfPosition(v.toObject().value(QStringLiteral("position")).toString()));
        ASSERT_FALSE(frames.empty()) << run.Out.toStdString();
        // Every frame once, in order: 0, 1 ... up to the damage, then (when
        // read past it) from a key frame after it on to the last frame.
        EXPECT_EQ(frames.front(), 0);
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            EXPECT_LT(frames[i], frames[i + 1]) << "at " << i;
        // k becomes the index of the last frame in the unbroken run starting at 0. For example,
        // with 0 to 100 and then 125 to 249, k points at 100.
        size_t k = 0;
        while (k + 1 < frames.size() && frames[k + 1] == frames[k] + 1)
            ++k;
        EXPECT_GT(frames[k], kFrames / 4);
        EXPECT_LT(frames[k], kFrames * 3 / 4);
        size_t tail = frames.size() - 1;
        // tail becomes the index where the final unbroken run starts. In the example above it
        // points at 125; with no gap at all it is 0.
        while (tail > 0 && frames[tail - 1] == frames[tail] - 1)
            --tail;
        if (c.pastDamage) {
            EXPECT_EQ(frames.back(), kFrames - 1);
            EXPECT_GT(tail, k);
            // The tail must resume on a key frame, within three key frame spacings of the damage.
            // For example, 125 is a multiple of 25, and 125 ≤ 100 + 75.
            EXPECT_EQ(frames[tail] % c.gop, 0);
            EXPECT_LE(frames[tail], frames[k] + 3 * c.gop);
        } else {
            // With a single key frame, nothing past the damage can be decoded, so the listing
            // stops before frame 187.
            EXPECT_LT(frames.back(), kFrames * 3 / 4);
        }
        // Said where: about the first missing frame.
        const QString err = Utf8(run.Err);
        const qsizetype at = err.indexOf(QStringLiteral("donn\u00e9es endommag\u00e9es vers "));
        ASSERT_GE(at, 0) << run.Err.toStdString();
        // 25 is the length of the "données endommagées vers " marker, so the 10 characters after
        // it hold the reported position.
        const int reported = FrameOfPosition(err.mid(at + 25, 10));
        // The reported place may be up to 25 frames away from the first missing frame, frames[k] +
        // 1.
        EXPECT_NEAR(reported, frames[k] + 1, 25) << run.Err.toStdString();
    }
}

TEST_F(ProbeProgram, HelpPrintsTheUsageAndSucceeds)
{
    const ProbeRun run = RunProbe({QStringLiteral("--help")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    // --help must print exactly the usage text to stdout, and nothing to stderr.
    EXPECT_EQ(Utf8(run.Out), ProbeUsage());
    EXPECT_TRUE(run.Err.isEmpty());
}

}  // namespace
