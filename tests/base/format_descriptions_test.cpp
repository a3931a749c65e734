// Format descriptions: codec and size texts, aspect kinds, audio names,
// position texts, MPEG sequence headers, aspect fitting, sample properties.
#include "base/FormatDescriptions.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <cstring>
#include <limits>

namespace {

// Locales for text checks: the US one writes a point as decimal separator, the French one a comma.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kFrench(QLocale::French, QLocale::France);

// Makes a video media type whose format block is a VIDEOINFOHEADER with 24 bits per pixel.
// frameDuration is in units of which 10,000,000 make a second, so 400000 gives the 25 fps the
// tests expect.
TMediaType VideoInfoType(const TGuid& subtype, int w, int h, int64_t frameDuration, uint32_t compression = 0,
                         uint32_t bitRate = 0)
{
    VIDEOINFOHEADER vih;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = compression;
    vih.AvgTimePerFrame = frameDuration;
    vih.dwBitRate = bitRate;
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.SetFormat(FORMAT_VideoInfo, vih);
    return mt;
}

// Shared by VideoInfo2Type and Mpeg2Type, so the MPEG-2 block embeds the same picture-aspect
// header that the plain VIDEOINFOHEADER2 type carries.
VIDEOINFOHEADER2 Vih2(int w, int h, int64_t frameDuration, uint32_t ax, uint32_t ay, uint32_t compression = 0)
{
    VIDEOINFOHEADER2 vih;
    vih.bmiHeader.biWidth = w;
    vih.bmiHeader.biHeight = h;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = compression;
    vih.AvgTimePerFrame = frameDuration;
    vih.dwPictAspectRatioX = ax;
    vih.dwPictAspectRatioY = ay;
    return vih;
}

TMediaType VideoInfo2Type(const TGuid& subtype, int w, int h, int64_t frameDuration, uint32_t ax, uint32_t ay,
                          uint32_t compression = 0)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.SetFormat(FORMAT_VideoInfo2, Vih2(w, h, frameDuration, ax, ay, compression));
    return mt;
}

// Wraps the VIDEOINFOHEADER2 from Vih2 as the hdr of an MPEG2VIDEOINFO, giving an
// FORMAT_MPEG2Video block.
TMediaType Mpeg2Type(const TGuid& subtype, int w, int h, int64_t frameDuration, uint32_t ax, uint32_t ay)
{
    MPEG2VIDEOINFO info;
    info.hdr = Vih2(w, h, frameDuration, ax, ay);
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.SetFormat(FORMAT_MPEG2Video, info);
    return mt;
}

// Makes a stereo 48 kHz WAVEFORMATEX type, then resizes the block to blockSize. A size below
// sizeof(WAVEFORMATEX), such as 17, is how tests build a block too short to be read.
TMediaType WaveType(const TGuid& subtype, uint16_t tag, size_t blockSize = sizeof(WAVEFORMATEX))
{
    WAVEFORMATEX wfx;
    wfx.wFormatTag = tag;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 48000;
    TMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = subtype;
    mt.SetFormat(FORMAT_WaveFormatEx, wfx);
    mt.Format.resize(blockSize);
    return mt;
}

// ---------------------------------------------------------------------------

struct AspectCase {
    // ax and ay are the picture aspect put into the header. kind and codecText are the expected
    // classification and codec label, and reducedX and reducedY the expected AspectX and AspectY.
    uint32_t ax, ay;
    uint8_t kind;
    const char* codecText;
    int reducedX, reducedY;
};

// Parameterised fixture; each AspectCase runs KindSuffixAndReduction once.
class AspectKinds : public ::testing::TestWithParam<AspectCase> {};

// Describes a 720x480 H264 VIDEOINFOHEADER2 type with the case's aspect. The codec name stays
// plain while the codec text gains the aspect suffix.
TEST_P(AspectKinds, KindSuffixAndReduction)
{
    const AspectCase& c = GetParam();
    const TVideoData d =
        DescribeVideoMediaType(VideoInfo2Type(MEDIASUBTYPE_H264, 720, 480, 400000, c.ax, c.ay), kEnglish);
    ASSERT_TRUE(d.Valid);
    EXPECT_EQ(d.AspectKind, c.kind);
    EXPECT_EQ(d.CodecName, QStringLiteral("H264"));
    EXPECT_EQ(d.CodecText, QString::fromUtf8(c.codecText));
    EXPECT_EQ(d.AspectX, c.reducedX);
    EXPECT_EQ(d.AspectY, c.reducedY);
}

