// The graph manager on the fake graph: rates, the bounded state wait, state
// events only on success, completion, the order of destruction.
#include "media/GrapheMan.h"
#include "support/EventLoop.h"
#include "support/FakeGraph.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The fake graph with its state polls recorded, a transition that can be
// made to fail, and hooks on stop and filter removal.
class ScriptedGraph : public FakeGraph {
public:
    using FakeGraph::FakeGraph;
    // Copies the log out when the manager destroys the graph, so a test can still read what was
    // done to it after the destruction.
    ~ScriptedGraph() override
    {
        if (journal)
            *journal = Log;
    }
    // Records each timeout and runs the poll hook, then bends the real answer: failTransition
    // turns it into a failure out of transition, and settled can end an endless transition.
    TGraphStateQuery GetState(int timeoutMs) override
    {
        polls.push_back(timeoutMs);
        if (onPoll)
            onPoll();
        TGraphStateQuery q = FakeGraph::GetState(timeoutMs);
        if (failTransition) {
            q.Intermediate = false;
            q.Failed = true;
        }
        if (settled && settled())
            q.Intermediate = false;
        last = q;
        return q;
    }
    // The hook runs before the graph really stops, so it sees the state just before the stop.
    bool Stop() override
    {
        if (onStop)
            onStop();
        return FakeGraph::Stop();
    }
    // Runs its hook before each removal, so the first call marks the moment removals begin.
    bool RemoveFilter(const TFilterPtr& filter) override
    {
        if (onRemove)
            onRemove();
        return FakeGraph::RemoveFilter(filter);
    }

    // The timeout of each state query, in order.
    std::vector<int> polls;
    TGraphStateQuery last;  // the last answer
    bool failTransition = false;
    // Ends a transition kept up by SetTransitionPolls(-1) once it holds.
    std::function<bool()> settled;
    // Where the destructor copies the log, if set.
    QStringList* journal = nullptr;
    // Optional hooks; an unset one is skipped.
    std::function<void()> onStop, onRemove, onPoll;
};

// Counts the messages it handles.
class Recorder : public TBVActionComponent {
public:
    // Counts first and then runs the hook, so the hook already sees the message it handles
    // counted.
    void WndProc(TBVMessage& m) override
    {
        ++count;
        if (onMessage)
            onMessage(m);
    }
    std::atomic<int> count{0};
    std::function<void(const TBVMessage&)> onMessage;
};

class GraphManFake : public ::testing::Test {
protected:
    // The factory keeps a raw pointer to the graph it makes; the manager owns the graph, so the
    // pointer is only valid while the manager lives.
    void SetUp() override
    {
        manager = std::make_unique<TGrapheMan>(nullptr, [this] {
            auto g = std::make_unique<ScriptedGraph>(platform);
            graph = g.get();
            return std::unique_ptr<IFilterGraph>(std::move(g));
        });
        ASSERT_EQ(manager->FilterGraph(), graph);
        manager->OnStateChange = [this](TGrapheManState s) { states.push_back(s); };
        manager->OnVitesseRapide = [this](bool on) { speeds.push_back(on); };
    }

    FakePlatform platform;
    ScriptedGraph* graph = nullptr;
    std::unique_ptr<TGrapheMan> manager;
    std::vector<TGrapheManState> states;
    std::vector<bool> speeds;
};

TEST_F(GraphManFake, StartsStoppedWithNothingAttached)
{
    EXPECT_FALSE(manager->Fast);
    EXPECT_FALSE(manager->EndReached);
    EXPECT_FALSE(manager->GraphEdit());
    EXPECT_TRUE(manager->VideoSources.isEmpty());
    EXPECT_TRUE(manager->AudioSources.isEmpty());
    EXPECT_TRUE(manager->SubtitleSources.isEmpty());
    EXPECT_EQ(manager->State(), TGrapheState::Stopped);
    EXPECT_TRUE(graph->Log.isEmpty());
}

