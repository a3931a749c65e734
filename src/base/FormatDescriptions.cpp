// Format texts, position texts, MPEG sequence-header fields, aspect fitting
// and sample-property copies.
#include "base/FormatDescriptions.h"

#include <cmath>
#include <limits>

namespace {

// Integer quotient rounded to nearest, ties to even (numerator >= 0, d > 0).
int64_t DivRoundEven(int64_t n, int64_t d)
{
    // For example, n = 25 and d = 10 gives q = 2 and r = 5, a tie with an even q, so the result
    // stays 2; n = 35 gives 4.
    int64_t q = n / d;
    const int64_t r = n % d;
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return q;
}

// This header carries no picture aspect, so both aspect fields become 0 and CompleteVideoData then
// sets kAspectNone.
void FillFromVideoInfo(const VIDEOINFOHEADER& vih, TVideoData& data)
{
    data.Width = vih.bmiHeader.biWidth;
    data.Height = vih.bmiHeader.biHeight;
    data.BitCount = vih.bmiHeader.biBitCount;
    data.BitRate = vih.dwBitRate;
    data.FrameDuration = vih.AvgTimePerFrame;
    data.AspectX = 0;
    data.AspectY = 0;
}

// withAspect is false for the DV types, so their aspect fields are ignored even when filled.
void FillFromVideoInfo2(const VIDEOINFOHEADER2& vih, TVideoData& data, bool withAspect)
{
    data.Width = vih.bmiHeader.biWidth;
    data.Height = vih.bmiHeader.biHeight;
    data.BitCount = vih.bmiHeader.biBitCount;
    data.BitRate = vih.dwBitRate;
    data.FrameDuration = vih.AvgTimePerFrame;
    data.AspectX = withAspect ? int32_t(vih.dwPictAspectRatioX) : 0;
    data.AspectY = withAspect ? int32_t(vih.dwPictAspectRatioY) : 0;
}

// The format block must be at least `minSize` bytes before ReadFormat is tried.
bool FormatIs(const TMediaType& mt, const TGuid& format, uint32_t minSize)
{
    return mt.formattype == format && mt.cbFormat() >= minSize;
}

}  // namespace

// Bytes are read low byte first. Any byte below 32 stays a blank, so the result is always four
// characters.
QString FourCCText(uint32_t code)
{
    QString text(4, QLatin1Char(' '));
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = uint8_t(code >> (8 * i));
        if (b >= 32)
            text[i] = QChar(QLatin1Char(char(b)));
    }
    return text;
}

QString VideoCodecName(const TMediaType& mt)
{
    // FourCC subtypes are named by their code; dvcp and dvsd are matched without regard to case
    // and get DV names.
    if (mt.subtype.IsFourCC()) {
        QString name = FourCCText(mt.subtype.FourCC());
        const QString lower = name.toLower();
        if (lower == QLatin1String("dvcp"))
            name = QStringLiteral("DV Type 1");
        else if (lower == QLatin1String("dvsd"))
            name = QStringLiteral("DV Type 2");
        return name;
    }
    static const struct {
        const TGuid* subtype;
        const char* name;
    } rgb[] = {
        {&MEDIASUBTYPE_RGB24, "RGB24"}, {&MEDIASUBTYPE_RGB32, "RGB32"},   {&MEDIASUBTYPE_RGB1, "RGB1"},
        {&MEDIASUBTYPE_RGB4, "RGB4"},   {&MEDIASUBTYPE_RGB8, "RGB8"},     {&MEDIASUBTYPE_RGB565, "RGB565"},
        {&MEDIASUBTYPE_RGB555, "RGB555"},
    };
    for (const auto& r : rgb)
        if (mt.subtype == *r.subtype)
            return QString::fromLatin1(r.name);

    // Otherwise the name is the compression code from the video header, or empty when that header
    // cannot be read.
    if (mt.formattype == FORMAT_VideoInfo) {
        VIDEOINFOHEADER vih;
        return mt.ReadFormat(vih) ? FourCCText(vih.bmiHeader.biCompression) : QString();
    }
    if (mt.formattype == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih;
        return mt.ReadFormat(vih) ? FourCCText(vih.bmiHeader.biCompression) : QString();
    }
    // Any other format type that reaches this point is reported as "MPEG2".
    if (mt.formattype == FORMAT_MPEGVideo)
        return QStringLiteral("MPEG1");
    return QStringLiteral("MPEG2");
}