// 1024x576 and 768x576 are exact 16:9 and 4:3, so they get those kinds and suffixes while AspectX
// and AspectY keep the raw numbers. The other rows match dividing both by ten while both exceed
// 99, rounding halves to even: 125x100 gives 12.5 rounded to 12, by 10, and 22100x10000 shrinks
// twice to 221x100, then to 22x10. A zero height keeps the suffix, and 0x0 gives kAspectNone with
// no suffix.
INSTANTIATE_TEST_SUITE_P(
    FormatDescriptions, AspectKinds,
    ::testing::Values(AspectCase{4, 3, kAspect4x3, "H264 (4x3)", 4, 3},
                      AspectCase{16, 9, kAspect16x9, "H264 (16x9)", 16, 9},
                      AspectCase{1024, 576, kAspect16x9, "H264 (16x9)", 1024, 576},
                      AspectCase{768, 576, kAspect4x3, "H264 (4x3)", 768, 576},
                      AspectCase{704, 480, kAspectOther, "H264 (70x48)", 70, 48},
                      // Halves round to even while both exceed 99.
                      AspectCase{125, 100, kAspectOther, "H264 (12x10)", 12, 10},
                      AspectCase{135, 1000, kAspectOther, "H264 (14x100)", 14, 100},
                      AspectCase{22100, 10000, kAspectOther, "H264 (22x10)", 22, 10},
                      AspectCase{235, 100, kAspectOther, "H264 (24x10)", 24, 10},
                      AspectCase{1, 1, kAspectOther, "H264 (1x1)", 1, 1},
                      AspectCase{12, 0, kAspectOther, "H264 (12x0)", 12, 0},
                      AspectCase{0, 0, kAspectNone, "H264", 0, 0}));

// A VIDEOINFOHEADER has no aspect fields, so the kind is none and the codec text equals the bare
// name. Bit rate and bit count come straight from the header, and the size text is width x height,
// a dash, then the rate.
TEST(FormatDescriptions, VideoInfoCarriesNoAspect)
{
    const TVideoData d =
        DescribeVideoMediaType(VideoInfoType(MEDIASUBTYPE_MJPG, 640, 480, 400000, 0, 1234), kEnglish);
    ASSERT_TRUE(d.Valid);
    EXPECT_EQ(d.AspectKind, kAspectNone);
    EXPECT_EQ(d.CodecText, d.CodecName);
    EXPECT_EQ(d.CodecName, QStringLiteral("MJPG"));
    EXPECT_EQ(d.AspectX, 0);
    EXPECT_EQ(d.AspectY, 0);
    EXPECT_EQ(d.BitRate, 1234u);
    EXPECT_EQ(d.BitCount, 24);
    EXPECT_EQ(d.SizeText, QStringLiteral("640x480 - 25 fps"));
}

// DV subtypes are named by DV type, whatever the header. Even a VIDEOINFOHEADER2 carrying 4:3 or
// 16:9 gives no aspect kind and no suffix, and the upper-case DVSD code is named like the
// lower-case one.
TEST(FormatDescriptions, DvSubtypesAreNamedByType)
{
    const TVideoData dvsd = DescribeVideoMediaType(VideoInfoType(MEDIASUBTYPE_dvsd, 720, 576, 400000), kEnglish);
    EXPECT_TRUE(dvsd.Valid);
    EXPECT_EQ(dvsd.CodecName, QStringLiteral("DV Type 2"));
    EXPECT_EQ(dvsd.CodecText, QStringLiteral("DV Type 2"));

    // The DV recogniser of VIDEOINFOHEADER2 ignores the aspect it carries.
    const TVideoData dvcp =
        DescribeVideoMediaType(VideoInfo2Type(MEDIASUBTYPE_dvcp, 720, 480, 333667, 4, 3), kEnglish);
    EXPECT_TRUE(dvcp.Valid);
    EXPECT_EQ(dvcp.CodecName, QStringLiteral("DV Type 1"));
    EXPECT_EQ(dvcp.AspectKind, kAspectNone);
    EXPECT_EQ(dvcp.CodecText, QStringLiteral("DV Type 1"));

    const TGuid upper = TGuid::FromFourCC(MakeFourCC('D', 'V', 'S', 'D'));
    const TVideoData dvsdUpper = DescribeVideoMediaType(VideoInfo2Type(upper, 720, 576, 400000, 16, 9), kEnglish);
    EXPECT_EQ(dvsdUpper.CodecName, QStringLiteral("DV Type 2"));
    EXPECT_EQ(dvsdUpper.AspectKind, kAspectNone);
}

// With a zero frame duration there is no frame rate, so the size text stops after the dimensions.
TEST(FormatDescriptions, ZeroFrameDurationGivesSizeAlone)
{
    const TVideoData d = DescribeVideoMediaType(VideoInfoType(MEDIASUBTYPE_dvsd, 720, 576, 0), kEnglish);
    EXPECT_EQ(d.FrameRate, 0.0);
    EXPECT_EQ(d.SizeText, QStringLiteral("720x576"));
}

