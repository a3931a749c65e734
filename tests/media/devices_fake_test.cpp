// The media tree on the fake graph: probing order, sub-devices merged into
// the file device, names, renaming of refused filter names, attaching and
// detaching chains, stream selection, the factory's cache.
#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/MediaFactory.h"
#include "media/NullChunk.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"
#include "support/qt_print.h"
#include "support/FakeGraph.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lists compared as text, for readable failures.
std::string Lines(const QStringList& list)
{
    // Joining with newlines makes a failed EXPECT_EQ print both lists line by line.
    return list.join(QLatin1Char('\n')).toStdString();
}

// The .avi extension leads the factory to the AVI splitter, and the device takes the last path
// component, film.avi, as its name.
const QString kFile = QStringLiteral("/videos/film.avi");

// A fake graph that hands its log over when it is freed, so that a test can
// read what the throw-away probing graphs did.
class RecordedGraph : public FakeGraph {
public:
    // The same refused names are applied to every graph the factory makes, so a probe graph meets
    // the refusals a test sets up.
    RecordedGraph(FakePlatform& p, std::vector<QStringList>* done, const QStringList& refused)
        : FakeGraph(p), done_(done)
    {
        for (const QString& n : refused)
            RefuseName(n);
    }
    // Each freed graph appends its log, so probeLogs holds one entry per freed graph, in the order
    // they were freed.
    ~RecordedGraph() override { done_->push_back(Log); }

private:
    // Not owned: this points at the fixture's probeLogs, which is declared before manager and so
    // outlives every graph the manager holds.
    std::vector<QStringList>* done_;
};

