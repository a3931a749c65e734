// No element outlives its graph and filters: every element made while a graph
// is built, examined, run, seeked and torn down (the filters' own, the hidden
// ones in connections, the private copies that find a splitter's streams) is
// finalised once the graph and the filters are gone.
#include "graph_support.h"

#include <QTemporaryDir>

#include <mutex>
#include <set>

using namespace graphtest;

namespace {

// A tracer that watches every element made through a factory.
// It lives as long as the process: streaming threads and late finalisations
// may still reach it after a test ends (or stops early).
struct ElementWatch {
    std::mutex mutex;
    bool active = false;
    std::set<GstElement*> alive;
    QStringList names;  // factory of every element seen
};

ElementWatch& Watch()
{
    static ElementWatch* watch = new ElementWatch;
    return *watch;
}

void OnFinalized(gpointer, GObject* where)
{
    ElementWatch& w = Watch();
    std::lock_guard lock(w.mutex);
    w.alive.erase(reinterpret_cast<GstElement*>(where));
}

void OnElementNew(GstTracer*, GstClockTime, GstElement* element)
{
    ElementWatch& w = Watch();
    std::lock_guard lock(w.mutex);
    if (!w.active)
        return;
    w.alive.insert(element);
    GstElementFactory* f = gst_element_get_factory(element);
    w.names << QString::fromUtf8(f ? GST_OBJECT_NAME(f) : G_OBJECT_TYPE_NAME(element));
    g_object_weak_ref(G_OBJECT(element), OnFinalized, nullptr);
}

struct WatchTracer {
    GstTracer parent;
};
struct WatchTracerClass {
    GstTracerClass parent_class;
};
GType watch_tracer_get_type();
G_DEFINE_TYPE(WatchTracer, watch_tracer, GST_TYPE_TRACER)
void watch_tracer_class_init(WatchTracerClass*) {}
void watch_tracer_init(WatchTracer* self)
{
    gst_tracing_register_hook(GST_TRACER(self), "element-new", G_CALLBACK(OnElementNew));
}

// One tracer for the whole program: hooks cannot be removed.
void EnsureTracer()
{
    static GstTracer* tracer = nullptr;
    if (!tracer)
        tracer = GST_TRACER(g_object_new(watch_tracer_get_type(), nullptr));
}

}  // namespace

TEST(GraphLeaks, EveryElementIsFinalisedWithItsGraphAndFilters)
{
    const QString mp4 = TestMedia::Path(TestMedia::Preset::H264Mp4);
    const QString mkv = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPal4x3);
    ASSERT_FALSE(mp4.isEmpty() || mkv.isEmpty() || dv.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.avi"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(50000, 'x'));
    }

    EnsureTracer();
    ElementWatch& watch = Watch();
    {
        std::lock_guard lock(watch.mutex);
        watch.alive.clear();
        watch.names.clear();
        watch.active = true;
    }
    {
        auto graph = TPipelinePlatform::Instance().CreateGraph();
        // File, splitter, decoder placed automatically, renderer; run, seek, stop.
        SourceChain c = OpenWithSplitter(*graph, mp4, QStringLiteral("qtdemux"));
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)));
        TFilterPtr sink = MakeVideoSink();
        graph->AddFilter(sink, QStringLiteral("Renderer"));
        const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
        ASSERT_TRUE(graph->Connect(video, IFilterGraph::PinAt(sink, 0)));
        ASSERT_TRUE(graph->Run());
        ASSERT_FALSE(Settle(*graph).Failed);
        ASSERT_TRUE(graph->SetPosition(20'000'000, SeekAccurate));
        Settle(*graph);
        ASSERT_TRUE(graph->Pause());
        Settle(*graph);
        ASSERT_TRUE(graph->Stop());
        // A decoder taken out again, and a failed trial.
        const TFilterPtr decoder = graph->ConnectedTo(video)->Filter();
        ASSERT_TRUE(graph->RemoveFilter(decoder));
        EXPECT_FALSE(graph->Connect(video, IFilterGraph::PinAt(sink, 0), [](const QString&) { return false; }));

        // The DV splitter behind a pass-through, then disconnected.
        TFilterPtr dvSource = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
        ASSERT_TRUE(graph->LoadFile(dvSource, dv));
        graph->AddFilter(dvSource, QStringLiteral("DV Source"));
        TFilterPtr tap = graph->Platform().CreateFilter(QStringLiteral("identity"));
        graph->AddFilter(tap, QStringLiteral("DV Notifier"));
        TFilterPtr dvSplit = graph->Platform().CreateFilter(QStringLiteral("dvdemux"));
        graph->AddFilter(dvSplit, QStringLiteral("DV Splitter"));
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(dvSource, 0), IFilterGraph::PinAt(tap, 0)));
        ASSERT_TRUE(graph->ConnectDirect(IFilterGraph::PinAt(tap, 1), IFilterGraph::PinAt(dvSplit, 0)));
        ASSERT_TRUE(graph->Disconnect(IFilterGraph::PinAt(tap, 1)));

        // Garbage fails in a splitter and in the automatic source.
        TFilterPtr badSource = graph->Platform().CreateFilter(QStringLiteral("filesrc"));
        ASSERT_TRUE(graph->LoadFile(badSource, garbage));
        graph->AddFilter(badSource, QStringLiteral("Bad"));
        TFilterPtr badSplit = graph->Platform().CreateFilter(QStringLiteral("avidemux"));
        graph->AddFilter(badSplit, QStringLiteral("Bad Splitter"));
        EXPECT_FALSE(graph->ConnectDirect(IFilterGraph::PinAt(badSource, 0), IFilterGraph::PinAt(badSplit, 0)));
        TFilterPtr autoBad = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        EXPECT_FALSE(graph->LoadFile(autoBad, garbage));

        // The automatic source in a second graph: streams selected and played.
        auto second = TPipelinePlatform::Instance().CreateGraph();
        TFilterPtr autoSource = second->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
        ASSERT_TRUE(second->LoadFile(autoSource, mkv));
        second->AddFilter(autoSource, QStringLiteral("Source"));
        TFilterPtr fake = MakeFakeSink(false);
        second->AddFilter(fake, QStringLiteral("Audio"));
        ASSERT_TRUE(second->ConnectDirect(second->FindPin(autoSource, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0),
                                          IFilterGraph::PinAt(fake, 0)));
        ASSERT_TRUE(second->Pause());
        Settle(*second);
        ASSERT_TRUE(second->Stop());
        ASSERT_TRUE(second->StreamSelect(autoSource)->Enable(2));
        ASSERT_TRUE(second->Run());
        Settle(*second);
        // Destroyed while running, with the filters still in it.
    }
    // Pending bus reports are dropped with their graph; give stray threads a moment.
    WaitUntil([&] {
        std::lock_guard lock(watch.mutex);
        return watch.alive.empty();
    }, kEventWaitMs);
    std::lock_guard lock(watch.mutex);
    watch.active = false;
    EXPECT_GT(watch.names.size(), 20);  // the scenario made many elements
    EXPECT_TRUE(watch.names.contains(QStringLiteral("avdec_h264")));
    EXPECT_TRUE(watch.names.contains(QStringLiteral("parsebin")));
    EXPECT_TRUE(watch.names.contains(QStringLiteral("queue")));
    QStringList alive;
    for (GstElement* e : watch.alive)
        alive << QString::fromUtf8(GST_OBJECT_NAME(e));
    EXPECT_TRUE(watch.alive.empty()) << alive.join(QStringLiteral(", ")).toStdString();
}
