// The file manager: its actions as created for either window, the document
// life cycle (new, open, close with its prompt, save, save as), the recent
// files and their captions, and the parent folder.
#include "shell_support.h"

#include <QKeySequence>

namespace {

// ---------------------------------------------------------------------------
// Actions

struct ActionRow {
    // Internal id, looked up with FindByInternalId and expected back from Name(); the saving check
    // further down also matches on it.
    const char* id;
    // ScriptName expected when the manager is built for the main window; the next column holds the
    // one expected for the script page.
    const char* mainScript;
    const char* scriptScript;
    // Expected shortcut; it is an empty sequence for the three value rows, which have none.
    QKeySequence key;
    const char* caption;
    const char* hint;
    // Expected ImageIndex; -1 marks the value rows (current name, open last, initial folder),
    // which carry no image.
    int image;
    // Expected IncludePrefs in the main window: true on every row. On the script page only
    // waOpenFile and the three value rows are true.
    bool mainPersisted;
    bool scriptPersisted;
    // Expected ApplyWhenLoad, true only for the three value rows, whose stored values are applied
    // when the preferences load.
    bool applyWhenLoad;
};

// Ten rows. With the ten naRecent commands and the ten waRecentFilename entries they make up the
// 30 actions counted below.
const ActionRow kActions[] = {
    {"naNewFile", "NewFile", "NewScript", QKeySequence(QStringLiteral("Ctrl+N")), "Nouveau...",
     "Ouvrir un nouveau fichier", 8, true, false, false},
    {"waOpenFile", "OpenFile", "OpenScript", QKeySequence(QStringLiteral("Ctrl+O")), "Ouvrir...", "Ouvrir un fichier",
     10, true, true, false},
    {"waCurrentFileName", "CurrentFileName", "CurrentScriptName", {}, "Fichier Courant",
     "Fichier courant actuellement ouvert", -1, true, true, true},
    {"baOpenLastFile", "OpenLastFile", "OpenLastScript", {}, "Fichier précédent",
     "Ouvrir le fichier précédent au démarrage", -1, true, true, true},
    {"waInitialDir", "InitialDir", "InitialDirScript", {}, "Dossier initial",
     "Si vous changez ce dossier, alors les fichiers à ouvrir y seront recherchés", -1, true, true, true},
    {"naPasteFile", "PasteFile", "PasteScript", QKeySequence(QStringLiteral("Ctrl+V")), "Coller", "Coller un fichier", 5,
     true, false, false},
    {"naSaveFile", "SaveFile", "SaveScript", QKeySequence(QStringLiteral("Ctrl+S")), "Enregistrer",
     "Enregistrer le fichier courant", 9, true, false, false},
    {"waSaveFileAs", "SaveFileAs", "SaveScriptAs", QKeySequence(QStringLiteral("Ctrl+Shift+S")),
     "Enregistrer sous...", "Nommer et Enregistrer le fichier courant", 6, true, false, false},
    {"naCloseFile", "CloseFile", "CloseScript", QKeySequence(QStringLiteral("Ctrl+F")), "Fermer",
     "Fermer le fichier sélectionné", 11, true, false, false},
    {"naParentFolder", "ParentFolder", "ScriptParentFolder", QKeySequence(QStringLiteral("F9")), "Dossier parent",
     "Ouvrir le dossier parent du fichier sélectionné", 7, true, false, false},
};

// Each action's properties must follow the window kind; the same table is checked against a
// different column for each kind.
TEST(FichierManActions, PropertiesForEitherWindow)
{
    for (const TFichierKind kind : {TFichierKind::MainWindow, TFichierKind::ScriptPage}) {
        const bool main = kind == TFichierKind::MainWindow;
        SCOPED_TRACE(main ? "main window" : "script page");
        // No owner is given: only properties are read here, so no callback runs.
        TFichierMan fm(nullptr, kind);
        // 30 = 10 table rows + 10 recent commands + 10 recent path entries.
        ASSERT_EQ(fm.ActionCount(), 30);
        for (const ActionRow& r : kActions) {
            SCOPED_TRACE(r.id);
            TCustomAbstractAction* a = fm.FindByInternalId(QLatin1String(r.id));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->Name(), QLatin1String(r.id));
            // Every action in the table shares the "internal" category.
            EXPECT_EQ(a->Category, QStringLiteral("internal"));
            EXPECT_EQ(a->ScriptName, QLatin1String(main ? r.mainScript : r.scriptScript));
            EXPECT_EQ(a->ShortCut(), r.key);
            EXPECT_EQ(a->Caption(), QString::fromUtf8(r.caption));
            EXPECT_EQ(a->Hint(), QString::fromUtf8(r.hint));
            EXPECT_EQ(a->ImageIndex(), r.image);
            EXPECT_EQ(a->IncludePrefs, main ? r.mainPersisted : r.scriptPersisted);
            EXPECT_EQ(a->ApplyWhenLoad, r.applyWhenLoad);
            // New and save belong to the script page only.
            const bool saving = QByteArray(r.id) == "naNewFile" || QByteArray(r.id) == "naSaveFile"
                || QByteArray(r.id) == "waSaveFileAs";
            // New, Save and Save As are hidden and disabled in the main window only. On the script
            // page they are visible and enabled.
            EXPECT_EQ(a->isVisible(), !(main && saving));
            EXPECT_EQ(a->isEnabled(), !(main && saving));
            // Only the main window's open command has a command-line switch, "o". The preferences
            // test drives it with a "/o=" argument.
            EXPECT_EQ(a->Switch, main && QByteArray(r.id) == "waOpenFile" ? QStringLiteral("o") : QString());
        }
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE(n);
            // Typed lookups by name: naRecentN is the menu command and waRecentFilenameN holds the
            // stored path for slot N.
            auto* recent = fm.Find<TNopeAction>(QStringLiteral("naRecent%1").arg(n));
            auto* entry = fm.Find<TWidestringAction>(QStringLiteral("waRecentFilename%1").arg(n));
            ASSERT_TRUE(recent && entry);
            EXPECT_EQ(recent->ScriptName, QStringLiteral("Recent%1").arg(n));
            // An empty slot's caption is just its number and a space, the same as RecentCaption
            // gives for an empty path.
            EXPECT_EQ(recent->Caption(), QStringLiteral("%1 ").arg(n));
            EXPECT_EQ(recent->Hint(), QStringLiteral("Ouvrir le fichier récemment utilisé"));
            EXPECT_TRUE(recent->IncludePrefs);
            EXPECT_FALSE(recent->ApplyWhenLoad);
            // The recent list starts empty, so every command starts hidden.
            EXPECT_FALSE(recent->isVisible());
            EXPECT_EQ(entry->ScriptName, QStringLiteral("RecentFilename%1").arg(n));
            EXPECT_EQ(entry->Caption(), QStringLiteral("Filename%1").arg(n));
            EXPECT_TRUE(entry->IncludePrefs);
            // Stored paths are applied on load and the menu commands are not, which is why a
            // loaded list shows up without opening anything.
            EXPECT_TRUE(entry->ApplyWhenLoad);
        }
        // Reopening the last document at start-up is on by default.
        EXPECT_TRUE(fm.baOpenLastFile->DefaultValue);
        // Only the main window restricts itself to existing files, which is why its New command
        // does nothing further down.
        EXPECT_EQ(fm.ExistingOnly, main);
        EXPECT_EQ(fm.DeleteExisting, ctAskif);
        EXPECT_EQ(fm.SaveType, ctAskif);
        // The default caption length is 50; the recent-list tests compare against
        // RecentCaption(..., 50).
        EXPECT_EQ(fm.RecentLength(), 50);
        EXPECT_EQ(fm.State(), dsNone);
    }
}

