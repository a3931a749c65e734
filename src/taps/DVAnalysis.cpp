/*
 * Turns the packs of one in-memory DV frame into fields of a frame record and a video format
 * record, using the DVCodes readers. Each analyse method checks the length and runs
 * DetectDVSystem, which rewrites DSF bytes in place. It then sets format fields and texts, and
 * calls AnalyseCodes for the date and time code. The text helpers keep their last result in
 * members and rebuild it only when an input changes.
 */
#include "taps/DVAnalysis.h"

#include "base/DateTimePattern.h"
#include "taps/DVCodes.h"

namespace {

constexpr int SearchedSequences = 10;
constexpr double NtscFrameRate = 30000.0 / 1001.0;

// Writes v in decimal, at least `minDigits` digits; returns the new end.
char16_t* PutNumber(char16_t* p, unsigned v, int minDigits)
{
    char16_t digits[4];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < minDigits)
        digits[n++] = u'0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

} // namespace

QString TDVAnalysis::TimeCodeText(const TDVTimeCode& tc)
{
    // uint8_t fields give at most three digits each, so the longest text is 4 × 3 digits plus 3
    // colons, 15 units.
    char16_t text[16];
    char16_t* p = PutNumber(text, tc.Hours, 1);
    *p++ = u':';
    p = PutNumber(p, tc.Minutes, 2);
    *p++ = u':';
    p = PutNumber(p, tc.Seconds, 2);
    *p++ = u':';
    p = PutNumber(p, tc.Frames, 2);
    return QString(reinterpret_cast<const QChar*>(text), p - text);
}

const QString& TDVAnalysis::DateTextFor(double recDate)
{
    // The cache key includes the default locale, taken afresh on each call, so a change of locale
    // or DateFormat rebuilds the text even for the same date.
    const QLocale locale;
    if (!dateCached_ || cachedDate_ != recDate || cachedFormat_ != DateFormat || cachedLocale_ != locale) {
        cachedDateText_ = FormatDateTime(DateFormat, recDate, locale);
        cachedDate_ = recDate;
        cachedFormat_ = DateFormat;
        cachedLocale_ = locale;
        dateCached_ = true;
    }
    return cachedDateText_;
}

const QString& TDVAnalysis::VideoCodecText(const QString& codecName, bool pal, bool wide)
{
    // The codec name matters only when the stream is not from a DV device, since only then does
    // the text start with it. For example, FromDVDevice false, "dvsd", pal and not wide gives
    // "dvsd Pal (4x3)".
    if (!codecCached_ || cachedFromDevice_ != FromDVDevice || cachedPal_ != pal || cachedWide_ != wide
        || (!FromDVDevice && cachedCodecName_ != codecName)) {
        QString text = FromDVDevice ? QStringLiteral("DV type 1") : codecName;
        text += pal ? QStringLiteral(" Pal") : QStringLiteral(" NTSC");
        text += wide ? QStringLiteral(" (16x9)") : QStringLiteral(" (4x3)");
        cachedCodecText_ = text;
        cachedCodecName_ = codecName;
        cachedFromDevice_ = FromDVDevice;
        cachedPal_ = pal;
        cachedWide_ = wide;
        codecCached_ = true;
    }
    return cachedCodecText_;
}

const QString& TDVAnalysis::AudioText(std::int32_t rate, std::int32_t bits)
{
    if (!audioCached_ || cachedRate_ != rate || cachedBits_ != bits) {
        // For example, rate 48000 and bits 16 give "DV 48000Hz 16bits stéréo". The -1 of a missing
        // audio pack is written as it stands.
        cachedAudioText_ = QStringLiteral("DV ") + QString::number(rate) + QStringLiteral("Hz ")
                           + QString::number(bits) + QStringLiteral("bits st\u00e9r\u00e9o");
        cachedRate_ = rate;
        cachedBits_ = bits;
        audioCached_ = true;
    }
    return cachedAudioText_;
}

