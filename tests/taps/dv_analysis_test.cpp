// The per-sample DV analyses on real DV frames written by ffmpeg and edited
// byte by byte: what lands in TframeData and TVideoData, texts included.
#include "base/DateTimePattern.h"
#include "dv_frames.h"
#include "taps/DVAnalysis.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

using namespace dvtest;

namespace {

// The NTSC frame rate that 525/60 samples are expected to report, about 29.97 frames per second.
const double kNtscRate = 30000.0 / 1001.0;

// Days since 30 December 1899, computed independently of the code under test.
double Serial(int y, int mo, int d, int h, int mi, int s)
{
    // Whole days come from the difference of Julian day numbers and the time of day is added as a
    // fraction, so Serial(1899, 12, 31, 12, 0, 0) gives 1 + 43200 / 86400 = 1.5.
    return double(QDate(y, mo, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay())
           + (h * 3600 + mi * 60 + s) / 86400.0;
}

// The recording date of the unedited frames from dv_frames.h; every test that keeps the original
// date packs compares against it with a 1e-9 tolerance.
const double kRealDate = Serial(kRealYear, kRealMonth, kRealDay, kRealHour, kRealMinute, kRealSecond);

// Records filled with values no analysis writes, to see what changes.
TframeData PresetFrame()
{
    TframeData f;
    f.FrameNumber = 77;
    f.Analysed = 9;
    f.DVSystem = 9;
    f.DateValid = 9;
    f.RecDate = 123.25;
    f.FirstRecDate = 100.5;
    f.DateText = QStringLiteral("old date");
    f.TimeCodeValid = 9;
    f.TimeCode = TDVTimeCode{9, 9, 9, 9};
    f.TimeCodeText = QStringLiteral("old tc");
    f.AudioFormatName = QStringLiteral("PCM");
    f.AudioChannels = 2;
    f.AudioBits = 99;
    f.AudioSampleRate = 99;
    f.AudioBitRate = 1536000;
    f.AudioText = QStringLiteral("old audio");
    return f;
}

// The codec name is a parameter because, in file mode, the expected CodecText begins with the
// preset CodecName, so each video case presets its own name.
TVideoData PresetVideo(const QString& codecName = QStringLiteral("DV Type 2"))
{
    TVideoData v;
    v.Valid = true;
    v.Width = 11;
    v.Height = 22;
    v.BitCount = 24;
    v.FrameDuration = 400000;
    v.CodecName = codecName;
    v.AspectX = 3;
    v.AspectY = 4;
    v.BitRate = 28800000;
    v.FrameRate = 12.5;
    v.SizeText = QStringLiteral("old size");
    v.AspectKind = 3;
    v.CodecText = QStringLiteral("old codec");
    return v;
}

// Compares every field the analyses can touch, so a skipped sample can be shown to leave the
// records exactly as the presets made them.
void ExpectSameFrame(const TframeData& a, const TframeData& b)
{
    EXPECT_EQ(a.FrameNumber, b.FrameNumber);
    EXPECT_EQ(a.Analysed, b.Analysed);
    EXPECT_EQ(a.DVSystem, b.DVSystem);
    EXPECT_EQ(a.DateValid, b.DateValid);
    EXPECT_EQ(a.RecDate, b.RecDate);
    EXPECT_EQ(a.FirstRecDate, b.FirstRecDate);
    EXPECT_EQ(a.DateText, b.DateText);
    EXPECT_EQ(a.TimeCodeValid, b.TimeCodeValid);
    EXPECT_EQ(a.TimeCode, b.TimeCode);
    EXPECT_EQ(a.TimeCodeText, b.TimeCodeText);
    EXPECT_EQ(a.AudioFormatName, b.AudioFormatName);
    EXPECT_EQ(a.AudioChannels, b.AudioChannels);
    EXPECT_EQ(a.AudioBits, b.AudioBits);
    EXPECT_EQ(a.AudioSampleRate, b.AudioSampleRate);
    EXPECT_EQ(a.AudioBitRate, b.AudioBitRate);
    EXPECT_EQ(a.AudioText, b.AudioText);
}

void ExpectSameVideo(const TVideoData& a, const TVideoData& b)
{
    EXPECT_EQ(a.Valid, b.Valid);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.BitCount, b.BitCount);
    EXPECT_EQ(a.FrameDuration, b.FrameDuration);
    EXPECT_EQ(a.CodecName, b.CodecName);
    EXPECT_EQ(a.AspectX, b.AspectX);
    EXPECT_EQ(a.AspectY, b.AspectY);
    EXPECT_EQ(a.BitRate, b.BitRate);
    EXPECT_EQ(a.FrameRate, b.FrameRate);
    EXPECT_EQ(a.SizeText, b.SizeText);
    EXPECT_EQ(a.AspectKind, b.AspectKind);
    EXPECT_EQ(a.CodecText, b.CodecText);
}

// A fixed, locale-free date format for exact texts.
const QString kIsoFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");

// Bundles one analysis object with preset records. Each Run overwrites the fields the analysis
// fills and records its return value; fields the analysis does not write keep their earlier values
// between runs.
struct VideoRun {
    TDVAnalysis dv;
    TframeData frame = PresetFrame();
    TVideoData video = PresetVideo();
    bool analysed = false;

