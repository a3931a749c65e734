// Media-type records filled from GStreamer caps, and the format texts users
// see for real generated files.
#include "base/FormatDescriptions.h"
#include "platform/MediaTypeFromCaps.h"
#include "platform/StreamCaps.h"
#include "support/TestMedia.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <algorithm>
#include <memory>

namespace {

// Fixed locales keep the expected texts independent of the machine's settings: the English one
// writes 29.97 and the French one 29,97, as the file cases check.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kFrench(QLocale::French, QLocale::France);

struct CapsDeleter {
    // std::unique_ptr calls the deleter only for a non-null pointer, so a caps text that failed to
    // parse never reaches gst_caps_unref.
    void operator()(GstCaps* c) const { gst_caps_unref(c); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsDeleter>;

// A parse failure is recorded as a non-fatal test failure naming the text, and the empty pointer
// is still returned.
CapsPtr Caps(const char* text)
{
    GstCaps* c = gst_caps_from_string(text);
    EXPECT_NE(c, nullptr) << text;
    return CapsPtr(c);
}

// A failed conversion is reported with the caps text, but the test goes on with whatever the
// record then holds.
TMediaType FromText(const char* text)
{
    CapsPtr caps = Caps(text);
    TMediaType mt;
    EXPECT_TRUE(MediaTypeFromCaps(caps.get(), mt)) << text;
    return mt;
}

// The format line of the video manager: codec text and size text, or the
// size text alone when the codec text is four blanks.
QString FormatLine(const TVideoData& d)
{
    // Codec text "DV Type 2" and size text "720x576 - 25 fps" give "DV Type 2 - 720x576 - 25 fps";
    // the unknown codec case yields only "64x48 - 10 fps".
    return d.CodecText == QLatin1String("    ") ? d.SizeText : d.CodecText + QStringLiteral(" - ") + d.SizeText;
}

// ---------------------------------------------------------------------------

struct VideoCapsCase {
    const char* caps;
    // Expected GUIDs for the record's major type, subtype and format block.
    TGuid major;
    TGuid subtype;
    TGuid format;
    const char* line;  // English locale
    // Expected bTemporalCompression: false for the DV, MJPG, raw and unknown cases, true for the
    // H.264, H.265, MPEG, XVID, DivX and VP9 cases.
    bool temporal;
};

class VideoCaps : public ::testing::TestWithParam<VideoCapsCase> {};

// Checks the record's GUIDs and compression flag, then that the English description is valid and
// gives the expected format line.
TEST_P(VideoCaps, RecordAndFormatLine)
{
    const VideoCapsCase& c = GetParam();
    const TMediaType mt = FromText(c.caps);
    EXPECT_EQ(mt.majortype, c.major) << mt.majortype.ToString().toStdString();
    EXPECT_EQ(mt.subtype, c.subtype) << mt.subtype.ToString().toStdString();
    EXPECT_EQ(mt.formattype, c.format) << mt.formattype.ToString().toStdString();
    EXPECT_EQ(mt.bTemporalCompression, c.temporal);
    const TVideoData d = DescribeVideoMediaType(mt, kEnglish);
    ASSERT_TRUE(d.Valid);
    EXPECT_EQ(FormatLine(d), QString::fromUtf8(c.line));
}

// The expected brackets follow the pixel aspect ratio: 352x288 with 16/11 pixels is 5632x3168,
// which is 16:9, and 1440x1080 with 4/3 pixels is 1920x1080. With a 0/1 frame rate, as in the VP9
// case, the expected line has no rate at all.
INSTANTIATE_TEST_SUITE_P(
    MediaTypeFromCaps, VideoCaps,
    ::testing::Values(
        VideoCapsCase{"video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, "
                      "framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)64/45",
                      MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, "DV Type 2 - 720x576 - 25 fps", false},
        VideoCapsCase{"video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)480, "
                      "framerate=(fraction)30000/1001",
                      MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, "DV Type 2 - 720x480 - 29.97 fps", false},
        // A DV stream without size or rate: 625/50.
        VideoCapsCase{"video/x-dv, systemstream=(boolean)false", MEDIATYPE_Video, MEDIASUBTYPE_dvsd,
                      FORMAT_VideoInfo, "DV Type 2 - 720x576 - 25 fps", false},
        VideoCapsCase{"video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, width=(int)1920, "
                      "height=(int)1080, framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)1/1",
                      MEDIATYPE_Video, MEDIASUBTYPE_H264, FORMAT_MPEG2Video, "H264 (16x9) - 1920x1080 - 25 fps", true},
        VideoCapsCase{"video/x-h264, stream-format=(string)avc, width=(int)1440, height=(int)1080, "
                      "framerate=(fraction)30000/1001, pixel-aspect-ratio=(fraction)4/3",
                      MEDIATYPE_Video, MEDIASUBTYPE_AVC1, FORMAT_MPEG2Video, "avc1 (16x9) - 1440x1080 - 29.97 fps",
                      true},
        VideoCapsCase{"video/x-h265, stream-format=(string)hvc1, width=(int)1280, height=(int)720, "
                      "framerate=(fraction)50/1",
                      MEDIATYPE_Video, TGuid::FromFourCC(MakeFourCC('h', 'v', 'c', '1')), FORMAT_MPEG2Video,
                      "hvc1 (16x9) - 1280x720 - 50 fps", true},
        VideoCapsCase{"video/mpeg, mpegversion=(int)2, systemstream=(boolean)false, width=(int)352, height=(int)288, "
                      "framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)16/11",
                      MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, "MPEG2 (16x9) - 352x288 - 25 fps",
                      true},
        VideoCapsCase{"video/mpeg, mpegversion=(int)2, systemstream=(boolean)false, width=(int)720, height=(int)480, "
                      "framerate=(fraction)30000/1001, pixel-aspect-ratio=(fraction)1/1",
                      MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, "MPEG2 (72x48) - 720x480 - 29.97 fps",
                      true},
        VideoCapsCase{"video/mpeg, mpegversion=(int)1, systemstream=(boolean)false, width=(int)352, height=(int)240, "
                      "framerate=(fraction)30000/1001",
                      MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo, "MPEG1 - 352x240 - 29.97 fps", true},
        VideoCapsCase{"video/mpeg, mpegversion=(int)4, systemstream=(boolean)false, width=(int)320, height=(int)240, "
                      "framerate=(fraction)25/1",
                      MEDIATYPE_Video, MEDIASUBTYPE_mp4v, FORMAT_VideoInfo2, "mp4v (4x3) - 320x240 - 25 fps", true},
        VideoCapsCase{"video/x-xvid, width=(int)320, height=(int)240, framerate=(fraction)25/1", MEDIATYPE_Video,
                      MEDIASUBTYPE_XVID, FORMAT_VideoInfo2, "XVID (4x3) - 320x240 - 25 fps", true},
        VideoCapsCase{"video/x-divx, divxversion=(int)5, width=(int)640, height=(int)352, framerate=(fraction)24/1",
                      MEDIATYPE_Video, TGuid::FromFourCC(MakeFourCC('D', 'X', '5', '0')), FORMAT_VideoInfo2,
                      "DX50 (64x35) - 640x352 - 24 fps", true},
        VideoCapsCase{"image/jpeg, width=(int)640, height=(int)480, framerate=(fraction)25/1", MEDIATYPE_Video,
                      MEDIASUBTYPE_MJPG, FORMAT_VideoInfo2, "MJPG (4x3) - 640x480 - 25 fps", false},
        VideoCapsCase{"video/x-raw, format=(string)I420, width=(int)640, height=(int)480, framerate=(fraction)30/1, "
                      "pixel-aspect-ratio=(fraction)1/1",
                      MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo2, "I420 (4x3) - 640x480 - 30 fps", false},
        VideoCapsCase{"video/x-raw, format=(string)BGRx, width=(int)720, height=(int)576, framerate=(fraction)25/1, "
                      "pixel-aspect-ratio=(fraction)16/15",
                      MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, "RGB32 (4x3) - 720x576 - 25 fps", false},
        VideoCapsCase{"video/x-vp9, width=(int)1280, height=(int)720, framerate=(fraction)0/1", MEDIATYPE_Video,
                      TGuid::FromFourCC(MakeFourCC('V', 'P', '9', '0')), FORMAT_VideoInfo2, "VP90 (16x9) - 1280x720",
                      true},
        // An unknown codec: four blanks, so the line is the size alone.
        VideoCapsCase{"video/x-something-new, width=(int)64, height=(int)48, framerate=(fraction)10/1",
                      MEDIATYPE_Video, TGuid(), FORMAT_VideoInfo, "64x48 - 10 fps", false}));

TEST(MediaTypeFromCaps, DvFields)
{
    // AvgTimePerFrame counts 100-nanosecond units, so 10,000,000 / 25 = 400000; the bit rate is
    // the frame size times 8 bits times 25 frames: 144000 × 8 × 25 = 28,800,000.
    const TMediaType pal = FromText(
        "video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, framerate=(fraction)25/1");
    VIDEOINFOHEADER vih;
    ASSERT_TRUE(pal.ReadFormat(vih));
    EXPECT_EQ(vih.bmiHeader.biCompression, MakeFourCC('d', 'v', 's', 'd'));
    EXPECT_EQ(vih.AvgTimePerFrame, 400000);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 144000u);
    EXPECT_EQ(vih.dwBitRate, 28'800'000u);
    // The fixed sample size is one whole DV frame.
    EXPECT_EQ(pal.lSampleSize, 144000u);

    const TMediaType ntsc = FromText("video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)480, "
                                     "framerate=(fraction)30000/1001");
    ASSERT_TRUE(ntsc.ReadFormat(vih));
    // At 30000/1001 fps a frame lasts 10,000,000 × 1001 / 30000 = 333666.67 units, expected as
    // 333667.
    EXPECT_EQ(vih.AvgTimePerFrame, 333667);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 120000u);

