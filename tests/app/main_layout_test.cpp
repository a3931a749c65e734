// The main window's layout: the numbers of the rule at the smallest and the
// initial size, the video's column on either side, and the real window's
// parts placed by it.
#include "app/MainForm.h"
#include "app/MainLayout.h"
#include "navigation/NavBar.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"

#include <QFrame>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(MainLayout, RuleAtTheSmallestAndTheInitialSize)
{
    const QSize bar(394, 115);
    const struct {
        int w, h;
        QRect video;
        int separator;
        QRect panels;
    } cases[] = {
        {708, 522, QRect(276 + 19, 78, 394, 284), 17, QRect(0, 54, 276, 442)},
        {1025, 644, QRect(276 + 19, 78, 711, 406), 96, QRect(0, 54, 276, 564)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        const TMainLayout l = ComputeMainLayout(c.w, c.h, false, false, bar);
        EXPECT_EQ(l.VideoPanel, c.video);
        EXPECT_EQ(l.SeparatorWidth, c.separator);
        EXPECT_EQ(l.Panels, c.panels);
        EXPECT_EQ(l.Bevel1, QRect(277, 54, 2, c.h - 84));
        EXPECT_EQ(l.PanelTitre, QRect(0, 30, c.w, 24));
        EXPECT_EQ(l.PanelImage, QRect(0, c.h - 24, c.w, 24));
        EXPECT_EQ(l.PanelHaut.left(), c.video.left());
        EXPECT_EQ(l.PanelHaut.width(), c.video.width());
        EXPECT_EQ(l.NavBar.left(), c.video.left() + (c.video.width() - 394) / 2);
        EXPECT_EQ(l.NavBar.top(), c.video.bottom() + 1);
        EXPECT_EQ(l.ScnLeft, c.w - 30);
        EXPECT_EQ(l.SrtLeft, c.w - 48);
        EXPECT_EQ(l.ModdLeft, c.w - 80);
        // The sliders take the 11 pixels back.
        EXPECT_EQ(ComputeMainLayout(c.w, c.h, false, true, bar).VideoPanel.left(), 276 + 8);
        // The video on the left: the panels go to the right edge.
        const TMainLayout left = ComputeMainLayout(c.w, c.h, true, false, bar);
        EXPECT_EQ(left.LeftFrame, c.w - 276);
        EXPECT_EQ(left.Panels.left(), c.w - 276);
        EXPECT_EQ(left.VideoPanel.left(), 19);
        EXPECT_EQ(left.Bevel1.left(), c.w - 277);
    }
}

TEST(MainLayout, WindowPartsFollowTheRule)
{
    ScopedConfigHome home;
    TMainForm f;
    f.resize(1025, 644);
    f.show();
    ASSERT_TRUE(RunPostedEvents());
    QWidget* client = f.centralWidget();
    const TMainLayout l = ComputeMainLayout(client->width(), client->height(), false, false, f.NavBar->size());
    EXPECT_EQ(f.VideoPanel->geometry(), l.VideoPanel);
    EXPECT_EQ(f.Panels->geometry(), l.Panels);
    EXPECT_EQ(f.barUnique->geometry(), l.Toolbar);
    EXPECT_EQ(f.PanelTitre->geometry(), l.PanelTitre);
    EXPECT_EQ(f.panelImage->geometry(), l.PanelImage);
    // The rule's separators, or narrower when this style's buttons need the room.
    EXPECT_LE(f.Separators[0]->width(), l.SeparatorWidth);
    QAction* last = f.barUnique->actions().last();
    ASSERT_NE(f.barUnique->widgetForAction(last), nullptr);
    EXPECT_TRUE(f.barUnique->widgetForAction(last)->isVisible()) << "every button fits";
    f.gpal->caVideoLeft->SetChecked(true);
    EXPECT_EQ(f.Panels->x(), client->width() - 276);
    EXPECT_EQ(f.VideoPanel->x(), 19);
    f.gpal->caVideoLeft->SetChecked(false);
    EXPECT_EQ(f.Panels->x(), 0);
    // The smallest window.
    f.resize(f.minimumSize());
    ASSERT_TRUE(RunPostedEvents());
    const TMainLayout small = ComputeMainLayout(client->width(), client->height(), false, false, f.NavBar->size());
    EXPECT_EQ(f.VideoPanel->geometry(), small.VideoPanel);
}

}  // namespace
