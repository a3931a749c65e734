#pragma once
// The file manager: the life cycle of one current document for a window
// (new, open, save, save as, close with a prompt, recent files, paste and
// drop of files, dragging the document out, its folder in the desktop's
// file manager, the last document reopened at start-up). It knows nothing
// of the document's content: the owner loads, writes and closes it through
// the events.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

class QMimeData;
class TDropFileSourceW;
template <typename M>
class TActionTable;

enum TConfirmType { ctAlways = 0, ctNever = 1, ctAskif = 2 };
enum TDocumentState { dsOpen = 0, dsNew = 1, dsNone = 2 };

// Which window the manager serves: its actions' ScriptNames, which of them
// are persisted and shown, and their order in the list differ.
enum class TFichierKind {
    // Read-only documents (the video): new and save are hidden and disabled,
    // ExistingOnly is set, "OpenFile" takes the switch "o".
    MainWindow,
    // Script files: every action usable, names such as "OpenScript".
    ScriptPage,
};

// What a platform file dialog is asked.
struct TFileDialogRequest {
    QString Title;
    QString Folder;        // start folder (open dialog)
    QString Proposed;      // proposed path (save target dialog)
    QString Filter;        // Qt filter text, entries separated by ";;"
    QString SelectedFilter;
    QString DefaultSuffix; // without its dot
};

// The desktop calls behind "parent folder"; replaced by tests.
struct TShowFileCalls {
    // org.freedesktop.FileManager1.ShowItems with one file URI; true when
    // the file manager answered.
    std::function<bool(const QString& uri)> ShowItems;
    // Opens a folder with the desktop's default program; true on success.
    std::function<bool(const QUrl& folder)> OpenFolder;
};
// The session bus and QDesktopServices.
TShowFileCalls DesktopShowFileCalls();
enum class TShowFileResult { Shown, FolderOpened, Failed };
// Shows `path` selected in the file manager; when the file does not exist
// or no file manager answers, opens its folder instead.
TShowFileResult ShowFileInFolder(const QString& path, const TShowFileCalls& calls);

class TFichierMan : public TBVActionComponent {
    Q_OBJECT
public:
    explicit TFichierMan(QObject* owner = nullptr, TFichierKind kind = TFichierKind::MainWindow);
    ~TFichierMan() override;

    TFichierKind Kind() const { return kind_; }

    // What saving under a new name does with an existing target.
    TConfirmType DeleteExisting = ctAskif;
    // Stored for the owner; not used here.
    TConfirmType SaveType = ctAskif;
    // "New" does nothing; set for the main window.
    bool ExistingOnly = false;
    // Dialog filter "description|pattern|description|pattern..."; every
    // dialog gets "Tous fichiers (*.*)|*.*" after it and preselects the first.
    QString Filter;
    // Extension of new documents, dot included.
    QString DefaultExtension = QStringLiteral(".txt");
    // Name of a new document (its extension becomes DefaultExtension).
    QString NewFileName = QStringLiteral("script.txt");

    // The document's events.
    std::function<void()> OnNewFile;
    std::function<bool(const QString& path)> OnOpenFile;
    std::function<bool(const QString& path)> OnSaveFile;
    std::function<void(const QString& path)> OnCloseFile;
    std::function<bool(const QString& path)> OnErrorOpenFile;
    // Veto before opening: the lower-case extension with its dot, the path.
    std::function<bool(const QString& extension, const QString& path)> OnTestExtension;

    // Maximum length of a recent-file caption; setting it recomputes them.
    int RecentLength() const { return recentLength_; }
    void SetRecentLength(int length);

    // The control that accepts dropped files and from which the document is
    // dragged out: the manager filters its events and turns its drop
    // acceptance on. Drags carrying a file are taken by the manager; every
    // other event, mouse moves that start a drag included, still reaches the
    // control. Undone when another control is set or the manager goes; a
    // control that goes away is forgotten.
    QWidget* DragControl() const { return dragControl_.data(); }
    void SetDragControl(QWidget* control);

    // Platform dialogs and questions, replaced by tests. An empty answer
    // means cancelled.
    std::function<QString(const TFileDialogRequest&)> OpenDialog;
    std::function<QString(const TFileDialogRequest&)> SaveDialog;
    std::function<QString(const QString& title, const QString& folder)> FolderDialog;
    // A warning question with Yes and No; true for Yes.
    std::function<bool(const QString& text)> AskYesNo;
    // The clipboard's data; the application clipboard unless replaced.
    std::function<const QMimeData*()> ClipboardData;
    // Parent folder.
    TShowFileCalls ShowFileCalls;

