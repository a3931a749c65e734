// Wall-clock figures of the graph layer, the managers, the video sink and
// the probe program, on the tests' media. The tests check what these waits
// lead to (states reached, frames shown, the end reported, errors given);
// how long they take depends on the machine and is measured here instead.
// Each figure is reported with the limit the program is meant to keep to on
// an idle machine; a figure beyond its limit marks its benchmark with an
// error.
//
//   bench_waits [--benchmark_filter=REGEX]
#include "media/FileDevice.h"
#include "media/GrapheMan.h"
#include "media/MediaFactory.h"
#include "media/PrivateFactoryPacks.h"
#include "media/VideoSource.h"
#include "navigation/NavMan.h"
#include "platform/PipelineGraph.h"
#include "support/DVType1Writer.h"
#include "support/EventLoop.h"
#include "support/FakeGraph.h"
#include "support/FrameMark.h"
#include "support/SampleImage.h"
#include "support/TestMedia.h"
#include "support/chain/VideoChain.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef FRAMELIFT_PROBE
#error "FRAMELIFT_PROBE must name the built framelift-probe"
#endif

namespace {

constexpr TMediaTime kSecond = 10'000'000;
// With kSecond at 10,000,000 media-time units, 400,000 units is 0.04 s, one frame at 25 per
// second; frame numbers are turned into positions by multiplying by it, e.g. frame 99 is
// 39,600,000.
constexpr TMediaTime kFrame = 400'000;  // 25 fps

// Created in main before the benchmarks run and deleted after them, so every benchmark can write
// its damaged and cut files here and the directory goes away when the program ends.
QTemporaryDir* workDir = nullptr;

// QElapsedTimer reports nanoseconds; the figures and the manual iteration times are all in
// seconds.
double Seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) * 1e-9;
}

// Reports `value` under `name` with its limits; outside them, the benchmark
// is marked with an error naming the figure.
void Figure(benchmark::State& state, const std::string& name, double value, double low, double high)
{
    // The deque is static and only grows, and push_back on a deque keeps references to earlier
    // elements valid, so every c_str pointer already handed to SkipWithError stays readable until
    // the program ends.
    static std::deque<std::string> messages;  // the library keeps the pointer
    // The counter is set even when the value is in range, so each figure appears in the output
    // whether or not it passes.
    state.counters[name] = value;
    if (value >= low && value <= high)
        return;
    messages.push_back(name + " = " + std::to_string(value) + ", outside [" + std::to_string(low) + ", "
                       + std::to_string(high) + "]");
    state.SkipWithError(messages.back().c_str());
}

// Fail keeps its own message store for the same reason as Figure: the library holds the pointer,
// not a copy.
void Fail(benchmark::State& state, const QString& why)
{
    static std::deque<std::string> messages;
    messages.push_back(why.toStdString());
    state.SkipWithError(messages.back().c_str());
}

// ---------------------------------------------------------------------------
// The graph layer: H.264 file -> MP4 splitter -> decoder -> BGRx appsink.

struct TPlayGraph {
    // A default member initializer runs before the constructor body, so the graph exists when the
    // body builds the filters into it.
    std::unique_ptr<IFilterGraph> Graph = TPipelinePlatform::Instance().CreateGraph();
    TFilterPtr Source, Splitter, Sink;
    bool Ok = false;

