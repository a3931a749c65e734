/*
 * Builds a bordered browse panel that holds a frameless read-only line edit and an icon tool
 * button, both placed inside the frame by Layout. Layout runs at construction, on every resize and
 * whenever the button width changes. The button's click goes to the virtual ButtonClick, which
 * does nothing in TWideDialogEdit; TWideDirectoryEdit overrides it with Browse. Browse builds a
 * picker request from the stored folder, root, title and create flag, calls the replaceable
 * FolderPicker, then stores the result and raises OnAfterDialog, or raises OnAbortDialog on
 * cancel. The hide-selection colours are recomputed whenever the panel's palette changes.
 */
#include "widgets/WideDirectoryEdit.h"

#include "widgets/ImageLists.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>

// ---------------------------------------------------------------- TWideDialogEdit

TWideDialogEdit::TWideDialogEdit(QWidget* parent)
    : QFrame(parent)
    , edit_(new QLineEdit(this))
    , button_(new QToolButton(this))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // The system's window colour, which the borderless text box shares.
    setBackgroundRole(QPalette::Base);
    // Without auto-fill, the Base background role set just above would not be painted behind the
    // borderless text box.
    setAutoFillBackground(true);

    edit_->setFrame(false);
    // The folder text changes only through SetFolder or Browse, never by typing.
    edit_->setReadOnly(true);
    edit_->setBackgroundRole(QPalette::Base);

    button_->setIcon(ImageFromFile(QStringLiteral("open.svg")));
    button_->setIconSize(QSize(16, 16));
    button_->setFocusPolicy(Qt::NoFocus);
    // The lambda calls the virtual ButtonClick, so a subclass override such as Browse is the one
    // that runs.
    connect(button_, &QToolButton::clicked, this, [this] { ButtonClick(); });

    // Runs once here because no PaletteChange event has arrived yet to apply the default
    // hideSelection_ of true.
    ApplyHideSelection();
    resize(185, 21);
    // Places the children now instead of waiting for a resize event, which a widget that is not
    // yet shown does not receive at once.
    Layout();
}

TWideDialogEdit::~TWideDialogEdit() = default;

void TWideDialogEdit::SetButtonWidth(int width)
{
    if (width == buttonWidth_)
        return;
    buttonWidth_ = width;
    Layout();
}

QString TWideDialogEdit::ButtonHint() const { return button_->toolTip(); }

void TWideDialogEdit::SetButtonHint(const QString& hint) { button_->setToolTip(hint); }

void TWideDialogEdit::SetHideSelection(bool value)
{
    if (value == hideSelection_)
        return;
    hideSelection_ = value;
    ApplyHideSelection();
}

void TWideDialogEdit::ApplyHideSelection()
{
    // The colours are taken from the panel's palette, not the edit's, so a palette set on the
    // panel reaches the text box through PaletteChange.
    QPalette p = palette();
    if (hideSelection_) {
        // Without the focus the selection is drawn like the rest of the text.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    }
    edit_->setPalette(p);
}

void TWideDialogEdit::Layout()
{
    // Inside the border: text box (0, 1, W - B - 4, H - 2), button (W - B - 4, 1, B, H - 4).
    const QRect c = contentsRect();
    const int w = c.width();
    const int h = c.height();
    const int b = buttonWidth_;
    // With the default 185x21 size and a 1-pixel panel border, contentsRect is 183x19 at (1,1);
    // with B = 21 the edit is 158x17 at (1,2) and the button is 21x15 at (159,2). std::max keeps
    // sizes from going negative on a very small panel.
    edit_->setGeometry(c.x(), c.y() + 1, std::max(0, w - b - 4), std::max(0, h - 2));
    button_->setGeometry(c.x() + w - b - 4, c.y() + 1, std::max(0, b), std::max(0, h - 4));
}

bool TWideDialogEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTipChange:
        // The text box shows the panel's hint.
        edit_->setToolTip(toolTip());
        break;
    case QEvent::PaletteChange:
        ApplyHideSelection();
        break;
    default:
        break;
    }
    // The base class still handles every event, including the two handled above.
    return QFrame::event(event);
}

void TWideDialogEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Layout();
}

// ---------------------------------------------------------------- TWideDirectoryEdit

TWideDirectoryEdit::TWideDirectoryEdit(QWidget* parent)
    : TWideDialogEdit(parent)
    , FolderPicker(&TWideDirectoryEdit::SystemFolderPicker)
{
}

TWideDirectoryEdit::~TWideDirectoryEdit() = default;

void TWideDirectoryEdit::SetFolder(const QString& folder)
{
    folder_ = folder;
    Edit()->setText(folder);
}

QString TWideDirectoryEdit::SystemFolderPicker(QWidget* parent, const TFolderPickerRequest& request)
{
    // Without CanCreateNew the dialog is opened read-only, so it offers no way to make a new
    // folder.
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!request.CanCreateNew)
        options |= QFileDialog::ReadOnly;
    // The start folder falls back in order: the preselected folder, then Root, then the user's
    // desktop.
    QString start = request.Selection;
    if (start.isEmpty())
        start = request.Root;
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Local folders only: the dialog gives back paths of the file system.
    return QFileDialog::getExistingDirectory(parent ? parent->window() : nullptr, request.Title, start, options);
}

void TWideDirectoryEdit::Browse()
{
    // Clearing the stale folder also blanks the text box, and the request below is then built
    // without a selection.
    if (!folder_.isEmpty() && !QFileInfo(folder_).isDir())
        SetFolder(QString());
    const TFolderPickerRequest request{dialogTitle_, root_, folder_, canCreateNew_};
    // A missing picker is treated like a cancel.
    const QString chosen = FolderPicker ? FolderPicker(this, request) : QString();
    if (chosen.isEmpty()) {
        if (OnAbortDialog)
            OnAbortDialog(this, folder_);
        return;
    }
    // "/home/u/pics" is stored as "/home/u/pics/"; a path that already ends with "/" is kept as it
    // is.
    SetFolder(chosen.endsWith(u'/') ? chosen : chosen + u'/');
    if (OnAfterDialog)
        OnAfterDialog(this, folder_);
}
