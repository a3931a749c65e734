// The media tree on GStreamer with files generated at test time: type-1 and
// type-2 DV AVI, several audio tracks, byte streams of an unknown extension,
// MPEG-2 splitters, renaming in a real graph, and damaged files.
#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/DecoderMan.h"
#include "media/MediaFactory.h"
#include "media/PrivateFactoryPacks.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"
#include "platform/GstFilterGraph.h"
#include "qt_print.h"
#include "support/DVType1Writer.h"
#include "support/FrameMark.h"
#include "support/SampleImage.h"
#include "support/TestMedia.h"
#include "taps/VideoNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

std::string Text(const QString& s)
{
    return s.toStdString();
}

// An appsink taking BGRx frames and keeping the last one.
TFilterPtr MakeFrameSink()
{
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(e, "caps", caps, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample", TRUE, nullptr);
    gst_caps_unref(caps);
    return GstGraphPlatform::Instance().FilterForElement(e);
}

TFilterPtr MakeFakeSink()
{
    GstElement* e = gst_element_factory_make("fakesink", nullptr);
    g_object_set(e, "sync", FALSE, nullptr);
    return GstGraphPlatform::Instance().FilterForElement(e);
}

QImage LastFrame(const TFilterPtr& sink)
{
    return LastSampleImage(GstGraphPlatform::ElementOf(sink));
}

QStringList FilterNames(IFilterGraph& g)
{
    QStringList names;
    for (const TFilterPtr& f : g.Filters())
        names << f->Name();
    return names;
}

QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray Head(const QString& path, double fraction)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(qint64(double(f.size()) * fraction));
}

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 24);
    }
    return bytes;
}

// A GStreamer graph that hands its last error over when freed, so that a test
// can tell what a throw-away probing graph met.
class RecordingGstGraph : public GstFilterGraph {
public:
    explicit RecordingGstGraph(QStringList* errors) : GstFilterGraph(GstGraphPlatform::Instance()), errors_(errors) {}
    ~RecordingGstGraph() override
    {
        if (!LastError().isEmpty())
            errors_->append(LastError());
    }

private:
    QStringList* errors_;
};

class DevicesMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        factory.SetGrapheMan(&manager);
    }
    void TearDown() override
    {
        manager.Stop();
        factory.ClearDevices();
    }

    IFilterGraph& Graph() { return *manager.FilterGraph(); }

    // A type-1 DV AVI made from the PAL 4:3 DV preset.
    QString Type1Avi(const QString& name = QStringLiteral("type1.avi"))
    {
        const QString raw = TestMedia::Path(TestMedia::Preset::DvPal4x3);
        EXPECT_FALSE(raw.isEmpty()) << Text(TestMedia::LastError());
        const QString avi = dir.filePath(name);
        QString error;
        EXPECT_TRUE(DVType1Writer::Convert(raw, avi, &error)) << Text(error);
        return avi;
    }

    // Connects `source`'s tap through a decoder chosen by a decoder manager
    // into a frame sink, pauses, and returns the frame shown.
    QImage ShowFirstFrame(TVideoSource* source, TDecoderMan& decoders, TFilterPtr& sink)
    {
        sink = MakeFrameSink();
        EXPECT_EQ(Graph().AddFilter(sink, QStringLiteral("Video Renderer")), TAddFilterResult::Ok);
        decoders.Init(&excluded, &remembered, TFilterRec::Create({}, QStringLiteral("Aucun décodeur Video"), fkRegistered));
        decoders.SetGraph(&manager);
        decoders.RememberedDecoder = remembered.Lookup(source->MediaKey);
        if (!decoders.ConnectThroughDecoder(source->TapFilter, sink)) {
            ADD_FAILURE() << "no decoder: " << Text(Graph().LastError());
            return {};
        }
        EXPECT_TRUE(manager.Pause()) << Text(Graph().LastError());
        return LastFrame(sink);
    }

    QTemporaryDir dir;
    QStringList graphErrors;
    TGrapheMan manager{nullptr, [this]() -> std::unique_ptr<IFilterGraph> {
                           return std::make_unique<RecordingGstGraph>(&graphErrors);
                       }};
    TMediaFactory factory;
    TDecoderLinks excluded;
    TDecoderLinks remembered;
};

