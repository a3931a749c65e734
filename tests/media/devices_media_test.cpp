// The media tree on GStreamer with files generated at test time: type-1 and
// type-2 DV AVI, several audio tracks, byte streams of an unknown extension,
// elementary stream files, formats at the taps as files state them, MPEG-2
// splitters, renaming in a real graph, and damaged files.
#include "base/FormatDescriptions.h"
#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/DecoderMan.h"
#include "media/MediaFactory.h"
#include "media/PrivateFactoryPacks.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"
#include "platform/PipelineGraph.h"
#include "support/DVType1Writer.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/SampleImage.h"
#include "support/TestMedia.h"
#include "support/qt_print.h"
#include "taps/VideoNotifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Google Test failure messages take std::string, so each QString that is printed after an
// assertion passes through this conversion.
std::string Text(const QString& s)
{
    return s.toStdString();
}

// An appsink taking BGRx frames and keeping the last one.
TFilterPtr MakeFrameSink()
{
    // The caps fix the negotiated format to BGRx. With sync FALSE, buffers are not held back to
    // the clock. With max-buffers 2 and drop TRUE, the oldest buffer is discarded rather than
    // streaming blocking, since nothing pulls from this sink. enable-last-sample keeps the newest
    // sample for LastFrame to read.
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(e, "caps", caps, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample", TRUE, nullptr);
    // Setting the caps property takes its own reference, so the local reference is released here.
    gst_caps_unref(caps);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

TFilterPtr MakeFakeSink()
{
    GstElement* e = gst_element_factory_make("fakesink", nullptr);
    g_object_set(e, "sync", FALSE, nullptr);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

QImage LastFrame(const TFilterPtr& sink)
{
    // The image comes from the sample the appsink retained through enable-last-sample. It is only
    // meaningful for sinks made by MakeFrameSink and only after a pause or play has pushed at
    // least one buffer.
    return LastSampleImage(TPipelinePlatform::ElementOf(sink));
}

// Decoded sound as it reaches the renderer's place: 16-bit samples of the
// first channel, gathered on the streaming thread.
struct TSoundCatch {
    // OnSample fills Samples and Rate on the streaming thread, while the test reads them after
    // stopping, so both sides take this lock.
    std::mutex Mutex;
    std::vector<int16_t> Samples;
    int Rate = 0;

    // Called for each new-sample signal. It pulls the sample, reads rate and channels from its
    // caps, and keeps only the first channel of each interleaved frame. For example, a 4096-byte
    // buffer with 2 channels holds 4096 / 2 / 2 = 1024 frames, and pcm[0], pcm[2], … pcm[2046] are
    // appended.
    static GstFlowReturn OnSample(GstElement* sink, gpointer data)
    {
        auto* self = static_cast<TSoundCatch*>(data);
        GstSample* sample = nullptr;
        g_signal_emit_by_name(sink, "pull-sample", &sample);
        // A missing sample is skipped, but GST_FLOW_OK is still returned so streaming carries on.
        if (!sample)
            return GST_FLOW_OK;
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        // If the caps lack a field, channels stays 1 and rate stays 0. The channels > 0 test keeps
        // the frame count from dividing by zero.
        int rate = 0, channels = 1;
        gst_structure_get_int(s, "rate", &rate);
        gst_structure_get_int(s, "channels", &channels);
        GstMapInfo map;
        if (channels > 0 && gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            const auto* pcm = reinterpret_cast<const int16_t*>(map.data);
            const size_t frames = map.size / sizeof(int16_t) / size_t(channels);
            std::lock_guard lock(self->Mutex);
            // The rate is overwritten by every buffer, so the last buffer's rate is the one the
            // test sees.
            self->Rate = rate;
            for (size_t i = 0; i < frames; ++i)
                self->Samples.push_back(pcm[i * size_t(channels)]);
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        // The buffer is unmapped before the sample that owns it is released.
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
};

TFilterPtr MakeSoundSink(TSoundCatch& sound)
{
    // The S16LE interleaved caps make the int16_t reading in OnSample match the buffer layout.
    // emit-signals TRUE is required, or new-sample is never emitted. The raw pointer to sound is
    // handed to the callback, so the TSoundCatch must live until streaming has stopped.
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(e, "caps", caps, "sync", FALSE, "emit-signals", TRUE, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(e, "new-sample", G_CALLBACK(&TSoundCatch::OnSample), &sound);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

// Relative power of the tone `frequency` in `samples` (Goertzel).
double TonePower(const std::vector<int16_t>& samples, int rate, double frequency)
{
    // With no samples or no rate there is nothing to measure, and the power is 0.
    if (samples.empty() || rate <= 0)
        return 0;
    // The Goertzel coefficient is 2·cos(2πf/rate). For 1000 Hz at 44100 Hz, the angle is about
    // 0.1425 rad and k is about 1.9797.
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude of the filter state is divided by the sample count. Power values from
    // runs of different length can therefore be compared, as the 100-fold ratios in the tests do.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(samples.size());
}

QStringList FilterNames(IFilterGraph& g)
{
    // The names come in the order Filters() yields them, and the tests compare this joined list
    // against an expected chain order.
    QStringList names;
    for (const TFilterPtr& f : g.Filters())
        names << f->Name();
    return names;
}

QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An empty return marks a failed open or a short write, which the damaged-file test turns into
    // an assertion. An empty byte array writes 0 of 0 bytes and so still returns the path of an
    // empty file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray Head(const QString& path, double fraction)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The length is the file size times the fraction, truncated toward zero. For example,
    // 1,000,000 bytes at 0.3 reads 300,000 bytes. An unopenable file gives an empty array.
    return f.read(qint64(double(f.size()) * fraction));
}

QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        // The update is a linear congruential step whose unsigned arithmetic wraps modulo 2^32,
        // and each byte is the top 8 bits of the state. The same seed always yields the same
        // bytes. With seed 1, the state becomes 1103527590 and the first byte is 1103527590 >> 24
        // = 65.
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 24);
    }
    return bytes;
}

// A GStreamer graph that hands its last error over when freed, so that a test
// can tell what a throw-away probing graph met.
class RecordingPipelineGraph : public TPipelineGraph {
public:
    // Only a non-empty LastError is appended, and only at destruction. The list behind errors_
    // must therefore outlive every graph built with it, which the fixture's member order provides.
    explicit RecordingPipelineGraph(QStringList* errors) : TPipelineGraph(TPipelinePlatform::Instance()), errors_(errors) {}
    ~RecordingPipelineGraph() override
    {
        if (!LastError().isEmpty())
            errors_->append(LastError());
    }

private:
    QStringList* errors_;
};

class DevicesMedia : public ::testing::Test {
protected:
    // Type1Avi and the damaged-file cases write into the temporary folder, so a failure to create
    // it stops the test here. The factory is given the manager so that the devices it builds
    // connect into the manager's graph.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        factory.SetGrapheMan(&manager);
    }
    void TearDown() override
    {
        // The graph is stopped before the devices are cleared, so no device is released while its
        // filters are still running.
        manager.Stop();
        factory.ClearDevices();
    }

    // The graph is dereferenced without a check. Every test assumes the manager has built one.
    IFilterGraph& Graph() { return *manager.FilterGraph(); }

    // A type-1 DV AVI made from the PAL 4:3 DV preset.
    QString Type1Avi(const QString& name = QStringLiteral("type1.avi"))
    {
        // EXPECT is used instead of ASSERT because a Google Test ASSERT cannot return from a
        // function that returns a value. On failure, the path is still returned and the later
        // GetDevice or Head call fails on it.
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
        // The sink goes out through the reference so the caller can remove it from the graph after
        // stopping.
        sink = MakeFrameSink();
        EXPECT_EQ(Graph().AddFilter(sink, QStringLiteral("Video Renderer")), TAddFilterResult::Ok);
        // The decoder manager is given the fixture's exclusion and remembered-link tables plus a
        // record with an empty class id, named "Aucun décodeur Video". It then looks up any
        // decoder remembered for the source's media key before connecting.
        decoders.Init(&excluded, &remembered, TFilterRec::Create({}, QStringLiteral("Aucun décodeur Video"), fkRegistered));
        decoders.SetGraph(&manager);
        decoders.RememberedDecoder = remembered.Lookup(source->MediaKey);
        if (!decoders.ConnectThroughDecoder(source->TapFilter, sink)) {
            ADD_FAILURE() << "no decoder: " << Text(Graph().LastError());
            // A null image is returned when no decoder links the tap to the sink. Callers then
            // fail on its size or frame mark.
            return {};
        }
        // Pausing prerolls the graph, and the appsink keeps the preroll buffer as its last sample.
        // The frame read here is therefore the first decoded frame, with no play needed.
        EXPECT_TRUE(manager.Pause()) << Text(Graph().LastError());
        return LastFrame(sink);
    }

    QTemporaryDir dir;
    // Each graph made by the manager's creator appends its final error here when destroyed. Tests
    // print this list when probing a file fails.
    QStringList graphErrors;
    // Members are destroyed in reverse order, so the manager and its graphs go before graphErrors,
    // which their destructors still write into.
    TGrapheMan manager{nullptr, [this]() -> std::unique_ptr<IFilterGraph> {
                           return std::make_unique<RecordingPipelineGraph>(&graphErrors);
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
    // The DV sub-device sits between the file device and its sources, so both sources report it as
    // their parent, not the file device.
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
    // Probing the file left no filters in the manager's graph. Filters are only added when a
    // source connects.
    EXPECT_TRUE(Graph().Filters().empty());

    // Connected: source, AVI splitter, DV tap, DV splitter, video tap.
    TVideoSource* v = d->Videos[0];
    ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    // The expected order is the chain from the file outward, with the DV notifier between the AVI
    // and DV splitters.
    EXPECT_EQ(Text(FilterNames(Graph()).join(QLatin1Char(','))),
              "File Source (Async.),AVI Splitter,DV Notifier,DV Splitter,Video Source Notifier");
    EXPECT_TRUE(dv->Notifier());
    EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);
    EXPECT_EQ(v->MediaKey.SubType, MEDIASUBTYPE_dvsd);
    ASSERT_TRUE(v->Notifier());
    EXPECT_TRUE(v->Notifier()->FromDVDevice());
    // The duration is checked against a tolerance of one unit of 400000 around 30 such units.
    EXPECT_NEAR(double(d->Duration()), 30 * 400000.0, 400000.0);

    // Through a decoder into a sink: the first frame is shown.
    TDecoderMan decoders;
    TFilterPtr sink;
    const QImage frame = ShowFirstFrame(v, decoders, sink);
    EXPECT_EQ(frame.width(), 720);
    // Frame mark 0 shows that the pause delivered the file's first frame, not a later one.
    EXPECT_EQ(ReadFrameMark(frame), 0);

    // The audio joins while the video stays; then everything goes.
    manager.Stop();
    TAudioSource* a = d->Audios[0];
    ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    EXPECT_EQ(a->MediaKey.MajorType, MEDIATYPE_Audio);
    EXPECT_TRUE(decoders.RemoveDecoder());
    EXPECT_TRUE(Graph().RemoveFilter(sink));
    EXPECT_TRUE(v->DisconnectFrom());
    // The DV and file devices stay attached while the audio source is still connected, and detach
    // only once it goes too.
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
    // A type-2 file has separate audio and video streams in the AVI itself, so no DV sub-device is
    // made and the sources hang directly off the file device.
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
    // The device is built directly from the file source record and a matroskademux record,
    // bypassing the factory's choice.
    TFileDevice direct(mkv, factory.FileSourceRec, mkvSplitter);
    ASSERT_TRUE(direct.Ok);
    ASSERT_EQ(direct.AudioCount, 2);
    EXPECT_EQ(direct.Audios[0]->DisplayName(), QStringLiteral("concert.mkv"));
    // Tracks after the first get " #n" appended to the file name; the first keeps the bare name.
    EXPECT_EQ(direct.Audios[1]->DisplayName(), QStringLiteral("concert.mkv #2"));
    EXPECT_EQ(direct.VideoCount, 1);
    // Each source connects its own track.
    ASSERT_TRUE(direct.Audios[1]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    TMediaType second;
    // Pin 0 of the tap is its input. Its connection format shows which track the second source is
    // wired to.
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
    // The factory prefers the automatic source, which exposes a single audio pin however many
    // tracks the file holds.
    EXPECT_EQ(d->SourceRec, factory.LavSplitterSourceRec);
    EXPECT_EQ(d->AudioCount, 1);
    EXPECT_EQ(d->Audios[0]->DisplayName(), QStringLiteral("concert.mkv"));
    ASSERT_TRUE(d->Audios[0]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    TStreamEntries names;
    ASSERT_TRUE(d->AudioStreamNames(names));
    ASSERT_EQ(names.size(), 2);
    EXPECT_NE(names[0].Index, names[1].Index);
    EXPECT_FALSE(names[0].Name.isEmpty());
    // The list is pre-filled so the check also shows that SubtitleStreamNames clears it for a file
    // with no subtitles, while still returning true.
    TStreamEntries subtitles{{QStringLiteral("x"), 1}};
    EXPECT_TRUE(d->SubtitleStreamNames(subtitles));
    EXPECT_TRUE(subtitles.isEmpty());

    // Selecting the second track: the stream behind the audio pin changes.
    EXPECT_TRUE(d->SelectStream(names[1].Index));
    TMediaType now;
    ASSERT_TRUE(d->Filter);
    // The pin is looked up on the source filter by direction and major type, and its format is
    // checked after the switch.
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
    // Streaming errors arrive through this callback, not through LastError. processEvents below
    // lets queued messages reach it before the check.
    Graph().OnError = [&](const QString& m) { streamError = m; };
    // Connect, not ConnectDirect, is used from the tap's output pin 1 to the sink, so the graph
    // places the decoder itself.
    ASSERT_TRUE(Graph().Connect(IFilterGraph::PinAt(a->TapFilter, 1), IFilterGraph::PinAt(sink, 0)))
        << Text(Graph().LastError());
    EXPECT_TRUE(manager.Pause()) << Text(Graph().LastError());
    const TGraphStateQuery q = manager.WaitForState();
    EXPECT_FALSE(q.Failed) << Text(Graph().LastError());
    QCoreApplication::processEvents();
    EXPECT_TRUE(streamError.isEmpty()) << Text(streamError);
    manager.Stop();
    Graph().OnError = nullptr;
    // The decoder is found as the filter on the far side of the tap's output. It has to be read
    // before DisconnectFrom, and it is removed separately since it is not part of the device.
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
    // Different peers at the two tap inputs mean the sources are wired to two distinct splitter
    // pins.
    EXPECT_NE(Graph().ConnectedTo(IFilterGraph::PinAt(d->Audios[0]->TapFilter, 0)),
              Graph().ConnectedTo(IFilterGraph::PinAt(d->Audios[1]->TapFilter, 0)));
    // A plain splitter offers no stream selection.
    TStreamEntries names;
    // Only the automatic source offers track lists; with the AVI splitter the call reports false.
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
    // The automatic splitter record is emptied so the factory cannot use it for this file. It is
    // restored right after GetDevice, before any assertion can end the test, so later tests see
    // the record again.
    const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
    TFileDevice* d = factory.GetDevice(dat);
    PrivateRecords().LavSplitter = saved;
    ASSERT_TRUE(d && d->Ok);
    // No splitter record is chosen for an unknown extension. Instead, a stream device wraps the
    // byte stream and the splitter is picked when it is rendered.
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
    // The demuxer is only placed when the source connects, and the pass-through filter is checked
    // to be gone from the graph afterwards.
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
    // Disconnecting the only source detaches both the stream device and the file device.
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
    // graphErrors holds the errors of the probing graphs, printed if the device could not be
    // built.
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
    // The container typed as quicktime was split by qtdemux ahead of the pass-through filter.
    EXPECT_EQ(s->Filter->FactoryName(), QStringLiteral("qtdemux"));
    EXPECT_FALSE(Graph().FindFilterByName(QStringLiteral("AVDummy")));
    EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);
    EXPECT_TRUE(v->DisconnectFrom());
    EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
}

TEST_F(DevicesMedia, AnElementaryStreamFileIsFramedByItsParserAndPlays)
{
    // Files as ffmpeg writes them by default (the MP3 file starts with a
    // tag): the file source alone offers the bytes, and rendering them into
    // the pass-through filter places the stream's parser where a splitter
    // would stand.
    TestMedia::VideoRecipe raw;
    raw.name = QStringLiteral("raw");
    raw.container = QStringLiteral("h264");
    const QString h264 = TestMedia::Video(raw);
    ASSERT_FALSE(h264.isEmpty()) << Text(TestMedia::LastError());
    struct Case {
        QString file;
        QString parser;
        bool video;
    };
    QList<Case> cases;
    // Each audio case is encoded by ffmpeg from a 2-second 1000 Hz sine, with the format chosen by
    // the file extension. It is paired with the parser expected in the splitter's place.
    for (const auto& [name, parser] : {std::pair{"tone.mp3", "mpegaudioparse"}, std::pair{"tone.aac", "aacparse"},
                                       std::pair{"tone.ac3", "ac3parse"}, std::pair{"tone.flac", "flacparse"}}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QString error;
        ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=1000:duration=2"), file},
                                         &error))
            << Text(error);
        cases << Case{file, QString::fromLatin1(parser), false};
    }
    cases << Case{TestMedia::CopyToFolder(h264, dir.path(), QStringLiteral("clip.h264")), QStringLiteral("h264parse"),
                  true};

    // The automatic splitter record stays empty for the whole loop, so every file goes through a
    // stream device, and it is restored once the loop ends.
    const TFilterRecPtr saved = std::exchange(PrivateRecords().LavSplitter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.file));
        TFileDevice* d = factory.GetDevice(c.file);
        ASSERT_TRUE(d && d->Ok) << Text(graphErrors.join(QLatin1Char('\n')));
        EXPECT_EQ(d->SplitterRec, nullptr);
        ASSERT_EQ(d->StreamCount, 1) << Text(graphErrors.join(QLatin1Char('\n')));
        TMediaDevice* s = d->StreamDevices[0];
        EXPECT_EQ(d->Videos.size(), c.video ? 1 : 0);
        EXPECT_EQ(d->Audios.size(), c.video ? 0 : 1);
        bool completed = false;
        // The callback captures this iteration's local flag, so it is reset to null at the end of
        // each case.
        manager.OnGraphCompleted = [&] { completed = true; };
        Graph().SetSynchronised(false);

        if (c.video) {
            ASSERT_EQ(d->Videos.size(), 1);
            TVideoSource* v = d->Videos[0];
            EXPECT_EQ(v->Parent(), s);
            ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
            EXPECT_EQ(s->Filter->FactoryName(), c.parser);
            EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);
            // A byte stream, as the file holds it.
            EXPECT_EQ(v->MediaKey.SubType, MEDIASUBTYPE_H264);
            TDecoderMan decoders;
            TFilterPtr sink;
            const QImage first = ShowFirstFrame(v, decoders, sink);
            EXPECT_EQ(first.width(), 320);
            EXPECT_EQ(ReadFrameMark(first), 0);
            // Every frame goes through to the last one (the frame sink keeps
            // the last one and ends without being emptied).
            g_object_set(TPipelinePlatform::ElementOf(sink), "wait-on-eos", FALSE, nullptr);
            // The run lasts until the graph reports completion or until the wait gives up after
            // 30000.
            ASSERT_TRUE(manager.Play());
            EXPECT_TRUE(WaitUntil([&] { return completed; }, 30000));
            // Marks count from 0, so the last of raw.frames frames carries raw.frames − 1.
            EXPECT_EQ(ReadFrameMark(LastFrame(sink)), raw.frames - 1);
            manager.Stop();
            EXPECT_TRUE(decoders.RemoveDecoder());
            EXPECT_TRUE(Graph().RemoveFilter(sink));
            EXPECT_TRUE(v->DisconnectFrom());
        } else {
            ASSERT_EQ(d->Audios.size(), 1);
            TAudioSource* a = d->Audios[0];
            EXPECT_EQ(a->Parent(), s);
            ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
            EXPECT_EQ(s->Filter->FactoryName(), c.parser);
            EXPECT_EQ(a->MediaKey.MajorType, MEDIATYPE_Audio);
            // Decoded and converted as for the sound renderer: the tone of
            // the file comes out, all of it.
            TSoundCatch sound;
            // An audio converter is placed in front of the sound sink so the decoder's output can
            // be brought to the S16LE caps the sink requires.
            const TFilterPtr convert = Graph().Platform().CreateFilter(QStringLiteral("audioconvert"));
            const TFilterPtr sink = MakeSoundSink(sound);
            ASSERT_EQ(Graph().AddFilter(convert, QStringLiteral("Audio Converter")), TAddFilterResult::Ok);
            ASSERT_EQ(Graph().AddFilter(sink, QStringLiteral("Audio Renderer")), TAddFilterResult::Ok);
            // The converter is linked to the sink first, which gives ConnectThroughDecoder a free
            // converter input to aim at.
            ASSERT_TRUE(Graph().ConnectDirect(IFilterGraph::PinAt(convert, 1), IFilterGraph::PinAt(sink, 0)));
            TDecoderMan decoders;
            decoders.Init(&excluded, &remembered, TFilterRec::Create({}, QStringLiteral("Aucun décodeur Audio"), fkRegistered));
            decoders.SetGraph(&manager);
            ASSERT_TRUE(decoders.ConnectThroughDecoder(a->TapFilter, convert)) << Text(Graph().LastError());
            ASSERT_TRUE(manager.Play());
            EXPECT_TRUE(WaitUntil([&] { return completed; }, 30000));
            manager.Stop();
            {
                std::lock_guard lock(sound.Mutex);
                ASSERT_GT(sound.Rate, 0);
                // The number of first-channel samples over the rate gives the played length. At
                // 44100 Hz, about 88200 samples make 2 s, and the 0.1 s tolerance allows 4410
                // samples either way.
                EXPECT_NEAR(double(sound.Samples.size()) / sound.Rate, 2.0, 0.1);
                const double tone = TonePower(sound.Samples, sound.Rate, 1000);
                // The 1000 Hz power must be more than 100 times the power at 700 Hz and at 1500
                // Hz, showing the file's tone arrives intact.
                EXPECT_GT(tone, 100 * TonePower(sound.Samples, sound.Rate, 700));
                EXPECT_GT(tone, 100 * TonePower(sound.Samples, sound.Rate, 1500));
            }
            EXPECT_TRUE(decoders.RemoveDecoder());
            EXPECT_TRUE(Graph().RemoveFilter(sink));
            EXPECT_TRUE(Graph().RemoveFilter(convert));
            EXPECT_TRUE(a->DisconnectFrom());
        }
        manager.OnGraphCompleted = nullptr;
        EXPECT_FALSE(d->Attached());
        EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
    }
    PrivateRecords().LavSplitter = saved;
}