    // Builds filesrc, qtdemux and an appsink that accepts only BGRx, with at most two queued
    // buffers and dropping when full; syncSink decides whether the appsink waits on the clock.
    explicit TPlayGraph(bool syncSink = true)
    {
        IFilterGraph& g = *Graph;
        Source = g.Platform().CreateFilter(QStringLiteral("filesrc"));
        Splitter = g.Platform().CreateFilter(QStringLiteral("qtdemux"));
        GstElement* e = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
        g_object_set(e, "caps", caps, "sync", gboolean(syncSink), "max-buffers", 2u, "drop", TRUE, "wait-on-eos", FALSE,
                     nullptr);
        gst_caps_unref(caps);
        Sink = TPipelinePlatform::Instance().FilterForElement(e);
        // The chain stops at the first failed step and Ok stays false; Connect, unlike
        // ConnectDirect, is given the splitter's video output and the appsink input, so it must
        // place whatever lies between them, here the decoder.
        Ok = Source && Splitter && g.LoadFile(Source, TestMedia::Path(TestMedia::Preset::H264Mp4))
            && g.AddFilter(Source, QStringLiteral("Source")) == TAddFilterResult::Ok
            && g.AddFilter(Splitter, QStringLiteral("Splitter")) == TAddFilterResult::Ok
            && g.ConnectDirect(IFilterGraph::PinAt(Source, 0), IFilterGraph::PinAt(Splitter, 0))
            && g.AddFilter(Sink, QStringLiteral("Renderer")) == TAddFilterResult::Ok
            && g.Connect(g.FindPin(Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                         IFilterGraph::PinAt(Sink, 0));
    }
    // In the benchmarks `done` is declared after the TPlayGraph, so it is destroyed first;
    // clearing OnCompleted before Stop keeps a late completion from writing into it.
    ~TPlayGraph()
    {
        Graph->OnCompleted = nullptr;
        Graph->Stop();
    }
    // Waits for the graph's state with the same arguments as the never-ending wait below, passing
    // a callback that processes Qt events so queued work can run while the wait lasts.
    TGraphStateQuery Settle() { return Graph->WaitForState(60, 40, 10, [] { QCoreApplication::processEvents(); }); }
    TMediaTime Position()
    {
        // Stays 0 if GetPosition fails.
        TMediaTime p = 0;
        Graph->GetPosition(p);
        return p;
    }
};

// Six seconds of video at four times the normal rate take about 1.5 s; back
// at the normal rate, the position follows the wall clock.
void BM_GraphRateFourAndBack(benchmark::State& state)
{
    // Each iteration builds a new graph, so one run's state cannot carry into the next.
    for (auto _ : state) {
        TPlayGraph p;
        if (!p.Ok)
            return Fail(state, p.Graph->LastError());
        bool done = false;
        // Completion sets the flag that WaitUntil polls for the end of the file.
        p.Graph->OnCompleted = [&] { done = true; };
        p.Graph->SetRate(1.0);
        p.Graph->SetRate(4.0);
        QElapsedTimer t;
        t.start();
        // The timer starts before Run, so the figure covers starting the pipeline as well as
        // playing it.
        p.Graph->Run();
        p.Settle();
        if (!WaitUntil([&] { return done; }, kEventWaitMs))
            return Fail(state, QStringLiteral("no end at rate 4"));
        const double toTheEnd = Seconds(t);
        state.SetIterationTime(toTheEnd);
        // Six seconds at rate 4 is 1.5 s; the accepted band of 0.9 to 3.5 s leaves room for
        // start-up and a loaded machine.
        Figure(state, "rate4_s", toTheEnd, 0.9, 3.5);

        // Seeks back to the start before the rate goes back to 1, and settles so that the position
        // is sampled in a playing state.
        p.Graph->SetPosition(0, SeekAccurate);
        p.Graph->SetRate(1.0);
        p.Settle();
        const TMediaTime before = p.Position();
        QElapsedTimer wall;
        wall.start();
        // A predicate that never becomes true makes WaitUntil a fixed 1000 ms wait.
        WaitUntil([] { return false; }, 1000);
        const double advanced = double(p.Position() - before);
        // One millisecond is 10,000 media-time units, so the ratio is 1.0 when the position keeps
        // pace with the wall clock: 10,000,000 units in 1000 ms gives 10,000,000 / (1000 × 10,000)
        // = 1.0.
        Figure(state, "rate1_position_per_wall", advanced / (double(wall.elapsed()) * 10'000), 0.6, 1.4);
    }
}

// Without a clock the six seconds play as fast as they decode.
void BM_GraphWithoutClock(benchmark::State& state)
{
    for (auto _ : state) {
        TPlayGraph p;
        if (!p.Ok)
            return Fail(state, p.Graph->LastError());
        bool done = false;
        p.Graph->OnCompleted = [&] { done = true; };
        // With synchronisation off, the end arrives as soon as decoding allows, so only an upper
        // bound of 3 s is checked.
        p.Graph->SetSynchronised(false);
        QElapsedTimer t;
        t.start();
        p.Graph->Run();
        if (!WaitUntil([&] { return done; }, kEventWaitMs))
            return Fail(state, QStringLiteral("no end without clock"));
        state.SetIterationTime(Seconds(t));
        Figure(state, "unsynced_6s_video_s", Seconds(t), 0, 3.0);
    }
}

// A graph that never pre-rolls: the layer's wait of 60 polls of 40 ms gives
// up after about three seconds; stopping it is quick.
void BM_GraphWaitThatNeverEnds(benchmark::State& state)
{
    for (auto _ : state) {
        auto graph = TPipelinePlatform::Instance().CreateGraph();
        TFilterPtr src = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
        graph->LoadFile(src, TestMedia::Path(TestMedia::Preset::H264Mp4));
        graph->AddFilter(src, QStringLiteral("Source"));
        // A valve set to drop discards every buffer, so the synchronised fakesink never receives
        // one to pre-roll on and the state wait can only end at its bound.
        TFilterPtr valve = graph->Platform().CreateFilter(QStringLiteral("valve"));
        g_object_set(TPipelinePlatform::ElementOf(valve), "drop", TRUE, nullptr);
        graph->AddFilter(valve, QStringLiteral("Valve"));
        GstElement* fakesink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(fakesink, "sync", TRUE, nullptr);
        TFilterPtr sink = TPipelinePlatform::Instance().FilterForElement(fakesink);
        graph->AddFilter(sink, QStringLiteral("Sink"));
        graph->ConnectDirect(IFilterGraph::PinAt(src, 0), IFilterGraph::PinAt(valve, 0));
        graph->ConnectDirect(IFilterGraph::PinAt(valve, 1), IFilterGraph::PinAt(sink, 0));
        graph->Run();
        QElapsedTimer t;
        t.start();
        // No event callback is passed here; only the elapsed time matters, and by the comment
        // above 60 polls of 40 ms give about 2.4 s, inside the accepted 2 to 5 s.
        graph->WaitForState(60, 40, 10);
        state.SetIterationTime(Seconds(t));
        Figure(state, "wait_s", Seconds(t), 2.0, 5.0);
        t.restart();
        // Stop is timed on its own to show that leaving a graph stuck in pre-roll is quick.
        graph->Stop();
        Figure(state, "stop_s", Seconds(t), 0, 1.0);
    }
}

// One row per test container: the name shown as the label, the media preset and the splitter
// element used on it.
struct TContainer {
    const char* name;
    TestMedia::Preset preset;
    const char* splitter;
};

// BM_SplitterPins is registered with DenseRange over every index of this table, so adding a row
// adds a benchmark case.
const TContainer kContainers[] = {
    {"Mpeg2Ps", TestMedia::Preset::Mpeg2Ps, "mpegpsdemux"}, {"Mpeg2Ts", TestMedia::Preset::Mpeg2Ts, "tsdemux"},
    {"Mpeg4Avi", TestMedia::Preset::Mpeg4Avi, "avidemux"},  {"MjpegAvi", TestMedia::Preset::MjpegAvi, "avidemux"},
    {"H264Mkv", TestMedia::Preset::H264Mkv, "matroskademux"}, {"DvPalAvi", TestMedia::Preset::DvPalAvi, "avidemux"},
};

// The pins of each container, through its splitter and through the automatic
// source.
void BM_SplitterPins(benchmark::State& state)
{
    // The range argument picks the row; it is always within the table because the registration
    // derives its upper bound from the table's size.
    const TContainer& c = kContainers[state.range(0)];
    state.SetLabel(c.name);
    const QString file = TestMedia::Path(c.preset);
    for (auto _ : state) {
        auto graph = TPipelinePlatform::Instance().CreateGraph();
        QElapsedTimer t;
        // The timed span includes creating both filters and loading the file, not only the
        // connection.
        t.start();
        TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
        TFilterPtr splitter = graph->Platform().CreateFilter(QString::fromLatin1(c.splitter));
        graph->LoadFile(source, file);
        graph->AddFilter(source, QStringLiteral("Source"));
        graph->AddFilter(splitter, QString::fromLatin1(c.splitter));
        if (!graph->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(splitter, 0)))
            return Fail(state, graph->LastError());
        const double splitterSeconds = Seconds(t);
        state.SetIterationTime(splitterSeconds);
        Figure(state, "splitter_s", splitterSeconds, 0, 2.5);
        t.restart();
        // The automatic source gets a second, separate figure with its own timer.
        TFilterPtr autoSource = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        if (!graph->LoadFile(autoSource, file))
            return Fail(state, graph->LastError());
        Figure(state, "automatic_source_s", Seconds(t), 0, 2.5);
    }
}

// Garbage and truncated files fail on the splitter's error.
void BM_DamagedContainers(benchmark::State& state)
{
    // These three files are written once per run of the benchmark, outside the timed loop.
    const QString garbage = workDir->filePath(QStringLiteral("garbage.mp4"));
    const QString truncated = workDir->filePath(QStringLiteral("truncated.mp4"));
    const QString empty = workDir->filePath(QStringLiteral("empty.avi"));
    {
        QFile f(garbage);
        f.open(QIODevice::WriteOnly);
        QByteArray bytes(200000, '\0');
        quint32 x = 12345;
        for (char& b : bytes) {
            // A linear congruential step with unsigned wrap-around; the fixed seed gives the same
            // 200,000 bytes on every run, and the top byte is kept because the low bits of such a
            // generator repeat with short periods.
            x = x * 1103515245u + 12345u;
            b = char(x >> 24);
        }
        f.write(bytes);
        QFile in(TestMedia::Path(TestMedia::Preset::H264Mp4));
        in.open(QIODevice::ReadOnly);
        QFile out(truncated);
        out.open(QIODevice::WriteOnly);
        // Keeps the first third of the H.264 MP4, so the header may be present while most of the
        // data is missing.
        out.write(in.read(in.size() / 3));
        QFile e(empty);
        e.open(QIODevice::WriteOnly);
    }
    // The same garbage file is tried with two splitters; the zero-length file only with the AVI
    // splitter.
    const std::pair<QString, const char*> cases[] = {
        {garbage, "qtdemux"}, {garbage, "avidemux"}, {truncated, "qtdemux"}, {empty, "avidemux"}};
    for (auto _ : state) {
        double worst = 0;
        for (const auto& [file, splitterName] : cases) {
            auto g = TPipelinePlatform::Instance().CreateGraph();
            TFilterPtr source = g->Platform().CreateFilter(QStringLiteral("filesrc"));
            g->LoadFile(source, file);
            g->AddFilter(source, QStringLiteral("Source"));
            TFilterPtr splitter = g->Platform().CreateFilter(QString::fromLatin1(splitterName));
            g->AddFilter(splitter, QString::fromLatin1(splitterName));
            QElapsedTimer t;
            t.start();
            // Whether the connection succeeds is not checked; only the time the splitter takes to
            // give up or succeed counts.
            g->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(splitter, 0));
            worst = std::max(worst, Seconds(t));
        }
        auto g = TPipelinePlatform::Instance().CreateGraph();
        TFilterPtr autoSource = g->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        QElapsedTimer t;
        t.start();
        g->LoadFile(autoSource, garbage);
        // The manual iteration time is the slowest splitter case; the automatic source is reported
        // beside it.
        state.SetIterationTime(worst);
        Figure(state, "worst_splitter_failure_s", worst, 0, 3.0);
        Figure(state, "automatic_source_failure_s", Seconds(t), 0, 3.0);
    }
}

// ---------------------------------------------------------------------------
// The graph manager's bounded state wait, on the fake graph.

// A graph that stays in transition: the wait ends at its bound.
void BM_ManagerWaitBound(benchmark::State& state)
{
    FakePlatform platform;
    FakeGraph* graph = nullptr;
    // The factory stores the graph it makes in `graph`; the next line dereferences it, so the
    // manager must call the factory while it is being constructed.
    TGrapheMan manager(nullptr, [&] {
        auto g = platform.NewGraph();
        graph = g.get();
        return std::unique_ptr<IFilterGraph>(std::move(g));
    });
    // Passing -1 keeps the fake graph in transition, so Play can only return once the manager's
    // bounded wait runs out.
    graph->SetTransitionPolls(-1);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        manager.Play();
        state.SetIterationTime(Seconds(t));
        // The accepted band starts at the bound itself and allows one second beyond it; a wait
        // shorter than the bound means the wait ended early.
        Figure(state, "wait_ms", double(t.elapsed()), TGrapheMan::kStateWaitBoundMs,
               TGrapheMan::kStateWaitBoundMs + 1000);
        manager.Stop();
    }
}