TEST_F(DevicesMedia, AType1DVAviGivesADVSubDeviceWhoseStreamsAppearInTheFileDevice)
{
    // The DV splitter is examined behind a pad the AVI splitter adds while
    // streaming: that examination must find the streams every time.
    const QString avi = Type1Avi();
    TFileDevice* d = factory.GetDevice(avi);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->Ok) << Text(graphErrors.join(QLatin1Char('\n')));
    EXPECT_EQ(d->SplitterRec, factory.AviSplitterRec);
    EXPECT_EQ(d->DVCount, 1) << Text(graphErrors.join(QLatin1Char('\n')));
    EXPECT_EQ(d->StreamCount, 0);
    ASSERT_EQ(d->DVDevices.size(), 1);
    auto* dv = dynamic_cast<TDVDevice*>(d->DVDevices[0]);
    ASSERT_TRUE(dv);
    EXPECT_EQ(dv->DisplayName(), QStringLiteral("type1.avi"));
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 1);
    ASSERT_EQ(d->Videos.size(), 1);
    ASSERT_EQ(d->Audios.size(), 1);
    EXPECT_EQ(d->Videos[0]->Parent(), dv);
    EXPECT_EQ(d->Audios[0]->Parent(), dv);
    EXPECT_EQ(d->Videos[0]->DisplayName(), QStringLiteral("type1.avi"));
    EXPECT_TRUE(Graph().Filters().empty());

    // Connected: source, AVI splitter, DV tap, DV splitter, video tap.
    TVideoSource* v = d->Videos[0];
    ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(Text(FilterNames(Graph()).join(QLatin1Char(','))),
              "File Source (Async.),AVI Splitter,DV Notifier,DV Splitter,Video Source Notifier");
    EXPECT_TRUE(dv->Notifier());
    EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);
    EXPECT_EQ(v->MediaKey.SubType, MEDIASUBTYPE_dvsd);
    ASSERT_TRUE(v->Notifier());
    EXPECT_TRUE(v->Notifier()->FromDVDevice());
    EXPECT_NEAR(double(d->Duration()), 30 * 400000.0, 400000.0);

    // Through a decoder into a sink: the first frame is shown.
    TDecoderMan decoders;
    TFilterPtr sink;
    const QImage frame = ShowFirstFrame(v, decoders, sink);
    EXPECT_EQ(frame.width(), 720);
    EXPECT_EQ(ReadFrameMark(frame), 0);

    // The audio joins while the video stays; then everything goes.
    manager.Stop();
    TAudioSource* a = d->Audios[0];
    ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(a->MediaKey.MajorType, MEDIATYPE_Audio);
    EXPECT_TRUE(decoders.RemoveDecoder());
    EXPECT_TRUE(Graph().RemoveFilter(sink));
    EXPECT_TRUE(v->DisconnectFrom());
    EXPECT_TRUE(dv->Attached());
    EXPECT_TRUE(d->Attached());
    EXPECT_TRUE(a->DisconnectFrom());
    EXPECT_FALSE(dv->Attached());
    EXPECT_FALSE(d->Attached());
    EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
}

TEST_F(DevicesMedia, AType2DVAviGivesItsSourcesDirectly)
{
    const QString avi = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(avi.isEmpty()) << Text(TestMedia::LastError());
    TFileDevice* d = factory.GetDevice(avi);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->DVCount, 0);
    EXPECT_EQ(d->StreamCount, 0);
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 1);
    ASSERT_EQ(d->Videos.size(), 1);
    EXPECT_EQ(d->Videos[0]->Parent(), d);
    EXPECT_EQ(d->Audios[0]->Parent(), d);
    EXPECT_FALSE(d->Videos[0]->FromDVDevice());

    TVideoSource* v = d->Videos[0];
    ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(v->MediaKey.SubType, MEDIASUBTYPE_dvsd);
    TAudioSource* a = d->Audios[0];
    ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(a->MediaKey.SubType, MEDIASUBTYPE_PCM);
    EXPECT_EQ(Text(FilterNames(Graph()).join(QLatin1Char(','))),
              "File Source (Async.),AVI Splitter,Video Source Notifier,Audio Source Notifier");
    EXPECT_TRUE(a->DisconnectFrom());
    EXPECT_TRUE(d->Attached());  // the video is still connected
    EXPECT_TRUE(v->DisconnectFrom());
    EXPECT_TRUE(Graph().Filters().empty());
}

