#pragma once
// TWideDialogEdit: a read-only text box with a browse button beside it, in a
// bordered panel. TWideDirectoryEdit shows a folder there; the button opens
// the folder picker and the chosen folder, always ending with "/", becomes
// its value.
#include <QFrame>
#include <QString>
#include <functional>

class QLineEdit;
class QToolButton;

class TWideDialogEdit : public QFrame {
    Q_OBJECT
public:
    explicit TWideDialogEdit(QWidget* parent = nullptr);
    ~TWideDialogEdit() override;

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);
    QString ButtonHint() const;
    void SetButtonHint(const QString& hint);
    // Whether the text box hides its selection while it has no focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);

    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }

protected:
    // What the browse button does.
    virtual void ButtonClick() {}

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void ApplyHideSelection();

    QLineEdit* edit_;
    QToolButton* button_;
    int buttonWidth_ = 21;
    bool hideSelection_ = true;
};

// What the folder picker is asked.
struct TFolderPickerRequest {
    QString Title;     // the picker's instruction text
    QString Root;      // where it starts when nothing is preselected (empty: the desktop)
    QString Selection; // the folder preselected; empty for none
    bool CanCreateNew = false;
};

// Shows a folder picker and returns the chosen folder, or an empty text when
// the user cancels.
using TFolderPicker = std::function<QString(QWidget* parent, const TFolderPickerRequest& request)>;

class TWideDirectoryEdit : public TWideDialogEdit {
    Q_OBJECT
public:
    explicit TWideDirectoryEdit(QWidget* parent = nullptr);
    ~TWideDirectoryEdit() override;

    // Stores the folder and shows it, as given.
    QString Folder() const { return folder_; }
    void SetFolder(const QString& folder);
    QString Root() const { return root_; }
    void SetRoot(const QString& root) { root_ = root; }
    QString DialogTitle() const { return dialogTitle_; }
    void SetDialogTitle(const QString& title) { dialogTitle_ = title; }
    // The picker offers to create a new folder.
    bool CanCreateNew() const { return canCreateNew_; }
    void SetCanCreateNew(bool value) { canCreateNew_ = value; }

    std::function<void(QObject* sender, const QString& folder)> OnAfterDialog;
    std::function<void(QObject* sender, const QString& folder)> OnAbortDialog;

    // The picker the button opens; the platform's folder dialog by default.
    TFolderPicker FolderPicker;
    // The platform's folder dialog (native where the desktop offers one),
    // modal over the application, showing folders of the file system only.
    static QString SystemFolderPicker(QWidget* parent, const TFolderPickerRequest& request);

    // Opens the picker (the button's click). A folder that no longer exists
    // is emptied first, so the picker opens without a preselection. OK: the
    // chosen folder with a trailing "/" becomes the value and OnAfterDialog
    // is raised; cancel: OnAbortDialog with the value unchanged.
    void Browse();

protected:
    void ButtonClick() override { Browse(); }

private:
    QString folder_;
    QString root_;
    QString dialogTitle_;
    bool canCreateNew_ = false;
};