    // Interleaved DV is a major type of its own with the DV info block.
    const TMediaType interleaved = FromText("video/x-dv, systemstream=(boolean)true");
    EXPECT_EQ(interleaved.majortype, MEDIATYPE_Interleaved);
    EXPECT_EQ(interleaved.subtype, MEDIASUBTYPE_dvsd);
    EXPECT_EQ(interleaved.formattype, FORMAT_DvInfo);
    EXPECT_EQ(interleaved.cbFormat(), kDvInfoSize);
    // The video description does not accept this DV info record, so Valid is false.
    EXPECT_FALSE(DescribeVideoMediaType(interleaved).Valid);
}

TEST(MediaTypeFromCaps, AvcParameterSetsAndProfile)
{
    // avcC: High profile level 1.3, 4-byte NAL lengths, one SPS (25 bytes), one PPS (6 bytes).
    const TMediaType mt = FromText(
        "video/x-h264, stream-format=(string)avc, alignment=(string)au, level=(string)1.3, profile=(string)high, "
        "codec_data=(buffer)0164000dffe100196764000dacd94141fb011000000300100000030320f142996001000668ebe3cb22c0, "
        "width=(int)320, height=(int)240, framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)1/1");
    MPEG2VIDEOINFO info;
    ASSERT_TRUE(mt.ReadFormat(info));
    // Profile and level come out as numbers: profile high gives 100 and level 1.3 gives 13.
    EXPECT_EQ(info.dwProfile, 100u);
    EXPECT_EQ(info.dwLevel, 13u);
    EXPECT_EQ(info.dwFlags, 4u);
    // Each parameter set is stored after a two-byte big-endian length: 2 + 25 for the SPS and 2 +
    // 6 for the PPS, 35 bytes in all.
    ASSERT_EQ(info.cbSequenceHeader, 2u + 25 + 2 + 6);
    // The sets follow the fixed part inline from dwSequenceHeader on, so the format block is that
    // offset plus 35 bytes.
    ASSERT_EQ(mt.cbFormat(), offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + info.cbSequenceHeader);
    const uint8_t* seq = mt.pbFormat() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    EXPECT_EQ(seq[0], 0x00);
    EXPECT_EQ(seq[1], 25);
    EXPECT_EQ(seq[2], 0x67);  // SPS
    // The PPS length starts at 2 + 25 = 27, so its body begins at byte 29.
    EXPECT_EQ(seq[27], 0);
    EXPECT_EQ(seq[28], 6);
    EXPECT_EQ(seq[29], 0x68);  // PPS
    // The picture aspect as the stream states it: 320x240 square pixels.
    EXPECT_EQ(info.hdr.dwPictAspectRatioX, 320u);
    EXPECT_EQ(info.hdr.dwPictAspectRatioY, 240u);

    // A truncated record yields no parameter sets and no over-read.
    const TMediaType cut = FromText("video/x-h264, stream-format=(string)avc, codec_data=(buffer)0164000dffe10019676400, "
                                    "width=(int)320, height=(int)240");
    // With codec_data cut short the conversion still succeeds but carries no parameter sets, so
    // the format block keeps only its fixed size.
    ASSERT_TRUE(cut.ReadFormat(info));
    EXPECT_EQ(info.cbSequenceHeader, 0u);
    EXPECT_EQ(cut.cbFormat(), kMpeg2VideoInfoSize);
}

TEST(MediaTypeFromCaps, Mpeg2SequenceHeaderIsCarried)
{
    const TMediaType mt = FromText(
        "video/mpeg, mpegversion=(int)2, systemstream=(boolean)false, width=(int)352, height=(int)288, "
        "framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)16/11, "
        "codec_data=(buffer)000001b316012033ffffe018000001b5148a00010000, profile=(string)main, level=(string)main");
    MPEG2VIDEOINFO info;
    ASSERT_TRUE(mt.ReadFormat(info));
    // Profile main and level main are both expected as 2.
    EXPECT_EQ(info.dwProfile, 2u);
    EXPECT_EQ(info.dwLevel, 2u);
    // The 22 bytes are the whole codec_data buffer, 44 hex digits, carried as given; the parser
    // functions below read size, aspect and rate back out of it.
    ASSERT_EQ(info.cbSequenceHeader, 22u);
    const uint8_t* seq = mt.pbFormat() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    ASSERT_TRUE(MpegSequenceHeader::IsSequenceHeader(seq, info.cbSequenceHeader));
    EXPECT_EQ(MpegSequenceHeader::HorizontalSize(seq), 352);
    EXPECT_EQ(MpegSequenceHeader::VerticalSize(seq), 288);
    EXPECT_EQ(MpegSequenceHeader::AspectKind(seq), kAspect16x9);
    EXPECT_DOUBLE_EQ(MpegSequenceHeader::FrameRate(seq), 25.0);
}

TEST(MediaTypeFromCaps, ExtremeSizesStayBounded)
{
    // A frame of the largest int width in 4-byte BGRx pixels is 2147483647 × 3 × 4 =
    // 25,769,803,764 bytes, beyond 32 bits; with the extreme pixel aspect and frame rate the
    // description must still be valid with positive aspect values.
    const TMediaType mt = FromText("video/x-raw, format=(string)BGRx, width=(int)2147483647, height=(int)3, "
                                   "pixel-aspect-ratio=(fraction)2147483647/1, framerate=(fraction)1/2147483647");
    const TVideoData d = DescribeVideoMediaType(mt);
    EXPECT_TRUE(d.Valid);
    EXPECT_GT(d.AspectX, 0);
    EXPECT_GT(d.AspectY, 0);
    EXPECT_EQ(mt.lSampleSize, 0u);  // too large for 32 bits

    // Bogus pixel aspect ratio: square pixels.
    const TMediaType bogus =
        FromText("image/jpeg, width=(int)640, height=(int)480, pixel-aspect-ratio=(fraction)0/1");
    // 640x480 with square pixels reduces to 4x3.
    EXPECT_EQ(DescribeVideoMediaType(bogus).CodecText, QStringLiteral("MJPG (4x3)"));
}

// ---------------------------------------------------------------------------

struct AudioCapsCase {
    const char* caps;
    TGuid subtype;
    const char* name;
    // Expected wFormatTag; 0 where the cases expect no wave tag: E-AC-3, LPCM and the unknown
    // type.
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    // Expected wBitsPerSample; 0 for the compressed formats.
    uint16_t bits;
};

class AudioCaps : public ::testing::TestWithParam<AudioCapsCase> {};

TEST_P(AudioCaps, WaveFormatAndName)
{
    const AudioCapsCase& c = GetParam();
    const TMediaType mt = FromText(c.caps);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(mt.subtype, c.subtype) << mt.subtype.ToString().toStdString();
    EXPECT_EQ(mt.formattype, FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx;
    ASSERT_TRUE(mt.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, c.tag);
    EXPECT_EQ(wfx.nChannels, c.channels);
    EXPECT_EQ(wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(wfx.wBitsPerSample, c.bits);
    // The format block must be exactly the fixed WAVEFORMATEX plus the cbSize extra bytes it
    // announces.
    EXPECT_EQ(mt.cbFormat(), sizeof(WAVEFORMATEX) + wfx.cbSize);
    // The unknown type expects an empty name.
    EXPECT_EQ(AudioFormatName(mt), QString::fromLatin1(c.name));
}

// The names are those AudioFormatName gives: F32LE samples are named IEEE, MPEG layer 2 is named
// MPEG and layer 3 MP3.
INSTANTIATE_TEST_SUITE_P(
    MediaTypeFromCaps, AudioCaps,
    ::testing::Values(
        AudioCapsCase{"audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)48000, channels=(int)2",
                      MEDIASUBTYPE_PCM, "PCM", WAVE_FORMAT_PCM, 2, 48000, 16},
        AudioCapsCase{"audio/x-raw, format=(string)U8, layout=(string)interleaved, rate=(int)8000, channels=(int)1",
                      MEDIASUBTYPE_PCM, "PCM", WAVE_FORMAT_PCM, 1, 8000, 8},
        AudioCapsCase{"audio/x-raw, format=(string)F32LE, layout=(string)interleaved, rate=(int)44100, channels=(int)6",
                      MEDIASUBTYPE_IEEE_FLOAT, "IEEE", WAVE_FORMAT_IEEE_FLOAT, 6, 44100, 32},
        AudioCapsCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)1, layer=(int)3, rate=(int)44100, "
                      "channels=(int)2, parsed=(boolean)true",
                      MEDIASUBTYPE_MP3, "MP3", WAVE_FORMAT_MPEGLAYER3, 2, 44100, 0},
        AudioCapsCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)1, layer=(int)2, rate=(int)48000, "
                      "channels=(int)1",
                      MEDIASUBTYPE_MPEG1AudioPayload, "MPEG", WAVE_FORMAT_MPEG, 1, 48000, 0},
        AudioCapsCase{"audio/mpeg, mpegversion=(int)4, stream-format=(string)raw, codec_data=(buffer)1190, "
                      "rate=(int)48000, channels=(int)2",
                      MEDIASUBTYPE_RAW_AAC1, "AAC", WAVE_FORMAT_AAC, 2, 48000, 0},
        AudioCapsCase{"audio/x-ac3, framed=(boolean)true, rate=(int)48000, channels=(int)6", MEDIASUBTYPE_DOLBY_AC3,
                      "AC3", WAVE_FORMAT_AC3, 6, 48000, 0},
        AudioCapsCase{"audio/x-dts, rate=(int)48000, channels=(int)6", MEDIASUBTYPE_DTS, "DTS", WAVE_FORMAT_DTS, 6,
                      48000, 0},
        AudioCapsCase{"audio/x-eac3, rate=(int)48000, channels=(int)2",
                      TGuid::FromFourCC(MakeFourCC('E', 'A', 'C', '3')), "EAC3", 0, 2, 48000, 0},
        AudioCapsCase{"audio/x-lpcm, width=(int)16, rate=(int)48000, channels=(int)2", MEDIASUBTYPE_DVD_LPCM_AUDIO,
                      "LPCM", 0, 2, 48000, 16},
        AudioCapsCase{"audio/x-unheard-of, rate=(int)22050, channels=(int)1", TGuid(), "", 0, 1, 22050, 0}));

