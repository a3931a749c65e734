/*
 * Computes every rectangle of the main window from the client size in one pass, keeping no state
 * between calls. The side of the panel column sets LeftFrame and PanelOffset, and the video area,
 * its format strip and the navigation bar are all placed from that offset.
 */
#include "app/MainLayout.h"

#include <algorithm>

TMainLayout ComputeMainLayout(int w, int h, bool videoLeft, bool slidersShown, const QSize& navBar)
{
    TMainLayout l;
    if (videoLeft) {
        l.LeftFrame = w - kPanelWidth;
        l.PanelOffset = 0;
        l.Bevel1 = QRect(l.LeftFrame - 1, 54, 2, std::max(0, h - 84));
    } else {
        l.LeftFrame = 0;
        l.PanelOffset = kPanelWidth;
        l.Bevel1 = QRect(277, 54, 2, std::max(0, h - 84));
    }
    l.Toolbar = QRect(0, 0, w, kToolbarHeight);
    l.Bevel2 = QRect(0, 29, w, 1);
    l.PanelTitre = QRect(0, 30, w, kStripHeight);
    l.PanelImage = QRect(0, h - kStripHeight, w, kStripHeight);
    l.Panels = QRect(l.LeftFrame, 54, kPanelWidth, std::max(0, h - 80));
    // With the panels on the left, the video starts at 276 + 8 = 284, or at 295 while the sliders
    // are hidden.
    const int videoLeftEdge = l.PanelOffset + 8 + (slidersShown ? 0 : 11);
    l.VideoPanel = QRect(videoLeftEdge, 78, std::max(0, w - 314), std::max(0, h - 238));
    l.PanelHaut = QRect(l.VideoPanel.left(), 56, l.VideoPanel.width(), 20);
    l.NavBar = QRect(l.VideoPanel.left() + (l.VideoPanel.width() - navBar.width()) / 2,
                     l.VideoPanel.top() + l.VideoPanel.height(), navBar.width(), navBar.height());
    // For example, w = 1024 gives (1024 - 638) / 4 = 96.
    l.SeparatorWidth = std::max(0, (w - 638) / 4);
    l.ScnLeft = w - 30;
    l.SrtLeft = w - 48;
    l.ModdLeft = w - 80;
    return l;
}
