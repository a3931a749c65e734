// Manager message port: messages posted and sent from other threads reach
// WndProc on the user-interface thread; a send gives up when stopping.
#include "actions/BVActionList.h"
#include "base/UiWake.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

class RecordingMan : public TBVActionComponent {
public:
    struct Seen {
        int msg;
        intptr_t w;
        intptr_t l;
        bool onUiThread;
    };
    std::vector<Seen> seen;  // user-interface thread only
    std::function<void(TBVMessage&)> onMessage;

    void WndProc(TBVMessage& m) override
    {
        seen.push_back({m.Msg, m.WParam, m.LParam, QThread::currentThread() == qApp->thread()});
        if (onMessage)
            onMessage(m);
    }
};

// Handles pending events until `done` holds or the time runs out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kEventWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Holds back the ports' wake-up events (the user event types) while it
// exists, so that a test sees a message queued and still unhandled.
class HeldWakeUps : public QObject {
public:
    HeldWakeUps() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldWakeUps() override { Release(); }

    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (e->type() < QEvent::User || e->type() > QEvent::MaxUser)
            return false;
        held_.push_back({receiver, e->type()});
        return true;
    }
    int Count() const { return int(held_.size()); }
    // Lets the held wake-ups go to their receivers that still exist.
    void Release()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const auto& [receiver, type] : held_)
            if (receiver)
                QCoreApplication::postEvent(receiver, new QEvent(type));
        held_.clear();
    }

private:
    std::vector<std::pair<QPointer<QObject>, QEvent::Type>> held_;
};

// The user-interface thread waiting for the graph sleeps until it has
// something to do: a message posted or sent to it from another thread wakes
// it.
TEST(MessagePortWake, AMessageFromAnotherThreadWakesTheWaitingUserInterfaceThread)
{
    RecordingMan man;
    const std::shared_ptr<TBVMessagePort> port = TBVMessagePort::Open(&man);
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "sent" : "posted");
        const std::size_t before = man.seen.size();
        const std::uint64_t seen = TUiWake::Generation();
        std::thread other([&] {
            if (send)
                port->SendMessage(4711, 1, 2);
            else
                port->PostMessage(4711, 1, 2);
        });
        // Ten seconds would be the time-out: the message ends the wait.
        EXPECT_TRUE(TUiWake::WaitPast(seen, 10'000'000));
        EXPECT_TRUE(PumpUntil([&] { return man.seen.size() == before + 1; }));
        other.join();
    }
    port->Close();
}

}  // namespace

TEST(MessagePort, MessageNumbersAreTheFixedOnes)
{
    const std::pair<int, int> numbers[] = {
        {BVM_IntervalloEnd, 9218}, {BVM_FrameFormat, 9219},  {BVM_AudioFormat, 9220},
        {BVM_FrameData, 9226},     {BVM_DVDatecode, 9228},   {BVM_PositionText, 9242},
        {BVM_RealDate, 9243},      {BVM_ImageNumber, 9245},  {BVM_FileName, 9246},
        {BVM_NavPosition, 9248},   {BVM_FrameDuration, 9249}, {BVM_SeekReached, 9250},
    };
    for (auto [id, n] : numbers)
        EXPECT_EQ(id, n);
}