// The rate is 10,000,000 divided by the duration, shown with at most two decimals, trailing zeros
// dropped, and the locale's separator. For example 333667 gives 29.9700... shown as 29.97, 800000
// gives 12.5, and a duration of 1 gives 10000000.
TEST(FormatDescriptions, FrameRateTextUsesLocaleSeparatorAndTwoDecimals)
{
    struct Case {
        int64_t duration;
        const char* english;
        const char* french;
    } cases[] = {
        {400000, "720x576 - 25 fps", "720x576 - 25 fps"},
        {333667, "720x576 - 29.97 fps", "720x576 - 29,97 fps"},
        {417083, "720x576 - 23.98 fps", "720x576 - 23,98 fps"},
        {200000, "720x576 - 50 fps", "720x576 - 50 fps"},
        {800000, "720x576 - 12.5 fps", "720x576 - 12,5 fps"},
        {1, "720x576 - 10000000 fps", "720x576 - 10000000 fps"},
    };
    for (const Case& c : cases) {
        const TMediaType mt = VideoInfoType(MEDIASUBTYPE_MJPG, 720, 576, c.duration);
        EXPECT_EQ(DescribeVideoMediaType(mt, kEnglish).SizeText, QString::fromUtf8(c.english)) << c.duration;
        EXPECT_EQ(DescribeVideoMediaType(mt, kFrench).SizeText, QString::fromUtf8(c.french)) << c.duration;
    }
    // FrameRate itself is the unrounded quotient; only the text is cut to two decimals.
    EXPECT_DOUBLE_EQ(DescribeVideoMediaType(VideoInfoType(MEDIASUBTYPE_MJPG, 1, 1, 333667)).FrameRate,
                     10000000.0 / 333667.0);
}

// Covers each format recogniser: MPEG-2 takes aspect from its embedded VIDEOINFOHEADER2, AVC1
// inside MPEG-2 keeps its four-character code, and MPEG-1 reads the embedded VIDEOINFOHEADER with
// no aspect. At the end, a negative height appears with its sign in the size text.
TEST(FormatDescriptions, RecognisersAndCodecNames)
{
    // MPEG-2 video format: aspect from the embedded VIDEOINFOHEADER2.
    TVideoData m2 = DescribeVideoMediaType(Mpeg2Type(MEDIASUBTYPE_MPEG2_VIDEO, 720, 576, 400000, 16, 9), kEnglish);
    EXPECT_TRUE(m2.Valid);
    EXPECT_EQ(m2.CodecText, QStringLiteral("MPEG2 (16x9)"));
    EXPECT_EQ(m2.SizeText, QStringLiteral("720x576 - 25 fps"));

    // H.264 in the MPEG-2 video format keeps its four-character code.
    EXPECT_EQ(DescribeVideoMediaType(Mpeg2Type(MEDIASUBTYPE_AVC1, 320, 240, 400000, 4, 3)).CodecText,
              QStringLiteral("avc1 (4x3)"));

    // MPEG-1 video format: fields of the embedded VIDEOINFOHEADER, no aspect.
    MPEG1VIDEOINFO m1;
    // Only width, height and frame duration are set; the rest of the MPEG1VIDEOINFO block stays as
    // constructed.
    m1.hdr.bmiHeader.biWidth = 352;
    m1.hdr.bmiHeader.biHeight = 288;
    m1.hdr.AvgTimePerFrame = 400000;
    TMediaType mt1;
    mt1.majortype = MEDIATYPE_Video;
    mt1.subtype = MEDIASUBTYPE_MPEG1Payload;
    mt1.SetFormat(FORMAT_MPEGVideo, m1);
    const TVideoData d1 = DescribeVideoMediaType(mt1, kEnglish);
    EXPECT_TRUE(d1.Valid);
    EXPECT_EQ(d1.CodecText, QStringLiteral("MPEG1"));
    EXPECT_EQ(d1.SizeText, QStringLiteral("352x288 - 25 fps"));

    // Uncompressed RGB subtypes and the compression field of a non-code subtype.
    EXPECT_EQ(VideoCodecName(VideoInfoType(MEDIASUBTYPE_RGB24, 8, 8, 0)), QStringLiteral("RGB24"));
    // A subtype that is not a four-character code but has a VIDEOINFOHEADER is named from the
    // header's compression code (WVC1 here). A null subtype with compression 0 gives four blanks,
    // as FourCCText(0) does.
    EXPECT_EQ(VideoCodecName(VideoInfoType(MEDIASUBTYPE_RGB565, 8, 8, 0)), QStringLiteral("RGB565"));
    EXPECT_EQ(VideoCodecName(VideoInfoType(MEDIASUBTYPE_MPEG2_VIDEO, 8, 8, 0, MakeFourCC('W', 'V', 'C', '1'))),
              QStringLiteral("WVC1"));
    EXPECT_EQ(VideoCodecName(VideoInfo2Type(TGuid(), 8, 8, 0, 0, 0, 0)), QStringLiteral("    "));
    // With no format block at all, the name falls back to the subtype's own name.
    TMediaType other;
    other.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    other.formattype = FORMAT_None;
    EXPECT_EQ(VideoCodecName(other), QStringLiteral("MPEG2"));

    // Height keeps its sign.
    EXPECT_EQ(DescribeVideoMediaType(VideoInfoType(MEDIASUBTYPE_RGB32, 640, -480, 0)).SizeText,
              QStringLiteral("640x-480"));
}