// Ten messages sent from a streaming thread while the state is awaited: each
// waits about one poll, far less than a 40 ms poll time-out.
void BM_SentMessagesDuringTheStateWait(benchmark::State& state)
{
    // A receiver that does nothing, so each send measures only the delivery and not any handling.
    class Receiver : public TBVActionComponent {
    public:
        void WndProc(TBVMessage&) override {}
    };
    FakePlatform platform;
    FakeGraph* graph = nullptr;
    TGrapheMan manager(nullptr, [&] {
        auto g = platform.NewGraph();
        graph = g.get();
        return std::unique_ptr<IFilterGraph>(std::move(g));
    });
    graph->SetTransitionPolls(-1);
    Receiver receiver;
    constexpr int kSends = 10;
    for (auto _ : state) {
        std::atomic<qint64> sendingMs{-1};
        std::thread streaming([&] {
            // The 100 ms sleep lets Pause begin its state wait on this thread's counterpart before
            // the first message is sent.
            QThread::msleep(100);
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kSends; ++i)
                receiver.SendMessage(9248, i, 0);
            sendingMs = t.elapsed();
        });
        manager.Pause();
        // Joining before reading sendingMs ensures the streaming thread has stored its time.
        streaming.join();
        state.SetIterationTime(double(sendingMs.load()) / 1000);
        // The limit is half a poll time-out per message; if that time-out is 40 ms, ten sends must
        // finish within 200 ms.
        Figure(state, "ten_sends_ms", double(sendingMs.load()), 0, kSends * TGrapheMan::kStateWaitTimeoutMs / 2);
        manager.Stop();
    }
}

