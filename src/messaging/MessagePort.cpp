#include "messaging/MessagePort.h"

#include "base/UiWake.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>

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

TBVMessagePort::TBVMessagePort(TBVMessageHandler* handler)
    : owner_(handler)
{
}

std::shared_ptr<TBVMessagePort> TBVMessagePort::Open(TBVMessageHandler* handler)
{
    std::shared_ptr<TBVMessagePort> port(new TBVMessagePort(handler));
    auto* receiver = new TBVMessageReceiver(port.get());
    std::lock_guard lock(port->mutex_);
    port->receiver_ = receiver;
    return port;
}

TBVMessagePort::~TBVMessagePort()
{
    // A port never closed: its receiver goes with the event loop's next turn.
    if (receiver_)
        receiver_->deleteLater();
}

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
    {
        // Under the lock so that the receiver cannot be destroyed meanwhile.
        std::lock_guard lock(mutex_);
        if (!receiver_)
            return false;
        queue_.push_back(pending);
        QCoreApplication::postEvent(receiver_, new QEvent(static_cast<QEvent::Type>(MessageEventType())));
    }
    // A user-interface thread waiting for the graph handles it at once.
    TUiWake::Notify();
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
    TBVMessageHandler* direct = nullptr;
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
    TBVMessageHandler* owner = nullptr;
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
    QObject* receiver;
    {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
        receiver = receiver_;
        receiver_ = nullptr;
        for (const auto& p : queue_) {
            if (p->state == TState::Queued)
                p->state = TState::Abandoned;
        }
        queue_.clear();
        done_.notify_all();
    }
    delete receiver;
}
