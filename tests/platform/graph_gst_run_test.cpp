// Running graphs on GStreamer: run, pause and stop with bounded waits,
// seeking, position, duration, rate, completion, running without clock,
// stream selection while stopped, failures while running.
#include "graph_support.h"
#include "platform/SharedPictureAllocator.h"
#include "platform/TsanHandOff.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using namespace graphtest;

namespace {

// Media times here count ticks of 100 ns, ten million to the second. Every expected frame number
// below is a time divided by kFrame, so 2 * kSecond is 20,000,000 / 400,000 = frame 50.
constexpr TMediaTime kSecond = 10'000'000;
constexpr TMediaTime kFrame = 400'000;  // 25 fps

// H.264 + AAC file: source -> splitter -> (decoder) -> BGRx appsink; the
// audio stream stays unconnected.
class GraphRun : public ::testing::Test {
protected:
    // Each test gets a fresh graph. A failed assertion here skips the test body, so the body can
    // rely on a non-empty file path.
    void SetUp() override
    {
        graph = TPipelinePlatform::Instance().CreateGraph();
        file = TestMedia::Path(TestMedia::Preset::H264Mp4);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    }
    void TearDown() override
    {
        // The tests' callbacks capture their locals.
        graph->OnCompleted = nullptr;
        graph->OnError = nullptr;
        graph->OnStreamingInterrupt = nullptr;
        // Stop comes only after the callbacks are cleared, so a report raised while stopping
        // cannot reach a lambda whose captured locals are already gone.
        graph->Stop();
    }

    // Only the video stream is linked. The source-to-splitter link is made with ConnectDirect, as
    // it stands, while Connect is left to find what goes between the splitter's video pin and the
    // renderer. syncSink is passed on to MakeVideoSink. Fatal assertions inside end this helper
    // only, not the calling test.
    void BuildVideo(bool syncSink = true)
    {
        SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
        ASSERT_TRUE(c.Splitter);
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)));
        sink = MakeVideoSink(syncSink);
        ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);
        const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
        ASSERT_TRUE(graph->Connect(video, IFilterGraph::PinAt(sink, 0))) << graph->LastError().toStdString();
        // These are stored only after every link succeeded, so after an early return source and
        // splitter stay null.
        source = c.Source;
        splitter = c.Splitter;
    }

    // Starts at -1 so that a failed GetPosition, recorded only as a non-fatal failure, returns a
    // value below any position the tests expect and fails the caller's comparison too.
    TMediaTime Position()
    {
        TMediaTime p = -1;
        EXPECT_TRUE(graph->GetPosition(p));
        return p;
    }
    // The frame number drawn into the picture the renderer last received. The tests compare it
    // with a time divided by kFrame.
    int ShownFrame() { return ReadFrameMark(LastFrame(sink)); }

    std::unique_ptr<IFilterGraph> graph;
    QString file;
    // source and splitter are set by BuildVideo; sink is set there as soon as it is made.
    TFilterPtr source, splitter, sink;
};

// Runs `before` when the graph's next report (a state change, the end, an
// error) is about to be handled on the user-interface thread, then lets the
// report be handled.
class BeforeNextReport : public QObject {
public:
    // The filter is installed only when the graph is also a QObject. Otherwise graph_ is null,
    // nothing is watched, and Reached() stays false, so a WaitUntil on it runs to its bound.
    BeforeNextReport(IFilterGraph& graph, std::function<void()> before)
        : graph_(dynamic_cast<QObject*>(&graph)), before_(std::move(before))
    {
        if (graph_)
            graph_->installEventFilter(this);
    }
    // QPointer turns null if the graph is destroyed first, so the filter is removed only from a
    // live object.
    ~BeforeNextReport() override
    {
        if (graph_)
            graph_->removeEventFilter(this);
    }
    bool Reached() const { return reached_; }

    // Only events in Qt's user range count as reports, and only the first one. before_ runs once,
    // inside the dispatch, before the graph handles the event. Returning false lets the event
    // through, so the report is still delivered after before_ has changed the graph.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == graph_ && !reached_ && e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) {
            reached_ = true;
            before_();
        }
        return false;
    }

private:
    QPointer<QObject> graph_;
    std::function<void()> before_;
    // Set before before_ runs, so an event that before_ itself causes to be dispatched does not
    // call it again.
    bool reached_ = false;
};

}  // namespace

