/*
 * Manages one document at a time, new, opened, saved or closed, with its path kept in currentPath_
 * and its state in state_ (dsNone, dsNew, dsOpen), plus restored_ and modified_. Actions built
 * from a table for the manager's kind drive the work: a command usually calls CloseDocument first,
 * then OpenDocument, NewDocument or SaveAs, and these call the owner's hooks (OnOpenFile,
 * OnSaveFile, OnNewFile, OnCloseFile). SetCurrentPath routes every path change through the
 * current-file action so that its handlers run. A fixed set of recent-file slots, each a filename
 * action paired with a menu command, records opened paths. Files also arrive by paste or drop, and
 * the current file can be dragged out of a watched control or shown in the desktop's file manager.
 */
#include "shell/FichierMan.h"

#include "actions/ActionTable.h"
#include "base/TextCut.h"
#include "shell/FileDragSource.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

// The all-files entry, written as "description|pattern" pairs like any caller's filter;
// DialogFilter appends it to every filter.
const QString kAllFiles = QStringLiteral("Tous fichiers (*.*)|*.*");

// An empty path never counts as a file.
bool IsFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The position of the extension's dot in the file-name part; -1 when none.
qsizetype ExtensionDot(const QString& path)
{
    // Example: "/a/b.txt" has its slash at 2 and its dot at 4 > 3, giving 4. "/a/.rc" has its dot
    // at 3, not > 3, so a leading dot is no extension. "a.b/c" has its dot before the slash,
    // giving -1.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash + 1 ? dot : -1;
}

// The lower-case extension, dot included; empty when none.
QString LowerExtension(const QString& path)
{
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

// Replaces any extension the name has: "Doc.old" with ".txt" gives "Doc.txt", and "Doc" gives
// "Doc.txt".
QString WithExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = ExtensionDot(name);
    return (dot < 0 ? name : name.left(dot)) + extension;
}

// A path given relative to the working folder, made absolute.
QString Absolute(const QString& path)
{
    // Relative paths are resolved against the process's current working folder.
    return QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
}

QString LocalFileOf(const QUrl& url)
{
    // An invalid or non-local URL gives an empty string, which every caller treats as no file.
    return url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
}

