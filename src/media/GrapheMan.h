#pragma once
// The graph manager: owns one filter graph of the graph layer and runs it
// (play, pause and stop with a bounded wait for the state change, playback
// rate, completion). The navigation manager derives from it through TDVMan;
// the media factory makes a throw-away one for each file probe.
//
// Everything runs on the user-interface thread. Completion reaches the
// manager through the graph's callback on that thread; the taps' messages
// through the manager's message port (TBVActionComponent).
//
// The manager defines no actions. A manager class that does (the navigation
// manager) calls Initialize() at the end of its own construction.
#include "actions/BVActionList.h"
#include "platform/FilterGraph.h"

#include <QList>

#include <functional>
#include <memory>

// A source or device of the media tree attached to a graph.
class TGraphChunk;

enum TGrapheManState { gmStopped, gmPaused, gmPlaying };

// State of the platform graph as State() reports it.
enum class TGrapheState { Uninitialized, Stopped, Paused, Running };

// Makes the graph a manager owns: the program's GStreamer graph, or a fake
// one in logic tests.
using TGraphFactory = std::function<std::unique_ptr<IFilterGraph>()>;

class TGrapheMan : public TBVActionComponent {
    Q_OBJECT
public:
    // Attempts, poll time-out and pause of the state wait after run and pause
    // (at most about three seconds).
    static constexpr int kStateWaitAttempts = 60;
    static constexpr int kStateWaitTimeoutMs = 40;
    static constexpr int kStateWaitSleepMs = 10;
    // The wait's bound: the attempts, their time-outs and the pauses between
    // them.
    static constexpr int kStateWaitBoundMs =
        kStateWaitAttempts * kStateWaitTimeoutMs + (kStateWaitAttempts - 1) * kStateWaitSleepMs;
    // Longest sleep of the wait between two asks when nothing wakes it.
    static constexpr int kStateWaitSliceMs = 2;

    static constexpr double kNormalRate = 1.0;
    static constexpr double kFastRate = 4.0;

    // The graph comes from `factory`; without one, from the GStreamer graph
    // layer (gst_init must have been called). Create on the user-interface
    // thread.
    explicit TGrapheMan(QObject* owner = nullptr, TGraphFactory factory = {});
    // Stops the graph, lets pending messages run, removes every filter and
    // frees the graph.
    ~TGrapheMan() override;

    // The GStreamer graph layer's factory.
    static TGraphFactory DefaultGraphFactory();
    // The factory this manager's graph came from (for a probe manager that
    // must work on the same kind of graph).
    const TGraphFactory& GraphFactory() const { return factory_; }

    // The graph, present for the manager's whole life.
    IFilterGraph* FilterGraph() const { return graph_.get(); }

    // The sources currently attached to this graph (the media tree adds and
    // removes them; the manager does not own them).
    QList<TGraphChunk*> VideoSources;
    QList<TGraphChunk*> AudioSources;
    QList<TGraphChunk*> SubtitleSources;

    // Playback at four times the normal rate.
    bool Fast = false;
    // Set by MarkEnd; the navigation manager clears it when it resets.
    bool EndReached = false;

    // Registration of the graph for external inspection tools. There is no
    // such registry here: the value is only kept.
    bool GraphEdit() const { return graphEdit_; }
    void SetGraphEdit(bool on) { graphEdit_ = on; }

    // Raised after a successful state change.
    std::function<void(TGrapheManState)> OnStateChange;
    // Raised by FastSpeed (true) and NormalSpeed (false).
    std::function<void(bool isTrue)> OnVitesseRapide;
    // Raised on the user-interface thread when the stream ended.
    std::function<void()> OnGraphCompleted;

    // Damaged data met while streaming (the graph's report: see
    // IFilterGraph::OnDamaged). The first report since ClearDamage() is
    // kept; each one is raised.
    bool Damaged = false;
    TMediaTime DamagePosition = 0;
    QString DamageText;
    void ClearDamage();
    std::function<void(TMediaTime position, const QString& message)> OnDamagedData;

    // Rate 1.0, then 4.0 when Fast; run; wait for the state. True when the
    // run succeeded (the request, and the transition unless it failed while
    // waiting); then OnStateChange(gmPlaying). A graph still in transition
    // after the wait counts as running.
    virtual bool Play();
    // Pause; wait for the state; on success OnStateChange(gmPaused).
    virtual bool Pause();
    // Stop (synchronous); on success OnStateChange(gmStopped).
    virtual bool Stop();
    // Fast := false, OnVitesseRapide(false), rate 1.0 (without stopping).
    virtual void NormalSpeed();
    // Fast := true, OnVitesseRapide(true), rate 4.0 (without stopping).
    virtual void FastSpeed();
    // EndReached := true.
    virtual void MarkEnd();

    // The graph's state (the state being reached while in transition).
    TGrapheState State() const;

    // The bounded state wait (kStateWaitBoundMs, about three seconds),
    // stopping as soon as the answer is not "in transition". The graph is
    // asked without blocking, and pending messages run between asks; in
    // between, the wait sleeps until a message comes for this thread or the
    // graph reports a state (TUiWake), at most kStateWaitSliceMs, so that a
    // streaming thread waiting in a sent message (frame duration, position
    // text, seek reached) is answered at once. Returns the last answer.
    TGraphStateQuery WaitForState();

    // Lets the messages already queued for the user-interface thread run
    // (user input excluded).
    static void ProcessPendingMessages();

protected:
    // The graph's completion callback (user-interface thread).
    virtual void GraphCompleted();
    // The graph's report of damaged data (user-interface thread).
    virtual void DataDamaged(TMediaTime position, const QString& message);

private:
    TGraphFactory factory_;
    std::unique_ptr<IFilterGraph> graph_;
    bool graphEdit_ = false;
};
