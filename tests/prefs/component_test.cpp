// The preferences component on a real owner window: mode detection when the
// owner is shown, the storage-mode question when it closes, and mode changes.
#include "prefs/BorvelPreferences.h"
#include "prefs/IniPreferencesMan.h"
#include "support/ConfigFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The store key under which the component keeps its preferences in registry mode.
const QString kKey = QStringLiteral("Software\\Borvelsoft\\Framelift");

// An owner window that records its own show and close handling.
class OwnerWindow : public QWidget {
public:
    QStringList* Log = nullptr;
    bool RefuseClose = false;

protected:
    void showEvent(QShowEvent* e) override
    {
        if (Log)
            Log->append(QStringLiteral("owner show"));
        QWidget::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (Log)
            Log->append(QStringLiteral("owner close"));
        // Ignoring the event makes QWidget::close return false, which the tests use to check that
        // the component then saves nothing.
        if (RefuseClose)
            e->ignore();
        else
            e->accept();
    }
};

// One run of the program: an owner window with its preferences component.
// OnLoadPrefs reads "MainForm\Counter" (default 0); OnSavePrefs writes it
// back plus one.
struct Session {
    // Declared before the owner, so they outlive it and its component.
    QStringList Log;
    // One caption per time the storage-mode question is asked.
    QStringList Questions;
    // What AskMode returns; nullopt stands for a question closed without an answer.
    std::optional<TSavePreferences> Answer;
    // Stays -1 until OnLoadPrefs runs.
    int Loaded = -1;
    OwnerWindow Owner;
    TBorvelPreferences* Prefs;  // owned by Owner

    explicit Session(const QString& exeFolder, std::optional<TSavePreferences> answer = std::nullopt)
        : Answer(answer), Prefs(new TBorvelPreferences(&Owner))
    {
        Owner.Log = &Log;
        Prefs->SetExeFolder(exeFolder);
        // AskMode replaces the component's own dialog, so the tests can answer without user input.
        Prefs->AskMode = [this](const QString& caption) {
            Questions.append(caption);
            Log.append(QStringLiteral("ask"));
            return Answer;
        };
        Prefs->OnChangeMode = [this](TSavePreferences mode) {
            Log.append(QStringLiteral("mode %1").arg(int(mode)));
        };
        Prefs->OnLoadPrefs = [this](TBorvelPreferences* gp) {
            Log.append(QStringLiteral("load"));
            gp->OpenSection(QStringLiteral("MainForm"));
            Loaded = gp->ReadInteger(QStringLiteral("Counter"), 0);
            gp->CloseSection();
        };
        Prefs->OnSavePrefs = [this](TBorvelPreferences* gp) {
            Log.append(QStringLiteral("save"));
            gp->OpenSection(QStringLiteral("MainForm"));
            // Saving Loaded + 1 makes each session's counter one more than the last: the first
            // loads 0 and saves 1, the next loads 1.
            gp->WriteInteger(QStringLiteral("Counter"), Loaded + 1);
            gp->CloseSection();
        };
    }
    void Show() { Owner.show(); }
    bool Close() { return Owner.close(); }
};

class ComponentTest : public ::testing::Test {
protected:
    ScopedConfigHome home_;
    QTemporaryDir exeDir_;
    QString ini_ = exeDir_.path() + QStringLiteral("/Framelift.ini");

    // The store as a new process would read it.
    bool RegistryKeyOnDisk() { return ReloadedDefaultStore()->KeyExists(kKey); }
    bool IniExists() const { return QFileInfo::exists(ini_); }
    // Runs one whole session; returns the value loaded at its start.
    int RunSession(std::optional<TSavePreferences> answer = std::nullopt)
    {
        // The Session lives only inside this call, so its owner and component are gone before the
        // next session starts.
        Session s(exeDir_.path(), answer);
        s.Show();
        EXPECT_TRUE(s.Close());
        return s.Loaded;
    }
    QStringList IniLines()
    {
        TIniPreferencesMan ini(ini_, false);
        return ini.Lines();
    }
};

