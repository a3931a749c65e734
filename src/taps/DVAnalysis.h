#pragma once
// Per-sample DV analysis run by the video stream notifier: turns the packs of
// the DV frame in a sample into the fields of the current frame record and of
// the current video format record, texts included.
#include "base/VideoData.h"
#include "taps/FrameData.h"

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>

class TDVAnalysis {
public:
    // Date-time pattern of TframeData::DateText. Empty: the locale's short
    // date, a blank and its long time (the time left out at midnight).
    QString DateFormat = QStringLiteral("ddddd - tt");
    QString NoDatecodeText = QStringLiteral("Pas de Datecode");
    QString NoTimecodeText = QStringLiteral("Pas de Timecode");
    // The stream comes from a DV device ("DV type 1" codec text).
    bool FromDVDevice = false;

    // A 'dvsd'/'dvcp' video sample: a 144000-byte (625/50) or 120000-byte
    // (525/60) frame. Any other length is skipped: nothing changes and false
    // is returned. Normalises the DSF bytes of the frame in place.
    bool AnalyseDVVideoSample(std::uint8_t* data, std::size_t length, TframeData& frame, TVideoData& video);

    // An interleaved DV sample (audio and video). Samples shorter than 120000
    // bytes are skipped (false, nothing changes). frame.Analysed tells whether
    // the frame passed the structure check. Normalises the DSF bytes in place.
    bool AnalyseDVInterleavedSample(std::uint8_t* data, std::size_t length, TframeData& frame, TVideoData& video);

    // "%d:%.2d:%.2d:%.2d" of hours, minutes, seconds and frames.
    static QString TimeCodeText(const TDVTimeCode& tc);

private:
    // Recording date, DateText, time code and TimeCodeText.
    void AnalyseCodes(const std::uint8_t* data, std::size_t length, TframeData& frame);
    const QString& DateTextFor(double recDate);
    const QString& VideoCodecText(const QString& codecName, bool pal, bool wide);
    const QString& AudioText(std::int32_t rate, std::int32_t bits);

    // The texts change rarely (the date once a second); the last one of each
    // is kept so that most frames only compare a few values.
    bool dateCached_ = false;
    double cachedDate_ = 0.0;
    QString cachedFormat_;
    QLocale cachedLocale_;
    QString cachedDateText_;

    bool codecCached_ = false;
    bool cachedFromDevice_ = false;
    bool cachedPal_ = false;
    bool cachedWide_ = false;
    QString cachedCodecName_;
    QString cachedCodecText_;

    bool audioCached_ = false;
    std::int32_t cachedRate_ = 0;
    std::int32_t cachedBits_ = 0;
    QString cachedAudioText_;
};
