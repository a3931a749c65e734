#pragma once
// The video format record, filled from a media type by DescribeVideoMediaType
// and updated by the stream taps' DV and MPEG analysis.
#include <QString>

#include <cstdint>

struct TVideoData {
    bool Valid = false;           // a known format layout was recognised
    int32_t Width = 0;            // biWidth
    int32_t Height = 0;           // biHeight, with its sign
    int32_t BitCount = 0;         // biBitCount
    int64_t FrameDuration = 0;    // AvgTimePerFrame, 100-ns units
    QString CodecName;            // e.g. "DV Type 2", "H264", "MPEG2"
    int32_t AspectX = 0;          // picture aspect ratio, 0:0 when none
    int32_t AspectY = 0;
    uint32_t BitRate = 0;         // dwBitRate
    double FrameRate = 0;         // frames per second, 0 when unknown
    QString SizeText;             // e.g. "720x576 - 25 fps"
    uint8_t AspectKind = 2;       // 0 = 4:3, 1 = 16:9, 2 = no aspect information, 3 = other
    QString CodecText;            // CodecName plus aspect suffix, e.g. "DV Type 2 (4x3)"
};

inline constexpr uint8_t kAspect4x3 = 0;
inline constexpr uint8_t kAspect16x9 = 1;
inline constexpr uint8_t kAspectNone = 2;
inline constexpr uint8_t kAspectOther = 3;
