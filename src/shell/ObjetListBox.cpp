/*
 * Keeps a list widget and two parallel stores, sort keys and owned entries, in the same order, so
 * one row index names the same entry in all three. Each entry's key under the current sort index
 * places it by a case-insensitive binary search, and an equal key replaces the earlier entry.
 * Resort rebuilds all three under the current index with signals and notifications held back.
 * Selection changes go through RefreshCurrent and RefreshCounts, which report to OnActiveChange
 * and OnCountsChange only when something changed. The free functions build the help names and keys
 * that TActionObjet sorts by.
 */
#include "shell/ObjetListBox.h"

#include "actions/BVActions.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Placeholder key for an action without shortcut or switch, so those entries gather after keys
// starting with a letter or digit, still ordered among themselves by the help key.
const QString kNone = QStringLiteral("zzz");

// Case-insensitive, so keys differing only by case count as one key and replace one another.
int CompareKeys(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

}  // namespace

const TSortIndex& SortIndexAlpha()
{
    static const TSortIndex index{QStringLiteral("alpha"), QStringLiteral("par ordre alphabétique"),
                                  QStringLiteral("Tri alphabétique")};
    return index;
}

const TSortIndex& SortIndexShortcut()
{
    static const TSortIndex index{QStringLiteral("raccourci"), QStringLiteral("selon le raccourci"),
                                  QStringLiteral("trié selon le raccourci")};
    return index;
}

const TSortIndex& SortIndexSwitch()
{
    static const TSortIndex index{QStringLiteral("switch"), QStringLiteral("selon le switch"),
                                  QStringLiteral("trié selon le switch")};
    return index;
}

// An unknown key falls back to alphabetical order.
const TSortIndex& SortIndexOf(const QString& key)
{
    for (const TSortIndex* index : {&SortIndexAlpha(), &SortIndexShortcut(), &SortIndexSwitch()}) {
        if (index->Key == key)
            return *index;
    }
    return SortIndexAlpha();
}

QString TAbstractListObjet::SortKey(const QString& sortIndex) const
{
    // A plain entry has a key only in alphabetical order; under the other indexes all plain
    // entries share the empty key and would replace one another in a list box.
    return sortIndex == SortIndexAlpha().Key ? Name : QString();
}

QString ShortcutText(const TCustomAbstractAction* action)
{
    // PortableText gives the same text on every platform, so the shortcut order does not depend on
    // it; a null action gives empty text.
    return action ? action->ShortCut().toString(QKeySequence::PortableText) : QString();
}

QString ActionHelpName(const TCustomAbstractAction* action)
{
    if (!action)
        return QString();
    // A script name takes precedence over the caption.
    if (!action->ScriptName.isEmpty())
        return action->ScriptName;
    // "&&" is a literal '&'; a single '&' marks the accelerator.
    const QString caption = action->Caption();
    QString text;
    // Traced: "Sa&ve" gives "Save", "&&Save" gives "&Save", and a trailing single & is dropped; an
    // empty result falls back to the object name.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == u'&')
            continue;
        text.append(caption[i]);
    }
    return text.isEmpty() ? action->Name() : text;
}

QString ActionHelpKey(const TCustomAbstractAction* action)
{
    // An action with a script name sorts by that name alone, so two actions sharing a script name
    // share a key.
    if (!action || !action->ScriptName.isEmpty())
        return action ? action->ScriptName : QString();
    // The separator sorts below every printable character: the entry keeps
    // the place of its help name.
    return ActionHelpName(action) + QChar(u'\x1f') + action->Name();
}

TActionObjet::TActionObjet(TCustomAbstractAction* action)
    : TAbstractListObjet(ActionHelpName(action), ActionHelpName(action)),
      action_(action),
      key_(ActionHelpKey(action))
{
}

QString TActionObjet::SortKey(const QString& sortIndex) const
{
    // The help key is appended, so entries with the same shortcut stay apart and follow each other
    // alphabetically: Ctrl+S with key Save gives "Ctrl+SSave".
    if (sortIndex == SortIndexShortcut().Key) {
        const QString key = ShortcutText(action_);
        return (key.isEmpty() ? kNone : key) + key_;
    }
    if (sortIndex == SortIndexSwitch().Key) {
        const QString sw = action_ ? action_->Switch : QString();
        return (sw.isEmpty() ? kNone : sw) + key_;
    }
    return key_;
}

// ---------------------------------------------------------------------------

TObjetListBox::TObjetListBox(QWidget* parent)
    : QListWidget(parent), sortIndex_(SortIndexAlpha().Key)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A new current row reports a new active entry; any selection change updates the counts.
    connect(this, &QListWidget::currentRowChanged, this, [this] { RefreshCurrent(); });
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { RefreshCounts(); });
}

TObjetListBox::~TObjetListBox() = default;

TAbstractListObjet* TObjetListBox::Entry(int index) const
{
    // Out-of-range indexes give null.
    return index >= 0 && index < Count() ? entries_[size_t(index)].get() : nullptr;
}

int TObjetListBox::FindKey(const QString& key, bool& found) const
{
    // keys_ must stay sorted by CompareKeys for this lower_bound; the returned index is where the
    // key is, or where it would be inserted.
    const auto it = std::lower_bound(keys_.cbegin(), keys_.cend(), key,
                                     [](const QString& a, const QString& b) { return CompareKeys(a, b) < 0; });
    found = it != keys_.cend() && CompareKeys(*it, key) == 0;
    return int(it - keys_.cbegin());
}

