#pragma once
// Date-time values (days since 30 December 1899, the fraction being the time
// of day) and the date-time pattern language used for DV dates, the real
// date and the overlay.
#include <QDateTime>
#include <QLocale>
#include <QString>

using TDateTime = double;

// Day number of 1 January 1970 (handy for conversions).
inline constexpr double kUnixEpochDateTime = 25569.0;

// Builds a date-time from its parts; false (and `out` untouched) when they do
// not form a valid date and time (month 1-12, day within the month, leap
// years, hour 0-23, minute and second 0-59, millisecond 0-999).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);

// Splits a date-time into calendar date and time of day (to the millisecond,
// rounded). For negative values the fraction is still the time of day. False
// (and invalid date and time) for a value outside years 1 to 9999 or not finite.
bool DecodeDateTime(TDateTime value, QDate& date, QTime& time);

// Local date and time <-> date-time value. An invalid QDateTime gives 0.
TDateTime DateTimeFromQDateTime(const QDateTime& dateTime);
QDateTime QDateTimeFromDateTime(TDateTime value);

// Formats `value` with `pattern`:
//   d, dd       day of the month (without / with a leading zero)
//   ddd, dddd   short / long day name
//   ddddd       the locale's short date;  dddddd  the locale's long date
//   m, mm       month (minute when right after an hour), mmm, mmmm month names
//   yy, yyyy    year on two / four digits
//   h, hh       hour;  n, nn  minute;  s, ss  second
//   t, tt       the locale's short / long time
//   "text" or 'text'  copied unchanged; any other character is copied.
// Letters are matched without regard to case. An empty pattern gives the
// short date, a blank and the long time, the time left out at exactly midnight.
// A value that DecodeDateTime refuses gives the empty text.
QString FormatDateTime(const QString& pattern, TDateTime value, const QLocale& locale = QLocale());
