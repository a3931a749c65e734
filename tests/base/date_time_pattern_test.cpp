// Date-time values and the date-time pattern language.
#include "base/DateTimePattern.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <cmath>
#include <limits>

namespace {

// Both locales are passed explicitly in most cases, so results do not depend on the machine's
// default locale. The one exception is WithoutALocaleTheProgramsDefaultLocaleIsUsed, which sets
// that default itself.
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Builds a value from calendar fields with zero milliseconds. If encoding fails, the test is
// marked failed with the date in the message, and -1 is returned unchanged, because
// TryEncodeDateTime leaves its output alone on failure.
TDateTime Encode(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TDateTime v = -1;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, 0, v)) << y << "-" << mo << "-" << d;
    return v;
}

// Value 0 is midnight on 30 December 1899, the start of the day count. ddddd writes the locale's
// short date and tt its long time, and any other text between tokens is copied as is.
TEST(DateTimePattern, ZeroInTheFrenchLocale)
{
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), 0, kFrench), QStringLiteral("30/12/1899 00:00:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd - tt"), 0, kFrench), QStringLiteral("30/12/1899 - 00:00:00"));
}

// With an empty pattern the short date is always written. The long time is added only when the
// time of day is nonzero, so a single second past midnight is enough to show it.
TEST(DateTimePattern, EmptyPatternLeavesOutMidnight)
{
    EXPECT_EQ(FormatDateTime(QString(), Encode(2015, 6, 14), kFrench), QStringLiteral("14/06/2015"));
    EXPECT_EQ(FormatDateTime(QString(), Encode(2015, 6, 14, 10, 30, 45), kFrench),
              QStringLiteral("14/06/2015 10:30:45"));
    EXPECT_EQ(FormatDateTime(QString(), Encode(2015, 6, 14, 0, 0, 1), kFrench),
              QStringLiteral("14/06/2015 00:00:01"));
}

// Every row formats the same value. The number of repeated letters picks the form: 1 to 4 d's give
// number, padded number, short and long weekday; 5 give the short date; 6 or more give the long
// date. y and yy both give the two-digit year, and hhh behaves like hh.
TEST(DateTimePattern, Tokens)
{
    // Thursday 4 June 2015, 09:05:07.
    const TDateTime v = Encode(2015, 6, 4, 9, 5, 7);
    // locale is held by reference, which is valid only because the file-level locale constants
    // outlive the array.
    struct Case {
        const char* pattern;
        const QLocale& locale;
        const char* expected;
    } cases[] = {
        {"d", kFrench, "4"},
        {"dd", kFrench, "04"},
        {"ddd", kFrench, "jeu."},
        {"dddd", kFrench, "jeudi"},
        {"ddddd", kFrench, "04/06/2015"},
        {"dddddd", kFrench, "jeudi 4 juin 2015"},
        {"ddddddd", kFrench, "jeudi 4 juin 2015"},
        {"m", kFrench, "6"},
        {"mm", kFrench, "06"},
        {"mmm", kEnglish, "Jun"},
        {"mmmm", kEnglish, "June"},
        {"mmmm", kFrench, "juin"},
        {"y", kFrench, "15"},
        {"yy", kFrench, "15"},
        {"yyyy", kFrench, "2015"},
        {"h", kFrench, "9"},
        {"hh", kFrench, "09"},
        {"hhh", kFrench, "09"},
        {"n", kFrench, "5"},
        {"nn", kFrench, "05"},
        {"s", kFrench, "7"},
        {"ss", kFrench, "07"},
        {"t", kFrench, "09:05"},
        {"tt", kFrench, "09:05:07"},
        {"tt", kEnglish, "9:05:07 AM"},
        {"ddddd", kEnglish, "6/4/15"},
        // m right after an hour is a minute, even across separators.
        {"hh:mm", kFrench, "09:05"},
        {"hh:mm:ss", kFrench, "09:05:07"},
        {"h m", kFrench, "9 5"},
        {"hh:mm dd/mm/yyyy", kFrench, "09:05 04/06/2015"},
        {"mm hh", kFrench, "06 09"},
        {"hh'h'mm", kFrench, "09h05"},
        // Letters are matched without regard to case.
        {"DD/MM/YYYY HH:NN:SS", kFrench, "04/06/2015 09:05:07"},
        {"d mmm yyyy", kFrench, "4 juin 2015"},
        {"dddddd tt", kFrench, "jeudi 4 juin 2015 09:05:07"},
        // Quoted text is copied unchanged; other characters too.
        {"'Le' d", kFrench, "Le 4"},
        {"\"dd/mm\" dd", kFrench, "dd/mm 04"},
        {"'unterminated", kFrench, "unterminated"},
        {"[d] x", kFrench, "[4] x"},
        {"''", kFrench, ""},
    };
    // The pattern is streamed into the failure message so a failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), v, c.locale), QString::fromUtf8(c.expected))
            << c.pattern;
}

// The call without a locale reads QLocale's process-wide default, so each case sets that default
// before formatting.
TEST(DateTimePattern, WithoutALocaleTheProgramsDefaultLocaleIsUsed)
{
    const TDateTime v = Encode(2001, 2, 3, 4, 5, 6);
    // A default-constructed QLocale captures the current default before the loop changes it;
    // restoring it afterwards keeps later tests unaffected.
    const QLocale saved;
    struct Case {
        QLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {kFrench, "03/02/2001 04:05:06 samedi"},
        {kEnglish, "2/3/01 4:05:06 AM Saturday"},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt dddd"), v), QString::fromUtf8(c.expected));
    }
    QLocale::setDefault(saved);
}

