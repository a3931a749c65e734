// GStreamer caps -> media-type record.
#include "platform/MediaTypeFromCaps.h"

#include <gst/gst.h>
#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <string>

#include <cstring>
#include <string_view>

namespace {

using std::string_view;

bool NameIs(const GstStructure* s, const char* name) { return gst_structure_has_name(s, name); }

bool NameStartsWith(const GstStructure* s, const char* prefix)
{
    return g_str_has_prefix(gst_structure_get_name(s), prefix);
}

// Accepts the field typed as int or as unsigned int; anything else (absent, a range, a list,
// another type) gives def.
int IntField(const GstStructure* s, const char* field, int def = 0)
{
    int v = def;
    if (gst_structure_get_int(s, field, &v))
        return v;
    guint u = 0;
    if (gst_structure_get_uint(s, field, &u))
        return int(u);
    return def;
}

// def when the field is absent or not a boolean.
bool BoolField(const GstStructure* s, const char* field, bool def = false)
{
    gboolean b = FALSE;
    return gst_structure_get_boolean(s, field, &b) ? bool(b) : def;
}

// The view points into the structure's own string and is valid only while the structure lives;
// empty when the field is absent or not a string.
string_view StringField(const GstStructure* s, const char* field)
{
    const char* v = gst_structure_get_string(s, field);
    return v ? string_view(v) : string_view();
}

// Fixed fraction of a field; false when absent, unfixed or not positive.
bool FractionField(const GstStructure* s, const char* field, int& num, int& den)
{
    if (!gst_structure_get_fraction(s, field, &num, &den))
        return false;
    return num > 0 && den > 0;
}

// Bytes of a buffer field (codec_data), mapped for reading.
struct CodecData {
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
    bool mapped = false;

    // Leaves mapped false, so data() is null and size() 0, when the field is missing, is not a
    // buffer or cannot be mapped; callers test data() and need no other check.
    CodecData(const GstStructure* s, const char* field = "codec_data")
    {
        const GValue* v = gst_structure_get_value(s, field);
        if (v && G_VALUE_HOLDS(v, GST_TYPE_BUFFER)) {
            // gst_value_get_buffer takes no reference: the buffer belongs to the structure, which
            // must outlive this object.
            buffer = gst_value_get_buffer(v);
            if (buffer)
                mapped = gst_buffer_map(buffer, &map, GST_MAP_READ);
        }
    }
    // Unmaps only what was mapped; the buffer itself is not released, as no reference was taken.
    ~CodecData()
    {
        if (mapped)
            gst_buffer_unmap(buffer, &map);
    }
    // Not copyable: two copies would unmap the same mapping twice.
    CodecData(const CodecData&) = delete;
    CodecData& operator=(const CodecData&) = delete;