TEST_F(GraphRun, RunPauseStopWithBoundedWaitsAndThePositionKeptAcrossStop)
{
    BuildVideo();
    EXPECT_EQ(graph->GetState(0).State, TGraphState::Stopped);
    TMediaTime d = 0;
    ASSERT_TRUE(graph->GetDuration(d));  // known before running
    // The 150-frame file lasts 6 s; a tenth of a second either way is allowed.
    EXPECT_NEAR(double(d), 6.0 * kSecond, 0.1 * kSecond);

    ASSERT_TRUE(graph->Run());
    TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Intermediate);
    EXPECT_FALSE(q.Failed) << graph->LastError().toStdString();
    EXPECT_EQ(q.State, TGraphState::Running);
    // Running is believed only once the position passes 0.3 s, past frame 7, which shows time is
    // moving.
    ASSERT_TRUE(WaitUntil([&] { return Position() > 3 * kSecond / 10; }, kEventWaitMs));
    EXPECT_LT(Position(), d);

    ASSERT_TRUE(graph->Pause());
    q = Settle(*graph);
    EXPECT_EQ(q.State, TGraphState::Paused);
    EXPECT_FALSE(q.Intermediate);
    const TMediaTime paused = Position();
    // A predicate that never holds turns WaitUntil into a plain 300 ms wait. Over it a paused
    // graph may drift by at most one frame, 40 ms.
    WaitUntil([] { return false; }, 300);
    EXPECT_NEAR(double(Position()), double(paused), double(kFrame));

    ASSERT_TRUE(graph->Stop());
    EXPECT_EQ(graph->GetState(0).State, TGraphState::Stopped);
    EXPECT_NEAR(double(Position()), double(paused), double(kFrame));  // kept for the next start

    // The next start goes on from there, on the frame shown when stopped.
    ASSERT_TRUE(graph->Pause());
    q = Settle(*graph);
    EXPECT_EQ(q.State, TGraphState::Paused);
    EXPECT_FALSE(q.Intermediate);
    EXPECT_NEAR(double(Position()), double(paused), double(kFrame));
    // For example, a pause at 0.52 s gives 5,200,000 / 400,000 = frame 13, and any frame from 12
    // to 14 is accepted.
    EXPECT_NEAR(ShownFrame(), int(paused / kFrame), 1);
}

TEST_F(GraphRun, SeeksLandOnTheRequestedFrameOrOnAKeyFrame)
{
    BuildVideo();
    ASSERT_TRUE(graph->Pause());
    ASSERT_EQ(Settle(*graph).State, TGraphState::Paused);
    // Pre-roll shows the first picture, frame 0.
    EXPECT_EQ(ShownFrame(), 0);

    struct Case {
        TMediaTime target;
        unsigned flags;
        int frame;  // expected shown frame
    };
    // Accurate seeks land on target / kFrame. Key-unit seeks with snap-before fall back to the key
    // frame at or before the target: 3 s is frame 75, giving 0; 5 s is frame 125, giving 100.
    // Frame 149 is the last of the 150.
    const Case cases[] = {
        {2 * kSecond, SeekAccurate, 50},
        {37 * kFrame, SeekAccurate, 37},
        {3 * kSecond, SeekKeyUnit | SeekSnapBefore, 0},  // key frames every 100 frames
        {5 * kSecond, SeekKeyUnit | SeekSnapBefore, 100},
        {149 * kFrame, SeekAccurate, 149},
    };
    // The cases run in order on one paused graph, each seek starting from the picture the previous
    // one left. The 3 s case therefore lands before the frame 37 it follows.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        ASSERT_TRUE(graph->SetPosition(k.target, k.flags));
        const TGraphStateQuery q = Settle(*graph);
        EXPECT_EQ(q.State, TGraphState::Paused);
        EXPECT_FALSE(q.Intermediate);
        EXPECT_EQ(ShownFrame(), k.frame);
        // The reported position must lie within half a frame (200,000 ticks) of the shown frame's
        // start, e.g. 37 * kFrame = 14,800,000 for the second case.
        EXPECT_NEAR(double(Position()), double(k.frame * kFrame), double(kFrame) / 2);
    }
}

TEST_F(GraphRun, SeekWhileStoppedIsTakenAtTheNextStartAndForgottenWithTheSource)
{
    BuildVideo();
    ASSERT_TRUE(graph->SetPosition(4 * kSecond, SeekAccurate));
    // While stopped, the position reads back exactly what was asked, with no snapping yet.
    EXPECT_EQ(Position(), 4 * kSecond);
    ASSERT_TRUE(graph->Pause());
    ASSERT_FALSE(Settle(*graph).Intermediate);
    // 4 s is 40,000,000 / 400,000 = frame 100, taken when the graph next starts.
    EXPECT_EQ(ShownFrame(), 100);

    // A new file: removing the source forgets the kept position.
    ASSERT_TRUE(graph->Stop());
    EXPECT_GT(Position(), 0);
    ASSERT_TRUE(graph->RemoveFilter(source));
    // Removing the source resets the kept position to zero.
    EXPECT_EQ(Position(), 0);
}

TEST_F(GraphRun, RateFourPlaysFourTimesFasterAndCompletionArrivesOnTheUserInterfaceThread)
{
    BuildVideo();
    int completions = 0;
    bool onUiThread = false;
    // Counts every completion and records, for the latest one, whether it ran on the application's
    // main thread.
    graph->OnCompleted = [&] {
        ++completions;
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    ASSERT_TRUE(graph->SetRate(1.0));
    ASSERT_TRUE(graph->SetRate(4.0));
    EXPECT_EQ(graph->Rate(), 4.0);
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    // The renderer presents the frames at four times their pace.
    ASSERT_TRUE(WaitUntil([&] { return RendererRate(sink) != 0; }, kEventWaitMs));
    EXPECT_EQ(RendererRate(sink), 4.0);
    // At four times the pace the 6 s file ends after about 1.5 s of wall time.
    ASSERT_TRUE(WaitUntil([&] { return completions > 0; }, kEventWaitMs)) << graph->LastError().toStdString();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(completions, 1);
    // At the end the position is the file's duration, within 0.2 s.
    EXPECT_NEAR(double(Position()), 6.0 * kSecond, 0.2 * kSecond);

    // Back to the normal rate without stopping: the renderer is told, and the
    // position moves on without a new completion.
    ASSERT_TRUE(graph->SetPosition(0, SeekAccurate));
    ASSERT_TRUE(graph->SetRate(1.0));
    ASSERT_FALSE(Settle(*graph).Failed);
    ASSERT_TRUE(WaitUntil([&] { return RendererRate(sink) == 1.0; }, kEventWaitMs)) << RendererRate(sink);
    const TMediaTime before = Position();
    // Under 3 s shows the seek to 0 was taken, rather than the position being left at the end.
    EXPECT_LT(before, 3 * kSecond);
    // Half a second of progress at normal speed proves playback resumed, and from below 3 s it
    // cannot reach the 6 s end.
    ASSERT_TRUE(WaitUntil([&] { return Position() >= before + kSecond / 2; }, kEventWaitMs));
    // Handling every posted event first ensures a second completion waiting in the queue would
    // have been counted.
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completions, 1);
}