void TDVAnalysis::AnalyseCodes(const std::uint8_t* data, std::size_t length, TframeData& frame)
{
    // Recording date: the first sequence with a date pack.
    TDVRecDateTime dt;
    // Stops at the first sequence whose date and time headers are accepted. If none of the ten is,
    // dt.Year stays -1.
    for (int k = 0; k < SearchedSequences; ++k) {
        ReadDVRecDateTime(data, length, k, dt);
        if (dt.Year >= 0)
            break;
    }
    double recDate = 0.0;
    // A date that TryEncodeDateTime refuses is handled like a missing one: RecDate 0 and
    // NoDatecodeText.
    const bool dateValid =
        dt.Year >= 0 && TryEncodeDateTime(dt.Year, dt.Month, dt.Day, dt.Hour, dt.Minute, dt.Second, 0, recDate);
    frame.DateValid = dateValid ? 1 : 0;
    frame.RecDate = dateValid ? recDate : 0.0;
    frame.DateText = dateValid ? DateTextFor(recDate) : NoDatecodeText;

    // Time code: the first sequence with a valid one.
    for (int k = 0; k < SearchedSequences; ++k) {
        const TDVTimeCode tc = ReadDVTimeCode(data, length, k);
        // ReadDVTimeCode marks a missing or out-of-range code with Hours 0xFF. Decoded hours never
        // exceed 45, so the top bit alone tells the two apart.
        if ((tc.Hours & 0x80) == 0) {
            frame.TimeCodeValid = 1;
            frame.TimeCode = tc;
            frame.TimeCodeText = TimeCodeText(tc);
            return;
        }
    }
    frame.TimeCodeValid = 0;
    frame.TimeCodeText = NoTimecodeText;
}

bool TDVAnalysis::AnalyseDVVideoSample(std::uint8_t* data, std::size_t length, TframeData& frame, TVideoData& video)
{
    if (data == nullptr || (length != DVFrameSize625 && length != DVFrameSize525))
        return false;
    // The frame rate's system comes from the length, while frame.DVSystem comes from the DSF vote,
    // and the two can differ.
    const bool pal = length == DVFrameSize625;
    frame.Analysed = 0;
    frame.DVSystem = DetectDVSystem(data, length);

    const bool wide = IsDVWide(data, length);
    video.FrameRate = pal ? 25.0 : NtscFrameRate;
    video.AspectKind = wide ? kAspect16x9 : kAspect4x3;
    video.CodecText = VideoCodecText(video.CodecName, pal, wide);

    AnalyseCodes(data, length, frame);
    frame.Analysed = 1;
    return true;
}

bool TDVAnalysis::AnalyseDVInterleavedSample(std::uint8_t* data, std::size_t length, TframeData& frame,
                                             TVideoData& video)
{
    // Every pack read lies in the first ten sequences; a shorter sample is
    // not a DV frame.
    if (data == nullptr || length < DVFrameSize525)
        return false;
    // Any accepted length other than exactly 144000 is checked below as 525/60.
    const bool is525 = length != DVFrameSize625;
    frame.Analysed = 0;

    frame.DVSystem = DetectDVSystem(data, length);
    // On a tie, width, height, frame rate and size text keep whatever the record held before.
    switch (frame.DVSystem) {
    case DVSystem625:
        video.Width = 720;
        video.Height = 576;
        video.FrameRate = 25.0;
        video.SizeText = QStringLiteral("720x576 - 25 fps");
        break;
    case DVSystem525:
        video.Width = 720;
        video.Height = 480;
        video.FrameRate = NtscFrameRate;
        video.SizeText = QStringLiteral("720x480 - 29.97 fps");
        break;
    default:
        break;
    }

    const bool wide = IsDVWide(data, length);
    video.AspectKind = wide ? kAspect16x9 : kAspect4x3;
    switch (frame.DVSystem) {
    case DVSystem625:
        video.CodecText = wide ? QStringLiteral("DV type1 Pal  (16x9) ") : QStringLiteral("DV type1 Pal  (4x3) ");
        break;
    case DVSystem525:
        video.CodecText = wide ? QStringLiteral("DV type1 NTSC  (16x9) ") : QStringLiteral("DV type1 NTSC  (4x3) ");
        break;
    default:
        video.CodecText = wide ? QStringLiteral("DV type1  (16x9) ") : QStringLiteral("DV type1  (4x3) ");
        break;
    }

    // Both readers use the first of sequences 0..9 with an audio source pack at byte 4323, and
    // give -1 when there is none.
    frame.AudioSampleRate = ReadDVAudioSampleRate(data, length);
    frame.AudioBits = ReadDVAudioQuantization(data, length);
    frame.AudioText = AudioText(frame.AudioSampleRate, frame.AudioBits);

    AnalyseCodes(data, length, frame);
    // Here Analysed is the result of the structure check over 10 or 12 sequences, not merely a
    // mark that analysis finished.
    frame.Analysed = IsValidDVFrame(data, length, is525) ? 1 : 0;
    return true;
}