    const uint8_t* data() const { return mapped ? map.data : nullptr; }
    size_t size() const { return mapped ? map.size : 0; }
};

// Frame duration in 100-ns units from the framerate field, rounded; 0 when
// the rate is unknown or variable (0/1).
int64_t FrameDuration(const GstStructure* s)
{
    // A framerate of 25/1 gives 10 000 000 x 1 / 25 = 400 000; 30000/1001 gives 333 666.67,
    // rounded to 333 667; 0/1 fails FractionField and gives 0.
    int n = 0, d = 0;
    if (!FractionField(s, "framerate", n, d))
        return 0;
    return int64_t(gst_util_uint64_scale_int_round(10'000'000, d, n));
}

// Picture aspect width x PAR-numerator : height x PAR-denominator, as the
// stream states it (not reduced: 704x480 square pixels is 704:480).
void PictureAspect(const GstStructure* s, int width, int height, uint32_t& x, uint32_t& y)
{
    x = y = 0;
    if (width <= 0 || height <= 0)
        return;
    // Square pixels when the stream gives no usable pixel-aspect-ratio.
    int pn = 1, pd = 1;
    if (!FractionField(s, "pixel-aspect-ratio", pn, pd))
        pn = pd = 1;
    // 720x576 with 16/15 gives 11 520 : 8 640, which already fits and is kept as is.
    uint64_t ax = uint64_t(width) * uint64_t(pn);
    uint64_t ay = uint64_t(height) * uint64_t(pd);
    // Both terms are halved together, rounding up, until each is at most 8 388 607; the ratio
    // stays close: 10 000 000 : 6 000 000 becomes 5 000 000 : 3 000 000.
    while (ax > 0xFFFFFFu / 2 || ay > 0xFFFFFFu / 2) {  // keep within 32 bits with room
        ax = (ax + 1) / 2;
        ay = (ay + 1) / 2;
    }
    x = uint32_t(ax);
    y = uint32_t(ay);
}

// Unsigned bitrate first; a signed one counts only when positive; 0 means unknown.
uint32_t Bitrate(const GstStructure* s)
{
    guint v = 0;
    if (gst_structure_get_uint(s, "bitrate", &v))
        return v;
    int i = 0;
    if (gst_structure_get_int(s, "bitrate", &i) && i > 0)
        return uint32_t(i);
    return 0;
}

// Progressive streams and caps without interlace-mode count as not interlaced.
bool Interlaced(const GstStructure* s)
{
    const string_view mode = StringField(s, "interlace-mode");
    return mode == "interleaved" || mode == "mixed" || mode == "fields" || mode == "alternate";
}

// Video fields read once for every video filler; each is 0 (or false) when the caps do not give
// it.
struct VideoBasics {
    int width = 0;
    int height = 0;
    int64_t frameDuration = 0;
    uint32_t aspectX = 0;
    uint32_t aspectY = 0;
    uint32_t bitRate = 0;
    bool interlaced = false;
};

VideoBasics ReadVideoBasics(const GstStructure* s)
{
    VideoBasics b;
    b.width = IntField(s, "width");
    b.height = IntField(s, "height");
    b.frameDuration = FrameDuration(s);
    PictureAspect(s, b.width, b.height, b.aspectX, b.aspectY);
    b.bitRate = Bitrate(s);
    b.interlaced = Interlaced(s);
    return b;
}

// Only width, height, bit count, compression and image size are set here.
BITMAPINFOHEADER MakeBitmapHeader(const VideoBasics& b, uint32_t compression, uint16_t bitCount, uint32_t sizeImage)
{
    BITMAPINFOHEADER h;
    h.biWidth = b.width;
    h.biHeight = b.height;
    h.biBitCount = bitCount;
    h.biCompression = compression;
    h.biSizeImage = sizeImage;
    return h;
}

// Source and target rectangles both cover the whole picture; bit rate and frame duration come from
// the caps, 0 when unknown.
VIDEOINFOHEADER MakeVideoInfo(const VideoBasics& b, uint32_t compression, uint16_t bitCount, uint32_t sizeImage)
{
    VIDEOINFOHEADER v;
    v.rcSource = {0, 0, b.width, b.height};
    v.rcTarget = v.rcSource;
    v.dwBitRate = b.bitRate;
    v.AvgTimePerFrame = b.frameDuration;
    v.bmiHeader = MakeBitmapHeader(b, compression, bitCount, sizeImage);
    return v;
}

// As MakeVideoInfo, adding the interlace flag and the picture aspect computed by PictureAspect.
VIDEOINFOHEADER2 MakeVideoInfo2(const VideoBasics& b, uint32_t compression, uint16_t bitCount, uint32_t sizeImage)
{
    VIDEOINFOHEADER2 v;
    v.rcSource = {0, 0, b.width, b.height};
    v.rcTarget = v.rcSource;
    v.dwBitRate = b.bitRate;
    v.AvgTimePerFrame = b.frameDuration;
    v.dwInterlaceFlags = b.interlaced ? AMINTERLACE_IsInterlaced : 0;
    v.dwPictAspectRatioX = b.aspectX;
    v.dwPictAspectRatioY = b.aspectY;
    v.bmiHeader = MakeBitmapHeader(b, compression, bitCount, sizeImage);
    return v;
}

// MPEG2VIDEOINFO followed by `seq` (its sequence-header bytes).
void SetMpeg2VideoFormat(TMediaType& mt, const VIDEOINFOHEADER2& hdr, uint32_t profile, uint32_t level,
                         uint32_t flags, const std::vector<uint8_t>& seq)
{
    MPEG2VIDEOINFO info;
    info.hdr = hdr;
    info.dwProfile = profile;
    info.dwLevel = level;
    info.dwFlags = flags;
    info.cbSequenceHeader = uint32_t(seq.size());
    // The sequence bytes start at the dwSequenceHeader field itself, so the record is sized for
    // whichever is longer: the whole structure, or everything up to that field plus the bytes; the
    // rest stays zero.
    constexpr size_t headerStart = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    mt.formattype = FORMAT_MPEG2Video;
    mt.Format.assign(std::max(sizeof(MPEG2VIDEOINFO), headerStart + seq.size()), 0);
    // The structure is copied first and the bytes after it, so the bytes overwrite the structure's
    // own dwSequenceHeader field rather than the other way round.
    std::memcpy(mt.Format.data(), &info, sizeof(info));
    if (!seq.empty())
        std::memcpy(mt.Format.data() + headerStart, seq.data(), seq.size());
}

// Same layout rule as SetMpeg2VideoFormat, with bSequenceHeader as the start of the bytes.
void SetMpeg1VideoFormat(TMediaType& mt, const VIDEOINFOHEADER& hdr, const std::vector<uint8_t>& seq)
{
    MPEG1VIDEOINFO info;
    info.hdr = hdr;
    info.cbSequenceHeader = uint32_t(seq.size());
    constexpr size_t headerStart = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    mt.formattype = FORMAT_MPEGVideo;
    mt.Format.assign(std::max(sizeof(MPEG1VIDEOINFO), headerStart + seq.size()), 0);
    std::memcpy(mt.Format.data(), &info, sizeof(info));
    if (!seq.empty())
        std::memcpy(mt.Format.data() + headerStart, seq.data(), seq.size());
}

// Copies the codec_data bytes out so the mapping is released before returning; empty when there is
// none.
std::vector<uint8_t> CodecBytes(const GstStructure* s)
{
    CodecData cd(s);
    if (!cd.data())
        return {};
    return std::vector<uint8_t>(cd.data(), cd.data() + cd.size());
}

// Parameter sets of an avcC record as 2-byte-length-prefixed units, and the
// NAL length size. Bounded by the record's size; a truncated record yields
// what was complete.
std::vector<uint8_t> AvcParameterSets(const std::vector<uint8_t>& avcc, uint32_t& nalLengthSize)
{
    std::vector<uint8_t> out;
    nalLengthSize = 4;
    // A record shorter than 7 bytes or whose first byte is not 1 yields no units and the default
    // length size of 4.
    if (avcc.size() < 7 || avcc[0] != 1)
        return out;
    // The low two bits of byte 4 hold the length size minus one: 0xFF gives 4, 0xFD gives 2.
    nalLengthSize = (avcc[4] & 3) + 1;
    size_t pos = 5;
    // Two groups follow from byte 5: the first count uses only the low five bits of its byte, the
    // second the whole byte; each unit is a 2-byte big-endian length and then that many bytes.
    for (int group = 0; group < 2 && pos < avcc.size(); ++group) {
        const int count = group == 0 ? (avcc[pos] & 0x1F) : avcc[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > avcc.size())
                return out;
            const size_t len = (size_t(avcc[pos]) << 8) | avcc[pos + 1];
            if (pos + 2 + len > avcc.size())
                return out;
            // Each unit is kept with its 2-byte length prefix, so the units stay separable in the
            // output.
            out.insert(out.end(), avcc.begin() + pos, avcc.begin() + pos + 2 + len);
            pos += 2 + len;
        }
    }
    return out;
}

