/*
 * Builds a window with a tab widget of action lists on the left and a column of five detail areas
 * on the right, all placed by hand from fixed sizes. Registering lists fills one TObjetListBox per
 * heading with TActionObjet entries. Selecting an entry, switching tabs or reactivating the window
 * calls ShowDetails, which reads the selected action of the current tab and writes its name, hint,
 * declaration, switch and comments. One shared context menu re-sorts every tab by one of the three
 * sort indexes.
 */
#include "shell/HelpForm.h"

#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "widgets/LinkEdit.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int kMargin = 8;
constexpr int kListWidth = 290;
// The details column starts right of the list: 8 + 290 + 8 = 306 pixels from the left.
constexpr int kDetailsLeft = kMargin + kListWidth + kMargin;
constexpr int kNameHeight = 33;
constexpr int kHintHeight = 89;
constexpr int kSyntaxeHeight = 39;
constexpr int kSwitchHeight = 33;
constexpr int kGap = 8;

const QString kSortHint = QStringLiteral("Cliquez avec le bouton droit pour trier");

// A null entry or one that is not a TActionObjet gives no action.
TCustomAbstractAction* ActionOf(TAbstractListObjet* entry)
{
    auto* objet = dynamic_cast<TActionObjet*>(entry);
    return objet ? objet->Action() : nullptr;
}

void Colour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

}  // namespace

THelpForm::THelpForm(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Aide pour Raccourcis, Script et Macros"));
    resize(859, 609);

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    pc->setUsesScrollButtons(true);
    // Changing tab shows the selected entry of the newly current list.
    connect(pc, &QTabWidget::currentChanged, this, [this] { ShowDetails(); });

    leName = new TLinkEdit(this);
    leName->setObjectName(QStringLiteral("leName"));
    Colour(leName, QColor(192, 220, 192));
    QFont nameFont = leName->font();
    nameFont.setBold(true);
    nameFont.setPointSize(12);
    leName->setFont(nameFont);
    leHint = new TLinkEdit(this);
    leHint->setObjectName(QStringLiteral("leHint"));
    Colour(leHint, palette().color(QPalette::ToolTipBase));
    leSyntaxe = new QPlainTextEdit(this);
    leSyntaxe->setObjectName(QStringLiteral("leSyntaxe"));
    leSyntaxe->setReadOnly(true);
    leSyntaxe->setLineWrapMode(QPlainTextEdit::NoWrap);
    leSyntaxe->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leSyntaxe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leSyntaxe->setFont(QFont(QStringLiteral("Monospace")));
    leSwitch = new TLinkEdit(this);
    leSwitch->setObjectName(QStringLiteral("leSwitch"));
    Colour(leSwitch, QColor(192, 192, 192));
    leCommentaire = new TLinkEdit(this);
    leCommentaire->setObjectName(QStringLiteral("leCommentaire"));

    pmenu = new QMenu(this);
    pmenu->setObjectName(QStringLiteral("pmenu"));
    // One item per sort index, carrying the index's Key; the captions stay empty until
    // RegisterLists names them by position, so this order must match theirs.
    for (const TSortIndex* index : {&SortIndexAlpha(), &SortIndexShortcut(), &SortIndexSwitch()}) {
        QAction* item = pmenu->addAction(QString());
        item->setData(index->Key);
        connect(item, &QAction::triggered, this, [this, key = index->Key] { SetSortIndex(key); });
    }
    // Places the children once for the initial 859 by 609 size; resizeEvent repeats it.
    LayoutDetails();
}

THelpForm::~THelpForm() = default;

void THelpForm::RegisterList(const QString& heading, TCustomBVActionList* list)
{
    RegisterLists(heading, {list});
}

void THelpForm::RegisterLists(const QString& heading, const QList<TCustomBVActionList*>& lists)
{
    // Items 0 to 2 exist because the constructor always adds exactly three.
    const QList<QAction*> items = pmenu->actions();
    items[0]->setText(QStringLiteral("Ordre alphabétique"));
    items[1]->setText(QStringLiteral("Trier par Raccourcis"));
    items[2]->setText(QStringLiteral("Trier par Switch"));

    // Registering under an existing heading appends to its tab; an entry whose sort key matches
    // one already there replaces it, by AddEntry's rule.
    TObjetListBox* box = ListBox(heading);
    if (!box)
        box = NewListBox(heading);
    for (TCustomBVActionList* list : lists) {
        if (!list)
            continue;
        for (TCustomAbstractAction* action : list->TypedActions())
            box->AddEntry(new TActionObjet(action), false);
    }
    // This tab goes back to alphabetical order even when the menu had chosen another, while other
    // tabs keep theirs. An empty tab is left unselected and the details are not refreshed.
    if (box->Count() > 0) {
        box->SetSortIndex(SortIndexAlpha().Key);
        box->Resort();
        box->SelectIndex(0);
        ShowDetails();
    }
}

