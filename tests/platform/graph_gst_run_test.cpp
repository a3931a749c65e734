// Running graphs on GStreamer: run, pause and stop with bounded waits,
// seeking, position, duration, rate, completion, running without clock,
// stream selection while stopped, failures while running.
#include "graph_support.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace graphtest;

namespace {

constexpr TMediaTime kSecond = 10'000'000;
constexpr TMediaTime kFrame = 400'000;  // 25 fps

// H.264 + AAC file: source -> splitter -> (decoder) -> BGRx appsink; the
// audio stream stays unconnected.
class GraphRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = GstGraphPlatform::Instance().CreateGraph();
        file = TestMedia::Path(TestMedia::Preset::H264Mp4);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    }
    void TearDown() override
    {
        // The tests' callbacks capture their locals.
        graph->OnCompleted = nullptr;
        graph->OnError = nullptr;
        graph->OnStreamingInterrupt = nullptr;
        graph->Stop();
    }

    void BuildVideo(bool syncSink = true)
    {
        SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
        ASSERT_TRUE(c.Splitter);
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)));
        sink = MakeVideoSink(syncSink);
        ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);
        const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
        ASSERT_TRUE(graph->Connect(video, IFilterGraph::PinAt(sink, 0))) << graph->LastError().toStdString();
        source = c.Source;
        splitter = c.Splitter;
    }

    TMediaTime Position()
    {
        TMediaTime p = -1;
        EXPECT_TRUE(graph->GetPosition(p));
        return p;
    }
    int ShownFrame() { return ReadFrameMark(LastFrame(sink)); }

    std::unique_ptr<IFilterGraph> graph;
    QString file;
    TFilterPtr source, splitter, sink;
};

// Runs `before` when the graph's next report (a state change, the end, an
// error) is about to be handled on the user-interface thread, then lets the
// report be handled.
class BeforeNextReport : public QObject {
public:
    BeforeNextReport(IFilterGraph& graph, std::function<void()> before)
        : graph_(dynamic_cast<QObject*>(&graph)), before_(std::move(before))
    {
        if (graph_)
            graph_->installEventFilter(this);
    }
    ~BeforeNextReport() override
    {
        if (graph_)
            graph_->removeEventFilter(this);
    }
    bool Reached() const { return reached_; }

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
    bool reached_ = false;
};

}  // namespace

TEST_F(GraphRun, RunPauseStopWithBoundedWaitsAndThePositionKeptAcrossStop)
{
    BuildVideo();
    EXPECT_EQ(graph->GetState(0).State, TGraphState::Stopped);
    TMediaTime d = 0;
    ASSERT_TRUE(graph->GetDuration(d));  // known before running
    EXPECT_NEAR(double(d), 6.0 * kSecond, 0.1 * kSecond);

    ASSERT_TRUE(graph->Run());
    TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Intermediate);
    EXPECT_FALSE(q.Failed) << graph->LastError().toStdString();
    EXPECT_EQ(q.State, TGraphState::Running);
    ASSERT_TRUE(WaitUntil([&] { return Position() > 3 * kSecond / 10; }, kEventWaitMs));
    EXPECT_LT(Position(), d);

    ASSERT_TRUE(graph->Pause());
    q = Settle(*graph);
    EXPECT_EQ(q.State, TGraphState::Paused);
    EXPECT_FALSE(q.Intermediate);
    const TMediaTime paused = Position();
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
    EXPECT_NEAR(ShownFrame(), int(paused / kFrame), 1);
}