TEST_F(DevicesMedia, TwoAudioTracksAreNamedAfterTheFileWithANumberForTheSecond)
{
    const QString mkv = TestMedia::CopyToFolder(TestMedia::Path(TestMedia::Preset::TwoAudioTracks), dir.path(),
                                                QStringLiteral("concert.mkv"));
    ASSERT_FALSE(mkv.isEmpty()) << Text(TestMedia::LastError());

    // A splitter with one pin per stream: one audio source per track.
    TFilterRecPtr mkvSplitter = TFilterRec::Create(QStringLiteral("matroskademux"), QStringLiteral("Matroska Splitter"),
                                                   fkRegistered);
    TFileDevice direct(mkv, factory.FileSourceRec, mkvSplitter);
    ASSERT_TRUE(direct.Ok);
    ASSERT_EQ(direct.AudioCount, 2);
    EXPECT_EQ(direct.Audios[0]->DisplayName(), QStringLiteral("concert.mkv"));
    EXPECT_EQ(direct.Audios[1]->DisplayName(), QStringLiteral("concert.mkv #2"));
    EXPECT_EQ(direct.VideoCount, 1);
    // Each source connects its own track.
    ASSERT_TRUE(direct.Audios[1]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    TMediaType second;
    ASSERT_TRUE(Graph().ConnectionMediaType(IFilterGraph::PinAt(direct.Audios[1]->TapFilter, 0), second));
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(second.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);
    EXPECT_TRUE(direct.Audios[1]->DisconnectFrom());
    EXPECT_TRUE(Graph().Filters().empty());

    // Through the factory the automatic source offers one pin per kind and
    // lists the tracks for selection.
    TFileDevice* d = factory.GetDevice(mkv);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SourceRec, factory.LavSplitterSourceRec);
    EXPECT_EQ(d->AudioCount, 1);
    EXPECT_EQ(d->Audios[0]->DisplayName(), QStringLiteral("concert.mkv"));
    ASSERT_TRUE(d->Audios[0]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    TStreamEntries names;
    ASSERT_TRUE(d->AudioStreamNames(names));
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0].Index, names[1].Index);
    EXPECT_FALSE(names[0].Name.isEmpty());
    TStreamEntries subtitles{{QStringLiteral("x"), 1}};
    EXPECT_TRUE(d->SubtitleStreamNames(subtitles));
    EXPECT_TRUE(subtitles.isEmpty());

    // Selecting the second track: the stream behind the audio pin changes.
    EXPECT_TRUE(d->SelectStream(names[1].Index));
    TMediaType now;
    ASSERT_TRUE(d->Filter);
    const TPinPtr audioPin = Graph().FindPin(d->Filter, TPinDirection::Output, {}, MEDIATYPE_Audio, false, 0);
    ASSERT_TRUE(audioPin);
    ASSERT_TRUE(audioPin->MediaType(now));
    ASSERT_TRUE(now.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);
    manager.Stop();

    // Another format: the source is connected again (the device detaches and
    // attaches anew, keeping the choice), its tap takes AC-3, and a decoder
    // for it plays.
    TAudioSource* a = d->Audios[0];
    EXPECT_TRUE(a->DisconnectFrom());
    EXPECT_FALSE(d->Attached());
    ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    TMediaType atTap;
    ASSERT_TRUE(Graph().ConnectionMediaType(IFilterGraph::PinAt(a->TapFilter, 0), atTap));
    ASSERT_TRUE(atTap.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AC3);
    TFilterPtr sink = MakeFakeSink();
    ASSERT_EQ(Graph().AddFilter(sink, QStringLiteral("Audio Renderer")), TAddFilterResult::Ok);
    QString streamError;
    Graph().OnError = [&](const QString& m) { streamError = m; };
    ASSERT_TRUE(Graph().Connect(IFilterGraph::PinAt(a->TapFilter, 1), IFilterGraph::PinAt(sink, 0)))
        << Text(Graph().LastError());
    EXPECT_TRUE(manager.Pause()) << Text(Graph().LastError());
    const TGraphStateQuery q = manager.WaitForState();
    EXPECT_FALSE(q.Failed) << Text(Graph().LastError());
    QCoreApplication::processEvents();
    EXPECT_TRUE(streamError.isEmpty()) << Text(streamError);
    manager.Stop();
    Graph().OnError = nullptr;
    const TFilterPtr decoder = Graph().ConnectedTo(IFilterGraph::PinAt(a->TapFilter, 1))->Filter();
    EXPECT_TRUE(a->DisconnectFrom());
    Graph().RemoveFilter(decoder);
    Graph().RemoveFilter(sink);
    EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
}

