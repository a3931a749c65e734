#include "media/GrapheMan.h"

#include "platform/FilterGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

TGraphFactory TGrapheMan::DefaultGraphFactory()
{
    return [] { return GraphPlatform().CreateGraph(); };
}

TGrapheMan::TGrapheMan(QObject* owner, TGraphFactory factory)
    : TBVActionComponent(owner)
    , factory_(factory ? std::move(factory) : DefaultGraphFactory())
{
    graph_ = factory_();
    if (graph_) {
        graph_->OnCompleted = [this] { GraphCompleted(); };
        graph_->OnDamaged = [this](TMediaTime position, const QString& message) { DataDamaged(position, message); };
    }
}

TGrapheMan::~TGrapheMan()
{
    if (!graph_)
        return;
    // No callback may reach this object any more.
    graph_->OnCompleted = nullptr;
    graph_->OnError = nullptr;
    graph_->OnDamaged = nullptr;
    graph_->OnStreamingInterrupt = nullptr;
    graph_->Stop();
    ProcessPendingMessages();
    for (const TFilterPtr& f : graph_->Filters())
        graph_->RemoveFilter(f);
    graph_.reset();
}

void TGrapheMan::ProcessPendingMessages()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TGraphStateQuery TGrapheMan::WaitForState()
{
    if (!graph_)
        return TGraphStateQuery{TGraphState::Stopped, false, true};
    // Short polls: the transition often needs this thread (a frame notifier
    // sends its frame duration and the position texts and waits for them to
    // be handled), and a long poll would hold the streaming thread that long.
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer poll;
    poll.start();
    TGraphStateQuery q = graph_->GetState(kStateWaitSliceMs);
    while (q.Intermediate && !q.Failed && clock.elapsed() < kStateWaitBoundMs) {
        ProcessPendingMessages();
        // A graph that answers at once is not asked again before the slice
        // has passed.
        const qint64 left = kStateWaitSliceMs * 1000 - poll.nsecsElapsed() / 1000;
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left));
        poll.restart();
        q = graph_->GetState(kStateWaitSliceMs);
    }
    return q;
}

bool TGrapheMan::Play()
{
    if (!graph_)
        return false;
    graph_->SetRate(kNormalRate);
    if (Fast)
        graph_->SetRate(kFastRate);
    bool ok = graph_->Run();
    // A transition that failed while we waited is a failed run; one still in
    // progress after the wait counts as running.
    if (ok && WaitForState().Failed)
        ok = false;
    if (ok && OnStateChange)
        OnStateChange(gmPlaying);
    return ok;
}

bool TGrapheMan::Pause()
{
    if (!graph_)
        return false;
    bool ok = graph_->Pause();
    if (ok && WaitForState().Failed)
        ok = false;
    if (ok && OnStateChange)
        OnStateChange(gmPaused);
    return ok;
}

bool TGrapheMan::Stop()
{
    if (!graph_)
        return false;
    const bool ok = graph_->Stop();
    if (ok && OnStateChange)
        OnStateChange(gmStopped);
    return ok;
}

void TGrapheMan::NormalSpeed()
{
    Fast = false;
    if (OnVitesseRapide)
        OnVitesseRapide(false);
    if (graph_)
        graph_->SetRate(kNormalRate);
}

void TGrapheMan::FastSpeed()
{
    Fast = true;
    if (OnVitesseRapide)
        OnVitesseRapide(true);
    if (graph_)
        graph_->SetRate(kFastRate);
}

void TGrapheMan::MarkEnd()
{
    EndReached = true;
}

TGrapheState TGrapheMan::State() const
{
    if (!graph_)
        return TGrapheState::Uninitialized;
    const TGraphStateQuery q = graph_->GetState(0);
    switch (q.State) {
    case TGraphState::Running:
        return TGrapheState::Running;
    case TGraphState::Paused:
        return TGrapheState::Paused;
    case TGraphState::Stopped:
        break;
    }
    return TGrapheState::Stopped;
}

void TGrapheMan::GraphCompleted()
{
    if (OnGraphCompleted)
        OnGraphCompleted();
}

void TGrapheMan::DataDamaged(TMediaTime position, const QString& message)
{
    if (!Damaged) {
        Damaged = true;
        DamagePosition = position;
        DamageText = message;
    }
    if (OnDamagedData)
        OnDamagedData(position, message);
}

void TGrapheMan::ClearDamage()
{
    Damaged = false;
    DamagePosition = 0;
    DamageText.clear();
}
