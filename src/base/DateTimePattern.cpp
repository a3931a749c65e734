// Date-time values and the date-time pattern language.
#include "base/DateTimePattern.h"

#include <cmath>
#include <cstdint>

namespace {

// Milliseconds in one day, used to turn the fractional part of a value into milliseconds and back.
constexpr int64_t kMSecsPerDay = 86'400'000;
// 1 January 0001 and 31 December 9999 (end of day), the range of the values.
constexpr double kMinDateTime = -693593.0;
// DecodeDateTime compares this limit with >=, so the whole of the last day is still accepted.
constexpr double kMaxDateTime = 2958466.0;

// Day 0 of the value scale, so 1 January 1900 is day 2 and 1 January 1970 is day 25569.
QDate Epoch() { return QDate(1899, 12, 30); }

// Only ASCII letters are tested and upper-cased, so the locale's case rules never change which
// pattern characters count as tokens.
bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

QChar AsciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

// The number is padded with zeros to at least `digits` wide but never cut: Number(7, 2) gives
// "07", and Number(2024, 2) still gives "2024".
QString Number(int value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
}

// The locale's long time format without its time-zone field.
QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // `quoted` tracks single-quoted literal runs, so a 't' inside quotes is kept. The quote marks
    // themselves are copied.
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == QLatin1Char('t')) {
            // The whole run of t's is skipped, then any blanks already written are dropped. With
            // this, "HH:mm:ss t" becomes "HH:mm:ss".
            while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
                ++i;
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            // Drop the blank that followed a leading zone field.
            if (out.isEmpty())
                while (i + 1 < format.size() && format[i + 1].isSpace())
                    ++i;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

struct Parts {
    QDate date;
    QTime time;
};

void AppendShortDate(QString& out, const Parts& p, const QLocale& locale)
{
    out += locale.toString(p.date, locale.dateFormat(QLocale::ShortFormat));
}

void AppendLongTime(QString& out, const Parts& p, const QLocale& locale)
{
    out += locale.toString(p.time, LongTimeFormat(locale));
}

}  // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& out)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // daysTo is negative for dates before the epoch, and the time fraction is always positive.
    const double days = double(Epoch().daysTo(QDate(year, month, day)));
    const double fraction = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(kMSecsPerDay);
    // For negative days the fraction is subtracted, so the time of day is carried by the
    // magnitude. For example, 29 December 1899 at 06:00 gives -1.25, not -0.75.
    out = days >= 0 ? days + fraction : days - fraction;
    return true;
}

bool DecodeDateTime(TDateTime value, QDate& date, QTime& time)
{
    if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) {
        date = QDate();
        time = QTime();
        return false;
    }
    // The value is rounded to the nearest millisecond first, and the division truncates toward
    // zero. With -1.25, ms is -108 000 000, days is -1 and timeMs is 21 600 000, which is 06:00.
    const int64_t ms = std::llround(value * double(kMSecsPerDay));
    const int64_t days = ms / kMSecsPerDay;
    const int64_t timeMs = (ms < 0 ? -ms : ms) % kMSecsPerDay;
    date = Epoch().addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(int(timeMs));
    // Both results are checked because addDays and fromMSecsSinceStartOfDay can still yield
    // invalid values.
    return date.isValid() && time.isValid();
}

TDateTime DateTimeFromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    // The value is converted to local time first, so it stores the local wall-clock date and time.
    const QDateTime local = dateTime.toLocalTime();
    const double days = double(Epoch().daysTo(local.date()));
    const double fraction = double(local.time().msecsSinceStartOfDay()) / double(kMSecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return QDateTime();
    return QDateTime(date, time);
}

QString FormatDateTime(const QString& pattern, TDateTime value, const QLocale& locale)
{
    Parts p;
    if (!DecodeDateTime(value, p.date, p.time))
        return QString();

    QString out;
    if (pattern.isEmpty()) {
        AppendShortDate(out, p, locale);
        if (p.time.msecsSinceStartOfDay() != 0) {
            out += QLatin1Char(' ');
            AppendLongTime(out, p, locale);
        }
        return out;
    }

    // lastToken remembers the last letter token, so an 'm' right after an 'h' reads as minutes.
    // Separators such as ':' do not reset it, so "hh:mm" gives hour and minute.
    QChar lastToken = QLatin1Char(' ');
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = pattern[i++];
        const QChar token = AsciiUpper(starter);
        bool afterHour = false;
        if (IsAsciiLetter(token)) {
            afterHour = lastToken == QLatin1Char('H');
            lastToken = token;
        }
        // Only exact repeats of the starting character are counted, case included, so "Dd" is read
        // as two separate one-letter day tokens.
        auto count = [&]() {
            int c = 1;
            while (i < n && pattern[i] == starter) {
                ++c;
                ++i;
            }
            return c;
        };
        switch (token.unicode()) {
        case 'Y': {
            const int c = count();
            // One, two or three y's give the year modulo 100 on two digits; four or more give four
            // digits.
            out += c <= 2 ? Number(p.date.year() % 100, 2) : Number(p.date.year(), 4);
            break;
        }
        case 'M': {
            const int c = count();
            // After minutes, lastToken becomes 'N', so a later 'm' in "hh:mm dd/mm" reads as the
            // month again. "h mmm" still prints a month name, because three m's are never minutes.
            if (afterHour && c <= 2) {
                out += Number(p.time.minute(), c);
                lastToken = QLatin1Char('N');
            } else if (c <= 2)
                out += Number(p.date.month(), c);
            else if (c == 3)
                out += locale.monthName(p.date.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(p.date.month(), QLocale::LongFormat);
            break;
        }
        case 'D': {
            const int c = count();
            if (c <= 2)
                out += Number(p.date.day(), c);
            else if (c == 3)
                out += locale.dayName(p.date.dayOfWeek(), QLocale::ShortFormat);
            else if (c == 4)
                out += locale.dayName(p.date.dayOfWeek(), QLocale::LongFormat);
            else if (c == 5)
                AppendShortDate(out, p, locale);
            else
                out += locale.toString(p.date, locale.dateFormat(QLocale::LongFormat));
            break;
        }
        case 'H':
            // The width is capped at 2, so "hhh" prints the same as "hh".
            out += Number(p.time.hour(), qMin(count(), 2));
            break;
        case 'N':
            out += Number(p.time.minute(), qMin(count(), 2));
            break;
        case 'S':
            out += Number(p.time.second(), qMin(count(), 2));
            break;
        case 'T':
            if (count() == 1)
                out += locale.toString(p.time, locale.timeFormat(QLocale::ShortFormat));
            else
                AppendLongTime(out, p, locale);
            break;
        // Text is copied up to the next identical quote. If no closing quote is found, the rest of
        // the pattern is copied.
        case '\'':
        case '"': {
            const qsizetype start = i;
            while (i < n && pattern[i] != starter)
                ++i;
            out += pattern.mid(start, i - start);
            if (i < n)
                ++i;  // closing quote
            break;
        }
        default:
            out += starter;
            break;
        }
    }
    return out;
}