// The two kinds keep the same actions but in a different list order.
TEST(FichierManActions, ListOrderLoadsTheInitialFolderAfterTheDocumentInTheMainWindowOnly)
{
    auto order = [](TFichierKind kind) {
        TFichierMan fm(nullptr, kind);
        QStringList ids;
        // Only the first six matter: that is where the orders differ.
        for (TCustomAbstractAction* a : fm.TypedActions().mid(0, 6))
            ids << a->InternalId;
        return ids.join(u' ');
    };
    // Main window: the initial folder comes after the current name and the open-last flag.
    EXPECT_EQ(order(TFichierKind::MainWindow),
              QStringLiteral("naNewFile waOpenFile waCurrentFileName baOpenLastFile waInitialDir naPasteFile"));
    // Script page: the initial folder comes before the current name.
    EXPECT_EQ(order(TFichierKind::ScriptPage),
              QStringLiteral("naNewFile waOpenFile waInitialDir waCurrentFileName baOpenLastFile naPasteFile"));
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(FichierManTest, OpenThroughTheDialogClosesThenOpens)
{
    auto fm = Make();
    const QString a = MakeFile(QStringLiteral("a.txt"));
    const QString b = MakeFile(QStringLiteral("B.TXT"));
    // The filter is given in "description|pattern" form; the dialog receives it in Qt's ";;" form.
    fm->Filter = QStringLiteral("Fichiers Macro (*.txt)|*.txt");
    fm->waInitialDir->SetValue(dir_.path());
    // a is opened and marked modified so that opening another file has to ask about saving it
    // first.
    fm->OpenDocument(a);
    fm->SetModified();
    answers_.Files = {b};
    // The answer No means a is closed without a save event.
    answers_.YesNo = {false};
    fm->waOpenFile->Trigger();

    ASSERT_EQ(answers_.Dialogs.size(), 1);
    EXPECT_EQ(answers_.Dialogs[0].Title, QStringLiteral("Sélectionnez le fichier à ouvrir"));
    EXPECT_EQ(answers_.Dialogs[0].Folder, dir_.path());
    // Traced: "Fichiers Macro (*.txt)|*.txt" becomes "Fichiers Macro (*.txt);;Tous fichiers (*)".
    // An all-files entry is appended, and the selected filter is the first description.
    EXPECT_EQ(answers_.Dialogs[0].Filter, QStringLiteral("Fichiers Macro (*.txt);;Tous fichiers (*)"));
    EXPECT_EQ(answers_.Dialogs[0].SelectedFilter, QStringLiteral("Fichiers Macro (*.txt)"));
    EXPECT_EQ(answers_.Questions,
              QStringList{QStringLiteral("Voulez-vous sauver le fichier ouvert ?\r\nSinon, toutes les modifications "
                                         "seront perdues")});
    // The close of a comes before the open of b, and no save is logged because the answer was No.
    EXPECT_EQ(owner_.Events(), (QStringList{"open:" + a, "close:" + a, "open:" + b}));
    // b is named B.TXT, yet the owner is offered ".txt": the extension is lower-cased.
    EXPECT_EQ(owner_.Log.filter(QStringLiteral("ext:")).last(), QStringLiteral("ext:.txt"));
    EXPECT_EQ(fm->CurrentPath(), b);
    EXPECT_EQ(fm->State(), dsOpen);
    EXPECT_FALSE(fm->Modified());
    // The open command's own value follows the opened path.
    EXPECT_EQ(fm->waOpenFile->Value(), b);

    // A cancelled dialog changes nothing.
    answers_.Files = {QString()};
    fm->waOpenFile->Trigger();
    EXPECT_EQ(fm->CurrentPath(), b);
    // Still only the three earlier events.
    EXPECT_EQ(owner_.Events().size(), 3);
}

// A command from the menu is one macro line; the bookkeeping it does (the
// current name, the recent entries) writes none.
TEST_F(FichierManTest, MenuCommandsRecordOneMacroLineEach)
{
    auto fm = Make();
    // The apostrophe checks the quoting of recorded arguments: it is doubled inside the
    // single-quoted literal.
    const QString a = MakeFile(QStringLiteral("l'été.txt"));
    const QString b = MakeFile(QStringLiteral("b.txt"));
    fm->OpenDocument(b);
    QStringList lines;
    // The recording target is static, so it is reset to nullptr afterwards; otherwise later
    // triggers would keep appending to a dead list.
    TCustomAbstractAction::SetRecordingTarget(&lines);
    answers_.Files = {a};
    fm->waOpenFile->Trigger();
    // After a is opened, slot 2 holds b. The recent command opens b without closing a first, as
    // the events show.
    fm->naRecent[1]->Trigger();
    fm->naCloseFile->Trigger();
    TCustomAbstractAction::SetRecordingTarget(nullptr);
    // Each recorded line is indented by four spaces and ends with ';'. Script names come from the
    // script-page column: OpenScript, Recent2, CloseScript.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("    OpenScript('") + QString(a).replace(u'\'', QStringLiteral("''")) + "');",
                                  QStringLiteral("    Recent2;"), QStringLiteral("    CloseScript;")}));
    EXPECT_EQ(owner_.Events(), (QStringList{"open:" + b, "close:" + b, "open:" + a, "open:" + b, "close:" + b}));
}

