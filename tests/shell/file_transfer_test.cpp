// Files coming in and going out: drops on the drag control, paste of a
// copied file from the clipboard, dragging the document out of the control,
// and the drag source's data.
#include "shell/FileDragSource.h"
#include "shell_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Builds drag data carrying the given URLs as a uri-list. The caller keeps ownership, since the
// drag events below only borrow the pointer.
std::unique_ptr<QMimeData> UriList(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Sends a drag entering the control, then the drop; returns whether each
// was accepted.
std::pair<bool, bool> DragAndDrop(QWidget& control, const QMimeData* data)
{
    // Both events are sent whatever the enter event's outcome, and acceptance is read only after
    // both. A test therefore sees how the drop itself is handled even when the enter was refused.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// Each case uses a fresh control and manager with Clip.avi open and modified, then drops the
// case's URLs. Only the first URL decides: two then one opens two, and a folder first refuses the
// whole drop though a file follows it. CLIP.avi is made on disk as its own file, yet its drop is
// accepted and opens nothing, so the comparison with the current path ignores case.
TEST_F(FichierManTest, DropsOnTheDragControl)
{
    const QString current = MakeFile(QStringLiteral("Clip.avi"));
    const QString sameButCase = MakeFile(QStringLiteral("CLIP.avi"));
    const QString one = MakeFile(QStringLiteral("one é.avi"));
    const QString two = MakeFile(QStringLiteral("two.avi"));
    const QString folder = Path(QStringLiteral("folder"));
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        QList<QUrl> urls;
        bool accepted;
        QString opened;  // empty: nothing
    };
    const Case cases[] = {
        {"one file", {QUrl::fromLocalFile(one)}, true, one},
        {"several files: the first", {QUrl::fromLocalFile(two), QUrl::fromLocalFile(one)}, true, two},
        {"a folder is refused", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(one)}, false, {}},
        {"a missing file is refused", {QUrl::fromLocalFile(Path(QStringLiteral("missing.avi")))}, false, {}},
        {"a remote address is refused", {QUrl(QStringLiteral("https://example.org/clip.avi"))}, false, {}},
        {"the current file, whatever its case, is not opened again", {QUrl::fromLocalFile(sameButCase)}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget control;
        auto fm = Make(TFichierKind::MainWindow);
        fm->SetDragControl(&control);
        // Setting the drag control is what turns drops on; a plain QWidget starts with them off.
        EXPECT_TRUE(control.acceptDrops());
        fm->OpenDocument(current);
        fm->SetModified();
        // The log is cleared after the open so Events() holds only what the drop causes.
        owner_.Log.clear();
        const auto data = UriList(c.urls);
        const auto [entered, dropped] = DragAndDrop(control, data.get());
        EXPECT_EQ(entered, c.accepted);
        EXPECT_EQ(dropped, c.accepted);
        // Opened without closing the current document first.
        EXPECT_EQ(owner_.Events(), c.opened.isEmpty() ? QStringList() : QStringList{"open:" + c.opened});
        // A refused or ignored drop leaves Clip.avi as the current document.
        EXPECT_EQ(fm->CurrentPath(), c.opened.isEmpty() ? current : c.opened);
    }
}

// Swapping the drag control gives the old one back as it was, a destroyed control is forgotten,
// and destroying the manager unhooks the control it still holds.
TEST_F(FichierManTest, DragControlIsReleased)
{
    const QString file = MakeFile(QStringLiteral("a.avi"));
    const auto data = UriList({QUrl::fromLocalFile(file)});
    QWidget first;
    auto fm = Make(TFichierKind::MainWindow);
    fm->SetDragControl(&first);
    {
        QWidget second;
        second.setAcceptDrops(false);
        fm->SetDragControl(&second);
        // The first control is as it was and no longer filtered.
        EXPECT_FALSE(first.acceptDrops());
        EXPECT_EQ(DragAndDrop(first, data.get()).second, false);
        EXPECT_EQ(fm->DragControl(), &second);
    }
    // The second went away: the manager forgot it.
    EXPECT_EQ(fm->DragControl(), nullptr);
    // None of the drops above opened anything.
    EXPECT_EQ(owner_.Events(), QStringList());
    {
        QWidget third;
        third.setAcceptDrops(true);
        fm->SetDragControl(&third);
        // The manager dies while the control lives. Third keeps acceptDrops true, its value before
        // SetDragControl, but its drop is no longer accepted.
        fm.reset();
        EXPECT_TRUE(third.acceptDrops());
        EXPECT_EQ(DragAndDrop(third, data.get()).second, false);
    }
}

// The clipboard as file managers fill it, and texts that name no file.
TEST_F(FichierManTest, PasteOpensACopiedFile)
{
    const QString current = MakeFile(QStringLiteral("current.txt"));
    const QString copied = MakeFile(QStringLiteral("copied é.txt"));
    const QString other = MakeFile(QStringLiteral("other.txt"));
    const QString folder = Path(QStringLiteral("folder"));
    QDir().mkpath(folder);
    auto uriList = [](const QStringList& paths) {
        // The clipboard takes ownership of each data object handed to it and deletes the one it
        // replaces, so the test never deletes them.
        auto d = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        d->setUrls(urls);
        return d;
    };
    auto withFormat = [](const char* format, const QByteArray& bytes) {
        auto d = new QMimeData;
        d->setData(QLatin1String(format), bytes);
        return d;
    };
    auto text = [](const QString& t) {
        auto d = new QMimeData;
        d->setText(t);
        return d;
    };
    struct Case {
        const char* what;
        QMimeData* data;  // handed to the clipboard
        QString opened;   // empty: nothing happens
    };
    // Worked cases: the uri list with copied then other opens copied, the first URL. The GNOME
    // form is a line naming the operation, then the encoded URL. Text counts as an absolute path
    // even with a trailing newline, or as a file URL. A relative path, a folder, a missing file or
    // control characters open nothing.
    const Case cases[] = {
        {"uri list", uriList({copied, other}), copied},
        {"GNOME copied files", withFormat("x-special/gnome-copied-files", "copy\n" + QUrl::fromLocalFile(copied).toEncoded()),
         copied},
        {"plain absolute path", text(copied + QStringLiteral("\n")), copied},
        {"plain file URL", text(QUrl::fromLocalFile(copied).toString()), copied},
        {"plain text", text(QStringLiteral("Bonjour, ceci n'est pas un chemin")), {}},
        {"relative path", text(QStringLiteral("copied é.txt")), {}},
        {"folder path", text(folder), {}},
        {"missing file", uriList({Path(QStringLiteral("missing.txt"))}), {}},
        {"folder in the uri list", uriList({folder}), {}},
        {"control characters", text(QStringLiteral("/\x01\x02\x1b\x7f")), {}},
        {"nothing", new QMimeData, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fm = Make();
        fm->ClipboardData = nullptr;  // the application clipboard
        QGuiApplication::clipboard()->setMimeData(c.data);
        fm->OpenDocument(current);
        fm->SetModified();
        owner_.Log.clear();
        answers_.Questions.clear();
        // A modified document makes the paste ask one yes/no question. The queued answer false
        // still lets the paste go on, so the log shows the current file closed before the copied
        // one opens.
        if (!c.opened.isEmpty())
            answers_.YesNo = {false};
        fm->naPasteFile->Trigger();
        // When nothing opens, the document is not even closed and keeps its modified flag.
        if (c.opened.isEmpty()) {
            EXPECT_EQ(owner_.Events(), QStringList());
            EXPECT_EQ(fm->CurrentPath(), current);
            EXPECT_TRUE(fm->Modified());
        } else {
            EXPECT_EQ(answers_.Questions.size(), 1);
            EXPECT_EQ(owner_.Events(), (QStringList{"close:" + current, "open:" + c.opened}));
            EXPECT_EQ(fm->CurrentPath(), c.opened);
        }
    }
    // Clearing leaves none of the case data on the application clipboard for later tests.
    QGuiApplication::clipboard()->clear();
}

// Pressing a button on the control and moving 10 pixels away drags the
// current file out; the control still gets its own mouse events.
TEST_F(FichierManTest, DraggingTheDocumentOut)
{
    // Counts the control's own move events, to show the manager does not swallow them.
    class Control : public QWidget {
    public:
        int Moves = 0;

    protected:
        void mouseMoveEvent(QMouseEvent*) override { ++Moves; }
    };
    struct Case {
        const char* what;
        Qt::MouseButton button;  // pressed at (20, 20) and held; NoButton: none
        QPoint to;
        bool document;
        bool drags;
    };
    // From (20, 20), (30, 20) is 10 pixels on x and drags, while (29, 20) is 9 and does not. (29,
    // 29) is about 12.7 pixels away on the diagonal yet starts nothing, so each axis is held to
    // the threshold on its own. The left and right buttons drag; the middle one does not.
    const Case cases[] = {
        {"left, 10 to the right", Qt::LeftButton, {30, 20}, true, true},
        {"left, 9 to the right", Qt::LeftButton, {29, 20}, true, false},
        {"right, 10 up", Qt::RightButton, {20, 10}, true, true},
        {"left, 9 diagonally", Qt::LeftButton, {29, 29}, true, false},
        {"middle button", Qt::MiddleButton, {40, 40}, true, false},
        {"no button", Qt::NoButton, {40, 40}, true, false},
        {"no document", Qt::LeftButton, {40, 40}, false, false},
    };
    const QString doc = MakeFile(QStringLiteral("vidéo 1.avi"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Control control;
        control.setMouseTracking(true);
        auto fm = Make(TFichierKind::MainWindow);
        fm->SetDragControl(&control);
        if (c.document)
            fm->OpenDocument(doc);
        QList<QList<QUrl>> drags;
        // Replacing RunDrag keeps a platform drag loop from running. It checks that only copying
        // is offered, records the dragged URLs and reports a copy, which the source then keeps in
        // LastEffect.
        fm->DragSource()->RunDrag = [&](QDrag& drag, Qt::DropActions allowed) {
            EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
            drags << drag.mimeData()->urls();
            return Qt::CopyAction;
        };
        const QPoint from(20, 20);
        if (c.button != Qt::NoButton) {
            QMouseEvent press(QEvent::MouseButtonPress, from, control.mapToGlobal(from), c.button, c.button,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&control, &press);
        }
        // A move event names no button of its own; the held set goes in buttons(), empty for the
        // button-less case.
        const Qt::MouseButtons held = c.button == Qt::NoButton ? Qt::MouseButtons() : Qt::MouseButtons(c.button);
        QMouseEvent move(QEvent::MouseMove, c.to, control.mapToGlobal(c.to), Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&control, &move);
        if (c.drags) {
            // Moving on starts no second drag.
            const QPoint on = c.to + QPoint(20, 20);
            QMouseEvent further(QEvent::MouseMove, on, control.mapToGlobal(on), Qt::NoButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&control, &further);
        }

        EXPECT_EQ(drags, c.drags ? QList<QList<QUrl>>{{QUrl::fromLocalFile(doc)}} : QList<QList<QUrl>>());
        // A drag delivers both of its moves to the control's handler and the other cases deliver
        // one, so watching for a drag does not take the events away.
        EXPECT_EQ(control.Moves, c.drags ? 2 : 1);
        if (c.drags) {
            EXPECT_EQ(fm->DragSource()->LastEffect, int(dtCopy));
        }
    }
}

// ---------------------------------------------------------------------------
// The drag source

TEST(DropFileSource, DropResults)
{
    // ResultOf weighs the target's chosen action against the drag types offered. An action outside
    // them, such as a move when only copying was offered, counts as Cancelled, and
    // TargetMoveAction counts as a move.
    struct Case {
        Qt::DropAction action;
        int dragtypes;
        TDragResult result;
    };
    const Case cases[] = {
        {Qt::CopyAction, dtCopy, TDragResult::Copied},
        {Qt::MoveAction, dtCopy, TDragResult::Cancelled},  // a target taking only a move
        {Qt::MoveAction, dtCopy | dtMove, TDragResult::Moved},
        {Qt::TargetMoveAction, dtMove, TDragResult::Moved},
        {Qt::LinkAction, dtLink, TDragResult::Linked},
        {Qt::LinkAction, dtCopy, TDragResult::Cancelled},
        {Qt::IgnoreAction, dtCopy, TDragResult::Cancelled},  // Escape or no target
    };
    for (const Case& c : cases) {
        // The cases have no text, so the trace names each by its action's number and the drag type
        // flags.
        SCOPED_TRACE(testing::Message() << int(c.action) << " " << c.dragtypes);
        EXPECT_EQ(TDropSource::ResultOf(c.action, c.dragtypes), c.result);
    }
    EXPECT_EQ(TDropSource::AllowedActions(dtCopy | dtLink), Qt::CopyAction | Qt::LinkAction);
}

// With Files empty, StartDrag cancels without ever calling RunDrag, copying to the clipboard
// fails, and LastEffect stays 0.
TEST(DropFileSource, NothingToDragWithoutFiles)
{
    TDropFileSourceW source;
    bool ran = false;
    source.RunDrag = [&](QDrag&, Qt::DropActions) {
        ran = true;
        return Qt::CopyAction;
    };
    QWidget from;
    EXPECT_EQ(source.StartDrag(&from), TDragResult::Cancelled);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(source.CopyFilesToClipboard());
    EXPECT_EQ(source.LastEffect, 0);
}

// The files are never created, so writing to the clipboard needs only their paths. Each pass fills
// three formats at once. The GNOME form starts with a line saying cut or copy, then gives one
// encoded URL per line with no final newline. Plain text holds one path per line. The space and é
// in the names are percent-encoded in the GNOME form.
TEST(DropFileSource, ClipboardHoldsTheFilesAsFileManagersDo)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a b.avi"));
    const QString b = dir.filePath(QStringLiteral("é.avi"));
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        TDropFileSourceW source;
        source.Files = {a, b};
        ASSERT_TRUE(cut ? source.CutFilesToClipboard() : source.CopyFilesToClipboard());
        // A cut is recorded as dtMove and a copy as dtCopy.
        EXPECT_EQ(source.LastEffect, cut ? int(dtMove) : int(dtCopy));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
        EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
                  QByteArray(cut ? "cut" : "copy") + '\n' + QUrl::fromLocalFile(a).toEncoded() + '\n'
                      + QUrl::fromLocalFile(b).toEncoded());
        EXPECT_EQ(data->text(), a + u'\n' + b);
        // What the file manager reads back.
        EXPECT_EQ(TFichierMan::FirstFileOf(data), a);
    }
    QGuiApplication::clipboard()->clear();
}

}  // namespace