TEST_F(ComponentTest, FirstStartUsesDefaultsAndAsksAtExit)
{
    // The answer spPortable is given in advance, but with no store yet nothing is asked at show.
    // The mode is spNone and defaults give Counter 0.
    Session s(exeDir_.path(), spPortable);
    s.Show();
    EXPECT_EQ(s.Prefs->Mode(), spNone);
    EXPECT_EQ(s.Loaded, 0);
    EXPECT_TRUE(s.Questions.isEmpty());
    // "mode 2" is spNone. It is logged before the owner's own showEvent runs, and loading follows
    // that event.
    EXPECT_EQ(s.Log, (QStringList{"mode 2", "owner show", "load"}));

    ASSERT_TRUE(s.Close());
    EXPECT_FALSE(s.Owner.isVisible());
    EXPECT_EQ(s.Questions, QStringList{QStringLiteral("Enregistrement des préférences de Framelift")});
    // At close the owner's closeEvent runs first, then the question, the change to mode 1
    // (portable), and the save.
    EXPECT_EQ(s.Log.mid(3), (QStringList{"owner close", "ask", "mode 1", "save"}));
    // After the accepted close the component is no longer hooked into the owner.
    EXPECT_FALSE(s.Prefs->Hooked());

    // "Portable": the ini file beside the program, written at once.
    ASSERT_TRUE(IniExists());
    const QStringList lines = IniLines();
    ASSERT_GE(lines.size(), 7);
    // The root section "[]" holds the version, last-save and program-path lines, then a blank line
    // and the saved MainForm section with Counter=1.
    EXPECT_EQ(lines[0], QStringLiteral("[]"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Version=Framelift 7.0.4 fr de Borvelsoft")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Dernière Sauvegarde=")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("ExeName=/")));
    EXPECT_EQ(lines.mid(4), (QStringList{"", "[MainForm]", "Counter=1"}));
    EXPECT_FALSE(RegistryKeyOnDisk());
}

TEST_F(ComponentTest, StoredIniIsDetectedAndNotAskedAgain)
{
    // Sessions chain: the first answers portable and loads 0, the second finds the ini and loads 1
    // without asking, the third loads 2.
    EXPECT_EQ(RunSession(spPortable), 0);
    Session s(exeDir_.path());
    s.Show();
    EXPECT_EQ(s.Prefs->Mode(), spPortable);
    EXPECT_EQ(s.Loaded, 1);
    ASSERT_TRUE(s.Close());
    EXPECT_TRUE(s.Questions.isEmpty());
    EXPECT_EQ(RunSession(), 2);
}

TEST_F(ComponentTest, NormalKeepsThePreferencesInTheRegistry)
{
    // Registry mode writes no ini. The key's own values are the three bookkeeping entries written
    // at each save.
    EXPECT_EQ(RunSession(spRegistre), 0);
    EXPECT_FALSE(IniExists());
    ASSERT_TRUE(RegistryKeyOnDisk());
    auto store = TUserStore::Default();
    QStringList root;
    ASSERT_TRUE(store->ValueNames(kKey, root));
    EXPECT_EQ(root, (QStringList{"Version", "Dernière Sauvegarde", "ExeName"}));

    Session s(exeDir_.path());
    s.Show();
    EXPECT_EQ(s.Prefs->Mode(), spRegistre);
    EXPECT_EQ(s.Loaded, 1);
    ASSERT_TRUE(s.Close());
    EXPECT_TRUE(s.Questions.isEmpty());
}

TEST_F(ComponentTest, IniWinsOverTheRegistryWhichIsRemovedAtStart)
{
    EXPECT_EQ(RunSession(spRegistre), 0);  // Counter=1 in the registry
    // An ini beside the program wins. At show, the registry key and its parent key are removed,
    // and the ini's counter 10 is loaded.
    ASSERT_TRUE(WriteFileBytes(ini_, IniBytes({"[]", "", "[MainForm]", "Counter=10"})));

    Session s(exeDir_.path());
    s.Show();
    EXPECT_EQ(s.Prefs->Mode(), spPortable);
    EXPECT_EQ(s.Loaded, 10);
    EXPECT_FALSE(RegistryKeyOnDisk());
    EXPECT_FALSE(TUserStore::Default()->KeyExists(QStringLiteral("Software\\Borvelsoft")));
    ASSERT_TRUE(s.Close());
    EXPECT_TRUE(s.Questions.isEmpty());
}

