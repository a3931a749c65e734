#pragma once
// Where the main window's parts go for a client area of W x H: the toolbar
// and the title strip across the top, the settings panels in a 276-wide
// column on the left (or on the right with the video on the left), the video
// area with the format strip above it and the navigation bar below it, the
// name strip across the bottom, and the separators between them.
#include <QRect>
#include <QSize>

struct TMainLayout {
    int LeftFrame = 0;    // left edge of the settings panels
    int PanelOffset = 0;  // left edge of the video's column
    QRect Toolbar;
    QRect Bevel2;         // under the toolbar
    QRect PanelTitre;     // title strip
    QRect Bevel1;         // between the panels and the video's column
    QRect Panels;         // the settings panels, stacked
    QRect PanelHaut;      // format strip, over the video area
    QRect VideoPanel;
    QRect NavBar;
    QRect PanelImage;     // name strip
    int SeparatorWidth = 0;  // each of the toolbar's four separators
    // Left edges of the side-file indicators in the title strip.
    int ScnLeft = 0;
    int SrtLeft = 0;
    int ModdLeft = 0;
};

// `navBar` is the navigation bar's size; the video area is 11 pixels
// narrower on its left while the overlay sliders are hidden.
TMainLayout ComputeMainLayout(int width, int height, bool videoLeft, bool slidersShown, const QSize& navBar);

inline constexpr int kPanelWidth = 276;
inline constexpr int kToolbarHeight = 29;
inline constexpr int kStripHeight = 24;