// Used when no OpenDialog or SaveDialog hook is set. A save starts at the proposed name, an open
// at the folder. The result is empty when the dialog is cancelled.
QString DefaultFileDialog(QWidget* parent, const TFileDialogRequest& r, bool save)
{
    QFileDialog dialog(parent, r.Title, save ? r.Proposed : r.Folder, r.Filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The manager asks about an existing target itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.SelectedFilter.isEmpty())
        dialog.selectNameFilter(r.SelectedFilter);
    if (!r.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.DefaultSuffix);
    if (save && !r.Proposed.isEmpty())
        dialog.selectFile(r.Proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// ---------------------------------------------------------------------------
// Showing a file in the desktop's file manager

TShowFileCalls DesktopShowFileCalls()
{
    // ShowItems asks the freedesktop FileManager1 service on the session bus to reveal the file.
    // It returns false without a session bus, on an error reply or on a timeout.
    TShowFileCalls calls;
    calls.ShowItems = [](const QString& uri) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // The arguments are the list of URIs and the startup id, which is left empty.
        call << QStringList{uri} << QString();
        // A file manager that does not answer within 5 s counts as absent.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    // OpenFolder falls back to the desktop's handler for the folder's URL.
    calls.OpenFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    return calls;
}

// First tries to reveal the file itself, then to open a folder: the path itself when it is one,
// otherwise its containing folder. Example: "/x/y.txt" where y.txt no longer exists but /x does
// opens /x and gives FolderOpened.
TShowFileResult ShowFileInFolder(const QString& path, const TShowFileCalls& calls)
{
    if (path.isEmpty())
        return TShowFileResult::Failed;
    const QFileInfo info(path);
    if (info.isFile() && calls.ShowItems
        && calls.ShowItems(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)))
        return TShowFileResult::Shown;
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (QFileInfo(folder).isDir() && calls.OpenFolder && calls.OpenFolder(QUrl::fromLocalFile(folder)))
        return TShowFileResult::FolderOpened;
    return TShowFileResult::Failed;
}

// ---------------------------------------------------------------------------
// Construction

TFichierMan::TFichierMan(QObject* owner, TFichierKind kind)
    : TBVActionComponent(owner)
    , ExistingOnly(kind == TFichierKind::MainWindow)
    , ShowFileCalls(DesktopShowFileCalls())
    , kind_(kind)
{
    // ExistingOnly is set for the main window, so NewDocument does nothing there. ShowFileCalls
    // defaults to the desktop's D-Bus and URL handlers, and hooks may replace it.
    dragSource_ = new TDropFileSourceW(this);
    Initialize();
}

TFichierMan::~TFichierMan()
{
    CloseMessagePort();
    // Restores the watched control's own drop setting and removes this object's event filter.
    ReleaseDragControl();
}

// ---------------------------------------------------------------------------
// Actions

TActionTable<TFichierMan> TFichierMan::BuildTable(TFichierKind kind)
{
    using T = TActionTable<TFichierMan>;
    using M = TFichierMan;
    // Main-window actions get file script names and keep their commands in the preferences;
    // script-page actions get script names and leave them out.
    const bool main = kind == TFichierKind::MainWindow;
    auto name = [main](const char* mainName, const char* scriptName) { return main ? mainName : scriptName; };

    const T::TRow newFile = T::Command(
        &M::naNewFile, "naNewFile",
        {.script = name("NewFile", "NewScript"), .key = QKeySequence(Qt::CTRL | Qt::Key_N),
         .caption = "Nouveau...", .hint = "Ouvrir un nouveau fichier", .image = 8, .includePrefs = main},
        [](M& m) {
            // Closing first lets the user save a modified document before it is replaced.
            m.CloseDocument();
            m.NewDocument();
        });
    const T::TRow openFile = T::Value(
        &M::waOpenFile, "waOpenFile",
        {.script = name("OpenFile", "OpenScript"), .key = QKeySequence(Qt::CTRL | Qt::Key_O),
         .caption = "Ouvrir...", .hint = "Ouvrir un fichier", .image = 10},
        QString(), [](M& m, TWidestringAction& a) {
            // Asks for the path before the action applies. It returns true only when a path was
            // chosen. The dialog opens in the initial folder when one is set, otherwise in the
            // current document's folder.
            a.InternalPrepare = [&m](QString& path) {
                TFileDialogRequest r;
                r.Title = QStringLiteral("Sélectionnez le fichier à ouvrir");
                r.Folder = m.initialDir_.isEmpty() ? QFileInfo(m.currentPath_).absolutePath() : m.initialDir_;
                r.Filter = DialogFilter(m.Filter);
                // Preselects the first entry, which is the caller's own filter when Filter is not
                // empty, otherwise all files.
                r.SelectedFilter = r.Filter.section(QStringLiteral(";;"), 0, 0);
                path = m.OpenDialog ? m.OpenDialog(r) : DefaultFileDialog(m.DialogParent(), r, false);
                return !path.isEmpty();
            };
            a.InternalApply = [&m](const QString& path) {
                m.CloseDocument();
                m.OpenDocument(path);
            };
        });
    const T::TRow currentFileName = T::Value(
        &M::waCurrentFileName, "waCurrentFileName",
        {.script = name("CurrentFileName", "CurrentScriptName"), .caption = "Fichier Courant",
         .hint = "Fichier courant actuellement ouvert", .applyWhenLoad = true},
        QString(), [](M& m, TWidestringAction& a) {
            // Every current-file change, including those made through SetCurrentPath, recomputes
            // the document state.
            a.InternalApply = [&m](const QString& path) { m.ApplyCurrentFileName(path); };
            a.InternalBeforeSave = [&m](QString& path) {
                // The stored path is kept only when a document exists and reopening is on.
                // Otherwise an empty path is stored, so nothing is restored at the next start.
                path = m.state_ != dsNone && m.openLastFile_ ? m.currentPath_ : QString();
                return true;
            };
        });
    const T::TRow openLastFile = T::Value(
        &M::baOpenLastFile, "baOpenLastFile",
        {.script = name("OpenLastFile", "OpenLastScript"), .caption = "Fichier précédent",
         .hint = "Ouvrir le fichier précédent au démarrage", .applyWhenLoad = true},
        true, [](M& m, TBooleanAction& a) {
            a.InternalApply = [&m](const bool& on) { m.ApplyOpenLastFile(on); };
            a.InternalBeforeSave = [&m](bool& on) {
                // With reopening off, saving the preferences closes the current document, which
                // may ask whether to save it.
                if (!on)
                    m.CloseDocument();
                return true;
            };
        });
    const T::TRow initialDir = T::Value(
        &M::waInitialDir, "waInitialDir",
        {.script = name("InitialDir", "InitialDirScript"), .caption = "Dossier initial",
         .hint = "Si vous changez ce dossier, alors les fichiers à ouvrir y seront recherchés",
         .applyWhenLoad = true},
        QString(), [](M& m, TWidestringAction& a) {
            a.InternalPrepare = [&m](QString& folder) {
                const QString title = QStringLiteral("Sélectionnez un dossier");
                folder = m.FolderDialog ? m.FolderDialog(title, m.initialDir_)
                                        : QFileDialog::getExistingDirectory(m.DialogParent(), title, m.initialDir_);
                return !folder.isEmpty();
            };
            // Only remembered here; the open dialog and NewDocument read it later.
            a.InternalApply = [&m](const QString& folder) { m.initialDir_ = folder; };
        });
    const T::TRow pasteFile = T::Command(
        &M::naPasteFile, "naPasteFile",
        {.script = name("PasteFile", "PasteScript"), .key = QKeySequence(Qt::CTRL | Qt::Key_V), .caption = "Coller",
         .hint = "Coller un fichier", .image = 5, .includePrefs = main},
        [](M& m) { m.PasteFile(); });
    const T::TRow saveFile = T::Command(
        &M::naSaveFile, "naSaveFile",
        {.script = name("SaveFile", "SaveScript"), .key = QKeySequence(Qt::CTRL | Qt::Key_S),
         .caption = "Enregistrer", .hint = "Enregistrer le fichier courant", .image = 9, .includePrefs = main},
        [](M& m) { m.Save(); });
    const T::TRow saveFileAs = T::Value(
        &M::waSaveFileAs, "waSaveFileAs",
        {.script = name("SaveFileAs", "SaveScriptAs"), .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
         .caption = "Enregistrer sous...", .hint = "Nommer et Enregistrer le fichier courant", .image = 6,
         .includePrefs = main},
        QString(), [](M& m, TWidestringAction& a) {
            // PrepareSaveAs runs the dialog and the overwrite question; SaveAs runs only once a
            // target is accepted.
            a.InternalPrepare = [&m](QString& path) { return m.PrepareSaveAs(path); };
            a.InternalApply = [&m](const QString& path) { m.SaveAs(path); };
        });
    const T::TRow closeFile = T::Command(
        &M::naCloseFile, "naCloseFile",
        {.script = name("CloseFile", "CloseScript"), .key = QKeySequence(Qt::CTRL | Qt::Key_F), .caption = "Fermer",
         .hint = "Fermer le fichier sélectionné", .image = 11, .includePrefs = main},
        [](M& m) { m.CloseDocument(); });
    const T::TRow parentFolder = T::Command(
        &M::naParentFolder, "naParentFolder",
        {.script = name("ParentFolder", "ScriptParentFolder"), .key = QKeySequence(Qt::Key_F9),
         .caption = "Dossier parent", .hint = "Ouvrir le dossier parent du fichier sélectionné", .image = 7,
         .includePrefs = main},
        [](M& m) { m.ShowParentFolder(); });

    // The initial folder is loaded after the reopened document in the main
    // window, before it in the script page.
    if (main)
        return T{newFile,  openFile,  currentFileName, openLastFile, initialDir,
                 pasteFile, saveFile, saveFileAs,      closeFile,    parentFolder};
    // Both orders load currentFileName before openLastFile: ApplyCurrentFileName sets restored_,
    // and ApplyOpenLastFile acts only on a restored path.
    return T{newFile,  openFile, initialDir, currentFileName, openLastFile,
             pasteFile, saveFile, saveFileAs, closeFile,       parentFolder};
}

const TActionTable<TFichierMan>& TFichierMan::ActionTable() const
{
    // Each table is built once, on the first call, and shared by every manager of that kind;
    // static local initialisation is thread-safe in C++.
    static const TActionTable<TFichierMan> mainTable = BuildTable(TFichierKind::MainWindow);
    static const TActionTable<TFichierMan> scriptTable = BuildTable(TFichierKind::ScriptPage);
    return kind_ == TFichierKind::MainWindow ? mainTable : scriptTable;
}

void TFichierMan::CreateActions()
{
    ActionTable().Create(*this);
    // Recent slots are numbered from 1 in their names: naRecent1, waRecentFilename1, and so on.
    for (int i = 0; i < kRecentCount; ++i)
        naRecent[i] = new TNopeAction(QStringLiteral("naRecent%1").arg(i + 1), this);
    for (int i = 0; i < kRecentCount; ++i)
        waRecentFilename[i] = new TWidestringAction(QStringLiteral("waRecentFilename%1").arg(i + 1), this);
}

void TFichierMan::FindActions()
{
    // Actions not found stay null, and every later use of a recent slot checks for that.
    ActionTable().Find(*this);
    for (int i = 0; i < kRecentCount; ++i) {
        naRecent[i] = Find<TNopeAction>(QStringLiteral("naRecent%1").arg(i + 1));
        waRecentFilename[i] = Find<TWidestringAction>(QStringLiteral("waRecentFilename%1").arg(i + 1));
    }
}

void TFichierMan::InitActions()
{
    ActionTable().Init(*this);
    for (int i = 0; i < kRecentCount; ++i) {
        const int n = i + 1;
        // Recent commands start hidden until ApplyRecent finds an existing absolute file in their
        // slot. With ApplyWhenLoad off, loading the preferences never opens a recent file, while
        // the filename actions, which apply on load, refresh the captions.
        if (TNopeAction* a = naRecent[i]) {
            a->SetName(QStringLiteral("naRecent%1").arg(n));
            a->ScriptName = QStringLiteral("Recent%1").arg(n);
            a->SetCaption(QStringLiteral("%1 ").arg(n));
            a->SetHint(QStringLiteral("Ouvrir le fichier récemment utilisé"));
            a->IncludePrefs = true;
            a->ApplyWhenLoad = false;
            a->setVisible(false);
        }
        if (TWidestringAction* a = waRecentFilename[i]) {
            a->SetName(QStringLiteral("waRecentFilename%1").arg(n));
            a->ScriptName = QStringLiteral("RecentFilename%1").arg(n);
            a->SetCaption(QStringLiteral("Filename%1").arg(n));
            a->IncludePrefs = true;
            a->ApplyWhenLoad = true;
        }
    }
    // The main window only opens existing files, so New, Save and Save As are hidden and disabled
    // there.
    if (kind_ == TFichierKind::MainWindow) {
        for (TCustomAbstractAction* a : {static_cast<TCustomAbstractAction*>(naNewFile.data()),
                                         static_cast<TCustomAbstractAction*>(naSaveFile.data()),
                                         static_cast<TCustomAbstractAction*>(waSaveFileAs.data())}) {
            if (a) {
                a->setVisible(false);
                a->setEnabled(false);
            }
        }
        // Gives the open action the switch name "o".
        if (waOpenFile)
            waOpenFile->Switch = QStringLiteral("o");
    }
}

void TFichierMan::BindActions()
{
    ActionTable().Bind(*this);
    for (int i = 0; i < kRecentCount; ++i) {
        if (TNopeAction* a = naRecent[i]) {
            // Reads the slot when triggered, so the command opens whatever path the slot holds at
            // that moment.
            a->InternalApply = [this, i] {
                // Entries are opened as stored: only absolute paths.
                const QString path = waRecentFilename[i] ? waRecentFilename[i]->Value() : QString();
                if (QDir::isAbsolutePath(path))
                    OpenDocument(path);
            };
        }
        if (TWidestringAction* a = waRecentFilename[i])
            a->InternalApply = [this, i](const QString& path) { ApplyRecent(i, path); };
    }
}

// ---------------------------------------------------------------------------
// Document

void TFichierMan::ApplyCurrentFileName(const QString& path)
{
    // Empty gives dsNone, an existing file gives dsOpen, and any other path gives dsNew. restored_
    // is set on every call; callers that set the path themselves clear it afterwards, so it stays
    // set only for a path loaded from elsewhere, such as the preferences.
    currentPath_ = path;
    restored_ = true;
    if (path.isEmpty())
        state_ = dsNone;
    else
        state_ = IsFile(path) ? dsOpen : dsNew;
}

void TFichierMan::ApplyOpenLastFile(bool on)
{
    // The option is recorded even when there is no restored path to act on.
    openLastFile_ = on;
    // Only a path restored from the preferences is acted on: switching the
    // option later leaves the current document alone.
    if (!restored_)
        return;
    // OpenDocument and NewDocument clear restored_ when they succeed. Example: in the main window,
    // a restored path that no longer exists reaches NewDocument, which does nothing there, so
    // restored_ stays set and the block below clears the path.
    if (on) {
        if (IsFile(currentPath_))
            OpenDocument(currentPath_);
        else
            NewDocument();
    }
    // A restored path that was neither reopened nor replaced by a new
    // document leaves no document.
    if (restored_) {
        // Goes through the current-file action, which sets restored_ again; the next line clears
        // it for good.
        SetCurrentPath(QString());
        restored_ = false;
    }
}

// Through the action when there is one, so that its handlers run.
void TFichierMan::SetCurrentPath(const QString& path)
{
    if (waCurrentFileName)
        waCurrentFileName->SetValue(path);
    else
        ApplyCurrentFileName(path);
}

void TFichierMan::CloseDocument()
{
    // Nothing to close: no question is asked and OnCloseFile is not called.
    if (state_ == dsNone)
        return;
    // Asks only when the document is modified. A new document is saved through the Save As action
    // and its dialog; an opened one through the save action, or directly.
    if (modified_ && AskQuestion(QStringLiteral("Voulez-vous sauver le fichier ouvert ?\r\n"
                                                "Sinon, toutes les modifications seront perdues"))) {
        if (state_ == dsNew) {
            if (waSaveFileAs)
                waSaveFileAs->Trigger();
        } else if (naSaveFile) {
            naSaveFile->Trigger();
        } else {
            Save();
        }
    }
    // The hook still receives the closing path, because the path is cleared only on the next line.
    // The close goes on whatever the answer or the outcome of the save.
    if (OnCloseFile)
        OnCloseFile(currentPath_);
    SetCurrentPath(QString());
    // These assignments hold whether or not the action's handler recomputed the state, and they
    // undo the restored_ flag that ApplyCurrentFileName sets.
    state_ = dsNone;
    restored_ = false;
    modified_ = false;
}

void TFichierMan::NewDocument()
{
    if (ExistingOnly)
        return;
    // Example: with no initial folder, a home of "/home/u", NewFileName "Untitled" and
    // DefaultExtension ".txt", the path becomes "/home/u/Untitled.txt".
    QString folder = initialDir_.isEmpty() ? QDir::homePath() : initialDir_;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString path = folder + WithExtension(NewFileName, DefaultExtension);
    SetCurrentPath(path);
    // Set after SetCurrentPath because ApplyCurrentFileName would give dsOpen if a file of that
    // name already exists.
    state_ = dsNew;
    restored_ = false;
    if (OnNewFile)
        OnNewFile();
    // Cleared after OnNewFile, so changes the hook makes while filling the new document do not
    // count as modifications.
    modified_ = false;
}

void TFichierMan::OpenDocument(const QString& given)
{
    if (given.isEmpty())
        return;
    const QString path = Absolute(given);
    // The extension test receives the lower-case extension: "/d/A.TXT" gives ".txt". A rejected or
    // missing file returns silently; callers that closed the document first are left with none.
    if (OnTestExtension && !OnTestExtension(LowerExtension(path), path))
        return;
    if (!IsFile(path))
        return;
    SetCurrentPath(path);
    state_ = dsOpen;
    restored_ = false;
    // OnErrorOpenFile is called only when OnOpenFile reports failure. The path stays current and
    // still goes first in the recent list.
    if (OnOpenFile && !OnOpenFile(path) && OnErrorOpenFile)
        OnErrorOpenFile(path);
    PutFirstInRecent(path);
    modified_ = false;
}

void TFichierMan::Save()
{
    // A new document has no file yet, so saving it goes through Save As and its dialog. With no
    // document, nothing happens.
    if (state_ == dsNew) {
        if (waSaveFileAs)
            waSaveFileAs->Trigger();
    } else if (state_ == dsOpen) {
        // A failed write leaves the document marked as changed.
        if (OnSaveFile && OnSaveFile(currentPath_))
            modified_ = false;
    }
}

bool TFichierMan::PrepareSaveAs(QString& path)
{
    // Without a save hook or a document, the action is refused before any dialog opens.
    if (!OnSaveFile || state_ == dsNone)
        return false;
    TFileDialogRequest r;
    r.Title = QStringLiteral("Sélectionner le fichier cible");
    // The proposal is a numbered variant of the current name, so accepting it does not overwrite
    // the current file.
    r.Proposed = ProposedSaveName(currentPath_);
    r.Folder = QFileInfo(r.Proposed).absolutePath();
    r.Filter = DialogFilter(Filter);
    r.SelectedFilter = r.Filter.section(QStringLiteral(";;"), 0, 0);
    // QFileDialog takes the suffix without its dot: ".txt" becomes "txt".
    r.DefaultSuffix = DefaultExtension.startsWith(u'.') ? DefaultExtension.mid(1) : DefaultExtension;
    const QString chosen = SaveDialog ? SaveDialog(r) : DefaultFileDialog(DialogParent(), r, true);
    if (chosen.isEmpty())
        return false;
    const QFileInfo target(chosen);
    // Choosing a folder is refused.
    if (target.isDir())
        return false;
    // An existing target is overwritten under ctAlways, refused under ctNever, and asked about
    // under ctAskif; the dialog's own overwrite question is turned off.
    if (target.exists()) {
        switch (DeleteExisting) {
        case ctAlways:
            break;
        case ctNever:
            return false;
        case ctAskif:
            if (!AskQuestion(QStringLiteral("Voulez-vous écraser le fichier existant:\r\n") + chosen
                             + QStringLiteral(" ?")))
                return false;
            break;
        }
    }
    path = chosen;
    return true;
}

void TFichierMan::SaveAs(const QString& given)
{
    // Both checks guard direct calls; the action reaches this only after PrepareSaveAs accepted a
    // target.
    if (state_ == dsNone || given.isEmpty())
        return;
    const QString path = Absolute(given);
    SetCurrentPath(path);
    restored_ = false;
    const bool written = OnSaveFile && OnSaveFile(path);
    // The document counts as open even when the write failed.
    state_ = dsOpen;
    if (IsFile(path)) {
        // Replaces the old name with the new one. Example: [old, b, c] becomes [b, c, ""], then
        // [new, b, c]. Nothing changes when no file was written.
        DropFirstRecent();
        PutFirstInRecent(path);
    }
    // A failed write leaves the document marked as changed.
    if (written)
        modified_ = false;
}

// ---------------------------------------------------------------------------
// Recent files

QStringList TFichierMan::RecentFiles() const
{
    // One entry per slot, in slot order; a missing slot gives an empty entry.
    QStringList list;
    for (const auto& a : waRecentFilename)
        list.append(a ? a->Value() : QString());
    return list;
}

void TFichierMan::ApplyRecent(int index, const QString& path)
{
    TNopeAction* a = naRecent[index];
    if (!a)
        return;
    a->SetCaption(RecentCaption(index + 1, path, recentLength_));
    // An entry is shown only for an existing file given by an absolute path.
    a->setVisible(QDir::isAbsolutePath(path) && IsFile(path));
}

void TFichierMan::RefreshRecentVisibility()
{
    for (int i = 0; i < kRecentCount; ++i)
        ApplyRecent(i, waRecentFilename[i] ? waRecentFilename[i]->Value() : QString());
}

void TFichierMan::SetRecentLength(int length)
{
    recentLength_ = length;
    // A new length re-captions every entry.
    RefreshRecentVisibility();
}

void TFichierMan::PutFirstInRecent(const QString& path)
{
    const QStringList entries = RecentFiles();
    // The comparison is exact and case-sensitive.
    const qsizetype at = entries.indexOf(path);
    if (at == 0)
        return;
    // A path already listed moves up from its slot, and the slots above it shift down one. A new
    // path shifts every slot down and the last entry drops off. Example: putting c into [a, b, c,
    // d] gives [c, a, b, d].
    const qsizetype last = at > 0 ? at : kRecentCount - 1;
    for (qsizetype i = last; i >= 1; --i)
        if (waRecentFilename[i])
            waRecentFilename[i]->SetValue(entries[i - 1]);
    if (waRecentFilename[0])
        waRecentFilename[0]->SetValue(path);
}

void TFichierMan::DropFirstRecent()
{
    const QStringList entries = RecentFiles();
    // Shifts every entry up one; the last slot becomes empty.
    for (int i = 0; i < kRecentCount; ++i)
        if (waRecentFilename[i])
            waRecentFilename[i]->SetValue(i + 1 < kRecentCount ? entries[i + 1] : QString());
}

QString TFichierMan::RecentCaption(int number, const QString& path, int length)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    // Four characters of the limit are kept for the folder. Example: with length 30 and
    // "/home/user/projects/report_final.txt", the 16-character name fits in 26, the folder limit
    // is 30 - 16 = 14, and the 20-character folder is cut by HeadOfText and ended with ".../". A
    // negative limit is taken as 0.
    const qsizetype nameMax = qMax(0, length - 4);
    if (name.size() > nameMax)
        name = HeadOfText(name, nameMax);
    const qsizetype folderMax = qMax<qsizetype>(0, length - name.size());
    if (folder.size() > folderMax)
        folder = HeadOfText(folder, folderMax) + QStringLiteral(".../");
    return QString::number(number) + u' ' + folder + name;
}