TEST_F(ComponentTest, AucunAtExitRemovesEveryStoreAndAsksAgainNextTime)
{
    // Answering spNone at close removes both the ini and the registry key made during the session.
    // No "save" follows "mode 2".
    Session s(exeDir_.path(), spNone);
    s.Show();
    ASSERT_EQ(s.Prefs->Mode(), spNone);
    // Stores that appeared while running are removed by the answer.
    ASSERT_TRUE(WriteFileBytes(ini_, IniBytes({"[]"})));
    ASSERT_TRUE(TUserStore::Default()->CreateKey(kKey + QStringLiteral("\\MainForm")));
    ASSERT_TRUE(s.Close());
    EXPECT_EQ(s.Questions.size(), 1);
    EXPECT_EQ(s.Log.mid(3), (QStringList{"owner close", "ask", "mode 2"}));
    EXPECT_FALSE(IniExists());
    EXPECT_FALSE(RegistryKeyOnDisk());

    // With nothing stored, the next session starts in spNone, loads defaults and asks again at
    // close.
    Session next(exeDir_.path(), spNone);
    next.Show();
    EXPECT_EQ(next.Prefs->Mode(), spNone);
    EXPECT_EQ(next.Loaded, 0);
    ASSERT_TRUE(next.Close());
    EXPECT_EQ(next.Questions.size(), 1);
}

TEST_F(ComponentTest, ModeNoneChosenInTheOptionsRemovesBothStoresAtOnce)
{
    EXPECT_EQ(RunSession(spRegistre), 0);
    Session s(exeDir_.path(), spNone);
    s.Show();
    ASSERT_EQ(s.Prefs->Mode(), spRegistre);
    // SetMode(spNone) removes both stores immediately, so the close finds nothing stored and asks.
    s.Prefs->SetMode(spNone);
    EXPECT_FALSE(RegistryKeyOnDisk());
    EXPECT_FALSE(IniExists());
    ASSERT_TRUE(s.Close());
    EXPECT_EQ(s.Questions.size(), 1);  // nothing stored: asked at exit
}

TEST_F(ComponentTest, SwitchingFromRegistryToPortableRemovesTheRegistryAtOnce)
{
    EXPECT_EQ(RunSession(spRegistre), 0);
    Session s(exeDir_.path());
    s.Show();
    ASSERT_EQ(s.Prefs->Mode(), spRegistre);
    EXPECT_EQ(s.Loaded, 1);
    s.Log.clear();

    // The switch logs once and removes the registry key at once. At close the ini gets Counter=2,
    // since this session loaded 1.
    s.Prefs->SetMode(spPortable);
    EXPECT_EQ(s.Log, QStringList{"mode 1"});
    EXPECT_FALSE(RegistryKeyOnDisk());
    s.Prefs->SetMode(spPortable);  // unchanged: nothing happens
    EXPECT_EQ(s.Log, QStringList{"mode 1"});

    ASSERT_TRUE(s.Close());
    EXPECT_TRUE(s.Questions.isEmpty());
    EXPECT_EQ(IniLines().mid(4), (QStringList{"", "[MainForm]", "Counter=2"}));
    EXPECT_EQ(RunSession(), 2);
}

TEST_F(ComponentTest, QuestionClosedWithoutAnswerKeepsTheOwnerOpen)
{
    Session s(exeDir_.path());
    s.Show();
    // With nullopt as the answer, the close is refused: the owner stays visible and hooked, and
    // nothing is saved or written.
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(s.Owner.isVisible());
    EXPECT_TRUE(s.Prefs->Hooked());
    EXPECT_FALSE(s.Log.contains(QStringLiteral("save")));
    EXPECT_FALSE(IniExists());

    s.Answer = spPortable;
    // The second close asks again, so two questions are recorded in all.
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.Owner.isVisible());
    EXPECT_EQ(s.Questions.size(), 2);
    EXPECT_TRUE(IniExists());
}

TEST_F(ComponentTest, OwnerRefusingToCloseStopsEverything)
{
    EXPECT_EQ(RunSession(spPortable), 0);
    Session s(exeDir_.path());
    s.Show();
    s.Owner.RefuseClose = true;
    // The owner's closeEvent runs before the question, so its refusal stops the close with no save
    // and leaves the component hooked.
    EXPECT_FALSE(s.Close());
    EXPECT_FALSE(s.Log.contains(QStringLiteral("save")));
    EXPECT_TRUE(s.Prefs->Hooked());
    s.Owner.RefuseClose = false;
    // Once the owner accepts, exactly one save happens.
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(s.Log.count(QStringLiteral("save")), 1);
}