// Paths that do not open: nothing reaches the owner, the document and the
// recent list stay.
TEST_F(FichierManTest, BadPathsAreIgnoredSilently)
{
    const QString current = MakeFile(QStringLiteral("current.txt"));
    // Refused only because of its extension: the owner accepts ".txt" alone (set per case below).
    const QString vetoed = MakeFile(QStringLiteral("clip.AVI"));
    // A folder whose name looks like a document; it exists but is not a file.
    const QString dirPath = Path(QStringLiteral("folder.txt"));
    QDir().mkpath(dirPath);
    // Cases: empty, missing, a folder, a refused extension, an over-long name, and control
    // characters in a name that was never created.
    const QString cases[] = {
        QString(),
        Path(QStringLiteral("missing.txt")),
        dirPath,
        vetoed,
        QStringLiteral("/") + QString(5000, u'x') + QStringLiteral(".txt"),
        Path(QStringLiteral("ctl\x01\x1b.txt")),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.left(80).toStdString());
        // A fresh manager per case, so the recent list holds only the current document.
        auto fm = Make();
        owner_.Extensions = QStringList{QStringLiteral(".txt")};
        fm->OpenDocument(current);
        owner_.Log.clear();
        // Snapshot taken after the current document entered the list; a refused path must not
        // touch it.
        const QStringList recent = fm->RecentFiles();
        fm->OpenDocument(path);
        EXPECT_EQ(owner_.Events(), QStringList());
        EXPECT_EQ(fm->CurrentPath(), current);
        EXPECT_EQ(fm->State(), dsOpen);
        EXPECT_EQ(fm->RecentFiles(), recent);
    }
}

TEST_F(FichierManTest, ExtensionIsOfferedLowerCasedWithItsDot)
{
    auto fm = Make();
    // The folder "v.1" contains a dot, so the extension comes from the file name only. "Clip.MoV"
    // gives ".mov" and "README" gives an empty extension.
    const QString clip = MakeFile(QStringLiteral("v.1/Clip.MoV"));
    const QString bare = MakeFile(QStringLiteral("v.1/README"));
    fm->OpenDocument(clip);
    fm->OpenDocument(bare);
    EXPECT_EQ(owner_.Log.filter(QStringLiteral("ext:")), (QStringList{"ext:.mov", "ext:"}));
}

