#pragma once
// The plain media-type record: major type, subtype and format type
// identifiers and the format block, with the classic byte layouts of the
// video-info, MPEG video-info and wave-format blocks. The platform layer fills
// it from GStreamer caps (platform/MediaTypeFromCaps.h); the format
// descriptions read it without any media framework.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// 128-bit identifier in the classic GUID layout (Data1 little end first in
// memory, then Data2, Data3 and the eight bytes of Data4).
struct TGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    constexpr bool operator==(const TGuid& o) const
    {
        if (Data1 != o.Data1 || Data2 != o.Data2 || Data3 != o.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (Data4[i] != o.Data4[i])
                return false;
        return true;
    }
    constexpr bool IsNull() const { return *this == TGuid{}; }

    // True for an identifier of the form {xxxxxxxx-0000-0010-8000-00AA00389B71}:
    // its first 32 bits are a four-character code (or a wave format tag).
    constexpr bool IsFourCC() const
    {
        constexpr uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (Data2 != 0x0000 || Data3 != 0x0010)
            return false;
        for (int i = 0; i < 8; ++i)
            if (Data4[i] != tail[i])
                return false;
        return true;
    }
    constexpr uint32_t FourCC() const { return Data1; }

    // The identifier whose first 32 bits are `code` and whose remainder is the
    // four-character-code base.
    static constexpr TGuid FromFourCC(uint32_t code)
    {
        return TGuid{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    }

    // Canonical text form, upper case: {73646976-0000-0010-8000-00AA00389B71}.
    QString ToString() const
    {
        return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(Data1),
                                 unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2], Data4[3],
                                 Data4[4], Data4[5], Data4[6], Data4[7]);
    }
};
static_assert(sizeof(TGuid) == 16);

// Four-character code with the first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16)
        | (uint32_t(uint8_t(d)) << 24);
}