int TObjetListBox::AddEntry(TAbstractListObjet* entry, bool select)
{
    // The box owns the entry from here; a null or rejected entry is destroyed on return and 0 is
    // returned.
    std::unique_ptr<TAbstractListObjet> owned(entry);
    if (!entry || (OnAcceptEntry && !OnAcceptEntry(entry)))
        return 0;
    const QString key = entry->SortKey(sortIndex_);
    bool found = false;
    const int index = FindKey(key, found);
    if (found) {
        // The later entry replaces the one under the same key.
        if (current_ == entries_[size_t(index)].get())
            current_ = entry;
        entries_[size_t(index)] = std::move(owned);
        item(index)->setText(entry->Text);
    } else {
        keys_.insert(index, key);
        entries_.insert(entries_.begin() + index, std::move(owned));
        insertItem(index, entry->Text);
    }
    // Selecting adds to the selection without clearing it, as the list allows extended selection.
    if (select)
        item(index)->setSelected(true);
    // The first entry added becomes the current row on its own.
    if (Count() == 1) {
        setCurrentRow(0);
        RefreshCurrent();
    }
    RefreshCounts();
    return index;
}

void TObjetListBox::Resort()
{
    // The selected entry, or else the last reported one, is looked up again by pointer after the
    // rebuild.
    TAbstractListObjet* remembered = SelectedEntry() ? SelectedEntry() : current_;
    std::vector<std::unique_ptr<TAbstractListObjet>> all = std::move(entries_);
    entries_.clear();
    keys_.clear();
    {
        const QSignalBlocker quiet(this);
        QListWidget::clear();
    }
    {
        // Taken out and put back: nothing is reported on the way.
        const QSignalBlocker quiet(this);
        resorting_ = true;
        // Each entry gets its key under the current sortIndex_, so entries whose keys collide
        // under it keep only the last one.
        for (auto& e : all)
            AddEntry(e.release(), false);
        resorting_ = false;
    }
    int rememberedIndex = -1;
    for (int i = 0; i < Count(); ++i) {
        if (Entry(i) == remembered)
            rememberedIndex = i;
    }
    // When the remembered entry is not found, RefreshCurrent reports whatever is now selected.
    if (rememberedIndex >= 0) {
        SelectIndex(rememberedIndex);
    } else {
        RefreshCurrent();
    }
}

void TObjetListBox::Clear()
{
    {
        const QSignalBlocker quiet(this);
        QListWidget::clear();
    }
    keys_.clear();
    entries_.clear();
    RefreshCurrent();
    RefreshCounts();
}

void TObjetListBox::SelectIndex(int index)
{
    if (index < 0 || index >= Count())
        return;
    clearSelection();
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
    RefreshCurrent();
}

void TObjetListBox::DeleteSelected()
{
    QList<int> rows;
    for (const QListWidgetItem* it : selectedItems())
        rows.append(row(it));
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    int lastRemoved = rows.last();
    {
        const QSignalBlocker quiet(this);
        // Removing from the highest row down keeps the lower row numbers valid, and the widget,
        // keys and entries are cut at the same row each time.
        for (auto r = rows.crbegin(); r != rows.crend(); ++r) {
            delete takeItem(*r);
            keys_.removeAt(*r);
            if (current_ == entries_[size_t(*r)].get())
                current_ = nullptr;
            entries_.erase(entries_.begin() + *r);
        }
    }
    // The entry before the last removed one, or the first.
    const int next = std::max(0, lastRemoved - int(rows.size()));
    // Worked: removing rows 2, 3 and 7 of 10 gives next = 7 - 3 = 4, the old row 6; removing only
    // row 0 clamps next to 0.
    if (Count() > 0)
        SelectIndex(std::min(next, Count() - 1));
    else
        RefreshCurrent();
    RefreshCounts();
}

void TObjetListBox::RefreshCounts()
{
    if (resorting_)
        return;
    const int total = Count();
    const int selected = int(selectedItems().size());
    // Nothing is reported while both numbers are unchanged.
    if (total == lastTotal_ && selected == lastSelected_)
        return;
    lastTotal_ = total;
    lastSelected_ = selected;
    // The tooltip is replaced on each change, including any tooltip the owner set.
    if (selected < 2)
        setToolTip(QStringLiteral("un item sélectionné sur %1").arg(total));
    else
        setToolTip(QStringLiteral("%1 items sélectionnés sur %2").arg(selected).arg(total));
    if (OnCountsChange)
        OnCountsChange(selected, total);
}

void TObjetListBox::RefreshCurrent()
{
    if (resorting_)
        return;
    TAbstractListObjet* entry = SelectedEntry();
    // Compared by pointer: reselecting the same entry reports nothing.
    if (entry == current_)
        return;
    current_ = entry;
    if (OnActiveChange)
        OnActiveChange(entry);
}

void TObjetListBox::keyReleaseEvent(QKeyEvent* event)
{
    QListWidget::keyReleaseEvent(event);
    // Keys pressed with Control or Alt get only the base class handling.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    switch (event->key()) {
    case Qt::Key_Delete:
        // Delete removes the selection only when KeyDelete is set and Shift is not held, then
        // falls through to the same refresh as the navigation keys.
        if (KeyDelete && !(event->modifiers() & Qt::ShiftModifier))
            DeleteSelected();
        [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        RefreshCounts();
        RefreshCurrent();
        break;
    default:
        break;
    }
}

void TObjetListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    // A click can change the selection and the current row; both are reported once the button is
    // released.
    RefreshCounts();
    RefreshCurrent();
}