// The owner's failure is reported through OnErrorOpenFile only; the path
// still becomes current and enters the recent list.
TEST_F(FichierManTest, OwnerFailureIsReportedAndThePathKept)
{
    // Zero bytes: readable, so it counts as an ordinary document.
    const QString empty = MakeFile(QStringLiteral("empty.txt"), QByteArray());
    const QString locked = MakeFile(QStringLiteral("locked.txt"));
    // Without permissions the open normally fails; when the process may read it anyway, the
    // expected events follow the readable flag, not a fixed answer.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    for (const QString& path : {empty, locked}) {
        SCOPED_TRACE(path.toStdString());
        auto fm = Make();
        owner_.Log.clear();
        // The owner reads the file; an empty one is a document like any other.
        bool readable = false;
        // Replaces the owner's open callback with a real read. Its return value is what the
        // manager treats as success.
        fm->OnOpenFile = [&](const QString& p) {
            QFile f(p);
            readable = f.open(QIODevice::ReadOnly);
            owner_.Log << "open:" + p;
            return readable;
        };
        fm->OpenDocument(path);
        QStringList expected{"open:" + path};
        // An error event follows the open only when the callback returned false.
        if (!readable)
            expected << "error:" + path;
        EXPECT_EQ(owner_.Events(), expected);
        EXPECT_EQ(fm->CurrentPath(), path);
        EXPECT_EQ(fm->State(), dsOpen);
        // Even a failed open makes the path current and puts it first in the recent list.
        EXPECT_EQ(fm->RecentFiles().first(), path);
    }
    // Without OnErrorOpenFile the failure goes unreported.
    auto fm = Make();
    owner_.Log.clear();
    // Makes the default owner callback report failure.
    owner_.OpenResult = false;
    fm->OnErrorOpenFile = nullptr;
    fm->OpenDocument(empty);
    // With no error handler only the open itself is logged.
    EXPECT_EQ(owner_.Events(), QStringList{"open:" + empty});
    EXPECT_EQ(fm->CurrentPath(), empty);
}

// ---------------------------------------------------------------------------
// New and close

TEST_F(FichierManTest, NewDocumentInTheInitialFolder)
{
    auto fm = Make();
    fm->NewFileName = QStringLiteral("macro.pas");
    // The new name keeps its base and takes the default extension: macro.pas becomes macro.txt in
    // the initial folder.
    fm->DefaultExtension = QStringLiteral(".txt");
    // Triggering the initial-folder command asks for a folder; Folders supplies the answer.
    answers_.Folders = {dir_.path()};
    fm->waInitialDir->Trigger();
    EXPECT_EQ(fm->InitialDir(), dir_.path());
    // Marked modified with nothing open: New asks nothing and leaves the new document unmodified.
    fm->SetModified();
    fm->naNewFile->Trigger();  // nothing to close yet
    EXPECT_EQ(owner_.Events(), QStringList{"new"});
    EXPECT_EQ(fm->CurrentPath(), dir_.path() + QStringLiteral("/macro.txt"));
    EXPECT_EQ(fm->State(), dsNew);
    EXPECT_FALSE(fm->Modified());

    // The main window only opens existing documents.
    auto mainFm = Make(TFichierKind::MainWindow);
    // Applied directly in the main window, New leaves the state at dsNone and reaches no owner.
    mainFm->naNewFile->Apply();
    EXPECT_EQ(mainFm->State(), dsNone);
    EXPECT_EQ(owner_.Events(), QStringList{"new"});
}

