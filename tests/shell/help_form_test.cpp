// The help page's lists with small hand-made action lists: one entry per
// name, the three orderings, headings sharing a tab, the details of an action
// without shortcut or switch, actions without ScriptName, the counts and the
// Delete key.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "shell/ActionsDocumentation.h"
#include "shell/HelpForm.h"
#include "widgets/LinkEdit.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row per command: name serves as ScriptName and, after "na", as the action's identifier. An
// empty key gives no shortcut and an empty sw no switch.
struct ActionRow {
    const char* name;
    const char* key;
    const char* sw;
};

// A list of commands named, keyed and switched as given.
void Fill(TBVActionList& list, std::initializer_list<ActionRow> rows)
{
    for (const ActionRow& r : rows) {
        auto* a = new TNopeAction(QStringLiteral("na") + QLatin1String(r.name), &list);
        a->ScriptName = QLatin1String(r.name);
        a->SetShortCut(QKeySequence(QLatin1String(r.key)));
        a->Switch = QLatin1String(r.sw);
        // The hint carries the name so a test can tell which action the details show.
        a->SetHint(QStringLiteral("hint of ") + QLatin1String(r.name));
    }
}

// Item texts in the order the box shows them.
QStringList Texts(const TObjetListBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->item(i)->text());
    return out;
}