TEST_F(DevicesMedia, TheTapsTakeEachFormatAsTheFileStatesIt)
{
    // Files as ffmpeg writes them; the format a tap takes, once streaming
    // (and for sound, already once connected).
    const QStringList picture = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=duration=1:size=320x240:rate=25")};
    const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=1000:duration=1")};
    struct Case {
        QString name;
        QStringList args;
        // A non-empty codec makes a case a video case; otherwise the sound, channel and rate
        // fields are checked.
        QString codec;      // video: the codec text
        QString sound;      // audio: the codec name ...
        int channels = 0;   // ... channels and rate
        int rate = 0;
    };
    const Case cases[] = {
        // H.264 as a byte stream in a transport stream.
        {QStringLiteral("h264.ts"), picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("H264 (4x3)")},
        // Square pixels, 704x480: the aspect as the stream states it.
        {QStringLiteral("square.mp4"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=1:size=704x480:rate=25"), QStringLiteral("-vf"), QStringLiteral("setsar=1"),
          QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("avc1 (70x48)")},
        // MPEG-4 part 2 in AVI: the file's own four-character code.
        {QStringLiteral("xvid.avi"),
         picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("XVID")},
         QStringLiteral("XVID (4x3)")},
        {QStringLiteral("fmp4.avi"),
         picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("FMP4")},
         QStringLiteral("FMP4 (4x3)")},
        // MP3 in WAV, DVD LPCM in an MPEG program stream.
        {QStringLiteral("mp3.wav"), tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, {},
         QStringLiteral("MP3"), 1, 44100},
        {QStringLiteral("lpcm.vob"),
         picture + tone
             + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-c:a"),
                           QStringLiteral("pcm_s16be"), QStringLiteral("-ar"), QStringLiteral("48000"),
                           QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("vob")},
         {}, QStringLiteral("LPCM"), 2, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.name));
        const QString file = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(TestMedia::RunFfmpeg(c.args + QStringList{file}, &error)) << Text(error);
        TFileDevice* d = factory.GetDevice(file);
        ASSERT_TRUE(d && d->Ok) << Text(graphErrors.join(QLatin1Char('\n')));
        // For video, the format is read after the first frame has been shown, since the tap's
        // format is checked once streaming.
        if (!c.codec.isEmpty()) {
            ASSERT_FALSE(d->Videos.isEmpty());
            TVideoSource* v = d->Videos[0];
            ASSERT_TRUE(v->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
            TDecoderMan decoders;
            TFilterPtr sink;
            EXPECT_FALSE(ShowFirstFrame(v, decoders, sink).isNull());
            TMediaType mt;
            ASSERT_TRUE(Graph().ConnectionMediaType(IFilterGraph::PinAt(v->TapFilter, 0), mt));
            EXPECT_EQ(DescribeVideoMediaType(mt).CodecText, c.codec);
            manager.Stop();
            EXPECT_TRUE(decoders.RemoveDecoder());
            EXPECT_TRUE(Graph().RemoveFilter(sink));
            EXPECT_TRUE(v->DisconnectFrom());
        } else {
            ASSERT_FALSE(d->Audios.isEmpty());
            TAudioSource* a = d->Audios[0];
            ASSERT_TRUE(a->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
            const TPinPtr tapIn = IFilterGraph::PinAt(a->TapFilter, 0);
            // connectedOnly is only printed, telling whether a failing check ran before streaming
            // or after the pause.
            auto expectSound = [&](bool connectedOnly) {
                TMediaType mt;
                WAVEFORMATEX wfx{};
                ASSERT_TRUE(Graph().ConnectionMediaType(tapIn, mt) && mt.ReadFormat(wfx));
                EXPECT_EQ(AudioFormatName(mt), c.sound) << connectedOnly;
                EXPECT_EQ(wfx.nChannels, c.channels) << connectedOnly;
                EXPECT_EQ(int(wfx.nSamplesPerSec), c.rate) << connectedOnly;
            };
            // Only the WAV case is checked straight after connecting, before any decoder or pause.
            if (c.name.endsWith(QLatin1String(".wav")))
                expectSound(true);
            const TFilterPtr convert = Graph().Platform().CreateFilter(QStringLiteral("audioconvert"));
            const TFilterPtr sink = MakeFakeSink();
            ASSERT_EQ(Graph().AddFilter(convert, QStringLiteral("Audio Converter")), TAddFilterResult::Ok);
            ASSERT_EQ(Graph().AddFilter(sink, QStringLiteral("Audio Renderer")), TAddFilterResult::Ok);
            ASSERT_TRUE(Graph().ConnectDirect(IFilterGraph::PinAt(convert, 1), IFilterGraph::PinAt(sink, 0)));
            TDecoderMan decoders;
            decoders.Init(&excluded, &remembered, TFilterRec::Create({}, QStringLiteral("Aucun décodeur Audio"), fkRegistered));
            decoders.SetGraph(&manager);
            ASSERT_TRUE(decoders.ConnectThroughDecoder(a->TapFilter, convert)) << Text(Graph().LastError());
            // The pause prerolls sound through the decoder, after which the tap's format is
            // checked again.
            EXPECT_TRUE(manager.Pause()) << Text(Graph().LastError());
            expectSound(false);
            manager.Stop();
            EXPECT_TRUE(decoders.RemoveDecoder());
            EXPECT_TRUE(Graph().RemoveFilter(sink));
            EXPECT_TRUE(Graph().RemoveFilter(convert));
            EXPECT_TRUE(a->DisconnectFrom());
        }
        EXPECT_TRUE(Graph().Filters().empty()) << Text(FilterNames(Graph()).join(QLatin1Char(',')));
    }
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
        // Three candidates are expected, and the second one carries the splitter chosen from the
        // file's content.
        const QList<TSourceCandidate> candidates = factory.Candidates(file);
        ASSERT_EQ(candidates.size(), 3);
        ASSERT_EQ(candidates[1].Splitter->ClassId, c.splitter);
        // A device built directly from that candidate must find one video and one audio stream.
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
    // An identity filter takes the file source's usual name before any device connects.
    TFilterPtr squatter = Graph().Platform().CreateFilter(QStringLiteral("identity"));
    ASSERT_EQ(Graph().AddFilter(squatter, QStringLiteral("File Source (Async.)")), TAddFilterResult::Ok);
    TFileDevice* d = factory.GetDevice(TestMedia::Path(TestMedia::Preset::DvPalAvi));
    ASSERT_TRUE(d && d->Ok);
    ASSERT_TRUE(d->Videos[0]->ConnectTo(&manager, nullptr)) << Text(Graph().LastError());
    // The name clash is resolved by adding "_1", and the earlier filter keeps the plain name.
    EXPECT_EQ(d->SourceFilter->Name(), QStringLiteral("File Source (Async.)_1"));
    EXPECT_EQ(Graph().FindFilterByName(QStringLiteral("File Source (Async.)")), squatter);
    EXPECT_TRUE(d->Videos[0]->DisconnectFrom());
    // After the disconnect, only the identity filter added by the test remains.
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
        // Cases with garbage true must yield no source. Cut files may keep part of their streams.
        bool garbage;  // no stream may come out of it
    };
    const Case cases[] = {
        {WriteBytes(dir.filePath(QStringLiteral("noise.mp4")), Noise(300000, 1)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.avi")), Noise(300000, 2)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.mkv")), Noise(300000, 3)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.ts")), Noise(300000, 4)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.wmv")), Noise(300000, 5)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.dv")), Noise(300000, 6)), true},
        {WriteBytes(dir.filePath(QStringLiteral("noise.wav")), Noise(300000, 7)), true},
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
        // An empty path means WriteBytes failed. The trace shows a placeholder before the
        // assertion below stops the test.
        const QString file = c.file.isEmpty() ? QStringLiteral("(not written)") : c.file;
        SCOPED_TRACE(Text(file));
        ASSERT_FALSE(c.file.isEmpty());
        TFileDevice* d = factory.GetDevice(c.file);
        ASSERT_TRUE(d);
        const int sources = int(d->Videos.size() + d->Audios.size() + d->Subtitles.size());
        // A device that is not Ok must report zero streams of every kind, including DV and stream
        // sub-devices.
        if (!d->Ok) {
            EXPECT_EQ(d->VideoCount + d->AudioCount + d->SubtitleCount + d->DVCount + d->StreamCount, 0);
        }
        if (c.garbage) {
            EXPECT_EQ(sources, 0);
        }
        // However the probe went, GetDevice leaves the device detached.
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