// When the block is shorter than its format needs, describing into an existing TVideoData only
// clears Valid; Width and CodecText keep their earlier values. A short VIDEOINFOHEADER still lets
// VideoCodecName name a DV subtype. A null subtype whose compression code cannot be read gives an
// empty name.
TEST(FormatDescriptions, ShortOrUnknownBlocksAreNotRead)
{
    TVideoData d;
    d.Width = 11;
    d.CodecText = QStringLiteral("before");
    d.Valid = true;

    TMediaType shortMpeg2 = Mpeg2Type(MEDIASUBTYPE_MPEG2_VIDEO, 720, 576, 400000, 4, 3);
    shortMpeg2.Format.resize(kMpeg2VideoInfoSize - 1);
    DescribeVideoMediaType(shortMpeg2, d);
    EXPECT_FALSE(d.Valid);
    EXPECT_EQ(d.Width, 11);
    EXPECT_EQ(d.CodecText, QStringLiteral("before"));

    TMediaType shortVih = VideoInfoType(MEDIASUBTYPE_dvsd, 720, 576, 400000);
    shortVih.Format.resize(kVideoInfoSize - 1);
    EXPECT_FALSE(DescribeVideoMediaType(shortVih).Valid);
    EXPECT_EQ(VideoCodecName(shortVih), QStringLiteral("DV Type 2"));

    TMediaType shortVih2 = VideoInfo2Type(TGuid(), 720, 576, 400000, 4, 3, MakeFourCC('a', 'b', 'c', 'd'));
    shortVih2.Format.resize(kVideoInfo2Size - 1);
    EXPECT_FALSE(DescribeVideoMediaType(shortVih2).Valid);
    EXPECT_EQ(VideoCodecName(shortVih2), QString());

    // A video type that claims FORMAT_VideoInfo but has no block is invalid, as is any audio type.
    TMediaType noBlock;
    noBlock.majortype = MEDIATYPE_Video;
    noBlock.formattype = FORMAT_VideoInfo;
    EXPECT_FALSE(DescribeVideoMediaType(noBlock).Valid);

    EXPECT_FALSE(DescribeVideoMediaType(WaveType(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM)).Valid);
}

// Each of the four bytes is shown as a character, low byte first, and bytes below a space show as
// a blank. So 'a', 0x01, 'c', 0 gives "a c ", and a value made only of spaces and control bytes
// gives four blanks.
TEST(FormatDescriptions, FourCCTextShowsControlBytesAsBlanks)
{
    EXPECT_EQ(FourCCText(MakeFourCC('d', 'v', 's', 'd')), QStringLiteral("dvsd"));
    EXPECT_EQ(FourCCText(MakeFourCC('a', 0x01, 'c', 0x00)), QStringLiteral("a c "));
    EXPECT_EQ(FourCCText(0), QStringLiteral("    "));
    EXPECT_EQ(FourCCText(0x1F202020), QStringLiteral("    "));
}

// SameVideoFormat ignores bit rate, frame duration, bit count, codec name, frame rate and Valid: b
// differs in all of them yet still matches. A change to any one of width, height, aspect X or Y,
// aspect kind, codec text or size text makes it differ.
TEST(FormatDescriptions, SameVideoFormatAndCopy)
{
    const TVideoData a = DescribeVideoMediaType(VideoInfo2Type(MEDIASUBTYPE_H264, 1920, 1080, 400000, 16, 9));
    TVideoData b = a;
    b.BitRate = 99;
    b.FrameDuration = 1;
    b.BitCount = 12;
    b.CodecName = QStringLiteral("other");
    b.FrameRate = 3;
    b.Valid = false;
    EXPECT_TRUE(SameVideoFormat(a, b));

    // Copies a, applies one change, and reports whether SameVideoFormat then sees a difference.
    auto differs = [&](auto change) {
        TVideoData c = a;
        change(c);
        return !SameVideoFormat(a, c);
    };
    EXPECT_TRUE(differs([](TVideoData& c) { c.Width = 1; }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.Height = 1; }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.AspectX = 1; }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.AspectY = 1; }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.AspectKind = 3; }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.CodecText = QStringLiteral("x"); }));
    EXPECT_TRUE(differs([](TVideoData& c) { c.SizeText = QStringLiteral("x"); }));

    // CopyVideoData copies every description field checked below but leaves the destination's
    // Valid flag as it was.
    TVideoData copy;
    copy.Valid = false;
    CopyVideoData(a, copy);
    EXPECT_FALSE(copy.Valid);
    EXPECT_EQ(copy.Width, a.Width);
    EXPECT_EQ(copy.Height, a.Height);
    EXPECT_EQ(copy.BitCount, a.BitCount);
    EXPECT_EQ(copy.FrameDuration, a.FrameDuration);
    EXPECT_EQ(copy.CodecName, a.CodecName);
    EXPECT_EQ(copy.AspectX, a.AspectX);
    EXPECT_EQ(copy.AspectY, a.AspectY);
    EXPECT_EQ(copy.BitRate, a.BitRate);
    EXPECT_EQ(copy.FrameRate, a.FrameRate);
    EXPECT_EQ(copy.SizeText, a.SizeText);
    EXPECT_EQ(copy.AspectKind, a.AspectKind);
    EXPECT_EQ(copy.CodecText, a.CodecText);
}

