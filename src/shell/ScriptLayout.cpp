/*
 * Turns a client size and the sizes of the page's parts into rectangles for the script page, and
 * gives the smallest client size worth allowing. Both functions are pure: they keep no state, and
 * the page passes in the heights it measures.
 */
#include "shell/ScriptLayout.h"

#include <algorithm>

// Example: a 600x400 client, toolbar 30, status 20, memo 120 and panel 100x80 give an editor at
// (8, 38) of 492x206, a memo at (8, 252) of 492x120, a panel at (500, 172), a file-name panel 480
// wide and a state panel at x 480.
TScriptLayout ComputeScriptLayout(const QSize& client, int toolbarHeight, int statusHeight, int memoHeight,
                                  const QSize& panel)
{
    const int w = client.width();
    const int h = client.height();
    TScriptLayout l;
    l.Editor = QRect(kScriptMargin, toolbarHeight + kScriptMargin, std::max(0, w - panel.width() - kScriptMargin),
                     std::max(0, h - memoHeight - statusHeight - toolbarHeight - 3 * kScriptMargin));
    l.Memo = QRect(kScriptMargin, l.Editor.top() + l.Editor.height() + kScriptMargin, l.Editor.width(), memoHeight);
    l.Panel = QRect(w - panel.width(), l.Memo.top() - panel.height(), panel.width(), panel.height());
    const int fileNameWidth = std::max(0, w - kScriptStatePanelWidth);
    l.FileNamePanel = QRect(0, 0, fileNameWidth, statusHeight);
    l.StatePanel = QRect(fileNameWidth, 0, kScriptStatePanelWidth, statusHeight);
    return l;
}

// With the same sizes, below is 148, so the result is 172 wide and 148 + max(110, 110) = 258 high.
QSize ScriptMinimumClient(int toolbarHeight, int statusHeight, int memoHeight, const QSize& panel)
{
    const int below = memoHeight + statusHeight + kScriptMargin;
    return QSize(panel.width() + kScriptMargin + kScriptEditorMinimum,
                 below + std::max(toolbarHeight + panel.height(),
                                  toolbarHeight + 2 * kScriptMargin + kScriptEditorMinimum));
}
