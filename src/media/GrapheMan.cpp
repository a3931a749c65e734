#include "media/GrapheMan.h"

#include "base/UiWake.h"
#include "platform/FilterGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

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
    // The graph is asked without blocking; between asks this thread runs its
    // pending messages (a frame notifier sends its frame duration and the
    // position texts and waits for them to be handled) and sleeps until
    // another thread gives it something to do, or for one slice at most.
    QElapsedTimer clock;
    clock.start();
    std::uint64_t seen = TUiWake::Generation();
    TGraphStateQuery q = graph_->GetState(0);
    while (q.Intermediate && !q.Failed && clock.elapsed() < kStateWaitBoundMs) {
        ProcessPendingMessages();
        TUiWake::WaitPast(seen, kStateWaitSliceMs * 1000);
        seen = TUiWake::Generation();
        q = graph_->GetState(0);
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