// A negative value takes its day from the whole part and its time from the size of the fraction.
// For -1.25, the day is one before the epoch (29/12/1899) and 0.25 of 24 hours gives 06:00, not
// 18:00. Further down, 1 - 1e-11 rounds up to the next midnight, and 2/24 + 15/1440 of a day gives
// 02:15:00.
TEST(DateTimeValue, DecodingAndRounding)
{
    QDate date;
    QTime time;
    ASSERT_TRUE(DecodeDateTime(-1.25, date, time));
    EXPECT_EQ(date, QDate(1899, 12, 29));
    EXPECT_EQ(time, QTime(6, 0));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), -1.25, kFrench), QStringLiteral("29/12/1899 06:00:00"));

    // kUnixEpochDateTime must decode to 1 January 1970.
    ASSERT_TRUE(DecodeDateTime(kUnixEpochDateTime, date, time));
    EXPECT_EQ(date, QDate(1970, 1, 1));

    // A value a hair below midnight rounds to the next day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), 1.0 - 1e-11, kFrench),
              QStringLiteral("31/12/1899 00:00:00"));
    // One hour is 1/24.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), Encode(2015, 6, 14) + 2.0 / 24 + 15.0 / 1440, kFrench),
              QStringLiteral("02:15:00"));
}

// NaN, the infinities, huge magnitudes and the whole days just outside the tested range all fail
// to decode. Each also formats to an empty string, with or without a pattern, and converts to an
// invalid QDateTime. The last two checks show the nearby values that still work: 2958465.5 is in
// year 9999 and -693593 is 1 January 0001.
TEST(DateTimeValue, OutOfRangeValuesGiveNoText)
{
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2958466.0, -693594.0}) {
        QDate date;
        QTime time;
        EXPECT_FALSE(DecodeDateTime(v, date, time)) << v;
        EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd tt"), v, kFrench), QString()) << v;
        EXPECT_EQ(FormatDateTime(QString(), v, kFrench), QString()) << v;
        EXPECT_FALSE(QDateTimeFromDateTime(v).isValid());
    }
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), 2958465.5, kFrench), QStringLiteral("9999"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), -693593.0, kFrench), QStringLiteral("01/01/0001"));
}

// Rows cover leap years (2016 and 2000 valid; 2015 and the century 1900 not), month lengths, month
// and day starting at 1, hour below 24, minute and second below 60, milliseconds up to 999, and
// years 1 to 9999.
TEST(DateTimeValue, EncodeChecksTheCalendar)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        bool valid;
    } cases[] = {
        {2016, 2, 29, 0, 0, 0, 0, true},   {2015, 2, 29, 0, 0, 0, 0, false}, {2000, 2, 29, 0, 0, 0, 0, true},
        {1900, 2, 29, 0, 0, 0, 0, false},  {2015, 4, 31, 0, 0, 0, 0, false}, {2015, 13, 1, 0, 0, 0, 0, false},
        {2015, 0, 1, 0, 0, 0, 0, false},   {2000, 1, 0, 0, 0, 0, 0, false},  {2015, 1, 1, 24, 0, 0, 0, false},
        {2015, 1, 1, 23, 60, 0, 0, false}, {2015, 1, 1, 23, 59, 60, 0, false}, {2015, 1, 1, 23, 59, 59, 999, true},
        {0, 1, 1, 0, 0, 0, 0, false},      {10000, 1, 1, 0, 0, 0, 0, false}, {1, 1, 1, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Output is preset to 123.0 so the check below can prove that a rejected date leaves it
        // untouched.
        TDateTime out = 123.0;
        EXPECT_EQ(TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, out), c.valid)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        if (!c.valid) {
            EXPECT_EQ(out, 123.0);
        }
    }
    // Worked values: noon on the epoch day is 0.5, 06:00 the day before is -1.25 (the inverse of
    // the decode above), and 1 January 2000 is 36526 days later.
    TDateTime v = 0;
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 30, 12, 0, 0, 0, v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0, v));
    EXPECT_DOUBLE_EQ(v, -1.25);
    ASSERT_TRUE(TryEncodeDateTime(2000, 1, 1, 0, 0, 0, 0, v));
    EXPECT_DOUBLE_EQ(v, 36526.0);
}

// 250 ms becomes 0.25/86400 of a day, and the tolerance of 1e-9 day is below 0.1 ms. The round
// trip is checked for a negative value too, and an invalid QDateTime maps to 0.
TEST(DateTimeValue, QDateTimeRoundTrip)
{
    const QDateTime dt(QDate(2015, 6, 14), QTime(10, 30, 45, 250));
    const TDateTime v = DateTimeFromQDateTime(dt);
    EXPECT_NEAR(v, Encode(2015, 6, 14, 10, 30, 45) + 0.25 / 86400, 1e-9);
    EXPECT_EQ(QDateTimeFromDateTime(v), dt);

    const QDateTime before(QDate(1899, 12, 29), QTime(6, 0));
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(before), -1.25);
    EXPECT_EQ(QDateTimeFromDateTime(-1.25), before);

    EXPECT_EQ(DateTimeFromQDateTime(QDateTime()), 0.0);
}

}  // namespace
