/*
 * Builds one overlay line's text by replacing each code in a fixed order, case-insensitively, with
 * its value when the value is valid and with the fallback text otherwise.
 */
#include "video/OverlayPattern.h"

namespace {

void Replace(QString& text, const char* code, const QString& by)
{
    text.replace(QLatin1String(code), by, Qt::CaseInsensitive);
}

}  // namespace

QString ExpandOverlayLine(int line, const TOverlaySources& s, const TOverlayValues& v)
{
    if (line < 0 || line >= kOverlayLines || s.Pattern[line].isEmpty())
        return QString();
    QString text = s.Pattern[line];
    Replace(text, "%D", v.DateValid ? FormatDateTime(s.DateFormat[line], v.RecDate + v.TimeOffset) : s.NoDateText[line]);
    Replace(text, "%T", v.TimeCodeValid ? v.TimeCodeText : s.NoTimecodeText);
    Replace(text, "%S", v.PositionValid ? v.PositionText : s.NoPositionText);
    Replace(text, "%R", v.RealDateValid ? FormatDateTime(s.RealDateFormat[line], v.RealDate) : s.NoRealDateText[line]);
    Replace(text, "%N", v.NumberValid ? v.NumberText : s.NoNumberText);
    Replace(text, "%F", v.FileValid ? v.FileName : s.NoFileText);
    Replace(text, "%P", v.FileValid ? v.FilePath : s.NoPathText);
    Replace(text, "%E", v.FileValid ? v.FileExtension : s.NoExtensionText);
    return text;
}
