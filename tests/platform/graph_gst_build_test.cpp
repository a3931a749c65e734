// Building graphs on GStreamer: sources, splitters and their output pins,
// direct and automatic connections, decoder choice and refusal, bad files.
#include "graph_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace graphtest;

namespace {

// Each test gets a new graph from the shared pipeline platform.
class GraphBuild : public ::testing::Test {
protected:
    void SetUp() override { graph = TPipelinePlatform::Instance().CreateGraph(); }
    std::unique_ptr<IFilterGraph> graph;
};

// Walks the pins in the order Pins() gives them and returns the first output, or a null pointer
// when the filter has none.
TPinPtr FirstOutput(const TFilterPtr& f)
{
    for (const TPinPtr& p : f->Pins())
        if (p->Direction() == TPinDirection::Output)
            return p;
    return {};
}

// The examination of a splitter's streams ended at its time limit rather
// than at the splitter's own error.
bool IsTimeOut(const QString& error)
{
    // Tells a search for streams that ran out of time apart from an error raised by the splitter
    // itself, going only by the message text.
    return error.contains(QLatin1String("no stream found within"));
}

// Same walk as FirstOutput, for the first input pin.
TPinPtr FirstInput(const TFilterPtr& f)
{
    for (const TPinPtr& p : f->Pins())
        if (p->Direction() == TPinDirection::Input)
            return p;
    return {};
}

}  // namespace

TEST_F(GraphBuild, Mp4SplitterListsVideoAndAudioPinsWithTheirFormats)
{
    // Path returns an empty string when the test clip cannot be made; LastError then says why.
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(c.Splitter);

    // The file source offers a byte stream; the splitter has only its input
    // until the two are connected.
    const TPinPtr srcOut = FirstOutput(c.Source);
    ASSERT_TRUE(srcOut);
    EXPECT_EQ(srcOut->MajorType(), MEDIATYPE_Stream);
    // No output of any major type exists before the splitter's input is connected.
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, {}, {}, false, 0), nullptr);

    // Connecting the source to the splitter makes the splitter examine the stream and expose its
    // outputs.
    ASSERT_TRUE(graph->ConnectDirect(srcOut, FirstInput(c.Splitter))) << graph->LastError().toStdString();
    EXPECT_EQ(graph->ConnectedTo(srcOut), FirstInput(c.Splitter));
    TMediaType streamType;
    ASSERT_TRUE(graph->ConnectionMediaType(srcOut, streamType));
    // The source-to-splitter connection keeps the byte-stream major type.
    EXPECT_EQ(streamType.majortype, MEDIATYPE_Stream);

    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    const TPinPtr audio = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(video);
    ASSERT_TRUE(audio);
    // The clip has a single video stream, so video index 1 finds nothing.
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 1), nullptr);
    // No splitter output has the capture category.
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, true, 0),
              nullptr);
    EXPECT_EQ(video->Filter(), c.Splitter);

    TMediaType vt, at;
    ASSERT_TRUE(video->MediaType(vt));
    EXPECT_EQ(vt.majortype, MEDIATYPE_Video);
    // Either H.264 subtype is accepted for the splitter's video pin.
    EXPECT_TRUE(vt.subtype == MEDIASUBTYPE_AVC1 || vt.subtype == MEDIASUBTYPE_H264) << vt.subtype.ToString().toStdString();
    VIDEOINFOHEADER2 vih2{};
    VIDEOINFOHEADER vih{};
    // The format is read as a VIDEOINFOHEADER2 first. Only if that read fails is it read as a
    // plain VIDEOINFOHEADER; either way the width must be 320.
    const bool hasSize = vt.ReadFormat(vih2) ? vih2.bmiHeader.biWidth == 320 : (vt.ReadFormat(vih) && vih.bmiHeader.biWidth == 320);
    EXPECT_TRUE(hasSize) << video->FormatText().toStdString();
    ASSERT_TRUE(audio->MediaType(at));
    EXPECT_EQ(at.majortype, MEDIATYPE_Audio);
    WAVEFORMATEX wfx{};
    // The audio format must be readable as a WAVEFORMATEX, with the AAC tag and a 48000 Hz rate
    // checked next.
    ASSERT_TRUE(at.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AAC);
    EXPECT_EQ(wfx.nSamplesPerSec, 48000u);

    TMediaTime duration = 0;
    ASSERT_TRUE(graph->GetDuration(duration));
    // 150 frames at 25 fps is 6 s, so an expected 6.0e7 means 10,000,000 units per second, and the
    // 0.1e7 tolerance allows 0.1 s either way.
    EXPECT_NEAR(double(duration), 6.0e7, 0.1e7);  // 150 frames at 25 fps
}

