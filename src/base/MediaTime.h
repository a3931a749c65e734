#pragma once
// Media time and the position text of the program.
#include <QString>

#include <cstdint>

// Signed count of 100-nanosecond units: positions, durations, frame durations.
using TMediaTime = int64_t;

inline constexpr TMediaTime kMediaTimePerSecond = 10'000'000;
inline constexpr TMediaTime kMediaTimePerMillisecond = 10'000;

// Position text "H:MM:SS:FF" ("%d:%.2d:%.2d:%.2d", hours not wrapped). The
// frame field counts frames of `frameDuration` (1 ms when it is 0); a time
// less than half a frame before the next second shows that second.
QString FormatFrameTime(TMediaTime frameDuration, TMediaTime time);

// Reads a position text back: the last 9 characters are ":MM:SS:FF", the rest
// the hours. Parts that are not numbers count as 0.
TMediaTime ParseFrameTime(const QString& text, TMediaTime frameDuration);