TEST_F(GraphRun, WithoutClockTheGraphRunsAsFastAsItCan)
{
    BuildVideo();
    bool done = false;
    graph->OnCompleted = [&] { done = true; };
    // Unsynchronised, the sink has no clock (checked below), so frames are not held back to their
    // times.
    graph->SetSynchronised(false);
    EXPECT_FALSE(graph->Synchronised());
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    // No clock to wait for: nothing holds the frames back.
    EXPECT_FALSE(HasClock(sink));
    ASSERT_TRUE(WaitUntil([&] { return done; }, kEventWaitMs));
    // Running as fast as it can, the renderer still gets all the way to frame 149, the last.
    EXPECT_EQ(ShownFrame(), 149);

    // With the clock back, the renderer waits for it again.
    ASSERT_TRUE(graph->Stop());
    graph->SetSynchronised(true);
    EXPECT_TRUE(graph->Synchronised());
    // Set back to 0 because the previous run left the position at the end.
    ASSERT_TRUE(graph->SetPosition(0));
    done = false;
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    EXPECT_TRUE(HasClock(sink));
    ASSERT_TRUE(WaitUntil([&] { return Position() > 0; }, kEventWaitMs));
    // With the clock back, shortly after the start the position is still short of the 6 s end.
    EXPECT_LT(Position(), 6 * kSecond);
}

TEST_F(GraphRun, CompletionAfterStopAndRestartIsReportedAgainButNotAfterASeekAway)
{
    // With syncSink false each run reaches the end without waiting on the renderer.
    BuildVideo(false);
    int completions = 0;
    graph->OnCompleted = [&] { ++completions; };
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completions == 1; }, kEventWaitMs));
    ASSERT_TRUE(graph->Stop());
    // A restart from 5 s after the end has been reached must report completion a second time.
    ASSERT_TRUE(graph->SetPosition(5 * kSecond));
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completions == 2; }, kEventWaitMs));

    // The end is reported while the user-interface thread is busy: a seek
    // made before the report is handled makes it stale.
    ASSERT_TRUE(graph->Stop());
    ASSERT_TRUE(graph->SetPosition(5 * kSecond));
    ASSERT_TRUE(graph->Run());
    ASSERT_EQ(Settle(*graph).State, TGraphState::Running);
    ASSERT_TRUE(RunPostedEvents());  // what the start reported
    // The graph's next report is the end; the seek runs just before it is
    // handled.
    bool sought = false;
    // The lambda runs inside the event filter before the end report is handled, so Pause and the
    // seek to 0 happen first. sought records that both calls succeeded.
    BeforeNextReport busy(*graph, [&] {
        sought = graph->Pause() && graph->SetPosition(0, SeekAccurate);
    });
    ASSERT_TRUE(WaitUntil([&] { return busy.Reached(); }, kEventWaitMs));
    EXPECT_TRUE(sought);
    EXPECT_EQ(Settle(*graph).State, TGraphState::Paused);
    ASSERT_TRUE(RunPostedEvents());
    // The end report, now stale, is dropped: the count stays at 2 and the picture is frame 0 from
    // the seek.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(GraphRun, StreamingInterruptSurroundsStopSeekAndRemoval)
{
    BuildVideo();
    QStringList calls;
    // Each call appends "begin" or "end", so exactly one pair per operation is expected.
    graph->OnStreamingInterrupt = [&](bool begin) { calls << (begin ? QStringLiteral("begin") : QStringLiteral("end")); };
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    // Clearing drops whatever the start itself produced, so each check sees only one operation's
    // calls.
    calls.clear();
    ASSERT_TRUE(graph->SetPosition(kSecond));
    // The pair is complete when SetPosition returns, so the interruption begins and ends within
    // the call.
    EXPECT_EQ(calls, QStringList({"begin", "end"}));
    calls.clear();
    ASSERT_TRUE(graph->Stop());
    EXPECT_EQ(calls, QStringList({"begin", "end"}));
    calls.clear();
    ASSERT_TRUE(graph->RemoveFilter(sink));
    EXPECT_EQ(calls, QStringList({"begin", "end"}));
}