TEST_F(GraphBuild, DvAviSplitterGivesDvVideoAndPcmAudio)
{
    const QString file = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("avidemux"));
    ASSERT_TRUE(c.Splitter);
    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(c.Source), FirstInput(c.Splitter))) << graph->LastError().toStdString();

    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    const TPinPtr audio = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(video);
    ASSERT_TRUE(audio);
    // DV in AVI comes out as separate video and audio pins, with no interleaved pin.
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Interleaved, true, 0), nullptr);
    TMediaType vt, at;
    ASSERT_TRUE(video->MediaType(vt));
    EXPECT_EQ(vt.subtype, MEDIASUBTYPE_dvsd) << video->FormatText().toStdString();
    VIDEOINFOHEADER vih{};
    ASSERT_TRUE(vt.ReadFormat(vih));
    EXPECT_EQ(vih.bmiHeader.biWidth, 720);
    // At 10,000,000 units per second, 400000 is 0.04 s, one frame at 25 fps.
    EXPECT_EQ(vih.AvgTimePerFrame, 400000);
    ASSERT_TRUE(audio->MediaType(at));
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(at.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_PCM);
}

// The shape of a DV device: an interleaved DV stream goes through a tap into
// the DV splitter. The splitter's streams are found through the whole chain.
TEST_F(GraphBuild, DvSplitterBehindATapFindsItsStreamsThroughTheChain)
{
    const QString file = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
    ASSERT_TRUE(graph->LoadFile(source, file));
    ASSERT_EQ(graph->AddFilter(source, QStringLiteral("Source")), TAddFilterResult::Ok);
    // An identity element serves as the tap between the source and the DV splitter.
    TFilterPtr tap = graph->Platform().CreateFilter(QStringLiteral("identity"));
    ASSERT_EQ(graph->AddFilter(tap, QStringLiteral("DV Notifier")), TAddFilterResult::Ok);
    TFilterPtr splitter = graph->Platform().CreateFilter(QStringLiteral("dvdemux"));
    ASSERT_EQ(graph->AddFilter(splitter, QStringLiteral("DV Splitter")), TAddFilterResult::Ok);

    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(source), IFilterGraph::PinAt(tap, 0)));
    // A pass-through offers what it receives: interleaved DV.
    const TPinPtr tapOut = IFilterGraph::PinAt(tap, 1);
    // The tap's output takes its type from what reached its input, and DV from the source reports
    // as interleaved.
    EXPECT_EQ(tapOut->MajorType(), MEDIATYPE_Interleaved) << tapOut->FormatText().toStdString();
    // The splitter reads the stream through the tap exactly as it would straight from the source.
    ASSERT_TRUE(graph->ConnectDirect(tapOut, IFilterGraph::PinAt(splitter, 0))) << graph->LastError().toStdString();

    const TPinPtr video = graph->FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    const TPinPtr audio = graph->FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(video);
    ASSERT_TRUE(audio);
    TMediaType vt;
    ASSERT_TRUE(video->MediaType(vt));
    EXPECT_EQ(vt.subtype, MEDIASUBTYPE_dvsd);

    // Disconnecting the splitter's input withdraws its streams.
    ASSERT_TRUE(graph->Disconnect(tapOut));
    // After the disconnection no output of any kind remains on the splitter.
    EXPECT_TRUE(video->Withdrawn());
    EXPECT_EQ(graph->FindPin(splitter, TPinDirection::Output, {}, {}, false, 0), nullptr);
}

