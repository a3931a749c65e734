// The help page with the main window's own lists, and the documentation the
// program prints with --help (and the committed docs/ACTIONS.md made from it).
#include "app_support.h"
#include "app/HelpHeadings.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "shell/FichierMan.h"
#include "video/VideoMan.h"
#include "shell/AppliMan.h"
#include "shell/HelpForm.h"
#include "shell/ScriptForm.h"
#include "shell/SidePages.h"
#include "widgets/LinkEdit.h"

#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#ifndef FRAMELIFT_BIN
#error "FRAMELIFT_BIN must name the built program"
#endif
#ifndef FRAMELIFT_SOURCE_DIR
#error "FRAMELIFT_SOURCE_DIR must name the source tree"
#endif

namespace {

// Longest time --help may take before it counts as hanging.
constexpr int kRunTimeoutMs = 10000;

// This case-blind ordering both sorts the expected names and checks each sort order the list
// offers.
bool LessNoCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// The main window shown on the offscreen platform with its preferences in a
// private folder (nothing asked, nothing kept).
class HelpFormTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the private config
    // folder exists before the form and outlives it.
    ScopedConfigHome home_;
    QTemporaryDir exeDir_;
    std::unique_ptr<TMainForm> form_;
    THelpForm* help_ = nullptr;

    // The exe folder and the answer to the save question are set before show(), because showing
    // the form starts its command-line handling.
    void SetUp() override
    {
        form_ = std::make_unique<TMainForm>();
        form_->gp->SetExeFolder(exeDir_.path());
        // Every question about saving preferences is answered with spNone, so no dialog blocks the
        // test.
        form_->gp->AskMode = [](const QString&) { return std::optional<TSavePreferences>(spNone); };
        // Only the program name is passed, so no switch runs.
        form_->am->SwitchParser()->SetArguments({QStringLiteral("framelift")});
        form_->show();
        // Command-line processing completes only after the window is shown, so the test waits up
        // to 5000 ms before it fetches the help form.
        ASSERT_TRUE(WaitUntil([this] { return form_->am->SwitchParser()->CommandLineProcessed(); }, 5000));
        help_ = form_->am->HelpForm();
        ASSERT_NE(help_, nullptr);
    }

    // Without an argument this returns the list of the main tab, the one named after the product.
    TObjetListBox* Box(const QString& heading = TBVAppliMan::ProductName) const { return help_->ListBox(heading); }

    // Gives the actions in the order the list shows them. Each entry is assumed to be a
    // TActionObjet.
    QList<TCustomAbstractAction*> Shown(const QString& heading = TBVAppliMan::ProductName) const
    {
        QList<TCustomAbstractAction*> out;
        for (int i = 0; i < Box(heading)->Count(); ++i)
            out.append(dynamic_cast<TActionObjet*>(Box(heading)->Entry(i))->Action());
        return out;
    }

    // Selects the entry of `action` in the tab of `heading`, that tab in front.
    void Select(const TCustomAbstractAction* action, const QString& heading = TBVAppliMan::ProductName)
    {
        // The tab is brought to the front first, then the matching entry is selected. If the
        // action is absent, the selection stays as it was and the final assertion fails.
        TObjetListBox* box = Box(heading);
        help_->pc->setCurrentWidget(box);
        for (int i = 0; i < box->Count(); ++i) {
            if (dynamic_cast<TActionObjet*>(box->Entry(i))->Action() == action)
                box->SelectIndex(i);
        }
        ASSERT_EQ(dynamic_cast<TActionObjet*>(box->SelectedEntry())->Action(), action);
    }
};

