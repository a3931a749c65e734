// The dvcodes module on real DV frames written by ffmpeg and edited byte by byte.
#include "dv_frames.h"
#include "taps/DVCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace dvtest;

namespace {

// Each call returns its own copy of the cached ffmpeg frame, so a test may edit it without
// affecting other tests.
std::vector<std::uint8_t> Pal() { return RealFrame(RealDV::Pal43); }
std::vector<std::uint8_t> Ntsc() { return RealFrame(RealDV::Ntsc43); }

// Takes byte 3, the byte SetDSF writes, from every whole sequence. The count rounds down, so a
// trailing partial sequence adds nothing; a PAL frame gives the 12 bytes the vote cases compare
// against.
std::vector<std::uint8_t> DSFBytes(const std::vector<std::uint8_t>& frame)
{
    std::vector<std::uint8_t> dsf;
    for (std::size_t k = 0; k < frame.size() / DVSequenceSize; ++k)
        dsf.push_back(frame[k * DVSequenceSize + 3]);
    return dsf;
}

} // namespace

// ---------------------------------------------------------------- real frames

struct RealCase {
    // One ffmpeg frame kind and what each reader should return for it. is525 is passed to
    // IsValidDVFrame, which must also reject the frame when told the opposite system.
    RealDV which;
    std::size_t size;
    std::uint8_t system;
    bool is525;
    bool wide;
};

class DVCodesRealFrame : public ::testing::TestWithParam<RealCase> {};

TEST_P(DVCodesRealFrame, DecodesWhatFfmpegWrote)
{
    const RealCase c = GetParam();
    std::vector<std::uint8_t> frame = RealFrame(c.which);
    ASSERT_EQ(frame.size(), c.size);

    // Runs first. As the vote cases show, DetectDVSystem may rewrite the DSF bytes of the frame
    // the later calls read.
    EXPECT_EQ(DetectDVSystem(frame.data(), frame.size()), c.system);
    EXPECT_TRUE(IsValidDVFrame(frame.data(), frame.size(), c.is525));
    EXPECT_FALSE(IsValidDVFrame(frame.data(), frame.size(), !c.is525));
    EXPECT_EQ(IsDVWide(frame.data(), frame.size()), c.wide);
    // MakeRealFrame asks ffmpeg for a 48 kHz sine, and the DV target stores it as 16-bit samples.
    EXPECT_EQ(ReadDVAudioSampleRate(frame.data(), frame.size()), 48000);
    EXPECT_EQ(ReadDVAudioQuantization(frame.data(), frame.size()), 16);

    // Ten sequences exist in both systems, so the time code and recording date are expected in
    // each of the first ten of every frame.
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const TDVTimeCode tc = ReadDVTimeCode(frame.data(), frame.size(), k);
        EXPECT_EQ(tc, (TDVTimeCode{kRealHours, kRealMinutes, kRealSeconds, kRealFrames}));
        TDVRecDateTime dt;
        ReadDVRecDateTime(frame.data(), frame.size(), k, dt);
        EXPECT_EQ(dt, (TDVRecDateTime{kRealYear, kRealMonth, kRealDay, kRealHour, kRealMinute, kRealSecond}));
    }
}

// Both systems in 4:3 and 16:9; within each system the two cases differ only in the wide flag.
INSTANTIATE_TEST_SUITE_P(Systems, DVCodesRealFrame,
                         ::testing::Values(RealCase{RealDV::Pal43, DVFrameSize625, DVSystem625, false, false},
                                           RealCase{RealDV::Ntsc43, DVFrameSize525, DVSystem525, true, false},
                                           RealCase{RealDV::Pal169, DVFrameSize625, DVSystem625, false, true},
                                           RealCase{RealDV::Ntsc169, DVFrameSize525, DVSystem525, true, true}));

// ---------------------------------------------------------------- DSF votes

struct VoteCase {
    const char* name;
    // Only the first 12 entries are used, one per sequence of a PAL frame.
    std::vector<std::uint8_t> dsf; // DSF bytes of sequences 0..11 before
    std::uint8_t expected;
    // Compared with DSFBytes after detection, so it also shows which sequences the rewrite leaves
    // alone.
    std::vector<std::uint8_t> after; // DSF bytes after; empty: unchanged
};