TEST_F(GraphRun, AGraphThatNeverPreRollsEndsTheWaitWithinItsBound)
{
    // Nothing reaches the renderer: it never pre-rolls.
    TFilterPtr src = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
    ASSERT_TRUE(graph->LoadFile(src, file));
    graph->AddFilter(src, QStringLiteral("Source"));
    TFilterPtr valve = graph->Platform().CreateFilter(QStringLiteral("valve"));
    // With drop set, the valve discards every buffer. The fake sink never receives one, and the
    // change to Running cannot complete.
    g_object_set(TPipelinePlatform::ElementOf(valve), "drop", TRUE, nullptr);
    graph->AddFilter(valve, QStringLiteral("Valve"));
    TFilterPtr fake = MakeFakeSink();
    graph->AddFilter(fake, QStringLiteral("Sink"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(src, 0), IFilterGraph::PinAt(valve, 0)));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(valve, 1), IFilterGraph::PinAt(fake, 0)));
    ASSERT_TRUE(graph->Run());
    QElapsedTimer t;
    t.start();
    int pauses = 0;
    // The callback counts the pauses between polls, and elapsed wall time is measured around the
    // whole wait.
    const TGraphStateQuery q = graph->WaitForState(60, 40, 10, [&] { ++pauses; });
    const qint64 elapsed = t.elapsed();
    EXPECT_TRUE(q.Intermediate);
    // The wait ends without the change finishing: the state is Running and Intermediate is still
    // set.
    EXPECT_EQ(q.State, TGraphState::Running);
    // Every poll was made and waited for its time: the wait gave up at its bound.
    EXPECT_EQ(pauses, 59);
    EXPECT_GE(elapsed, 2000);
    ASSERT_TRUE(graph->Stop());
    // Stop still takes the unfinished graph to Stopped at once.
    EXPECT_EQ(graph->GetState(0).State, TGraphState::Stopped);
}

TEST_F(GraphRun, AFileGoneBeforeStartFailsTheStateChangeWithAnError)
{
    QTemporaryDir dir;
    // A private copy can be deleted without touching the shared test media.
    const QString copy = TestMedia::CopyToFolder(file, dir.path());
    ASSERT_FALSE(copy.isEmpty());
    file = copy;
    BuildVideo();
    QString reported;
    graph->OnError = [&](const QString& m) { reported = m; };
    // The file vanishes after the graph was built, so loading and linking succeeded and only the
    // start can fail.
    ASSERT_TRUE(QFile::remove(copy));
    // The return value is not checked; the failure has to show in the settled state.
    graph->Pause();
    const TGraphStateQuery q = Settle(*graph);
    EXPECT_TRUE(q.Failed);
    EXPECT_FALSE(graph->LastError().isEmpty());
    // OnError may arrive after the state query, so it is waited for.
    EXPECT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }, kEventWaitMs));
}

TEST(GraphStreams, SelectingAnotherAudioStreamWhileStoppedRelinksItAndKeepsThePosition)
{
    const QString file = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(file.isEmpty());
    auto graph = TPipelinePlatform::Instance().CreateGraph();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
    ASSERT_TRUE(graph->LoadFile(source, file)) << graph->LastError().toStdString();
    ASSERT_EQ(graph->AddFilter(source, QStringLiteral("Source")), TAddFilterResult::Ok);
    TFilterPtr sink = MakeFakeSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Audio Renderer")), TAddFilterResult::Ok);
    const TPinPtr audio = graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(graph->ConnectDirect(audio, IFilterGraph::PinAt(sink, 0)));

    // Returns the structure name of the caps currently on the fake sink's input, e.g.
    // "audio/mpeg", or an empty string before anything is negotiated. The pad and caps references
    // taken here are released before returning.
    auto flowing = [&] {
        GstElement* e = TPipelinePlatform::ElementOf(sink);
        GstPad* pad = gst_element_get_static_pad(e, "sink");
        GstCaps* caps = gst_pad_get_current_caps(pad);
        gst_object_unref(pad);
        QString name;
        if (caps) {
            name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
            gst_caps_unref(caps);
        }
        return name;
    };

    ASSERT_TRUE(graph->Pause());
    ASSERT_FALSE(Settle(*graph).Failed) << graph->LastError().toStdString();
    EXPECT_EQ(flowing(), QStringLiteral("audio/mpeg"));
    // 10,000,000 ticks is 1 s, the position that must survive the stream switch.
    ASSERT_TRUE(graph->SetPosition(10'000'000, SeekAccurate));
    ASSERT_FALSE(Settle(*graph).Intermediate);

    IStreamSelect* select = graph->StreamSelect(source);
    ASSERT_NE(select, nullptr);
    int ac3 = -1;
    // The AC-3 track is found by each stream's format text; if several match, the last one wins.
    for (int i = 0; i < select->Count(); ++i) {
        TStreamInfo info;
        ASSERT_TRUE(select->Info(i, info));
        if (info.FormatText.startsWith(QStringLiteral("audio/x-ac3")))
            ac3 = i;
    }
    ASSERT_GE(ac3, 0);
    // The switch is made while stopped, then the graph is paused again.
    ASSERT_TRUE(graph->Stop());
    ASSERT_TRUE(select->Enable(ac3));
    ASSERT_TRUE(graph->Pause());
    ASSERT_FALSE(Settle(*graph).Failed) << graph->LastError().toStdString();
    // Both the data now reaching the sink and the media type reported for the same connection must
    // say AC-3.
    EXPECT_EQ(flowing(), QStringLiteral("audio/x-ac3"));
    TMediaType type;
    ASSERT_TRUE(graph->ConnectionMediaType(audio, type));
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(type.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);
    TMediaTime pos = 0;
    ASSERT_TRUE(graph->GetPosition(pos));
    // Within 0.1 s of the 1 s set before the switch.
    EXPECT_NEAR(double(pos), 1e7, 0.1e7);
    graph->Stop();
}