// Closing asks to save a modified document; a new one goes through the save
// target dialog, and cancelling it still closes.
TEST_F(FichierManTest, CloseAsksToSaveAModifiedDocument)
{
    struct Case {
        const char* what;
        bool isNew;
        bool modified;
        // When present, the answer to the save question.
        std::optional<bool> answer;      // none: no question
        // When present, what the save-target dialog returns; an empty string means cancelled.
        std::optional<QString> target;   // the save dialog's answer; none: no dialog
        QStringList events;              // with %1 the document's path, %2 the target
    };
    const QString target = Path(QStringLiteral("saved.txt"));
    // A cancelled target dialog still closes, under the new document's own path. A saved one logs
    // both save and close under the target.
    const Case cases[] = {
        {"open, unchanged", false, false, {}, {}, {"close:%1"}},
        {"open, changed, No", false, true, false, {}, {"close:%1"}},
        {"open, changed, Yes", false, true, true, {}, {"save:%1", "close:%1"}},
        {"new, changed, Yes, dialog cancelled", true, true, true, QString(), {"close:%1"}},
        {"new, changed, Yes, saved", true, true, true, target, {"save:%2", "close:%2"}},
        {"new, changed, No", true, true, false, {}, {"close:%1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed each round so the target never exists and no overwrite question adds to the
        // counts.
        QFile::remove(target);
        auto fm = Make();
        // Puts a new document's path inside dir_.
        fm->waInitialDir->SetValue(dir_.path());
        if (c.isNew)
            fm->NewDocument();
        else
            fm->OpenDocument(MakeFile(QStringLiteral("doc.txt")));
        // Captured before closing, since close clears the current path.
        const QString path = fm->CurrentPath();
        if (c.modified)
            fm->SetModified();
        owner_.Log.clear();
        answers_.Dialogs.clear();
        answers_.Questions.clear();
        if (c.answer)
            answers_.YesNo = {*c.answer};
        if (c.target)
            answers_.Files = {*c.target};
        fm->naCloseFile->Trigger();

        QStringList expected;
        for (const QString& e : c.events)
            expected << QString(e).replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), target);
        EXPECT_EQ(owner_.Events(), expected);
        EXPECT_EQ(answers_.Questions.size(), c.answer ? 1 : 0);
        EXPECT_EQ(answers_.Dialogs.size(), c.target ? 1 : 0);
        // Every case ends in the same state: nothing open, empty name and value, not modified.
        EXPECT_EQ(fm->State(), dsNone);
        EXPECT_EQ(fm->CurrentPath(), QString());
        EXPECT_EQ(fm->waCurrentFileName->Value(), QString());
        EXPECT_FALSE(fm->Modified());

        // Closing again does nothing.
        owner_.Log.clear();
        // Closing with nothing open reaches no owner callback.
        fm->CloseDocument();
        EXPECT_EQ(owner_.Events(), QStringList());
    }
}

// ---------------------------------------------------------------------------
// Save and save as

TEST_F(FichierManTest, SaveWritesAnOpenDocumentAndNamesANewOne)
{
    auto fm = Make();
    const QString doc = MakeFile(QStringLiteral("doc.txt"));
    fm->OpenDocument(doc);
    fm->SetModified();
    // An open document saves to its own path with no dialog and no question.
    fm->naSaveFile->Trigger();
    EXPECT_EQ(owner_.Events(), (QStringList{"open:" + doc, "save:" + doc}));
    EXPECT_FALSE(fm->Modified());

    // A new document goes through the target dialog.
    fm->waInitialDir->SetValue(dir_.path());
    // Save already cleared the modified flag, so this close asks nothing.
    fm->CloseDocument();
    fm->NewDocument();
    const QString target = Path(QStringLiteral("named.txt"));
    answers_.Files = {target};
    owner_.Log.clear();
    // A new document has no real file yet, so Save goes through the target dialog; the document
    // then becomes open under the target.
    fm->naSaveFile->Trigger();
    EXPECT_EQ(owner_.Events(), QStringList{"save:" + target});
    EXPECT_EQ(fm->CurrentPath(), target);
    EXPECT_EQ(fm->State(), dsOpen);
}

