#pragma once
// The overlay lines' texts: each of the eight patterns with its codes
// replaced by the values they stand for, in this order and without regard to
// case: %D recording date (plus the time offset, with the line's date
// format), %T time code, %S position, %R real date (with the line's format),
// %N image number, %F file name, %P its folder, %E its extension. A value
// that is not known gives the line's (or the shared) fallback text. A
// replacement that itself holds a later code is replaced again by the later
// step.
#include "base/DateTimePattern.h"

#include <QString>

#include <array>

inline constexpr int kOverlayLines = 8;

// What the patterns draw on; all texts start empty.
struct TOverlaySources {
    std::array<QString, kOverlayLines> Pattern;
    std::array<QString, kOverlayLines> DateFormat;
    std::array<QString, kOverlayLines> NoDateText;
    std::array<QString, kOverlayLines> RealDateFormat;
    std::array<QString, kOverlayLines> NoRealDateText;
    QString NoTimecodeText;
    QString NoPositionText;
    QString NoNumberText;
    QString NoFileText;
    QString NoPathText;
    QString NoExtensionText;
};

// The values the codes stand for, each with its "valid" flag.
struct TOverlayValues {
    bool DateValid = false;
    TDateTime RecDate = 0;
    bool TimeCodeValid = false;
    QString TimeCodeText;
    bool PositionValid = false;
    QString PositionText;
    bool RealDateValid = false;
    TDateTime RealDate = 0;
    bool NumberValid = false;
    QString NumberText;
    bool FileValid = false;
    QString FileName;       // without folder and extension
    QString FilePath;       // the folder, with its trailing separator
    QString FileExtension;  // with its dot
    double TimeOffset = 0;  // days added to the recording date
};

// Line `line`'s text; empty for an empty pattern.
QString ExpandOverlayLine(int line, const TOverlaySources& sources, const TOverlayValues& values);