TEST_F(GraphBuild, AutomaticConnectionPlacesTheBestDecoderBetweenSplitterAndRenderer)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty());
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(c.Source), FirstInput(c.Splitter)));
    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    TFilterPtr sink = MakeVideoSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);

    // A renderer of raw pictures does not take H.264 as it is.
    EXPECT_FALSE(graph->ConnectDirect(video, FirstInput(sink)));
    // A failed direct connection leaves the splitter's pin unconnected.
    EXPECT_FALSE(graph->ConnectedTo(video));

    // Records every decoder the chooser is asked about, in the order offered.
    QStringList offered;
    ASSERT_TRUE(graph->Connect(video, FirstInput(sink), [&](const QString& f) {
        offered << f;
        return true;
    })) << graph->LastError().toStdString();
    ASSERT_FALSE(offered.isEmpty());
    // The highest-ranked candidate is offered first.
    EXPECT_EQ(offered.first(), QStringLiteral("avdec_h264"));  // best rank first

    const TPinPtr decoderIn = graph->ConnectedTo(video);
    ASSERT_TRUE(decoderIn);
    const TFilterPtr decoder = decoderIn->Filter();
    EXPECT_EQ(decoder->FactoryName(), QStringLiteral("avdec_h264"));
    // The decoder placed automatically is named in the graph and can be found by that name.
    EXPECT_EQ(graph->FindFilterByName(decoder->Name()), decoder);
    // Source, splitter, renderer and the one decoder placed; nothing else stays behind.
    EXPECT_EQ(graph->Filters().size(), 4u);
    TMediaType key;
    // The type of the splitter-to-decoder connection must be video with the AVC1 subtype.
    ASSERT_TRUE(graph->ConnectionMediaType(decoderIn, key));
    EXPECT_EQ(key.majortype, MEDIATYPE_Video);
    EXPECT_EQ(key.subtype, MEDIASUBTYPE_AVC1);

    // The stream really decodes into the renderer.
    ASSERT_TRUE(graph->Pause());
    // Settle waits for the pause to complete. The result must be neither failed nor still in
    // transition.
    const TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Failed) << graph->LastError().toStdString();
    EXPECT_FALSE(q.Intermediate);
    EXPECT_EQ(q.State, TGraphState::Paused);
    // A frame must have reached the renderer at the clip's 320 width, and its mark read by
    // ReadFrameMark must be 0.
    const QImage frame = LastFrame(sink);
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(ReadFrameMark(frame), 0);
    EXPECT_TRUE(graph->Stop());
}

TEST_F(GraphBuild, RefusedDecodersAreSkippedAndRefusingAllLeavesTheGraphAsItWas)
{
    // Constrained baseline, which the second-best H.264 decoder handles.
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::VideoOnlyMp4);
    // Gives the baseline variant its own recipe name next to its extra encoder arguments.
    recipe.name = QStringLiteral("baseline");
    recipe.extraArgs << QStringLiteral("-profile:v") << QStringLiteral("baseline");
    const QString file = TestMedia::Video(recipe);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(c.Source), FirstInput(c.Splitter)));
    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    TFilterPtr sink = MakeVideoSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);

    // Everything refused: no connection, nothing left behind.
    QStringList refused;
    // Refusing every offer collects the full list of candidates, which the second attempt below
    // relies on.
    EXPECT_FALSE(graph->Connect(video, FirstInput(sink), [&](const QString& f) {
        refused << f;
        return false;
    }));
    EXPECT_TRUE(refused.contains(QStringLiteral("avdec_h264")));
    // Source, splitter and renderer only: every decoder tried was removed again.
    EXPECT_EQ(graph->Filters().size(), 3u);
    EXPECT_FALSE(graph->ConnectedTo(video));
    // A failed automatic connection leaves a reason in LastError.
    EXPECT_FALSE(graph->LastError().isEmpty());

    // The best one refused: another decoder, or failure when there is none.
    const bool connected = graph->Connect(video, FirstInput(sink), [](const QString& f) {
        return f != QLatin1String("avdec_h264");
    });
    // More than one candidate offered means some decoder besides avdec_h264 exists, and only then
    // may the second attempt succeed.
    const bool otherDecoder = refused.size() > 1;
    ASSERT_EQ(connected, otherDecoder) << graph->LastError().toStdString();
    if (!connected)
        GTEST_SKIP() << "no H.264 decoder besides avdec_h264 is installed: the second choice cannot be shown";
    const TFilterPtr decoder = graph->ConnectedTo(video)->Filter();
    EXPECT_NE(decoder->FactoryName(), QStringLiteral("avdec_h264"));
    // The decoder placed must be one of the candidates seen in the first attempt.
    EXPECT_TRUE(refused.contains(decoder->FactoryName()));
    ASSERT_TRUE(graph->Pause());
    const TGraphStateQuery q = Settle(*graph);
    EXPECT_FALSE(q.Failed) << graph->LastError().toStdString();
    // The decoder's name is printed so a wrong frame points at the decoder that produced it.
    EXPECT_EQ(ReadFrameMark(LastFrame(sink)), 0) << decoder->FactoryName().toStdString();
    // Only the stop is requested; its result is not checked.
    graph->Stop();
}