QString FrameRateText(double frameRate, const QLocale& locale)
{
    QLocale l(locale);
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    // The rate is rounded to two decimals, and the shortest form drops trailing zeros: 29.97003
    // gives "29.97" and 25.0 gives "25".
    const double rounded = std::round(frameRate * 100.0) / 100.0;
    return l.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

void CompleteVideoData(TVideoData& d, const QLocale& locale)
{
    // The ratios are cross-multiplied in 64 bits, so equal proportions match. For example,
    // 1920:1080 gives 1920·9 = 1080·16 and counts as 16x9. If one of the two is 0, the kind is
    // kAspectOther.
    if (d.AspectX > 0 || d.AspectY > 0) {
        const int64_t x = d.AspectX, y = d.AspectY;
        if (x * 3 == y * 4)
            d.AspectKind = kAspect4x3;
        else if (x * 9 == y * 16)
            d.AspectKind = kAspect16x9;
        else
            d.AspectKind = kAspectOther;
    } else {
        d.AspectKind = kAspectNone;
    }

    if (d.AspectKind == kAspectOther) {
        // Other ratios are shrunk by tens, rounding ties to even, until one side is at most 99.
        // For example, 1000:533 becomes 100:53 and prints " (100x53)".
        while (d.AspectX > 99 && d.AspectY > 99) {
            d.AspectX = int32_t(DivRoundEven(d.AspectX, 10));
            d.AspectY = int32_t(DivRoundEven(d.AspectY, 10));
        }
    }

    switch (d.AspectKind) {
    case kAspect4x3:
        d.CodecText = d.CodecName + QStringLiteral(" (4x3)");
        break;
    case kAspect16x9:
        d.CodecText = d.CodecName + QStringLiteral(" (16x9)");
        break;
    case kAspectOther:
        d.CodecText = d.CodecName + QStringLiteral(" (%1x%2)").arg(d.AspectX).arg(d.AspectY);
        break;
    default:
        d.CodecText = d.CodecName;
        break;
    }

    // 10 000 000 divided by the frame duration gives the rate, so a duration of 400 000 gives 25.
    // A duration of zero or less gives 0, and no "fps" part is added.
    d.FrameRate = d.FrameDuration > 0 ? 10'000'000.0 / double(d.FrameDuration) : 0.0;
    d.SizeText = QStringLiteral("%1x%2").arg(d.Width).arg(d.Height);
    if (d.FrameRate > 0)
        d.SizeText += QStringLiteral(" - ") + FrameRateText(d.FrameRate, locale) + QStringLiteral(" fps");
}

void DescribeVideoMediaType(const TMediaType& mt, TVideoData& data, const QLocale& locale)
{
    // Valid is set first and cleared only when no header is accepted; in that case the other
    // fields keep their earlier contents.
    data.Valid = true;
    bool accepted = true;
    VIDEOINFOHEADER vih;
    VIDEOINFOHEADER2 vih2;
    MPEG1VIDEOINFO mpeg1;
    MPEG2VIDEOINFO mpeg2;
    // This text is built from Data1 whether or not the subtype is a FourCC one.
    const QString lowerCode = FourCCText(mt.subtype.Data1).toLower();

    // Branch order matters: the DV cases come first so their aspect is never read, and MPEG-2
    // comes before plain VideoInfo2 because its inner header carries the aspect.
    if (mt.subtype == MEDIASUBTYPE_dvsd && FormatIs(mt, FORMAT_VideoInfo, kVideoInfoSize)
        && mt.ReadFormat(vih)) {
        FillFromVideoInfo(vih, data);
    } else if ((lowerCode == QLatin1String("dvcp") || lowerCode == QLatin1String("dvsd"))
               && FormatIs(mt, FORMAT_VideoInfo2, kVideoInfo2Size) && mt.ReadFormat(vih2)) {
        FillFromVideoInfo2(vih2, data, false);
    } else if (FormatIs(mt, FORMAT_MPEG2Video, kMpeg2VideoInfoSize) && mt.ReadFormat(mpeg2)) {
        FillFromVideoInfo2(mpeg2.hdr, data, true);
    } else if (FormatIs(mt, FORMAT_VideoInfo, kVideoInfoSize) && mt.ReadFormat(vih)) {
        FillFromVideoInfo(vih, data);
    } else if (FormatIs(mt, FORMAT_VideoInfo2, kVideoInfo2Size) && mt.ReadFormat(vih2)) {
        FillFromVideoInfo2(vih2, data, true);
    } else if (FormatIs(mt, FORMAT_MPEGVideo, kMpeg1VideoInfoSize) && mt.ReadFormat(mpeg1)) {
        // The MPEG-1 inner header has no picture aspect, so it is filled like a plain video
        // header.
        FillFromVideoInfo(mpeg1.hdr, data);
    } else {
        accepted = false;
    }

    if (!accepted) {
        data.Valid = false;
        return;
    }
    data.CodecName = VideoCodecName(mt);
    CompleteVideoData(data, locale);
}

TVideoData DescribeVideoMediaType(const TMediaType& mt, const QLocale& locale)
{
    TVideoData data;
    DescribeVideoMediaType(mt, data, locale);
    return data;
}

QString AudioFormatName(const TMediaType& mt)
{
    if (mt.majortype != MEDIATYPE_Audio)
        return QString();

    QString name;
    if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO)
        name = QStringLiteral("MPEG2");
    else if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3)
        name = QStringLiteral("DOLBY AC3");
    else if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO)
        name = QStringLiteral("LPCM");
    else if (mt.subtype == MEDIASUBTYPE_MPEG1Packet)
        name = QStringLiteral("MPEG1Packet");
    else if (mt.subtype == MEDIASUBTYPE_MPEG1Payload)
        name = QStringLiteral("MPEG1Payload");
    else if (mt.subtype == MEDIASUBTYPE_MPEG1Audio)
        name = QStringLiteral("MPEG1");
    else if (mt.subtype.IsFourCC()) {
        // The FourCC is used only when all four bytes are printable, so a partly blank code leaves
        // the name empty instead of holding spaces.
        const uint32_t code = mt.subtype.FourCC();
        bool printable = true;
        for (int i = 0; i < 4; ++i)
            if (uint8_t(code >> (8 * i)) < 32)
                printable = false;
        if (printable)
            name = FourCCText(code);
    }

    WAVEFORMATEX wfx;
    // A non-zero wave format tag with a known name overrides the subtype's name, cut to its first
    // four characters.
    if (mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat() >= kWaveFormatExSize && mt.ReadFormat(wfx)
        && wfx.wFormatTag != 0) {
        const QString tagName = WaveFormatTagName(wfx.wFormatTag).left(4);
        if (!tagName.isEmpty())
            name = tagName;
    }
    return name;
}

