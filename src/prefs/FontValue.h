#pragma once
// A font as the preferences store it: name, size in points, colour, style,
// character set, pitch and pixels per inch.
#include <QFont>
#include <QString>
#include <cstdint>

struct TFontValue {
    enum Pitch { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

    QString Name = QStringLiteral("Arial");
    int Size = 10;
    uint32_t Color = 0;  // red in the low byte, then green, then blue
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Charset = 1;  // default character set
    int Pitch = fpDefault;
    int PixelsPerInch = 96;

    bool operator==(const TFontValue&) const = default;

    QFont toQFont() const
    {
        QFont f(Name);
        f.setPointSize(Size > 0 ? Size : 1);
        f.setBold(Bold);
        f.setItalic(Italic);
        f.setUnderline(Underline);
        f.setStrikeOut(StrikeOut);
        if (Pitch == fpFixed)
            f.setFixedPitch(true);
        return f;
    }
};
