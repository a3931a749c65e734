#pragma once
// The time offset added to DV recording dates: its text for the DV panel and
// its snapping to whole hours. Offsets are in days (1/24 is one hour).
#include "base/DateTimePattern.h"

#include <QString>

// " 02 heures 15 m", " 1 jour", " 30 secondes", " aucun": days, hours,
// minutes and seconds of the offset rounded to the second, each part present
// only when not zero, the larger units spelt out only when they stand alone.
QString OffsetText(double days);

// The offset rounded to whole hours (halves to even).
double SnapOffsetToHours(double days);

// Whole hours of the offset (halves to even), as the hour box shows them.
int OffsetHours(double days);

// `value` without its fraction of a second: date, hours, minutes, seconds.
TDateTime TruncateToSeconds(TDateTime value);

// The date-time of a calendar date and a time of day.
TDateTime ComposeDateTime(const QDate& date, int hour, int minute, int second);
