// The text gauge: what it fills, the colour of the value, its text, when it
// redraws, and the bounds it refuses.
#include "widgets/TextGauge.h"

#include <QImage>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// Pixels of the gauge's first inner row painted in `color`.
int FilledWidth(TTextGauge& gauge, const QColor& color)
{
    // Grabbing renders the whole widget, border included; the RGB32 copy gives opaque pixels, so
    // pixel() can be compared with color.rgb(). The middle row is read from x = 1 to width - 2,
    // which skips the one-pixel border on each side: a 102-wide gauge yields 100 inner pixels.
    const QImage shot = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int x = 1; x < shot.width() - 1; ++x)
        n += shot.pixel(x, shot.height() / 2) == color.rgb();
    return n;
}

// With 100 inner pixels, one percent is one pixel. Progress 50 must fill 50 pixels, and the
// out-of-range cases 150 and -5 must come out as 100 and 0.
TEST(TextGauge, HorizontalBarFillsItsShareOfTheInnerWidth)
{
    TTextGauge gauge;
    gauge.resize(102, 20);  // inner 100 x 18 inside the single border
    // Text drawn across the middle row would change the count of value-coloured pixels, so it is
    // switched off.
    gauge.SetShowText(false);
    const struct {
        int progress;
        int filled;
    } cases[] = {{0, 0}, {1, 1}, {50, 50}, {99, 99}, {100, 100}, {150, 100}, {-5, 0}};
    for (const auto& c : cases) {
        gauge.SetProgress(c.progress);
        EXPECT_EQ(FilledWidth(gauge, gauge.ValueColor()), c.filled) << c.progress;
    }
}

// The maximum keeps its default here, so progress reads as a percentage. Done kinds turn to the
// alert colour above 80 (81 alerts, 80 does not). Remaining kinds alert when progress falls below
// 80: 79 and 10 alert, while 80 and 90 do not.
TEST(TextGauge, AlertColourByTextKind)
{
    TTextGauge gauge;
    const struct {
        TTextGauge::TTextKind kind;
        int progress;
        bool alert;
    } cases[] = {
        {TTextGauge::tkValueDone, 80, false},        {TTextGauge::tkValueDone, 81, true},
        {TTextGauge::tkPercentDone, 81, true},       {TTextGauge::tkValueRemaining, 80, false},
        {TTextGauge::tkValueRemaining, 79, true},    {TTextGauge::tkPercentRemaining, 10, true},
        {TTextGauge::tkPercentRemaining, 90, false},
    };
    for (const auto& c : cases) {
        gauge.SetTextKind(c.kind);
        gauge.SetProgress(c.progress);
        EXPECT_EQ(gauge.ValueColor(), c.alert ? TTextGauge::kAlertColor : gauge.ForeColor())
            << c.kind << " " << c.progress;
    }
}

TEST(TextGauge, TextByKind)
{
    TTextGauge gauge;
    // With maximum 200 and progress 50, done is 50 / 200 = 25% and remaining is 150 = 75%. The
    // value kinds put the number into the "%d s" caption; the percent kinds do not use it.
    ASSERT_TRUE(gauge.SetMaxValue(200));
    gauge.SetProgress(50);
    gauge.SetCaption(QStringLiteral("%d s"));
    const struct {
        TTextGauge::TTextKind kind;
        const char* text;
    } cases[] = {{TTextGauge::tkPercentDone, "25%"},
                 {TTextGauge::tkValueDone, "50 s"},
                 {TTextGauge::tkValueRemaining, "150 s"},
                 {TTextGauge::tkPercentRemaining, "75%"}};
    for (const auto& c : cases) {
        gauge.SetTextKind(c.kind);
        EXPECT_EQ(gauge.Text(), QString::fromUtf8(c.text));
    }
    // Custom text shows the caption exactly as set, with "%d" left unfilled.
    gauge.SetCustomText(true);
    EXPECT_EQ(gauge.Text(), QStringLiteral("%d s"));
}

// Out of 10000, 5000 and 5050 both give a whole percentage of 50, so the second call must store
// the progress without drawing again. 5100 reaches 51 and costs exactly one redraw.
TEST(TextGauge, RedrawsOnlyWhenThePercentageChanges)
{
    TTextGauge gauge;
    ASSERT_TRUE(gauge.SetMaxValue(10000));
    gauge.SetProgress(5000);
    const int before = gauge.RedrawCount();
    gauge.SetProgress(5050);
    EXPECT_EQ(gauge.RedrawCount(), before) << "still 50 %";
    EXPECT_EQ(gauge.Progress(), 5050);
    gauge.SetProgress(5100);
    EXPECT_EQ(gauge.RedrawCount(), before + 1);
}

TEST(TextGauge, BoundsThatCrossAreRefusedExceptWhileLoading)
{
    TTextGauge gauge;
    QString error;
    // The bounds in the two messages show the defaults: the minimum must stay below the default
    // maximum of 100, and the maximum above the minimum of 0. A refused value leaves the old bound
    // in place.
    EXPECT_FALSE(gauge.SetMinValue(150, &error));
    EXPECT_EQ(error, QStringLiteral("La valeur doit être comprise entre -2147483647 et 99"));
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_FALSE(gauge.SetMaxValue(-1, &error));
    EXPECT_EQ(error, QStringLiteral("La valeur doit être comprise entre 1 et 2147483647"));
    gauge.SetProgress(70);
    // Lowering the maximum below the current progress of 70 pulls the progress down to the new
    // maximum.
    ASSERT_TRUE(gauge.SetMaxValue(60));
    EXPECT_EQ(gauge.Progress(), 60) << "lowered with the maximum";
    // 55 lies below the new maximum of 60, so it is accepted.
    ASSERT_TRUE(gauge.SetMinValue(65 - 10));
    // While Loading is set, the crossing check is skipped: a minimum of 500 is taken even though
    // the maximum is 60.
    gauge.Loading = true;
    EXPECT_TRUE(gauge.SetMinValue(500));
    EXPECT_EQ(gauge.MinValue(), 500);
}

}  // namespace