// Profile names to profile numbers; each intra variant maps to the number of its base profile, and
// unknown or absent names give 0.
uint32_t H264Profile(string_view p)
{
    if (p == "baseline" || p == "constrained-baseline")
        return 66;
    if (p == "main")
        return 77;
    if (p == "extended")
        return 88;
    if (p == "high")
        return 100;
    if (p == "high-10" || p == "high-10-intra")
        return 110;
    if (p == "high-4:2:2" || p == "high-4:2:2-intra")
        return 122;
    if (p == "high-4:4:4" || p == "high-4:4:4-intra")
        return 244;
    return 0;
}

// An absent level gives 0 and the special 1b gives 9; only the first digit after the point is
// read, so 5.2 gives 52.
uint32_t H264Level(string_view l)
{
    if (l.empty())
        return 0;
    if (l == "1b")
        return 9;
    // "3.1" -> 31, "4" -> 40
    uint32_t major = 0, minor = 0;
    size_t i = 0;
    while (i < l.size() && l[i] >= '0' && l[i] <= '9')
        major = major * 10 + uint32_t(l[i++] - '0');
    if (i < l.size() && l[i] == '.' && i + 1 < l.size() && l[i + 1] >= '0' && l[i + 1] <= '9')
        minor = uint32_t(l[i + 1] - '0');
    return major * 10 + minor;
}

// AM_MPEG2Profile / AM_MPEG2Level values.
uint32_t Mpeg2Profile(string_view p)
{
    // "4:2:2" shares the number of "high"; unknown names give 0, as do unknown levels below.
    if (p == "simple")
        return 1;
    if (p == "main")
        return 2;
    if (p == "snr")
        return 3;
    if (p == "spatial")
        return 4;
    if (p == "high" || p == "4:2:2")
        return 5;
    return 0;
}

uint32_t Mpeg2Level(string_view l)
{
    if (l == "low")
        return 1;
    if (l == "main")
        return 2;
    if (l == "high-1440")
        return 3;
    if (l == "high")
        return 4;
    return 0;
}

bool FillDV(const GstStructure* s, TMediaType& mt)
{
    VideoBasics b = ReadVideoBasics(s);
    // A DV stream without size: 625/50 at 25 frames per second, else 525/60.
    const bool is525 = b.height == 480 || (b.height == 0 && b.frameDuration > 0 && b.frameDuration < 400000);
    if (b.width <= 0)
        b.width = 720;
    if (b.height <= 0)
        b.height = is525 ? 480 : 576;
    if (b.frameDuration <= 0)
        b.frameDuration = is525 ? 333667 : 400000;
    // DV is always treated as interlaced, whatever the caps say.
    b.interlaced = true;
    // Bytes per DV frame; a missing bit rate follows from it: 144 000 x 8 x 10 000 000 / 400 000 =
    // 28 800 000 bits per second for 625 lines.
    const uint32_t frameSize = is525 ? 120000 : 144000;
    if (b.bitRate == 0)
        b.bitRate = uint32_t(int64_t(frameSize) * 8 * 10'000'000 / b.frameDuration);

    // A system stream gets the Interleaved major type with an empty DVINFO and no picture header.
    if (BoolField(s, "systemstream", false)) {
        mt.majortype = MEDIATYPE_Interleaved;
        mt.subtype = MEDIASUBTYPE_dvsd;
        mt.bFixedSizeSamples = true;
        mt.bTemporalCompression = false;
        mt.lSampleSize = frameSize;
        mt.SetFormat(FORMAT_DvInfo, DVINFO{});
        return true;
    }
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_dvsd;
    mt.bFixedSizeSamples = true;
    mt.bTemporalCompression = false;
    mt.lSampleSize = frameSize;
    // Elementary DV video: a VIDEOINFOHEADER with the dvsd code, 24 bits and one frame per sample.
    mt.SetFormat(FORMAT_VideoInfo, MakeVideoInfo(b, MakeFourCC('d', 'v', 's', 'd'), 24, frameSize));
    return true;
}