TObjetListBox* THelpForm::NewListBox(const QString& heading)
{
    auto* box = new TObjetListBox();
    box->setObjectName(QStringLiteral("lb") + heading);
    box->setToolTip(kSortHint);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal's position is in viewport coordinates, so it is mapped from the viewport to place
    // the menu at the click.
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint& at) { pmenu->popup(box->viewport()->mapToGlobal(at)); });
    box->SetSortIndex(SortIndexAlpha().Key);
    // A list that is not the current tab changes its selection silently, so hidden tabs never
    // overwrite the details.
    box->OnActiveChange = [this, box](TAbstractListObjet*) {
        if (pc->currentWidget() == box)
            ShowDetails();
    };
    // Double-clicking runs the entry's action; entries without an action do nothing.
    connect(box, &QListWidget::itemDoubleClicked, this, [box](QListWidgetItem* item) {
        if (TCustomAbstractAction* action = ActionOf(box->Entry(box->row(item))))
            action->trigger();
    });
    pc->addTab(box, heading);
    return box;
}

TObjetListBox* THelpForm::ListBox(const QString& heading) const
{
    for (int i = 0; i < pc->count(); ++i) {
        // The first tab whose caption matches exactly; a tab holding another widget type gives
        // null.
        if (pc->tabText(i) == heading)
            return qobject_cast<TObjetListBox*>(pc->widget(i));
    }
    return nullptr;
}

QStringList THelpForm::Headings() const
{
    QStringList out;
    for (int i = 0; i < pc->count(); ++i)
        out.append(pc->tabText(i));
    return out;
}

void THelpForm::SetSortIndex(const QString& key)
{
    for (int i = 0; i < pc->count(); ++i) {
        if (auto* box = qobject_cast<TObjetListBox*>(pc->widget(i))) {
            box->SetSortIndex(key);
            box->Resort();
        }
    }
    ShowDetails();
}

QString THelpForm::NameText(const TCustomAbstractAction* action)
{
    // The help name, four spaces, then the shortcut in TLinkEdit markup at size 12; without a
    // shortcut the styled span is empty.
    return ActionHelpName(action) + QStringLiteral("    <size 12><color Black>") + ShortcutText(action) +
           QStringLiteral("</color></size>");
}

QString THelpForm::SwitchText(TCustomAbstractAction* action)
{
    const QString usage = action->Switch.isEmpty() ? QStringLiteral("N/A") : action->SwitchUsage();
    return QStringLiteral("<i>Switch:    </i><B><color Navy><size 10>") + usage +
           QStringLiteral("</size></color></B>");
}

QString THelpForm::CommentsText(const TCustomAbstractAction* action)
{
    return action->Comments.join(QStringLiteral("<BR>"));
}

void THelpForm::ShowDetails()
{
    auto* box = qobject_cast<TObjetListBox*>(pc->currentWidget());
    // When there is no list tab, no selected entry, or an entry without an action, every area is
    // cleared.
    ShowAction(box ? ActionOf(box->SelectedEntry()) : nullptr);
}

void THelpForm::ShowAction(TCustomAbstractAction* action)
{
    if (!action) {
        for (TLinkEdit* e : {leName, leHint, leSwitch, leCommentaire})
            e->SetRichText(QString());
        leSyntaxe->clear();
        return;
    }
    leName->SetRichText(NameText(action));
    leHint->SetRichText(action->Hint());
    leSyntaxe->setPlainText(DeclarationText(action));
    leSwitch->SetRichText(SwitchText(action));
    leCommentaire->SetRichText(CommentsText(action));
}

void THelpForm::LayoutDetails()
{
    // For the initial 859 by 609 window: width = 859 - 306 - 8 = 545, and the four fixed areas sit
    // at tops 8, 49, 146 and 193. The comments area then starts at 234 with height 609 - 8 - 234 =
    // 367. The max(0, ...) calls keep sizes from going negative in a small window.
    const int width = std::max(0, this->width() - kDetailsLeft - kMargin);
    pc->setGeometry(kMargin, kMargin, kListWidth, std::max(0, height() - 2 * kMargin));
    int top = kMargin;
    for (const auto& [w, h] : {std::pair<QWidget*, int>{leName, kNameHeight},
                              std::pair<QWidget*, int>{leHint, kHintHeight},
                              std::pair<QWidget*, int>{leSyntaxe, kSyntaxeHeight},
                              std::pair<QWidget*, int>{leSwitch, kSwitchHeight}}) {
        w->setGeometry(kDetailsLeft, top, width, h);
        top += h + kGap;
    }
    leCommentaire->setGeometry(kDetailsLeft, top, width, std::max(0, height() - kMargin - top));
}

void THelpForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutDetails();
}

void THelpForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts are rebuilt from the action each time the window becomes active, so shortcut or
    // hint changes made meanwhile show up.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ShowDetails();
}

void THelpForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && OnClosed)
        OnClosed();
}