TEST(MediaTypeFromCaps, PcmBlockFields)
{
    const TMediaType mt = FromText(
        "audio/x-raw, format=(string)S24LE, layout=(string)interleaved, rate=(int)96000, channels=(int)2");
    WAVEFORMATEX wfx;
    ASSERT_TRUE(mt.ReadFormat(wfx));
    EXPECT_EQ(wfx.wBitsPerSample, 24);
    // Block alignment is channels times bytes per sample, 2 × 3 = 6; the average rate is 6 × 96000
    // = 576000 bytes per second, and the fixed sample size equals one block.
    EXPECT_EQ(wfx.nBlockAlign, 6);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 576000u);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_EQ(mt.lSampleSize, 6u);
}

TEST(MediaTypeFromCaps, SubtitlesStreamsAndNothing)
{
    struct Case {
        const char* caps;
        TGuid major;
        TGuid subtype;
    } cases[] = {
        {"text/x-raw, format=(string)utf8", MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8},
        {"application/x-ssa", MEDIATYPE_Subtitle, MEDIASUBTYPE_SSA},
        {"subpicture/x-dvd", MEDIATYPE_Subtitle, TGuid()},
        {"video/mpegts, systemstream=(boolean)true, packetsize=(int)188", MEDIATYPE_Stream,
         MEDIASUBTYPE_MPEG2_TRANSPORT},
        {"video/mpeg, systemstream=(boolean)true, mpegversion=(int)2", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM},
        {"video/mpeg, systemstream=(boolean)true, mpegversion=(int)1", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System},
        {"video/x-msvideo", MEDIATYPE_Stream, MEDIASUBTYPE_Avi},
        {"video/quicktime, variant=(string)iso", MEDIATYPE_Stream, TGuid()},
        {"video/x-matroska", MEDIATYPE_Stream, TGuid()},
        {"application/x-id3", MEDIATYPE_Stream, TGuid()},
    };
    // Each case is checked through the full record and through MajorTypeFromCaps alone, which must
    // agree; container types are major type Stream, with a null subtype where none is expected,
    // such as Matroska.
    for (const auto& c : cases) {
        const TMediaType mt = FromText(c.caps);
        EXPECT_EQ(mt.majortype, c.major) << c.caps;
        EXPECT_EQ(mt.subtype, c.subtype) << c.caps;
        EXPECT_EQ(MajorTypeFromCaps(Caps(c.caps).get()), c.major) << c.caps;
    }

    TMediaType mt;
    // The record starts as video so that the null-caps call shows a failed conversion clears it.
    mt.majortype = MEDIATYPE_Video;
    EXPECT_FALSE(MediaTypeFromCaps(nullptr, mt));
    EXPECT_TRUE(mt.majortype.IsNull());
    CapsPtr any(gst_caps_new_any());
    CapsPtr empty(gst_caps_new_empty());
    // ANY and EMPTY caps hold no structure to map, and foo/bar parses as caps but names no known
    // type; all three conversions fail.
    EXPECT_FALSE(MediaTypeFromCaps(any.get(), mt));
    EXPECT_FALSE(MediaTypeFromCaps(empty.get(), mt));
    EXPECT_TRUE(MajorTypeFromCaps(any.get()).IsNull());
    EXPECT_FALSE(MediaTypeFromCaps(Caps("foo/bar").get(), mt));
}