TEST_F(DevicesMedia, AnAviWithTwoAudioStreamsNumbersTheSecondSource)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::MjpegAvi);
    recipe.name = QStringLiteral("twoaudio");
    recipe.audioCodecs = {QStringLiteral("pcm_s16le"), QStringLiteral("pcm_s16le")};
    const QString avi = TestMedia::Video(recipe);
    ASSERT_FALSE(avi.isEmpty()) << Text(TestMedia::LastError());
    TFileDevice* d = factory.GetDevice(avi);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SplitterRec, factory.AviSplitterRec);
    ASSERT_EQ(d->AudioCount, 2);
    const QString name = FileNameWithoutFolder(avi);
    EXPECT_EQ(d->Audios[0]->DisplayName(), name);
    EXPECT_EQ(d->Audios[1]->DisplayName(), name + QStringLiteral(" #2"));
    // Both connect at once, each to its own pin.
    ASSERT_TRUE(d->Audios[1]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    ASSERT_TRUE(d->Audios[0]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_NE(Graph().ConnectedTo(IFilterGraph::PinAt(d->Audios[0]->TapFilter, 0)),
              Graph().ConnectedTo(IFilterGraph::PinAt(d->Audios[1]->TapFilter, 0)));
    // A plain splitter offers no stream selection.
    TStreamEntries names;
    EXPECT_FALSE(d->AudioStreamNames(names));
    EXPECT_TRUE(d->Audios[0]->DisconnectFrom());
    EXPECT_TRUE(d->Audios[1]->DisconnectFrom());
    EXPECT_TRUE(Graph().Filters().empty());
}

TEST_F(DevicesMedia, AnUnknownExtensionGoesThroughAStreamDeviceAndTheSplitterTheGraphChooses)
{
    // An MXF file under another name: the file source alone offers a byte
    // stream, and rendering it into the pass-through filter places the MXF
    // splitter.
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::MjpegAvi);
    recipe.name = QStringLiteral("mxfclip");
    recipe.container = QStringLiteral("mxf");
    recipe.videoCodec = QStringLiteral("mpeg2video");
    recipe.pixelFormat = QStringLiteral("yuv420p");
    recipe.audioCodecs = {QStringLiteral("pcm_s16le")};
    const QString mxf = TestMedia::Video(recipe);
    ASSERT_FALSE(mxf.isEmpty()) << Text(TestMedia::LastError());
    const QString dat = TestMedia::CopyToFolder(mxf, dir.path(), QStringLiteral("clip.dat"));
    ASSERT_FALSE(dat.isEmpty());
    const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
    TFileDevice* d = factory.GetDevice(dat);
    PrivateRecords().LavSplitter = saved;
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SplitterRec, nullptr);
    ASSERT_EQ(d->StreamCount, 1);
    TMediaDevice* s = d->StreamDevices[0];
    ASSERT_TRUE(dynamic_cast<TStreamDevice*>(s));
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 1);
    ASSERT_EQ(d->Videos.size(), 1);
    EXPECT_EQ(d->Videos[0]->Parent(), s);
    EXPECT_EQ(d->Videos[0]->DisplayName(), QStringLiteral("clip.dat"));

    TVideoSource* v = d->Videos[0];
    ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(s->Filter->FactoryName(), QStringLiteral("mxfdemux"));
    EXPECT_FALSE(Graph().FindFilterByName(QStringLiteral("AVDummy")));
    TDecoderMan decoders;
    TFilterPtr sink;
    const QImage frame = ShowFirstFrame(v, decoders, sink);
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(ReadFrameMark(frame), 0);
    manager.Stop();
    EXPECT_TRUE(decoders.RemoveDecoder());
    EXPECT_TRUE(Graph().RemoveFilter(sink));
    EXPECT_TRUE(v->DisconnectFrom());
    EXPECT_FALSE(s->Attached());
    EXPECT_FALSE(d->Attached());
    EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
}

