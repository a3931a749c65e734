/*
 * Turns the program's arguments into calls on actions. Action lists add their actions' switch
 * texts to a table. Each argument is split into prefix, name and value, looked up in that table
 * and queued, and the queue is then carried out in order. The pass runs once, either from the
 * first application activation seen by the event filter or from a direct Activate call, and it
 * waits while Ready reports false. Arguments come from the per-instance list, else from the static
 * copy shared by all instances, else from Qt.
 */
#include "actions/BVSwitch.h"

#include "actions/BVActionList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// A function-local static, so main() can store argv before any parser or QApplication exists;
// every instance reads this same copy.
QStringList& CapturedArguments()
{
    static QStringList args;
    return args;
}

bool& HasCapturedArguments()
{
    static bool has = false;
    return has;
}

}  // namespace

TBVSwitch::TBVSwitch(QObject* owner)
    : QObject(owner)
{
    // Without an application object no activation event ever arrives, so Activate must then be
    // called directly.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TBVSwitch::~TBVSwitch() = default;

void TBVSwitch::CaptureCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    CaptureCommandLine(args);
}

void TBVSwitch::CaptureCommandLine(const QStringList& arguments)
{
    CapturedArguments() = arguments;
    HasCapturedArguments() = true;
}

void TBVSwitch::SetArguments(const QStringList& arguments)
{
    arguments_ = arguments;
    hasArguments_ = true;
}

QStringList TBVSwitch::Arguments() const
{
    if (hasArguments_)
        return arguments_;
    if (HasCapturedArguments())
        return CapturedArguments();
    return QCoreApplication::arguments();
}

void TBVSwitch::AddList(TCustomBVActionList* list)
{
    if (!list)
        return;
    // Each entry keeps the switch text as it is when the list is added, plus a guarded pointer
    // that turns null if the action is destroyed.
    for (TCustomAbstractAction* a : list->TypedActions())
        table_.append({a->Switch, QPointer<TCustomAbstractAction>(a)});
}

void TBVSwitch::RemoveList(TCustomBVActionList* list)
{
    // Entries whose action was destroyed are purged too, whatever list is passed.
    table_.removeIf([list](const TSwitchEntry& e) {
        return e.Action.isNull() || e.Action->ActionList() == list;
    });
}

TCustomAbstractAction* TBVSwitch::FindSwitch(const QString& name)
{
    // With an empty table even "quit" is not recognised.
    if (table_.isEmpty())
        return nullptr;
    const QString key = name.toLower();
    // An argument without prefix has an empty name and goes to DefaultAction, as does any unknown
    // switch below; with no DefaultAction both are dropped.
    if (key.isEmpty())
        return DefaultAction.data();
    if (key == QLatin1String("quit")) {
        // "quit" is kept as a flag rather than queued, and it is checked before the table, so no
        // action can take that name.
        quit_ = true;
        return nullptr;
    }
    for (const TSwitchEntry& e : std::as_const(table_)) {
        if (e.Action && e.Text.compare(key, Qt::CaseInsensitive) == 0)
            return e.Action.data();
    }
    return DefaultAction.data();
}

void TBVSwitch::ParseArgument(const QString& text)
{
    if (text.isEmpty())
        return;
    int kind = pkNone;
    switch (text.at(0).unicode()) {
    case u'+': kind = pkPlus; break;
    case u'-': kind = pkMinus; break;
    case u'/': kind = pkSlash; break;
    default: break;
    }
    // An absolute path ("/home/ann/clip.avi") is an argument, not a switch:
    // no switch name holds a "/".
    if (kind == pkSlash && text.left(text.indexOf(u'=') > 0 ? text.indexOf(u'=') : text.size()).indexOf(u'/', 1) > 0)
        kind = pkNone;
    QString name;
    QString value;
    if (kind == pkNone) {
        value = text;
    } else {
        // Only the first "=" separates the name from the value.
        const qsizetype eq = text.indexOf(u'=');
        // Example: "-Size=10" gives pkMinus, name "Size" and value "10". "/x=a/b" keeps pkSlash
        // because its second "/" lies only in the value, giving name "x" and value "a/b".
        if (eq > 0) {
            name = text.mid(1, eq - 1);
            value = text.mid(eq + 1);
        } else {
            name = text.mid(1);
        }
    }
    TCustomAbstractAction* action = FindSwitch(name.toLower());
    if (action)
        queue_.append({QPointer<TCustomAbstractAction>(action), value, kind});
}

void TBVSwitch::ProcessCommandLine()
{
    // A re-entrant call from the event processing inside CarryOut is ignored.
    if (executing_)
        return;
    // Set before parsing, so a later Activate never starts a second pass.
    processed_ = true;
    queue_.clear();
    const QStringList args = Arguments();
    // Index 0 is the program path.
    for (qsizetype i = 1; i < args.size(); ++i)
        ParseArgument(args.at(i));
    if (!queue_.isEmpty()) {
        CarryOut();
    } else {
        // Also reached when every argument was unknown and no DefaultAction is set.
        if (OnNoCommandLine)
            OnNoCommandLine();
        // "quit" queues nothing: given alone it must still close the program.
        if (quit_)
            Quit();
    }
    queue_.clear();
}

void TBVSwitch::CarryOut()
{
    if (queue_.isEmpty())
        return;
    executing_ = true;
    // The queue may not change while it runs; work on a copy so that a
    // handler calling ParseArgument cannot invalidate the iteration.
    const QList<TActionEx> items = queue_;
    for (qsizetype i = 0; i < items.size(); ++i) {
        current_ = static_cast<int>(i);
        // Pending events are handled before and after each item, so an action may be destroyed or
        // disabled meanwhile; the guarded pointer and the isEnabled check skip it.
        QCoreApplication::processEvents();
        TCustomAbstractAction* action = items.at(i).Action.data();
        if (!action || !action->isEnabled())
            continue;
        // Two-state actions take their state from the prefix, and their value text is ignored. A
        // check action given without prefix is left unchanged. Other actions receive the value
        // text whatever the prefix.
        if (auto* check = dynamic_cast<TCheckAction*>(action)) {
            switch (items.at(i).Kind) {
            case pkPlus: check->SetChecked(true); break;
            case pkMinus: check->SetChecked(false); break;
            case pkSlash: check->SetChecked(!check->Checked()); break;
            default: break;
            }
        } else {
            action->SetValueFromText(items.at(i).Value);
        }
        QCoreApplication::processEvents();
    }
    current_ = -1;
    // The quit runs only after every queued item.
    if (quit_)
        Quit();
    executing_ = false;
}

void TBVSwitch::Quit()
{
    if (OnQuit)
        OnQuit();
    else if (MainWindow)
        MainWindow->close();
}

void TBVSwitch::Activate()
{
    if (OnActivate)
        OnActivate();
    if (processed_)
        return;
    // Polls by timer rather than blocking; the guarded pointer stops a timer that fires after
    // destruction from calling into a deleted object.
    if (Ready && !Ready()) {
        QPointer<TBVSwitch> self(this);
        QTimer::singleShot(50, this, [self] {
            if (self)
                self->Activate();
        });
        return;
    }
    ProcessCommandLine();
}

bool TBVSwitch::eventFilter(QObject* watched, QEvent* event)
{
    // The flag keeps repeated activation events from queuing more than one call before the first
    // one runs.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationActivate
        && !activationQueued_) {
        // Run from the event loop, not from inside the activation dispatch.
        activationQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                activationQueued_ = false;
                Activate();
            },
            Qt::QueuedConnection);
    }
    // The event is never swallowed.
    return QObject::eventFilter(watched, event);
}