// ---------------------------------------------------------------------------
// Real files: caps of the parsed elementary streams (filesrc ! parsebin, with
// the formats completed as the file states them, as the program reads them),
// read once the pipeline has prerolled.

struct Streams {
    // Records of the video and audio pads, in the sorted pad-name order Discover uses.
    QList<TMediaType> video;
    QList<TMediaType> audio;
    // Empty on success; "timeout" or the GStreamer error message otherwise.
    QString error;
    QString caps;  // the caps read, for failure messages
};

// Connected to parsebin's pad-added: each new pad is linked to a fresh fakesink in the same bin.
// The sink neither waits on the clock nor takes part in asynchronous state changes, so pads
// exposed late cannot hold the pipeline's state change back.
void LinkToFakeSink(GstElement* parsebin, GstPad* pad, gpointer)
{
    // gst_element_get_parent returns a new reference, dropped at the end.
    GstElement* bin = GST_ELEMENT(gst_element_get_parent(parsebin));
    if (!bin)
        return;
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(bin), fake);
    // Brings the sink to the bin's current state, so a sink added while the pipeline runs streams
    // as well.
    gst_element_sync_state_with_parent(fake);
    GstPad* sinkPad = gst_element_get_static_pad(fake, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_object_unref(bin);
}

// Plays filesrc ! parsebin to the end of the file, then converts the caps of each parsebin source
// pad and sorts the video and audio records into Streams; an error or a 20-second timeout leaves
// both lists empty.
Streams Discover(const QString& path)
{
    Streams out;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("parsebin", nullptr);
    g_object_set(src, "location", path.toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, parse, nullptr);
    gst_element_link(src, parse);
    g_signal_connect(parse, "pad-added", G_CALLBACK(LinkToFakeSink), nullptr);
    WatchStreamFormats(GST_BIN(pipeline), src);
    // Played through without synchronisation (the files are small): every
    // stream is exposed with its caps by the end of the stream.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits at most 20 seconds for end of stream or an error; other messages are discarded by the
    // filter.
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (!msg) {
        out.error = QStringLiteral("timeout");
    } else {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            out.error = err ? QString::fromUtf8(err->message) : QStringLiteral("error");
            if (err)
                g_error_free(err);
        }
        gst_message_unref(msg);
    }
    if (out.error.isEmpty()) {
        // gst_pad_get_current_caps returns a new reference or null; each non-null caps is released
        // in the loop below.
        QList<QPair<QString, GstCaps*>> pads;
        GstIterator* it = gst_element_iterate_src_pads(parse);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstPad* pad = GST_PAD(g_value_get_object(&item));
            gchar* name = gst_pad_get_name(pad);
            pads << qMakePair(QString::fromUtf8(name), gst_pad_get_current_caps(pad));
            g_free(name);
            // Resetting drops the pad reference the iterator put into item before the next call.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // Shorter names first, then alphabetical, so src_2 comes before src_10 and the streams
        // keep their numeric order.
        std::sort(pads.begin(), pads.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        for (const auto& [name, caps] : pads) {
            // A pad without negotiated caps is skipped; there is nothing to release.
            if (!caps)
                continue;
            gchar* text = gst_caps_to_string(caps);
            out.caps += QString::fromUtf8(text) + QLatin1Char('\n');
            g_free(text);
            // Records of other major types, such as subtitles, are converted but not kept.
            const TMediaType mt = MediaTypeFromCaps(caps);
            if (mt.majortype == MEDIATYPE_Video)
                out.video << mt;
            else if (mt.majortype == MEDIATYPE_Audio)
                out.audio << mt;
            gst_caps_unref(caps);
        }
    }
    // The pipeline is brought to the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return out;
}