// Raw video: subtype and bit count of a GStreamer video format.
bool RawVideoSubtype(string_view format, TGuid& subtype, uint32_t& compression, uint16_t& bits)
{
    struct Entry {
        const char* name;
        const TGuid* subtype;
        uint32_t compression;
        uint16_t bits;
    };
    static const Entry table[] = {
        {"BGRx", &MEDIASUBTYPE_RGB32, 0, 32},
        {"BGRA", &MEDIASUBTYPE_RGB32, 0, 32},
        {"BGR", &MEDIASUBTYPE_RGB24, 0, 24},
        {"RGB16", &MEDIASUBTYPE_RGB565, 3, 16},
        {"RGB15", &MEDIASUBTYPE_RGB555, 0, 16},
        {"GRAY8", &MEDIASUBTYPE_RGB8, 0, 8},
        {"I420", &MEDIASUBTYPE_I420, MakeFourCC('I', '4', '2', '0'), 12},
        {"YV12", &MEDIASUBTYPE_YV12, MakeFourCC('Y', 'V', '1', '2'), 12},
        {"NV12", &MEDIASUBTYPE_NV12, MakeFourCC('N', 'V', '1', '2'), 12},
        {"YUY2", &MEDIASUBTYPE_YUY2, MakeFourCC('Y', 'U', 'Y', '2'), 16},
        {"UYVY", &MEDIASUBTYPE_UYVY, MakeFourCC('U', 'Y', 'V', 'Y'), 16},
    };
    // Known names take the table's subtype, compression and bit count; others go through
    // GStreamer's format description below.
    for (const Entry& e : table) {
        if (format == e.name) {
            subtype = *e.subtype;
            compression = e.compression;
            bits = e.bits;
            return true;
        }
    }
    if (format.empty())
        return false;
    const GstVideoFormat f = gst_video_format_from_string(std::string(format).c_str());
    if (f == GST_VIDEO_FORMAT_UNKNOWN)
        return false;
    const GstVideoFormatInfo* info = gst_video_format_get_info(f);
    // Formats without a four-character code are refused, and the caller then treats the picture as
    // an unknown codec.
    const guint32 code = gst_video_format_to_fourcc(f);
    if (code == 0 || !info)
        return false;
    subtype = TGuid::FromFourCC(code);
    compression = code;
    // Bits are summed in quarters to keep chroma subsampling exact in integers: 8-bit 4:2:0 gives
    // 32 + 8 + 8 = 48 quarters, 12 bits; 8-bit 4:2:2 gives 32 + 16 + 16 = 64, 16 bits.
    int total = 0;
    for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(info); ++c) {
        const int depth = GST_VIDEO_FORMAT_INFO_DEPTH(info, c);
        const int w = c == 0 ? 1 : (1 << GST_VIDEO_FORMAT_INFO_W_SUB(info, c));
        const int h = c == 0 ? 1 : (1 << GST_VIDEO_FORMAT_INFO_H_SUB(info, c));
        total += depth * 4 / (w * h);
    }
    bits = uint16_t(total / 4);
    return true;
}

// Declared ahead because FillRawVideo falls back to it.
void FillCompressedVideo2(const GstStructure* s, TMediaType& mt, uint32_t code, bool temporal);

bool FillRawVideo(const GstStructure* s, TMediaType& mt)
{
    const VideoBasics b = ReadVideoBasics(s);
    TGuid subtype;
    uint32_t compression = 0;
    uint16_t bits = 0;
    // An unrecognised raw format becomes an unknown-codec video type without subtype or code,
    // still marked as having fixed-size samples.
    if (!RawVideoSubtype(StringField(s, "format"), subtype, compression, bits)) {
        FillCompressedVideo2(s, mt, 0, false);
        mt.bFixedSizeSamples = true;
        return true;
    }
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = true;
    mt.bTemporalCompression = false;
    // Sample size is one picture: 1920x1080 I420 gives 1920 x 1080 x 12 / 8 = 3 110 400 bytes; a
    // size beyond 32 bits is recorded as 0.
    const uint64_t size = uint64_t(std::max(b.width, 0)) * uint64_t(std::max(b.height, 0)) * bits / 8;
    mt.lSampleSize = size > 0xFFFFFFFFu ? 0 : uint32_t(size);
    mt.SetFormat(FORMAT_VideoInfo2, MakeVideoInfo2(b, compression, bits, mt.lSampleSize));
    return true;
}

// Compressed video carried in a VIDEOINFOHEADER2 with the codec data after it.
void FillCompressedVideo2(const GstStructure* s, TMediaType& mt, uint32_t code, bool temporal)
{
    const VideoBasics b = ReadVideoBasics(s);
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = code ? TGuid::FromFourCC(code) : TGuid();
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = temporal;
    mt.lSampleSize = 0;
    const std::vector<uint8_t> extra = CodecBytes(s);
    if (code == 0) {
        // Unknown codec: no code and no aspect, so the codec text is four
        // blanks and the format line shows the size alone.
        mt.SetFormat(FORMAT_VideoInfo, MakeVideoInfo(b, 0, 24, 0), extra.data(), extra.size());
        return;
    }
    mt.SetFormat(FORMAT_VideoInfo2, MakeVideoInfo2(b, code, 24, 0), extra.data(), extra.size());
}

bool FillH264(const GstStructure* s, TMediaType& mt)
{
    const VideoBasics b = ReadVideoBasics(s);
    const string_view format = StringField(s, "stream-format");
    // avc and avc3 carry length-prefixed NAL units with an avcC record; anything else, absent
    // included, is taken as byte-stream with the H264 code.
    const bool avc = format == "avc" || format == "avc3";
    const uint32_t code = avc ? MakeFourCC('a', 'v', 'c', '1') : MakeFourCC('H', '2', '6', '4');
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = TGuid::FromFourCC(code);
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = true;
    mt.lSampleSize = 0;
    uint32_t nalLength = 0;
    std::vector<uint8_t> seq;
    // Parameter sets are taken only from the avcC record; a byte-stream type gets an empty
    // sequence header.
    if (avc)
        seq = AvcParameterSets(CodecBytes(s), nalLength);
    // dwFlags holds the NAL length size for avc streams and 0 for byte-stream.
    SetMpeg2VideoFormat(mt, MakeVideoInfo2(b, code, 24, 0), H264Profile(StringField(s, "profile")),
                        H264Level(StringField(s, "level")), avc ? nalLength : 0, seq);
    return true;
}

