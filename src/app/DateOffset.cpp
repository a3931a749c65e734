/*
 * Converts offsets in days to whole seconds or whole hours, rounding halves to even under the
 * default rounding mode. It also converts between TDateTime values and calendar dates with times
 * of day. OffsetText splits the rounded seconds into days, hours, minutes and seconds. OffsetHours
 * and SnapOffsetToHours give the hour box's whole hours. ComposeDateTime counts whole days from 30
 * December 1899 and adds the fraction of a day for the time.
 */
#include "app/DateOffset.h"

#include <cmath>

namespace {

// Rounds halves to even, as the offset's hours and seconds are rounded.
long long RoundEven(double value)
{
    return static_cast<long long>(std::nearbyint(value));
}

QString Plural(long long n)
{
    // Only counts beyond one take an "s", so both 1 and -1 stay singular.
    return std::llabs(n) > 1 ? QStringLiteral("s") : QString();
}

}  // namespace

QString OffsetText(double days)
{
    if (!std::isfinite(days))
        return QStringLiteral(" aucun");
    // Far beyond any camcorder clock error; keeps the arithmetic in range.
    const double clamped = std::fmax(-1e12, std::fmin(1e12, days * 86400.0));
    const long long n = RoundEven(clamped);
    // Division truncates toward zero, so each part keeps the sign of n. For example, -5400 s gives
    // h = -1 and m = -30, which prints as " -01 heure -30 m".
    const long long d = n / 86400;
    const long long h = (n / 3600) % 24;
    const long long m = (n / 60) % 60;
    const long long s = n % 60;
    QString text;
    if (d != 0)
        text += QStringLiteral(" %1 jour").arg(d) + Plural(d);
    if (h != 0) {
        text += QString::asprintf(" %.2lld h", h);
        if (d == 0)
            text += QStringLiteral("eure") + Plural(h);
    }
    if (m != 0) {
        text += QString::asprintf(" %.2lld m", m);
        if (d == 0 && h == 0)
            text += QStringLiteral("inute") + Plural(m);
    }
    if (s != 0) {
        text += QString::asprintf(" %.2lld s", s);
        if (d == 0 && h == 0 && m == 0)
            text += QStringLiteral("econde") + Plural(s);
    }
    return text.isEmpty() ? QStringLiteral(" aucun") : text;
}

int OffsetHours(double days)
{
    if (!std::isfinite(days))
        return 0;
    // Clamping to ±2e9 hours keeps the cast within int's range.
    const double hours = std::fmax(-2e9, std::fmin(2e9, days * 24.0));
    return static_cast<int>(RoundEven(hours));
}

double SnapOffsetToHours(double days)
{
    return OffsetHours(days) / 24.0;
}

TDateTime TruncateToSeconds(TDateTime value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return 0;
    return ComposeDateTime(date, time.hour(), time.minute(), time.second());
}

TDateTime ComposeDateTime(const QDate& date, int hour, int minute, int second)
{
    // An invalid date counts as day 0.
    const double day = date.isValid() ? double(QDate(1899, 12, 30).daysTo(date)) : 0.0;
    return day + hour / 24.0 + minute / 1440.0 + second / 86400.0;
}