TEST_F(GraphManFake, TheEndMarkAndTheInspectionSwitchLeaveTheGraphAloneAndOutliveStateChanges)
{
    // Marking the end and switching inspection on neither touch the graph nor raise a state event.
    ASSERT_TRUE(manager->Play());
    graph->Log.clear();
    states.clear();
    manager->SetGraphEdit(true);
    manager->MarkEnd();
    EXPECT_TRUE(graph->Log.isEmpty());
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(manager->State(), TGrapheState::Running);
    // Only the navigation manager's reset clears the mark.
    ASSERT_TRUE(manager->Pause());
    ASSERT_TRUE(manager->Stop());
    ASSERT_TRUE(manager->Play());
    EXPECT_TRUE(manager->EndReached);
    EXPECT_TRUE(manager->GraphEdit());
    manager->SetGraphEdit(false);
    EXPECT_FALSE(manager->GraphEdit());
    // Play after Stop sets the normal rate and then runs.
    EXPECT_EQ(graph->Log, QStringList({"Pause", "Stop", "SetRate 1", "Run"}));
    EXPECT_EQ(states, std::vector<TGrapheManState>({gmPaused, gmStopped, gmPlaying}));
}

TEST_F(GraphManFake, PlaySetsTheNormalRateThenTheFastOne)
{
    struct Case {
        bool fast;
        QStringList log;
        double rate;
    };
    // Play always sets rate 1 first and adds rate 4 only when Fast is on, before Run.
    const Case cases[] = {
        {false, {"SetRate 1", "Run"}, 1.0},
        {true, {"SetRate 1", "SetRate 4", "Run"}, 4.0},
    };
    for (const Case& c : cases) {
        graph->Log.clear();
        states.clear();
        manager->Fast = c.fast;
        ASSERT_TRUE(manager->Play());
        EXPECT_EQ(graph->Log, c.log);
        EXPECT_EQ(graph->Rate(), c.rate);
        EXPECT_EQ(states, std::vector<TGrapheManState>{gmPlaying});
        EXPECT_EQ(manager->State(), TGrapheState::Running);
    }
}

TEST_F(GraphManFake, SpeedChangesKeepTheGraphRunning)
{
    manager->Fast = true;
    ASSERT_TRUE(manager->Play());
    ASSERT_EQ(graph->Rate(), 4.0);
    graph->Log.clear();
    states.clear();

    // The log is not cleared between the two calls, so FastSpeed adds one SetRate 4; neither
    // change raises a state event, only the speed event.
    manager->NormalSpeed();
    EXPECT_FALSE(manager->Fast);
    EXPECT_EQ(graph->Rate(), 1.0);
    EXPECT_EQ(graph->Log, QStringList({"SetRate 1"}));
    EXPECT_EQ(manager->State(), TGrapheState::Running);

    manager->FastSpeed();
    EXPECT_TRUE(manager->Fast);
    EXPECT_EQ(graph->Rate(), 4.0);
    EXPECT_EQ(graph->Log, QStringList({"SetRate 1", "SetRate 4"}));
    EXPECT_EQ(manager->State(), TGrapheState::Running);

    EXPECT_EQ(speeds, std::vector<bool>({false, true}));
    EXPECT_TRUE(states.empty());
}

TEST_F(GraphManFake, AGraphThatStaysInTransitionEndsTheWaitAfterAboutThreeSeconds)
{
    // A negative count keeps the graph in transition forever, so only the bound can end the wait,
    // and Play still reports success.
    graph->SetTransitionPolls(-1);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(manager->Play());
    EXPECT_GE(t.elapsed(), TGrapheMan::kStateWaitBoundMs);
    EXPECT_TRUE(graph->last.Intermediate);
    // The graph is asked without blocking, never faster than once per slice
    // when nothing wakes the wait.
    ASSERT_FALSE(graph->polls.empty());
    EXPECT_EQ(graph->polls, std::vector<int>(graph->polls.size(), 0));
    // With polls no more often than once per slice, a wait of kStateWaitBoundMs gives at most
    // kStateWaitBoundMs / kStateWaitSliceMs polls, plus the first one.
    EXPECT_LE(graph->polls.size(), size_t(TGrapheMan::kStateWaitBoundMs / TGrapheMan::kStateWaitSliceMs) + 1);
    EXPECT_EQ(states, std::vector<TGrapheManState>{gmPlaying});

    graph->polls.clear();
    t.restart();
    ASSERT_TRUE(manager->Pause());
    EXPECT_GE(t.elapsed(), TGrapheMan::kStateWaitBoundMs);
    EXPECT_EQ(states, std::vector<TGrapheManState>({gmPlaying, gmPaused}));
}