TEST(GraphPlay, VideoAndAudioRenderersFedByOneSplitterPreRollAndComplete)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    auto graph = TPipelinePlatform::Instance().CreateGraph();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)));
    TFilterPtr video = MakeVideoSink();
    graph->AddFilter(video, QStringLiteral("Video Renderer"));
    // The audio renderer is a plain appsink asking for 16-bit stereo at 44.1 kHz. With drop and
    // max-buffers 4 it throws away old buffers instead of blocking the stream when nothing pulls.
    // With wait-on-eos off, end-of-stream is not held back for queued buffers.
    GstElement* audioSink = gst_element_factory_make("appsink", nullptr);
    GstCaps* raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=44100,channels=2");
    g_object_set(audioSink, "caps", raw, "sync", TRUE, "max-buffers", 4u, "drop", TRUE, "wait-on-eos", FALSE, nullptr);
    // The caps property holds its own reference, so the local one is dropped.
    gst_caps_unref(raw);
    TFilterPtr audio = TPipelinePlatform::Instance().FilterForElement(audioSink);
    graph->AddFilter(audio, QStringLiteral("Audio Renderer"));
    ASSERT_TRUE(graph->Connect(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                               IFilterGraph::PinAt(video, 0)));
    const TPinPtr audioOut = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(graph->Connect(audioOut, IFilterGraph::PinAt(audio, 0))) << graph->LastError().toStdString();
    // The decoder's raw sound is brought to the renderer's rate out of sight.
    const TFilterPtr audioDecoder = graph->ConnectedTo(audioOut)->Filter();
    EXPECT_EQ(audioDecoder->FactoryName(), QStringLiteral("avdec_aac"));
    auto* gst = dynamic_cast<TPipelineGraph*>(graph.get());
    // ConnectionAdapters lists the elements placed on a link at the given pin. On the renderer
    // side, audioconvert then audioresample reach the fixed caps; on the splitter side there is a
    // queue.
    EXPECT_EQ(gst->ConnectionAdapters(IFilterGraph::PinAt(audio, 0)),
              QStringList({QStringLiteral("audioconvert"), QStringLiteral("audioresample")}));
    EXPECT_EQ(gst->ConnectionAdapters(audioOut), QStringList({QStringLiteral("queue")}));
    // The video decoder feeds its renderer through a queue of its own.
    const TPinPtr videoIn = IFilterGraph::PinAt(video, 0);
    const TPinPtr decoded = graph->ConnectedTo(videoIn);
    ASSERT_TRUE(decoded);
    const TFilterPtr videoDecoder = decoded->Filter();
    ASSERT_TRUE(videoDecoder);
    EXPECT_EQ(videoDecoder->FactoryName(), QStringLiteral("avdec_h264"));
    // Checked non-empty before first() is read.
    ASSERT_FALSE(gst->ConnectionAdapters(videoIn).isEmpty());
    EXPECT_EQ(gst->ConnectionAdapters(videoIn).first(), QStringLiteral("queue"));

    // The decoder renders into memory whose copies share the picture: the
    // pictures it hands out are not copied on the way.
    struct TSharedRecord {
        std::mutex Mutex;
        std::vector<bool> Shared;
    } record;
    GstPad* decoderOut = gst_element_get_static_pad(TPipelinePlatform::ElementOf(videoDecoder), "src");
    // The probe sees every buffer leaving the decoder and records whether all its memories are
    // shared picture memory. It runs on the streaming thread, hence the mutex.
    const gulong recorder = gst_pad_add_probe(
        decoderOut, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            // Starts false for a buffer with no memory, so an empty buffer never counts as shared.
            bool all = gst_buffer_n_memory(buffer) > 0;
            for (guint i = 0; i < gst_buffer_n_memory(buffer); ++i)
                all = all && IsSharedPictureMemory(gst_buffer_peek_memory(buffer, i));
            auto* r = static_cast<TSharedRecord*>(data);
            std::lock_guard lock(r->Mutex);
            r->Shared.push_back(all);
            return GST_PAD_PROBE_OK;
        },
        &record, nullptr);

    ASSERT_TRUE(graph->Pause());
    TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Intermediate);  // both renderers pre-rolled
    EXPECT_EQ(q.State, TGraphState::Paused);
    {
        // While the renderer holds its first frame, the decoder goes on with
        // the next ones, as far as the queue's bound.
        GstElement* decoder = TPipelinePlatform::ElementOf(videoDecoder);
        // The queue is found as the parent of the decoder's peer pad. All three lookups return
        // references, which are dropped at the end of this block.
        GstPad* out = gst_element_get_static_pad(decoder, "src");
        GstPad* peer = gst_pad_get_peer(out);
        GstElement* queue = peer ? gst_pad_get_parent_element(peer) : nullptr;
        ASSERT_TRUE(queue);
        guint level = 0;
        guint bound = 0;
        const auto levelOf = [&] {
            g_object_get(queue, "current-level-buffers", &level, "max-size-buffers", &bound, nullptr);
            return level;
        };
        // levelOf reads the level and the bound together, so the wait ends once the queue is full
        // with more than one buffer in it.
        EXPECT_TRUE(WaitUntil([&] { return levelOf() > 1 && level == bound; }, kEventWaitMs)) << level;
        EXPECT_GT(bound, 1u);
        EXPECT_LE(bound, 16u);
        // After another 100 ms the level must still equal the bound: the decoder waits on the full
        // queue rather than overfilling it.
        QThread::msleep(100);
        EXPECT_EQ(levelOf(), bound);
        gst_object_unref(queue);
        gst_object_unref(peer);
        gst_object_unref(out);
    }
    // The probe is removed before the record is read, and the pad reference from
    // gst_element_get_static_pad is released.
    gst_pad_remove_probe(decoderOut, recorder);
    gst_object_unref(decoderOut);
    {
        // The first picture comes before the allocation is agreed.
        std::lock_guard lock(record.Mutex);
        ASSERT_GT(record.Shared.size(), 2u);
        // Entry 0 is skipped and every later picture must be shared memory. More than two entries
        // are required, so the check covers at least two pictures.
        EXPECT_EQ(std::count(record.Shared.begin() + 1, record.Shared.end(), false), 0);
    }
    bool done = false;
    graph->OnCompleted = [&] { done = true; };
    // 50,000,000 ticks is 5 s, one second before the end, so the run completes quickly.
    ASSERT_TRUE(graph->SetPosition(50'000'000, SeekAccurate));
    ASSERT_TRUE(graph->Run());
    EXPECT_TRUE(WaitUntil([&] { return done; }, kEventWaitMs)) << graph->LastError().toStdString();
    // Cleared before the test returns, since the lambda captures done.
    graph->OnCompleted = nullptr;
    graph->Stop();
}

