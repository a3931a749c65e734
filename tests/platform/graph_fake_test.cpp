// The fake graph used by logic tests: scripted pins and formats, name
// refusal, automatic connection and its record of operations.
#include "support/FakeGraph.h"

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral("File Source (Async.)");

TMediaType TypeOf(const TGuid& major, const TGuid& sub)
{
    TMediaType t;
    t.majortype = major;
    t.subtype = sub;
    return t;
}

// Fixture with fresh state per test. SetUp scripts one file source, one AVI splitter with three
// outputs, two H.264 decoders of different rank, one audio decoder, a pass-through and a renderer
// of raw video, then opens the graph that every test drives.
class FakeGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source offers "video/x-msvideo", the one format the splitter's input lists, so the
        // direct connection in OpenAvi can succeed.
        platform.Define(FakeDef::FileSource(QStringLiteral("filesrc"), QStringLiteral("video/x-msvideo")));
        // Only video_0 gets a full media type (H.264 subtype), which ConnectionMediaType and
        // MediaType later report; the two audio outputs carry just a major type and format text.
        TFakeFilterDef avi = FakeDef::Splitter(
            QStringLiteral("avidemux"), {QStringLiteral("video/x-msvideo")},
            {FakeOut(QStringLiteral("video_0"), MEDIATYPE_Video, QStringLiteral("video/x-h264"),
                     TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_H264)),
             FakeOut(QStringLiteral("audio_0"), MEDIATYPE_Audio, QStringLiteral("audio/mpeg")),
             FakeOut(QStringLiteral("audio_1"), MEDIATYPE_Audio, QStringLiteral("audio/x-ac3"))});
        // Read back unchanged by GetDuration once the splitter's input is connected.
        avi.Duration = 40'000'000;
        platform.Define(avi);
        // Ranks 256 and 64 decide the offer order in automatic connection: avdec_h264 is offered
        // first, and openh264dec only once the chooser refuses it.
        platform.Define(FakeDef::Decoder(QStringLiteral("avdec_h264"), 256, {QStringLiteral("video/x-h264")},
                                          QStringLiteral("video/x-raw"), MEDIATYPE_Video));
        platform.Define(FakeDef::Decoder(QStringLiteral("openh264dec"), 64, {QStringLiteral("video/x-h264")},
                                          QStringLiteral("video/x-raw"), MEDIATYPE_Video));
        // Its output, "audio/x-raw", is taken by no renderer defined here, so an automatic
        // connection through it is bound to fail and roll back.
        platform.Define(FakeDef::Decoder(QStringLiteral("avdec_aac"), 256, {QStringLiteral("audio/mpeg")},
                                          QStringLiteral("audio/x-raw"), MEDIATYPE_Audio));
        // Pin 0 of the pass-through is its input and pin 1 its output, as the tests index them.
        platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-videonotifier")));
        // Takes only "video/x-raw", so an H.264 output can reach it only through a decoder.
        platform.Define(FakeDef::Renderer(QStringLiteral("video-renderer"), {QStringLiteral("video/x-raw")}));
        // Creating the graph is what puts "CreateGraph" first in platform.Log.
        graph = platform.NewGraph();
    }

    // Source + splitter, connected.
    TFilterPtr OpenAvi()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void and this helper returns the splitter.
        TFilterPtr src = platform.CreateFilter(QStringLiteral("filesrc"));
        EXPECT_TRUE(graph->LoadFile(src, QStringLiteral("/v/film.avi")));
        EXPECT_EQ(graph->AddFilter(src, kSource), TAddFilterResult::Ok);
        TFilterPtr split = platform.CreateFilter(QStringLiteral("avidemux"));
        EXPECT_EQ(graph->AddFilter(split, QStringLiteral("AVI Splitter")), TAddFilterResult::Ok);
        // The splitter's output pins exist only after this connection.
        EXPECT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(src, 0), IFilterGraph::PinAt(split, 0)));
        return split;
    }

    // Declared before graph, so the graph is destroyed before the platform that made it.
    FakePlatform platform;
    std::unique_ptr<FakeGraph> graph;
};

}  // namespace

