// Running graphs on GStreamer: run, pause and stop with bounded waits,
// seeking, position, duration, rate, completion, running without clock,
// stream selection while stopped, failures while running.
#include "graph_support.h"

#include <QFile>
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
    WaitUntil([] { return false; }, 600);
    const TMediaTime playing = Position();
    EXPECT_GT(playing, 3 * kSecond / 10);
    EXPECT_LT(playing, 3 * kSecond);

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
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    ASSERT_TRUE(WaitUntil([&] { return completions > 0; }, 8000)) << graph->LastError().toStdString();
    const qint64 elapsed = t.elapsed();
    EXPECT_GT(elapsed, 900);    // 6 s of video at rate 4: 1.5 s
    EXPECT_LT(elapsed, 3500);
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(double(Position()), 6.0 * kSecond, 0.2 * kSecond);

    // Back to the normal rate without stopping: the position moves in real time.
    ASSERT_TRUE(graph->SetPosition(0, SeekAccurate));
    ASSERT_TRUE(graph->SetRate(1.0));
    ASSERT_FALSE(Settle(*graph).Failed);
    const TMediaTime before = Position();
    QElapsedTimer wall;
    wall.start();
    WaitUntil([] { return false; }, 1000);
    const double advanced = double(Position() - before);
    const double real = double(wall.elapsed()) * 10'000;  // in media time units
    EXPECT_GT(advanced, 0.6 * real);
    EXPECT_LT(advanced, 1.4 * real);
    EXPECT_EQ(completions, 1);
}

TEST_F(GraphRun, WithoutClockTheGraphRunsAsFastAsItCan)
{
    BuildVideo();
    bool done = false;
    graph->OnCompleted = [&] { done = true; };
    graph->SetSynchronised(false);
    EXPECT_FALSE(graph->Synchronised());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return done; }, 8000));
    EXPECT_LT(t.elapsed(), 3000);  // 6 s of video

    // With the clock back, playing from the start takes real time again.
    ASSERT_TRUE(graph->Stop());
    graph->SetSynchronised(true);
    ASSERT_TRUE(graph->SetPosition(0));
    done = false;
    ASSERT_TRUE(graph->Run());
    ASSERT_FALSE(Settle(*graph).Failed);
    WaitUntil([] { return false; }, 1000);
    EXPECT_FALSE(done);
    EXPECT_LT(Position(), 3 * kSecond);
}

TEST_F(GraphRun, CompletionAfterStopAndRestartIsReportedAgainButNotAfterASeekAway)
{
    BuildVideo(false);
    int completions = 0;
    graph->OnCompleted = [&] { ++completions; };
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completions == 1; }, 8000));
    ASSERT_TRUE(graph->Stop());
    ASSERT_TRUE(graph->SetPosition(5 * kSecond));
    ASSERT_TRUE(graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completions == 2; }, 8000));

    // The end is reached while the user-interface thread is busy; a seek made
    // before the report is handled makes it stale.
    ASSERT_TRUE(graph->Stop());
    ASSERT_TRUE(graph->SetPosition(5 * kSecond));
    ASSERT_TRUE(graph->Run());
    ASSERT_EQ(Settle(*graph).State, TGraphState::Running);
    QThread::msleep(1500);  // no events handled: the end is reported but waits
    ASSERT_TRUE(graph->Pause());
    ASSERT_TRUE(graph->SetPosition(0, SeekAccurate));
    EXPECT_EQ(Settle(*graph).State, TGraphState::Paused);
    WaitUntil([] { return false; }, 300);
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
    const TGraphStateQuery q = graph->WaitForState(60, 40, 10);
    const qint64 elapsed = t.elapsed();
    EXPECT_TRUE(q.Intermediate);
    EXPECT_EQ(q.State, TGraphState::Running);
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 5000);
    t.restart();
    ASSERT_TRUE(graph->Stop());
    EXPECT_LT(t.elapsed(), 1000);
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
    EXPECT_TRUE(WaitUntil([&] { return !reported.isEmpty(); }, 2000));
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
    EXPECT_TRUE(WaitUntil([&] { return done; }, 5000)) << graph->LastError().toStdString();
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
    EXPECT_TRUE(WaitUntil([&] { return done; }, 5000)) << error.toStdString();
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
        auto graph = GstGraphPlatform::Instance().CreateGraph();
        TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
        ASSERT_TRUE(graph->LoadFile(source, path));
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
        TMediaTime duration = 0;
        ASSERT_TRUE(graph->GetDuration(duration));
        EXPECT_EQ(duration, cut.Frames * kFrame);
        // The last whole frame, then the end, with no error on the way.
        ASSERT_TRUE(graph->SetPosition((cut.Frames - 1) * kFrame, SeekAccurate));
        ASSERT_FALSE(Settle(*graph).Intermediate) << graph->LastError().toStdString();
        EXPECT_EQ(ReadFrameMark(LastFrame(sink)), cut.Frames - 1);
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