    // The buffer is passed as a mutable pointer because an analysis may rewrite bytes of the
    // sample, as the DSF tests check.
    void Run(std::vector<std::uint8_t>& data) { analysed = dv.AnalyseDVVideoSample(data.data(), data.size(), frame, video); }
    void RunInterleaved(std::vector<std::uint8_t>& data)
    {
        analysed = dv.AnalyseDVInterleavedSample(data.data(), data.size(), frame, video);
    }
};

} // namespace

// ================================================================ 'dvsd' / 'dvcp' samples

struct VideoCase {
    // name becomes the test-name suffix. fromDevice sets FromDVDevice, which changes the start of
    // CodecText: "DV type 1" in device mode, the preset CodecName otherwise. aspectKind is 0 for
    // the 4x3 frames and 1 for the 16x9 frames.
    const char* name;
    RealDV which;
    bool fromDevice;
    const char* codecName;
    const char* codecText;
    double frameRate;
    std::uint8_t aspectKind;
    std::uint8_t system;
};

class DVVideoSample : public ::testing::TestWithParam<VideoCase> {};

TEST_P(DVVideoSample, FillsRecords)
{
    const VideoCase& c = GetParam();
    std::vector<std::uint8_t> data = RealFrame(c.which);
    ASSERT_FALSE(data.empty());
    VideoRun r;
    r.video = PresetVideo(QString::fromUtf8(c.codecName));
    r.dv.FromDVDevice = c.fromDevice;
    r.dv.DateFormat = kIsoFormat;
    // The video-stream analysis sets Analysed, DVSystem, CodecText, FrameRate, AspectKind, the
    // date fields and the time-code fields. The checks from the comment below onward show it does
    // not write size, duration, codec name, FirstRecDate or the audio fields.
    r.Run(data);

    ASSERT_TRUE(r.analysed);
    EXPECT_EQ(r.frame.Analysed, 1);
    EXPECT_EQ(r.frame.DVSystem, c.system);
    EXPECT_EQ(r.video.CodecText, QString::fromUtf8(c.codecText));
    EXPECT_DOUBLE_EQ(r.video.FrameRate, c.frameRate);
    EXPECT_EQ(r.video.AspectKind, c.aspectKind);
    EXPECT_EQ(r.frame.DateValid, 1);
    EXPECT_NEAR(r.frame.RecDate, kRealDate, 1e-9);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("2021-04-05 10:20:30"));
    EXPECT_EQ(r.frame.TimeCodeValid, 1);
    EXPECT_EQ(r.frame.TimeCode, (TDVTimeCode{1, 2, 3, 4}));
    EXPECT_EQ(r.frame.TimeCodeText, QStringLiteral("1:02:03:04"));

    // What the video-stream analysis does not own stays as it was.
    const TframeData f0 = PresetFrame();
    EXPECT_EQ(r.frame.FrameNumber, f0.FrameNumber);
    EXPECT_EQ(r.frame.FirstRecDate, f0.FirstRecDate);
    EXPECT_EQ(r.frame.AudioText, f0.AudioText);
    EXPECT_EQ(r.frame.AudioBits, f0.AudioBits);
    EXPECT_EQ(r.frame.AudioSampleRate, f0.AudioSampleRate);
    const TVideoData v0 = PresetVideo(QString::fromUtf8(c.codecName));
    EXPECT_EQ(r.video.Width, v0.Width);
    EXPECT_EQ(r.video.Height, v0.Height);
    EXPECT_EQ(r.video.SizeText, v0.SizeText);
    EXPECT_EQ(r.video.FrameDuration, v0.FrameDuration);
    EXPECT_EQ(r.video.CodecName, v0.CodecName);
}

