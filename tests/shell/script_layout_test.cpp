// The script page's layout: the rule's rectangles for a few client sizes,
// the smallest client that keeps it, and the real window's parts placed by
// it as the window is resized.
#include "shell/ScriptForm.h"
#include "shell/ScriptLayout.h"
#include "support/EventLoop.h"
#include "support/qt_print.h"

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

TEST(ScriptLayout, RuleForSeveralClientSizes)
{
    // Toolbar 29, status bar 22, message area 120, panel 98 x 116.
    const QSize panel(98, 116);
    const struct {
        QSize client;
        QRect editor;
        QRect memo;
        QRect panel;
        QRect fileName;
        QRect state;
    } cases[] = {
        {{800, 541}, {8, 37, 694, 346}, {8, 391, 694, 120}, {702, 275, 98, 116}, {0, 0, 680, 22}, {680, 0, 120, 22}},
        {{1200, 900}, {8, 37, 1094, 705}, {8, 750, 1094, 120}, {1102, 634, 98, 116}, {0, 0, 1080, 22}, {1080, 0, 120, 22}},
        {{300, 320}, {8, 37, 194, 125}, {8, 170, 194, 120}, {202, 54, 98, 116}, {0, 0, 180, 22}, {180, 0, 120, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client.width());
        const TScriptLayout l = ComputeScriptLayout(c.client, 29, 22, 120, panel);
        EXPECT_EQ(l.Editor, c.editor);
        EXPECT_EQ(l.Memo, c.memo);
        EXPECT_EQ(l.Panel, c.panel);
        EXPECT_EQ(l.FileNamePanel, c.fileName);
        EXPECT_EQ(l.StatePanel, c.state);
        // The message area ends 8 pixels above the status bar.
        EXPECT_EQ(l.Memo.bottom() + 1, c.client.height() - 22 - 8);
    }
    // Below the rule's room nothing gets a negative size.
    const TScriptLayout tiny = ComputeScriptLayout(QSize(50, 60), 29, 22, 120, panel);
    for (const QRect& r : {tiny.Editor, tiny.Memo, tiny.Panel, tiny.FileNamePanel, tiny.StatePanel}) {
        EXPECT_GE(r.width(), 0);
        EXPECT_GE(r.height(), 0);
    }
}

TEST(ScriptLayout, SmallestClientKeepsThePanelBelowTheToolbarAndRoomForTheEditor)
{
    const struct {
        int toolbar, status, memo;
        QSize panel;
    } cases[] = {
        {29, 22, 120, {98, 116}},  // the panel decides the height
        {29, 22, 120, {98, 40}},   // the editor does
        {0, 0, 120, {150, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel.height());
        const QSize least = ScriptMinimumClient(c.toolbar, c.status, c.memo, c.panel);
        const TScriptLayout l = ComputeScriptLayout(least, c.toolbar, c.status, c.memo, c.panel);
        EXPECT_GE(l.Panel.top(), c.toolbar);
        EXPECT_GE(l.Editor.width(), kScriptEditorMinimum);
        EXPECT_GE(l.Editor.height(), kScriptEditorMinimum);
        // One pixel less in either direction breaks one of them.
        const TScriptLayout narrower = ComputeScriptLayout(least - QSize(1, 0), c.toolbar, c.status, c.memo, c.panel);
        EXPECT_LT(narrower.Editor.width(), kScriptEditorMinimum);
        const TScriptLayout lower = ComputeScriptLayout(least - QSize(0, 1), c.toolbar, c.status, c.memo, c.panel);
        EXPECT_TRUE(lower.Panel.top() < c.toolbar || lower.Editor.height() < kScriptEditorMinimum);
    }
}

// Where `w` is in its window.
QRect InWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

TEST(ScriptLayout, PagePartsFollowTheRuleAsTheWindowIsResized)
{
    TScriptForm form;
    form.show();
    ASSERT_TRUE(RunPostedEvents());
    for (const QSize size : {QSize(800, 560), QSize(1100, 840), QSize(640, 480), QSize(800, 560)}) {
        SCOPED_TRACE(size.width());
        form.resize(size);
        ASSERT_TRUE(RunPostedEvents());
        ASSERT_EQ(form.size(), size);
        const int top = form.ClientTop();
        EXPECT_EQ(top, form.menuBar()->height());
        const int toolbar = form.ScriptBar->height();
        const int status = form.statusBar()->height();
        EXPECT_GT(toolbar, 0);
        EXPECT_GT(status, 0);

        // The designed numbers, read on the window itself.
        const QRect editor = InWindow(form.Editor);
        const QRect memo = InWindow(form.Memo);
        const QRect panel = InWindow(form.Panel);
        EXPECT_EQ(editor.left(), 8);
        EXPECT_EQ(editor.top(), top + toolbar + 8);
        EXPECT_EQ(editor.height(), size.height() - top - 120 - status - toolbar - 24);
        EXPECT_EQ(editor.width(), size.width() - panel.width() - 8);
        EXPECT_EQ(memo.top(), editor.bottom() + 1 + 8);
        EXPECT_EQ(memo.left(), editor.left());
        EXPECT_EQ(memo.width(), editor.width());
        EXPECT_EQ(memo.height(), 120);
        EXPECT_EQ(panel.right() + 1, size.width());
        EXPECT_EQ(panel.bottom() + 1, memo.top());
        EXPECT_EQ(panel.size(), form.Panel->sizeHint());
        EXPECT_EQ(form.lbState->width(), 120);
        EXPECT_EQ(form.lbState->geometry().right() + 1, form.statusBar()->width());
        EXPECT_EQ(form.lbFileName->geometry(), QRect(0, 0, form.statusBar()->width() - 120, status));
        EXPECT_TRUE(form.statusBar()->rect().contains(form.lbState->geometry()));
        // And the same through the layout function.
        const TScriptLayout l = form.PageLayout();
        EXPECT_EQ(editor, l.Editor.translated(0, top));
        EXPECT_EQ(memo, l.Memo.translated(0, top));
        EXPECT_EQ(panel, l.Panel.translated(0, top));
    }
    // The window cannot be made smaller than the rule's room.
    form.resize(100, 100);
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_GE(form.Editor->width(), kScriptEditorMinimum);
    EXPECT_GE(form.Editor->height(), kScriptEditorMinimum);
    EXPECT_GE(InWindow(form.Panel).top(), form.ClientTop() + form.ScriptBar->height());
}

}  // namespace