// ---------------------------------------------------------------------------
// Names and filters

QString TFichierMan::ProposedSaveName(const QString& path)
{
    // A path that is not an existing file is proposed unchanged.
    if (!IsFile(path))
        return path;
    const qsizetype dot = ExtensionDot(path);
    const QString extension = dot < 0 ? QString() : path.mid(dot);
    QString base = dot < 0 ? path : path.left(dot);
    const qsizetype n = base.size();
    auto digit = [&base](qsizetype i) { return base.at(i) >= u'0' && base.at(i) <= u'9'; };
    // Drops an existing "_NNN" counter before numbering again. Example: for an existing
    // "/d/plan_002.txt", the base becomes "/d/plan", then "/d/plan_001.txt", "/d/plan_002.txt" and
    // so on are tried until one is free.
    if (n >= 4 && base.at(n - 4) == u'_' && digit(n - 3) && digit(n - 2) && digit(n - 1))
        base.chop(4);
    // A folder holding every number up to this bound keeps the current name.
    constexpr int kMaxCounter = 99999;
    for (int counter = 1; counter <= kMaxCounter; ++counter) {
        // "%.3d" pads to at least three digits: 1 gives "_001", 1000 gives "_1000".
        const QString candidate = base + QString::asprintf("_%.3d", counter) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return path;
}

QString TFichierMan::DialogFilter(const QString& filter)
{
    // Converts "description|patterns" pairs into Qt's "description (patterns);;..." form. Example:
    // "Textes (*.txt)|*.txt;*.log" gives "Textes (*.txt *.log);;Tous fichiers (*)". A trailing
    // description without patterns is dropped by the loop bound.
    const QStringList parts = (filter.isEmpty() ? kAllFiles : filter + u'|' + kAllFiles).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            patterns.append(p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        if (patterns.isEmpty())
            continue;
        // Qt reads the patterns from the parentheses at the end.
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0 && description.endsWith(u')'))
            description = description.left(open).trimmed();
        entries.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------------------
// Paste, drop, drag out, parent folder

QString TFichierMan::FirstFileOf(const QMimeData* data)
{
    if (!data)
        return QString();
    // When URLs are present, only they are searched; if none of them is local, the result is empty
    // without checking any other format.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            const QString path = LocalFileOf(url);
            if (!path.isEmpty())
                return path;
        }
        return QString();
    }
    const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    if (data->hasFormat(gnomeFormat)) {
        // "copy" or "cut", then one URI per line.
        const QList<QByteArray> lines = data->data(gnomeFormat).split('\n');
        // Starts at 1 to skip the leading "copy" or "cut" line.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString path = LocalFileOf(QUrl::fromEncoded(lines[i].trimmed(), QUrl::StrictMode));
            if (!path.isEmpty())
                return path;
        }
    }
    if (data->hasText()) {
        // Only the first line of text counts. A "file:" URL is returned without checking that the
        // file exists; every caller checks that with IsFile.
        const QString line = data->text().section(u'\n', 0, 0).trimmed();
        if (line.startsWith(QLatin1String("file:")))
            return LocalFileOf(QUrl(line, QUrl::TolerantMode));
        if (QDir::isAbsolutePath(line) && IsFile(line))
            return line;
    }
    return QString();
}

