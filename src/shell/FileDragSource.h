#pragma once
// Handing files to other applications: by drag and drop (the files' URLs)
// and through the clipboard (as file managers put copied or cut files).
#include <QMimeData>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class QDrag;
class QWidget;

enum TDragType { dtCopy = 1, dtMove = 2, dtLink = 4 };

enum class TDragResult { Copied, Moved, Linked, Cancelled, OutOfMemory, Unknown };

// A drag source: the allowed effects, the last effect a target reported and
// an optional drag image.
class TDropSource : public QObject {
    Q_OBJECT
public:
    explicit TDropSource(QObject* owner = nullptr);

    // Allowed effects, a combination of TDragType; copy by default.
    int Dragtypes = dtCopy;
    // The effect of the last drag (TDragType value, 0 for none), or the one
    // announced with files put on the clipboard.
    int LastEffect = 0;
    // Shown under the cursor while dragging, when set.
    QPixmap Image;
    QPoint ImageHotSpot{16, 16};

    // Runs the platform's modal drag loop for `drag` and returns the effect
    // the target chose (Qt::IgnoreAction when cancelled). QDrag::exec unless
    // replaced (tests).
    std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)> RunDrag;

    // Drags this source's data from `source`. A drop whose effect is not
    // allowed counts as cancelled.
    TDragResult StartDrag(QWidget* source);

    // The data offered to a target; none when there is nothing to offer.
    virtual std::unique_ptr<QMimeData> CreateMimeData() const = 0;

    // The allowed effects as Qt drop actions.
    static Qt::DropActions AllowedActions(int dragtypes);
    // What a drag loop's answer means for the allowed effects.
    static TDragResult ResultOf(Qt::DropAction action, int dragtypes);
};

// Files as drag data: their URLs ("text/uri-list"); on the clipboard also
// the GNOME list of copied or cut files and the paths as plain text.
class TDropFileSourceW : public TDropSource {
    Q_OBJECT
public:
    using TDropSource::TDropSource;

    // Absolute paths.
    QStringList Files;

    std::unique_ptr<QMimeData> CreateMimeData() const override;

    // Put the files on the clipboard as copied (LastEffect 1) or cut (2).
    // False when there are no files.
    bool CopyFilesToClipboard();
    bool CutFilesToClipboard();

    // The clipboard data for the files, copied or cut.
    std::unique_ptr<QMimeData> ClipboardData(bool cut) const;

private:
    bool ToClipboard(bool cut);
};