TEST_F(FakeGraphTest, RefusedNameIsTakenUnderAVariantSoTheCallerRetriesWithSuffixes)
{
    // From now on, adding a filter under this exact name is answered with a rename to the name
    // plus " 0001" instead of Ok.
    graph->RefuseName(kSource);
    TFilterPtr src = platform.CreateFilter(QStringLiteral("filesrc"));
    // The retry of a device: anything but plain success means remove and
    // try again under "_1", "_2" ...
    QString name = kSource;
    // Receives the name the graph actually used, even when the result is not Ok.
    QString final;
    // Trace: i = 1, plain kSource comes back Renamed ("... 0001"), the filter is removed and the
    // name becomes kSource_1. That attempt is Ok, so the body runs exactly once.
    for (int i = 1; graph->AddFilter(src, name, &final) != TAddFilterResult::Ok; ++i) {
        EXPECT_EQ(final, name + QStringLiteral(" 0001"));
        ASSERT_TRUE(graph->RemoveFilter(src));
        name = kSource + QStringLiteral("_%1").arg(i);
        // Stops the loop should the fake keep refusing every variant.
        ASSERT_LT(i, 5);
    }
    EXPECT_EQ(src->Name(), kSource + QStringLiteral("_1"));
    EXPECT_EQ(graph->FindFilterByName(kSource + QStringLiteral("_1")), src);
    // Each entry records the operation, the name asked for and, for AddFilter, the outcome.
    // RemoveFilter logs the name the filter really had.
    EXPECT_EQ(graph->Log, QStringList({QStringLiteral("AddFilter File Source (Async.) -> Renamed File Source (Async.) 0001"),
                                       QStringLiteral("RemoveFilter File Source (Async.) 0001"),
                                       QStringLiteral("AddFilter File Source (Async.)_1 -> Ok")}));
    // A taken name is renamed the same way.
    TFilterPtr other = platform.CreateFilter(QStringLiteral("filesrc"));
    // A name already held is renamed by the same rule: " 0001" is appended to the requested name.
    EXPECT_EQ(graph->AddFilter(other, kSource + QStringLiteral("_1"), &final), TAddFilterResult::Renamed);
    EXPECT_EQ(final, kSource + QStringLiteral("_1 0001"));
}

TEST_F(FakeGraphTest, SplitterPinsAppearWithTheInputConnectionAndAreFoundByTypeAndIndex)
{
    TFilterPtr split = platform.CreateFilter(QStringLiteral("avidemux"));
    // Before its input is connected the splitter has only its input pin.
    EXPECT_EQ(split->Pins().size(), 1u);
    graph->AddFilter(split, QStringLiteral("AVI Splitter"));
    TFilterPtr src = platform.CreateFilter(QStringLiteral("filesrc"));
    graph->AddFilter(src, kSource);
    // A file source's output is a byte stream, the major type the splitter's input expects.
    EXPECT_EQ(IFilterGraph::PinAt(src, 0)->MajorType(), MEDIATYPE_Stream);
    ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(src, 0), IFilterGraph::PinAt(split, 0)));
    // One input plus the three scripted outputs.
    ASSERT_EQ(split->Pins().size(), 4u);

    struct Case {
        TGuid major;
        TGuid category;
        int index;
        // An empty pin name means no pin may be found for that query.
        QString pin;  // empty: none
    };
    // The index counts only pins that match the category and major type. There is one video
    // output, so video index 1 finds nothing. No pin has the capture category or an interleaved
    // type. A null major type matches every output, so index 2 is the third output, audio_1.
    const Case cases[] = {
        {MEDIATYPE_Video, {}, 0, QStringLiteral("video_0")},
        {MEDIATYPE_Video, {}, 1, {}},
        {MEDIATYPE_Audio, {}, 0, QStringLiteral("audio_0")},
        {MEDIATYPE_Audio, {}, 1, QStringLiteral("audio_1")},
        {MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, 0, {}},
        {MEDIATYPE_Interleaved, {}, 0, {}},
        {{}, {}, 2, QStringLiteral("audio_1")},
    };
    for (const Case& k : cases) {
        const TPinPtr p = graph->FindPin(split, TPinDirection::Output, k.category, k.major, true, k.index);
        // A missing pin compares as an empty name; the index is printed to tell failing cases
        // apart.
        EXPECT_EQ(p ? p->Name() : QString(), k.pin) << k.index;
    }
    TMediaTime d = 0;
    // The duration scripted in SetUp becomes readable once the splitter is connected.
    ASSERT_TRUE(graph->GetDuration(d));
    EXPECT_EQ(d, 40'000'000);

    // Disconnecting the input withdraws the outputs and their connections.
    const TPinPtr video = graph->FindPin(split, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    TFilterPtr tap = platform.CreateFilter(QStringLiteral("framelift-videonotifier"));
    graph->AddFilter(tap, QStringLiteral("Video Source Notifier"));
    // A downstream connection exists so the test can check that withdrawal drops it too.
    ASSERT_TRUE(graph->ConnectDirect(video, IFilterGraph::PinAt(tap, 0)));
    ASSERT_TRUE(graph->Disconnect(IFilterGraph::PinAt(split, 0)));
    // A withdrawn pin keeps its object but loses its filter and its connection, and the splitter
    // falls back to its single input.
    EXPECT_TRUE(video->Withdrawn());
    EXPECT_EQ(video->Filter(), nullptr);
    EXPECT_EQ(graph->ConnectedTo(IFilterGraph::PinAt(tap, 0)), nullptr);
    EXPECT_EQ(split->Pins().size(), 1u);
}