// Registering the list selects one item of five. Menu item 0 sorts by name ignoring case, so Gamma
// falls between beta and Mid. Item 1 sorts by shortcut text, where F10 comes before F2. Item 2
// sorts by switch, also ignoring case. Actions lacking the key come after, by name.
TEST(HelpFormLists, OrderingsPutKeyedActionsFirstByKeyThenTheOthersByName)
{
    TBVActionList list;
    Fill(list, {{"Zeta", "F2", "b"}, {"alpha", "", "A"}, {"Mid", "", ""}, {"beta", "F10", ""}, {"Gamma", "Alt+F4", "c"}});
    THelpForm help;
    help.RegisterList(QStringLiteral("Test"), &list);
    TObjetListBox* box = help.ListBox(QStringLiteral("Test"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toolTip(), QStringLiteral("un item sélectionné sur 5"));

    struct Case {
        int menuItem;
        QStringList order;
    };
    const Case cases[] = {
        {2, {"alpha", "Zeta", "Gamma", "beta", "Mid"}},   // switches A, b, c; then by name
        {1, {"Gamma", "beta", "Zeta", "alpha", "Mid"}},   // Alt+F4, F10, F2; then by name
        {0, {"alpha", "beta", "Gamma", "Mid", "Zeta"}},
    };
    // The selection follows the Mid entry, not its row, through every reordering.
    box->SelectIndex(3);  // Mid
    for (const Case& c : cases) {
        help.pmenu->actions().at(c.menuItem)->trigger();
        EXPECT_EQ(Texts(box), c.order);
        EXPECT_EQ(box->SelectedEntry()->Name, QStringLiteral("Mid")) << "the selected entry stays selected";
    }
}

// "open" from the second list replaces "Open" from the first, so names match ignoring case and the
// later registration wins. The box then lists by name, although "switch" was set between the
// registrations.
TEST(HelpFormLists, ASecondListUnderTheSameHeadingJoinsItsTabAndTheLaterNameWins)
{
    TBVActionList first;
    Fill(first, {{"Open", "Ctrl+O", "o"}, {"Close", "", ""}});
    TBVActionList second;
    Fill(second, {{"open", "F3", ""}, {"Apply", "", ""}});
    TBVActionList other;
    Fill(other, {{"Run", "", ""}});
    THelpForm help;
    help.RegisterList(QStringLiteral("Main"), &first);
    help.SetSortIndex(QStringLiteral("switch"));
    help.RegisterList(QStringLiteral("Main"), &second);
    help.RegisterList(QStringLiteral("Other"), &other);

    EXPECT_EQ(help.Headings(), (QStringList{"Main", "Other"}));
    TObjetListBox* box = help.ListBox(QStringLiteral("Main"));
    EXPECT_EQ(box->SortIndex(), QStringLiteral("alpha"));
    EXPECT_EQ(Texts(box), (QStringList{"Apply", "Close", "open"}));
    // Entry 2 is "open", and it points at the second list's action, the one with F3.
    auto* shown = dynamic_cast<TActionObjet*>(box->Entry(2));
    EXPECT_EQ(shown->Action(), second.TypedActions().at(0));
    // The printed documentation holds the same entries.
    const QString doc = ActionsDocumentation({{QStringLiteral("Main"), {&first, &second}}}, TDocFormat::PlainText);
    EXPECT_EQ(doc.count(QStringLiteral("\nopen\n  Shortcut     : F3\n")), 1) << doc.toStdString();
    EXPECT_FALSE(doc.contains(QStringLiteral("Ctrl+O")));
    // Apply comes before Close in the document too, though they come from different lists.
    EXPECT_LT(doc.indexOf(QStringLiteral("\nApply\n")), doc.indexOf(QStringLiteral("\nClose\n")));
}

// An empty key leaves the name followed by four spaces. Comments are joined by newlines with their
// markup dropped.
TEST(HelpFormLists, ActionWithoutShortcutOrSwitch)
{
    TBVActionList list;
    Fill(list, {{"Plain", "", ""}});
    list.TypedActions().at(0)->Comments = {QStringLiteral("first <b>line</b>"), QStringLiteral("second")};
    THelpForm help;
    help.RegisterList(QStringLiteral("T"), &list);
    EXPECT_EQ(help.leName->VisibleText(), QStringLiteral("Plain    "));
    EXPECT_EQ(help.leHint->VisibleText(), QStringLiteral("hint of Plain"));
    EXPECT_EQ(help.leSwitch->VisibleText(), QStringLiteral("Switch:    N/A"));
    EXPECT_EQ(help.leCommentaire->VisibleText(), QStringLiteral("first line\nsecond"));
}

TEST(HelpFormLists, ActionsWithoutScriptNameShowAsTheirOwnEntriesUnderTheirCaptions)
{
    // Commands no macro can call: the help page names them by caption (no
    // accelerator marks), or by Name when they have no caption.
    struct Nameless {
        const char* id;
        const char* caption;
        const char* key;
        const char* shown;
    };
    const Nameless nameless[] = {
        {"naStart", "&Démarrer", "F3", "Démarrer"},
        {"naStop", "Arrêter", "F4", "Arrêter"},
        {"naPause", "Pause && &reprise", "", "Pause & reprise"},
        {"naBare", "", "", "naBare"},
        {"naAgain", "Arrêter", "", "Arrêter"},  // same caption as naStop: still its own entry
    };
    TBVActionList list;
    Fill(list, {{"Run", "F5", ""}});
    for (const Nameless& n : nameless) {
        // Each action gets a name and caption but no ScriptName.
        auto* a = new TNopeAction(QLatin1String(n.id), &list);
        a->SetName(QLatin1String(n.id));
        a->SetCaption(QString::fromUtf8(n.caption));
        a->SetShortCut(QKeySequence(QLatin1String(n.key)));
    }
    THelpForm help;
    help.RegisterList(QStringLiteral("T"), &list);
    TObjetListBox* box = help.ListBox(QStringLiteral("T"));
    // Run plus the five actions without ScriptName.
    ASSERT_EQ(box->Count(), 6);
    // Captions lose their accelerator marks, with && kept as one &, and an empty caption falls
    // back to the Name. The sort ignores case, so naBare sits between Démarrer and Pause.
    EXPECT_EQ(Texts(box), (QStringList{"Arrêter", "Arrêter", "Démarrer", "naBare", "Pause & reprise", "Run"}));

    const QString none = QStringLiteral("// Pas de procédure de script");
    for (const Nameless& n : nameless) {
        SCOPED_TRACE(n.id);
        // Rows are found by the action's Name, since two entries share the text Arrêter.
        int row = -1;
        for (int i = 0; i < box->Count(); ++i) {
            if (dynamic_cast<TActionObjet*>(box->Entry(i))->Action()->Name() == QLatin1String(n.id))
                row = i;
        }
        ASSERT_GE(row, 0) << "every nameless action has an entry";
        box->SelectIndex(row);
        help.ShowDetails();
        // The details show the listed text, four spaces, then the key, so an action without a key
        // ends in spaces.
        EXPECT_EQ(help.leName->VisibleText(), QString::fromUtf8(n.shown) + QStringLiteral("    ") + QLatin1String(n.key));
        EXPECT_EQ(help.leSyntaxe->toPlainText(), none);
        EXPECT_EQ(help.leSwitch->VisibleText(), QStringLiteral("Switch:    N/A"));
    }
    // Every ordering keeps them apart.
    for (int item : {1, 2, 0}) {
        help.pmenu->actions().at(item)->trigger();
        EXPECT_EQ(box->Count(), 6);
    }

    // The printed documentation: one block each, under the same names.
    for (const TDocFormat format : {TDocFormat::PlainText, TDocFormat::Markdown}) {
        const QString doc = ActionsDocumentation({{QStringLiteral("T"), {&list}}}, format);
        SCOPED_TRACE(doc.toStdString());
        const QString head = format == TDocFormat::Markdown ? QStringLiteral("\n### ") : QStringLiteral("\n");
        EXPECT_EQ(doc.count(head + QStringLiteral("Arrêter\n")), 2);
        EXPECT_EQ(doc.count(head + QStringLiteral("Démarrer\n")), 1);
        EXPECT_EQ(doc.count(head + QStringLiteral("naBare\n")), 1);
        EXPECT_EQ(doc.count(head + QStringLiteral("Pause & reprise\n")), 1);
        // Five blocks say there is no script procedure, one for each action without ScriptName;
        // Run is not among them.
        EXPECT_EQ(doc.count(none), 5);
        EXPECT_FALSE(doc.contains(QStringLiteral("procedure ;")));
        // Names are ordered across both kinds of entry, so Démarrer precedes Run.
        EXPECT_LT(doc.indexOf(QStringLiteral("Démarrer\n")), doc.indexOf(QStringLiteral("Run\n")));
    }
    EXPECT_TRUE(ActionsDocumentation({{QStringLiteral("T"), {&list}}}, TDocFormat::PlainText)
                    .contains(QStringLiteral("\nDémarrer\n"
                                             "  Shortcut     : F3\n"
                                             "  Switch       : N/A\n"
                                             "  Declaration  : // Pas de procédure de script\n")));
}

// The first item is already selected after registration, so selecting items 1 and 2 as well gives
// 3 of 4, the last pair passed to OnCountsChange. The first Delete changes nothing. Once KeyDelete
// is on, Delete removes A, B and C, and D is left selected.
TEST(HelpFormLists, CountsFollowTheSelectionAndDeleteRemovesOnlyWhenAllowed)
{
    TBVActionList list;
    Fill(list, {{"A", "", ""}, {"B", "", ""}, {"C", "", ""}, {"D", "", ""}});
    THelpForm help;
    help.RegisterList(QStringLiteral("T"), &list);
    TObjetListBox* box = help.ListBox(QStringLiteral("T"));
    QList<std::pair<int, int>> counts;
    box->OnCountsChange = [&counts](int selected, int total) { counts.append({selected, total}); };
    box->item(1)->setSelected(true);
    box->item(2)->setSelected(true);
    EXPECT_EQ(box->toolTip(), QStringLiteral("3 items sélectionnés sur 4"));
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last(), std::make_pair(3, 4));

    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->Count(), 4) << "the Delete key is off at creation";
    box->KeyDelete = true;
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(Texts(box), QStringList{"D"});
    EXPECT_EQ(box->toolTip(), QStringLiteral("un item sélectionné sur 1"));
    EXPECT_EQ(box->SelectedEntry()->Name, QStringLiteral("D"));
}

}  // namespace