// BitCount, BitRate and FrameDuration are not compared. The frame rate only counts through its
// rounded form in SizeText.
bool SameVideoFormat(const TVideoData& a, const TVideoData& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.AspectX == b.AspectX && a.AspectY == b.AspectY
        && a.AspectKind == b.AspectKind && a.CodecText == b.CodecText && a.SizeText == b.SizeText;
}

// Every descriptive field is copied except Valid, which keeps its value in `d`.
void CopyVideoData(const TVideoData& s, TVideoData& d)
{
    d.Width = s.Width;
    d.Height = s.Height;
    d.BitCount = s.BitCount;
    d.FrameDuration = s.FrameDuration;
    d.CodecName = s.CodecName;
    d.AspectX = s.AspectX;
    d.AspectY = s.AspectY;
    d.BitRate = s.BitRate;
    d.FrameRate = s.FrameRate;
    d.SizeText = s.SizeText;
    d.AspectKind = s.AspectKind;
    d.CodecText = s.CodecText;
}

// ---------------------------------------------------------------------------
// Position text

QString FormatFrameTime(TMediaTime d, TMediaTime t)
{
    // A duration of 0 or less is replaced by one millisecond, so the frame division below never
    // divides by zero.
    if (d <= 0)
        d = kMediaTimePerMillisecond;
    if (t < 0) {
        // Negative times (before the stream's start) read as a signed position.
        if (t == std::numeric_limits<TMediaTime>::min())
            t = std::numeric_limits<TMediaTime>::max();
        else
            t = -t;
        return QLatin1Char('-') + FormatFrameTime(d, t);
    }
    int64_t s = t / kMediaTimePerSecond;
    int64_t r = t % kMediaTimePerSecond;
    // A remainder within half a frame of the next second rounds up to that second with frame 0, so
    // the frame number never reaches the count of frames in one second.
    if (kMediaTimePerSecond - r < d / 2) {
        r = 0;
        ++s;
    }
    // The frame number is the remainder rounded to whole frames, with ties going to even.
    const int64_t f = DivRoundEven(r, d);
    // The hours are printed unpadded and the other three parts on two digits, as in "1:02:03:04".
    return QString::asprintf("%lld:%.2lld:%.2lld:%.2lld", (long long)(s / 3600), (long long)((s / 60) % 60),
                             (long long)(s % 60), (long long)f);
}