TEST_F(FakeGraphTest, PassThroughOffersWhatItReceivesAndConnectionsReportTheirType)
{
    TFilterPtr split = OpenAvi();
    TFilterPtr tap = platform.CreateFilter(QStringLiteral("framelift-videonotifier"));
    graph->AddFilter(tap, QStringLiteral("Video Source Notifier"));
    // The pass-through's output, which takes everything it reports from what arrives at its input.
    const TPinPtr tapOut = IFilterGraph::PinAt(tap, 1);
    // With the input unconnected, the output reports a null major type.
    EXPECT_EQ(tapOut->MajorType(), TGuid{});  // nothing arrives yet
    const TPinPtr video = graph->FindPin(split, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    ASSERT_TRUE(graph->ConnectDirect(video, IFilterGraph::PinAt(tap, 0)));
    // After the connection the output copies video_0's major type and format text.
    EXPECT_EQ(tapOut->MajorType(), MEDIATYPE_Video);
    EXPECT_EQ(tapOut->FormatText(), QStringLiteral("video/x-h264"));
    TMediaType t;
    // The connection type comes from the upstream pin's scripted media type, hence the H.264
    // subtype.
    ASSERT_TRUE(graph->ConnectionMediaType(IFilterGraph::PinAt(tap, 0), t));
    EXPECT_EQ(t.subtype, MEDIASUBTYPE_H264);
    ASSERT_TRUE(tapOut->MediaType(t));
    EXPECT_EQ(t.subtype, MEDIASUBTYPE_H264);
    // The pin itself reports a type, but it has no connection, so asking for the connection's type
    // fails.
    EXPECT_FALSE(graph->ConnectionMediaType(tapOut, t));

    // Formats that do not fit are refused, so are scripted refusals.
    TFilterPtr renderer = platform.CreateFilter(QStringLiteral("video-renderer"));
    graph->AddFilter(renderer, QStringLiteral("Renderer"));
    // Refused on format: H.264 does not fit a renderer that takes only raw video.
    EXPECT_FALSE(graph->ConnectDirect(tapOut, IFilterGraph::PinAt(renderer, 0)));
    TFilterPtr dec = platform.CreateFilter(QStringLiteral("avdec_h264"));
    graph->AddFilter(dec, QStringLiteral("Decoder"));
    // Refuses the pair by filter names, so this connection fails even though the decoder takes
    // H.264. The failure is logged with a "-> failed" suffix.
    graph->RefuseConnection(QStringLiteral("Video Source Notifier"), QStringLiteral("Decoder"));
    EXPECT_FALSE(graph->ConnectDirect(tapOut, IFilterGraph::PinAt(dec, 0)));
    EXPECT_EQ(graph->Log.last(), QStringLiteral("ConnectDirect Video Source Notifier.src -> Decoder.sink -> failed"));
}

TEST_F(FakeGraphTest, AutomaticConnectionUsesFiltersInTheGraphFirstThenDecodersByRankAskingTheChooser)
{
    TFilterPtr split = OpenAvi();
    TFilterPtr renderer = platform.CreateFilter(QStringLiteral("video-renderer"));
    graph->AddFilter(renderer, QStringLiteral("Renderer"));
    const TPinPtr video = graph->FindPin(split, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);

    // The best decoder refused: the next one by rank is placed.
    graph->Log.clear();
    // The chooser is called with each candidate's factory name, and returning false skips that
    // candidate.
    ASSERT_TRUE(graph->Connect(video, IFilterGraph::PinAt(renderer, 0), [](const QString& f) {
        return f != QLatin1String("avdec_h264");
    }));
    // Offers follow rank: 256 before 64. The placed decoder is added under its factory name
    // followed by " decoder".
    EXPECT_EQ(graph->Log, QStringList({QStringLiteral("Connect AVI Splitter.video_0 -> Renderer.sink"),
                                       QStringLiteral("Offer avdec_h264 -> refused"),
                                       QStringLiteral("Offer openh264dec -> accepted"),
                                       QStringLiteral("AddFilter openh264dec decoder -> Ok")}));
    EXPECT_EQ(graph->ConnectedTo(video)->Filter()->FactoryName(), QStringLiteral("openh264dec"));

    // Undo, then a decoder trial: the decoder added beforehand is used
    // without asking the chooser.
    const TFilterPtr used = graph->ConnectedTo(video)->Filter();
    // Removing the decoder also drops its connection to the splitter's video pin.
    ASSERT_TRUE(graph->RemoveFilter(used));
    EXPECT_FALSE(graph->ConnectedTo(video));
    TFilterPtr mine = platform.CreateFilter(QStringLiteral("avdec_h264"));
    // Added by the test under its own name before connecting. Filters already in the graph are
    // tried before any registered decoder.
    graph->AddFilter(mine, QStringLiteral("Private LAV Video Decoder"));
    graph->Log.clear();
    int asked = 0;
    ASSERT_TRUE(graph->Connect(video, IFilterGraph::PinAt(renderer, 0), [&](const QString&) {
        ++asked;
        return true;
    }));
    // The filter already in the graph served, so the chooser was never asked and nothing was
    // added: the log holds only the Connect line.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(graph->ConnectedTo(video)->Filter(), mine);
    EXPECT_EQ(graph->Log, QStringList({QStringLiteral("Connect AVI Splitter.video_0 -> Renderer.sink")}));

    // Nothing acceptable: failure, and the filters tried are gone again.
    const TPinPtr audio = graph->FindPin(split, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    // Counted before the second renderer is added, so a clean rollback leaves exactly one more
    // filter.
    const size_t before = graph->Filters().size();
    TFilterPtr other = platform.CreateFilter(QStringLiteral("video-renderer"));
    graph->AddFilter(other, QStringLiteral("Second Renderer"));
    graph->Log.clear();
    // No chooser is passed; the log shows avdec_aac accepted anyway.
    EXPECT_FALSE(graph->Connect(audio, IFilterGraph::PinAt(other, 0)));
    // The Connect entry comes first but already carries its final outcome. avdec_aac is placed,
    // its raw audio fits no renderer, and it is removed again.
    EXPECT_EQ(graph->Log, QStringList({QStringLiteral("Connect AVI Splitter.audio_0 -> Second Renderer.sink -> failed"),
                                       QStringLiteral("Offer avdec_aac -> accepted"),
                                       QStringLiteral("AddFilter avdec_aac decoder -> Ok"),
                                       QStringLiteral("RemoveFilter avdec_aac decoder")}));
    EXPECT_EQ(graph->Filters().size(), before + 1);
}

TEST_F(FakeGraphTest, StreamSelectionSwitchesTheStreamBehindThePinOfItsKind)
{
    // Starts from a file source definition but drops its fixed pins, so the pins come from the
    // scripted streams instead.
    TFakeFilterDef lav = FakeDef::FileSource(QStringLiteral("frameliftautosource"));
    lav.Pins.clear();
    // One video and two audio streams. The second audio stream differs in format and language, so
    // a switch shows in the pin's format text.
    lav.Streams = {{MEDIATYPE_Video, QStringLiteral("video/x-h264"), QStringLiteral("Vidéo 1"), {}, {}},
                   {MEDIATYPE_Audio, QStringLiteral("audio/mpeg"), QStringLiteral("Audio 1"), QStringLiteral("fre"), {}},
                   {MEDIATYPE_Audio, QStringLiteral("audio/x-ac3"), QStringLiteral("Audio 2"), QStringLiteral("eng"), {}}};
    platform.Define(lav);
    TFilterPtr src = platform.CreateFilter(QStringLiteral("frameliftautosource"));
    // Without a loaded file there are no streams, hence no pins.
    EXPECT_TRUE(src->Pins().empty());
    // Makes LoadFile fail for this one path.
    platform.BadFiles.insert(QStringLiteral("/v/bad.mkv"));
    EXPECT_FALSE(graph->LoadFile(src, QStringLiteral("/v/bad.mkv")));
    ASSERT_TRUE(graph->LoadFile(src, QStringLiteral("/v/film.mkv")));
    graph->AddFilter(src, QStringLiteral("LAV Splitter Source"));
    // One pin per kind, video and audio, even though there are three streams.
    ASSERT_EQ(src->Pins().size(), 2u);
    const TPinPtr audio = graph->FindPin(src, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(audio);
    // The first audio stream is the one initially behind the audio pin.
    EXPECT_EQ(audio->FormatText(), QStringLiteral("audio/mpeg"));

    IStreamSelect* select = graph->StreamSelect(src);
    ASSERT_NE(select, nullptr);
    // Count and Info work on streams, not pins: three streams behind two pins.
    ASSERT_EQ(select->Count(), 3);
    TStreamInfo info;
    // Stream index 2, the second audio stream, starts disabled and belongs to group 1, the group
    // shared by both audio streams.
    ASSERT_TRUE(select->Info(2, info));
    EXPECT_FALSE(info.Enabled);
    EXPECT_EQ(info.Group, 1);
    EXPECT_EQ(info.Language, QStringLiteral("eng"));
    // Enabling a stream disables the other stream in its group and puts its format behind the
    // existing audio pin.
    ASSERT_TRUE(select->Enable(2));
    ASSERT_TRUE(select->Info(2, info));
    EXPECT_TRUE(info.Enabled);
    ASSERT_TRUE(select->Info(1, info));
    EXPECT_FALSE(info.Enabled);
    EXPECT_EQ(audio->FormatText(), QStringLiteral("audio/x-ac3"));
    EXPECT_EQ(graph->Log.last(), QStringLiteral("Enable LAV Splitter Source 2"));
    // A filter without scripted streams offers no stream selection.
    EXPECT_EQ(graph->StreamSelect(platform.CreateFilter(QStringLiteral("avidemux"))), nullptr);
}

TEST_F(FakeGraphTest, ControlIsRecordedAndAGraphInTransitionEndsTheBoundedWait)
{
    // With -1 the graph never leaves its transition, so the bounded wait must end on its own.
    graph->SetTransitionPolls(-1);
    ASSERT_TRUE(graph->SetRate(1.0));
    ASSERT_TRUE(graph->SetRate(4.0));
    ASSERT_TRUE(graph->Run());
    int idles = 0;
    // Comes back with the target state still marked Intermediate. With a first argument of 60 the
    // test expects the idle callback to run 59 times.
    const TGraphStateQuery q = graph->WaitForState(60, 40, 0, [&] { ++idles; });
    EXPECT_TRUE(q.Intermediate);
    EXPECT_EQ(q.State, TGraphState::Running);
    EXPECT_EQ(idles, 59);
    // With 2, the next two state queries report a transition and the third one a settled state.
    graph->SetTransitionPolls(2);
    ASSERT_TRUE(graph->Pause());
    EXPECT_TRUE(graph->GetState(40).Intermediate);
    EXPECT_TRUE(graph->GetState(40).Intermediate);
    EXPECT_FALSE(graph->GetState(40).Intermediate);
    // The seek flags of the last SetPosition are kept for LastSeekFlags to read.
    ASSERT_TRUE(graph->SetPosition(12'000'000, SeekAccurate));
    EXPECT_EQ(graph->LastSeekFlags(), unsigned(SeekAccurate));
    graph->SetSynchronised(false);
    // Makes the next Run return false; it is still logged, without an outcome suffix.
    graph->FailRun(true);
    EXPECT_FALSE(graph->Run());
    ASSERT_TRUE(graph->Stop());
    EXPECT_EQ(graph->State(), TGraphState::Stopped);
    // Rates and positions are logged as plain numbers and the boolean as 0.
    EXPECT_EQ(graph->Log, QStringList({QStringLiteral("SetRate 1"), QStringLiteral("SetRate 4"), QStringLiteral("Run"),
                                       QStringLiteral("Pause"), QStringLiteral("SetPosition 12000000"),
                                       QStringLiteral("SetSynchronised 0"), QStringLiteral("Run"),
                                       QStringLiteral("Stop")}));
    int completed = 0;
    // OnCompleted is the completion callback; SimulateCompletion calls it once.
    graph->OnCompleted = [&] { ++completed; };
    graph->SimulateCompletion();
    EXPECT_EQ(completed, 1);
}

TEST_F(FakeGraphTest, PlatformCreatesDefinedFiltersAndLoadsScriptedPlugins)
{
    // An undefined factory yields nullptr and is logged with "-> none".
    EXPECT_EQ(platform.CreateFilter(QStringLiteral("lavvideo")), nullptr);
    // Fails until the plugin file has been scripted with DefinePlugin.
    EXPECT_FALSE(platform.LoadPluginFile(QStringLiteral("/p/LAV/LAVVideo.so")));
    // Loading the scripted file registers the filters listed here, which makes lavvideo creatable
    // by name.
    platform.DefinePlugin(QStringLiteral("/p/LAV/LAVVideo.so"),
                          {FakeDef::Decoder(QStringLiteral("lavvideo"), 0, {QStringLiteral("video/*")},
                                             QStringLiteral("video/x-raw"), MEDIATYPE_Video)});
    ASSERT_TRUE(platform.LoadPluginFile(QStringLiteral("/p/LAV/LAVVideo.so")));
    TFilterPtr lav = platform.CreateFilter(QStringLiteral("lavvideo"));
    ASSERT_TRUE(lav);
    EXPECT_EQ(lav->FactoryName(), QStringLiteral("lavvideo"));
    // An instance of ours is usable without being registered.
    TFilterPtr tap = platform.Make(FakeDef::PassThrough(QStringLiteral("framelift-framesnotifier")));
    EXPECT_EQ(platform.CreateFilter(QStringLiteral("framelift-framesnotifier")), nullptr);
    EXPECT_EQ(graph->AddFilter(tap, QStringLiteral("FramesNotifier")), TAddFilterResult::Ok);
    // Successful platform calls are logged without an outcome suffix, and failed ones with "->
    // none" or "-> failed".
    EXPECT_EQ(platform.Log, QStringList({QStringLiteral("CreateGraph"), QStringLiteral("CreateFilter lavvideo -> none"),
                                         QStringLiteral("LoadPluginFile /p/LAV/LAVVideo.so -> failed"),
                                         QStringLiteral("LoadPluginFile /p/LAV/LAVVideo.so"),
                                         QStringLiteral("CreateFilter lavvideo"),
                                         QStringLiteral("CreateFilter framelift-framesnotifier -> none")}));
}