TEST_F(ComponentTest, OnlyTheFirstShowLoadsThePreferences)
{
    Session s(exeDir_.path(), spPortable);
    s.Show();
    s.Owner.hide();
    s.Show();
    // Hiding and showing again gives the owner a second showEvent, but preferences load only on
    // the first.
    EXPECT_EQ(s.Log.count(QStringLiteral("load")), 1);
    EXPECT_EQ(s.Log.count(QStringLiteral("owner show")), 2);
    ASSERT_TRUE(s.Close());
}

TEST_F(ComponentTest, VersionIsWrittenInTheRootEvenWithASectionLeftOpen)
{
    Session s(exeDir_.path(), spPortable);
    s.Show();
    ASSERT_TRUE(s.Close());
    Session next(exeDir_.path());
    next.Show();
    ASSERT_TRUE(next.Prefs->OpenSection(QStringLiteral("Left")));
    ASSERT_TRUE(next.Prefs->OpenSection(QStringLiteral("Open")));
    ASSERT_TRUE(next.Close());
    const QStringList lines = IniLines();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Version="))).size(), 1);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Version=")));
}

TEST_F(ComponentTest, OwnerWithoutHooksDrivesTheComponentItself)
{
    EXPECT_EQ(RunSession(spRegistre), 0);
    TBorvelPreferences gp;  // no owner window
    gp.SetExeFolder(exeDir_.path());
    // With no owner the component is not hooked. The code must call OwnerShown and OwnerCloseQuery
    // itself.
    EXPECT_FALSE(gp.Hooked());
    int loaded = -1;
    gp.OnLoadPrefs = [&](TBorvelPreferences* p) {
        p->OpenSection(QStringLiteral("MainForm"));
        loaded = p->ReadInteger(QStringLiteral("Counter"), 0);
        p->CloseSection();
    };
    gp.OwnerShown();
    EXPECT_EQ(gp.Mode(), spRegistre);
    EXPECT_EQ(loaded, 1);
    // The mode is already registry, so the close query saves without asking and returns true.
    EXPECT_TRUE(gp.OwnerCloseQuery());
}

// The storage-mode dialog itself, answered through its buttons.
QAbstractButton* FindButton(QWidget* dialog, const QString& text)
{
    // Returns the first button whose text matches exactly, or null if none does.
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST_F(ComponentTest, DialogButtonAnswersTheQuestion)
{
    Session s(exeDir_.path());
    // Without AskMode the component shows its own modal dialog.
    s.Prefs->AskMode = nullptr;
    s.Show();
    QString caption;
    bool found = false;
    // singleShot(0) runs once the dialog's event loop is running. The dialog is then the active
    // modal widget, and the timer clicks its Portable button. An ASSERT failing here only leaves
    // the lambda, so found stays false and the check below reports it.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        QAbstractButton* portable = FindButton(dialog, QStringLiteral("Portable"));
        ASSERT_NE(portable, nullptr);
        found = true;
        portable->click();
    });
    EXPECT_TRUE(s.Close());
    EXPECT_TRUE(found);
    EXPECT_EQ(caption, QStringLiteral("Enregistrement des préférences de Framelift"));
    EXPECT_EQ(s.Prefs->Mode(), spPortable);
    EXPECT_TRUE(IniExists());
}

TEST_F(ComponentTest, DialogClosedByItsCloseBoxRefusesTheClose)
{
    Session s(exeDir_.path());
    s.Prefs->AskMode = nullptr;
    s.Show();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        seen = true;
        dialog->close();
    });
    // Closing the dialog by its close box counts as no answer: the owner's close is refused, the
    // mode stays spNone and no ini is written.
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(s.Owner.isVisible());
    EXPECT_EQ(s.Prefs->Mode(), spNone);
    EXPECT_FALSE(IniExists());
    // Unhook detaches the component from the owner, which is still shown and hooked after the
    // refused close.
    s.Prefs->Unhook();
}

}  // namespace