// Major types.
inline constexpr TGuid MEDIATYPE_Video = TGuid::FromFourCC(MakeFourCC('v', 'i', 'd', 's'));
inline constexpr TGuid MEDIATYPE_Audio = TGuid::FromFourCC(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr TGuid MEDIATYPE_Text = TGuid::FromFourCC(MakeFourCC('t', 'x', 't', 's'));
// Interleaved DV (audio and video in one DIF stream).
inline constexpr TGuid MEDIATYPE_Interleaved = TGuid::FromFourCC(MakeFourCC('i', 'a', 'v', 's'));
// Unparsed byte stream that still needs a demultiplexer.
inline constexpr TGuid MEDIATYPE_Stream{0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIATYPE_Subtitle{0xE487EB08, 0x6B26, 0x4BE9, {0x9D, 0xD3, 0x99, 0x34, 0x34, 0xD3, 0x13, 0xFD}};

// Format types.
inline constexpr TGuid FORMAT_None{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr TGuid FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr TGuid FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr TGuid FORMAT_MPEGVideo{0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr TGuid FORMAT_DvInfo{0x05589F84, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr TGuid FORMAT_VideoInfo2{0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr TGuid FORMAT_MPEG2Video{0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// Video subtypes.
inline constexpr TGuid MEDIASUBTYPE_dvsd = TGuid::FromFourCC(MakeFourCC('d', 'v', 's', 'd'));
inline constexpr TGuid MEDIASUBTYPE_dvcp = TGuid::FromFourCC(MakeFourCC('d', 'v', 'c', 'p'));
inline constexpr TGuid MEDIASUBTYPE_dvsl = TGuid::FromFourCC(MakeFourCC('d', 'v', 's', 'l'));
inline constexpr TGuid MEDIASUBTYPE_dvhd = TGuid::FromFourCC(MakeFourCC('d', 'v', 'h', 'd'));
inline constexpr TGuid MEDIASUBTYPE_H264 = TGuid::FromFourCC(MakeFourCC('H', '2', '6', '4'));
inline constexpr TGuid MEDIASUBTYPE_AVC1 = TGuid::FromFourCC(MakeFourCC('a', 'v', 'c', '1'));
inline constexpr TGuid MEDIASUBTYPE_HEVC = TGuid::FromFourCC(MakeFourCC('H', 'E', 'V', 'C'));
inline constexpr TGuid MEDIASUBTYPE_MJPG = TGuid::FromFourCC(MakeFourCC('M', 'J', 'P', 'G'));
inline constexpr TGuid MEDIASUBTYPE_MP4V = TGuid::FromFourCC(MakeFourCC('M', 'P', '4', 'V'));
inline constexpr TGuid MEDIASUBTYPE_mp4v = TGuid::FromFourCC(MakeFourCC('m', 'p', '4', 'v'));
inline constexpr TGuid MEDIASUBTYPE_XVID = TGuid::FromFourCC(MakeFourCC('X', 'V', 'I', 'D'));
inline constexpr TGuid MEDIASUBTYPE_DIVX = TGuid::FromFourCC(MakeFourCC('D', 'I', 'V', 'X'));
inline constexpr TGuid MEDIASUBTYPE_MPEG2_VIDEO{0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr TGuid MEDIASUBTYPE_MPEG1Packet{0xE436EB80, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_MPEG1Payload{0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_MPEG1System{0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_MPEG1Video{0xE436EB86, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_MPEG1Audio{0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_Avi{0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB1{0xE436EB78, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB4{0xE436EB79, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB8{0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB565{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB555{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr TGuid MEDIASUBTYPE_YUY2 = TGuid::FromFourCC(MakeFourCC('Y', 'U', 'Y', '2'));
inline constexpr TGuid MEDIASUBTYPE_UYVY = TGuid::FromFourCC(MakeFourCC('U', 'Y', 'V', 'Y'));
inline constexpr TGuid MEDIASUBTYPE_YV12 = TGuid::FromFourCC(MakeFourCC('Y', 'V', '1', '2'));
inline constexpr TGuid MEDIASUBTYPE_I420 = TGuid::FromFourCC(MakeFourCC('I', '4', '2', '0'));
inline constexpr TGuid MEDIASUBTYPE_NV12 = TGuid::FromFourCC(MakeFourCC('N', 'V', '1', '2'));

// Stream subtypes (byte streams that still need a demultiplexer).
inline constexpr TGuid MEDIASUBTYPE_MPEG2_PROGRAM{0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr TGuid MEDIASUBTYPE_MPEG2_TRANSPORT{0xE06D8023, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// Audio subtypes.
inline constexpr TGuid MEDIASUBTYPE_MPEG2_AUDIO{0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr TGuid MEDIASUBTYPE_DOLBY_AC3{0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr TGuid MEDIASUBTYPE_DVD_LPCM_AUDIO{0xE06D8032, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// Wave format tags (also the first 32 bits of an audio four-character-code subtype).
inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 0x0050;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr uint16_t WAVE_FORMAT_AAC = 0x00FF;
inline constexpr uint16_t WAVE_FORMAT_WMA = 0x0161;
inline constexpr uint16_t WAVE_FORMAT_AC3 = 0x2000;
inline constexpr uint16_t WAVE_FORMAT_DTS = 0x2001;
inline constexpr uint16_t WAVE_FORMAT_VORBIS1 = 0x674F;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

inline constexpr TGuid MEDIASUBTYPE_PCM = TGuid::FromFourCC(WAVE_FORMAT_PCM);
inline constexpr TGuid MEDIASUBTYPE_IEEE_FLOAT = TGuid::FromFourCC(WAVE_FORMAT_IEEE_FLOAT);
inline constexpr TGuid MEDIASUBTYPE_MP3 = TGuid::FromFourCC(WAVE_FORMAT_MPEGLAYER3);
inline constexpr TGuid MEDIASUBTYPE_MPEG1AudioPayload = TGuid::FromFourCC(WAVE_FORMAT_MPEG);
inline constexpr TGuid MEDIASUBTYPE_RAW_AAC1 = TGuid::FromFourCC(WAVE_FORMAT_AAC);
inline constexpr TGuid MEDIASUBTYPE_DOLBY_AC3_WAVE = TGuid::FromFourCC(WAVE_FORMAT_AC3);
inline constexpr TGuid MEDIASUBTYPE_DTS = TGuid::FromFourCC(WAVE_FORMAT_DTS);

// Subtitle subtypes.
inline constexpr TGuid MEDIASUBTYPE_UTF8{0x87C0B230, 0x03A8, 0x4FDF, {0x80, 0x10, 0xB2, 0x7A, 0x58, 0x48, 0x20, 0x0D}};
inline constexpr TGuid MEDIASUBTYPE_SSA{0x3020560F, 0x255A, 0x4DDC, {0x80, 0x6E, 0x6F, 0x49, 0x7D, 0x52, 0xC2, 0x6C}};

// Classic byte layouts of the format blocks. Sizes and offsets are those of
// the platform they come from (natural alignment; the wave format packed).
struct RECT32 {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
static_assert(sizeof(RECT32) == 16);

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT32 rcSource;
    RECT32 rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    int64_t AvgTimePerFrame = 0;  // 100-ns units
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct VIDEOINFOHEADER2 {
    RECT32 rcSource;
    RECT32 rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    int64_t AvgTimePerFrame = 0;
    uint32_t dwInterlaceFlags = 0;
    uint32_t dwCopyProtectFlags = 0;
    uint32_t dwPictAspectRatioX = 0;
    uint32_t dwPictAspectRatioY = 0;
    uint32_t dwControlFlags = 0;
    uint32_t dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

// dwInterlaceFlags bits of VIDEOINFOHEADER2.
inline constexpr uint32_t AMINTERLACE_IsInterlaced = 0x00000001;

struct MPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    uint32_t dwStartTimeCode = 0;
    uint32_t cbSequenceHeader = 0;
    uint8_t bSequenceHeader[1] = {0};  // cbSequenceHeader bytes follow
};
static_assert(sizeof(MPEG1VIDEOINFO) == 104);
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);

struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    uint32_t dwStartTimeCode = 0;
    uint32_t cbSequenceHeader = 0;
    uint32_t dwProfile = 0;
    uint32_t dwLevel = 0;
    uint32_t dwFlags = 0;
    uint32_t dwSequenceHeader[1] = {0};  // cbSequenceHeader bytes follow
};
static_assert(sizeof(MPEG2VIDEOINFO) == 136);
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);

// Format block of interleaved DV (FORMAT_DvInfo): the audio and video AUX
// source and control packs of the stream.
struct DVINFO {
    uint32_t dwDVAAuxSrc = 0;
    uint32_t dwDVAAuxCtl = 0;
    uint32_t dwDVAAuxSrc1 = 0;
    uint32_t dwDVAAuxCtl1 = 0;
    uint32_t dwDVVAuxSrc = 0;
    uint32_t dwDVVAuxCtl = 0;
    uint32_t dwDVReserved[2] = {0, 0};
};
static_assert(sizeof(DVINFO) == 32);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;  // extra bytes after the structure
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// Minimum format-block sizes read by the descriptions.
inline constexpr uint32_t kVideoInfoSize = sizeof(VIDEOINFOHEADER);      // 88
inline constexpr uint32_t kVideoInfo2Size = sizeof(VIDEOINFOHEADER2);    // 112
inline constexpr uint32_t kMpeg1VideoInfoSize = sizeof(MPEG1VIDEOINFO);  // 104
inline constexpr uint32_t kMpeg2VideoInfoSize = sizeof(MPEG2VIDEOINFO);  // 136
inline constexpr uint32_t kWaveFormatExSize = sizeof(WAVEFORMATEX);      // 18
inline constexpr uint32_t kDvInfoSize = sizeof(DVINFO);                  // 32

// The media-type record. `Format` is the format block (pbFormat); its size is
// cbFormat. Value semantics: copies own their format block.
struct TMediaType {
    TGuid majortype;
    TGuid subtype;
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    TGuid formattype;
    std::vector<uint8_t> Format;

    uint32_t cbFormat() const { return uint32_t(Format.size()); }
    const uint8_t* pbFormat() const { return Format.empty() ? nullptr : Format.data(); }

    // Copies the start of the format block into `out`; false (and `out`
    // untouched) when the block is shorter than T.
    template <class T>
    bool ReadFormat(T& out) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (Format.size() < sizeof(T))
            return false;
        std::memcpy(&out, Format.data(), sizeof(T));
        return true;
    }

    // Replaces the format block with `block` followed by `extra` bytes.
    template <class T>
    void SetFormat(const TGuid& type, const T& block, const uint8_t* extra = nullptr, size_t extraSize = 0)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        formattype = type;
        Format.resize(sizeof(T) + extraSize);
        std::memcpy(Format.data(), &block, sizeof(T));
        if (extra && extraSize)
            std::memcpy(Format.data() + sizeof(T), extra, extraSize);
    }

    bool operator==(const TMediaType&) const = default;
};
