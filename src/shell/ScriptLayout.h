#pragma once
// Where the script page's parts go for a client area of W x H (below the
// menu bar): the editor 8 pixels from the left and 8 below the toolbar, the
// message area 8 below the editor with its width, the panel of macro
// buttons at the right edge with its bottom level with the message area's
// top, and the two status panels, the second 120 wide.
#include <QRect>
#include <QSize>

struct TScriptLayout {
    QRect Editor;  // client coordinates
    QRect Memo;
    QRect Panel;
    QRect FileNamePanel;  // status bar coordinates
    QRect StatePanel;
};

// The heights of the toolbar, the status bar and the message area and the
// panel's size are those the page's parts have; sizes never go below zero.
TScriptLayout ComputeScriptLayout(const QSize& client, int toolbarHeight, int statusHeight, int memoHeight,
                                  const QSize& panel);

// The smallest client area in which the panel stays below the toolbar and
// the editor keeps kScriptEditorMinimum on either side.
QSize ScriptMinimumClient(int toolbarHeight, int statusHeight, int memoHeight, const QSize& panel);

inline constexpr int kScriptMargin = 8;
inline constexpr int kScriptMemoHeight = 120;
inline constexpr int kScriptStatePanelWidth = 120;
inline constexpr int kScriptEditorMinimum = 64;