TEST_F(GraphRun, SeeksLandOnTheRequestedFrameOrOnAKeyFrame)
{
    BuildVideo();
    ASSERT_TRUE(graph->Pause());
    ASSERT_EQ(Settle(*graph).State, TGraphState::Paused);
    EXPECT_EQ(ShownFrame(), 0);

    struct Case {
        TMediaTime target;
        unsigned flags;
        int frame;  // expected shown frame
    };
    const Case cases[] = {
        {2 * kSecond, SeekAccurate, 50},
        {37 * kFrame, SeekAccurate, 37},
        {3 * kSecond, SeekKeyUnit | SeekSnapBefore, 0},  // key frames every 100 frames
        {5 * kSecond, SeekKeyUnit | SeekSnapBefore, 100},
        {149 * kFrame, SeekAccurate, 149},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        ASSERT_TRUE(graph->SetPosition(k.target, k.flags));
        const TGraphStateQuery q = Settle(*graph);
        EXPECT_EQ(q.State, TGraphState::Paused);
        EXPECT_FALSE(q.Intermediate);
        EXPECT_EQ(ShownFrame(), k.frame);
        EXPECT_NEAR(double(Position()), double(k.frame * kFrame), double(kFrame) / 2);
    }
}

TEST_F(GraphRun, SeekWhileStoppedIsTakenAtTheNextStartAndForgottenWithTheSource)
{
    BuildVideo();
    ASSERT_TRUE(graph->SetPosition(4 * kSecond, SeekAccurate));
    EXPECT_EQ(Position(), 4 * kSecond);
    ASSERT_TRUE(graph->Pause());
    ASSERT_FALSE(Settle(*graph).Intermediate);
    EXPECT_EQ(ShownFrame(), 100);

    // A new file: removing the source forgets the kept position.
    ASSERT_TRUE(graph->Stop());
    EXPECT_GT(Position(), 0);
    ASSERT_TRUE(graph->RemoveFilter(source));
    EXPECT_EQ(Position(), 0);
}

TEST_F(GraphRun, RateFourPlaysFourTimesFasterAndCompletionArrivesOnTheUserInterfaceThread)
{
    BuildVideo();
    int completions = 0;
    bool onUiThread = false;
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
    ASSERT_TRUE(WaitUntil([&] { return completions > 0; }, kEventWaitMs)) << graph->LastError().toStdString();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(double(Position()), 6.0 * kSecond, 0.2 * kSecond);

    // Back to the normal rate without stopping: the renderer is told, and the
    // position moves on without a new completion.
    ASSERT_TRUE(graph->SetPosition(0, SeekAccurate));
    ASSERT_TRUE(graph->SetRate(1.0));
    ASSERT_FALSE(Settle(*graph).Failed);
    ASSERT_TRUE(WaitUntil([&] { return RendererRate(sink) == 1.0; }, kEventWaitMs)) << RendererRate(sink);
    const TMediaTime before = Position();
    EXPECT_LT(before, 3 * kSecond);
    ASSERT_TRUE(WaitUntil([&] { return Position() >= before + kSecond / 2; }, kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completions, 1);
}

TEST_F(GraphRun, WithoutClockTheGraphRunsAsFastAsItCan)
{
    BuildVideo();
    bool done = false;
    graph->OnCompleted = [&] { done = true; };
    graph->SetSynchronised(false);
    EXPECT_FALSE(graph->Synchronised());
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    // No clock to wait for: nothing holds the frames back.
    EXPECT_FALSE(HasClock(sink));
    ASSERT_TRUE(WaitUntil([&] { return done; }, kEventWaitMs));
    EXPECT_EQ(ShownFrame(), 149);

    // With the clock back, the renderer waits for it again.
    ASSERT_TRUE(graph->Stop());
    graph->SetSynchronised(true);
    EXPECT_TRUE(graph->Synchronised());
    ASSERT_TRUE(graph->SetPosition(0));
    done = false;
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    EXPECT_TRUE(HasClock(sink));
    ASSERT_TRUE(WaitUntil([&] { return Position() > 0; }, kEventWaitMs));
    EXPECT_LT(Position(), 6 * kSecond);
}

TEST_F(GraphRun, CompletionAfterStopAndRestartIsReportedAgainButNotAfterASeekAway)
{
    BuildVideo(false);
    int completions = 0;
    graph->OnCompleted = [&] { ++completions; };
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completions == 1; }, kEventWaitMs));
    ASSERT_TRUE(graph->Stop());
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
    BeforeNextReport busy(*graph, [&] {
        sought = graph->Pause() && graph->SetPosition(0, SeekAccurate);
    });
    ASSERT_TRUE(WaitUntil([&] { return busy.Reached(); }, kEventWaitMs));
    EXPECT_TRUE(sought);
    EXPECT_EQ(Settle(*graph).State, TGraphState::Paused);
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(GraphRun, StreamingInterruptSurroundsStopSeekAndRemoval)
{
    BuildVideo();
    QStringList calls;
    graph->OnStreamingInterrupt = [&](bool begin) { calls << (begin ? QStringLiteral("begin") : QStringLiteral("end")); };
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    calls.clear();
    ASSERT_TRUE(graph->SetPosition(kSecond));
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
    g_object_set(GstGraphPlatform::ElementOf(valve), "drop", TRUE, nullptr);
    graph->AddFilter(valve, QStringLiteral("Valve"));
    TFilterPtr fake = MakeFakeSink();
    graph->AddFilter(fake, QStringLiteral("Sink"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(src, 0), IFilterGraph::PinAt(valve, 0)));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(valve, 1), IFilterGraph::PinAt(fake, 0)));
    ASSERT_TRUE(graph->Run());
    QElapsedTimer t;
    t.start();
    int pauses = 0;
    const TGraphStateQuery q = graph->WaitForState(60, 40, 10, [&] { ++pauses; });
    const qint64 elapsed = t.elapsed();
    EXPECT_TRUE(q.Intermediate);
    EXPECT_EQ(q.State, TGraphState::Running);
    // Every poll was made and waited for its time: the wait gave up at its bound.
    EXPECT_EQ(pauses, 59);
    EXPECT_GE(elapsed, 2000);
    ASSERT_TRUE(graph->Stop());
    EXPECT_EQ(graph->GetState(0).State, TGraphState::Stopped);
}