TEST_F(GraphManFake, TheWaitEndsAtTheFirstAnswerOutOfTransition)
{
    struct Case {
        int transitionPolls;
        size_t polls;
    };
    // With n answers still in transition the wait makes n + 1 polls: for example 5 in transition
    // plus the one that settles makes 6.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{5, 6}}) {
        graph->SetTransitionPolls(c.transitionPolls);
        graph->polls.clear();
        ASSERT_TRUE(manager->Pause());
        EXPECT_EQ(graph->polls.size(), c.polls) << c.transitionPolls;
        graph->polls.clear();
        ASSERT_TRUE(manager->Play());
        EXPECT_EQ(graph->polls.size(), c.polls) << c.transitionPolls;
    }
    // Stop does not wait.
    graph->polls.clear();
    ASSERT_TRUE(manager->Stop());
    EXPECT_TRUE(graph->polls.empty());
}

TEST_F(GraphManFake, StateEventsOnlyOnSuccess)
{
    // A refused run or pause fails at once, with no poll and no state event.
    graph->FailRun(true);
    EXPECT_FALSE(manager->Play());
    EXPECT_TRUE(graph->polls.empty());
    graph->FailPause(true);
    EXPECT_FALSE(manager->Pause());
    EXPECT_TRUE(states.empty());

    // A request accepted but a transition that fails while waited for.
    graph->FailRun(false);
    graph->FailPause(false);
    graph->failTransition = true;
    // The request is accepted, but the failure reported while waiting makes both calls fail
    // without any event.
    EXPECT_FALSE(manager->Play());
    EXPECT_FALSE(manager->Pause());
    EXPECT_TRUE(states.empty());

    // Stop does not wait for the state, so the scripted failure does not affect it.
    EXPECT_TRUE(manager->Stop());
    EXPECT_EQ(states, std::vector<TGrapheManState>{gmStopped});
}

TEST_F(GraphManFake, SentMessagesAreHandledWhileTheStateIsAwaited)
{
    // A streaming thread that waits for the user-interface thread must not
    // hold up the wait (the graph would never pre-roll), nor wait long: a
    // pre-roll or a precise seek sends several messages in a row.
    Recorder receiver;
    constexpr int kSends = 10;
    bool waiting = false;
    int handledWhileWaiting = 0;
    // Counts only messages handled while Pause is still waiting and after its first poll.
    receiver.onMessage = [&](const TBVMessage&) { handledWhileWaiting += waiting && !graph->polls.empty(); };
    // The graph pre-rolls once the streaming thread's messages were handled;
    // that thread starts sending at the first poll of the wait.
    graph->SetTransitionPolls(-1);
    // The endless transition ends only once all ten messages were handled, so Pause can end by the
    // graph's answer only if it handles them during the wait.
    graph->settled = [&] { return receiver.count.load() == kSends; };
    std::atomic<int> sent{0};
    std::thread streaming;
    // The streaming thread is started at the first poll and only once; later polls find it
    // joinable and return.
    graph->onPoll = [&] {
        if (streaming.joinable())
            return;
        streaming = std::thread([&] {
            for (int i = 0; i < kSends; ++i)
                if (receiver.SendMessage(9248, i, 0))
                    ++sent;
        });
    };
    waiting = true;
    const bool paused = manager->Pause();
    waiting = false;
    // The thread must exist, which shows the wait polled at least once.
    ASSERT_TRUE(streaming.joinable());
    // Whatever is left (a wait that gave up) is handled before the thread is joined.
    EXPECT_TRUE(WaitUntil([&] { return sent.load() == kSends; }, kEventWaitMs));
    streaming.join();
    EXPECT_TRUE(paused);
    EXPECT_EQ(receiver.count.load(), kSends);
    EXPECT_EQ(handledWhileWaiting, kSends);
    // The wait ended at the graph's answer, not at its bound; the graph was
    // never asked in a blocking way, so a message sent to this thread was
    // handled as soon as it came.
    EXPECT_FALSE(graph->last.Intermediate);
    EXPECT_EQ(graph->polls, std::vector<int>(graph->polls.size(), 0));
    graph->settled = nullptr;
    graph->onPoll = nullptr;
}