// The proposed target: the first free "_NNN" name beside an existing file,
// the path itself for a document that was never saved.
TEST_F(FichierManTest, SaveAsProposesTheNextFreeNumber)
{
    struct Case {
        const char* current;   // made as a file unless `isNew`
        QStringList existing;  // other files made first
        const char* proposed;
        bool isNew = false;
    };
    // A trailing "_" plus exactly three digits is dropped and the first free number from 001 up is
    // proposed. So foo_007 with none taken gives foo_001, and with 001 and 003 taken gives
    // foo_002. "_12" and "_a07" are kept as part of the base. Only the last extension is split off
    // (arch.tar_001.gz), and a dot in the folder is ignored.
    const Case cases[] = {
        {"foo.txt", {}, "foo_001.txt"},
        {"foo_007.txt", {"foo_001.txt", "foo_002.txt", "foo_003.txt", "foo_004.txt", "foo_005.txt", "foo_006.txt"},
         "foo_008.txt"},
        {"foo_007.txt", {}, "foo_001.txt"},
        {"foo_007.txt", {"foo_001.txt", "foo_003.txt"}, "foo_002.txt"},
        {"foo_12.txt", {}, "foo_12_001.txt"},
        {"foo_a07.txt", {}, "foo_a07_001.txt"},
        {"v.1/noext", {}, "v.1/noext_001"},
        {"arch.tar.gz", {}, "arch.tar_001.gz"},
        {"script.txt", {}, "script.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        // A fresh folder per case, so files made for one case do not occupy numbers in the next.
        QTemporaryDir folder;
        auto fm = Make();
        for (const QString& e : c.existing) {
            QFile f(folder.filePath(e));
            // Opening for writing creates the empty file; the QFile closes when it leaves scope.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString current = folder.filePath(QLatin1String(c.current));
        if (c.isNew) {
            fm->waInitialDir->SetValue(folder.path());
            fm->NewFileName = QLatin1String(c.current);
            fm->NewDocument();
        } else {
            // Creates the v.1 subfolder for the case that needs one.
            QDir().mkpath(QFileInfo(current).absolutePath());
            QFile f(current);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            fm->OpenDocument(current);
        }
        ASSERT_EQ(fm->CurrentPath(), current);
        answers_.Dialogs.clear();
        // Cancelled, so only the proposal is observed and the current path must not change.
        answers_.Files = {QString()};
        // The dialog's default suffix comes from DefaultExtension, without its dot, whatever the
        // current file's extension is.
        fm->DefaultExtension = QStringLiteral(".pas");
        fm->waSaveFileAs->Trigger();
        ASSERT_EQ(answers_.Dialogs.size(), 1);
        EXPECT_EQ(answers_.Dialogs[0].Title, QStringLiteral("Sélectionner le fichier cible"));
        EXPECT_EQ(answers_.Dialogs[0].Proposed, folder.filePath(QLatin1String(c.proposed)));
        EXPECT_EQ(answers_.Dialogs[0].DefaultSuffix, QStringLiteral("pas"));
        EXPECT_EQ(fm->CurrentPath(), current);  // cancelled
    }
}

TEST_F(FichierManTest, SavingAsTheSeventhProposesTheEighthNextTime)
{
    auto fm = Make();
    // Makes foo_001 to foo_006, zero-padded to three digits.
    for (int i = 1; i <= 6; ++i)
        MakeFile(QStringLiteral("foo_%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    fm->OpenDocument(MakeFile(QStringLiteral("foo.txt")));
    // The first dialog saves as foo_007; the second is cancelled.
    answers_.Files = {Path(QStringLiteral("foo_007.txt")), QString()};
    fm->waSaveFileAs->Trigger();
    EXPECT_EQ(fm->CurrentPath(), Path(QStringLiteral("foo_007.txt")));
    fm->waSaveFileAs->Trigger();
    ASSERT_EQ(answers_.Dialogs.size(), 2);
    // 001–006 are taken, so 007 is proposed. Once foo_007 exists and is current, the next proposal
    // is 008.
    EXPECT_EQ(answers_.Dialogs[0].Proposed, Path(QStringLiteral("foo_007.txt")));
    EXPECT_EQ(answers_.Dialogs[1].Proposed, Path(QStringLiteral("foo_008.txt")));
}

// An existing target: overwritten, refused or asked about.
TEST_F(FichierManTest, ExistingTargetFollowsDeleteExisting)
{
    struct Case {
        TConfirmType confirm;
        bool targetExists;
        std::optional<bool> answer;  // none: no question
        bool saved;
    };
    // ctAlways overwrites without asking and ctNever refuses an existing target; ctAskif asks only
    // when the target exists. A missing target is saved under every setting shown.
    const Case cases[] = {
        {ctAlways, true, {}, true},  {ctNever, true, {}, false},  {ctAskif, true, true, true},
        {ctAskif, true, false, false}, {ctAskif, false, {}, true}, {ctNever, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "confirm " << c.confirm << " exists " << c.targetExists << " answer "
                                        << (c.answer ? int(*c.answer) : -1));
        QTemporaryDir folder;
        auto fm = Make();
        fm->DeleteExisting = c.confirm;
        const QString doc = folder.filePath(QStringLiteral("doc.txt"));
        const QString target = folder.filePath(QStringLiteral("target.txt"));
        for (const QString& p : c.targetExists ? QStringList{doc, target} : QStringList{doc}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString other = MakeFile(QStringLiteral("other.txt"));
        // other goes first so the recent list holds doc then other before the save.
        fm->OpenDocument(other);
        fm->OpenDocument(doc);
        fm->SetModified();
        owner_.Log.clear();
        answers_.Questions.clear();
        answers_.Files = {target};
        if (c.answer)
            answers_.YesNo = {*c.answer};
        fm->waSaveFileAs->Trigger();

        if (c.answer)
            EXPECT_EQ(answers_.Questions,
                      QStringList{QStringLiteral("Voulez-vous écraser le fichier existant:\r\n") + target +
                                  QStringLiteral(" ?")});
        else
            EXPECT_TRUE(answers_.Questions.isEmpty());
        if (c.saved) {
            EXPECT_EQ(owner_.Events(), QStringList{"save:" + target});
            EXPECT_EQ(fm->CurrentPath(), target);
            EXPECT_EQ(fm->State(), dsOpen);
            EXPECT_FALSE(fm->Modified());
            // The previous first entry made room for the new name.
            EXPECT_EQ(fm->RecentFiles().mid(0, 3), (QStringList{target, other, QString()}));
        } else {
            EXPECT_EQ(owner_.Events(), QStringList());
            EXPECT_EQ(fm->CurrentPath(), doc);
            EXPECT_TRUE(fm->Modified());
            // A refused save leaves the list as it was.
            EXPECT_EQ(fm->RecentFiles().mid(0, 2), (QStringList{doc, other}));
        }
    }
}

TEST_F(FichierManTest, SaveAsNeedsADocumentAndAWriter)
{
    auto fm = Make();
    // With no document there is nothing to save, so no dialog opens.
    fm->waSaveFileAs->Trigger();  // no document: no dialog
    fm->OpenDocument(MakeFile(QStringLiteral("doc.txt")));
    // Without a save callback no one can write the file, so again no dialog.
    fm->OnSaveFile = nullptr;
    fm->waSaveFileAs->Trigger();  // nobody writes: no dialog
    EXPECT_TRUE(answers_.Dialogs.isEmpty());
    // A folder chosen as the target is refused.
    fm->OnSaveFile = [](const QString&) { return true; };
    // A folder chosen as the target is refused, and the path stays doc.txt.
    answers_.Files = {dir_.path()};
    fm->waSaveFileAs->Trigger();
    EXPECT_EQ(fm->CurrentPath(), Path(QStringLiteral("doc.txt")));
}

// ---------------------------------------------------------------------------
// Recent files

TEST_F(FichierManTest, RecentListMoves)
{
    QStringList files;
    // Eleven files, so the eleventh is absent from a full list of ten.
    for (int i = 1; i <= 11; ++i)
        files << MakeFile(QStringLiteral("f%1.txt").arg(i));
    // Maps slot numbers to paths; 0 stands for an empty slot.
    auto f = [&files](std::initializer_list<int> numbers) {
        QStringList list;
        for (int n : numbers)
            list << (n ? files[n - 1] : QString());
        return list;
    };
    struct Case {
        const char* what;
        QStringList before;
        int opened;
        QStringList after;
    };
    // Opening moves the path to the front and shifts the entries above its old slot down one
    // place. A path not in the list drops the tenth entry. Empty slots count as entries: in the
    // last case the empty second slot shifts to third and f3's old slot is filled.
    const Case cases[] = {
        {"the third becomes first", f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 3, f({3, 1, 2, 4, 5, 6, 7, 8, 9, 10})},
        {"the first stays", f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 1, f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {"the tenth becomes first", f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10, f({10, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"an absent one pushes the tenth out", f({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 11,
         f({11, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"into a short list", f({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}), 5, f({5, 1, 2, 0, 0, 0, 0, 0, 0, 0})},
        {"empty entries move too", f({1, 0, 3, 0, 0, 0, 0, 0, 0, 0}), 3, f({3, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fm = Make();
        // SetRecent installs a whole list at once, captions and visibility included.
        SetRecent(*fm, c.before);
        fm->OpenDocument(files[c.opened - 1]);
        EXPECT_EQ(fm->RecentFiles(), c.after);
        for (int i = 0; i < 10; ++i) {
            // Captions are rebuilt with the default length 50, and only non-empty slots are shown.
            EXPECT_EQ(fm->naRecent[i]->Caption(), TFichierMan::RecentCaption(i + 1, c.after[i], 50));
            EXPECT_EQ(fm->naRecent[i]->isVisible(), !c.after[i].isEmpty()) << i;
        }
    }
}

TEST_F(FichierManTest, RecentCommandOpensItsEntryWithoutClosing)
{
    auto fm = Make();
    const QString a = MakeFile(QStringLiteral("a.txt"));
    const QString b = MakeFile(QStringLiteral("b.txt"));
    fm->OpenDocument(a);
    fm->OpenDocument(b);
    fm->SetModified();
    owner_.Log.clear();
    // With b first, slot 2 is a. Even though b is modified there is no question and no close, only
    // the open.
    fm->naRecent[1]->Trigger();
    EXPECT_EQ(owner_.Events(), QStringList{"open:" + a});
    EXPECT_EQ(fm->RecentFiles().mid(0, 2), (QStringList{a, b}));
}

// A deleted file's entry is hidden but kept, and moves on like any other;
// its command opens nothing.
TEST_F(FichierManTest, DeletedRecentFileIsHiddenButKept)
{
    auto fm = Make();
    const QString a = MakeFile(QStringLiteral("a.txt"));
    const QString gone = MakeFile(QStringLiteral("gone.txt"));
    const QString c = MakeFile(QStringLiteral("c.txt"));
    // Visibility is decided from whether each file exists at this moment.
    SetRecent(*fm, {a, gone});
    EXPECT_TRUE(fm->naRecent[1]->isVisible());
    ASSERT_TRUE(QFile::remove(gone));
    // Deleting a file does not hide its entry by itself; it stays visible until this refresh.
    fm->RefreshRecentVisibility();
    EXPECT_FALSE(fm->naRecent[1]->isVisible());
    EXPECT_EQ(fm->RecentFiles()[1], gone);

    // The file went between the menu and the click.
    fm->naRecent[1]->Trigger();
    EXPECT_EQ(owner_.Events(), QStringList());
    EXPECT_EQ(fm->State(), dsNone);

    fm->OpenDocument(c);
    // gone shifts to the third slot and stays hidden, while a, now second, is shown.
    EXPECT_EQ(fm->RecentFiles().mid(0, 3), (QStringList{c, a, gone}));
    EXPECT_TRUE(fm->naRecent[1]->isVisible());
    EXPECT_FALSE(fm->naRecent[2]->isVisible());
}

TEST(FichierManRecent, CaptionShortening)
{
    const QString d41(41, u'd');
    const QString n46(46, u'n');
    struct Case {
        int number;
        QString path;
        int length;
        QString caption;
    };
    // Cut only when the path is longer than the limit. The file name keeps at most limit−4
    // characters and the folder keeps as many leading characters as the limit leaves, joined by
    // ".../". Third case: the name clip.avi has 8 characters, so 50−8=42 leading characters are
    // kept. Second case: the 64-character name is cut to 46, leaving "/hom".
    const Case cases[] = {
        {1, QStringLiteral("/v/a.avi"), 50, QStringLiteral("1 /v/a.avi")},
        {10, QStringLiteral("/v/a.avi"), 50, QStringLiteral("10 /v/a.avi")},
        {3, QStringLiteral("/") + QString(60, u'd') + QStringLiteral("/clip.avi"), 50,
         QStringLiteral("3 /") + d41 + QStringLiteral(".../clip.avi")},
        {2, QStringLiteral("/home/u/") + QString(60, u'n') + QStringLiteral(".txt"), 50,
         QStringLiteral("2 /hom.../") + n46},
        // At the limits nothing is cut.
        {4, QStringLiteral("/ab/") + n46, 50, QStringLiteral("4 /ab/") + n46},
        {5, QStringLiteral("/") + QString(42, u'd') + QStringLiteral("/abcdef"), 50,
         QStringLiteral("5 /") + QString(42, u'd') + QStringLiteral("/abcdef")},
        {1, QStringLiteral("/home/user/video.avi"), 10, QStringLiteral("1 /hom.../video.")},
        {1, QStringLiteral("relative"), 50, QStringLiteral("1 relative")},
        {1, QString(), 50, QStringLiteral("1 ")},
        {1, QStringLiteral("/a/b.txt"), 0, QStringLiteral("1 .../")},
        // A character outside the basic plane is never split.
        {1, QStringLiteral("/x/a") + QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), 8,
         QStringLiteral("1 /x/a") + QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.left(70).toStdString());
        EXPECT_EQ(TFichierMan::RecentCaption(c.number, c.path, c.length), c.caption);
    }
}

TEST_F(FichierManTest, RecentLengthRecomputesTheCaptions)
{
    auto fm = Make();
    const QString a = MakeFile(QStringLiteral("a_long_file_name.txt"));
    SetRecent(*fm, {a});
    // Changing the length rebuilds the existing captions. With 12, the 20-character name is cut to
    // 8 ("a_long_f"), leaving 4 characters of the folder.
    fm->SetRecentLength(12);
    EXPECT_EQ(fm->naRecent[0]->Caption(), TFichierMan::RecentCaption(1, a, 12));
    EXPECT_TRUE(fm->naRecent[0]->Caption().endsWith(QStringLiteral(".../a_long_f")));
    // An empty slot stays at its bare number whatever the length.
    EXPECT_EQ(fm->naRecent[1]->Caption(), QStringLiteral("2 "));
}

// ---------------------------------------------------------------------------
// Parent folder

TEST_F(FichierManTest, ParentFolderShowsTheFileOrOpensItsFolder)
{
    struct Case {
        const char* what;
        bool document;
        bool deleted;
        bool fileManagerAnswers;
        TShowFileResult result;
        bool asked;   // ShowItems called
        bool folder;  // OpenFolder called
    };
    // The file is first shown through ShowItems. If that fails, or the file is gone, the
    // containing folder is opened instead; with no document both calls are skipped.
    const Case cases[] = {
        {"shown", true, false, true, TShowFileResult::Shown, true, false},
        {"no file manager", true, false, false, TShowFileResult::FolderOpened, true, true},
        {"file deleted", true, true, true, TShowFileResult::FolderOpened, false, true},
        {"no document", false, false, true, TShowFileResult::Failed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fm = Make();
        // The space and the accent check that the URI is fully percent-encoded.
        const QString doc = MakeFile(QStringLiteral("sub dir/doc é.txt"));
        if (c.document)
            fm->OpenDocument(doc);
        if (c.deleted)
            QFile::remove(doc);
        QStringList uris;
        QList<QUrl> folders;
        // These hooks stand in for the desktop calls, so the test sees what would be asked without
        // opening anything.
        fm->ShowFileCalls.ShowItems = [&](const QString& uri) {
            uris << uri;
            return c.fileManagerAnswers;
        };
        fm->ShowFileCalls.OpenFolder = [&](const QUrl& url) {
            folders << url;
            return true;
        };
        EXPECT_EQ(fm->ShowParentFolder(), c.result);
        EXPECT_EQ(uris, c.asked ? QStringList{QUrl::fromLocalFile(doc).toString(QUrl::FullyEncoded)} : QStringList());
        EXPECT_EQ(folders, c.folder ? QList<QUrl>{QUrl::fromLocalFile(Path(QStringLiteral("sub dir")))} : QList<QUrl>());
        // Cleared so the count below reflects the menu command alone.
        uris.clear();
        // The menu command takes the same path as ShowParentFolder.
        fm->naParentFolder->Trigger();
        EXPECT_EQ(uris.size(), c.asked ? 1 : 0);
    }
}

}  // namespace
