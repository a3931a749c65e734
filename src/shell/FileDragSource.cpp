/*
 * Turns a source's allowed effects into Qt drop actions, runs the drag loop and maps its answer
 * back to a TDragResult that is recorded in LastEffect. The file source builds URL data for drags.
 * For the clipboard it also adds the copied-or-cut marker lists and the plain paths, then hands
 * the data to the application clipboard.
 */
#include "shell/FileDragSource.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

namespace {

// One file URL per path, in the list's order, duplicates kept.
QList<QUrl> UrlsOf(const QStringList& files)
{
    QList<QUrl> urls;
    for (const QString& f : files)
        urls.append(QUrl::fromLocalFile(f));
    return urls;
}

}  // namespace

TDropSource::TDropSource(QObject* owner)
    : QObject(owner)
{
}

Qt::DropActions TDropSource::AllowedActions(int dragtypes)
{
    Qt::DropActions actions;
    if (dragtypes & dtCopy)
        actions |= Qt::CopyAction;
    if (dragtypes & dtMove)
        actions |= Qt::MoveAction;
    if (dragtypes & dtLink)
        actions |= Qt::LinkAction;
    return actions;
}

// An answer outside the allowed effects counts as cancelled: with Dragtypes dtCopy (1), a target
// that reports MoveAction gives Cancelled. TargetMoveAction is read as a move; any other value
// gives Unknown.
TDragResult TDropSource::ResultOf(Qt::DropAction action, int dragtypes)
{
    switch (action) {
    case Qt::IgnoreAction:
        return TDragResult::Cancelled;
    case Qt::CopyAction:
        return (dragtypes & dtCopy) ? TDragResult::Copied : TDragResult::Cancelled;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        return (dragtypes & dtMove) ? TDragResult::Moved : TDragResult::Cancelled;
    case Qt::LinkAction:
        return (dragtypes & dtLink) ? TDragResult::Linked : TDragResult::Cancelled;
    default:
        return TDragResult::Unknown;
    }
}

TDragResult TDropSource::StartDrag(QWidget* source)
{
    // With no data (no files) or no allowed effect, this returns Cancelled before any drag starts
    // and leaves LastEffect as it was.
    std::unique_ptr<QMimeData> data = CreateMimeData();
    const Qt::DropActions allowed = AllowedActions(Dragtypes);
    if (!data || !allowed)
        return TDragResult::Cancelled;
    // The drag is parented to the widget dragged from, or to this source when none is given.
    auto* drag = new QDrag(source ? static_cast<QObject*>(source) : this);
    // The drag takes the data over, so the unique pointer gives it up here.
    drag->setMimeData(data.release());
    if (!Image.isNull()) {
        drag->setPixmap(Image);
        drag->setHotSpot(ImageHotSpot);
    }
    // Copy is the default action offered to the platform loop.
    const Qt::DropAction action = RunDrag ? RunDrag(*drag, allowed) : drag->exec(allowed, Qt::CopyAction);
    // Released once the loop is over and back in the event loop.
    drag->deleteLater();
    const TDragResult result = ResultOf(action, Dragtypes);
    // Cancelled and Unknown both leave LastEffect at 0.
    switch (result) {
    case TDragResult::Copied: LastEffect = dtCopy; break;
    case TDragResult::Moved: LastEffect = dtMove; break;
    case TDragResult::Linked: LastEffect = dtLink; break;
    default: LastEffect = 0; break;
    }
    return result;
}

std::unique_ptr<QMimeData> TDropFileSourceW::CreateMimeData() const
{
    if (Files.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(UrlsOf(Files));
    return data;
}

std::unique_ptr<QMimeData> TDropFileSourceW::ClipboardData(bool cut) const
{
    if (Files.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    const QList<QUrl> urls = UrlsOf(Files);
    data->setUrls(urls);
    // The GNOME list is the word copy or cut followed by one encoded URL per line; a cut also sets
    // the KDE cut marker to 1.
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QUrl& u : urls)
        gnome += '\n' + u.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    if (cut)
        data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    data->setText(Files.join(u'\n'));
    return data;
}

bool TDropFileSourceW::CopyFilesToClipboard()
{
    return ToClipboard(false);
}

bool TDropFileSourceW::CutFilesToClipboard()
{
    return ToClipboard(true);
}

bool TDropFileSourceW::ToClipboard(bool cut)
{
    std::unique_ptr<QMimeData> data = ClipboardData(cut);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!data || !clipboard)
        return false;
    // Set only once there is data to place, so a failed call keeps the previous effect.
    LastEffect = cut ? dtMove : dtCopy;
    clipboard->setMimeData(data.release());
    return true;
}
