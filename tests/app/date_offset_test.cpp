// The DV time offset: its text and its snapping to whole hours.
#include "app/DateOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/qt_print.h"

namespace {

// The text starts with a space; when the largest unit stands alone it is spelled out and made
// plural above one, and smaller parts after it are abbreviated to h, m or s. Days carry no leading
// zero, while hours, minutes and seconds take two digits. Offsets under half a second, and NaN,
// read " aucun".
TEST(DateOffset, TextNamesEachPartSpellingOutTheLargestAlone)
{
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {2.0 / 24 + 15.0 / 1440, " 02 heures 15 m"},
        {1.0, " 1 jour"},
        {30.0 / 86400, " 30 secondes"},
        {1.0 / 86400, " 01 seconde"},
        {0.0, " aucun"},
        {0.4 / 86400, " aucun"},           // under half a second
        {1.0 / 24, " 01 heure"},
        {3.0 / 1440, " 03 minutes"},
        {1.0 / 1440, " 01 minute"},
        {2.0 + 3.0 / 24, " 2 jours 03 h"},
        {1.0 + 1.0 / 1440 + 5.0 / 86400, " 1 jour 01 m 05 s"},
        {1.0 / 24 + 30.0 / 86400, " 01 heure 30 s"},
        {-2.0 / 24, " -02 heures"},
        {-1.0, " -1 jour"},
        {std::numeric_limits<double>::quiet_NaN(), " aucun"},
    };
    // Streaming the day count after the check names the failing case, since the table has no
    // names.
    for (const auto& c : cases)
        EXPECT_EQ(OffsetText(c.days), QString::fromUtf8(c.text)) << c.days;
}

TEST(DateOffset, HoursRoundHalvesToEvenAndSnapToWholeHours)
{
    // Halves go to the even hour: 2.5 h gives 2, 3.5 h gives 4 and -1.5 h gives -2.
    EXPECT_EQ(OffsetHours(2.5 / 24), 2);
    EXPECT_EQ(OffsetHours(3.5 / 24), 4);
    EXPECT_EQ(OffsetHours(-1.5 / 24), -2);
    // 2 h 40 m snaps up to 3 h and 2 h 20 m snaps down to 2 h. An infinite offset snaps to 0
    // rather than carrying on.
    EXPECT_DOUBLE_EQ(SnapOffsetToHours(2.0 / 24 + 40.0 / 1440), 3.0 / 24);
    EXPECT_DOUBLE_EQ(SnapOffsetToHours(2.0 / 24 + 20.0 / 1440), 2.0 / 24);
    EXPECT_DOUBLE_EQ(SnapOffsetToHours(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(DateOffset, DatesKeepWholeSecondsOnly)
{
    TDateTime value = 0;
    // The 987 ms are what TruncateToSeconds must drop. The tolerance of 1e-9 days is about 86
    // microseconds, far below one second.
    ASSERT_TRUE(TryEncodeDateTime(2015, 6, 14, 10, 30, 45, 987, value));
    TDateTime whole = 0;
    ASSERT_TRUE(TryEncodeDateTime(2015, 6, 14, 10, 30, 45, 0, whole));
    EXPECT_NEAR(TruncateToSeconds(value), whole, 1e-9);
    EXPECT_NEAR(ComposeDateTime(QDate(2015, 6, 14), 10, 30, 45), whole, 1e-9);
    // Day zero of TDateTime is 1899-12-30, so midnight of that date composes to exactly 0.
    EXPECT_DOUBLE_EQ(ComposeDateTime(QDate(1899, 12, 30), 0, 0, 0), 0.0);
}

}  // namespace