TEST_F(GraphBuild, FiltersAlreadyInTheGraphAreTriedBeforeRegisteredOnes)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(c.Source), FirstInput(c.Splitter)));
    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    TFilterPtr sink = MakeVideoSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);
    // A decoder trial: the chosen decoder is added first, then the automatic
    // connection uses it without consulting the chooser.
    TFilterPtr mine = graph->Platform().CreateFilter(QStringLiteral("avdec_h264"));
    // Added before connecting, so it is the first candidate the automatic connection tries.
    ASSERT_EQ(graph->AddFilter(mine, QStringLiteral("My Decoder")), TAddFilterResult::Ok);
    int asked = 0;
    ASSERT_TRUE(graph->Connect(video, FirstInput(sink), [&](const QString&) {
        ++asked;
        return true;
    }));
    // The chooser is not asked when a filter already in the graph completes the connection.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(graph->ConnectedTo(video)->Filter(), mine);
    // The pre-added decoder connects on both sides: its pin 1 goes to the renderer's input.
    EXPECT_EQ(graph->ConnectedTo(IFilterGraph::PinAt(mine, 1)), FirstInput(sink));
    // No further filter was added for this connection.
    EXPECT_EQ(graph->Filters().size(), 4u);
}

TEST_F(GraphBuild, RenderingAByteStreamPlacesASplitter)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
    ASSERT_TRUE(graph->LoadFile(source, file));
    ASSERT_EQ(graph->AddFilter(source, QStringLiteral("Source")), TAddFilterResult::Ok);
    TFilterPtr sink = MakeVideoSink();
    ASSERT_EQ(graph->AddFilter(sink, QStringLiteral("Renderer")), TAddFilterResult::Ok);
    // From a byte stream, Render has to place a splitter and then a decoder before the renderer.
    ASSERT_TRUE(graph->Render(FirstOutput(source), sink)) << graph->LastError().toStdString();
    // The splitter is found as the owner of the pin the source's output ended up connected to.
    const TFilterPtr splitter = graph->ConnectedTo(FirstOutput(source))->Filter();
    EXPECT_EQ(splitter->FactoryName(), QStringLiteral("qtdemux"));
    const TPinPtr video = graph->FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Video, false, 0);
    ASSERT_TRUE(graph->ConnectedTo(video));
    // The splitter's video output leads to the best-ranked H.264 decoder.
    EXPECT_EQ(graph->ConnectedTo(video)->Filter()->FactoryName(), QStringLiteral("avdec_h264"));
}