namespace {

// A raw DV file through a tap and the DV splitter, its picture to a video
// sink (the way the program plays raw DV); the audio stays unconnected.
void BuildDvChain(const QString& file, std::unique_ptr<IFilterGraph>& graph, TFilterPtr& sink)
{
    // The new graph goes into the caller's pointer at once, so the caller owns it even when a
    // later assertion ends this function early. Callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // so such a failure also ends the test.
    graph = TPipelinePlatform::Instance().CreateGraph();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
    ASSERT_TRUE(graph->LoadFile(source, file));
    graph->AddFilter(source, QStringLiteral("Source"));
    TFilterPtr tap = graph->Platform().CreateFilter(QStringLiteral("identity"));
    graph->AddFilter(tap, QStringLiteral("DV Notifier"));
    TFilterPtr splitter = graph->Platform().CreateFilter(QStringLiteral("dvdemux"));
    graph->AddFilter(splitter, QStringLiteral("DV Splitter"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(tap, 0)));
    // Pin 1 of the identity element is its output. Source, tap and splitter are linked as they
    // are, with nothing placed between.
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(tap, 1), IFilterGraph::PinAt(splitter, 0)));
    sink = MakeVideoSink(false);
    graph->AddFilter(sink, QStringLiteral("Renderer"));
    ASSERT_TRUE(graph->Connect(graph->FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                               IFilterGraph::PinAt(sink, 0)))
        << graph->LastError().toStdString();
}

}  // namespace

TEST(GraphPlay, DvSplitterBehindATapPlaysToTheEndWithItsAudioUnconnected)
{
    const QString file = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    std::unique_ptr<IFilterGraph> graph;
    TFilterPtr sink;
    ASSERT_NO_FATAL_FAILURE(BuildDvChain(file, graph, sink));
    bool done = false;
    QString error;
    graph->OnCompleted = [&] { done = true; };
    graph->OnError = [&](const QString& m) { error = m; };
    ASSERT_TRUE(graph->Pause());
    // Pre-roll must complete and show frame 0.
    ASSERT_FALSE(Settle(*graph).Intermediate) << graph->LastError().toStdString();
    EXPECT_EQ(ReadFrameMark(LastFrame(sink)), 0);
    ASSERT_TRUE(graph->Run());
    EXPECT_TRUE(WaitUntil([&] { return done; }, kEventWaitMs)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ReadFrameMark(LastFrame(sink)), 29);  // the last of 30 frames
    graph->OnCompleted = nullptr;
    graph->OnError = nullptr;
    graph->Stop();
}