bool FillH265(const GstStructure* s, TMediaType& mt)
{
    const VideoBasics b = ReadVideoBasics(s);
    const string_view format = StringField(s, "stream-format");
    // HEVC unless the stream-format names hvc1 or hev1; the whole codec_data is passed unparsed as
    // the sequence bytes.
    uint32_t code = MakeFourCC('H', 'E', 'V', 'C');
    if (format == "hvc1")
        code = MakeFourCC('h', 'v', 'c', '1');
    else if (format == "hev1")
        code = MakeFourCC('h', 'e', 'v', '1');
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = TGuid::FromFourCC(code);
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = true;
    mt.lSampleSize = 0;
    SetMpeg2VideoFormat(mt, MakeVideoInfo2(b, code, 24, 0), 0, 0, 0, CodecBytes(s));
    return true;
}

// The four-character code the file gives the stream (a "fourcc" field, as
// text or as a number), or 0.
uint32_t FileFourCC(const GstStructure* s)
{
    // A four-letter text wins; otherwise the field as an unsigned, then as a signed number;
    // anything else gives 0.
    const string_view text = StringField(s, "fourcc");
    if (text.size() == 4)
        return MakeFourCC(text[0], text[1], text[2], text[3]);
    guint code = 0;
    if (gst_structure_get_uint(s, "fourcc", &code))
        return code;
    int signedCode = 0;
    if (gst_structure_get_int(s, "fourcc", &signedCode))
        return uint32_t(signedCode);
    return 0;
}

bool FillMpegVideo(const GstStructure* s, TMediaType& mt)
{
    // A missing mpegversion counts as 1.
    const int version = IntField(s, "mpegversion", 1);
    const VideoBasics b = ReadVideoBasics(s);
    mt.majortype = MEDIATYPE_Video;
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = true;
    mt.lSampleSize = 0;
    // Version 1 uses MPEG1VIDEOINFO, 2 MPEG2VIDEOINFO with profile and level, 4 a VIDEOINFOHEADER2
    // with the file's code or mp4v, any other version an unknown-codec record.
    if (version == 1) {
        mt.subtype = MEDIASUBTYPE_MPEG1Payload;
        SetMpeg1VideoFormat(mt, MakeVideoInfo(b, 0, 24, 0), CodecBytes(s));
        return true;
    }
    if (version == 2) {
        mt.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
        SetMpeg2VideoFormat(mt, MakeVideoInfo2(b, 0, 24, 0), Mpeg2Profile(StringField(s, "profile")),
                            Mpeg2Level(StringField(s, "level")), 0, CodecBytes(s));
        return true;
    }
    if (version == 4) {
        const uint32_t code = FileFourCC(s);
        FillCompressedVideo2(s, mt, code ? code : MakeFourCC('m', 'p', '4', 'v'), true);
        return true;
    }
    FillCompressedVideo2(s, mt, 0, true);
    return true;
}

// Other compressed video: four-character code by caps name.
uint32_t VideoFourCC(const GstStructure* s, bool& temporal)
{
    // temporal starts true and is cleared only for intra-only codes and for an unknown name.
    temporal = true;
    if (NameIs(s, "image/jpeg")) {
        temporal = false;
        return MakeFourCC('M', 'J', 'P', 'G');
    }
    if (NameIs(s, "video/x-xvid"))
        return MakeFourCC('X', 'V', 'I', 'D');
    if (NameIs(s, "video/x-divx")) {
        // A missing divxversion counts as 4, giving DIVX; a missing msmpegversion counts as 43,
        // giving MP43.
        switch (IntField(s, "divxversion", 4)) {
        case 3:
            return MakeFourCC('D', 'I', 'V', '3');
        case 5:
            return MakeFourCC('D', 'X', '5', '0');
        default:
            return MakeFourCC('D', 'I', 'V', 'X');
        }
    }
    if (NameIs(s, "video/x-msmpeg")) {
        switch (IntField(s, "msmpegversion", 43)) {
        case 41:
            return MakeFourCC('M', 'P', 'G', '4');
        case 42:
            return MakeFourCC('M', 'P', '4', '2');
        default:
            return MakeFourCC('M', 'P', '4', '3');
        }
    }
    if (NameIs(s, "video/x-h263"))
        return MakeFourCC('H', '2', '6', '3');
    if (NameIs(s, "video/x-vp8"))
        return MakeFourCC('V', 'P', '8', '0');
    if (NameIs(s, "video/x-vp9"))
        return MakeFourCC('V', 'P', '9', '0');
    if (NameIs(s, "video/x-av1"))
        return MakeFourCC('A', 'V', '0', '1');
    if (NameIs(s, "video/x-theora"))
        return MakeFourCC('T', 'H', 'E', 'O');
    if (NameIs(s, "video/x-wmv")) {
        const string_view format = StringField(s, "format");
        // A four-letter format field is used as the code itself, before wmvversion is looked at; a
        // missing version counts as 3.
        if (format.size() == 4)
            return MakeFourCC(format[0], format[1], format[2], format[3]);
        switch (IntField(s, "wmvversion", 3)) {
        case 1:
            return MakeFourCC('W', 'M', 'V', '1');
        case 2:
            return MakeFourCC('W', 'M', 'V', '2');
        default:
            return MakeFourCC('W', 'M', 'V', '3');
        }
    }
    if (NameIs(s, "video/x-huffyuv")) {
        temporal = false;
        return MakeFourCC('H', 'F', 'Y', 'U');
    }
    if (NameIs(s, "video/x-ffv")) {
        temporal = false;
        return MakeFourCC('F', 'F', 'V', '1');
    }
    if (NameIs(s, "video/x-prores")) {
        temporal = false;
        return MakeFourCC('a', 'p', 'c', 'n');
    }
    if (NameIs(s, "video/x-cinepak"))
        return MakeFourCC('c', 'v', 'i', 'd');
    if (NameIs(s, "video/x-flash-video"))
        return MakeFourCC('F', 'L', 'V', '1');
    if (NameIs(s, "video/x-svq")) {
        return IntField(s, "svqversion", 3) == 1 ? MakeFourCC('S', 'V', 'Q', '1') : MakeFourCC('S', 'V', 'Q', '3');
    }
    if (NameIs(s, "video/x-indeo"))
        return MakeFourCC('I', 'V', '5', '0');
    if (NameIs(s, "video/x-dirac"))
        return MakeFourCC('d', 'r', 'a', 'c');
    // Unknown name: code 0, so the caller builds a type with neither subtype nor code, unless
    // FileFourCC supplies one.
    temporal = false;
    return 0;
}