// ---------------------------------------------------------------------------
// The managers on the program's video chain.

struct TMedia {
    const char* name;
    const char* splitter;
    const char* decoder;
};

// Index 0 is the DV AVI and index 1 the H.264 MP4; MediaFile maps indices to presets in the same
// order.
const TMedia kMedia[] = {{"DvAvi", "avidemux", "avdec_dvvideo"}, {"H264Mp4", "qtdemux", "avdec_h264"}};

// With frames 0 or less the preset's own length is kept; otherwise the recipe is shortened or
// lengthened to that many frames.
QString MediaFile(int index, int frames = 0)
{
    TestMedia::VideoRecipe recipe =
        TestMedia::Recipe(index == 0 ? TestMedia::Preset::DvPalAvi : TestMedia::Preset::H264Mp4);
    if (frames > 0)
        recipe.frames = frames;
    return TestMedia::Video(recipe);
}

// A navigation manager on the chain, connected as the video manager does it.
struct TNavChain {
    // Nav is declared before Chain, so on its own it would be destroyed after the chain it was
    // wired to.
    std::unique_ptr<TNavMan> Nav = std::make_unique<TNavMan>();
    TVideoChain Chain;
    QString Error;
    bool Ok = false;

    TNavChain(const QString& file, const TMedia& m)
    {
        Ok = BuildVideoChain(*Nav->FilterGraph(), file, QString::fromLatin1(m.splitter),
                             QString::fromLatin1(m.decoder), Chain, Error);
        if (!Ok)
            return;
        // The video notifier serves as the DV source and the frame-duration source; the frames
        // notifier reads frame and video data from it.
        Nav->SetDVSource(Chain.VN);
        Chain.FN->SetFrameDataSource(Chain.VN);
        Chain.FN->SetVideoDataSource(Chain.VN);
        Nav->SetFramesTap(Chain.FN);
        Nav->SetFrameDurationSource(Chain.VN);
        // The position is reset after all taps are wired, and position notifications are switched
        // on last.
        Nav->ResetPosition();
        Chain.FN->SetNotifyPosition(true);
    }
    // The destructor body runs before the members are destroyed, so resetting Nav here tears down
    // the navigation manager while the chain it refers to still exists.
    ~TNavChain() { Nav.reset(); }
};