TEST_F(GraphRun, AFileGoneBeforeStartFailsTheStateChangeWithAnError)
{
    QTemporaryDir dir;
    const QString copy = TestMedia::CopyToFolder(file, dir.path());
    ASSERT_FALSE(copy.isEmpty());
    file = copy;
    BuildVideo();
    QString reported;
    graph->OnError = [&](const QString& m) { reported = m; };
    ASSERT_TRUE(QFile::remove(copy));
    graph->Pause();
    const TGraphStateQuery q = Settle(*graph);
    EXPECT_TRUE(q.Failed);
    EXPECT_FALSE(graph->LastError().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }, kEventWaitMs));
}

TEST(GraphStreams, SelectingAnotherAudioStreamWhileStoppedRelinksItAndKeepsThePosition)
{
    const QString file = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(file.isEmpty());
    auto graph = GstGraphPlatform::Instance().CreateGraph();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
    ASSERT_TRUE(graph->LoadFile(source, file)) << graph->LastError().toStdString();
    ASSERT_EQ(graph->AddFilter(source, QStringLiteral("Source")), TAddFilterResult::Ok);
    TFilterPtr sink = MakeFakeSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Audio Renderer")), TAddFilterResult::Ok);
    const TPinPtr audio = graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(graph->ConnectDirect(audio, IFilterGraph::PinAt(sink, 0)));

    auto flowing = [&] {
        GstElement* e = GstGraphPlatform::ElementOf(sink);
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
    ASSERT_TRUE(graph->SetPosition(10'000'000, SeekAccurate));
    ASSERT_FALSE(Settle(*graph).Intermediate);

    IStreamSelect* select = graph->StreamSelect(source);
    ASSERT_NE(select, nullptr);
    int ac3 = -1;
    for (int i = 0; i < select->Count(); ++i) {
        TStreamInfo info;
        ASSERT_TRUE(select->Info(i, info));
        if (info.FormatText.startsWith(QStringLiteral("audio/x-ac3")))
            ac3 = i;
    }
    ASSERT_GE(ac3, 0);
    ASSERT_TRUE(graph->Stop());
    ASSERT_TRUE(select->Enable(ac3));
    ASSERT_TRUE(graph->Pause());
    ASSERT_FALSE(Settle(*graph).Failed) << graph->LastError().toStdString();
    EXPECT_EQ(flowing(), QStringLiteral("audio/x-ac3"));
    TMediaType type;
    ASSERT_TRUE(graph->ConnectionMediaType(audio, type));
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(type.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);
    TMediaTime pos = 0;
    ASSERT_TRUE(graph->GetPosition(pos));
    EXPECT_NEAR(double(pos), 1e7, 0.1e7);
    graph->Stop();
}

TEST(GraphPlay, VideoAndAudioRenderersFedByOneSplitterPreRollAndComplete)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    auto graph = GstGraphPlatform::Instance().CreateGraph();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)));
    TFilterPtr video = MakeVideoSink();
    graph->AddFilter(video, QStringLiteral("Video Renderer"));
    GstElement* audioSink = gst_element_factory_make("appsink", nullptr);
    GstCaps* raw = gst_caps_from_string("audio/x-raw,format=S16LE,rate=44100,channels=2");
    g_object_set(audioSink, "caps", raw, "sync", TRUE, "max-buffers", 4u, "drop", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(raw);
    TFilterPtr audio = GstGraphPlatform::Instance().FilterForElement(audioSink);
    graph->AddFilter(audio, QStringLiteral("Audio Renderer"));
    ASSERT_TRUE(graph->Connect(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                               IFilterGraph::PinAt(video, 0)));
    const TPinPtr audioOut = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(graph->Connect(audioOut, IFilterGraph::PinAt(audio, 0))) << graph->LastError().toStdString();
    // The decoder's raw sound is brought to the renderer's rate out of sight.
    const TFilterPtr audioDecoder = graph->ConnectedTo(audioOut)->Filter();
    EXPECT_EQ(audioDecoder->FactoryName(), QStringLiteral("avdec_aac"));
    auto* gst = dynamic_cast<GstFilterGraph*>(graph.get());
    EXPECT_EQ(gst->ConnectionAdapters(IFilterGraph::PinAt(audio, 0)),
              QStringList({QStringLiteral("audioconvert"), QStringLiteral("audioresample")}));
    EXPECT_EQ(gst->ConnectionAdapters(audioOut), QStringList({QStringLiteral("queue")}));

    ASSERT_TRUE(graph->Pause());
    TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Intermediate);  // both renderers pre-rolled
    EXPECT_EQ(q.State, TGraphState::Paused);
    bool done = false;
    graph->OnCompleted = [&] { done = true; };
    ASSERT_TRUE(graph->SetPosition(50'000'000, SeekAccurate));
    ASSERT_TRUE(graph->Run());
    EXPECT_TRUE(WaitUntil([&] { return done; }, kEventWaitMs)) << graph->LastError().toStdString();
    graph->OnCompleted = nullptr;
    graph->Stop();
}

TEST(GraphPlay, DvSplitterBehindATapPlaysToTheEndWithItsAudioUnconnected)
{
    const QString file = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    auto graph = GstGraphPlatform::Instance().CreateGraph();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
    ASSERT_TRUE(graph->LoadFile(source, file));
    graph->AddFilter(source, QStringLiteral("Source"));
    TFilterPtr tap = graph->Platform().CreateFilter(QStringLiteral("identity"));
    graph->AddFilter(tap, QStringLiteral("DV Notifier"));
    TFilterPtr splitter = graph->Platform().CreateFilter(QStringLiteral("dvdemux"));
    graph->AddFilter(splitter, QStringLiteral("DV Splitter"));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(tap, 0)));
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(tap, 1), IFilterGraph::PinAt(splitter, 0)));
    TFilterPtr sink = MakeVideoSink(false);
    graph->AddFilter(sink, QStringLiteral("Renderer"));
    ASSERT_TRUE(graph->Connect(graph->FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0),
                               IFilterGraph::PinAt(sink, 0)))
        << graph->LastError().toStdString();
    bool done = false;
    QString error;
    graph->OnCompleted = [&] { done = true; };
    graph->OnError = [&](const QString& m) { error = m; };
    ASSERT_TRUE(graph->Pause());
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