// ---------------------------------------------------------------------------
// Audio

struct WaveAudio {
    uint16_t tag = 0;
    TGuid subtype;
    uint16_t bits = 0;  // container bits per sample, 0 for compressed audio
    // True only for audio/x-raw, whose samples have a fixed size.
    bool raw = false;
};

bool RawAudio(const GstStructure* s, WaveAudio& w)
{
    const string_view format = StringField(s, "format");
    if (format.empty())
        return false;
    // The format name is parsed by GStreamer's audio library; an unknown name fails, and FillAudio
    // then describes the caps as tagless audio.
    const GstAudioFormat f = gst_audio_format_from_string(std::string(format).c_str());
    if (f == GST_AUDIO_FORMAT_UNKNOWN)
        return false;
    const GstAudioFormatInfo* info = gst_audio_format_get_info(f);
    if (!info)
        return false;
    const bool isFloat = GST_AUDIO_FORMAT_INFO_IS_FLOAT(info);
    w.tag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    w.subtype = TGuid::FromFourCC(w.tag);
    // Container width, not depth: S24_32LE gives 32.
    w.bits = uint16_t(GST_AUDIO_FORMAT_INFO_WIDTH(info));
    w.raw = true;
    return true;
}

bool WaveAudioOf(const GstStructure* s, WaveAudio& w)
{
    // True in every case except raw audio with an unusable format; unknown names still yield a
    // tagless record with a null subtype.
    if (NameIs(s, "audio/x-raw"))
        return RawAudio(s, w);
    if (NameIs(s, "audio/mpeg")) {
        // mpegversion 1 with layer 3 (the default) is MP3, other layers MPEG; any other version is
        // AAC.
        const int version = IntField(s, "mpegversion", 1);
        if (version == 1) {
            if (IntField(s, "layer", 3) == 3) {
                w.tag = WAVE_FORMAT_MPEGLAYER3;
                w.subtype = MEDIASUBTYPE_MP3;
            } else {
                w.tag = WAVE_FORMAT_MPEG;
                w.subtype = MEDIASUBTYPE_MPEG1AudioPayload;
            }
        } else {
            w.tag = WAVE_FORMAT_AAC;
            w.subtype = MEDIASUBTYPE_RAW_AAC1;
        }
        return true;
    }
    if (NameIs(s, "audio/x-ac3") || NameIs(s, "audio/ac3") || NameIs(s, "audio/x-private1-ac3")) {
        w.tag = WAVE_FORMAT_AC3;
        w.subtype = MEDIASUBTYPE_DOLBY_AC3;
        return true;
    }
    if (NameIs(s, "audio/x-eac3")) {
        w.tag = 0;
        w.subtype = TGuid::FromFourCC(MakeFourCC('E', 'A', 'C', '3'));
        return true;
    }
    if (NameIs(s, "audio/x-dts") || NameIs(s, "audio/x-private1-dts")) {
        w.tag = WAVE_FORMAT_DTS;
        w.subtype = MEDIASUBTYPE_DTS;
        return true;
    }
    if (NameIs(s, "audio/x-lpcm") || NameIs(s, "audio/x-private1-lpcm")) {
        w.tag = 0;
        w.subtype = MEDIASUBTYPE_DVD_LPCM_AUDIO;
        // LPCM keeps its sample width (16 when absent) but no tag.
        w.bits = uint16_t(IntField(s, "width", 16));
        return true;
    }
    if (NameIs(s, "audio/x-vorbis")) {
        w.tag = WAVE_FORMAT_VORBIS1;
        w.subtype = TGuid::FromFourCC(WAVE_FORMAT_VORBIS1);
        return true;
    }
    if (NameIs(s, "audio/x-opus")) {
        w.tag = 0x704F;
        w.subtype = TGuid::FromFourCC(MakeFourCC('O', 'p', 'u', 's'));
        return true;
    }
    if (NameIs(s, "audio/x-flac")) {
        w.tag = 0xF1AC;
        w.subtype = TGuid::FromFourCC(MakeFourCC('f', 'L', 'a', 'C'));
        return true;
    }
    if (NameIs(s, "audio/x-alaw") || NameIs(s, "audio/x-mulaw")) {
        w.tag = NameIs(s, "audio/x-alaw") ? WAVE_FORMAT_ALAW : WAVE_FORMAT_MULAW;
        w.subtype = TGuid::FromFourCC(w.tag);
        w.bits = 8;
        return true;
    }
    if (NameIs(s, "audio/x-wma")) {
        const int version = IntField(s, "wmaversion", 2);
        // wmaversion, 2 when absent, is clamped to 1..4 and added to 0x0160 - 1: version 2 gives
        // 0x0161.
        w.tag = uint16_t(0x0160 + std::clamp(version, 1, 4) - 1);
        w.subtype = TGuid::FromFourCC(w.tag);
        return true;
    }
    if (NameIs(s, "audio/x-adpcm")) {
        const string_view layout = StringField(s, "layout");
        w.tag = layout == "microsoft" ? 0x0002 : layout == "g726" ? 0x0064 : 0x0011;
        w.subtype = TGuid::FromFourCC(w.tag);
        return true;
    }
    if (NameIs(s, "audio/x-gsm")) {
        w.tag = 0x0031;
        w.subtype = TGuid::FromFourCC(w.tag);
        return true;
    }
    if (NameIs(s, "audio/AMR")) {
        w.tag = 0x7A21;
        w.subtype = TGuid::FromFourCC(w.tag);
        return true;
    }
    // Unknown audio: the major type alone.
    w.tag = 0;
    w.subtype = TGuid();
    return true;
}

