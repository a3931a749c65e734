#include "actions/BVActionList.h"

#include "actions/BVSwitch.h"
#include "prefs/BorvelPreferences.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>

// ---------------------------------------------------------------------------
// TCustomBVActionList

TCustomBVActionList::TCustomBVActionList(QObject* owner)
    : QObject(owner)
{
}

TCustomBVActionList::~TCustomBVActionList()
{
    if (switch_)
        switch_->RemoveList(this);
    // The host keeps the compile handler installed here; it stops
    // registering once this list is gone (it tests a guarded pointer).
    for (const QPointer<QAction>& a : std::as_const(actions_)) {
        if (auto* typed = qobject_cast<TCustomAbstractAction*>(a.data()))
            typed->AttachToList(nullptr);
    }
}

void TCustomBVActionList::SetImages(const QList<QIcon>& images)
{
    images_ = images;
    for (TCustomAbstractAction* a : TypedActions())
        a->RefreshIcon();
}

void TCustomBVActionList::AddAction(QAction* action)
{
    if (!action)
        return;
    auto* typed = qobject_cast<TCustomAbstractAction*>(action);
    if (typed && typed->ActionList() == this)
        return;
    if (!typed && actions_.contains(QPointer<QAction>(action)))
        return;
    if (typed && typed->ActionList())
        typed->ActionList()->RemoveAction(typed);
    actions_.append(QPointer<QAction>(action));
    connect(action, &QObject::destroyed, this, &TCustomBVActionList::ActionDestroyed,
            Qt::UniqueConnection);
    if (typed)
        typed->AttachToList(this);
}

void TCustomBVActionList::RemoveAction(QAction* action)
{
    for (qsizetype i = actions_.size() - 1; i >= 0; --i) {
        if (actions_.at(i).data() == action)
            actions_.removeAt(i);
    }
    if (action) {
        disconnect(action, &QObject::destroyed, this, &TCustomBVActionList::ActionDestroyed);
        auto* typed = qobject_cast<TCustomAbstractAction*>(action);
        if (typed && typed->ActionList() == this)
            typed->AttachToList(nullptr);
    }
}

void TCustomBVActionList::ActionDestroyed()
{
    actions_.removeIf([](const QPointer<QAction>& p) { return p.isNull(); });
}

QList<QAction*> TCustomBVActionList::Actions() const
{
    QList<QAction*> out;
    out.reserve(actions_.size());
    for (const QPointer<QAction>& a : actions_) {
        if (a)
            out.append(a.data());
    }
    return out;
}

QList<TCustomAbstractAction*> TCustomBVActionList::TypedActions() const
{
    QList<TCustomAbstractAction*> out;
    for (const QPointer<QAction>& a : actions_) {
        if (auto* typed = qobject_cast<TCustomAbstractAction*>(a.data()))
            out.append(typed);
    }
    return out;
}

TCustomAbstractAction* TCustomBVActionList::FindByInternalId(const QString& id) const
{
    for (const QPointer<QAction>& a : actions_) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->InternalId == id)
            return typed;
    }
    return nullptr;
}

bool TCustomBVActionList::LoadFromPrefs(TBorvelPreferences* gp)
{
    bool result = true;
    const QList<QPointer<QAction>> snapshot = actions_;
    for (const QPointer<QAction>& a : snapshot) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->IncludePrefs && !typed->LoadFromPrefs(gp))
            result = false;
    }
    if (OnLoadFromPrefs && !OnLoadFromPrefs(gp))
        result = false;
    return result;
}

bool TCustomBVActionList::SaveToPrefs(TBorvelPreferences* gp)
{
    bool result = true;
    const QList<QPointer<QAction>> snapshot = actions_;
    for (const QPointer<QAction>& a : snapshot) {
        auto* typed = qobject_cast<TCustomAbstractAction*>(a.data());
        if (typed && typed->IncludePrefs && !typed->SaveToPrefs(gp))
            result = false;
    }
    if (OnSaveToPrefs && !OnSaveToPrefs(gp))
        result = false;
    return result;
}

void TCustomBVActionList::SetPascalScript(TBVScript* script)
{
    if (script == script_.data())
        return;
    if (script_)
        script_->SetCompileHandler(keptCompileHandler_);
    keptCompileHandler_ = nullptr;
    script_ = script;
    if (!script)
        return;
    keptCompileHandler_ = script->CompileHandler();
    QPointer<TCustomBVActionList> self(this);
    TBVScript::TCompileHandler kept = keptCompileHandler_;
    script->SetCompileHandler([self, kept](TBVScript* host) {
        if (kept)
            kept(host);
        if (!self)
            return;
        for (TCustomAbstractAction* a : self->TypedActions())
            a->RegisterInScript(host);
    });
}

TBVSwitch* TCustomBVActionList::Switch() const
{
    return switch_.data();
}