TEST_F(GraphManFake, CompletionRaisesOnGraphCompleted)
{
    // Each completion of the graph raises the event once, and only while a handler is set.
    int completed = 0;
    manager->OnGraphCompleted = [&] { ++completed; };
    graph->SimulateCompletion();
    EXPECT_EQ(completed, 1);
    manager->OnGraphCompleted = nullptr;
    graph->SimulateCompletion();  // no handler: nothing happens
    EXPECT_EQ(completed, 1);
}

TEST_F(GraphManFake, DamageReportsAreRaisedAndTheFirstIsKeptUntilCleared)
{
    std::vector<std::pair<TMediaTime, QString>> raised;
    // Every damage report is raised, but only the first one's position and text are kept until
    // ClearDamage.
    manager->OnDamagedData = [&](TMediaTime position, const QString& message) { raised.emplace_back(position, message); };
    EXPECT_FALSE(manager->Damaged);
    graph->SimulateDamage(100'000'000, QStringLiteral("splitter: the streams stop"));
    graph->SimulateDamage(150'000'000, QStringLiteral("decoder: cannot decode"));
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[1], std::make_pair(TMediaTime(150'000'000), QStringLiteral("decoder: cannot decode")));
    EXPECT_TRUE(manager->Damaged);
    EXPECT_EQ(manager->DamagePosition, 100'000'000);
    EXPECT_EQ(manager->DamageText, QStringLiteral("splitter: the streams stop"));

    manager->ClearDamage();
    EXPECT_FALSE(manager->Damaged);
    // After ClearDamage the next report is kept again.
    graph->SimulateDamage(20'000'000, QStringLiteral("again"));
    EXPECT_EQ(manager->DamagePosition, 20'000'000);
    EXPECT_EQ(manager->DamageText, QStringLiteral("again"));
    manager->OnDamagedData = nullptr;
}

TEST_F(GraphManFake, DestructionStopsRunsPendingMessagesThenRemovesEveryFilter)
{
    // Three named filters are added in order; the final removals must follow that same order.
    for (const char* name : {"Source", "Tap", "Renderer"}) {
        TFilterPtr f = platform.Make(FakeDef::PassThrough(QString::fromLatin1(name)));
        ASSERT_EQ(graph->AddFilter(f, QString::fromLatin1(name)), TAddFilterResult::Ok);
    }
    ASSERT_TRUE(manager->Play());
    Recorder receiver;
    // One message left pending before destruction; its count tells when it was handled.
    ASSERT_TRUE(receiver.PostMessage(9226));
    int atStop = -1, atFirstRemoval = -1;
    graph->onStop = [&] { atStop = receiver.count.load(); };
    graph->onRemove = [&] {
        if (atFirstRemoval < 0)
            atFirstRemoval = receiver.count.load();
    };
    QStringList journal;
    graph->journal = &journal;
    manager.reset();

    // Not yet handled at Stop, handled before the first removal: the manager stops, then runs
    // pending messages, then removes the filters.
    EXPECT_EQ(atStop, 0);
    EXPECT_EQ(atFirstRemoval, 1);
    ASSERT_GE(journal.size(), 4);
    EXPECT_EQ(journal.mid(journal.size() - 4),
              QStringList({"Stop", "RemoveFilter Source", "RemoveFilter Tap", "RemoveFilter Renderer"}));
}

TEST(GraphManNoGraph, AManagerWithoutGraphFailsEveryRequest)
{
    // A factory that gives no graph leaves the manager uninitialized; every state request fails
    // without an event, while FastSpeed still sets the flag.
    TGrapheMan manager(nullptr, [] { return std::unique_ptr<IFilterGraph>(); });
    int events = 0;
    manager.OnStateChange = [&](TGrapheManState) { ++events; };
    EXPECT_EQ(manager.FilterGraph(), nullptr);
    EXPECT_EQ(manager.State(), TGrapheState::Uninitialized);
    EXPECT_FALSE(manager.Play());
    EXPECT_FALSE(manager.Pause());
    EXPECT_FALSE(manager.Stop());
    manager.FastSpeed();
    EXPECT_TRUE(manager.Fast);
    EXPECT_EQ(events, 0);
}

}  // namespace