// One tab holds the actions of all six lists of the main window, one entry per name.
TEST_F(HelpFormTest, OneTabHoldsEveryActionOfTheWindowsListsByName)
{
    EXPECT_EQ(help_->windowTitle(), QStringLiteral("Aide pour Raccourcis, Script et Macros"));
    EXPECT_EQ(help_->size(), QSize(859, 609));
    EXPECT_EQ(help_->Headings(), (QStringList{QStringLiteral("Framelift"), QStringLiteral("Scripts")}));
    ASSERT_NE(Box(), nullptr);

    // Every action of the six lists, one entry per name.
    QStringList names;
    // The managers are cast to their common action-list base so that all six fit in one list.
    const QList<TCustomBVActionList*> lists{form_->am, form_->gpal, static_cast<TCustomBVActionList*>(form_->vidman),
                                            static_cast<TCustomBVActionList*>(form_->audman),
                                            static_cast<TCustomBVActionList*>(form_->NavMan), form_->ficman};
    for (TCustomBVActionList* list : lists) {
        for (TCustomAbstractAction* a : list->TypedActions()) {
            // Names are removed case-blind, keeping the first spelling, because the box holds one
            // entry per name.
            if (!names.contains(a->ScriptName, Qt::CaseInsensitive))
                names.append(a->ScriptName);
        }
    }
    // Expected order: by name, ignoring case.
    std::sort(names.begin(), names.end(), LessNoCase);
    QStringList texts;
    for (int i = 0; i < Box()->count(); ++i)
        texts.append(Box()->item(i)->text());
    EXPECT_EQ(texts, names);
    EXPECT_TRUE(names.contains(QStringLiteral("Grab")));
    EXPECT_TRUE(names.contains(QStringLiteral("Help")));
    // The tooltip counts every entry, since the box holds one entry per name.
    EXPECT_EQ(Box()->toolTip(), QStringLiteral("un item sélectionné sur %1").arg(names.size()));
    // The first entry is selected and shown.
    EXPECT_EQ(Box()->currentRow(), 0);
    // startsWith is used because the shortcut follows the name in this field.
    EXPECT_TRUE(help_->leName->VisibleText().startsWith(names.first()));
}

