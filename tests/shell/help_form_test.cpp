// The help page's lists with small hand-made action lists: one entry per
// name, the three orderings, headings sharing a tab, the details of an action
// without shortcut or switch, the counts and the Delete key.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "shell/ActionsDocumentation.h"
#include "shell/HelpForm.h"
#include "widgets/LinkEdit.h"

#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
        a->SetHint(QStringLiteral("hint of ") + QLatin1String(r.name));
    }
}

QStringList Texts(const TObjetListBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->item(i)->text());
    return out;
}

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
    box->SelectIndex(3);  // Mid
    for (const Case& c : cases) {
        help.pmenu->actions().at(c.menuItem)->trigger();
        EXPECT_EQ(Texts(box), c.order);
        EXPECT_EQ(box->SelectedEntry()->Name, QStringLiteral("Mid")) << "the selected entry stays selected";
    }
}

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
    auto* shown = dynamic_cast<TActionObjet*>(box->Entry(2));
    EXPECT_EQ(shown->Action(), second.TypedActions().at(0));
    // The printed documentation holds the same entries.
    const QString doc = ActionsDocumentation({{QStringLiteral("Main"), {&first, &second}}}, TDocFormat::PlainText);
    EXPECT_EQ(doc.count(QStringLiteral("\nopen\n  Shortcut     : F3\n")), 1) << doc.toStdString();
    EXPECT_FALSE(doc.contains(QStringLiteral("Ctrl+O")));
    EXPECT_LT(doc.indexOf(QStringLiteral("\nApply\n")), doc.indexOf(QStringLiteral("\nClose\n")));
}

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
