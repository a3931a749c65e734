// The navigation bar at its designed places, bound to the navigation
// manager, driven with mouse clicks on its buttons over a real file: one
// frame, ten frames with Shift, one second, to the end; the position box shows
// the position of the frame on screen.
#include "navigation/NavBar.h"
#include "navman_support.h"

#include "support/TestMedia.h"
#include "taps/VideoSink.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace navtest;

namespace {

// Sends a left-button press and then a release to the centre of the widget through
// QApplication::sendEvent. The button's click handling therefore runs synchronously, with no real
// pointer and no event loop. Both events carry the local point and the same point mapped to global
// coordinates.
void Click(QWidget* button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

// Checks the bar's fixed layout with no media loaded. It covers each child's geometry(), which is
// relative to that widget's parent, the size of the whole bar, and the placeholder texts shown
// before a file is opened.
TEST(NavBar, ChildrenAtTheirDesignedPlaces)
{
    TNavBar bar;
    const struct {
        QWidget* w;
        QRect place;
    } cases[] = {
        {bar.tb, {0, 0, 394, 30}},           {bar.Panel, {0, 32, 394, 40}},
        {bar.ReculeTrackBtn, {0, 4, 32, 32}}, {bar.ReculeHighBtn, {40, 4, 32, 32}},
        {bar.ReculeMediumBtn, {80, 4, 32, 32}}, {bar.ReculeLowBtn, {120, 4, 32, 32}},
        {bar.PlayBtn, {160, 4, 73, 32}},      {bar.AvanceLowBtn, {241, 4, 32, 32}},
        {bar.AvanceMediumBtn, {281, 4, 32, 32}}, {bar.AvanceHighBtn, {321, 4, 32, 32}},
        {bar.AvanceTrackBtn, {361, 4, 32, 32}}, {bar.CurrentEdit, {144, 80, 108, 29}},
        {bar.DureeLab, {278, 82, 67, 16}},
    };
    // The object name in the failure message tells which of the thirteen children is misplaced.
    for (const auto& c : cases)
        EXPECT_EQ(c.w->geometry(), c.place) << c.w->objectName().toStdString();
    EXPECT_EQ(bar.size(), QSize(394, 115));
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(bar.DureeLab->text(), QStringLiteral("durée"));
    EXPECT_EQ(bar.DureeLab->toolTip(), QStringLiteral("Durée de la vidéo courante"));
}

class NavBarOnFile : public ::testing::Test {
protected:
    // Builds a real chain over the 150-frame, 25 fps H.264 file. Sync on the video sink is turned
    // off, so frames are drawn as they arrive rather than on the clock. Precise seeking is
    // switched on so that each click lands on an exact frame. The bar is handed to the manager and
    // shown before the chain is attached.
    void SetUp() override
    {
        const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);  // 150 frames at 25 per second
        // An empty path means the media could not be provided, and LastError gives the reason.
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        nav = std::make_unique<TTestNavMan>();
        QString error;
        ASSERT_TRUE(BuildChain(*nav->FilterGraph(), file, QStringLiteral("qtdemux"), QStringLiteral("avdec_h264"), chain,
                               error))
            << error.toStdString();
        chain.VS->SetSync(false);
        nav->SetNavBar(&bar);
        bar.show();
        ASSERT_TRUE(Attach(*nav, chain));
        nav->caSeekPrecision->SetChecked(true);
    }
    // Releases the manager in TearDown, before the fixture's destructor tears down chain and bar.
    void TearDown() override { nav.reset(); }

    // Clicks `button` and returns the frame shown once the move settled.
    int ClickAndSettle(QWidget* button)
    {
        // Counts frames before the click. The wait below needs at least one new frame drawn, so a
        // frame left over from the previous move cannot satisfy it.
        const std::uint64_t before = chain.VS->FramesDrawn();
        Click(button);
        EXPECT_TRUE(WaitUntil(
            [&] {
                // A move has settled when three things hold together: no precise seek is still
                // waiting for its target frame, a new frame has been drawn, and GetState(0) no
                // longer reports an intermediate state. RunPostedEvents then flushes the queued
                // messages so the position box has caught up.
                return !nav->PreciseSeekPending() && chain.VS->FramesDrawn() > before
                       && !nav->FilterGraph()->GetState(0).Intermediate;
            },
            kEventWaitMs));
        EXPECT_TRUE(RunPostedEvents());
        return ShownFrame(chain);
    }

    TNavBar bar;
    TNavChain chain;
    std::unique_ptr<TTestNavMan> nav;
};

TEST_F(NavBarOnFile, ButtonsStepAndThePositionBoxFollows)
{
    // The bar's buttons carry the manager's own action objects, so a click goes through the same
    // action as the keyboard shortcut.
    EXPECT_EQ(bar.PlayBtn->Action(), nav->caPlay.data());
    EXPECT_EQ(bar.AvanceLowBtn->Action(), nav->naAvanceLow.data());
    EXPECT_FALSE(bar.AvanceLowBtn->icon().isNull()) << "the action's picture";
    EXPECT_EQ(ShownFrame(chain), 0);
    // 150 frames at 25 per second make six seconds, shown as 0:00:06:00 in h:mm:ss:ff.
    EXPECT_EQ(bar.DureeLab->text(), QStringLiteral("0:00:06:00"));
    EXPECT_GE(bar.DureeLab->width(), bar.DureeLab->sizeHint().width()) << "the duration is not clipped";

    EXPECT_EQ(ClickAndSettle(bar.AvanceLowBtn), 1) << "one frame";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:00:01"));
    nav->Shift = true;
    // With Shift held, the same button moves ten frames instead of one: 1 + 10 = 11.
    EXPECT_EQ(ClickAndSettle(bar.AvanceLowBtn), 11) << "ten frames with Shift";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:00:11"));
    EXPECT_EQ(ClickAndSettle(bar.ReculeLowBtn), 1) << "ten back with Shift";
    nav->Shift = false;
    EXPECT_EQ(ClickAndSettle(bar.ReculeLowBtn), 0) << "one back";
    EXPECT_EQ(ClickAndSettle(bar.AvanceMediumBtn), 25) << "one second";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:01:00"));
    // The last frame is 149, but the end move lands on the frame before it, 148. That is 5 seconds
    // and 23 frames, hence 0:00:05:23.
    EXPECT_EQ(ClickAndSettle(bar.AvanceTrackBtn), 148) << "to the end: the furthest frame, the one before the last";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:05:23"));
    EXPECT_EQ(ClickAndSettle(bar.ReculeTrackBtn), 0) << "to the start";
    EXPECT_EQ(bar.CurrentEdit->text(), QStringLiteral("0:00:00:00"));
}

}  // namespace