TEST_F(GraphBuild, NameTakenGivesAUniqueVariantAndTheFinalName)
{
    TFilterPtr a = graph->Platform().CreateFilter(QStringLiteral("identity"));
    TFilterPtr b = graph->Platform().CreateFilter(QStringLiteral("identity"));
    TFilterPtr c = graph->Platform().CreateFilter(QStringLiteral("identity"));
    QString name;
    // The final name is written even when the name asked for is kept.
    EXPECT_EQ(graph->AddFilter(a, QStringLiteral("Tap"), &name), TAddFilterResult::Ok);
    EXPECT_EQ(name, QStringLiteral("Tap"));
    // A taken name is answered with Renamed and a variant that still starts with the requested
    // name.
    EXPECT_EQ(graph->AddFilter(b, QStringLiteral("Tap"), &name), TAddFilterResult::Renamed);
    EXPECT_NE(name, QStringLiteral("Tap"));
    EXPECT_TRUE(name.startsWith(QStringLiteral("Tap")));
    EXPECT_EQ(b->Name(), name);
    EXPECT_EQ(graph->AddFilter(c, QStringLiteral("Tap"), &name), TAddFilterResult::Renamed);
    // Each later clash gets a variant of its own, different from earlier ones.
    EXPECT_NE(name, b->Name());
    // A filter can be in only one graph, and adding it a second time fails.
    EXPECT_EQ(graph->AddFilter(a, QStringLiteral("Again")), TAddFilterResult::Failed);  // already in
    // A filter moves from one graph to another once removed.
    auto other = graph->Platform().CreateGraph();
    // Another graph refuses the filter while it still belongs to the first one.
    EXPECT_EQ(other->AddFilter(a, QStringLiteral("Tap")), TAddFilterResult::Failed);
    ASSERT_TRUE(graph->RemoveFilter(a));
    // Removal clears the filter's graph, after which another graph accepts it.
    EXPECT_EQ(a->Graph(), nullptr);
    EXPECT_EQ(other->AddFilter(a, QStringLiteral("Tap")), TAddFilterResult::Ok);
    EXPECT_EQ(a->Graph(), other.get());
    // The freed name is free again.
    TFilterPtr d = graph->Platform().CreateFilter(QStringLiteral("identity"));
    // Removing a freed the name "Tap", so d gets it without a rename.
    EXPECT_EQ(graph->AddFilter(d, QStringLiteral("Tap")), TAddFilterResult::Ok);
}

TEST_F(GraphBuild, GarbageAndTruncatedFilesFailOnTheirErrorWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 200000 bytes of pseudo-random content, so that no splitter recognises a valid header.
        QByteArray bytes(200000, '\0');
        // Fixed-seed linear congruential generator, so the same garbage is written on every run.
        // quint32 arithmetic wraps modulo 2^32.
        quint32 x = 12345;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            // Keeps the top byte of each state, since the low bits of such a generator repeat with
            // short periods.
            b = char(x >> 24);
        }
        f.write(bytes);
    }
    const QString full = TestMedia::Path(TestMedia::Preset::H264Mp4);
    const QString truncated = dir.filePath(QStringLiteral("truncated.mp4"));
    {
        QFile in(full);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A third of a valid file: its start is intact while the rest is missing.
        out.write(in.read(in.size() / 3));  // the index at the end is lost
    }
    const QString empty = dir.filePath(QStringLiteral("empty.avi"));
    {
        // Opening for writing creates a file of zero bytes.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    struct Case {
        QString file;
        QString splitter;
    };
    // Garbage is tried on two splitters, and the truncated and empty files on the splitter of
    // their own container.
    const Case cases[] = {
        {garbage, QStringLiteral("qtdemux")},
        {garbage, QStringLiteral("avidemux")},
        {truncated, QStringLiteral("qtdemux")},
        {empty, QStringLiteral("avidemux")},
    };
    // A new graph for each case, so a failure cannot leave state behind for the next one.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file.toStdString() + " " + k.splitter.toStdString());
        auto g = TPipelinePlatform::Instance().CreateGraph();
        TFilterPtr source = g->Platform().CreateFilter(QStringLiteral("filesrc"));
        // Loading a bad file into the plain file source still succeeds. The failure must show when
        // the splitter examines the stream.
        ASSERT_TRUE(g->LoadFile(source, k.file));
        g->AddFilter(source, QStringLiteral("Source"));
        TFilterPtr splitter = g->Platform().CreateFilter(k.splitter);
        g->AddFilter(splitter, k.splitter);
        // The failed connection must carry a reason that comes from the splitter rather than from
        // the time limit, and must leave no connection and no splitter outputs.
        EXPECT_FALSE(g->ConnectDirect(FirstOutput(source), FirstInput(splitter)));
        EXPECT_FALSE(g->LastError().isEmpty());
        EXPECT_FALSE(IsTimeOut(g->LastError())) << g->LastError().toStdString();
        EXPECT_FALSE(g->ConnectedTo(FirstOutput(source)));
        EXPECT_EQ(g->FindPin(splitter, TPinDirection::Output, {}, {}, false, 0), nullptr);
    }

    // The automatic source fails on garbage at once too.
    auto g = TPipelinePlatform::Instance().CreateGraph();
    TFilterPtr autoSource = g->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
    ASSERT_TRUE(autoSource);
    // The automatic source examines the file at load time, so garbage fails there, with a splitter
    // error rather than a timeout.
    EXPECT_FALSE(g->LoadFile(autoSource, garbage));
    EXPECT_FALSE(g->LastError().isEmpty());
    EXPECT_FALSE(IsTimeOut(g->LastError())) << g->LastError().toStdString();
    // A file that does not exist fails to load too.
    EXPECT_FALSE(g->LoadFile(autoSource, dir.filePath(QStringLiteral("missing.mp4"))));
}

