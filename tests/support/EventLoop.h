#pragma once
// Waiting in tests for what the event loop delivers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

// Bound of a wait for something that must happen: far beyond what it takes
// on a loaded machine or under a sanitizer, only there to end a run that
// would otherwise hang.
inline constexpr int kEventWaitMs = 30000;

// Runs the event loop until `done` holds or `timeoutMs` passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop until every event posted to this thread before the
// call has been handled: a marker posted now is handled after them.
inline bool RunPostedEvents(int timeoutMs = kEventWaitMs)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return WaitUntil([reached] { return *reached; }, timeoutMs);
}
