#pragma once
// The help page: a window documenting every typed action from the actions
// themselves, one tab per registered heading, each tab a sortable list of
// actions and, beside it, the details of the selected one. Double-clicking
// an entry runs its action.
#include "shell/ActionsDocumentation.h"
#include "shell/ObjetListBox.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QPlainTextEdit;
class QTabWidget;
class TCustomAbstractAction;
class TCustomBVActionList;
class TLinkEdit;

class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);
    ~THelpForm() override;

    QTabWidget* pc = nullptr;
    TLinkEdit* leName = nullptr;
    TLinkEdit* leHint = nullptr;
    QPlainTextEdit* leSyntaxe = nullptr;
    TLinkEdit* leSwitch = nullptr;
    TLinkEdit* leCommentaire = nullptr;
    QMenu* pmenu = nullptr;

    // Called when the window was closed by its own means (its close button).
    std::function<void()> OnClosed;

    // Adds the typed actions of `list` to the tab named `heading` (created
    // when missing), sorts that tab by name and selects its first entry.
    void RegisterList(const QString& heading, TCustomBVActionList* list);
    void RegisterLists(const QString& heading, const QList<TCustomBVActionList*>& lists);

    // The list box of the tab named `heading`, or none.
    TObjetListBox* ListBox(const QString& heading) const;
    QStringList Headings() const;
    // Sets the ordering of every list box and sorts them again.
    void SetSortIndex(const QString& key);
    // Shows the details of the entry selected in the current tab.
    void ShowDetails();

    // The texts of the detail areas for one action.
    static QString NameText(const TCustomAbstractAction* action);
    static QString SwitchText(TCustomAbstractAction* action);
    static QString CommentsText(const TCustomAbstractAction* action);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TObjetListBox* NewListBox(const QString& heading);
    void ShowAction(TCustomAbstractAction* action);
    void LayoutDetails();
};
