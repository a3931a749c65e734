/*
 * Polls GetState once, then again while the answer stays intermediate, up to `attempts` polls in
 * all, calling idle and sleeping before each repeat.
 */
#include "platform/FilterGraph.h"

#include <QThread>

TGraphStateQuery IFilterGraph::WaitForState(int attempts, int pollMs, int sleepMs, const std::function<void()>& idle)
{
    TGraphStateQuery q = GetState(pollMs);
    for (int i = 1; i < attempts && q.Intermediate; ++i) {
        if (idle)
            idle();
        if (sleepMs > 0)
            QThread::msleep(unsigned(sleepMs));
        q = GetState(pollMs);
    }
    return q;
}