struct FileCase {
    TestMedia::Preset preset;
    // Expected format lines in the English and French locales; in these cases they differ only in
    // the decimal separator of 29.97.
    const char* english;
    const char* french;
    const char* audio;  // name of the first audio stream
};

class RealVideoFiles : public ::testing::TestWithParam<FileCase> {};

// Each file must give exactly one video stream; its line is checked in both locales, and the name
// of the first audio stream in pad order is checked too.
TEST_P(RealVideoFiles, FormatLinesUsersSee)
{
    const FileCase& c = GetParam();
    const QString path = TestMedia::Path(c.preset);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const Streams s = Discover(path);
    ASSERT_EQ(s.video.size(), 1) << s.error.toStdString();
    const TVideoData english = DescribeVideoMediaType(s.video[0], kEnglish);
    const TVideoData french = DescribeVideoMediaType(s.video[0], kFrench);
    ASSERT_TRUE(english.Valid);
    EXPECT_EQ(FormatLine(english), QString::fromUtf8(c.english)) << s.caps.toStdString();
    EXPECT_EQ(FormatLine(french), QString::fromUtf8(c.french));
    ASSERT_GE(s.audio.size(), 1);
    EXPECT_EQ(AudioFormatName(s.audio[0]), QString::fromLatin1(c.audio));
}