bool TFichierMan::DropFiles(const QMimeData* data)
{
    const QString path = FirstFileOf(data);
    if (!IsFile(path))
        return false;
    // Dropping the current file again, compared without case, is accepted without reopening it.
    if (path.compare(currentPath_, Qt::CaseInsensitive) != 0)
        OpenDocument(path);
    return true;
}

void TFichierMan::PasteFile()
{
    // The ClipboardData hook, when set, replaces the system clipboard.
    const QMimeData* data = ClipboardData ? ClipboardData()
                                          : (QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData()
                                                                          : nullptr);
    const QString path = FirstFileOf(data);
    // Nothing to open: the current document stays.
    if (!IsFile(path) || (OnTestExtension && !OnTestExtension(LowerExtension(path), path)))
        return;
    CloseDocument();
    OpenDocument(path);
}

TShowFileResult TFichierMan::ShowParentFolder()
{
    return ShowFileInFolder(currentPath_, ShowFileCalls);
}

void TFichierMan::SetDragControl(QWidget* control)
{
    // Setting the same control again keeps its armed state and its remembered drop setting.
    if (control == dragControl_)
        return;
    ReleaseDragControl();
    dragControl_ = control;
    dragArmed_ = false;
    if (!control)
        return;
    // Remembers the control's own setting, which ReleaseDragControl puts back.
    controlAcceptedDrops_ = control->acceptDrops();
    control->setAcceptDrops(true);
    control->installEventFilter(this);
    // Clears the watched control when it is destroyed, so no filter removal or drop-setting
    // restore is attempted on it later.
    controlGone_ = connect(control, &QObject::destroyed, this, [this] {
        dragControl_ = nullptr;
        dragArmed_ = false;
    });
}