class Devices : public ::testing::Test {
protected:
    // Defines the fake elements for the default case: a file source reporting an AVI type, three
    // pass-through taps, a dummy taking video and audio, a DV splitter with one video and one
    // audio output, and an AVI splitter with four outputs. Tests define a name again to replace
    // its definition; later counts show the newest one is used.
    void SetUp() override
    {
        platform.Define(FakeDef::FileSource(QStringLiteral("filesrc"), QStringLiteral("video/x-msvideo")));
        platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-videonotifier")));
        platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-audionotifier")));
        platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-dvnotifier")));
        platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-avdummy"), {QStringLiteral("video/*"),
                                                                                    QStringLiteral("audio/*")}));
        platform.Define(FakeDef::Splitter(QStringLiteral("dvdemux"), {QStringLiteral("video/x-dv-system")},
                                           {FakeOut(QStringLiteral("video"), MEDIATYPE_Video, QStringLiteral("video/x-dv")),
                                            FakeOut(QStringLiteral("audio"), MEDIATYPE_Audio, QStringLiteral("audio/x-raw"))}));
        DefineAvi({Out("video_0", MEDIATYPE_Video, "video/x-h264"), Out("audio_0", MEDIATYPE_Audio, "audio/mpeg"),
                   Out("audio_1", MEDIATYPE_Audio, "audio/x-ac3"), Out("subtitle_0", MEDIATYPE_Subtitle, "text/x-raw")});
        // Until a graph manager is set, GetDevice returns null, as the cache test checks on a
        // second factory.
        factory.SetGrapheMan(manager.get());
    }

    static TFakePinDef Out(const char* name, const TGuid& major, const char* format)
    {
        return FakeOut(QString::fromLatin1(name), major, QString::fromLatin1(format));
    }
    void DefineAvi(const std::vector<TFakePinDef>& outputs)
    {
        platform.Define(FakeDef::Splitter(QStringLiteral("avidemux"), {QStringLiteral("video/x-msvideo")}, outputs));
    }
    // The lambda reads refused each time it runs, so names set by a test before GetDevice reach
    // the probe graph.
    TGraphFactory Recording()
    {
        return [this]() -> std::unique_ptr<IFilterGraph> {
            // Counts every graph made through this factory. Tests compare a difference, so graphs
            // made before the call under test do not count.
            ++graphsMade;
            return std::make_unique<RecordedGraph>(platform, &probeLogs, refused);
        };
    }
    // The static_cast holds because every graph here comes from Recording, and RecordedGraph
    // derives from FakeGraph.
    FakeGraph& Graph() { return *static_cast<FakeGraph*>(manager->FilterGraph()); }
    // Filter names in the graph's own order, used to compare the whole content of the program's
    // graph.
    QStringList FilterNames()
    {
        QStringList names;
        for (const TFilterPtr& f : Graph().Filters())
            names << f->Name();
        return names;
    }

    FakePlatform platform;
    std::vector<QStringList> probeLogs;
    int graphsMade = 0;
    QStringList refused;
    // Declared after probeLogs and refused so it is destroyed before them. The factory, declared
    // after it, is destroyed first, while the manager still exists.
    std::unique_ptr<TGrapheMan> manager = std::make_unique<TGrapheMan>(nullptr, Recording());
    TMediaFactory factory;
};

// Four splitter outputs give 1 video, 2 audio and 1 subtitle source. The first audio source keeps
// the bare file name, and the second is numbered 2 and shown as "film.avi #2". Indexes out of
// range, such as video 1 or audio -1, return null.
TEST_F(Devices, ProbingListsEachKindInPinOrderNamedAfterTheFileInAThrowAwayGraph)
{
    const int graphsBefore = graphsMade;
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Ok);
    EXPECT_EQ(d->Manager, manager.get());
    EXPECT_EQ(d->Name, QStringLiteral("film.avi"));
    EXPECT_EQ(d->Number, 1);
    EXPECT_EQ(d->SourceRec, factory.FileSourceRec);
    EXPECT_EQ(d->SplitterRec, factory.AviSplitterRec);
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 2);
    EXPECT_EQ(d->SubtitleCount, 1);
    EXPECT_EQ(d->DVCount, 0);
    EXPECT_EQ(d->StreamCount, 0);
    ASSERT_EQ(d->Audios.size(), 2);
    EXPECT_EQ(d->Audios[0]->DisplayName(), QStringLiteral("film.avi"));
    EXPECT_EQ(d->Audios[1]->DisplayName(), QStringLiteral("film.avi #2"));
    EXPECT_EQ(d->Audios[1]->Number, 2);
    EXPECT_EQ(d->Audios[1]->Parent(), d);
    EXPECT_EQ(d->VideoSource(0)->DisplayName(), QStringLiteral("film.avi"));
    EXPECT_EQ(d->SubtitleSource(0)->DisplayName(), QStringLiteral("film.avi"));
    EXPECT_EQ(d->VideoSource(1), nullptr);
    EXPECT_EQ(d->AudioSource(-1), nullptr);

    // Probed once, in a graph made and freed for it; the device is detached
    // and nothing was built into the program's graph.
    EXPECT_EQ(graphsMade - graphsBefore, 1);
    ASSERT_EQ(probeLogs.size(), 1u);
    // The probe adds the source, then the splitter, connects them directly, and removes them in
    // reverse order before its manager stops the throw-away graph.
    EXPECT_EQ(Lines(probeLogs[0]), Lines({
                                QStringLiteral("LoadFile filesrc /videos/film.avi"),
                                QStringLiteral("AddFilter File Source (Async.) -> Ok"),
                                QStringLiteral("AddFilter AVI Splitter -> Ok"),
                                QStringLiteral("ConnectDirect File Source (Async.).src -> AVI Splitter.sink"),
                                QStringLiteral("RemoveFilter AVI Splitter"),
                                QStringLiteral("RemoveFilter File Source (Async.)"),
                                QStringLiteral("Stop"),  // the probe manager stops its graph when freed
                            }));
    EXPECT_FALSE(d->Attached());
    EXPECT_FALSE(d->Filter);
    EXPECT_FALSE(d->SourceFilter);
    EXPECT_TRUE(Graph().Filters().empty());
    // The source record lets its filter go; the splitter record keeps its own.
    EXPECT_FALSE(factory.FileSourceRec->Instance);
    EXPECT_TRUE(factory.AviSplitterRec->Instance);
}

// A capture pin of a kind is taken alone: two video pins give one video source, while two plain
// audio pins give two.
TEST_F(Devices, CapturePinsOfAKindAreTakenAloneAndFirst)
{
    // Two video pins, the second of the capture category; audio pins without
    // category only.
    TFakePinDef plain = Out("video_plain", MEDIATYPE_Video, "video/x-h264");
    TFakePinDef capture = Out("video_capture", MEDIATYPE_Video, "video/x-h264");
    capture.Category = PIN_CATEGORY_CAPTURE;
    DefineAvi({plain, capture, Out("audio_0", MEDIATYPE_Audio, "audio/mpeg"), Out("audio_1", MEDIATYPE_Audio, "audio/mpeg")});
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 2);

    // The video source stands for the capture pin.
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    // The log proves the video source uses the capture pin, not the first video pin.
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Connect AVI Splitter.video_capture -> Video Source Notifier.sink")))
        << Graph().Log.join(QLatin1Char('\n')).toStdString();
    // The second audio source takes the second audio pin, whatever is
    // connected already.
    ASSERT_TRUE(d->Audios[0]->ConnectTo(manager.get(), nullptr));
    ASSERT_TRUE(d->Audios[1]->ConnectTo(manager.get(), nullptr));
    // The second tap joins as "Audio Source Notifier_1" because the first tap already holds the
    // plain name. It reads the second audio pin, audio_1.
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Connect AVI Splitter.audio_1 -> Audio Source Notifier_1.sink")))
        << Graph().Log.join(QLatin1Char('\n')).toStdString();
}

// The interleaved pin becomes a DV device under the file device. The plain H.264 pin beside it is
// dropped, so the file's single video is the DV device's.
TEST_F(Devices, InterleavedDVStreamsBecomeSubDevicesMergedIntoTheFileDevice)
{
    // A type-1 file: interleaved DV only. A plain video pin beside it is not
    // listed once a DV stream was found.
    DefineAvi({Out("iavs_0", MEDIATYPE_Interleaved, "video/x-dv-system"), Out("video_9", MEDIATYPE_Video, "video/x-h264")});
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->DVCount, 1);
    ASSERT_EQ(d->DVDevices.size(), 1);
    auto* dv = dynamic_cast<TDVDevice*>(d->DVDevices[0]);
    ASSERT_NE(dv, nullptr);
    EXPECT_TRUE(dv->Ok);
    EXPECT_EQ(dv->Parent(), d);
    EXPECT_EQ(dv->DisplayName(), QStringLiteral("film.avi"));
    EXPECT_EQ(dv->VideoCount, 1);
    EXPECT_EQ(dv->AudioCount, 1);
    // The DV device's sources appear in the file device's lists.
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 1);
    ASSERT_EQ(d->Videos.size(), 1);
    ASSERT_EQ(d->Audios.size(), 1);
    // The merged list holds the DV device's own source objects, the same pointers, which is why
    // their parent is the DV device.
    EXPECT_EQ(d->Videos[0], dv->Videos[0]);
    EXPECT_EQ(d->Videos[0]->Parent(), dv);
    EXPECT_TRUE(d->Videos[0]->FromDVDevice());
    EXPECT_EQ(d->Audios[0]->Parent(), dv);
    EXPECT_EQ(d->Videos[0]->DisplayName(), QStringLiteral("film.avi"));
    // Every chunk of the tree names the graph manager the device is for.
    EXPECT_EQ(dv->Manager, manager.get());
    EXPECT_EQ(d->Videos[0]->Manager, manager.get());
    EXPECT_EQ(d->Audios[0]->Manager, manager.get());

    // The DV device was built behind the file device in the same probe.
    ASSERT_EQ(probeLogs.size(), 1u);
    const QStringList& log = probeLogs[0];
    // Finds where the DV tap was added, then checks the next four steps. The tap and the DV
    // splitter are added, the interleaved pin joins the tap through Connect, and the tap joins the
    // splitter through ConnectDirect.
    const qsizetype tap = log.indexOf(QStringLiteral("AddFilter DV Notifier -> Ok"));
    ASSERT_GE(tap, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Lines(log.mid(tap, 4)), Lines({
                                   QStringLiteral("AddFilter DV Notifier -> Ok"),
                                   QStringLiteral("AddFilter DV Splitter -> Ok"),
                                   QStringLiteral("Connect AVI Splitter.iavs_0 -> DV Notifier.sink"),
                                   QStringLiteral("ConnectDirect DV Notifier.src -> DV Splitter.sink"),
                               }));
}

// Two interleaved pins give two DV devices numbered 1 and 2. Each adds one video and one audio
// source, so the file device counts 2 and 2.
TEST_F(Devices, TwoInterleavedStreamsGiveNumberedDVDevicesWithTheirOwnPins)
{
    DefineAvi({Out("iavs_0", MEDIATYPE_Interleaved, "video/x-dv-system"),
               Out("iavs_1", MEDIATYPE_Interleaved, "video/x-dv-system")});
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    ASSERT_EQ(d->DVCount, 2);
    EXPECT_EQ(d->DVDevices[1]->Number, 2);
    EXPECT_EQ(d->DVDevices[1]->DisplayName(), QStringLiteral("film.avi #2"));
    ASSERT_EQ(d->Videos.size(), 2);
    EXPECT_EQ(d->Videos[0]->Parent(), d->DVDevices[0]);
    EXPECT_EQ(d->Videos[1]->Parent(), d->DVDevices[1]);
    EXPECT_EQ(d->Videos[1]->DisplayName(), QStringLiteral("film.avi #2"));
    EXPECT_EQ(d->VideoCount, 2);
    EXPECT_EQ(d->AudioCount, 2);

    // The second DV device's video comes from the second interleaved pin.
    ASSERT_TRUE(d->Videos[1]->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Connect AVI Splitter.iavs_1 -> DV Notifier.sink")))
        << Graph().Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(d->DVDevices[0]->Attached());
    EXPECT_TRUE(d->DVDevices[1]->Attached());
}

// An unknown extension and a QuickTime-typed file source: the probe renders the byte stream into
// the dummy, and the graph brings in qtdemux, ranked 10. The result becomes a stream device named
// after the file, and the dummy is removed again.
TEST_F(Devices, AByteStreamGetsTheSplitterTheGraphChoosesAsAStreamDevice)
{
    // An unknown extension: the file source alone, whose byte stream is
    // rendered into the pass-through filter.
    platform.Define(FakeDef::FileSource(QStringLiteral("filesrc"), QStringLiteral("application/quicktime")));
    TFakeFilterDef qt = FakeDef::Splitter(QStringLiteral("qtdemux"), {QStringLiteral("application/quicktime")},
                                            {Out("video_0", MEDIATYPE_Video, "video/x-h264"),
                                             Out("audio_0", MEDIATYPE_Audio, "audio/mpeg")});
    qt.Rank = 10;
    qt.LongName = QStringLiteral("QuickTime demuxer");
    platform.Define(qt);
    const QString file = QStringLiteral("/videos/clip.dat");
    TFileDevice* d = factory.GetDevice(file);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SourceRec, factory.FileSourceRec);
    EXPECT_EQ(d->StreamCount, 1);
    ASSERT_EQ(d->StreamDevices.size(), 1);
    TMediaDevice* s = d->StreamDevices[0];
    EXPECT_TRUE(dynamic_cast<TStreamDevice*>(s));
    EXPECT_EQ(s->DisplayName(), QStringLiteral("clip.dat"));
    ASSERT_EQ(d->Videos.size(), 1);
    ASSERT_EQ(d->Audios.size(), 1);
    EXPECT_EQ(d->Videos[0]->Parent(), s);
    EXPECT_FALSE(d->Videos[0]->FromDVDevice());
    ASSERT_EQ(probeLogs.size(), 1u);
    EXPECT_TRUE(probeLogs[0].contains(QStringLiteral("RemoveFilter AVDummy"))) << probeLogs[0].join(QLatin1Char('\n')).toStdString();

    // Attached for real: the splitter sits between the source and the tap,
    // the pass-through filter is gone; detaching takes everything out.
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    // Attached for real, the graph holds the source, the demuxer under its long name, and the
    // video tap; the dummy is gone.
    EXPECT_EQ(Lines(FilterNames()), Lines({QStringLiteral("File Source (Async.)"), QStringLiteral("QuickTime demuxer"),
                                          QStringLiteral("Video Source Notifier")}));
    EXPECT_EQ(s->Filter->FactoryName(), QStringLiteral("qtdemux"));
    ASSERT_TRUE(d->Videos[0]->DisconnectFrom());
    EXPECT_TRUE(FilterNames().isEmpty()) << FilterNames().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(d->Attached());
    EXPECT_FALSE(s->Attached());
}

// Redefining the dummy without media types lets it take the raw byte stream itself, so no splitter
// joins in. The device is Ok with no stream device and no video.
TEST_F(Devices, AByteStreamJoinedToThePassThroughWithoutASplitterMakesNoStreamDevice)
{
    // The pass-through filter takes the byte stream as it is: nothing was
    // split, so there is no stream device (and no endless nesting).
    platform.Define(FakeDef::PassThrough(QStringLiteral("framelift-avdummy")));
    TFileDevice* d = factory.GetDevice(QStringLiteral("/videos/clip.dat"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->Ok);  // the file source alone
    EXPECT_EQ(d->StreamCount, 0);
    EXPECT_TRUE(d->Videos.isEmpty());
    ASSERT_EQ(probeLogs.size(), 1u);
    EXPECT_TRUE(probeLogs[0].contains(QStringLiteral("Connect File Source (Async.).src -> AVDummy.sink")));
    EXPECT_TRUE(probeLogs[0].contains(QStringLiteral("RemoveFilter AVDummy")));
}

// A splitter whose output has its own input type would nest forever. The walk follows the first
// stream device of each level and must stop after 4 levels.
TEST_F(Devices, StreamDevicesInsideStreamDevicesStopAtAFixedDepth)
{
    // A splitter whose output is again a byte stream of its own format: each
    // level would place another one below.
    platform.Define(FakeDef::FileSource(QStringLiteral("filesrc"), QStringLiteral("application/nested")));
    TFakeFilterDef nested = FakeDef::Splitter(QStringLiteral("nestdemux"), {QStringLiteral("application/nested")},
                                                {Out("inner", MEDIATYPE_Stream, "application/nested"),
                                                 Out("video_0", MEDIATYPE_Video, "video/x-h264")});
    nested.Rank = 10;
    platform.Define(nested);
    TFileDevice* d = factory.GetDevice(QStringLiteral("/videos/deep.dat"));
    ASSERT_TRUE(d && d->Ok);
    int levels = 0;
    TMediaDevice* deepest = d;
    while (!deepest->StreamDevices.isEmpty()) {
        deepest = deepest->StreamDevices[0];
        ++levels;
    }
    EXPECT_EQ(levels, 4);
    // The deepest level lists its video, which every level above merges.
    ASSERT_EQ(d->Videos.size(), 1);
    // The source belongs to the deepest level but appears in the top device's list, merged through
    // every level.
    EXPECT_EQ(d->Videos[0]->Parent(), deepest);
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(d->Videos[0]->DisconnectFrom());
    EXPECT_TRUE(FilterNames().isEmpty()) << FilterNames().join(QLatin1Char(',')).toStdString();
}

// The probe graph refuses the plain source name, and the program graph refuses both the plain name
// and "_1". A refused name shows as a graph rename. The filter is then taken out and added again
// with the next numbered suffix.
TEST_F(Devices, AFilterNameTheGraphKeepsIsRetriedWithNumberedSuffixes)
{
    refused = {QStringLiteral("File Source (Async.)")};
    Graph().RefuseName(QStringLiteral("File Source (Async.)"));
    Graph().RefuseName(QStringLiteral("File Source (Async.)_1"));
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    ASSERT_EQ(probeLogs.size(), 1u);
    // Entry 0 is LoadFile, so entries 1 to 3 show: a rename, the removal of the renamed filter,
    // and a retry as "_1" that is accepted.
    EXPECT_EQ(Lines(probeLogs[0].mid(1, 3)), Lines({
                                          QStringLiteral("AddFilter File Source (Async.) -> Renamed File Source (Async.) 0001"),
                                          QStringLiteral("RemoveFilter File Source (Async.) 0001"),
                                          QStringLiteral("AddFilter File Source (Async.)_1 -> Ok"),
                                      }));

    // In the program graph both the plain name and "_1" are refused, so the source ends up as
    // "_2".
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(Graph().FindFilterByName(QStringLiteral("File Source (Async.)_2")));
    EXPECT_FALSE(Graph().FindFilterByName(QStringLiteral("File Source (Async.)")));
    EXPECT_EQ(d->SourceFilter->Name(), QStringLiteral("File Source (Async.)_2"));
}

// Connecting video attaches the device and builds source, splitter and video tap. The manager
// lists the video source, and the source takes the video major type from its connection.
TEST_F(Devices, DisconnectingVideoWhileAudioStaysKeepsTheDeviceAttached)
{
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    TVideoSource* v = d->Videos[0];
    TAudioSource* a = d->Audios[0];

    ASSERT_TRUE(v->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(d->Attached());
    EXPECT_EQ(d->Graph, manager.get());
    EXPECT_EQ(v->Graph, manager.get());
    EXPECT_EQ(manager->VideoSources, QList<TGraphChunk*>({v}));
    EXPECT_EQ(Lines(FilterNames()), Lines({QStringLiteral("File Source (Async.)"), QStringLiteral("AVI Splitter"),
                                          QStringLiteral("Video Source Notifier")}));
    EXPECT_EQ(v->MediaKey.MajorType, MEDIATYPE_Video);

    // Connecting the same source again changes nothing.
    const int logSize = int(Graph().Log.size());
    EXPECT_TRUE(v->ConnectTo(manager.get(), nullptr));
    EXPECT_EQ(Graph().Log.size(), logSize);

    ASSERT_TRUE(a->ConnectTo(manager.get(), nullptr));
    EXPECT_EQ(manager->AudioSources, QList<TGraphChunk*>({a}));
    EXPECT_EQ(a->MediaKey.MajorType, MEDIATYPE_Audio);

    ASSERT_TRUE(v->DisconnectFrom());
    EXPECT_FALSE(v->Attached());
    EXPECT_TRUE(manager->VideoSources.isEmpty());
    EXPECT_TRUE(d->Attached());
    EXPECT_TRUE(d->HasConnectedStreams());
    // With video gone the audio keeps the device attached. Only the video tap leaves the graph,
    // and the audio tap stays.
    EXPECT_EQ(Lines(FilterNames()), Lines({QStringLiteral("File Source (Async.)"), QStringLiteral("AVI Splitter"),
                                          QStringLiteral("Audio Source Notifier")}));

    // The last stream going takes the whole chain out, and the file source record lets go of its
    // filter.
    ASSERT_TRUE(a->DisconnectFrom());
    EXPECT_FALSE(d->Attached());
    EXPECT_FALSE(d->Filter);
    EXPECT_TRUE(manager->AudioSources.isEmpty());
    EXPECT_TRUE(FilterNames().isEmpty());
    EXPECT_FALSE(factory.FileSourceRec->Instance);
    // Disconnecting again is harmless.
    EXPECT_TRUE(a->DisconnectFrom());

    // And the device attaches again for the next connection.
    ASSERT_TRUE(a->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(d->Attached());
    EXPECT_TRUE(a->DisconnectFrom());
}

// Six filters for one DV chain: the source, the AVI splitter, the DV tap, dvdemux as the DV
// splitter, and one tap per kind.
TEST_F(Devices, ADVChainDetachesUpToTheFileOnlyWhenItsLastStreamGoes)
{
    DefineAvi({Out("iavs_0", MEDIATYPE_Interleaved, "video/x-dv-system")});
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok && d->DVCount == 1);
    TMediaDevice* dv = d->DVDevices[0];
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    ASSERT_TRUE(d->Audios[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_EQ(Lines(FilterNames()), Lines({QStringLiteral("File Source (Async.)"), QStringLiteral("AVI Splitter"),
                                          QStringLiteral("DV Notifier"), QStringLiteral("DV Splitter"),
                                          QStringLiteral("Video Source Notifier"), QStringLiteral("Audio Source Notifier")}));
    EXPECT_EQ(dv->Filter->FactoryName(), QStringLiteral("dvdemux"));

    // The DV chain, and the file above it, stay attached while the audio remains. Only the last
    // disconnection empties the graph.
    ASSERT_TRUE(d->Videos[0]->DisconnectFrom());
    EXPECT_TRUE(dv->Attached());
    EXPECT_TRUE(d->Attached());
    ASSERT_TRUE(d->Audios[0]->DisconnectFrom());
    EXPECT_FALSE(dv->Attached());
    EXPECT_FALSE(d->Attached());
    EXPECT_TRUE(FilterNames().isEmpty()) << FilterNames().join(QLatin1Char(',')).toStdString();
}

// The audio tap is redefined to accept only caps no pin offers, and the source's own tap is
// cleared. Connecting therefore fails after the device has attached.
TEST_F(Devices, ASourceThatCannotConnectLeavesNothingBehind)
{
    // The audio tap is missing: the audio source attaches its device but
    // fails; the caller disconnects it.
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    platform.Define(FakeDef::Renderer(QStringLiteral("framelift-audionotifier"), {QStringLiteral("nothing/at-all")}));
    TAudioSource* a = d->Audios[0];
    a->TapFilter.reset();
    EXPECT_FALSE(a->ConnectTo(manager.get(), nullptr));
    // The failed attempt took everything out again.
    EXPECT_FALSE(a->Attached());
    EXPECT_FALSE(d->Attached());
    EXPECT_TRUE(FilterNames().isEmpty()) << FilterNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(manager->AudioSources.isEmpty());
    // The caller's own disconnection is harmless, and a new attempt really
    // tries again.
    EXPECT_TRUE(a->DisconnectFrom());
    // The log is cleared so the next check sees only the second attempt, where the AVI splitter is
    // added afresh.
    Graph().Log.clear();
    EXPECT_FALSE(a->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("AddFilter AVI Splitter -> Ok")));
    EXPECT_TRUE(FilterNames().isEmpty());
    // A source connected elsewhere stays connected when asked to connect to
    // no graph.
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    // Asking to connect to no graph fails, but the existing connection is left in place.
    EXPECT_FALSE(d->Videos[0]->ConnectTo(nullptr, nullptr));
    EXPECT_TRUE(d->Videos[0]->Attached());
    EXPECT_TRUE(d->Videos[0]->DisconnectFrom());
}

// A subtitle source connects straight to its splitter pin, subtitle_0, with no tap. It appears in
// the manager's subtitle list.
TEST_F(Devices, SubtitleSourcesFindTheirPinWithoutATap)
{
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    TSubtitleSource* s = d->Subtitles[0];
    ASSERT_TRUE(s->ConnectTo(manager.get()));
    ASSERT_TRUE(s->Pin);
    EXPECT_EQ(s->Pin->Name(), QStringLiteral("subtitle_0"));
    EXPECT_EQ(manager->SubtitleSources, QList<TGraphChunk*>({s}));
    // A subtitle pin does not keep the device attached on its own.
    EXPECT_FALSE(d->HasConnectedStreams());
    EXPECT_TRUE(s->DisconnectFrom());
    // Disconnecting clears the pin. With no video or audio connected, the device detaches too.
    EXPECT_FALSE(s->Pin);
    EXPECT_FALSE(d->Attached());
}

// The automatic source has no fixed pins but four numbered streams: 0 video, 1 and 2 audio, 3
// subtitle. The .mkv file goes to it, and two audio streams still give one audio source because it
// offers one pin per kind.
TEST_F(Devices, StreamSelectionNamesAudioAndSubtitleStreamsAndSwitchesWithTheGraphStopped)
{
    TFakeFilterDef lav = FakeDef::FileSource(QStringLiteral("frameliftautosource"));
    lav.Pins.clear();
    lav.Streams = {
        {MEDIATYPE_Video, QStringLiteral("video/x-h264"), QStringLiteral("Video"), {}, {}},
        {MEDIATYPE_Audio, QStringLiteral("audio/mpeg"), QStringLiteral("English"), QStringLiteral("eng"), {}},
        {MEDIATYPE_Audio, QStringLiteral("audio/x-ac3"), QStringLiteral("Français"), QStringLiteral("fre"), {}},
        {MEDIATYPE_Subtitle, QStringLiteral("text/x-raw"), QStringLiteral("Sous-titres"), {}, {}},
    };
    platform.Define(lav);
    TFileDevice* d = factory.GetDevice(QStringLiteral("/videos/film.mkv"));
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SourceRec, factory.LavSplitterSourceRec);
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(d->AudioCount, 1);  // one pin per kind
    EXPECT_EQ(d->SubtitleCount, 1);

    // Detached: no stream selection.
    TStreamEntries names{{QStringLiteral("stale"), 9}};
    EXPECT_FALSE(d->AudioStreamNames(names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(d->SelectStream(2));

    ASSERT_TRUE(d->Audios[0]->ConnectTo(manager.get(), nullptr));
    ASSERT_TRUE(d->StreamSelect);
    ASSERT_TRUE(d->AudioStreamNames(names));
    // Stream numbers are positions in the source's stream list: English is 1 and Français is 2.
    EXPECT_EQ(names, TStreamEntries({{QStringLiteral("English"), 1}, {QStringLiteral("Français"), 2}}));
    ASSERT_TRUE(d->SubtitleStreamNames(names));
    EXPECT_EQ(names, TStreamEntries({{QStringLiteral("Sous-titres"), 3}}));

    // Stopped graph: stop, enable, pause.
    Graph().Log.clear();
    // The graph is stopped, enable is applied, and it is paused afterwards.
    EXPECT_TRUE(d->SelectStream(2));
    EXPECT_EQ(Lines(Graph().Log), Lines({QStringLiteral("Stop"), QStringLiteral("Enable LAV Splitter Source 2"),
                                        QStringLiteral("Pause")}));
    // Playing graph: stop, enable, play again.
    ASSERT_TRUE(manager->Play());
    Graph().Log.clear();
    // While the graph plays, it is stopped, enable is applied, and it is run again.
    EXPECT_TRUE(d->SelectStream(1));
    EXPECT_EQ(Lines(Graph().Log.mid(0, 2)), Lines({QStringLiteral("Stop"), QStringLiteral("Enable LAV Splitter Source 1")}));
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Run")));
    EXPECT_EQ(Graph().State(), TGraphState::Running);
    // An index that is no stream fails and still resumes.
    EXPECT_FALSE(d->SelectStream(7));
    EXPECT_EQ(Graph().State(), TGraphState::Running);
    manager->Stop();
    // Selecting 2 and then 1 leaves only 1 in the audio group. Adding 3 from the subtitle group
    // gives {1, 3}.
    EXPECT_EQ(d->SelectedStreams(), QList<int>({1}));  // one choice per group
    ASSERT_TRUE(d->SelectStream(3));
    EXPECT_EQ(d->SelectedStreams(), QList<int>({1, 3}));

    // Detached, the source filter goes; attached anew, the choices are made
    // again on the new one.
    EXPECT_TRUE(d->Audios[0]->DisconnectFrom());
    EXPECT_FALSE(d->Attached());
    Graph().Log.clear();
    // After detaching and attaching again, both saved choices are enabled on the new source
    // filter.
    ASSERT_TRUE(d->Audios[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Enable LAV Splitter Source 1")));
    EXPECT_TRUE(Graph().Log.contains(QStringLiteral("Enable LAV Splitter Source 3")));
    ASSERT_TRUE(d->AudioStreamNames(names));
    TStreamInfo info;
    ASSERT_TRUE(d->StreamSelect->Info(1, info));
    EXPECT_TRUE(info.Enabled);
    EXPECT_TRUE(d->Audios[0]->DisconnectFrom());
}

// The AVI splitter is redefined to accept only another type. It refuses the file, and the
// automatic source is tried next, which needs no splitter. That makes two probe graphs, one per
// candidate.
TEST_F(Devices, CandidatesAreTriedInOrderAndTheLastFailureIsKept)
{
    // The AVI splitter refuses the file: the preferred source takes it.
    DefineAvi({Out("video_0", MEDIATYPE_Video, "video/x-h264")});
    platform.Define(FakeDef::Splitter(QStringLiteral("avidemux"), {QStringLiteral("video/other")},
                                       {Out("video_0", MEDIATYPE_Video, "video/x-h264")}));
    TFakeFilterDef lav = FakeDef::FileSource(QStringLiteral("frameliftautosource"));
    lav.Pins.clear();
    lav.Streams = {{MEDIATYPE_Video, QStringLiteral("video/x-h264"), QStringLiteral("Video"), {}, {}}};
    platform.Define(lav);
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    EXPECT_EQ(d->SourceRec, factory.LavSplitterSourceRec);
    EXPECT_EQ(d->SplitterRec, nullptr);
    EXPECT_EQ(d->VideoCount, 1);
    EXPECT_EQ(probeLogs.size(), 2u);

    // Nothing reads the file: the last candidate's device, not Ok, no streams.
    platform.BadFiles.insert(QStringLiteral("/videos/broken.avi"));
    // When every candidate fails, the device of the last one tried is returned. It is not Ok, has
    // zero streams of every kind, and is cached like a good one.
    TFileDevice* bad = factory.GetDevice(QStringLiteral("/videos/broken.avi"));
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->Ok);
    EXPECT_EQ(bad->SourceRec, factory.LavSplitterSourceRec);
    EXPECT_EQ(bad->VideoCount + bad->AudioCount + bad->SubtitleCount + bad->DVCount + bad->StreamCount, 0);
    EXPECT_TRUE(bad->Videos.isEmpty());
    EXPECT_FALSE(bad->Attached());
    // It is cached like any other.
    EXPECT_EQ(factory.GetDevice(QStringLiteral("/videos/broken.avi")), bad);
}

// The cache key is the exact file name: "/videos/FILM.avi" is a second entry beside
// "/videos/film.avi".
TEST_F(Devices, TheFactoryCachesOneDevicePerFileNameUntilThePreferredSourceChanges)
{
    TMediaFactory none;
    EXPECT_EQ(none.GetDevice(kFile), nullptr);  // no graph manager

    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d);
    EXPECT_EQ(factory.GetDevice(kFile), d);
    EXPECT_EQ(probeLogs.size(), 1u);
    EXPECT_EQ(factory.CachedCount(), 1);
    // Another spelling is another file here.
    TFileDevice* other = factory.GetDevice(QStringLiteral("/videos/FILM.avi"));
    EXPECT_NE(other, d);
    EXPECT_EQ(other->Name, QStringLiteral("FILM.avi"));
    EXPECT_EQ(factory.CachedCount(), 2);

    // Changing the preferred source empties the cache; null selects the
    // registered automatic source again.
    const TFilterRecPtr mine = TFilterRec::Create(QStringLiteral("mysource"), QStringLiteral("My Source"), fkRegistered);
    // A new preferred source empties the cache and heads the candidate list. Null, or a record
    // with an empty class id, brings back the automatic source.
    factory.SetPreferredSource(mine);
    EXPECT_EQ(factory.PreferredSource(), mine);
    EXPECT_EQ(factory.CachedCount(), 0);
    TFileDevice* again = factory.GetDevice(kFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(factory.Candidates(QStringLiteral("x.mkv"))[0].Source, mine);
    factory.SetPreferredSource(nullptr);
    EXPECT_EQ(factory.PreferredSource(), factory.LavSplitterSourceRec);
    factory.SetPreferredSource(TFilterRec::Create(QString(), QStringLiteral("Null"), fkRegistered));
    EXPECT_EQ(factory.PreferredSource(), factory.LavSplitterSourceRec);

    // The factory forgets a graph manager that goes away.
    manager.reset();
    EXPECT_EQ(factory.GrapheMan(), nullptr);
    EXPECT_EQ(factory.GetDevice(kFile), nullptr);
}

TEST_F(Devices, FreeingConnectedDevicesTakesTheirFiltersAndSourcesOutOfTheGraph)
{
    DefineAvi({Out("iavs_0", MEDIATYPE_Interleaved, "video/x-dv-system")});
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    ASSERT_TRUE(d->Audios[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_EQ(Graph().Filters().size(), 6u);
    // The file source, the AVI splitter, the DV tap, the DV splitter and both taps all leave the
    // graph, and the manager's source lists are emptied.
    factory.ClearDevices();
    EXPECT_TRUE(manager->VideoSources.isEmpty());
    EXPECT_TRUE(manager->AudioSources.isEmpty());
    EXPECT_TRUE(FilterNames().isEmpty()) << FilterNames().join(QLatin1Char(',')).toStdString();
}

TEST_F(Devices, TheDurationIsTheGraphsWhileAttached)
{
    TFileDevice* d = factory.GetDevice(kFile);
    ASSERT_TRUE(d && d->Ok);
    Graph().SetDuration(123456789);
    // A detached device reports 0. Once attached, the device and its source both report the
    // graph's duration.
    EXPECT_EQ(d->Duration(), 0);  // detached
    ASSERT_TRUE(d->Videos[0]->ConnectTo(manager.get(), nullptr));
    EXPECT_EQ(d->Duration(), 123456789);
    EXPECT_EQ(d->Videos[0]->Duration(), 123456789);
    d->Videos[0]->DisconnectFrom();
}

// Each null chunk is one shared object per kind, with a fixed display name. Connecting fails,
// disconnecting succeeds, and the manager's graph stays empty. GraphsCreated stays at 1, the
// manager's own graph, so no probe graph is made.
TEST(NullChunks, StandForNothingAndNeverTouchAGraph)
{
    NullChunks::Create();
    EXPECT_EQ(NullChunks::Video(), NullChunks::Video());
    EXPECT_EQ(NullChunks::Video()->DisplayName(), QStringLiteral("Aucune Vidéo"));
    EXPECT_EQ(NullChunks::Audio()->DisplayName(), QStringLiteral("Aucun Audio"));
    EXPECT_EQ(NullChunks::Subtitle()->DisplayName(), QStringLiteral("Pas de sous-titres"));
    EXPECT_EQ(NullChunks::DV()->DisplayName(), QStringLiteral("Aucun DV"));
    EXPECT_EQ(NullChunks::Stream()->DisplayName(), QStringLiteral("Aucun Stream"));
    EXPECT_TRUE(NullChunks::DV()->IsNullDevice());
    EXPECT_TRUE(NullChunks::Stream()->IsNullDevice());
    EXPECT_FALSE(NullChunks::DV()->Ok);
    EXPECT_FALSE(NullChunks::Video()->TapFilter);

    FakePlatform platform;
    TGrapheMan manager(nullptr, [&] { return platform.CreateGraph(); });
    EXPECT_FALSE(NullChunks::Video()->ConnectTo(&manager, nullptr));
    EXPECT_TRUE(NullChunks::Video()->DisconnectFrom());
    EXPECT_FALSE(NullChunks::Audio()->ConnectTo(&manager, nullptr));
    EXPECT_TRUE(NullChunks::Audio()->DisconnectFrom());
    EXPECT_FALSE(NullChunks::Subtitle()->ConnectTo(&manager));
    EXPECT_TRUE(NullChunks::Subtitle()->DisconnectFrom());
    EXPECT_TRUE(manager.VideoSources.isEmpty());
    EXPECT_TRUE(manager.AudioSources.isEmpty());
    EXPECT_TRUE(manager.FilterGraph()->Filters().empty());
    EXPECT_EQ(platform.GraphsCreated, 1);  // the manager's own, no probe
}

}  // namespace