TEST_F(GraphBuild, AutomaticSourceOffersOnePinPerKindAndSelectsAmongAudioStreams)
{
    const QString file = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
    ASSERT_TRUE(source);
    // The automatic source counts as a file source and gets its file through LoadFile.
    EXPECT_TRUE(graph->IsFileSource(source));
    ASSERT_TRUE(graph->LoadFile(source, file)) << graph->LastError().toStdString();
    ASSERT_EQ(graph->AddFilter(source, QStringLiteral("LAV Splitter Source")), TAddFilterResult::Ok);

    ASSERT_TRUE(graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Video, false, 0));
    const TPinPtr audio = graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Audio, false, 0);
    ASSERT_TRUE(audio);
    // The second audio stream does not add a second audio pin.
    EXPECT_EQ(graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Audio, false, 1), nullptr);

    IStreamSelect* select = graph->StreamSelect(source);
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->Count(), 3);
    std::vector<TStreamInfo> infos(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(select->Info(i, infos[size_t(i)]));
    // An index past the last stream makes Info fail.
    EXPECT_FALSE(select->Info(3, infos[0]));
    int audioStreams = 0, enabledAudio = 0;
    int second = -1;
    // Counts the audio streams and the enabled ones. The last disabled audio stream is the one
    // switched to below.
    for (int i = 0; i < 3; ++i) {
        if (infos[size_t(i)].MajorType != MEDIATYPE_Audio)
            continue;
        ++audioStreams;
        // The bool adds as 0 or 1.
        enabledAudio += infos[size_t(i)].Enabled;
        if (!infos[size_t(i)].Enabled)
            second = i;
        EXPECT_FALSE(infos[size_t(i)].Name.isEmpty());
    }
    EXPECT_EQ(audioStreams, 2);
    EXPECT_EQ(enabledAudio, 1);
    ASSERT_GE(second, 0);

    TMediaType before, after;
    ASSERT_TRUE(audio->MediaType(before));
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(before.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AAC);
    // Enabling the disabled audio stream changes what the existing audio pin carries, from AAC to
    // AC-3.
    ASSERT_TRUE(select->Enable(second));
    TStreamInfo info;
    ASSERT_TRUE(select->Info(second, info));
    EXPECT_TRUE(info.Enabled);
    ASSERT_TRUE(audio->MediaType(after));
    ASSERT_TRUE(after.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);

    // Plain splitters offer no stream selection.
    TFilterPtr avi = graph->Platform().CreateFilter(QStringLiteral("avidemux"));
    // A plain splitter offers no stream selection.
    EXPECT_EQ(graph->StreamSelect(avi), nullptr);
}