TEST_F(HelpFormTest, ScriptsTabHoldsTheScriptPagesFilesAndCommandsEachOnce)
{
    // The Scripts tab shows the script page's file actions and command actions, each exactly once.
    TScriptForm* page = form_->am->ScriptForm();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(Box(QStringLiteral("Scripts")), nullptr);
    // Expected entries are the script page's file actions followed by its own action list. The
    // per-action count and the total size together rule out both duplicates and extras.
    QList<TCustomAbstractAction*> expected = page->ficman_script->TypedActions();
    expected += page->al_script->TypedActions();
    const QList<TCustomAbstractAction*> shown = Shown(QStringLiteral("Scripts"));
    for (TCustomAbstractAction* a : expected)
        EXPECT_EQ(shown.count(a), 1) << a->Name().toStdString();
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(expected.contains(page->naStartMacro.data()));
    EXPECT_TRUE(expected.contains(page->ficman_script->naSaveFile.data()));

    // The recording commands have no macro procedure: they show under their
    // captions, each its own entry, and say they cannot be called.
    struct Case {
        TCustomAbstractAction* action;
        const char* name;
        const char* declaration;
    };
    // The name field is the script name, or the caption when there is none, then four spaces and
    // the shortcut. The two recording commands show a comment in place of a declaration.
    const Case cases[] = {
        {page->naStartMacro, "Démarrer    F3", "// Pas de procédure de script"},
        {page->naStopMacro, "Arrêter    F4", "// Pas de procédure de script"},
        {page->naExecuteMacro, "ExecuteMacro    F5", "procedure ExecuteMacro;"},
        {page->ficman_script->naSaveFile, "SaveScript    Ctrl+S", "procedure SaveScript;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.action, nullptr);
        Select(c.action, QStringLiteral("Scripts"));
        EXPECT_EQ(help_->leName->VisibleText(), QString::fromUtf8(c.name));
        EXPECT_EQ(help_->leSyntaxe->toPlainText(), QString::fromUtf8(c.declaration));
        EXPECT_EQ(help_->leHint->VisibleText(), c.action->Hint());
        // None of the script page's commands has a switch.
        EXPECT_EQ(help_->leSwitch->VisibleText(), QStringLiteral("Switch:    N/A"));
    }
    QStringList texts;
    for (int i = 0; i < Box(QStringLiteral("Scripts"))->count(); ++i)
        texts.append(Box(QStringLiteral("Scripts"))->item(i)->text());
    // Each caption appears once, and no entry has empty text, which an empty script name used
    // as-is would produce.
    EXPECT_EQ(texts.count(QStringLiteral("Démarrer")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("Arrêter")), 1);
    EXPECT_FALSE(texts.contains(QString()));
    // Still neither procedures of the script host nor recorded.
    EXPECT_TRUE(page->naStartMacro->ScriptName.isEmpty());
    EXPECT_TRUE(page->naStopMacro->ScriptName.isEmpty());
}

TEST_F(HelpFormTest, PopupMenuSortsByNameShortcutOrSwitch)
{
    // Menu items: 0 sorts by name, 1 by shortcut, 2 by switch.
    const QList<QAction*> items = help_->pmenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Ordre alphabétique"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Trier par Raccourcis"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Trier par Switch"));
    // Grab is selected first so that each reordering can be checked to keep it selected.
    Select(form_->gpal->naGrab);

    // Each ordering: the actions with a key first, ordered by key then name
    // (without regard to case), then the others by name.
    struct Case {
        int item;
        const char* sortIndex;
        std::function<QString(TCustomAbstractAction*)> key;
    };
    // Each case gives an action's sort key. Alpha comes last and its key is always empty, so every
    // action falls in the keyless group and the list is ordered by name alone.
    const Case cases[] = {
        {1, "raccourci", [](TCustomAbstractAction* a) { return a->ShortCut().toString(QKeySequence::PortableText); }},
        {2, "switch", [](TCustomAbstractAction* a) { return a->Switch; }},
        {0, "alpha", [](TCustomAbstractAction*) { return QString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sortIndex);
        items[c.item]->trigger();
        EXPECT_EQ(Box()->SortIndex(), QString::fromLatin1(c.sortIndex));
        const QList<TCustomAbstractAction*> shown = Shown();
        ASSERT_FALSE(shown.isEmpty());
        // firstWithout ends at the first action whose key is empty. The loop after it checks that
        // no keyed action follows that point.
        qsizetype firstWithout = 0;
        while (firstWithout < shown.size() && !c.key(shown[firstWithout]).isEmpty())
            ++firstWithout;
        for (qsizetype i = firstWithout; i < shown.size(); ++i)
            EXPECT_TRUE(c.key(shown[i]).isEmpty()) << shown[i]->ScriptName.toStdString() << " among those without";
        // Consecutive pairs are compared. Inside the keyed group the key is prefixed to the name:
        // Grab with F5 compares as "F5Grab". Inside the keyless group only names count. The pair
        // that crosses the two groups is skipped.
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const bool bothKeyed = i < firstWithout;
            const QString prev = (bothKeyed ? c.key(shown[i - 1]) : QString()) + shown[i - 1]->ScriptName;
            const QString next = (bothKeyed ? c.key(shown[i]) : QString()) + shown[i]->ScriptName;
            if (i != firstWithout) {
                EXPECT_TRUE(LessNoCase(prev, next)) << prev.toStdString() << " before " << next.toStdString();
            }
        }
        if (QString::fromLatin1(c.sortIndex) != QStringLiteral("alpha")) {
            // Requiring more than five keyed actions keeps the keyed ordering from being checked
            // on an almost empty group.
            EXPECT_GT(firstWithout, 5) << "several actions have a " << c.sortIndex;
        }
        // The selected action stays selected and shown.
        EXPECT_EQ(dynamic_cast<TActionObjet*>(Box()->SelectedEntry())->Action(), form_->gpal->naGrab);
        EXPECT_TRUE(help_->leName->VisibleText().startsWith(QStringLiteral("Grab")));
    }
}

TEST_F(HelpFormTest, DetailsShowNameShortcutHintDeclarationSwitchAndComments)
{
    struct Case {
        TCustomAbstractAction* action;
        const char* name;
        const char* usage;
    };
    // DecalageHoraire has no shortcut, so its name keeps the four trailing spaces. Its switch
    // shows the parameter it takes.
    const Case cases[] = {
        {form_->gpal->naGrab, "Grab    F5", "Switch:    /g"},
        {form_->am->caAbout.data(), "About    F11", "Switch:    N/A"},
        {form_->gpal->daDecalageHoraire, "DecalageHoraire    ", "Switch:    /dh=aDouble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.action);
        EXPECT_EQ(help_->leName->VisibleText(), QString::fromUtf8(c.name));
        EXPECT_EQ(help_->leHint->VisibleText(), c.action->Hint());
        QString declaration = c.action->ScriptDeclaration();
        // The declaration is built with CRLF while the field holds plain newlines, so line ends
        // are unified before comparing.
        declaration.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(help_->leSyntaxe->toPlainText(), declaration);
        EXPECT_EQ(help_->leSwitch->VisibleText(), QString::fromUtf8(c.usage));
        EXPECT_EQ(help_->leCommentaire->VisibleText(), c.action->Comments.join(u'\n'));
    }
    // After the loop the last selection is DecalageHoraire, so this pins its exact declaration.
    EXPECT_EQ(help_->leSyntaxe->toPlainText(), QStringLiteral("procedure DecalageHoraire(const aDouble:Double);"));
    EXPECT_FALSE(help_->leCommentaire->VisibleText().isEmpty());
    // The shortcut is drawn black at 12 points after the name.
    Select(form_->gpal->naGrab);
    // The cast narrows qsizetype to the int that FormatAt takes. The offset is above 0 because the
    // shortcut comes after the name.
    const int at = int(help_->leName->VisibleText().indexOf(QStringLiteral("F5")));
    ASSERT_GT(at, 0);
    EXPECT_EQ(help_->leName->FormatAt(at).foreground().color(), QColor(Qt::black));
    EXPECT_EQ(help_->leName->FormatAt(at).fontPointSize(), 12);
}

TEST_F(HelpFormTest, F1ShowsTheWindowAndClosingItUnchecksTheAction)
{
    // The help window starts hidden. Triggering caHelp toggles both its checked state and the
    // window, which is top-level.
    EXPECT_FALSE(help_->isVisible());
    form_->am->caHelp->trigger();
    EXPECT_TRUE(form_->am->caHelp->Checked());
    EXPECT_TRUE(help_->isVisible());
    EXPECT_TRUE(help_->isWindow());
    form_->am->caHelp->trigger();
    EXPECT_FALSE(help_->isVisible());

    // The sync works both ways: checking the action shows the window, and closing the window
    // unchecks the action.
    form_->am->caHelp->SetChecked(true);
    ASSERT_TRUE(help_->isVisible());
    EXPECT_TRUE(help_->close());
    EXPECT_FALSE(help_->isVisible());
    EXPECT_FALSE(form_->am->caHelp->Checked());
    // Shown again by the action after being closed.
    form_->am->caHelp->SetChecked(true);
    EXPECT_TRUE(help_->isVisible());
}

TEST_F(HelpFormTest, DoubleClickRunsTheActionAsFromAMenu)
{
    // The window must be exposed before the synthetic mouse events can reach the list viewport.
    form_->am->caHelp->SetChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help_));
    // The Options page: a two-state command that is always enabled.
    TCheckAction* options = form_->am->caOptions;
    ASSERT_FALSE(options->Checked());
    Select(options);
    QListWidgetItem* item = Box()->currentItem();
    // The entry is scrolled into view first so that the centre of its rectangle lies inside the
    // viewport.
    Box()->scrollToItem(item);
    const QPoint at = Box()->visualItemRect(item).center();
    // A double click as the platform delivers it: a click, then the second
    // press arriving as a double click.
    const auto doubleClick = [this, at] {
        QTest::mouseClick(Box()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Box()->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick();
    EXPECT_TRUE(options->Checked());
    EXPECT_TRUE(form_->am->Pages()->Shown(TSidePages::pgOptions));
    // A single click only selects.
    QTest::mouseClick(Box()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(options->Checked());
    // A second double click toggles the action back and hides the page.
    doubleClick();
    EXPECT_FALSE(options->Checked());
    EXPECT_FALSE(form_->am->Pages()->Shown(TSidePages::pgOptions));
}

TEST_F(HelpFormTest, ResizingKeepsTheDesignedLayout)
{
    // help_ is hidden at this point, so resize() alone delivers no resize event. One is sent by
    // hand so the layout code runs for each size.
    for (const QSize size : {QSize(859, 609), QSize(1200, 800), QSize(700, 500)}) {
        help_->resize(size);
        QResizeEvent event(size, help_->size());
        QCoreApplication::sendEvent(help_, &event);
        SCOPED_TRACE(size.width());
        // The margin is 8 pixels: the tabs and the comment field end 8 from the bottom, and all
        // five detail fields end 8 from the right edge.
        EXPECT_EQ(help_->pc->geometry().bottom() + 1, size.height() - 8);
        EXPECT_EQ(help_->leCommentaire->geometry().bottom() + 1, size.height() - 8);
        for (QWidget* w : std::initializer_list<QWidget*>{help_->leName, help_->leHint, help_->leSyntaxe,
                                                          help_->leSwitch, help_->leCommentaire})
            EXPECT_EQ(w->geometry().right() + 1, size.width() - 8) << w->objectName().toStdString();
    }
    // The syntax field keeps a fixed height of 39 at every size.
    EXPECT_EQ(help_->leSyntaxe->height(), 39);
}

// ---------------------------------------------------------------------------
// framelift --help

// Runs the built program with `args` in a folder of its own beside an empty
// Framelift.ini; its standard output.
QByteArray RunProgram(const QStringList& args, const QTemporaryDir& dir)
{
    // An empty output is returned on a hang, so callers that check emptiness fail a second time.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child does not inherit the test's platform setting, so --help runs as a user would start
    // it.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Preferences are read from and written to the temporary folder, not the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(FRAMELIFT_BIN), args);
    EXPECT_TRUE(p.waitForStarted(5000)) << p.errorString().toStdString();
    // On timeout the process is killed and given 5000 ms to end before the failure is reported.
    if (!p.waitForFinished(kRunTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "framelift " << args.join(u' ').toStdString() << " did not end within " << kRunTimeoutMs
                      << " ms";
        return {};
    }
    // A crash or a non-zero exit fails the test, with standard error attached to the message.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Without a display: the program ends by itself, having shown nothing.
TEST(ProgramHelp, PrintsABlockPerActionAndEndsWithoutAWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = QString::fromUtf8(RunProgram({QStringLiteral("--help")}, dir));
    // Output opens with the product heading line, before any action block.
    EXPECT_TRUE(text.startsWith(QStringLiteral("== Framelift ==\n"))) << text.left(200).toStdString();
    // A block is the name on its own line, then labels padded to one column. About has two
    // declarations, and the second sits on an indented continuation line.
    EXPECT_TRUE(text.contains(QStringLiteral("\nGrab\n"
                                             "  Shortcut     : F5\n"
                                             "  Switch       : /g\n"
                                             "  Declaration  : procedure Grab;\n"
                                             "  Hint         : Saisir une image et l'enregistrer\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nAbout\n"
                                             "  Shortcut     : F11\n"
                                             "  Switch       : N/A\n"
                                             "  Declaration  : procedure setAbout(const fisTrue:Boolean);\n"
                                             "                 procedure About;\n")));
    // Blocks come by name.
    EXPECT_LT(text.indexOf(QStringLiteral("\nAbout\n")), text.indexOf(QStringLiteral("\nGrab\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("\nGrab\n")), text.indexOf(QStringLiteral("\nHelp\n")));
    // Then the script page's files and commands, the recording ones under
    // their captions.
    const qsizetype scripts = text.indexOf(QStringLiteral("\n== Scripts ==\n"));
    EXPECT_GT(scripts, text.indexOf(QStringLiteral("\nHelp\n")));
    for (const QString& block : {QStringLiteral("\nDémarrer\n"
                                                "  Shortcut     : F3\n"
                                                "  Switch       : N/A\n"
                                                "  Declaration  : // Pas de procédure de script\n"),
                                 QStringLiteral("\nArrêter\n"
                                                "  Shortcut     : F4\n"
                                                "  Switch       : N/A\n"
                                                "  Declaration  : // Pas de procédure de script\n"),
                                 QStringLiteral("\nExecuteMacro\n"
                                                "  Shortcut     : F5\n"
                                                "  Switch       : N/A\n"
                                                "  Declaration  : procedure ExecuteMacro;\n"),
                                 QStringLiteral("\nSaveScript\n"
                                                "  Shortcut     : Ctrl+S\n")}) {
        // Exact blocks tell the script page's F5 command apart from Grab, which also uses F5. Each
        // block must appear once and after the Scripts heading.
        EXPECT_EQ(text.count(block), 1) << block.toStdString();
        EXPECT_GT(text.indexOf(block), scripts) << block.toStdString();
    }
    // No declaration may be built from an empty script name.
    EXPECT_FALSE(text.contains(QStringLiteral("procedure ;")));
}

TEST(ProgramHelp, CommittedActionsDocumentIsUpToDate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The markdown variant is compared byte for byte with the committed file.
    const QByteArray generated =
        RunProgram({QStringLiteral("--help"), QStringLiteral("--markdown")}, dir);
    ASSERT_FALSE(generated.isEmpty());
    // The format is checked first so that a generator producing something else fails here with a
    // clearer message.
    EXPECT_TRUE(generated.contains("### Grab\n\n- Shortcut: `F5`\n- Switch: `/g`\n"));
    QFile committed(QStringLiteral(FRAMELIFT_SOURCE_DIR "/docs/ACTIONS.md"));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly)) << "docs/ACTIONS.md is missing";
    EXPECT_TRUE(committed.readAll() == generated)
        << "docs/ACTIONS.md no longer matches the actions: regenerate it with "
           "`cmake --build build --target actions_doc` and commit it.";
}

}  // namespace