// The device case keeps "DV Type 2" as its CodecName yet expects "DV type 1" text, and the NTSC
// 16x9 file case shows that the text follows a "DV Type 1" preset.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVVideoSample,
    ::testing::Values(
        VideoCase{"Pal43File", RealDV::Pal43, false, "DV Type 2", "DV Type 2 Pal (4x3)", 25.0, 0, DVSystem625},
        VideoCase{"Pal169Device", RealDV::Pal169, true, "DV Type 2", "DV type 1 Pal (16x9)", 25.0, 1, DVSystem625},
        VideoCase{"Ntsc43File", RealDV::Ntsc43, false, "DV Type 2", "DV Type 2 NTSC (4x3)", kNtscRate, 0,
                  DVSystem525},
        VideoCase{"Ntsc169Type1File", RealDV::Ntsc169, false, "DV Type 1", "DV Type 1 NTSC (16x9)", kNtscRate, 1,
                  DVSystem525}),
    [](const auto& info) { return std::string(info.param.name); });

// A 625 frame is cut to 120000 bytes, which keeps ten sequences. Eight of them still vote 625
// against the two edited by SetDSF, so DVSystem reports 625, while CodecText and FrameRate follow
// the 525 length.
TEST(DVVideoSampleSystem, FollowsLengthNotVoteAndRewritesDSF)
{
    // A 120000-byte sample whose sequences say 625/50.
    std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
    ASSERT_EQ(data.size(), DVFrameSize625);
    data.resize(DVFrameSize525);
    SetDSF(data, 2, 0x3F);
    SetDSF(data, 5, 0x3F);
    VideoRun r;
    r.Run(data);
    ASSERT_TRUE(r.analysed);
    EXPECT_EQ(r.frame.DVSystem, DVSystem625);
    EXPECT_EQ(r.video.CodecText, QStringLiteral("DV Type 2 NTSC (4x3)"));
    EXPECT_DOUBLE_EQ(r.video.FrameRate, kNtscRate);
    // Ten sequences fit in 120000 bytes. Byte 3 of each one, the DSF byte, is expected to be
    // rewritten to the same value whatever it held before.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(data[k * DVSequenceSize + 3], 0xBF) << k;
}

// Five even-numbered sequences among the first ten get the other DSF value, leaving five unchanged
// among them. The system stays unknown, no byte is rewritten, and the text still follows the
// 144000-byte length.
TEST(DVVideoSampleSystem, TieLeavesSystemUndetermined)
{
    std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
    ASSERT_EQ(data.size(), DVFrameSize625);
    for (int k = 0; k < 10; k += 2)
        SetDSF(data, k, 0x3F);
    const std::vector<std::uint8_t> before = data;
    VideoRun r;
    r.Run(data);
    ASSERT_TRUE(r.analysed);
    EXPECT_EQ(r.frame.DVSystem, DVSystemUnknown);
    EXPECT_EQ(r.frame.Analysed, 1);
    EXPECT_EQ(r.video.CodecText, QStringLiteral("DV Type 2 Pal (4x3)"));
    EXPECT_TRUE(data == before);
}

class DVVideoSampleSkipped : public ::testing::TestWithParam<std::size_t> {};

// Any length other than the two frame sizes makes the video analysis return false before it writes
// anything, to the records or to the buffer.
TEST_P(DVVideoSampleSkipped, WrongLengthChangesNothing)
{
    std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
    ASSERT_EQ(data.size(), DVFrameSize625);
    // Growing the buffer fills it with 0x3F, so sequences past the original frame also carry DSF
    // values that would be rewritten if the analysis ran.
    data.resize(GetParam(), 0x3F);
    for (std::size_t k = 0; k < data.size() / DVSequenceSize; k += 3)
        data[k * DVSequenceSize + 3] = 0x3F; // a DSF vote that an analysis would rewrite
    const std::vector<std::uint8_t> before = data;
    VideoRun r;
    r.Run(data);
    EXPECT_FALSE(r.analysed);
    ExpectSameFrame(r.frame, PresetFrame());
    ExpectSameVideo(r.video, PresetVideo());
    EXPECT_TRUE(data == before);
}

// The list covers empty input, one sequence, one byte on each side of both frame sizes, values
// between them and two full 625 frames.
INSTANTIATE_TEST_SUITE_P(Lengths, DVVideoSampleSkipped,
                         ::testing::Values(0, 1, 12000, 100000, 119999, 120001, 143999, 144001, 288000));

// ================================================================ date text

TEST(DVDateText, DefaultFormatAndEmptyFormatUseThePatternRoutine)
{
    std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
    ASSERT_FALSE(data.empty());
    VideoRun r;
    // The default DateFormat, so a new TDVAnalysis formats dates through FormatDateTime with this
    // pattern.
    EXPECT_EQ(r.dv.DateFormat, QStringLiteral("ddddd - tt"));
    r.Run(data);
    ASSERT_EQ(r.frame.DateValid, 1);
    EXPECT_EQ(r.frame.DateText, FormatDateTime(QStringLiteral("ddddd - tt"), kRealDate));
    EXPECT_TRUE(r.frame.DateText.contains(QStringLiteral(" - ")));

    // An empty pattern is still handed to FormatDateTime, and its result is not empty, so the
    // analysis has no separate path for a cleared format.
    r.dv.DateFormat.clear();
    r.Run(data);
    EXPECT_EQ(r.frame.DateText, FormatDateTime(QString(), kRealDate));
    EXPECT_FALSE(r.frame.DateText.isEmpty());
}