// Pause (pre-roll), play and pause again, each within the bounded wait.
void BM_ManagerPausePlayPause(benchmark::State& state)
{
    const TMedia& m = kMedia[state.range(0)];
    state.SetLabel(m.name);
    const QString file = MediaFile(int(state.range(0)));
    for (auto _ : state) {
        TNavChain c(file, m);
        if (!c.Ok)
            return Fail(state, c.Error);
        double worst = 0;
        // The sequence is Pause, Play, Pause; each call is timed and the slowest kept.
        for (const bool play : {false, true, false}) {
            QElapsedTimer t;
            t.start();
            play ? c.Nav->Play() : c.Nav->Pause();
            worst = std::max(worst, Seconds(t));
            // Waiting for five drawn frames after Play makes the final Pause happen during
            // playback; this wait is not part of the figure.
            if (play)
                WaitUntil([&] { return c.Chain.VS->FramesDrawn() >= 5; }, kEventWaitMs);
        }
        state.SetIterationTime(worst);
        Figure(state, "slowest_state_change_s", worst, 0, 3.5);
        c.Nav->Stop();
    }
}

// Stop, seek and play two hundred times while sent messages are in flight.
void BM_StopSeekPlayCycles(benchmark::State& state)
{
    const TMedia& m = kMedia[state.range(0)];
    state.SetLabel(m.name);
    // A 90-frame file keeps each cycle short.
    const QString file = MediaFile(int(state.range(0)), 90);
    constexpr int kCycles = 200;
    for (auto _ : state) {
        TNavChain c(file, m);
        if (!c.Ok)
            return Fail(state, c.Error);
        IFilterGraph& g = *c.Nav->FilterGraph();
        c.Nav->Pause();
        TMediaTime duration = 0;
        g.GetDuration(duration);
        // For 90 frames, duration 36,000,000 / 400,000 = 90, so starts range over frames 0 to 79;
        // max(1, ...) keeps the modulo below from dividing by zero on a file of ten frames or
        // fewer.
        const int lastStart = std::max(1, int(duration / kFrame) - 10);
        // A fixed seed makes the positions and waits the same on every run.
        std::mt19937 random(20240611);
        double slowest = 0, plays = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            c.Nav->Stop();
            const TMediaTime at = TMediaTime(random() % unsigned(lastStart)) * kFrame;
            // The frames tap is given a target three frames after the start position set on the
            // next line.
            c.Chain.FN->SetTarget(0, at + 3 * kFrame);
            g.SetPosition(at, SeekAccurate);
            QElapsedTimer t;
            t.start();
            c.Nav->Play();
            // Only the Play call is timed; the random waits and the second seek around it are not.
            slowest = std::max(slowest, Seconds(t));
            plays += Seconds(t);
            // A random 0 to 39 ms pause, then a seek while playing, alternating accurate and
            // default seeks by cycle parity, then a 0 to 19 ms pause before the next Stop.
            WaitUntil([] { return false; }, int(random() % 40));
            g.SetPosition(TMediaTime(random() % unsigned(lastStart)) * kFrame,
                          (cycle & 1) ? SeekAccurate : SeekDefault);
            WaitUntil([] { return false; }, int(random() % 20));
        }
        c.Nav->Stop();
        // The iteration time is the total of the 200 Play calls.
        state.SetIterationTime(plays);
        state.counters["mean_play_s"] = plays / kCycles;
        Figure(state, "slowest_play_s", slowest, 0, 3.5);
    }
}