bool FillAudio(const GstStructure* s, TMediaType& mt)
{
    WaveAudio w;
    if (!WaveAudioOf(s, w)) {
        w = WaveAudio();
    }
    // Channels are clamped into 16 bits and a negative rate to 0; either is 0 when the caps give
    // none.
    const int channels = std::clamp(IntField(s, "channels", 0), 0, 0xFFFF);
    const int rate = std::max(IntField(s, "rate", 0), 0);
    WAVEFORMATEX wfx;
    wfx.wFormatTag = w.tag;
    wfx.nChannels = uint16_t(channels);
    wfx.nSamplesPerSec = uint32_t(rate);
    wfx.wBitsPerSample = w.bits;
    // Formats with a known width and channels: 2 channels of 16 bits give a 4-byte block, and at
    // 48 000 Hz 192 000 bytes per second.
    if (w.bits > 0 && channels > 0) {
        wfx.nBlockAlign = uint16_t(std::min(channels * w.bits / 8, 0xFFFF));
        wfx.nAvgBytesPerSec = uint32_t(std::min<uint64_t>(uint64_t(rate) * wfx.nBlockAlign, 0xFFFFFFFFu));
    } else {
        // Compressed or incomplete formats: 1-byte blocks and the byte rate from bitrate, 128 000
        // bits giving 16 000, or 0 when unknown.
        wfx.nBlockAlign = 1;
        wfx.nAvgBytesPerSec = Bitrate(s) / 8;
    }
    std::vector<uint8_t> extra = CodecBytes(s);
    // cbSize has 16 bits, so codec data longer than 65 535 bytes is dropped entirely rather than
    // cut.
    if (extra.size() > 0xFFFF)
        extra.clear();
    wfx.cbSize = uint16_t(extra.size());

    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = w.subtype;
    mt.bFixedSizeSamples = w.raw;
    mt.bTemporalCompression = false;
    // Only raw audio has a fixed sample size, one block of all channels.
    mt.lSampleSize = w.raw ? wfx.nBlockAlign : 0;
    mt.SetFormat(FORMAT_WaveFormatEx, wfx, extra.data(), extra.size());
    return true;
}

// ---------------------------------------------------------------------------
// Subtitles and byte streams

bool IsSubtitle(const GstStructure* s)
{
    // Any text/, subpicture/ or subtitle/ name is a subtitle, plus the listed application/ names,
    // which would otherwise fall to the byte-stream type.
    return NameStartsWith(s, "text/") || NameStartsWith(s, "subpicture/") || NameStartsWith(s, "subtitle/")
        || NameIs(s, "application/x-ssa") || NameIs(s, "application/x-ass") || NameIs(s, "application/x-usf")
        || NameIs(s, "application/x-subtitle") || NameIs(s, "application/x-subtitle-sami")
        || NameIs(s, "application/x-subtitle-tmplayer") || NameIs(s, "application/x-subtitle-mpl2")
        || NameIs(s, "application/x-subtitle-dks") || NameIs(s, "application/x-subtitle-qttext")
        || NameIs(s, "application/x-subtitle-vtt") || NameIs(s, "application/x-teletext")
        || NameIs(s, "application/x-kate") || NameIs(s, "application/ttml+xml");
}