TEST(DVDateText, FollowsDateFormatAndLocaleChanges)
{
    // The default locale is saved so the later tests in this binary see the locale they started
    // with.
    const QLocale saved;
    std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
    ASSERT_FALSE(data.empty());
    VideoRun r;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // "dddd" gives the weekday name of the real date, 5 April 2021, a Monday. The two runs show
    // the text is rebuilt from the current default locale on each sample.
    r.dv.DateFormat = QStringLiteral("dddd");
    r.Run(data);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("Monday"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    r.Run(data);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("lundi"));
    QLocale::setDefault(saved);

    // In these patterns "mm" is the month and "nn" the minutes, as kIsoFormat also shows, so 5
    // April 2021 prints as "05/04/2021".
    r.dv.DateFormat = QStringLiteral("dd/mm/yyyy");
    r.Run(data);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("05/04/2021"));
    // A new date on the next frame.
    WriteRecDate(data, 0, 2022, 1, 2, 3, 4, 5);
    r.Run(data);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("02/01/2022"));
    EXPECT_NEAR(r.frame.RecDate, Serial(2022, 1, 2, 3, 4, 5), 1e-9);
}

// Raw pack bytes and the date they should give. Each field byte's hex digits read as the decimal
// value: day 0x15 gives 15 and minute 0x08 gives 8. Two-digit years 0x39 and 0x40 give 2039 and
// 1940. The last six ints are used only when valid is true.
struct CalendarCase {
    const char* name;
    std::uint8_t dateHeader, timeHeader;
    std::uint8_t day, month, year, second, minute, hour;
    bool valid;
    int y, mo, d, h, mi, s;
};

class DVCalendar : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(DVCalendar, RejectsWhatIsNotADate)
{
    const CalendarCase& c = GetParam();
    // Both entry points must apply the same calendar checks to the same pack.
    for (bool interleaved : {false, true}) {
        std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
        ASSERT_FALSE(data.empty());
        // All date packs are removed first, so the one written into sequence 0 is the only date
        // the search can find.
        RemoveRecDates(data);
        WriteRecDateBytes(data, 0, c.dateHeader, c.timeHeader, c.day, c.month, c.year, c.second, c.minute, c.hour);
        VideoRun r;
        r.dv.DateFormat = kIsoFormat;
        interleaved ? r.RunInterleaved(data) : r.Run(data);
        ASSERT_TRUE(r.analysed);
        EXPECT_EQ(r.frame.DateValid, c.valid ? 1 : 0);
        if (c.valid) {
            EXPECT_NEAR(r.frame.RecDate, Serial(c.y, c.mo, c.d, c.h, c.mi, c.s), 1e-9);
            EXPECT_EQ(r.frame.DateText, QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.y, c.mo, c.d, c.h,
                                                          c.mi, c.s));
        } else {
            // A rejected date leaves RecDate at zero and DateText at the default NoDatecodeText,
            // not at the preset values.
            EXPECT_EQ(r.frame.RecDate, 0.0);
            EXPECT_EQ(r.frame.DateText, QStringLiteral("Pas de Datecode"));
        }
    }
}