void TFichierMan::ReleaseDragControl()
{
    // Disconnected first, so that the old control's destruction can no longer clear a newly
    // watched one.
    disconnect(controlGone_);
    if (QWidget* control = dragControl_.data()) {
        control->removeEventFilter(this);
        control->setAcceptDrops(controlAcceptedDrops_);
    }
    dragControl_ = nullptr;
    dragArmed_ = false;
}

bool TFichierMan::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other watched object go to the base class.
    if (watched != dragControl_.data())
        return TBVActionComponent::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so this cast serves both event types. Only
        // a drag carrying an existing file is accepted.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (IsFile(FirstFileOf(e->mimeData()))) {
            e->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        // A rejected drop falls through to the control's own handling.
        if (DropFiles(e->mimeData())) {
            e->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragStart_ = e->position().toPoint();
        // A left or right press arms a drag; the press itself still reaches the control.
        dragArmed_ = e->button() == Qt::LeftButton || e->button() == Qt::RightButton;
        break;
    }
    case QEvent::MouseButtonRelease:
        dragArmed_ = false;
        break;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint delta = e->position().toPoint() - dragStart_;
        // A drag starts once the mouse moves 10 pixels on either axis with a button still down.
        // Example: a press at (5,5) and a move to (15,7) start it.
        if (dragArmed_ && (e->buttons() & (Qt::LeftButton | Qt::RightButton))
            && (qAbs(delta.x()) >= 10 || qAbs(delta.y()) >= 10)) {
            dragArmed_ = false;
            // Only an existing current file can be dragged out.
            if (IsFile(currentPath_)) {
                // Guarded copy, checked after the drag, because the drag runs its own event loop.
                QPointer<QWidget> control = dragControl_;
                dragSource_->Files = QStringList{currentPath_};
                dragSource_->StartDrag(control);
                // The control may have gone during the drag loop.
                if (!control)
                    return true;
            }
        }
        break;
    }
    default:
        break;
    }
    // Mouse and unaccepted drag events are not consumed, so the control still receives them.
    return false;
}

// ---------------------------------------------------------------------------
// Questions

QWidget* TFichierMan::DialogParent() const
{
    // Dialogs centre on the watched control's window, else on the parent widget; with neither they
    // have no parent.
    if (dragControl_)
        return dragControl_->window();
    return qobject_cast<QWidget*>(parent());
}

bool TFichierMan::AskQuestion(const QString& text)
{
    // The AskYesNo hook replaces the message box, for instance where no dialog may be shown.
    if (AskYesNo)
        return AskYesNo(text);
    // A warning box with Yes and No, where No is the default button; only Yes returns true.
    return QMessageBox::warning(DialogParent(), QGuiApplication::applicationDisplayName(), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