TEST_F(DevicesMedia, AContainerWhoseNameSaysVideoIsSplitBeforeThePassThroughFilter)
{
    // An MP4 file under another name: its byte stream is typed video/quicktime,
    // a container the pass-through filter refuses, so rendering it places the
    // MP4 splitter and the device gets the file's video and audio.
    const QString dat = TestMedia::CopyToFolder(TestMedia::Path(TestMedia::Preset::H264Mp4), dir.path(),
                                                QStringLiteral("movie.dat"));
    ASSERT_FALSE(dat.isEmpty());
    const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
    TFileDevice* d = factory.GetDevice(dat);
    PrivateRecords().LavSplitter = saved;
    ASSERT_TRUE(d && d->Ok) << Text(graphErrors.join(QLatin1Char('\n')));
    // Its streams were found, not waited for until the examination gave up.
    for (const QString& error : graphErrors)
        EXPECT_FALSE(error.contains(QLatin1String("no stream found within"))) << Text(error);
    ASSERT_EQ(d->StreamCount, 1);
    TMediaDevice* s = d->StreamDevices[0];
    ASSERT_TRUE(dynamic_cast<TStreamDevice*>(s));
    ASSERT_EQ(d->Videos.size(), 1);
    ASSERT_EQ(d->Audios.size(), 1);
    EXPECT_EQ(d->Videos[0]->Parent(), s);
    EXPECT_EQ(d->Audios[0]->Parent(), s);
    EXPECT_TRUE(Graph().Filters().empty());

    TVideoSource* v = d->Videos[0];
    ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(s->Filter->FactoryName(), QStringLiteral("qtdemux"));
    EXPECT_FALSE(Graph().FindFilterByName(QStringLiteral("AVDummy")));
    EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);
    EXPECT_TRUE(v->DisconnectFrom());
    EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
}

TEST_F(DevicesMedia, TheMpeg2SplitterChosenByContentSplitsProgramAndTransportStreams)
{
    struct Case {
        TestMedia::Preset preset;
        QString splitter;
    };
    const Case cases[] = {{TestMedia::Preset::Mpeg2Ps, QStringLiteral("mpegpsdemux")},
                          {TestMedia::Preset::Mpeg2Ts, QStringLiteral("tsdemux")}};
    for (const Case& c : cases) {
        const QString file = TestMedia::Path(c.preset);
        ASSERT_FALSE(file.isEmpty()) << Text(TestMedia::LastError());
        SCOPED_TRACE(Text(file));
        const QList<TSourceCandidate> candidates = factory.Candidates(file);
        ASSERT_EQ(candidates.size(), 3);
        ASSERT_EQ(candidates[1].Splitter->ClassId, c.splitter);
        TFileDevice d(file, candidates[1].Source, candidates[1].Splitter);
        EXPECT_TRUE(d.Ok);
        EXPECT_EQ(d.VideoCount, 1);
        EXPECT_EQ(d.AudioCount, 1);
        // The factory takes the automatic source first.
        TFileDevice* viaFactory = factory.GetDevice(file);
        ASSERT_TRUE(viaFactory && viaFactory->Ok);
        EXPECT_EQ(viaFactory->SourceRec, factory.LavSplitterSourceRec);
        EXPECT_EQ(viaFactory->VideoCount, 1);
    }
}