TEST_F(GraphBuild, SubtitleStreamsGiveSubtitlePins)
{
    QTemporaryDir dir;
    const QString srt = dir.filePath(QStringLiteral("subs.srt"));
    ASSERT_TRUE(TestMedia::WriteSrt(srt, {{0, 1500, QStringLiteral("Bonjour")}, {2000, 3500, QStringLiteral("Au revoir")}}));
    const QString mkv = dir.filePath(QStringLiteral("with-subs.mkv"));
    QString error;
    // Copies the video stream unchanged and adds the SRT file as a subtitle track in a Matroska
    // file.
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-i"), TestMedia::Path(TestMedia::Preset::VideoOnlyMp4),
                                      QStringLiteral("-i"), srt, QStringLiteral("-map"), QStringLiteral("0:v"),
                                      QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:v"),
                                      QStringLiteral("copy"), QStringLiteral("-c:s"), QStringLiteral("srt"), mkv},
                                     &error))
        << error.toStdString();

    SourceChain c = OpenWithSplitter(*graph, mkv, QStringLiteral("matroskademux"));
    ASSERT_TRUE(graph->ConnectDirect(FirstOutput(c.Source), FirstInput(c.Splitter))) << graph->LastError().toStdString();
    // The subtitle track becomes a splitter output of its own, next to the video pin.
    const TPinPtr sub = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Subtitle, true, 0);
    ASSERT_TRUE(sub);
    TMediaType t;
    ASSERT_TRUE(sub->MediaType(t));
    EXPECT_EQ(t.majortype, MEDIATYPE_Subtitle);
    EXPECT_TRUE(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0));

    // The automatic source has a subtitle pin too, and lists the stream.
    TFilterPtr source = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
    // Loading alone gives the automatic source its pins, without being added to the graph.
    ASSERT_TRUE(graph->LoadFile(source, mkv)) << graph->LastError().toStdString();
    EXPECT_TRUE(graph->FindPin(source, TPinDirection::Output, {}, MEDIATYPE_Subtitle, false, 0));
    IStreamSelect* select = graph->StreamSelect(source);
    ASSERT_NE(select, nullptr);
    TStreamInfo info;
    // Two streams, video and subtitle, since the video clip used has no audio.
    ASSERT_EQ(select->Count(), 2);
    ASSERT_TRUE(select->Info(1, info));
    EXPECT_EQ(info.MajorType, MEDIATYPE_Subtitle);
    EXPECT_TRUE(info.Enabled);
    // The subtitle stream is enabled and alone in group 2.
    EXPECT_EQ(info.Group, 2);
}