    // The drag source the document is dragged out with.
    TDropFileSourceW* DragSource() const { return dragSource_; }

    // The owner marks the document as changed.
    void SetModified() { modified_ = true; }
    bool Modified() const { return modified_; }
    TDocumentState State() const { return state_; }
    QString CurrentPath() const { return currentPath_; }
    bool OpenLastFile() const { return openLastFile_; }
    QString InitialDir() const { return initialDir_; }

    // The recent-file entries, most recent first (ten, empty ones included).
    QStringList RecentFiles() const;
    // Shows or hides each recent-file command after its file (dis)appeared.
    void RefreshRecentVisibility();

    // The document operations behind the actions.
    // Asks to save a modified document, calls OnCloseFile, leaves no document.
    void CloseDocument();
    // Starts a new document named NewFileName in the initial folder (the
    // home folder when none); nothing when ExistingOnly.
    void NewDocument();
    // Opens `path` (a relative one from the working folder) when its
    // extension is accepted and it is an existing file; the current document
    // is not closed first.
    void OpenDocument(const QString& path);
    // The first local file of dropped or pasted data; empty when none.
    static QString FirstFileOf(const QMimeData* data);
    // Opens the first file of dropped data when it is not the current one.
    // False when the data holds no file to open.
    bool DropFiles(const QMimeData* data);
    // Closes the document and opens the first file on the clipboard; nothing
    // when the clipboard holds no file.
    void PasteFile();
    // Shows the current file in the desktop's file manager.
    TShowFileResult ShowParentFolder();

    // "1 " ... "10 " followed by the path shortened to `length`.
    static QString RecentCaption(int number, const QString& path, int length);
    // The save-as proposal for `path`: when it exists, the first free
    // "<path without extension and final _NNN>_NNN<extension>" from 001.
    static QString ProposedSaveName(const QString& path);
    // "desc|pattern|..." with the all-files entry added, as a Qt filter.
    static QString DialogFilter(const QString& filter);

    // Actions (none when missing).
    QPointer<TNopeAction> naNewFile;
    QPointer<TWidestringAction> waOpenFile;
    QPointer<TWidestringAction> waCurrentFileName;
    QPointer<TBooleanAction> baOpenLastFile;
    QPointer<TWidestringAction> waInitialDir;
    QPointer<TNopeAction> naPasteFile;
    QPointer<TNopeAction> naSaveFile;
    QPointer<TWidestringAction> waSaveFileAs;
    QPointer<TNopeAction> naCloseFile;
    QPointer<TNopeAction> naParentFolder;
    static constexpr int kRecentCount = 10;
    std::array<QPointer<TNopeAction>, kRecentCount> naRecent;
    std::array<QPointer<TWidestringAction>, kRecentCount> waRecentFilename;

    void CreateActions() override;
    void FindActions() override;
    void InitActions() override;
    void BindActions() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TActionTable<TFichierMan>& ActionTable() const;
    static TActionTable<TFichierMan> BuildTable(TFichierKind kind);

    void ApplyCurrentFileName(const QString& path);
    void SetCurrentPath(const QString& path);
    void ApplyOpenLastFile(bool on);
    bool PrepareSaveAs(QString& path);
    void SaveAs(const QString& path);
    void Save();
    void ApplyRecent(int index, const QString& path);
    void PutFirstInRecent(const QString& path);
    void DropFirstRecent();
    void ReleaseDragControl();
    bool AskQuestion(const QString& text);
    QWidget* DialogParent() const;

    TFichierKind kind_;
    QString currentPath_;
    TDocumentState state_ = dsNone;
    bool modified_ = false;
    // As the action's value until the list is loaded (then true by default).
    bool openLastFile_ = false;
    // The current path was restored from the preferences and not opened yet.
    bool restored_ = false;
    QString initialDir_;
    int recentLength_ = 50;
    QPointer<QWidget> dragControl_;
    bool controlAcceptedDrops_ = false;
    QMetaObject::Connection controlGone_;
    TDropFileSourceW* dragSource_ = nullptr;
    QPoint dragStart_;
    bool dragArmed_ = false;
};