// Precise seeks on the H.264 file (GOP 100): each decodes from the start of
// its group of pictures.
void BM_PreciseSeek(benchmark::State& state)
{
    const QString file = MediaFile(1);
    for (auto _ : state) {
        TNavChain c(file, kMedia[1]);
        if (!c.Ok)
            return Fail(state, c.Error);
        // Drawing without the clock lets each seek be timed by decoding alone.
        c.Chain.VS->SetSync(false);
        c.Nav->Pause();
        // Seeking starts only after a frame is shown and the frame duration is known.
        WaitUntil([&] { return c.Chain.VS->HasFrame() && c.Nav->FrameDuration > 1; }, kEventWaitMs);
        c.Nav->caSeekPrecision->SetChecked(true);
        double worst = 0, sum = 0;
        // Targets fall on both sides of frame 100, so some seeks stay in the first group of
        // pictures and others cross into the second.
        const int targets[] = {99, 40, 140, 75, 120, 10};
        for (const int target : targets) {
            const std::uint64_t before = c.Chain.VS->FramesDrawn();
            QElapsedTimer t;
            t.start();
            c.Nav->PreciseSeek(target * kFrame);
            // A seek counts as done only when nothing is pending and a frame newer than the count
            // taken before it has been drawn.
            WaitUntil([&] { return !c.Nav->PreciseSeekPending() && c.Chain.VS->FramesDrawn() > before; },
                      kEventWaitMs);
            worst = std::max(worst, Seconds(t));
            sum += Seconds(t);
            // The drawn frame must carry the mark of the requested frame number, so a quick seek
            // to the wrong frame fails the benchmark.
            if (ReadFrameMark(c.Chain.VS->LastFrame()) != target)
                return Fail(state, QStringLiteral("not on frame %1").arg(target));
        }
        // Iteration time and mean_s are both the average over the six seeks.
        state.SetIterationTime(sum / std::size(targets));
        state.counters["mean_s"] = sum / std::size(targets);
        Figure(state, "worst_s", worst, 0, 3.0);
    }
}

// ---------------------------------------------------------------------------
// The video sink: 20 frames at 25 per second take 0.76 s against the clock,
// far less without it.

double PlayIntoTheVideoSink(bool sync)
{
    GError* error = nullptr;
    // Twenty frames at 25 per second have 19 intervals of 40 ms between their times, 0.76 s when
    // the sink follows the clock.
    GstElement* p = gst_parse_launch("videotestsrc num-buffers=20 ! video/x-raw, format=BGRx, width=160, height=120, "
                                     "framerate=25/1 ! framelift-videosink name=sink",
                                     &error);
    // gst_parse_launch can return a pipeline together with an error; the error is freed and the
    // pipeline still used if one was made.
    if (error)
        g_error_free(error);
    if (!p)
        return -1;
    GstElement* sinkElement = gst_bin_get_by_name(GST_BIN(p), "sink");
    TVideoSink::FromElement(sinkElement)->SetSync(sync);
    // A max-lateness of -1 keeps the sink from dropping late frames, so all twenty are handled in
    // both modes.
    g_object_set(sinkElement, "max-lateness", gint64(-1), nullptr);
    gst_object_unref(sinkElement);
    QElapsedTimer t;
    t.start();
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    // Waits at most kEventWaitMs for either the end or an error; a time-out returns no message.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, GstClockTime(kEventWaitMs) * GST_MSECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // Returns -1 on a time-out or an error, which falls below every lower limit the callers use.
    const double seconds = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS ? Seconds(t) : -1;
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return seconds;
}

void BM_VideoSinkSync(benchmark::State& state)
{
    for (auto _ : state) {
        const double synced = PlayIntoTheVideoSink(true);
        // The unsynced run must take at most half the synced time; the synced run at least 0.7 s
        // against the expected 0.76 s.
        const double free = PlayIntoTheVideoSink(false);
        state.SetIterationTime(synced);
        Figure(state, "synced_s", synced, 0.7, 1e9);
        Figure(state, "unsynced_s", free, 0, synced / 2);
    }
}

// ---------------------------------------------------------------------------
// The media tree: a file found by its content, damaged files.

QByteArray Noise(int size, quint32 seed)
{
    // The same generator as in BM_DamagedContainers; each seed gives a different, repeatable file.
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 24);
    }
    return bytes;
}

// Reads the leading fraction of a file, e.g. 0.5 of 1,000,000 bytes is 500,000; a file that cannot
// be opened gives empty bytes.
QByteArray Head(const QString& path, double fraction)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(qint64(double(f.size()) * fraction));
}