class DVSystemVotes : public ::testing::TestWithParam<VoteCase> {};

TEST_P(DVSystemVotes, VotesAndRewrite)
{
    const VoteCase& c = GetParam();
    // A PAL frame is used so that all 12 sequences exist and sequences 10 and 11 can hold bytes
    // that must not vote.
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    for (int k = 0; k < 12; ++k)
        SetDSF(frame, k, c.dsf[k]);
    const std::vector<std::uint8_t> before = frame;

    EXPECT_EQ(DetectDVSystem(frame.data(), frame.size()), c.expected);

    // An empty `after` means detection must leave every DSF byte as it found it.
    const std::vector<std::uint8_t> expectedDSF = c.after.empty() ? c.dsf : c.after;
    EXPECT_EQ(DSFBytes(frame), expectedDSF);
    // Nothing but DSF bytes is touched.
    for (int k = 0; k < 12; ++k) {
        // Puts the original DSF bytes back, so any difference from `before` left after this must
        // lie outside byte 3 of the sequences.
        SetDSF(frame, k, c.dsf[k]);
    }
    EXPECT_TRUE(frame == before);
}

// From the expectations, P counts for 625/50, N counts for 525/60, and X counts for neither.
constexpr std::uint8_t P = 0xBF, N = 0x3F, X = 0x1F;