// The NTSC rows show the French comma; the two MPEG-2 files are expected with different aspects,
// 4x3 for the program stream and 16x9 for the transport stream.
INSTANTIATE_TEST_SUITE_P(
    MediaTypeFromCaps, RealVideoFiles,
    ::testing::Values(
        FileCase{TestMedia::Preset::DvPal4x3, "DV Type 2 - 720x576 - 25 fps", "DV Type 2 - 720x576 - 25 fps", "PCM"},
        FileCase{TestMedia::Preset::DvPal16x9, "DV Type 2 - 720x576 - 25 fps", "DV Type 2 - 720x576 - 25 fps", "PCM"},
        FileCase{TestMedia::Preset::DvNtsc4x3, "DV Type 2 - 720x480 - 29.97 fps", "DV Type 2 - 720x480 - 29,97 fps",
                 "PCM"},
        FileCase{TestMedia::Preset::DvNtsc16x9, "DV Type 2 - 720x480 - 29.97 fps", "DV Type 2 - 720x480 - 29,97 fps",
                 "PCM"},
        FileCase{TestMedia::Preset::DvPalAvi, "DV Type 2 - 720x576 - 25 fps", "DV Type 2 - 720x576 - 25 fps", "PCM"},
        FileCase{TestMedia::Preset::H264Mp4, "avc1 (4x3) - 320x240 - 25 fps", "avc1 (4x3) - 320x240 - 25 fps", "AAC"},
        FileCase{TestMedia::Preset::H264Mkv, "avc1 (4x3) - 320x240 - 25 fps", "avc1 (4x3) - 320x240 - 25 fps", "AC3"},
        FileCase{TestMedia::Preset::Mpeg2Ps, "MPEG2 (4x3) - 352x288 - 25 fps", "MPEG2 (4x3) - 352x288 - 25 fps",
                 "MPEG"},
        FileCase{TestMedia::Preset::Mpeg2Ts, "MPEG2 (16x9) - 352x288 - 25 fps", "MPEG2 (16x9) - 352x288 - 25 fps",
                 "MPEG"},
        FileCase{TestMedia::Preset::Mpeg4Avi, "XVID (4x3) - 320x240 - 25 fps", "XVID (4x3) - 320x240 - 25 fps", "MP3"},
        FileCase{TestMedia::Preset::Mpeg4Mp4, "mp4v (4x3) - 320x240 - 25 fps", "mp4v (4x3) - 320x240 - 25 fps", "AAC"},
        FileCase{TestMedia::Preset::MjpegAvi, "MJPG (4x3) - 320x240 - 25 fps", "MJPG (4x3) - 320x240 - 25 fps",
                 "PCM"}));

