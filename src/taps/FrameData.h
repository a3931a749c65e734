#pragma once
// The per-frame record that the stream notifiers keep for the current and the
// previous sample and copy into their rings. Copies are value copies (the
// strings are implicitly shared and copied on write).
#include "taps/DVCodes.h"

#include <QString>
#include <cstdint>

struct TframeData {
    // Number of the sample since streaming started; the first sample is 0.
    std::int32_t FrameNumber = 0;
    // DV video stream: 1 once the frame has been analysed; DV interleaved
    // stream: 1 if the frame passed IsValidDVFrame.
    std::uint8_t Analysed = 0;
    // DVSystem625, DVSystem525 or DVSystemUnknown.
    std::uint8_t DVSystem = DVSystemUnknown;
    // A recording date and time was found and is a valid calendar date and time.
    std::uint8_t DateValid = 0;
    // Recording date and time in days since 30 December 1899; 0 when not valid.
    double RecDate = 0.0;
    // The earliest RecDate > 0 seen since the last reset.
    double FirstRecDate = 0.0;
    // RecDate formatted with the notifier's date format, or its no-date text.
    QString DateText;
    std::uint8_t TimeCodeValid = 0;
    TDVTimeCode TimeCode;
    // "h:mm:ss:ff", or the notifier's no-time-code text.
    QString TimeCodeText;
    QString AudioFormatName;
    std::int32_t AudioChannels = 0;
    // Bits per audio sample (DV: the quantization, -1 when not found).
    std::int32_t AudioBits = 0;
    // Samples per second (DV: -1 when not found).
    std::int32_t AudioSampleRate = 0;
    // Bits per second.
    std::int32_t AudioBitRate = 0;
    // One-line description of the audio format.
    QString AudioText;
};