// ---------------------------------------------------------------------------
// Audio names

TEST(FormatDescriptions, AudioFormatNames)
{
    // A WAVEFORMATEX tag, when the block is present and the tag known, overrides the subtype's
    // name. For example, AC3 with the tag gives "AC3" but without a block gives "DOLBY AC3". A
    // non-audio type gives an empty name, and so does PCM with no block, while MPEG2 audio without
    // a block keeps its subtype name.
    struct Case {
        TMediaType mt;
        const char* name;
    };
    TMediaType video = VideoInfoType(MEDIASUBTYPE_dvsd, 720, 576, 400000);
    TMediaType mpeg2Audio;
    mpeg2Audio.majortype = MEDIATYPE_Audio;
    mpeg2Audio.subtype = MEDIASUBTYPE_MPEG2_AUDIO;
    TMediaType ac3Bare = mpeg2Audio;
    ac3Bare.subtype = MEDIASUBTYPE_DOLBY_AC3;
    TMediaType opus = mpeg2Audio;
    opus.subtype = TGuid::FromFourCC(MakeFourCC('O', 'p', 'u', 's'));
    TMediaType pcmNoBlock = mpeg2Audio;
    pcmNoBlock.subtype = MEDIASUBTYPE_PCM;
    TMediaType wrongFormat = WaveType(MEDIASUBTYPE_MP3, WAVE_FORMAT_MPEGLAYER3);
    wrongFormat.formattype = FORMAT_VideoInfo;

    const Case cases[] = {
        {video, ""},
        {mpeg2Audio, "MPEG2"},
        {ac3Bare, "DOLBY AC3"},
        {WaveType(MEDIASUBTYPE_DOLBY_AC3, WAVE_FORMAT_AC3), "AC3"},
        {WaveType(MEDIASUBTYPE_DVD_LPCM_AUDIO, 0), "LPCM"},
        {WaveType(MEDIASUBTYPE_MPEG1Packet, 0), "MPEG1Packet"},
        {WaveType(MEDIASUBTYPE_MPEG1Payload, 0), "MPEG1Payload"},
        {WaveType(MEDIASUBTYPE_MPEG1Audio, 0), "MPEG1"},
        {opus, "Opus"},
        {pcmNoBlock, ""},
        {WaveType(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM), "PCM"},
        {WaveType(MEDIASUBTYPE_IEEE_FLOAT, WAVE_FORMAT_IEEE_FLOAT), "IEEE"},
        {WaveType(MEDIASUBTYPE_MP3, WAVE_FORMAT_MPEGLAYER3), "MP3"},
        {WaveType(MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEG), "MPEG"},
        {WaveType(MEDIASUBTYPE_RAW_AAC1, WAVE_FORMAT_AAC), "AAC"},
        {WaveType(MEDIASUBTYPE_DTS, WAVE_FORMAT_DTS), "DTS"},
        {WaveType(MEDIASUBTYPE_PCM, 0x0088), "ISIA"},
        // Unknown tag or tag 0: the subtype's name stays.
        {WaveType(opus.subtype, 0x704F), "Opus"},
        {WaveType(opus.subtype, 0), "Opus"},
        // A block shorter than WAVEFORMATEX or another format is not read.
        {WaveType(MEDIASUBTYPE_MP3, WAVE_FORMAT_MPEGLAYER3, 17), ""},
        {wrongFormat, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioFormatName(c.mt), QString::fromLatin1(c.name)) << c.name;
}

// Several tags share one name (DTS, LH_SBC, GSM_AMR), and tag 0 and unlisted tags give an empty
// name. Names are compared exactly, including the trailing space of one entry.
TEST(FormatDescriptions, WaveFormatTagTable)
{
    struct Case {
        uint16_t tag;
        const char* name;
    } cases[] = {
        {0x0001, "PCM"},         {0x0008, "DTS"},         {0x2001, "DTS"},        {0x0050, "MPEG Audio"},
        {0x0055, "MP3"},         {0x0059, "LUCENT G.723"}, {0x0088, "ISIAUDIO "}, {0x1401, "ISIAUDIO"},
        {0x00FF, "AAC"},         {0x0161, "WMA"},         {0x0162, "WMA_Pro"},    {0x1102, "LH_SBC"},
        {0x1103, "LH_SBC"},      {0x1104, "LH_SBC"},      {0x2000, "AC3"},        {0x2002, "14_4"},
        {0x676F, "OGG_VORBIS1+"}, {0x7A21, "GSM_AMR"},    {0x7A22, "GSM_AMR"},    {0x181C, "VOXWARE_RT24_Speech"},
        {0x0000, ""},            {0x0029, ""},            {0xFFFE, ""},           {0x7A23, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveFormatTagName(c.tag), QString::fromLatin1(c.name)) << std::hex << c.tag;
}

// ---------------------------------------------------------------------------
// Position texts

TEST(FrameTime, FormatRoundsAtTheSecondsEdge)
{
    // Text is hours:minutes:seconds:frames, with frames being the remainder divided by d and
    // rounded half to even. For example 9,800,000 is 24.5 frames, shown as 24, while 9,900,000 is
    // 24.75 frames, which rounds to 25 and carries into the next second. With d = 0 the last field
    // counts milliseconds: 9,996,000 is 999.6 ms and carries to 1 s.
    struct Case {
        TMediaTime d, t;
        const char* text;
    } cases[] = {
        {400000, 0, "0:00:00:00"},
        {400000, 9'900'000, "0:00:01:00"},      // within half a frame of the next second
        {400000, 9'800'001, "0:00:01:00"},
        {400000, 9'800'000, "0:00:00:24"},      // 24.5 frames: half to even
        {400000, 9'400'000, "0:00:00:24"},      // 23.5 frames: half to even
        {400000, 9'000'000, "0:00:00:22"},      // 22.5 frames: half to even
        {400000, 2'612'000'000, "0:04:21:05"},
        {400000, 37'231'600'000, "1:02:03:04"},
        {333667, 10'000'000 + 333667 * 29, "0:00:01:29"},
        {333667, 10'000'000 - 100000, "0:00:01:00"},
        {0, 12'340'000, "0:00:01:234"},         // d = 0 counts milliseconds
        {0, 9'996'000, "0:00:01:00"},
        {0, 15'000, "0:00:00:02"},
        {0, 5'000, "0:00:00:00"},
        {400000, 3600LL * 100 * 10'000'000, "100:00:00:00"},  // hours not wrapped
        {400000, -10'000'000, "-0:00:01:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFrameTime(c.d, c.t), QString::fromLatin1(c.text)) << c.d << " " << c.t;
    // The most negative time must still produce text.
    EXPECT_FALSE(FormatFrameTime(400000, std::numeric_limits<TMediaTime>::min()).isEmpty());
}

TEST(FrameTime, ParseFullAndShortTexts)
{
    // Parsing adds hours, minutes and seconds times 10,000,000 to frames times d, so "1:02:03:04"
    // is 3723 s plus 4 frames. Empty or non-numeric text gives 0. Short texts follow the rows
    // below, for example "12:34" gives 12 minutes, 12 seconds and 34 frames.
    constexpr TMediaTime d = 400000;
    struct Case {
        const char* text;
        TMediaTime value;
    } cases[] = {
        {"0:00:00:00", 0},
        {"1:02:03:04", 37'231'600'000},
        {"123:45:06:07", ((123LL * 3600 + 45 * 60 + 6) * 10'000'000) + 7 * d},
        {"", 0},
        {"ab:cd:ef:gh", 0},
        // Short texts: positions before the start read from the first character.
        {"7", 7 * 60 * 10'000'000LL + 7 * 10'000'000LL + 7 * d},
        {"12:34", (12 * 60 + 12) * 10'000'000LL + 34 * d},
        {"1:02:03", 2 * 10'000'000LL + 3 * d},
        {"02:03:04", (2 * 60 + 3) * 10'000'000LL + 4 * d},
        {"x:02:03:04", (2 * 60 + 3) * 10'000'000LL + 4 * d},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFrameTime(QString::fromLatin1(c.text), d), c.value) << c.text;

    // Absurd hours saturate instead of overflowing.
    EXPECT_EQ(ParseFrameTime(QStringLiteral("99999999999999:00:00:00"), d), std::numeric_limits<TMediaTime>::max());
}

TEST(FrameTime, FormatThenParseLandsOnTheFrame)
{
    // Formatting then parsing frame starts for 25, 29.97 and 23.976 fps durations must land within
    // half a frame of where it started.
    for (const TMediaTime d : {TMediaTime(400000), TMediaTime(333667), TMediaTime(417083)}) {
        for (int frame = 0; frame < 2000; frame += 7) {
            const TMediaTime t = frame * d;
            const TMediaTime back = ParseFrameTime(FormatFrameTime(d, t), d);
            EXPECT_LT(std::llabs(back - t), d / 2 + 1) << d << " frame " << frame;
        }
    }
}

// ---------------------------------------------------------------------------
// MPEG sequence header

TEST(MpegSequenceHeader, Fields)
{
    // Each header is 8 bytes starting with the 00 00 01 B3 start code. The checks confirm width,
    // height, aspect kind and frame rate for a PAL header and a 3840x2160 header.
    const uint8_t pal[8] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23};
    ASSERT_TRUE(MpegSequenceHeader::IsSequenceHeader(pal, 8));
    EXPECT_EQ(MpegSequenceHeader::HorizontalSize(pal), 720);
    EXPECT_EQ(MpegSequenceHeader::VerticalSize(pal), 576);
    EXPECT_EQ(MpegSequenceHeader::AspectKind(pal), kAspect4x3);
    EXPECT_DOUBLE_EQ(MpegSequenceHeader::FrameRate(pal), 25.0);

    const uint8_t uhd[8] = {0x00, 0x00, 0x01, 0xB3, 0xF0, 0x08, 0x70, 0x38};
    ASSERT_TRUE(MpegSequenceHeader::IsSequenceHeader(uhd));
    EXPECT_EQ(MpegSequenceHeader::HorizontalSize(uhd), 3840);
    EXPECT_EQ(MpegSequenceHeader::VerticalSize(uhd), 2160);
    EXPECT_EQ(MpegSequenceHeader::AspectKind(uhd), kAspect16x9);
    EXPECT_DOUBLE_EQ(MpegSequenceHeader::FrameRate(uhd), 60.0);

    // The loop puts each frame-rate code in the low four bits of the last byte. Codes 1 to 8 give
    // the listed rates, and 0 and 9 to 15 give a rate of 0. The high bits of 1 used there give no
    // aspect kind.
    const double rates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60, 0, 0, 0, 0, 0, 0, 0};
    for (int code = 0; code < 16; ++code) {
        const uint8_t h[8] = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, uint8_t(0x10 | code)};
        EXPECT_DOUBLE_EQ(MpegSequenceHeader::FrameRate(h), rates[code]) << code;
        EXPECT_EQ(MpegSequenceHeader::AspectKind(h), kAspectNone);
    }
}

TEST(MpegSequenceHeader, Recognition)
{
    // Recognition needs at least 8 bytes, a non-null pointer and the sequence start code, and
    // neither the aspect code nor the frame-rate code may be zero.
    const uint8_t good[8] = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x33};
    EXPECT_TRUE(MpegSequenceHeader::IsSequenceHeader(good));
    EXPECT_FALSE(MpegSequenceHeader::IsSequenceHeader(good, 7));
    EXPECT_FALSE(MpegSequenceHeader::IsSequenceHeader(nullptr, 8));
    uint8_t h[8];
    std::memcpy(h, good, 8);
    h[7] = 0x03;  // aspect code 0
    EXPECT_FALSE(MpegSequenceHeader::IsSequenceHeader(h));
    h[7] = 0x30;  // frame-rate code 0
    EXPECT_FALSE(MpegSequenceHeader::IsSequenceHeader(h));
    std::memcpy(h, good, 8);
    h[3] = 0xB8;  // group-of-pictures start code
    EXPECT_FALSE(MpegSequenceHeader::IsSequenceHeader(h));
}

// ---------------------------------------------------------------------------
// Geometry and samples

TEST(FitAspectRect, FitsAndCentres)
{
    // The picture keeps the ax:ay shape, fills the box less the margin on each side, and is
    // centred with truncated offsets. For example, 16:9 in 800x600 is 800x450 placed 75 down. For
    // 4:3 in 1000x600 at (100,50) with margin 10, the inner box is 980x580, the width 580*4/3
    // truncates to 773, and the offset (980-773)/2 is 103. relative measures from the box origin
    // instead, and a zero or negative aspect fills the inner box.
    struct Case {
        int ax, ay;
        QRect box;
        int margin;
        bool relative;
        QRect expected;
    } cases[] = {
        {16, 9, QRect(0, 0, 800, 600), 0, false, QRect(0, 75, 800, 450)},
        {4, 3, QRect(0, 0, 1000, 600), 0, false, QRect(100, 0, 800, 600)},
        {4, 3, QRect(100, 50, 1000, 600), 10, false, QRect(110 + 103, 60, 773, 580)},
        {4, 3, QRect(100, 50, 1000, 600), 10, true, QRect(10 + 103, 10, 773, 580)},
        {1, 1, QRect(0, 0, 101, 100), 0, false, QRect(0, 0, 100, 100)},
        {1, 1, QRect(0, 0, 100, 101), 0, false, QRect(0, 0, 100, 100)},
        {0, 9, QRect(5, 5, 200, 100), 2, false, QRect(7, 7, 196, 96)},
        {16, 0, QRect(5, 5, 200, 100), 2, true, QRect(2, 2, 196, 96)},
        {-4, 3, QRect(0, 0, 200, 100), 0, false, QRect(0, 0, 200, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitAspectRect(c.ax, c.ay, c.box, c.margin, c.relative), c.expected)
            << c.ax << ":" << c.ay << " margin " << c.margin;
}

TEST(SampleProperties, CopiesTimesByWhatTheSourceHas)
{
    // Every field is set except Preroll, so copying it over a destination whose Preroll is true
    // must still compare equal to full.
    TSampleProperties full;
    full.HasStart = full.HasStop = true;
    full.Start = 100;
    full.Stop = 200;
    full.HasMediaTime = true;
    full.MediaStart = 4;
    full.MediaStop = 5;
    full.SyncPoint = true;
    full.Discontinuity = true;

    TSampleProperties d;
    d.Preroll = true;
    CopySampleProperties(full, d);
    EXPECT_EQ(d, full);

    // Preroll is set so the copy below can show that Preroll comes from the source too; stop and
    // media times are absent and come out absent.
    TSampleProperties startOnly;
    startOnly.HasStart = true;
    startOnly.Start = 300;
    startOnly.Preroll = true;
    CopySampleProperties(startOnly, d);
    EXPECT_TRUE(d.HasStart);
    EXPECT_FALSE(d.HasStop);
    EXPECT_EQ(d.Start, 300);
    EXPECT_FALSE(d.HasMediaTime);
    EXPECT_FALSE(d.SyncPoint);
    EXPECT_TRUE(d.Preroll);
    EXPECT_FALSE(d.Discontinuity);

    // Copying from an all-default source after a full one must clear every flag set earlier.
    TSampleProperties none;
    CopySampleProperties(full, d);
    CopySampleProperties(none, d);
    EXPECT_FALSE(d.HasStart);
    EXPECT_FALSE(d.HasStop);
    EXPECT_FALSE(d.HasMediaTime);
    EXPECT_FALSE(d.SyncPoint);
}

TEST(MediaTypeRecord, LayoutsAndIdentifiers)
{
    // GUIDs are written in braces with upper-case hex. Four-character-code subtypes put the code
    // in the first field over a fixed tail.
    EXPECT_EQ(MEDIATYPE_Video.ToString(), QStringLiteral("{73646976-0000-0010-8000-00AA00389B71}"));
    EXPECT_EQ(MEDIASUBTYPE_dvsd.ToString(), QStringLiteral("{64737664-0000-0010-8000-00AA00389B71}"));
    EXPECT_EQ(FORMAT_VideoInfo2.ToString(), QStringLiteral("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"));
    EXPECT_TRUE(MEDIASUBTYPE_PCM.IsFourCC());
    EXPECT_FALSE(MEDIASUBTYPE_MPEG2_VIDEO.IsFourCC());
    EXPECT_TRUE(TGuid().IsNull());

    // Format blocks keep their byte layout: biWidth of a VIDEOINFOHEADER at 52.
    TMediaType mt = VideoInfoType(MEDIASUBTYPE_dvsd, 0x01020304, 5, 6);
    // SetFormat sizes the block to the struct: 88 bytes for a VIDEOINFOHEADER with biWidth
    // little-endian at offset 52, and 18 for a WAVEFORMATEX with nSamplesPerSec at offset 4. A
    // second SetFormat replaces the first block.
    ASSERT_EQ(mt.cbFormat(), 88u);
    EXPECT_EQ(mt.pbFormat()[52], 0x04);
    EXPECT_EQ(mt.pbFormat()[55], 0x01);
    WAVEFORMATEX wfx;
    wfx.nSamplesPerSec = 0x0000BB80;
    mt.SetFormat(FORMAT_WaveFormatEx, wfx);
    ASSERT_EQ(mt.cbFormat(), 18u);
    EXPECT_EQ(mt.pbFormat()[4], 0x80);
    EXPECT_EQ(mt.pbFormat()[5], 0xBB);
}

// Inputs to AudioFormatText and the exact text it must return.
struct AudioTextCase {
    const char* name;
    int rate;
    int bits;
    qint64 bitRate;
    int channels;
    bool fromDVDevice;
    const char* text;
};

TEST(AudioFormatText, RateSizeOrBitRateAndChannels)
{
    // The text is the name, then the rate in Hz, then the bits when nonzero (followed by an extra
    // space), otherwise the bit rate divided by 1000 and truncated, in Kb/s. The channels come
    // last: mono, stéréo, or a count with canaux. From a DV device the 32 kHz row shows 12 bits. A
    // zero rate drops the Hz part, and 3 << 32 bits per second shows 12884901 Kb/s with no
    // overflow.
    const AudioTextCase cases[] = {
        {"PCM", 48000, 16, 1536000, 2, false, "PCM 48000Hz 16bits  st\u00e9r\u00e9o"},
        {"PCM", 32000, 16, 1024000, 2, true, "PCM 32000Hz 12bits st\u00e9r\u00e9o"},
        {"PCM", 32000, 16, 1024000, 2, false, "PCM 32000Hz 16bits  st\u00e9r\u00e9o"},
        {"MP3", 44100, 0, 128000, 1, false, "MP3 44100Hz 128Kb/s mono"},
        {"AAC", 48000, 0, 0, 6, false, "AAC 48000Hz 6 canaux"},
        {"AC3", 0, 0, 0, 0, false, "AC3 0 canaux"},
        // Rates past 32 bits of bits per second stay right.
        {"PCM", 384000, 32, qint64(384000) * 32 * 8, 8, false, "PCM 384000Hz 32bits  8 canaux"},
        {"WMA", 44100, 0, qint64(3) << 32, 2, false, "WMA 44100Hz 12884901Kb/s st\u00e9r\u00e9o"},
    };
    for (const AudioTextCase& c : cases) {
        EXPECT_EQ(AudioFormatText(QString::fromLatin1(c.name), c.rate, c.bits, c.bitRate, c.channels, c.fromDVDevice),
                  QString::fromUtf8(c.text))
            << c.text;
    }
}

}  // namespace