TEST(MessagePort, PostsFromAThreadArriveInOrderOnTheUiThread)
{
    RecordingMan man;
    constexpr int kCount = 200;
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(man.PostMessage(BVM_FrameDuration, i, -i));
    });
    poster.join();
    EXPECT_TRUE(man.seen.empty());  // nothing runs until the loop turns
    ASSERT_TRUE(PumpUntil([&] { return man.seen.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(man.seen[i].msg, BVM_FrameDuration);
        EXPECT_EQ(man.seen[i].w, i);
        EXPECT_EQ(man.seen[i].l, -i);
        EXPECT_TRUE(man.seen[i].onUiThread);
    }
}

TEST(MessagePort, SendWaitsUntilTheUiThreadHandledIt)
{
    RecordingMan man;
    std::atomic<bool> returned{false};
    bool returnedWhileHandled = true;
    man.onMessage = [&](TBVMessage& m) {
        returnedWhileHandled = returned.load();
        auto* payload = reinterpret_cast<int*>(m.LParam);
        m.Result = *payload * 2;
        *payload = -1;  // the sender's data is still valid while it waits
    };
    std::atomic<bool> ok{false};
    std::atomic<intptr_t> result{0};
    std::atomic<int> payloadAfter{0};
    std::thread sender([&] {
        int payload = 21;
        intptr_t r = 0;
        ok = man.SendMessage(BVM_SeekReached, 7, reinterpret_cast<intptr_t>(&payload), nullptr, &r);
        result = r;
        payloadAfter = payload;
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_FALSE(returnedWhileHandled);  // blocked until the loop handled it
    EXPECT_TRUE(ok.load());
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(payloadAfter.load(), -1);
    ASSERT_EQ(man.seen.size(), 1u);
    EXPECT_EQ(man.seen[0].msg, BVM_SeekReached);
    EXPECT_EQ(man.seen[0].w, 7);
    EXPECT_TRUE(man.seen[0].onUiThread);
}

TEST(MessagePort, SendOnTheUiThreadIsHandledDirectly)
{
    RecordingMan man;
    man.onMessage = [](TBVMessage& m) { m.Result = m.WParam + 1; };
    man.PostMessage(BVM_RealDate, 1, 0);  // queued, handled later
    intptr_t r = 0;
    EXPECT_TRUE(man.SendMessage(BVM_PositionText, 41, 0, nullptr, &r));
    EXPECT_EQ(r, 42);
    ASSERT_EQ(man.seen.size(), 1u);
    EXPECT_EQ(man.seen[0].msg, BVM_PositionText);
    ASSERT_TRUE(PumpUntil([&] { return man.seen.size() == 2; }));
    EXPECT_EQ(man.seen[1].msg, BVM_RealDate);
}

TEST(MessagePort, SendGivesUpWhenStoppingAndIsNeverHandled)
{
    RecordingMan man;
    std::atomic<bool> stopping{false};
    HeldWakeUps hold;
    auto sent = std::async(std::launch::async, [&] {
        int payload = 5;
        return man.SendMessage(BVM_NavPosition, 0, reinterpret_cast<intptr_t>(&payload), &stopping);
    });
    // The message is queued; the user-interface thread, busy stopping, does
    // not handle it.
    ASSERT_TRUE(PumpUntil([&] { return hold.Count() == 1; }));
    EXPECT_EQ(sent.wait_for(0ms), std::future_status::timeout);
    stopping = true;
    ASSERT_EQ(sent.wait_for(std::chrono::milliseconds(kEventWaitMs)), std::future_status::ready);
    EXPECT_FALSE(sent.get());

    // The abandoned message must not run later, when its wake-up is handled:
    // its data is gone.
    hold.Release();
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_TRUE(man.seen.empty());

    // Already stopping: returns at once.
    std::thread late([&] { EXPECT_FALSE(man.SendMessage(BVM_NavPosition, 0, 0, &stopping)); });
    late.join();
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_TRUE(man.seen.empty());
}

TEST(MessagePort, PendingSendGivesUpWhenTheManagerGoes)
{
    auto man = std::make_unique<RecordingMan>();
    std::shared_ptr<TBVMessagePort> port = man->MessagePort();
    HeldWakeUps hold;
    auto sent = std::async(std::launch::async, [port] { return port->SendMessage(BVM_DVDatecode, 1, 2); });
    ASSERT_TRUE(PumpUntil([&] { return hold.Count() == 1; }));
    EXPECT_EQ(sent.wait_for(0ms), std::future_status::timeout);
    man.reset();
    ASSERT_EQ(sent.wait_for(std::chrono::milliseconds(kEventWaitMs)), std::future_status::ready);
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(port->IsOpen());
    std::thread after([port] {
        EXPECT_FALSE(port->PostMessage(BVM_FrameDuration, 0, 0));
        EXPECT_FALSE(port->SendMessage(BVM_SeekReached, 0, 0));
    });
    after.join();
    QCoreApplication::processEvents();
}

TEST(MessagePort, ManyThreadsPostingAndSending)
{
    RecordingMan man;
    std::atomic<int> sentHandled{0};
    man.onMessage = [&](TBVMessage& m) {
        if (m.Msg == BVM_PositionText) {
            ++*reinterpret_cast<int*>(m.LParam);
            m.Result = 1;
        }
    };
    constexpr int kThreads = 3;
    constexpr int kEach = 150;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int counter = 0;
            for (int i = 0; i < kEach; ++i) {
                man.PostMessage(BVM_FrameDuration, t, i);
                intptr_t r = 0;
                if (man.SendMessage(BVM_PositionText, t, reinterpret_cast<intptr_t>(&counter), nullptr, &r)
                    && r == 1)
                    ++sentHandled;
            }
            EXPECT_EQ(counter, kEach);
            --running;
        });
    }
    ASSERT_TRUE(PumpUntil([&] { return running.load() == 0; }, 20000));
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(PumpUntil([&] { return man.seen.size() == size_t(2 * kThreads * kEach); }));
    EXPECT_EQ(sentHandled.load(), kThreads * kEach);
    // Per thread, its posts arrive in order.
    std::vector<intptr_t> next(kThreads, 0);
    for (const auto& s : man.seen) {
        if (s.msg != BVM_FrameDuration)
            continue;
        EXPECT_EQ(s.l, next[s.w]);
        next[s.w] = s.l + 1;
    }
}