// A subtitle renderer in the graph draws a subtitle file: the file is read
// when it is loaded (a file that is no subtitle file is refused, the one
// loaded stays), and the renderer forgets it when it leaves the graph.
TEST_F(GraphBuild, SubtitleRendererTakesASubtitleFileWhileStopped)
{
    QTemporaryDir dir;
    const QString srt = dir.filePath(QStringLiteral("clip.srt"));
    ASSERT_TRUE(TestMedia::WriteSrt(srt, {{400, 840, QStringLiteral("Bonjour")}}));
    const QString noise = dir.filePath(QStringLiteral("noise.srt"));
    const QString empty = dir.filePath(QStringLiteral("empty.srt"));
    // The noise file holds 2048 copies of one byte and the empty file holds none; both must be
    // refused.
    for (const auto& [path, bytes] : {std::pair{noise, QByteArray(2048, '\x9c')}, std::pair{empty, QByteArray()}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const TFilterPtr renderer = graph->Platform().CreateFilter(QStringLiteral("subtitleoverlay"));
    ASSERT_TRUE(renderer);
    // The subtitle file interface is available only while the renderer is in a graph.
    EXPECT_EQ(graph->SubtitleFile(renderer), nullptr) << "not in the graph";
    ASSERT_EQ(graph->AddFilter(renderer, QStringLiteral("VS Filter")), TAddFilterResult::Ok);
    const TFilterPtr converter = graph->Platform().CreateFilter(QStringLiteral("videoconvert"));
    ASSERT_EQ(graph->AddFilter(converter, QStringLiteral("Converter")), TAddFilterResult::Ok);
    // A filter with no subtitle input offers no subtitle file interface.
    EXPECT_EQ(graph->SubtitleFile(converter), nullptr) << "no subtitle input";
    ISubtitleFile* file = graph->SubtitleFile(renderer);
    ASSERT_NE(file, nullptr);

    const struct {
        QString path;
        bool accepted;
    } cases[] = {{srt, true}, {dir.filePath(QStringLiteral("missing.srt")), false}, {noise, false}, {empty, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(file->Accepts(c.path), c.accepted);
    }

    ASSERT_TRUE(file->SetFileName(srt)) << graph->LastError().toStdString();
    EXPECT_EQ(file->FileName(), srt);
    // A failed load sets LastError and keeps the file loaded before.
    EXPECT_FALSE(file->SetFileName(noise));
    EXPECT_FALSE(graph->LastError().isEmpty());
    EXPECT_EQ(file->FileName(), srt) << "the file loaded stays";
    // An empty name is accepted and clears the file.
    ASSERT_TRUE(file->SetFileName(QString()));
    EXPECT_TRUE(file->FileName().isEmpty());

    ASSERT_TRUE(file->SetFileName(srt));
    ASSERT_TRUE(graph->RemoveFilter(renderer));
    ASSERT_EQ(graph->AddFilter(renderer, QStringLiteral("VS Filter")), TAddFilterResult::Ok);
    // After removal and a new add, the interface is fetched again and starts with no file.
    file = graph->SubtitleFile(renderer);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->FileName().isEmpty());
}

TEST(GraphFormats, EachContainerGivesItsVideoAndAudioPinsThroughItsSplitterAndTheAutomaticSource)
{
    struct Case {
        TestMedia::Preset preset;
        QString splitter;
        // Each case gives its container, the splitter that reads it and, optionally, the video
        // subtype expected.
        TGuid videoSubtype;  // null: not checked
    };
    const Case cases[] = {
        {TestMedia::Preset::Mpeg2Ps, QStringLiteral("mpegpsdemux"), MEDIASUBTYPE_MPEG2_VIDEO},
        {TestMedia::Preset::Mpeg2Ts, QStringLiteral("tsdemux"), MEDIASUBTYPE_MPEG2_VIDEO},
        {TestMedia::Preset::Mpeg4Avi, QStringLiteral("avidemux"), {}},
        {TestMedia::Preset::MjpegAvi, QStringLiteral("avidemux"), MEDIASUBTYPE_MJPG},
        {TestMedia::Preset::H264Mkv, QStringLiteral("matroskademux"), {}},
        {TestMedia::Preset::DvPalAvi, QStringLiteral("avidemux"), MEDIASUBTYPE_dvsd},
    };
    for (const Case& k : cases) {
        const QString file = TestMedia::Path(k.preset);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        SCOPED_TRACE(file.toStdString());
        // A new graph per container, so the cases do not share filters.
        auto graph = TPipelinePlatform::Instance().CreateGraph();
        SourceChain c = OpenWithSplitter(*graph, file, k.splitter);
        // Pin 0 serves as the source's output and as the splitter's input here.
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)))
            << graph->LastError().toStdString();
        const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
        ASSERT_TRUE(video);
        EXPECT_TRUE(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0));
        TMediaType vt;
        ASSERT_TRUE(video->MediaType(vt));
        // A null subtype skips the check for containers whose video subtype varies.
        if (!k.videoSubtype.IsNull()) {
            EXPECT_EQ(vt.subtype, k.videoSubtype) << video->FormatText().toStdString();
        }
        TMediaTime d = 0;
        EXPECT_TRUE(graph->GetDuration(d));
        // The splitter must report a duration above zero for every container.
        EXPECT_GT(d, 0);

        // Created but never added to the graph; after LoadFile it must still expose a video and an
        // audio pin.
        TFilterPtr autoSource = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        ASSERT_TRUE(graph->LoadFile(autoSource, file)) << graph->LastError().toStdString();
        EXPECT_TRUE(graph->FindPin(autoSource, TPinDirection::Output, {}, MEDIATYPE_Video, false, 0));
        EXPECT_TRUE(graph->FindPin(autoSource, TPinDirection::Output, {}, MEDIATYPE_Audio, false, 0));
    }
}