TEST(RealFiles, DvStreamsTakeTheDvAnalysisPath)
{
    // Both DV presets must map to the DV subtype with a plain video info block and no temporal
    // compression, and their audio to 48 kHz, 16-bit stereo.
    for (const auto preset : {TestMedia::Preset::DvPal16x9, TestMedia::Preset::DvNtsc4x3}) {
        const QString path = TestMedia::Path(preset);
        ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
        const Streams s = Discover(path);
        ASSERT_EQ(s.video.size(), 1) << s.error.toStdString();
        EXPECT_EQ(s.video[0].subtype, MEDIASUBTYPE_dvsd);
        EXPECT_EQ(s.video[0].formattype, FORMAT_VideoInfo);
        EXPECT_FALSE(s.video[0].bTemporalCompression);
        ASSERT_EQ(s.audio.size(), 1);
        WAVEFORMATEX wfx;
        ASSERT_TRUE(s.audio[0].ReadFormat(wfx));
        EXPECT_EQ(wfx.nSamplesPerSec, 48000u);
        EXPECT_EQ(wfx.nChannels, 2);
        EXPECT_EQ(wfx.wBitsPerSample, 16);
    }
}

struct AudioFileCase {
    TestMedia::AudioPreset preset;
    const char* name;
    // Expected sample rate; every file is also expected to be stereo.
    uint32_t rate;
};