// An interrupted DV recording ends with part of a frame: the splitter's
// stream ends after the last whole frame, however the cut falls.
TEST(GraphPlay, RawDvCutInsideAFrameEndsAfterItsLastWholeFrame)
{
    // Each PAL DV frame takes this many bytes, so a cut at Frames * kDvFrameBytes + Extra ends
    // inside frame Frames whenever Extra is not zero.
    constexpr qint64 kDvFrameBytes = 144000;  // 625/50
    const QString file = TestMedia::Path(TestMedia::Preset::DvPal4x3);  // 30 frames
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    QTemporaryDir dir;
    const struct {
        int Frames;
        qint64 Extra;  // bytes of the next frame left after them
    } cuts[] = {{20, 0}, {20, 77777}, {20, 1}, {20, kDvFrameBytes - 1}, {29, 100000}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(::testing::Message() << cut.Frames << " frames + " << cut.Extra << " bytes");
        const QString path = dir.filePath(QStringLiteral("cut-%1-%2.dv").arg(cut.Frames).arg(cut.Extra));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(whole.left(cut.Frames * kDvFrameBytes + cut.Extra));
        }
        std::unique_ptr<IFilterGraph> graph;
        TFilterPtr sink;
        ASSERT_NO_FATAL_FAILURE(BuildDvChain(path, graph, sink));
        bool done = false;
        QString error;
        graph->OnCompleted = [&] { done = true; };
        graph->OnError = [&](const QString& m) { error = m; };

        ASSERT_TRUE(graph->Pause());
        ASSERT_FALSE(Settle(*graph).Intermediate) << graph->LastError().toStdString();
        TMediaTime duration = 0;
        ASSERT_TRUE(graph->GetDuration(duration));
        // The duration counts whole frames only: 20 frames is 20 * 400,000 = 8,000,000 ticks, 0.8
        // s.
        EXPECT_EQ(duration, cut.Frames * kFrame);
        // The last whole frame, then the end, with no error on the way.
        ASSERT_TRUE(graph->SetPosition((cut.Frames - 1) * kFrame, SeekAccurate));
        ASSERT_FALSE(Settle(*graph).Intermediate) << graph->LastError().toStdString();
        EXPECT_EQ(ReadFrameMark(LastFrame(sink)), cut.Frames - 1);
        // Playing the last eight frames, e.g. frames 12 to 19 for a 20-frame cut, must reach the
        // end within 5 s and finish on the last whole frame.
        ASSERT_TRUE(graph->SetPosition((cut.Frames - 8) * kFrame, SeekAccurate));
        ASSERT_TRUE(graph->Run());
        EXPECT_TRUE(WaitUntil([&] { return done; }, 5000)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(ReadFrameMark(LastFrame(sink)), cut.Frames - 1);
        graph->OnCompleted = nullptr;
        graph->OnError = nullptr;
        graph->Stop();
    }
}

namespace {

// Frame marks of the pictures reaching an appsink, in order.
struct MarkLog {
    // Guards Marks, which the probe fills on the streaming thread while the test reads it on its
    // own thread.
    std::mutex Mutex;
    std::vector<int> Marks;
};

GstPadProbeReturn LogMark(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const TTsanHold hold(data);
    // data is the heap-held shared pointer that LogMarks hands to the probe.
    MarkLog* log = static_cast<std::shared_ptr<MarkLog>*>(data)->get();
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    int w = 0, h = 0;
    GstMapInfo map;
    // A buffer is logged only when the pad has caps with a width and a positive height and the
    // buffer maps for reading; otherwise it passes unlogged.
    if (caps && gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &w)
        && gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &h) && h > 0
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The QImage wraps the mapped bytes without copying, taking each line's stride as size /
        // height. For example, 1,228,800 bytes over 480 lines gives 2,560 bytes per line for 640
        // pixels. The mark is read before unmapping.
        const QImage image(map.data, w, h, int(map.size) / h, QImage::Format_RGB32);
        const int mark = ReadFrameMark(image);
        gst_buffer_unmap(buffer, &map);
        std::lock_guard lock(log->Mutex);
        log->Marks.push_back(mark);
    }
    if (caps)
        gst_caps_unref(caps);
    // Every buffer goes on to the sink unchanged.
    return GST_PAD_PROBE_OK;
}

// The marks of the pictures passing `pad` from now on, logged by a probe on
// the streaming thread (a log of its own on the heap, handed to the probe).
std::shared_ptr<MarkLog> LogMarks(GstPad* pad)
{
    auto log = std::make_shared<MarkLog>();
    // The probe gets its own heap copy of the shared pointer, so the log lives until the later of
    // the test and the probe lets go. The destroy callback deletes that copy.
    auto* held = new std::shared_ptr<MarkLog>(log);
    // TsanHandOffRelease here and TsanHandOffAcquire in the destroy callback bracket the hand-off
    // of held to the probe.
    TsanHandOffRelease(held);
    // The returned probe id is not kept, so the probe stays for the life of the pad.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, LogMark, held, [](gpointer data) {
        TsanHandOffAcquire(data);
        delete static_cast<std::shared_ptr<MarkLog>*>(data);
    });
    return log;
}

}  // namespace