// ZeroHeadersValidData shows that zero header bytes do not stop a pack with valid fields from
// being read. The invalid cases cover day 31 in April, 29 February outside a leap year, and each
// field one past its maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVCalendar,
    ::testing::Values(
        CalendarCase{"Valid", 0x62, 0x63, 0x15, 0x06, 0x39, 0x07, 0x08, 0x09, true, 2039, 6, 15, 9, 8, 7},
        CalendarCase{"Year1940", 0x62, 0x63, 0x01, 0x01, 0x40, 0x00, 0x00, 0x00, true, 1940, 1, 1, 0, 0, 0},
        CalendarCase{"LastSecondOf1999", 0x62, 0x63, 0x31, 0x12, 0x99, 0x59, 0x59, 0x23, true, 1999, 12, 31, 23, 59,
                     59},
        CalendarCase{"Leap29Feb2024", 0x62, 0x63, 0x29, 0x02, 0x24, 0x00, 0x00, 0x12, true, 2024, 2, 29, 12, 0, 0},
        CalendarCase{"ZeroHeadersValidData", 0x00, 0x00, 0x05, 0x04, 0x21, 0x30, 0x20, 0x10, true, 2021, 4, 5, 10, 20,
                     30},
        CalendarCase{"April31", 0x62, 0x63, 0x31, 0x04, 0x21, 0x00, 0x00, 0x12, false},
        CalendarCase{"NotLeap29Feb2023", 0x62, 0x63, 0x29, 0x02, 0x23, 0x00, 0x00, 0x12, false},
        CalendarCase{"Month13", 0x62, 0x63, 0x01, 0x13, 0x21, 0x00, 0x00, 0x12, false},
        CalendarCase{"Day0", 0x62, 0x63, 0x00, 0x04, 0x21, 0x00, 0x00, 0x12, false},
        CalendarCase{"Hour24", 0x62, 0x63, 0x01, 0x04, 0x21, 0x00, 0x00, 0x24, false},
        CalendarCase{"Minute60", 0x62, 0x63, 0x01, 0x04, 0x21, 0x00, 0x60, 0x12, false},
        CalendarCase{"Second60", 0x62, 0x63, 0x01, 0x04, 0x21, 0x60, 0x00, 0x12, false},
        CalendarCase{"AllZeroPacks", 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ================================================================ which sequence is used

namespace {

// edit changes a copy of a real 625 frame. The remaining fields are the expected date and
// time-code results after the search over sequences.
struct SearchCase {
    const char* name;
    void (*edit)(std::vector<std::uint8_t>&);
    bool dateValid;
    double recDate;
    bool timeCodeValid;
    const char* timeCodeText;
};

} // namespace

class DVSequenceSearch : public ::testing::TestWithParam<SearchCase> {};

// Custom fallback texts are set so the expected texts show whether a miss used NoDatecodeText and
// NoTimecodeText rather than the defaults.
TEST_P(DVSequenceSearch, FirstSequenceWithAPackDecides)
{
    const SearchCase& c = GetParam();
    for (bool interleaved : {false, true}) {
        std::vector<std::uint8_t> data = RealFrame(RealDV::Pal43);
        ASSERT_FALSE(data.empty());
        c.edit(data);
        VideoRun r;
        r.dv.NoDatecodeText = QStringLiteral("aucune date");
        r.dv.NoTimecodeText = QStringLiteral("aucun code");
        interleaved ? r.RunInterleaved(data) : r.Run(data);
        ASSERT_TRUE(r.analysed);
        EXPECT_EQ(r.frame.DateValid, c.dateValid ? 1 : 0);
        EXPECT_NEAR(r.frame.RecDate, c.recDate, 1e-9);
        if (!c.dateValid) {
            EXPECT_EQ(r.frame.DateText, QStringLiteral("aucune date"));
        }
        EXPECT_EQ(r.frame.TimeCodeValid, c.timeCodeValid ? 1 : 0);
        EXPECT_EQ(r.frame.TimeCodeText, QString::fromUtf8(c.timeCodeText));
    }
}

// DateOnlyFromSequence3: sequences 0 to 2 have no date pack and 3 to 11 do, so sequence 3 decides
// and the 2010 packs after it are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVSequenceSearch,
    ::testing::Values(
        SearchCase{"DateOnlyFromSequence3",
                   [](std::vector<std::uint8_t>& d) {
                       RemoveRecDates(d);
                       WriteRecDate(d, 3, 2005, 7, 14, 18, 30, 0);
                       for (int k = 4; k < 12; ++k)
                           WriteRecDate(d, k, 2010, 1, 1, 0, 0, 0);
                   },
                   true, Serial(2005, 7, 14, 18, 30, 0), true, "1:02:03:04"},
        SearchCase{"ZeroDatePackStopsTheSearch",
                   [](std::vector<std::uint8_t>& d) {
                       // This pack is all zeros but counts as found, so the search stops here and
                       // the date is invalid although later sequences still hold the real date.
                       WriteRecDateBytes(d, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0);
                   },
                   false, 0.0, true, "1:02:03:04"},
        SearchCase{"DateOnlyInSequences10And11",
                   [](std::vector<std::uint8_t>& d) {
                       // Packs only in sequences 10 and 11 are not found, so a 625 frame's last
                       // two sequences lie outside the date search.
                       RemoveRecDates(d);
                       WriteRecDate(d, 10, 2005, 7, 14, 18, 30, 0);
                       WriteRecDate(d, 11, 2005, 7, 14, 18, 30, 0);
                   },
                   false, 0.0, true, "1:02:03:04"},
        SearchCase{"TimeCodeSearchSkipsOneHeader",
                   [](std::vector<std::uint8_t>& d) {
                       // The pack in sequence 0 with a second header byte of 0xFF is passed over,
                       // and the zero time code in sequence 1 is used. It prints as "0:00:00:00",
                       // with the hours not padded.
                       RemoveTimeCodes(d);
                       WriteTimeCodeBytes(d, 0, 0x13, 0xFF, 0x04, 0x03, 0x02, 0x01);
                       WriteTimeCode(d, 1, 0, 0, 0, 0);
                   },
                   true, kRealDate, true, "0:00:00:00"},
        SearchCase{"TimeCodeSearchSkipsSixtySeconds",
                   [](std::vector<std::uint8_t>& d) {
                       // A seconds byte of 0x60 makes the search move on from sequence 0. Sequence
                       // 1 holds no pack after RemoveTimeCodes, so sequence 2 supplies the time
                       // code.
                       RemoveTimeCodes(d);
                       WriteTimeCodeBytes(d, 0, 0x13, 0x13, 0x04, 0x60, 0x02, 0x01);
                       WriteTimeCode(d, 2, 23, 59, 59, 24);
                   },
                   true, kRealDate, true, "23:59:59:24"},
        SearchCase{"TwoDigitFieldsAboveNine",
                   [](std::vector<std::uint8_t>& d) {
                       // A pack in sequence 9, the last one searched, is still found. The 0x3F
                       // bytes in the hours and frames fields come out as 45, while 0x10 and 0x05
                       // give 10 and 5.
                       RemoveTimeCodes(d);
                       WriteTimeCodeBytes(d, 9, 0x13, 0x13, 0x3F, 0x10, 0x05, 0x3F);
                   },
                   true, kRealDate, true, "45:05:10:45"},
        SearchCase{"NoTimeCode", [](std::vector<std::uint8_t>& d) { RemoveTimeCodes(d); }, true, kRealDate, false,
                   "aucun code"},
        SearchCase{"TimeCodeOnlyInSequences10And11",
                   [](std::vector<std::uint8_t>& d) {
                       // As with dates, time codes only in sequences 10 and 11 are not found, and
                       // the fallback text is used.
                       RemoveTimeCodes(d);
                       WriteTimeCode(d, 10, 5, 6, 7, 8);
                       WriteTimeCode(d, 11, 5, 6, 7, 8);
                   },
                   true, kRealDate, false, "aucun code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DVNoCodes, DefaultFallbackTexts)
{
    // An NTSC frame with no date or time-code packs shows both default fallback texts in French.
    std::vector<std::uint8_t> data = RealFrame(RealDV::Ntsc43);
    ASSERT_FALSE(data.empty());
    RemoveRecDates(data);
    RemoveTimeCodes(data);
    VideoRun r;
    r.Run(data);
    ASSERT_TRUE(r.analysed);
    EXPECT_EQ(r.frame.DateValid, 0);
    EXPECT_EQ(r.frame.RecDate, 0.0);
    EXPECT_EQ(r.frame.DateText, QStringLiteral("Pas de Datecode"));
    EXPECT_EQ(r.frame.TimeCodeValid, 0);
    EXPECT_EQ(r.frame.TimeCodeText, QStringLiteral("Pas de Timecode"));
}

// ================================================================ interleaved samples

struct InterleavedCase {
    // sizeSet says whether Width, Height, FrameRate and SizeText are expected to be written; when
    // false, the preset values must survive. rate and bits are the expected audio sample rate and
    // bit depth, with -1 when no audio source pack exists. analysed is the expected Analysed flag.
    const char* name;
    RealDV which;
    void (*edit)(std::vector<std::uint8_t>&);
    std::uint8_t system;
    const char* codecText;
    bool sizeSet;
    int width, height;
    double frameRate;
    const char* sizeText;
    std::uint8_t aspectKind;
    int rate, bits;
    const char* audioText;
    std::uint8_t analysed;
};

class DVInterleavedSample : public ::testing::TestWithParam<InterleavedCase> {};

// The interleaved analysis also fills the size, audio rate, bits and audio text. It leaves
// CodecName and AudioFormatName alone, and it applies the same date and time-code search as the
// video-only path.
TEST_P(DVInterleavedSample, FillsRecords)
{
    const InterleavedCase& c = GetParam();
    std::vector<std::uint8_t> data = RealFrame(c.which);
    ASSERT_FALSE(data.empty());
    // A null edit runs the unmodified frame.
    if (c.edit)
        c.edit(data);
    VideoRun r;
    r.RunInterleaved(data);
    ASSERT_TRUE(r.analysed);
    EXPECT_EQ(r.frame.DVSystem, c.system);
    EXPECT_EQ(r.video.CodecText, QString::fromUtf8(c.codecText));
    const TVideoData v0 = PresetVideo();
    EXPECT_EQ(r.video.Width, c.sizeSet ? c.width : v0.Width);
    EXPECT_EQ(r.video.Height, c.sizeSet ? c.height : v0.Height);
    EXPECT_DOUBLE_EQ(r.video.FrameRate, c.sizeSet ? c.frameRate : v0.FrameRate);
    EXPECT_EQ(r.video.SizeText, c.sizeSet ? QString::fromUtf8(c.sizeText) : v0.SizeText);
    EXPECT_EQ(r.video.AspectKind, c.aspectKind);
    EXPECT_EQ(r.video.CodecName, v0.CodecName);
    EXPECT_EQ(r.frame.AudioSampleRate, c.rate);
    EXPECT_EQ(r.frame.AudioBits, c.bits);
    EXPECT_EQ(r.frame.AudioText, QString::fromUtf8(c.audioText));
    EXPECT_EQ(r.frame.Analysed, c.analysed);
    EXPECT_EQ(r.frame.DateValid, 1);
    EXPECT_NEAR(r.frame.RecDate, kRealDate, 1e-9);
    EXPECT_EQ(r.frame.TimeCodeText, QStringLiteral("1:02:03:04"));
    EXPECT_EQ(r.frame.AudioFormatName, PresetFrame().AudioFormatName);
}

// The interleaved CodecText differs from the video-only text in case and spacing, with double and
// trailing spaces, so each expected text is exact. Analysed drops to 0 for a system tie, a missing
// audio source pack, rate code 3 and a broken last sequence, even when the other fields are
// filled.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVInterleavedSample,
    ::testing::Values(
        InterleavedCase{"Pal43", RealDV::Pal43, nullptr, DVSystem625, "DV type1 Pal  (4x3) ", true, 720, 576, 25.0,
                        "720x576 - 25 fps", 0, 48000, 16, "DV 48000Hz 16bits st\u00e9r\u00e9o", 1},
        InterleavedCase{"Ntsc169", RealDV::Ntsc169, nullptr, DVSystem525, "DV type1 NTSC  (16x9) ", true, 720, 480,
                        kNtscRate, "720x480 - 29.97 fps", 1, 48000, 16, "DV 48000Hz 16bits st\u00e9r\u00e9o", 1},
        InterleavedCase{"Pal169", RealDV::Pal169, nullptr, DVSystem625, "DV type1 Pal  (16x9) ", true, 720, 576,
                        25.0, "720x576 - 25 fps", 1, 48000, 16, "DV 48000Hz 16bits st\u00e9r\u00e9o", 1},
        InterleavedCase{"TieKeepsSize", RealDV::Pal43,
                        [](std::vector<std::uint8_t>& d) {
                            // The same five-of-ten DSF edit as the video-only tie. The system part
                            // of CodecText is left empty, and the size fields keep their preset
                            // values.
                            for (int k = 0; k < 10; k += 2)
                                SetDSF(d, k, 0x3F);
                        },
                        DVSystemUnknown, "DV type1  (4x3) ", false, 0, 0, 0, "", 0, 48000, 16,
                        "DV 48000Hz 16bits st\u00e9r\u00e9o", 0},
        InterleavedCase{"NoAudioSourcePack", RealDV::Ntsc43, [](std::vector<std::uint8_t>& d) { RemoveAudioSources(d); },
                        DVSystem525, "DV type1 NTSC  (4x3) ", true, 720, 480, kNtscRate, "720x480 - 29.97 fps", 0, -1,
                        -1, "DV -1Hz -1bits st\u00e9r\u00e9o", 0},
        InterleavedCase{"Audio44kHz12Bits", RealDV::Pal43,
                        [](std::vector<std::uint8_t>& d) {
                            // The audio source pack is rewritten in every even sequence from 0 to
                            // 10, giving 44100 Hz and 12 bits with Analysed still 1.
                            for (int k = 0; k < 12; k += 2)
                                WriteAudioSource(d, k, 0x50, 0x09);
                        },
                        DVSystem625, "DV type1 Pal  (4x3) ", true, 720, 576, 25.0, "720x576 - 25 fps", 0, 44100, 12,
                        "DV 44100Hz 12bits st\u00e9r\u00e9o", 1},
        InterleavedCase{"AudioRateCode3", RealDV::Pal43, [](std::vector<std::uint8_t>& d) { WriteAudioSource(d, 0, 0x50, 0x18); },
                        DVSystem625, "DV type1 Pal  (4x3) ", true, 720, 576, 25.0, "720x576 - 25 fps", 0, 0, 16,
                        "DV 0Hz 16bits st\u00e9r\u00e9o", 0},
        InterleavedCase{"BrokenLastSequence", RealDV::Pal43, [](std::vector<std::uint8_t>& d) { Seq(d, 11)[5] = 0x80; },
                        DVSystem625, "DV type1 Pal  (4x3) ", true, 720, 576, 25.0, "720x576 - 25 fps", 0, 48000, 16,
                        "DV 48000Hz 16bits st\u00e9r\u00e9o", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// analysed is the expected return value; system and valid are the expected DVSystem and Analysed
// values, checked only when the sample is analysed.
struct LengthCase {
    const char* name;
    RealDV which;
    std::size_t length;
    bool analysed;
    std::uint8_t system;
    std::uint8_t valid;
};

class DVInterleavedLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DVInterleavedLength, ShortSamplesSkipped)
{
    const LengthCase& c = GetParam();
    std::vector<std::uint8_t> data = RealFrame(c.which);
    ASSERT_FALSE(data.empty());
    // Growing the buffer pads with zeros. A cut NTSC frame keeps its first sequences intact, up to
    // the new length.
    data.resize(c.length, 0x00);
    // At most the first ten sequences get the junk DSF value, so a run that rewrites DSF bytes
    // would change the buffer.
    for (std::size_t k = 0; k < data.size() / DVSequenceSize && k < 10; k += 3)
        data[k * DVSequenceSize + 3] = 0x1F; // a junk DSF that an analysis would rewrite
    const std::vector<std::uint8_t> before = data;
    VideoRun r;
    r.RunInterleaved(data);
    EXPECT_EQ(r.analysed, c.analysed);
    if (!c.analysed) {
        ExpectSameFrame(r.frame, PresetFrame());
        ExpectSameVideo(r.video, PresetVideo());
        EXPECT_TRUE(data == before);
    } else {
        EXPECT_EQ(r.frame.DVSystem, c.system);
        EXPECT_EQ(r.frame.Analysed, c.valid);
        EXPECT_EQ(r.frame.TimeCodeText, QStringLiteral("1:02:03:04"));
    }
}

// Below 120000 bytes nothing is analysed. A PAL frame cut to 130000 or padded to 150000 is still
// reported as 625 but with Analysed 0, while a padded NTSC frame stays fully analysed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVInterleavedLength,
    ::testing::Values(LengthCase{"Empty", RealDV::Pal43, 0, false, 0, 0},
                      LengthCase{"OneSequence", RealDV::Pal43, 12000, false, 0, 0},
                      LengthCase{"JustShort", RealDV::Ntsc43, 119999, false, 0, 0},
                      LengthCase{"Ntsc", RealDV::Ntsc43, 120000, true, DVSystem525, 1},
                      // Any length but 144000 is checked as 525/60.
                      LengthCase{"PalCut", RealDV::Pal43, 130000, true, DVSystem625, 0},
                      LengthCase{"NtscPadded", RealDV::Ntsc43, 130000, true, DVSystem525, 1},
                      LengthCase{"Pal", RealDV::Pal43, 144000, true, DVSystem625, 1},
                      LengthCase{"PalPadded", RealDV::Pal43, 150000, true, DVSystem625, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ================================================================ truncated samples

TEST(DVAnalysisTruncated, NeverReadsPastTheEnd)
{
    // For both real frames, the test tries every length up to 200 bytes, lengths within three
    // bytes of each whole number of sequences, and every 997th length. Only lengths up to the
    // frame size are kept.
    for (RealDV which : {RealDV::Pal43, RealDV::Ntsc43}) {
        const std::vector<std::uint8_t> frame = RealFrame(which);
        ASSERT_FALSE(frame.empty());
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n <= 200; ++n)
            lengths.push_back(n);
        for (std::size_t base = DVSequenceSize; base <= frame.size(); base += DVSequenceSize)
            for (int d = -3; d <= 3; ++d)
                lengths.push_back(base + d);
        for (std::size_t n = 0; n <= frame.size(); n += 997)
            lengths.push_back(n);
        for (std::size_t size : lengths) {
            if (size > frame.size())
                continue;
            // Exactly sized heap copies: under AddressSanitizer a read past the end aborts.
            std::unique_ptr<std::uint8_t[]> a(new std::uint8_t[size]);
            std::copy_n(frame.begin(), size, a.get());
            TDVAnalysis dv;
            TframeData f;
            TVideoData v;
            // The video path accepts only the two exact frame sizes. The interleaved path gets its
            // own fresh copy, because the first call may rewrite bytes, and it accepts any length
            // from 120000 up.
            const bool video = dv.AnalyseDVVideoSample(a.get(), size, f, v);
            EXPECT_EQ(video, size == DVFrameSize525 || size == DVFrameSize625) << size;
            std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[size]);
            std::copy_n(frame.begin(), size, b.get());
            const bool interleaved = dv.AnalyseDVInterleavedSample(b.get(), size, f, v);
            EXPECT_EQ(interleaved, size >= DVFrameSize525) << size;
        }
    }
}