// The path is returned even if the file could not be opened, so a caller always gets a name to
// pass on.
QString Write(const QString& name, const QByteArray& bytes)
{
    const QString path = workDir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The MP4 file under another name: the byte stream rendered into the
// pass-through filter places the MP4 splitter.
void BM_DeviceOfAMisnamedContainer(benchmark::State& state)
{
    // A fraction of 1.0 copies the whole MP4 under a .dat name, so its extension gives no hint of
    // its container.
    const QString dat = Write(QStringLiteral("movie.dat"), Head(TestMedia::Path(TestMedia::Preset::H264Mp4), 1.0));
    for (auto _ : state) {
        TGrapheMan manager;
        TMediaFactory factory;
        factory.SetGrapheMan(&manager);
        // The LAV splitter record is cleared only for the timed GetDevice and restored right
        // after, before the result is checked, so an early return cannot leave it cleared for
        // later benchmarks.
        const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
        QElapsedTimer t;
        t.start();
        TFileDevice* d = factory.GetDevice(dat);
        const double seconds = Seconds(t);
        PrivateRecords().LavSplitter = saved;
        if (!d || !d->Ok)
            return Fail(state, QStringLiteral("no device"));
        state.SetIterationTime(seconds);
        Figure(state, "device_s", seconds, 0, 10.0);
    }
}

// Damaged files give no device or partial streams; what is found connects
// and pre-rolls, or fails.
void BM_DamagedFiles(benchmark::State& state)
{
    // These sources are only read; the damaged copies below are written into workDir.
    const QString mkv = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    const QString ts = TestMedia::Path(TestMedia::Preset::Mpeg2Ts);
    const QString dvAvi = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    const QString type1 = workDir->filePath(QStringLiteral("type1.avi"));
    // A type-1 DV AVI is made from the PAL 4:3 DV preset so a cut type-1 file can be tested next
    // to the cut type-2 one.
    DVType1Writer::Convert(TestMedia::Path(TestMedia::Preset::DvPal4x3), type1);
    // Noise with distinct seeds under seven extensions, an empty file, a header-sized AVI, cut
    // copies of real files, and a path that is never written.
    const QStringList files = {
        Write(QStringLiteral("noise.mp4"), Noise(300000, 1)), Write(QStringLiteral("noise.avi"), Noise(300000, 2)),
        Write(QStringLiteral("noise.mkv"), Noise(300000, 3)), Write(QStringLiteral("noise.ts"), Noise(300000, 4)),
        Write(QStringLiteral("noise.wmv"), Noise(300000, 5)), Write(QStringLiteral("noise.dv"), Noise(300000, 6)),
        Write(QStringLiteral("noise.wav"), Noise(300000, 7)), Write(QStringLiteral("empty.avi"), {}),
        Write(QStringLiteral("header.avi"), Head(dvAvi, 0.0005)),
        Write(QStringLiteral("cut-type1.avi"), Head(type1, 0.4)),
        Write(QStringLiteral("cut-type2.avi"), Head(dvAvi, 0.5)), Write(QStringLiteral("cut.mkv"), Head(mkv, 0.3)),
        Write(QStringLiteral("cut.mp4"), Head(mp4, 0.3)), Write(QStringLiteral("cut.ts"), Head(ts, 0.3)),
        workDir->filePath(QStringLiteral("missing.mkv")),
    };
    for (auto _ : state) {
        double worstDevice = 0, worstConnection = 0;
        for (const QString& file : files) {
            // A new manager and factory per file keep one file's filters and devices from
            // affecting the next.
            TGrapheMan manager;
            TMediaFactory factory;
            factory.SetGrapheMan(&manager);
            QElapsedTimer t;
            t.start();
            TFileDevice* d = factory.GetDevice(file);
            worstDevice = std::max(worstDevice, Seconds(t));
            // The connection is tried only when a device was made and it has a first video source.
            if (TVideoSource* v = d ? d->VideoSource(0) : nullptr) {
                IFilterGraph& g = *manager.FilterGraph();
                t.restart();
                // The tap filter's output pin 1 is connected to a fakesink; pause and stop run
                // only when that connection succeeds, so a pre-roll is attempted on anything
                // found.
                if (v->ConnectTo(&manager, nullptr)) {
                    GstElement* e = gst_element_factory_make("fakesink", nullptr);
                    TFilterPtr sink = TPipelinePlatform::Instance().FilterForElement(e);
                    g.AddFilter(sink, QStringLiteral("Sink"));
                    if (g.Connect(IFilterGraph::PinAt(v->TapFilter, 1), IFilterGraph::PinAt(sink, 0))) {
                        manager.Pause();
                        manager.Stop();
                    }
                    g.RemoveFilter(sink);
                }
                // Everything added is taken back out of the graph before the connection time is
                // read, so clean-up counts toward the figure.
                v->DisconnectFrom();
                for (const TFilterPtr& f : g.Filters())
                    g.RemoveFilter(f);
                worstConnection = std::max(worstConnection, Seconds(t));
            }
            manager.Stop();
            factory.ClearDevices();
        }
        // The iteration time is the slowest device search; the connection figure is reported
        // beside it.
        state.SetIterationTime(worstDevice);
        Figure(state, "worst_device_s", worstDevice, 0, 30.0);
        Figure(state, "worst_connection_s", worstConnection, 0, 30.0);
    }
}

// ---------------------------------------------------------------------------
// The probe program.

double RunProbe(const QStringList& arguments)
{
    // FRAMELIFT_PROBE is required at compile time by the #error check above and names the probe
    // program to start.
    QProcess process;
    QElapsedTimer t;
    t.start();
    process.start(QStringLiteral(FRAMELIFT_PROBE), arguments);
    // Returns -1 if the program does not start within kEventWaitMs or does not finish within 120
    // s; the exit code and output are not examined, only the time.
    if (!process.waitForStarted(kEventWaitMs) || !process.waitForFinished(120000))
        return -1;
    return Seconds(t);
}

// A file cut short ends the seek at the end of its data, not at the time-out.
void BM_ProbeSeekInACutFile(benchmark::State& state)
{
    // Half of the H.264 MKV, so the seek target can lie beyond the data that remains.
    const QString cut = Write(QStringLiteral("cut-half.mkv"), Head(TestMedia::Path(TestMedia::Preset::H264Mkv), 0.5));
    const QString png = workDir->filePath(QStringLiteral("cut.png"));
    for (auto _ : state) {
        const double seconds = RunProbe({QStringLiteral("--seek"), QStringLiteral("0:00:05:15"), QStringLiteral("--grab"),
                                         png, QStringLiteral("--timeout"), QStringLiteral("30"), cut});
        // The iteration time is clamped at 0 because RunProbe gives -1 on failure; Figure still
        // receives the -1, which is below its lower limit and marks the error.
        state.SetIterationTime(std::max(seconds, 0.0));
        Figure(state, "seek_s", seconds, 0, 10.0);
    }
}

// Files that are no video end the probe with their message.
void BM_ProbeBadFiles(benchmark::State& state)
{
    // A text file of 200 identical lines, written before the loop and not a video of any kind.
    const QString text = workDir->filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 200; ++i)
            f.write("Ceci n'est pas une vid\xc3\xa9o, juste du texte.\n");
    }
    // Five runs: a path that does not exist, noise with --frames, the text file, half an MP4 with
    // --json, and an empty .dv.
    const QList<QStringList> runs = {
        {workDir->filePath(QStringLiteral("absent.dv"))},
        {QStringLiteral("--frames"), Write(QStringLiteral("garbage.avi"), Noise(300000, 8))},
        {text},
        {QStringLiteral("--json"), Write(QStringLiteral("truncated-half.mp4"), Head(TestMedia::Path(TestMedia::Preset::H264Mp4), 0.5))},
        {Write(QStringLiteral("empty.dv"), {})},
    };
    for (auto _ : state) {
        double worst = 0;
        for (const QStringList& arguments : runs)
            worst = std::max(worst, RunProbe(arguments));
        state.SetIterationTime(worst);
        Figure(state, "worst_s", worst, 0, 20.0);
    }
}

}  // namespace