TEST_F(DevicesMedia, ASourceNameTakenInTheGraphIsRetriedWithASuffix)
{
    TFilterPtr squatter = Graph().Platform().CreateFilter(QStringLiteral("identity"));
    ASSERT_EQ(Graph().AddFilter(squatter, QStringLiteral("File Source (Async.)")), TAddFilterResult::Ok);
    TFileDevice* d = factory.GetDevice(TestMedia::Path(TestMedia::Preset::DvPalAvi));
    ASSERT_TRUE(d && d->Ok);
    ASSERT_TRUE(d->Videos[0]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(d->SourceFilter->Name(), QStringLiteral("File Source (Async.)_1"));
    EXPECT_EQ(Graph().FindFilterByName(QStringLiteral("File Source (Async.)")), squatter);
    EXPECT_TRUE(d->Videos[0]->DisconnectFrom());
    EXPECT_EQ(Graph().Filters().size(), 1u);
}

TEST_F(DevicesMedia, DamagedFilesGiveNoDeviceOrPartialStreamsAndLeaveNothingBehind)
{
    const QString mkv = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    const QString ts = TestMedia::Path(TestMedia::Preset::Mpeg2Ts);
    const QString dvAvi = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(mkv.isEmpty() || mp4.isEmpty() || ts.isEmpty() || dvAvi.isEmpty()) << Text(TestMedia::LastError());
    const QString type1 = Type1Avi();

    struct Case {
        QString file;
        bool garbage;  // no stream may come out of it
    };
    const Case cases[] = {
        {WriteBytes(dir.filePath(QStringLiteral("noise.mp4")), Noise(300000, 1)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.avi")), Noise(300000, 2)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.mkv")), Noise(300000, 3)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.ts")), Noise(300000, 4)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.wmv")), Noise(300000, 5)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.dv")), Noise(300000, 6)), true},
        // The wave parser's output is listed from its pad template: garbage
        // gives an audio source that fails when it streams.
        {WriteBytes(dir.filePath(QStringLiteral("noise.wav")), Noise(300000, 7)), false},
        {WriteBytes(dir.filePath(QStringLiteral("empty.avi")), {}), true},
        {WriteBytes(dir.filePath(QStringLiteral("header.avi")), Head(dvAvi, 0.0005)), true},
        {WriteBytes(dir.filePath(QStringLiteral("cut-type1.avi")), Head(type1, 0.4)), false},
        {WriteBytes(dir.filePath(QStringLiteral("cut-type2.avi")), Head(dvAvi, 0.5)), false},
        {WriteBytes(dir.filePath(QStringLiteral("cut.mkv")), Head(mkv, 0.3)), false},
        {WriteBytes(dir.filePath(QStringLiteral("cut.mp4")), Head(mp4, 0.3)), false},
        {WriteBytes(dir.filePath(QStringLiteral("cut.ts")), Head(ts, 0.3)), false},
        {dir.filePath(QStringLiteral("missing.mkv")), true},
    };
    for (const Case& c : cases) {
        const QString file = c.file.isEmpty() ? QStringLiteral("(not written)") : c.file;
        SCOPED_TRACE(Text(file));
        ASSERT_FALSE(c.file.isEmpty());
        TFileDevice* d = factory.GetDevice(c.file);
        ASSERT_TRUE(d);
        const int sources = int(d->Videos.size() + d->Audios.size() + d->Subtitles.size());
        if (!d->Ok) {
            EXPECT_EQ(d->VideoCount + d->AudioCount + d->SubtitleCount + d->DVCount + d->StreamCount, 0);
        }
        if (c.garbage) {
            EXPECT_EQ(sources, 0);
        }
        EXPECT_FALSE(d->Attached());

        // Whatever was found connects and pre-rolls, or fails.
        if (TVideoSource* v = d->VideoSource(0)) {
            if (v->ConnectTo(&manager, nullptr)) {
                TFilterPtr sink = MakeFakeSink();
                Graph().AddFilter(sink, QStringLiteral("Sink"));
                if (Graph().Connect(IFilterGraph::PinAt(v->TapFilter, 1), IFilterGraph::PinAt(sink, 0))) {
                    manager.Pause();
                    manager.Stop();
                }
                Graph().RemoveFilter(sink);
            }
            v->DisconnectFrom();
            // Decoders placed by the automatic connection stay until removed.
            for (const TFilterPtr& f : Graph().Filters())
                Graph().RemoveFilter(f);
        }
        EXPECT_TRUE(Graph().Filters().empty());
    }
}

}  // namespace