void TCustomBVActionList::SetSwitch(TBVSwitch* parser)
{
    if (parser == switch_.data())
        return;
    if (switch_)
        switch_->RemoveList(this);
    switch_ = parser;
    if (parser)
        parser->AddList(this);
}

// ---------------------------------------------------------------------------
// Message port and receiver

namespace {

int MessageEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

}  // namespace

// Lives on the user-interface thread; each wake-up event handles one queued
// message of the port.
class TBVMessageReceiver : public QObject {
public:
    explicit TBVMessageReceiver(TBVMessagePort* port)
        : port_(port)
    {
    }

    bool event(QEvent* e) override
    {
        // The wake-up event was made by the posting thread under the port's
        // lock; taking that lock before reading it orders the two threads
        // for race detectors that cannot see Qt's internal queue locking.
        port_->Synchronize();
        if (e->type() == MessageEventType()) {
            port_->DispatchOne();
            return true;
        }
        return QObject::event(e);
    }

private:
    TBVMessagePort* port_;  // outlives the receiver
};

TBVMessagePort::TBVMessagePort(TBVActionComponent* owner)
    : owner_(owner)
{
}

TBVMessagePort::~TBVMessagePort() = default;

void TBVMessagePort::Synchronize() const
{
    std::lock_guard lock(mutex_);
}

bool TBVMessagePort::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

bool TBVMessagePort::Enqueue(const std::shared_ptr<TPending>& pending)
{
    // Under the lock so that the receiver cannot be destroyed meanwhile.
    std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    queue_.push_back(pending);
    QCoreApplication::postEvent(receiver_, new QEvent(static_cast<QEvent::Type>(MessageEventType())));
    return true;
}

bool TBVMessagePort::PostMessage(int msg, intptr_t wparam, intptr_t lparam)
{
    auto pending = std::make_shared<TPending>();
    pending->message = TBVMessage{msg, wparam, lparam, 0};
    return Enqueue(pending);
}

bool TBVMessagePort::SendMessage(int msg, intptr_t wparam, intptr_t lparam,
                                 const std::atomic<bool>* stopping, intptr_t* result)
{
    TBVActionComponent* direct = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!receiver_)
            return false;
        if (receiver_->thread() == QThread::currentThread())
            direct = owner_;
    }
    if (direct) {
        TBVMessage m{msg, wparam, lparam, 0};
        direct->WndProc(m);
        if (result)
            *result = m.Result;
        return true;
    }

    auto pending = std::make_shared<TPending>();
    pending->message = TBVMessage{msg, wparam, lparam, 0};
    pending->sent = true;
    if (stopping && stopping->load())
        return false;
    if (!Enqueue(pending))
        return false;

    std::unique_lock lock(mutex_);
    while (pending->state != TState::Done) {
        if (pending->state == TState::Abandoned)
            return false;
        if (pending->state == TState::Queued && stopping && stopping->load()) {
            // Not started: the handler will skip it, so the caller's data may go.
            pending->state = TState::Abandoned;
            return false;
        }
        done_.wait_for(lock, std::chrono::milliseconds(5));
    }
    if (result)
        *result = pending->message.Result;
    return true;
}

void TBVMessagePort::DispatchOne()
{
    std::shared_ptr<TPending> pending;
    TBVActionComponent* owner = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return;
        pending = queue_.front();
        queue_.pop_front();
        if (pending->state != TState::Queued || !owner_)
            return;
        pending->state = TState::Running;
        owner = owner_;
    }
    // The sender waits while its message runs; the record is not shared with
    // it until Done is published under the lock.
    TBVMessage m = pending->message;
    owner->WndProc(m);
    if (pending->sent) {
        std::lock_guard lock(mutex_);
        pending->message.Result = m.Result;
        pending->state = TState::Done;
        done_.notify_all();
    }
}

void TBVMessagePort::Close()
{
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
    receiver_ = nullptr;
    for (const auto& p : queue_) {
        if (p->state == TState::Queued)
            p->state = TState::Abandoned;
    }
    queue_.clear();
    done_.notify_all();
}

// ---------------------------------------------------------------------------
// TBVActionComponent

TBVActionComponent::TBVActionComponent(QObject* owner)
    : TCustomBVActionList(owner)
    , port_(new TBVMessagePort(this))
{
    receiver_ = new TBVMessageReceiver(port_.get());
    std::lock_guard lock(port_->mutex_);
    port_->receiver_ = receiver_;
}

TBVActionComponent::~TBVActionComponent()
{
    CloseMessagePort();
}

void TBVActionComponent::CloseMessagePort()
{
    port_->Close();
    delete receiver_;
    receiver_ = nullptr;
}

void TBVActionComponent::Initialize()
{
    CreateActions();
    InitActions();
    BindActions();
}

void TBVActionComponent::WndProc(TBVMessage& message)
{
    message.Result = 0;
}
