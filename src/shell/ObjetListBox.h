#pragma once
// A list box of sortable entries: the visible items follow a hidden list of
// sort keys (case-insensitive, no duplicates) computed for the current
// ordering. The help page shows typed actions through it.
#include <QListWidget>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCustomAbstractAction;

// An ordering: its key, a phrase and a title.
struct TSortIndex {
    QString Key;
    QString Phrase;
    QString Title;
};

// The orderings of the help page: "alpha", "raccourci" and "switch".
const TSortIndex& SortIndexAlpha();
const TSortIndex& SortIndexShortcut();
const TSortIndex& SortIndexSwitch();
// The ordering named `key`, or "alpha" when the key names none.
const TSortIndex& SortIndexOf(const QString& key);

// An entry of a sortable list: its display text and its name.
class TAbstractListObjet {
public:
    TAbstractListObjet(const QString& text, const QString& name) : Text(text), Name(name) {}
    virtual ~TAbstractListObjet() = default;
    QString Text;
    QString Name;
    // The name for "alpha", the empty text for any other ordering.
    virtual QString SortKey(const QString& sortIndex) const;
};

// An entry showing a typed action under its help name (ActionHelpName).
class TActionObjet : public TAbstractListObjet {
public:
    explicit TActionObjet(TCustomAbstractAction* action);
    TCustomAbstractAction* Action() const { return action_.data(); }
    // "alpha": the help key; "raccourci": the shortcut's text ("zzz" when
    // none) then the help key; "switch": the switch ("zzz" when none) then
    // the help key.
    QString SortKey(const QString& sortIndex) const override;

private:
    QPointer<TCustomAbstractAction> action_;
    QString key_;
};

// The text of a shortcut as the help page shows and sorts it ("F5", "Alt+F4").
QString ShortcutText(const TCustomAbstractAction* action);

// The name under which the help page and the documentation show an action:
// its ScriptName; for an action without one (no macro procedure), its
// caption without '&' accelerators, or its Name when the caption is empty.
QString ActionHelpName(const TCustomAbstractAction* action);

// What tells an action's entry from the others of its tab, without regard
// to case: the ScriptName, so that a later action with the same ScriptName
// replaces an earlier one; an action without ScriptName is never merged
// with another (its help name followed by its Name).
QString ActionHelpKey(const TCustomAbstractAction* action);

class TObjetListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TObjetListBox(QWidget* parent = nullptr);
    ~TObjetListBox() override;

    bool SelectionnerOuverts = false;
    // The Delete key removes the selected entries.
    bool KeyDelete = false;
    // The current ordering's key ("alpha" at creation); Resort applies it.
    QString SortIndex() const { return sortIndex_; }
    void SetSortIndex(const QString& key) { sortIndex_ = SortIndexOf(key).Key; }
    // Selected count, total count.
    std::function<void(int selected, int total)> OnCountsChange;
    // The entry that became current, or none.
    std::function<void(TAbstractListObjet* entry)> OnActiveChange;
    // Consulted before an entry is added: false refuses it.
    std::function<bool(TAbstractListObjet* entry)> OnAcceptEntry;

    // Adds the entry (the list box owns it from now on) at the index of its
    // key; an entry whose key is already there replaces the one there.
    // Returns the index, 0 when the entry was refused.
    int AddEntry(TAbstractListObjet* entry, bool select);
    // Sorts every entry again under the current ordering; the current entry
    // stays current.
    void Resort();
    void Clear();
    void SelectIndex(int index);
    void DeleteSelected();

    int Count() const { return int(entries_.size()); }
    TAbstractListObjet* Entry(int index) const;
    // The entry last reported current, or none.
    TAbstractListObjet* Current() const { return current_; }
    // The entry at the selected index, or none.
    TAbstractListObjet* SelectedEntry() const { return Entry(currentRow()); }
    // The hidden sort keys, in item order.
    const QStringList& Keys() const { return keys_; }

    // Refreshes the counts' hint and the current entry.
    void RefreshCounts();
    void RefreshCurrent();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Index where `key` is or would go; `found` tells which.
    int FindKey(const QString& key, bool& found) const;

    QString sortIndex_;
    QStringList keys_;
    std::vector<std::unique_ptr<TAbstractListObjet>> entries_;
    TAbstractListObjet* current_ = nullptr;
    int lastSelected_ = -1;
    int lastTotal_ = -1;
    bool resorting_ = false;
};