INSTANTIATE_TEST_SUITE_P(
    Cases, DVSystemVotes,
    ::testing::Values(
        VoteCase{"SixPalFourNtsc", {P, N, P, N, P, N, P, N, P, P, N, N}, DVSystem625,
                 {P, P, P, P, P, P, P, P, P, P, N, N}},
        VoteCase{"FiveFive", {P, N, P, N, P, N, P, N, P, N, P, P}, DVSystemUnknown, {}},
        VoteCase{"NoVotes", {X, X, X, X, X, X, X, X, X, X, P, P}, DVSystemUnknown, {}},
        VoteCase{"NtscMajorityOverwritesJunk", {N, N, X, P, N, N, P, X, N, P, P, P}, DVSystem525,
                 {N, N, N, N, N, N, N, N, N, N, P, P}},
        VoteCase{"OneVoteWins", {X, X, X, X, X, X, X, N, X, X, X, X}, DVSystem525,
                 {N, N, N, N, N, N, N, N, N, N, X, X}},
        VoteCase{"LastTwoSequencesDoNotVote", {P, P, P, P, N, N, N, N, N, N, P, P}, DVSystem525,
                 {N, N, N, N, N, N, N, N, N, N, P, P}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- time code

struct TimeCodeCase {
    const char* name;
    // The header bytes written before the SC0 and SC1 copies of the pack; the four data bytes go
    // raw into both copies.
    std::uint8_t sc0, sc1;
    std::uint8_t frames, seconds, minutes, hours;
    bool valid;
    TDVTimeCode expected;
};

class DVTimeCode : public ::testing::TestWithParam<TimeCodeCase> {};

// Uses sequence 4 of an NTSC frame. A rejected pack is recognised only by Hours being 0xFF.
TEST_P(DVTimeCode, Decodes)
{
    const TimeCodeCase& c = GetParam();
    std::vector<std::uint8_t> frame = Ntsc();
    ASSERT_EQ(frame.size(), DVFrameSize525);
    WriteTimeCodeBytes(frame, 4, c.sc0, c.sc1, c.frames, c.seconds, c.minutes, c.hours);
    const TDVTimeCode tc = ReadDVTimeCode(frame.data(), frame.size(), 4);
    if (c.valid) {
        EXPECT_EQ(tc, c.expected);
    } else {
        EXPECT_EQ(tc.Hours, 0xFF);
    }
}

// Both headers must be 0x13. Seconds or minutes with a tens digit above 5, or with a units nibble
// above 9, reject the pack. Upper flag bits are dropped: 0xC4 frames is 4 and 0x83 seconds is 3.
// Hours and frames get no digit check: 0x3F is 3 tens plus 15 units, which is 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVTimeCode,
    ::testing::Values(
        TimeCodeCase{"Plain", 0x13, 0x13, 0x04, 0x03, 0x02, 0x01, true, {1, 2, 3, 4}},
        TimeCodeCase{"OnlySC0Header", 0x13, 0xFF, 0x04, 0x03, 0x02, 0x01, false, {}},
        TimeCodeCase{"OnlySC1Header", 0xFF, 0x13, 0x04, 0x03, 0x02, 0x01, false, {}},
        TimeCodeCase{"OtherPackInSC1", 0x13, 0x14, 0x04, 0x03, 0x02, 0x01, false, {}},
        TimeCodeCase{"Seconds60", 0x13, 0x13, 0x04, 0x60, 0x02, 0x01, false, {}},
        TimeCodeCase{"Minutes60", 0x13, 0x13, 0x04, 0x03, 0x60, 0x01, false, {}},
        TimeCodeCase{"UnitsNibbleOverNine", 0x13, 0x13, 0x04, 0x5A, 0x02, 0x01, false, {}},
        TimeCodeCase{"Max", 0x13, 0x13, 0x29, 0x59, 0x59, 0x23, true, {23, 59, 59, 29}},
        TimeCodeCase{"FlagBitsIgnored", 0x13, 0x13, 0xC4, 0x83, 0x82, 0xC1, true, {1, 2, 3, 4}},
        TimeCodeCase{"NoRangeTestOnHoursAndFrames", 0x13, 0x13, 0x3F, 0x00, 0x00, 0x3F, true, {45, 0, 0, 45}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each index reads only its own sequence. A broken pack in sequence 0 is not replaced by the valid
// one in sequence 1, and indices -1 and 12 lie outside the 12 sequences of a PAL frame.
TEST(DVTimeCode, SearchGoesOnPerSequence)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    WriteTimeCodeBytes(frame, 0, 0x13, 0xFF, 0x04, 0x03, 0x02, 0x01);
    WriteTimeCode(frame, 1, 5, 6, 7, 8);
    EXPECT_EQ(ReadDVTimeCode(frame.data(), frame.size(), 0).Hours, 0xFF);
    EXPECT_EQ(ReadDVTimeCode(frame.data(), frame.size(), 1), (TDVTimeCode{5, 6, 7, 8}));
    EXPECT_EQ(ReadDVTimeCode(frame.data(), frame.size(), -1).Hours, 0xFF);
    EXPECT_EQ(ReadDVTimeCode(frame.data(), frame.size(), 12).Hours, 0xFF);
}

// ---------------------------------------------------------------- recording date

struct YearCase {
    std::uint8_t byte;
    int year;
};

class DVRecYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(DVRecYear, CenturyRule)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // Writes headers 0x62/0x63, day 0x15, month 0x06, zero seconds and minutes, and hour 0x12;
    // only the year byte varies.
    WriteRecDateBytes(frame, 2, 0x62, 0x63, 0x15, 0x06, GetParam().byte, 0x00, 0x00, 0x12);
    TDVRecDateTime dt;
    ReadDVRecDateTime(frame.data(), frame.size(), 2, dt);
    EXPECT_EQ(dt.Year, GetParam().year);
    EXPECT_EQ(dt.Month, 6);
    EXPECT_EQ(dt.Day, 15);
    EXPECT_EQ(dt.Hour, 12);
}

// The expected years split at 40: BCD years 00..39 become 20xx and 40..99 become 19xx, so 0x39
// gives 2039 and 0x40 gives 1940. Test names use the decimal byte value, so 0x39 is "Byte57".
INSTANTIATE_TEST_SUITE_P(Years, DVRecYear,
                         ::testing::Values(YearCase{0x39, 2039}, YearCase{0x40, 1940}, YearCase{0x99, 1999},
                                           YearCase{0x00, 2000}, YearCase{0x21, 2021}),
                         [](const auto& info) { return "Byte" + std::to_string(int(info.param.byte)); });

struct DateHeaderCase {
    const char* name;
    std::uint8_t dateHeader, timeHeader;
    // Whether the date fields are expected to be decoded; if not, only Year is set, to -1.
    bool decoded;
};

class DVRecDateHeaders : public ::testing::TestWithParam<DateHeaderCase> {};

// The cases accept a date header of 0x62 or 0x00 and a time header of 0x63 or 0x00, in any
// combination. Any other byte, including the two headers swapped, makes the reader give up.
TEST_P(DVRecDateHeaders, AcceptsOnlyDateTimeOrZeroHeaders)
{
    const DateHeaderCase& c = GetParam();
    std::vector<std::uint8_t> frame = Ntsc();
    ASSERT_EQ(frame.size(), DVFrameSize525);
    // The data bytes hold day 0x31, month 0x12, year 0x98, second 0x45, minute 0x30 and hour 0x23,
    // which decode to 1998-12-31 23:30:45.
    WriteRecDateBytes(frame, 7, c.dateHeader, c.timeHeader, 0x31, 0x12, 0x98, 0x45, 0x30, 0x23);
    // Filled with marker values so the test can show which fields the read overwrites.
    TDVRecDateTime dt{1234, 99, 98, 97, 96, 95};
    ReadDVRecDateTime(frame.data(), frame.size(), 7, dt);
    if (c.decoded) {
        EXPECT_EQ(dt, (TDVRecDateTime{1998, 12, 31, 23, 30, 45}));
    } else {
        // Only the year is set; the other fields are left alone.
        EXPECT_EQ(dt, (TDVRecDateTime{-1, 99, 98, 97, 96, 95}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DVRecDateHeaders,
                         ::testing::Values(DateHeaderCase{"DateTime", 0x62, 0x63, true},
                                           DateHeaderCase{"Zero", 0x00, 0x00, true},
                                           DateHeaderCase{"DateZero", 0x62, 0x00, true},
                                           DateHeaderCase{"ZeroTime", 0x00, 0x63, true},
                                           DateHeaderCase{"NoDatePack", 0xFF, 0x63, false},
                                           DateHeaderCase{"NoTimePack", 0x62, 0xFF, false},
                                           DateHeaderCase{"Swapped", 0x63, 0x62, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DVRecDate, FlagBitsAboveTensIgnored)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // Day tens 2 bits, month tens 1 bit, seconds/minutes tens 3 bits, hour tens 2 bits.
    WriteRecDateBytes(frame, 0, 0x62, 0x63, 0xE9, 0xF2, 0x07, 0xD9, 0xB8, 0xE3);
    TDVRecDateTime dt;
    ReadDVRecDateTime(frame.data(), frame.size(), 0, dt);
    // 0xE9 keeps 0x29, so the day is 29. 0xD9 keeps 0x59, so the seconds are 59. 0xF2 keeps 0x12,
    // so the month is 12. Year 0x07 becomes 2007 by the century rule.
    EXPECT_EQ(dt, (TDVRecDateTime{2007, 12, 29, 23, 38, 59}));
}

// Zero headers are accepted, and zero BCD data decodes to month 0 and day 0 without rejection;
// year 00 maps to 2000.
TEST(DVRecDate, AllZeroPacksDecodeWithoutRangeCheck)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    WriteRecDateBytes(frame, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0);
    TDVRecDateTime dt;
    ReadDVRecDateTime(frame.data(), frame.size(), 0, dt);
    EXPECT_EQ(dt, (TDVRecDateTime{2000, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------- audio

struct AudioCase {
    const char* name;
    // The fourth data byte of the audio source pack, which holds the rate and quantization codes.
    std::uint8_t byte4;
    int rate, bits;
};

class DVAudioCodes : public ::testing::TestWithParam<AudioCase> {};

// The cases expect bits 3..5 to be a rate code: 0 gives 48000, 1 gives 44100, 2 gives 32000 and
// others give 0. The low bits are a quantization code: 0 gives 16, 1 gives 12 and others give 0.
// Bits 6 and 7 are ignored, so 0xC1 gives 48000 and 12.
TEST_P(DVAudioCodes, RateAndQuantization)
{
    const AudioCase& c = GetParam();
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    WriteAudioSource(frame, 0, 0x50, c.byte4);
    EXPECT_EQ(ReadDVAudioSampleRate(frame.data(), frame.size()), c.rate);
    EXPECT_EQ(ReadDVAudioQuantization(frame.data(), frame.size()), c.bits);
}

INSTANTIATE_TEST_SUITE_P(Cases, DVAudioCodes,
                         ::testing::Values(AudioCase{"R48Q16", 0x00, 48000, 16}, AudioCase{"R44Q16", 0x08, 44100, 16},
                                           AudioCase{"R32Q12", 0x11, 32000, 12}, AudioCase{"RateCode3", 0x18, 0, 16},
                                           AudioCase{"RateCode7", 0x38, 0, 16}, AudioCase{"QuantCode2", 0x02, 48000, 0},
                                           AudioCase{"FlagBits", 0xC1, 48000, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DVAudio, NoAudioSourcePackGivesMinusOne)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // Sets the audio source header of every sequence to 0xFF, so the ffmpeg packs no longer count.
    RemoveAudioSources(frame);
    // A pack in sequences 10 and 11 is not looked at.
    WriteAudioSource(frame, 10, 0x50, 0x08);
    WriteAudioSource(frame, 11, 0x50, 0x08);
    EXPECT_EQ(ReadDVAudioSampleRate(frame.data(), frame.size()), -1);
    EXPECT_EQ(ReadDVAudioQuantization(frame.data(), frame.size()), -1);
}

// Sequence 3 holds 0x09 (44100, 12 bits) and sequence 4 holds 0x10 (32000, 16 bits). The result
// comes from sequence 3, which shows that the earliest pack wins even in an odd sequence.
TEST(DVAudio, FirstSequenceWithPackDecidesOddOnesIncluded)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    RemoveAudioSources(frame);
    WriteAudioSource(frame, 3, 0x50, 0x09);
    WriteAudioSource(frame, 4, 0x50, 0x10);
    EXPECT_EQ(ReadDVAudioSampleRate(frame.data(), frame.size()), 44100);
    EXPECT_EQ(ReadDVAudioQuantization(frame.data(), frame.size()), 12);
}

// ---------------------------------------------------------------- 16:9

struct WideCase {
    const char* name;
    std::uint8_t display;   // byte 455
    std::uint8_t header7;   // byte 7 of the header block
    bool wide;
};

class DVWide : public ::testing::TestWithParam<WideCase> {};

TEST_P(DVWide, DisplayMode)
{
    // Writes header 0x61 and the display byte into sequences 0..9 of an NTSC frame, plus byte 7 of
    // sequence 0.
    const WideCase& c = GetParam();
    std::vector<std::uint8_t> frame = Ntsc();
    ASSERT_EQ(frame.size(), DVFrameSize525);
    for (int k = 0; k < 10; ++k)
        WriteVideoControl(frame, k, 0x61, c.display);
    Seq(frame, 0)[7] = c.header7;
    EXPECT_EQ(IsDVWide(frame.data(), frame.size()), c.wide);
}

// The cases expect the low three bits of the display byte to decide. 0 and 1 are not wide and 2 is
// wide. Mode 7 is wide only when bit 0 of header byte 7 is clear. Higher bits of both bytes are
// ignored, as 0x07 with 0xF8 shows.
INSTANTIATE_TEST_SUITE_P(Cases, DVWide,
                         ::testing::Values(WideCase{"Mode0", 0xC8, 0x78, false}, WideCase{"Mode2", 0xCA, 0x79, true},
                                           WideCase{"Mode1", 0xC9, 0x78, false},
                                           WideCase{"Mode7Low0", 0xCF, 0x78, true},
                                           WideCase{"Mode7Low1", 0xCF, 0x79, false},
                                           WideCase{"Mode7HighBitsIgnored", 0x07, 0xF8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With every header 0xFF there is no pack, so the result is not wide. Sequences 5 (wide) and 6
// (not wide) make the earlier one, 5, decide. A non-wide pack then placed in sequence 2 comes
// first and overrides it.
TEST(DVWide, FirstVideoControlPackDecides)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    for (int k = 0; k < 12; ++k)
        WriteVideoControl(frame, k, 0xFF, 0xCA);
    EXPECT_FALSE(IsDVWide(frame.data(), frame.size()));
    WriteVideoControl(frame, 5, 0x61, 0xCA);
    WriteVideoControl(frame, 6, 0x61, 0xC8);
    EXPECT_TRUE(IsDVWide(frame.data(), frame.size()));
    WriteVideoControl(frame, 2, 0x61, 0xC8);
    EXPECT_FALSE(IsDVWide(frame.data(), frame.size()));
}

// ---------------------------------------------------------------- structure check

struct CheckCase {
    const char* name;
    // Sequence index to break; every case keeps it below 10 so it exists in both systems.
    int k;
    int offset;
    std::uint8_t value;
};

class DVSequenceCheck : public ::testing::TestWithParam<CheckCase> {};

// For both systems, a single byte written into one sequence must fail exactly that sequence, leave
// the others passing, and make the whole frame invalid.
TEST_P(DVSequenceCheck, OneBrokenRuleFailsThatSequenceOnly)
{
    const CheckCase& c = GetParam();
    for (RealDV which : {RealDV::Pal43, RealDV::Ntsc43}) {
        std::vector<std::uint8_t> frame = RealFrame(which);
        ASSERT_FALSE(frame.empty());
        const bool is525 = which == RealDV::Ntsc43;
        Seq(frame, c.k)[c.offset] = c.value;
        const int count = is525 ? 10 : 12;
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(CheckDVSequence(frame.data(), frame.size(), is525, k), k != c.k) << "k " << k;
        EXPECT_FALSE(IsValidDVFrame(frame.data(), frame.size(), is525));
    }
}

// Each Even case breaks an even sequence and each Odd case an odd one. The offsets checked differ
// between the two: video source at 448 or 243, audio source at 4323 or 483. Rate codes 3 (0x18)
// and 7 (0x38) are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DVSequenceCheck,
    ::testing::Values(CheckCase{"DSF", 0, 3, 0x1F}, CheckCase{"Byte5Bit7", 3, 5, 0xF8},
                      CheckCase{"EvenVideoSource", 2, 448, 0xFF}, CheckCase{"EvenVideoControl", 4, 453, 0x60},
                      CheckCase{"OddVideoSource", 5, 243, 0xFF}, CheckCase{"OddVideoControl", 7, 248, 0xFF},
                      CheckCase{"EvenAudioSource", 6, 4323, 0x53}, CheckCase{"EvenRateCode3", 8, 4327, 0x18},
                      CheckCase{"EvenAudioControl", 0, 5603, 0xFF}, CheckCase{"OddAudioSource", 1, 483, 0xFF},
                      CheckCase{"OddRateCode7", 9, 487, 0x38}, CheckCase{"OddAudioControl", 3, 1763, 0x50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DVSequenceCheck, RateCodeTwoPasses)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // 0x10 and 0x17 both carry rate code 2 (32 kHz), which the check accepts, unlike codes 3 and
    // 7.
    Seq(frame, 0)[4327] = 0x10;
    Seq(frame, 1)[487] = 0x17; // quantization bits are not checked
    EXPECT_TRUE(CheckDVSequence(frame.data(), frame.size(), false, 0));
    EXPECT_TRUE(CheckDVSequence(frame.data(), frame.size(), false, 1));
}

TEST(DVSequenceCheck, PalFrameNeedsTwelveSequences)
{
    std::vector<std::uint8_t> frame = Pal();
    ASSERT_EQ(frame.size(), DVFrameSize625);
    // Byte 0x3F is the DSF value the vote cases count for 525/60. Placed in sequence 11, it alone
    // makes the 625 check fail.
    SetDSF(frame, 11, 0x3F);
    EXPECT_FALSE(IsValidDVFrame(frame.data(), frame.size(), false));
    // The 525/60 check does not look past sequence 9.
    std::vector<std::uint8_t> ntsc = Ntsc();
    ASSERT_EQ(ntsc.size(), DVFrameSize525);
    ntsc.resize(DVFrameSize625, 0x00);
    EXPECT_TRUE(IsValidDVFrame(ntsc.data(), ntsc.size(), true));
    // An NTSC-sized buffer of PAL sequences lacks sequences 10 and 11.
    std::vector<std::uint8_t> cut = Pal();
    cut.resize(DVFrameSize525);
    EXPECT_FALSE(IsValidDVFrame(cut.data(), cut.size(), false));
}

// ---------------------------------------------------------------- truncated frames

namespace {

// Every function on an exactly sized heap copy of the frame's first `size`
// bytes; under AddressSanitizer any access past the end aborts.
void CheckTruncated(const std::vector<std::uint8_t>& frame, std::size_t size, bool is525)
{
    // Allocates one byte when size is 0 so the array is never empty, but hands the functions a
    // null pointer for that case. copy_n then copies nothing.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size == 0 ? 1 : size]);
    std::uint8_t* data = size == 0 ? nullptr : buffer.get();
    std::copy_n(frame.begin(), size, buffer.get());
    // Only complete sequences count; every field of a partial sequence is expected to read as
    // absent.
    const std::size_t whole = size / DVSequenceSize;

    const std::uint8_t system = DetectDVSystem(data, size);
    // One whole sequence is enough to vote for the system.
    EXPECT_EQ(system, whole == 0 ? DVSystemUnknown : (is525 ? DVSystem525 : DVSystem625)) << size;
    // Starts at -1 and ends at 12 so that both out-of-range indices are tried at every length.
    for (int k = -1; k <= 12; ++k) {
        const bool present = k >= 0 && std::size_t(k) < whole;
        const TDVTimeCode tc = ReadDVTimeCode(data, size, k);
        EXPECT_EQ(tc.Hours, present ? kRealHours : 0xFF) << size << " k " << k;
        TDVRecDateTime dt;
        ReadDVRecDateTime(data, size, k, dt);
        EXPECT_EQ(dt.Year, present ? kRealYear : -1) << size << " k " << k;
        EXPECT_EQ(CheckDVSequence(data, size, is525, k), present) << size << " k " << k;
        // The result under the wrong system is not checked; only the call's memory access is
        // exercised.
        CheckDVSequence(data, size, !is525, k);
    }
    // Expecting 48000 already when whole is 1 means sequence 0 alone must carry the audio source
    // pack.
    EXPECT_EQ(ReadDVAudioSampleRate(data, size), whole == 0 ? -1 : 48000) << size;
    EXPECT_EQ(ReadDVAudioQuantization(data, size), whole == 0 ? -1 : 16) << size;
    IsDVWide(data, size);
    // Valid only once all 10 (525) or 12 (625) sequences are complete.
    EXPECT_EQ(IsValidDVFrame(data, size, is525), whole >= (is525 ? 10u : 12u)) << size;
    IsValidDVFrame(data, size, !is525);
}

// Every length from 0 to one sequence plus 100 bytes. Then, for each sequence boundary, ±12 bytes
// around it and one byte either side of each listed offset. The set drops duplicates, and the
// caller skips lengths past the frame.
std::set<std::size_t> TruncationLengths(std::size_t frameSize)
{
    std::set<std::size_t> lengths;
    for (std::size_t n = 0; n <= DVSequenceSize + 100; ++n)
        lengths.insert(n);
    // Mostly pack headers and data bytes written or checked by these tests. Cutting one before, at
    // and after each one places the buffer end right on each field.
    const int offsets[] = {3, 5, 7, 110, 111, 114, 115, 190, 191, 243, 248, 448, 453, 455, 456, 458, 462, 463, 467,
                           468, 483, 487, 1763, 4323, 4327, 4328, 5603, 5604};
    // Bases reach the full frame size, so some lengths exceed the frame; NeverReadsPastTheEnd
    // filters those out.
    for (std::size_t base = DVSequenceSize; base <= frameSize; base += DVSequenceSize) {
        for (int d = -12; d <= 12; ++d)
            lengths.insert(base + d);
        for (int off : offsets) {
            lengths.insert(base + off - 1);
            lengths.insert(base + off);
            lengths.insert(base + off + 1);
        }
    }
    return lengths;
}

} // namespace

// Stops at the first length that fails, so one fault does not repeat across thousands of lengths.
TEST(DVTruncated, NeverReadsPastTheEnd)
{
    for (RealDV which : {RealDV::Pal43, RealDV::Ntsc43}) {
        const std::vector<std::uint8_t> frame = RealFrame(which);
        ASSERT_FALSE(frame.empty());
        for (std::size_t size : TruncationLengths(frame.size())) {
            if (size > frame.size())
                continue;
            CheckTruncated(frame, size, which == RealDV::Ntsc43);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}
