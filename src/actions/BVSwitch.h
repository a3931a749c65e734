#pragma once
// The command-line switch parser: a table of (switch text, action) filled by
// the action lists, and the one pass over the program's arguments made at the
// application's first activation.
#include "actions/BVActions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class TCustomBVActionList;

class TBVSwitch : public QObject {
    Q_OBJECT
public:
    // Prefix kinds: "+" sets, "-" clears, "/" toggles a two-state action.
    enum TPrefixKind { pkPlus = 0, pkMinus = 1, pkSlash = 2, pkNone = 3 };

    struct TSwitchEntry {
        QString Text;
        QPointer<TCustomAbstractAction> Action;
    };
    // A queued item.
    struct TActionEx {
        QPointer<TCustomAbstractAction> Action;
        QString Value;
        int Kind = pkNone;
    };

    // Installs the parser as the application's activation handler.
    explicit TBVSwitch(QObject* owner = nullptr);
    ~TBVSwitch() override;

    // Receives arguments without prefix and unknown switches; none here, so
    // that such arguments are ignored.
    QPointer<TCustomAbstractAction> DefaultAction;
    // Called at every activation of the application (the first one included,
    // before the command line is processed).
    std::function<void()> OnActivate;
    // While set and false, the command line waits: it is carried out at the
    // first activation after it turns true (checked again every 50 ms).
    std::function<bool()> Ready;
    // Called when the command line yields no item.
    std::function<void()> OnNoCommandLine;
    // Closes the main window through its ordinary close path after a "quit";
    // when unset, MainWindow is closed.
    std::function<void()> OnQuit;
    QPointer<QWidget> MainWindow;

    const QList<TSwitchEntry>& Table() const { return table_; }
    const QList<TActionEx>& Queue() const { return queue_; }
    bool Executing() const { return executing_; }
    bool QuitRequested() const { return quit_; }
    // Index of the item being carried out, -1 outside a run.
    int CurrentIndex() const { return current_; }
    bool CommandLineProcessed() const { return processed_; }

    // Adds an entry for every typed action of the list, in list order,
    // duplicates and empty switch texts included.
    void AddList(TCustomBVActionList* list);
    // Removes every entry whose action belongs to the list.
    void RemoveList(TCustomBVActionList* list);

    TCustomAbstractAction* FindSwitch(const QString& name);
    void ParseArgument(const QString& text);
    // Reads, queues and carries out all arguments (program path skipped).
    void ProcessCommandLine();
    // What the application's activation runs: OnActivate, then, the first
    // time only, ProcessCommandLine. The main window may also call it right
    // after it was first shown (platforms that never activate a window).
    void Activate();

    // The program's arguments, program path first. Qt consumes some "-"
    // options (-style, -platform, -reverse ...) from argv when QApplication
    // is constructed; main() captures argv before that so that every switch
    // reaches the parser as typed.
    static void CaptureCommandLine(int argc, char** argv);
    static void CaptureCommandLine(const QStringList& arguments);
    // Arguments for this parser only (tests); overrides the captured ones.
    void SetArguments(const QStringList& arguments);
    // The arguments ProcessCommandLine reads: set, else captured, else
    // QCoreApplication::arguments().
    QStringList Arguments() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CarryOut();
    void Quit();

    QList<TSwitchEntry> table_;
    QList<TActionEx> queue_;
    bool executing_ = false;
    bool quit_ = false;
    bool processed_ = false;
    bool activationQueued_ = false;
    int current_ = -1;
    bool hasArguments_ = false;
    QStringList arguments_;
};