bool IsContainer(const GstStructure* s)
{
    // Container and tag formats are byte streams to be split; application/octet-stream is counted
    // among them.
    static const char* const names[] = {
        "video/quicktime", "video/x-msvideo", "video/x-matroska", "video/webm", "video/mpegts",
        "video/x-flv", "video/x-ms-asf", "video/ogg", "audio/ogg", "application/ogg", "application/x-ogg",
        "audio/x-wav", "audio/x-rf64", "audio/x-aiff", "audio/x-m4a", "application/x-3gp", "application/mxf",
        "video/x-mxf", "application/vnd.rn-realmedia", "video/x-ivf", "application/x-id3",
        "application/x-apetag", "application/octet-stream", "audio/x-matroska", "video/x-matroska-3d",
        "video/x-nuv", "video/x-cdxa", "video/x-fli", "application/x-yuv4mpeg",
    };
    for (const char* n : names)
        if (NameIs(s, n))
            return true;
    // MPEG video is a container only as a system stream; elementary MPEG video stays video.
    if (NameIs(s, "video/mpeg") && BoolField(s, "systemstream", false))
        return true;
    return false;
}

// Subtype of a byte stream by container; other containers get a null subtype.
TGuid StreamSubtype(const GstStructure* s)
{
    static constexpr TGuid MEDIASUBTYPE_WAVE{0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    if (NameIs(s, "video/mpegts"))
        return MEDIASUBTYPE_MPEG2_TRANSPORT;
    // video/mpeg here is a system stream: version 1 (the default) is MPEG-1 system, any other
    // MPEG-2 program.
    if (NameIs(s, "video/mpeg"))
        return IntField(s, "mpegversion", 1) == 1 ? MEDIASUBTYPE_MPEG1System : MEDIASUBTYPE_MPEG2_PROGRAM;
    if (NameIs(s, "video/x-msvideo"))
        return MEDIASUBTYPE_Avi;
    if (NameIs(s, "audio/x-wav"))
        return MEDIASUBTYPE_WAVE;
    return TGuid();
}

}  // namespace

TGuid MajorTypeFromStructure(const GstStructure* s)
{
    if (!s)
        return TGuid();
    // DV comes first: its systemstream flag decides between interleaved and video, which the
    // prefix rules below cannot tell.
    if (NameIs(s, "video/x-dv"))
        return BoolField(s, "systemstream", false) ? MEDIATYPE_Interleaved : MEDIATYPE_Video;
    // Containers are tested before the prefix rules, since names such as video/quicktime would
    // otherwise be taken as video; subtitles precede application/ for the same reason.
    if (IsContainer(s))
        return MEDIATYPE_Stream;
    if (IsSubtitle(s))
        return MEDIATYPE_Subtitle;
    if (NameStartsWith(s, "video/") || NameStartsWith(s, "image/"))
        return MEDIATYPE_Video;
    if (NameStartsWith(s, "audio/"))
        return MEDIATYPE_Audio;
    if (NameStartsWith(s, "application/"))
        return MEDIATYPE_Stream;
    // Names under no known prefix give the null type, which callers read as unknown.
    return TGuid();
}

TGuid MajorTypeFromCaps(const GstCaps* caps)
{
    // ANY, empty or absent caps have no type; only the first structure is read, whatever follows.
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return TGuid();
    return MajorTypeFromStructure(gst_caps_get_structure(caps, 0));
}

bool MediaTypeFromStructure(const GstStructure* s, TMediaType& mt)
{
    // The record is reset first, so on false the caller holds an empty type, never a partly filled
    // one.
    mt = TMediaType();
    const TGuid major = MajorTypeFromStructure(s);
    if (major.IsNull())
        return false;

    // DV is filled before the major-type branches, as its major type may be Interleaved.
    if (NameIs(s, "video/x-dv"))
        return FillDV(s, mt);
    if (major == MEDIATYPE_Stream) {
        mt.majortype = MEDIATYPE_Stream;
        mt.subtype = StreamSubtype(s);
        mt.bFixedSizeSamples = false;
        mt.formattype = FORMAT_None;
        return true;
    }
    if (major == MEDIATYPE_Subtitle) {
        // Only raw text and SSA/ASS get a subtype; other subtitle formats keep a null one.
        mt.majortype = MEDIATYPE_Subtitle;
        if (NameIs(s, "text/x-raw"))
            mt.subtype = MEDIASUBTYPE_UTF8;
        else if (NameIs(s, "application/x-ssa") || NameIs(s, "application/x-ass"))
            mt.subtype = MEDIASUBTYPE_SSA;
        mt.bFixedSizeSamples = false;
        mt.formattype = FORMAT_None;
        return true;
    }
    if (major == MEDIATYPE_Audio)
        return FillAudio(s, mt);

    // Video
    if (NameIs(s, "video/x-raw"))
        return FillRawVideo(s, mt);
    if (NameIs(s, "video/x-h264"))
        return FillH264(s, mt);
    if (NameIs(s, "video/x-h265"))
        return FillH265(s, mt);
    if (NameIs(s, "video/mpeg"))
        return FillMpegVideo(s, mt);
    // Other compressed video: the code chosen by caps name, overridden by any fourcc the file
    // itself gives, while temporal keeps the name's verdict.
    bool temporal = true;
    uint32_t code = VideoFourCC(s, temporal);
    if (const uint32_t own = FileFourCC(s))
        code = own;
    FillCompressedVideo2(s, mt, code, temporal);
    return true;
}

bool MediaTypeFromCaps(const GstCaps* caps, TMediaType& mt)
{
    mt = TMediaType();
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return false;
    return MediaTypeFromStructure(gst_caps_get_structure(caps, 0), mt);
}

// Returns the empty record when the caps give no type; the other overload tells failure apart.
TMediaType MediaTypeFromCaps(const GstCaps* caps)
{
    TMediaType mt;
    MediaTypeFromCaps(caps, mt);
    return mt;
}