// Every benchmark runs exactly one iteration and reports the time it set with SetIterationTime
// rather than the measured wall time.
BENCHMARK(BM_GraphRateFourAndBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphWithoutClock)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphWaitThatNeverEnds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitterPins)->DenseRange(0, int(std::size(kContainers)) - 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DamagedContainers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerWaitBound)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SentMessagesDuringTheStateWait)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerPausePlayPause)->DenseRange(0, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopSeekPlayCycles)->DenseRange(0, 1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreciseSeek)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoSinkSync)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceOfAMisnamedContainer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DamagedFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeSeekInACutFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeBadFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The offscreen platform lets QApplication start without a display unless the environment
    // already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fakesink audio output is used unless one is already given, so no sound device is needed.
    if (qEnvironmentVariableIsEmpty("FRAMELIFT_AUDIO_SINK"))
        qputenv("FRAMELIFT_AUDIO_SINK", "fakesink");
    QTemporaryDir config;
    // Configuration is redirected to a temporary directory that lives until main returns, so
    // settings written during the benchmarks do not reach the user's own.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    // The framelift elements must be registered before any pipeline text names framelift-videosink
    // or the taps.
    RegisterFrameliftElements();
    workDir = new QTemporaryDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleting the temporary directory removes every file the benchmarks wrote into it.
    delete workDir;
    return 0;
}
