#pragma once
// The cross-thread message port: streaming threads post or send numbered
// messages to a handler that runs them on the user-interface thread.
#include "messaging/BVMessages.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// What a port delivers its messages to, on the user-interface thread.
class TBVMessageHandler {
public:
    virtual void WndProc(TBVMessage& message) = 0;

protected:
    ~TBVMessageHandler() = default;
};

// The queue behind a manager's receiver. Held through a shared pointer so that
// a streaming thread may keep it beyond the manager's life: once the manager is
// gone, posting and sending fail.
class TBVMessagePort {
public:
    // Opens a port delivering to `handler`; on the user-interface thread. The
    // handler's owner closes it before the handler goes.
    static std::shared_ptr<TBVMessagePort> Open(TBVMessageHandler* handler);
    ~TBVMessagePort();

    // Queues the message for the manager's WndProc on the user-interface
    // thread. Safe from any thread. False when the manager is gone.
    bool PostMessage(int msg, intptr_t wparam = 0, intptr_t lparam = 0);
    // Runs the manager's WndProc on the user-interface thread and returns when
    // it is done; on that thread itself the message is handled directly. From
    // another thread the wait gives up, returning false without the message
    // being handled, as soon as `stopping` is set (or the manager goes away)
    // before the handling started; once started, it runs to its end.
    bool SendMessage(int msg, intptr_t wparam, intptr_t lparam,
                     const std::atomic<bool>* stopping = nullptr, intptr_t* result = nullptr);
    bool IsOpen() const;
    // Stops delivery: pending sends give up, later posts and sends fail.
    // User-interface thread.
    void Close();

private:
    friend class TBVMessageReceiver;

    enum class TState { Queued, Running, Done, Abandoned };
    struct TPending {
        TBVMessage message;
        bool sent = false;
        TState state = TState::Queued;
    };

    explicit TBVMessagePort(TBVMessageHandler* handler);
    bool Enqueue(const std::shared_ptr<TPending>& pending);
    void DispatchOne();  // user-interface thread
    void Synchronize() const;

    mutable std::mutex mutex_;
    std::condition_variable done_;
    TBVMessageHandler* owner_ = nullptr;
    QObject* receiver_ = nullptr;
    std::deque<std::shared_ptr<TPending>> queue_;
};