class RealAudioFiles : public ::testing::TestWithParam<AudioFileCase> {};

// Audio-only files: exactly one audio stream and no video.
TEST_P(RealAudioFiles, AudioNames)
{
    const AudioFileCase& c = GetParam();
    const QString path = TestMedia::Path(c.preset);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const Streams s = Discover(path);
    ASSERT_EQ(s.audio.size(), 1) << s.error.toStdString();
    EXPECT_TRUE(s.video.isEmpty());
    EXPECT_EQ(AudioFormatName(s.audio[0]), QString::fromLatin1(c.name)) << s.caps.toStdString();
    WAVEFORMATEX wfx;
    ASSERT_TRUE(s.audio[0].ReadFormat(wfx));
    EXPECT_EQ(wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(wfx.nChannels, 2);
}

INSTANTIATE_TEST_SUITE_P(MediaTypeFromCaps, RealAudioFiles,
                         ::testing::Values(AudioFileCase{TestMedia::AudioPreset::PcmWav, "PCM", 48000},
                                           AudioFileCase{TestMedia::AudioPreset::Mp3, "MP3", 44100},
                                           AudioFileCase{TestMedia::AudioPreset::AacM4a, "AAC", 48000},
                                           AudioFileCase{TestMedia::AudioPreset::AacMka, "AAC", 48000},
                                           AudioFileCase{TestMedia::AudioPreset::Ac3, "AC3", 48000},
                                           AudioFileCase{TestMedia::AudioPreset::Mp2, "MPEG", 48000}));

TEST(RealFiles, TwoAudioTracks)
{
    const QString path = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const Streams s = Discover(path);
    ASSERT_EQ(s.video.size(), 1) << s.error.toStdString();
    // Audio records keep the sorted pad-name order, so AAC is expected first and AC3 second.
    ASSERT_EQ(s.audio.size(), 2);
    EXPECT_EQ(AudioFormatName(s.audio[0]), QStringLiteral("AAC"));
    EXPECT_EQ(AudioFormatName(s.audio[1]), QStringLiteral("AC3"));
}

}  // namespace