// Noise over the middle of a Matroska file as ffmpeg writes it (H.264 with
// AAC sound): the graph reports the damage where the pictures stop and, when
// the splitter's index leads past it, reads on to the end; every picture
// before the damage is shown, none twice. Without a key frame past the
// damage the reading ends there, reported too, without waiting.
TEST(GraphPlay, DamagedMatroskaIsReportedAndReadPastWhereTheSplitterFindsItsWay)
{
    constexpr int kFrames = 250;
    const struct {
        const char* Name;
        int Gop;  // frames from one key frame to the next
        bool ReadsPastDamage;
    } cases[] = {{"key frame every second", 25, true}, {"one key frame", kFrames, false}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mkv);
        recipe.name = QStringLiteral("h264-aac-%1").arg(c.Gop);
        recipe.audioCodecs = {QStringLiteral("aac")};
        recipe.frames = kFrames;
        recipe.gop = c.Gop;
        const QString source = TestMedia::Video(recipe);
        ASSERT_FALSE(source.isEmpty()) << TestMedia::LastError().toStdString();
        // The damaged copy goes into the temporary folder under a name that tells the two cases
        // apart.
        const QString file =
            TestMedia::DamagedCopy(source, dir.path(), QStringLiteral("damaged-%1.mkv").arg(c.Gop), 0.5, 0.06, 20240611);
        ASSERT_FALSE(file.isEmpty());

        auto graph = TPipelinePlatform::Instance().CreateGraph();
        TFilterPtr src = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        ASSERT_TRUE(graph->LoadFile(src, file)) << graph->LastError().toStdString();
        ASSERT_EQ(graph->AddFilter(src, QStringLiteral("Source")), TAddFilterResult::Ok);
        TFilterPtr video = MakeVideoSink(false);
        TFilterPtr convert = graph->Platform().CreateFilter(QStringLiteral("audioconvert"));
        TFilterPtr audio = MakeFakeSink(false);
        graph->AddFilter(video, QStringLiteral("Video Renderer"));
        graph->AddFilter(convert, QStringLiteral("Audio Converter"));
        graph->AddFilter(audio, QStringLiteral("Audio Renderer"));
        ASSERT_TRUE(graph->Connect(graph->FindPin(src, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                                   IFilterGraph::PinAt(video, 0)))
            << graph->LastError().toStdString();
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(convert, 1), IFilterGraph::PinAt(audio, 0)));
        ASSERT_TRUE(graph->Connect(graph->FindPin(src, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0),
                                   IFilterGraph::PinAt(convert, 0)))
            << graph->LastError().toStdString();
        // Adopt takes over the reference returned by gst_element_get_static_pad.
        TObjRef<GstPad> sinkPad =
            TObjRef<GstPad>::Adopt(gst_element_get_static_pad(TPipelinePlatform::ElementOf(video), "sink"));
        // Logging at the renderer's input records every picture it receives, in arrival order.
        const std::shared_ptr<MarkLog> log = LogMarks(sinkPad.get());

        std::vector<TMediaTime> damage;
        bool done = false;
        QString error;
        graph->OnDamaged = [&](TMediaTime position, const QString&) { damage.push_back(position); };
        graph->OnCompleted = [&] { done = true; };
        graph->OnError = [&](const QString& m) { error = m; };
        // Unsynchronised, the 250 frames need not take their 10 s of playing time.
        graph->SetSynchronised(false);
        ASSERT_TRUE(graph->Run());
        EXPECT_TRUE(WaitUntil([&] { return done; }, 20000)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Stopped before the callbacks are cleared; the graph itself goes at the end of the
        // iteration.
        graph->Stop();
        graph->OnDamaged = nullptr;
        graph->OnCompleted = nullptr;
        graph->OnError = nullptr;

        std::vector<int> marks;
        {
            std::lock_guard lock(log->Mutex);
            // Copied under the lock, so the checks below work on a fixed list.
            marks = log->Marks;
        }
        // Every picture once, in order: 0, 1 ... up to the damage, then (when
        // read past it) from a key frame after it on to the last picture.
        ASSERT_FALSE(marks.empty());
        EXPECT_EQ(marks.front(), 0);
        // Strictly increasing marks mean no picture was shown twice and none out of order.
        for (size_t i = 0; i + 1 < marks.size(); ++i)
            EXPECT_LT(marks[i], marks[i + 1]) << "at " << i;
        // k stops at the last picture of the unbroken run from 0. For example, marks 0..130 then
        // 150..249 leave k on the entry holding 130.
        size_t k = 0;
        while (k + 1 < marks.size() && marks[k + 1] == marks[k] + 1)
            ++k;
        // Between 62 and 187, a quarter and three quarters of 250, so the damage sits mid-file.
        EXPECT_GT(marks[k], kFrames / 4);
        EXPECT_LT(marks[k], kFrames * 3 / 4);
        // tail walks back to the start of the final unbroken run; in the example it stops on the
        // entry holding 150.
        size_t tail = marks.size() - 1;
        while (tail > 0 && marks[tail - 1] == marks[tail] - 1)
            --tail;
        if (c.ReadsPastDamage) {
            EXPECT_EQ(marks.back(), kFrames - 1);
            EXPECT_GT(tail, k);
            // Reading resumes on a key frame (150 is 6 * 25) within three groups of the damage
            // (150 <= 130 + 75) and reaches frame 249.
            EXPECT_EQ(marks[tail] % c.Gop, 0);
            EXPECT_LE(marks[tail], marks[k] + 3 * c.Gop);
        } else {
            // Without a later key frame, no picture from the last quarter is shown.
            EXPECT_LT(marks.back(), kFrames * 3 / 4);
        }
        // Reported where the pictures stopped.
        ASSERT_FALSE(damage.empty());
        // The first damage report lies within 1 s of the last unbroken picture's time, e.g. 130 *
        // 400,000 = 52,000,000 ticks, 5.2 s.
        EXPECT_NEAR(double(damage.front()), double(marks[k] * kFrame), 1.0 * kSecond);
    }
}
