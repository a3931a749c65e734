#pragma once
// Texts that describe media formats, the MPEG sequence-header reader, the
// aspect-fit rectangle and the copy of sample properties. Pure functions over
// plain records; no media framework needed.
#include "base/MediaTime.h"
#include "base/MediaType.h"
#include "base/VideoData.h"

#include <QLocale>
#include <QRect>
#include <QString>

#include <cstdint>

// Recognises the format block of a video media type and fills the record.
// When no layout is recognised, Valid is false and the other fields keep
// their default values. `locale` gives the decimal separator of SizeText.
TVideoData DescribeVideoMediaType(const TMediaType& mediaType, const QLocale& locale = QLocale());
// The same on an existing record: when nothing is recognised, Valid is
// cleared and the other fields are left as they were.
void DescribeVideoMediaType(const TMediaType& mediaType, TVideoData& data, const QLocale& locale = QLocale());

// Codec label of a video media type: the four-character code ("dvsd" shows as
// "DV Type 2", "dvcp" as "DV Type 1"), an RGB name, or by format block.
QString VideoCodecName(const TMediaType& mediaType);

// The four bytes of `code`, lowest first, bytes below 32 shown as a blank.
QString FourCCText(uint32_t code);

// Codec label of an audio media type ("PCM", "MP3", "AAC", "AC3", "MPEG" ...);
// empty for a non-audio type.
QString AudioFormatName(const TMediaType& mediaType);

// The audio format line: `name`, then the rate ("48000Hz"), the sample size
// ("16bits ", or "12bits" for 32 kHz sound of a DV device) or else the bit
// rate ("192Kb/s"), then "mono", "stéréo" or "N canaux". Zero rates, sizes
// and bit rates are left out.
QString AudioFormatText(const QString& name, int sampleRate, int bitsPerSample, qint64 bitRate, int channels,
                        bool fromDVDevice);

// Upper-case name of a wave format tag; empty for an unknown tag.
QString WaveFormatTagName(uint16_t tag);

// True when Width, Height, AspectX, AspectY, AspectKind, CodecText and
// SizeText are all equal.
bool SameVideoFormat(const TVideoData& a, const TVideoData& b);

// Copies every field except Valid.
void CopyVideoData(const TVideoData& source, TVideoData& destination);

// Completion of a filled record: AspectKind, reduced aspect of other ratios,
// CodecText, FrameRate and SizeText from the other fields.
void CompleteVideoData(TVideoData& data, const QLocale& locale = QLocale());

// Frame-rate text: rounded to two decimals, shortest form, the locale's
// decimal separator ("25", "29.97" or "29,97").
QString FrameRateText(double frameRate, const QLocale& locale = QLocale());

// The first eight bytes of an MPEG-1/MPEG-2 video sequence header.
namespace MpegSequenceHeader {
// Bytes 0..3 are 00 00 01 B3, aspect code and frame-rate code not 0. `size`
// is the number of readable bytes; fewer than 8 is never a header.
bool IsSequenceHeader(const uint8_t* data, size_t size = 8);
int HorizontalSize(const uint8_t* data);
int VerticalSize(const uint8_t* data);
// Aspect information 2 -> 0 (4:3), 3 -> 1 (16:9), any other -> 2.
uint8_t AspectKind(const uint8_t* data);
// Frame-rate code 1..8 -> 23.976, 24, 25, 29.97, 30, 50, 59.94, 60; other -> 0.
double FrameRate(const uint8_t* data);
}  // namespace MpegSequenceHeader

// The largest rectangle of aspect aspectX:aspectY centred in `box` deflated by
// `margin`; the deflated box when an aspect value is 0. With `relative`, the
// result is expressed relative to the box's top-left corner.
QRect FitAspectRect(int aspectX, int aspectY, const QRect& box, int margin, bool relative);

// Timing and flags of a media sample.
struct TSampleProperties {
    bool HasStart = false;  // start time known
    bool HasStop = false;   // stop time known (only with a start time)
    TMediaTime Start = 0;
    TMediaTime Stop = 0;
    bool HasMediaTime = false;  // media times (frame or sample offsets) known
    int64_t MediaStart = 0;
    int64_t MediaStop = 0;
    bool SyncPoint = false;
    bool Preroll = false;
    bool Discontinuity = false;

    bool operator==(const TSampleProperties&) const = default;
};

// Start and stop times (both, start only, or none), media times (both or
// none) and the sync-point, preroll and discontinuity flags.
void CopySampleProperties(const TSampleProperties& source, TSampleProperties& destination);