namespace {

// Copy(text, index, count) with 1-based index: an index below 1 counts as 1,
// a negative count as 0, and the part is cut at the end of the text.
QString CopyPart(const QString& text, qsizetype index, qsizetype count)
{
    if (index < 1)
        index = 1;
    if (count < 0)
        count = 0;
    if (index > text.size())
        return QString();
    return text.mid(index - 1, count);
}

int64_t PartValue(const QString& part)
{
    bool ok = false;
    const qlonglong v = part.toLongLong(&ok);
    return ok ? v : 0;
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t SaturatingMul(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

}  // namespace

// The text is cut at fixed places from its right end: the last 2 characters are frames, then
// seconds, then minutes, and everything before the ninth character from the end is hours. For
// "1:02:03:04" this gives 1, 2, 3 and 4. Separators are not checked, and a part that does not
// parse counts as 0.
TMediaTime ParseFrameTime(const QString& text, TMediaTime d)
{
    const qsizetype n = text.size();
    const int64_t hours = PartValue(CopyPart(text, 1, n - 9));
    const int64_t minutes = PartValue(CopyPart(text, n - 7, 2));
    const int64_t seconds = PartValue(CopyPart(text, n - 4, 2));
    const int64_t frames = PartValue(CopyPart(text, n - 1, 2));
    // Hours, the seconds total and the frame product saturate at the int64 limits instead of
    // wrapping.
    int64_t total = SaturatingMul(hours, 3600);
    total = SaturatingAdd(total, minutes * 60);
    total = SaturatingAdd(total, seconds);
    total = SaturatingMul(total, kMediaTimePerSecond);
    return SaturatingAdd(total, SaturatingMul(frames, d));
}

// ---------------------------------------------------------------------------
// MPEG sequence header

namespace MpegSequenceHeader {

// The start code is 00 00 01 B3, and both the aspect code and the frame-rate code in byte 7 must
// be non-zero.
bool IsSequenceHeader(const uint8_t* p, size_t size)
{
    if (!p || size < 8)
        return false;
    return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && p[3] == 0xB3 && (p[7] >> 4) != 0 && (p[7] & 0x0F) != 0;
}

// The width is 12 bits, made of byte 4 and the high nibble of byte 5. For example, bytes 2D 02 40
// give a width of 720 and a height of 576.
int HorizontalSize(const uint8_t* p) { return (int(p[4]) << 4) | (p[5] >> 4); }

int VerticalSize(const uint8_t* p) { return (int(p[5] & 0x0F) << 8) | p[6]; }

// Only codes 2 and 3 are mapped; every other code gives kAspectNone.
uint8_t AspectKind(const uint8_t* p)
{
    switch (p[7] >> 4) {
    case 2:
        return kAspect4x3;
    case 3:
        return kAspect16x9;
    default:
        return kAspectNone;
    }
}

// Codes 1 to 8 are mapped to rates; any other code gives 0.
double FrameRate(const uint8_t* p)
{
    switch (p[7] & 0x0F) {
    case 1:
        return 24000.0 / 1001.0;
    case 2:
        return 24.0;
    case 3:
        return 25.0;
    case 4:
        return 30000.0 / 1001.0;
    case 5:
        return 30.0;
    case 6:
        return 50.0;
    case 7:
        return 60000.0 / 1001.0;
    case 8:
        return 60.0;
    default:
        return 0.0;
    }
}

}  // namespace MpegSequenceHeader

// ---------------------------------------------------------------------------
// Geometry and samples

QRect FitAspectRect(int aspectX, int aspectY, const QRect& box, int margin, bool relative)
{
    // The work is done in 64 bits so the cross products below cannot overflow int.
    const int64_t left = int64_t(box.x()) + margin;
    const int64_t top = int64_t(box.y()) + margin;
    const int64_t w = int64_t(box.width()) - 2 * int64_t(margin);
    const int64_t h = int64_t(box.height()) - 2 * int64_t(margin);
    int64_t rl = left, rt = top, rw = w, rh = h;
    if (aspectX > 0 && aspectY > 0) {
        // When the box is relatively taller than the aspect, the width is kept and the height is
        // reduced and centred, and otherwise the reverse. For example, a 400x300 box at 16:9 gives
        // a height of 225 at top 37.
        if (w * aspectY < h * aspectX) {
            rh = w * aspectY / aspectX;
            rt = top + (h - rh) / 2;
        } else {
            rw = h * aspectX / aspectY;
            rl = left + (w - rw) / 2;
        }
    }
    // In relative mode the result is offset from the box origin, and the margin stays included.
    if (relative) {
        rl -= box.x();
        rt -= box.y();
    }
    return QRect(int(rl), int(rt), int(rw), int(rh));
}

void CopySampleProperties(const TSampleProperties& s, TSampleProperties& d)
{
    // Stop is copied only together with Start; a Start alone sets Stop to 0.
    if (s.HasStart && s.HasStop) {
        d.HasStart = d.HasStop = true;
        d.Start = s.Start;
        d.Stop = s.Stop;
    } else if (s.HasStart) {
        d.HasStart = true;
        d.HasStop = false;
        d.Start = s.Start;
        d.Stop = 0;
    } else {
        d.HasStart = d.HasStop = false;
        d.Start = d.Stop = 0;
    }
    if (s.HasMediaTime) {
        d.HasMediaTime = true;
        d.MediaStart = s.MediaStart;
        d.MediaStop = s.MediaStop;
    } else {
        d.HasMediaTime = false;
        d.MediaStart = d.MediaStop = 0;
    }
    d.SyncPoint = s.SyncPoint;
    d.Preroll = s.Preroll;
    d.Discontinuity = s.Discontinuity;
}

// Without a sample size, the bit rate is shown in thousands, so 224 000 becomes "224Kb/s". A DV
// device at 32 000 Hz is always shown as 12 bits. Any channel count other than 1 or 2, including
// 0, is printed as a number of "canaux".
QString AudioFormatText(const QString& name, int sampleRate, int bitsPerSample, qint64 bitRate, int channels,
                        bool fromDVDevice)
{
    QString text = name;
    if (sampleRate > 0)
        text += QLatin1Char(' ') + QString::number(sampleRate) + QStringLiteral("Hz");
    if (bitsPerSample <= 0) {
        if (bitRate > 0)
            text += QLatin1Char(' ') + QString::number(bitRate / 1000) + QStringLiteral("Kb/s");
    } else if (fromDVDevice && sampleRate == 32000) {
        text += QStringLiteral(" 12bits");
    } else {
        text += QLatin1Char(' ') + QString::number(bitsPerSample) + QStringLiteral("bits ");
    }
    switch (channels) {
    case 1:
        text += QStringLiteral(" mono");
        break;
    case 2:
        text += QStringLiteral(" st\u00e9r\u00e9o");
        break;
    default:
        text += QString::asprintf(" %d canaux", channels);
        break;
    }
    return text;
}
