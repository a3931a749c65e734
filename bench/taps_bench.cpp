// Per-frame cost of the two video taps. The same pipeline runs with and
// without the video notifier (before the decoder) and the frame notifier
// (after it):
//   filesrc ! demux ! [video notifier !] decoder ! [frame notifier !] fakesink sync=false
// on a DV file and on a long-GOP H.264 file. The reported time is the CPU time
// of the whole process (every streaming thread) per run; the counter
// cpu_us_per_frame divides it by the frames decoded.
//
// Variants: "plain" (no taps), "taps" (taps keeping and forwarding records,
// as with a DV source attached: rings filled, records posted to a manager),
// "taps+sent" (also the position texts sent to a manager every frame and
// waited for, as during playback with the position display on).
#include "actions/BVActionList.h"
#include "messaging/BVMessages.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <memory>

namespace {

QTemporaryDir* mediaDir = nullptr;
QString dvFile, h264File;
constexpr int kFrames = 250;

bool Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-y")}
                                          + args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeMedia()
{
    mediaDir = new QTemporaryDir();
    if (!mediaDir->isValid())
        return false;
    const QString source = QStringLiteral("testsrc2=size=720x576:rate=25");
    const QString seconds = QString::number(kFrames / 25.0);
    dvFile = mediaDir->filePath(QStringLiteral("bench.dv"));
    h264File = mediaDir->filePath(QStringLiteral("bench.mp4"));
    return Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                   seconds, QStringLiteral("-target"), QStringLiteral("pal-dv"), QStringLiteral("-an"),
                   QStringLiteral("-f"), QStringLiteral("dv"), dvFile})
        && Ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                   seconds, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("100"), QStringLiteral("-bf"),
                   QStringLiteral("3"), QStringLiteral("-an"), h264File});
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A manager that reads what it receives, as the real ones do.
class BenchManager : public TBVActionComponent {
public:
    BenchManager() { Initialize(); }
    void WndProc(TBVMessage& m) override
    {
        if (m.Msg == BVM_FrameData && m.LParam)
            seen += reinterpret_cast<const TframeData*>(m.LParam)->TimeCodeText.size();
        else if (m.Msg == BVM_NavPosition && m.WParam)
            seen += reinterpret_cast<const QString*>(m.WParam)->size();
        ++messages;
        m.Result = 0;
    }
    long long seen = 0;
    long long messages = 0;
};

enum Variant { Plain = 0, Taps = 1, TapsSent = 2 };
enum Media { DV = 0, H264 = 1 };

// Runs the pipeline to its end with the user-interface event loop running
// (the managers' messages are handled as they arrive). Returns the frames
// that reached the sink, -1 on error.
int RunOnce(Media media, Variant variant, BenchManager& manager, bool decode = true)
{
    const bool taps = variant != Plain;
    const QString file = media == DV ? dvFile : h264File;
    QString chain = media == DV
        ? QStringLiteral("filesrc location=\"%1\" ! dvdemux ! %2 avdec_dvvideo ! %3 fakesink name=sink sync=false")
        : QStringLiteral("filesrc location=\"%1\" ! qtdemux ! %2 h264parse ! avdec_h264 ! %3 fakesink name=sink "
                         "sync=false");
    if (!decode) {
        chain.replace(QStringLiteral(" avdec_dvvideo !"), QString());
        chain.replace(QStringLiteral(" avdec_h264 !"), QString());
    }
    const QString description =
        chain.arg(file, taps ? QStringLiteral("framelift-videonotifier name=vn !") : QString(),
                  taps ? QStringLiteral("framelift-framesnotifier name=fn !") : QString());
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return -1;
    }
    if (taps) {
        GstElement* vnElement = gst_bin_get_by_name(GST_BIN(pipeline), "vn");
        GstElement* fnElement = gst_bin_get_by_name(GST_BIN(pipeline), "fn");
        TVideoNotifier* vn = TVideoNotifier::FromElement(vnElement);
        TFramesNotifier* fn = TFramesNotifier::FromElement(fnElement);
        vn->SetGraphManWindow(manager.MessagePort());
        vn->SetKeepFrameData(true);
        vn->SetVideoManWindow(manager.MessagePort());
        vn->SetNotifyVideoData(true);
        fn->SetFrameDuration(400000);
        fn->SetFrameDataSource(vn);
        fn->SetVideoDataSource(vn);
        if (variant == TapsSent) {
            fn->SetNavManWindow(manager.MessagePort());
            fn->SetNotifyPosition(true);
        }
        gst_object_unref(vnElement);
        gst_object_unref(fnElement);
    }

    int frames = 0;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            ++*static_cast<int*>(data);
            return GST_PAD_PROBE_OK;
        },
        &frames, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    QEventLoop loop;
    std::atomic<bool> failed{false};
    struct Watch {
        QEventLoop* loop;
        std::atomic<bool>* failed;
    } watch{&loop, &failed};
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) -> GstBusSyncReply {
            auto* w = static_cast<Watch*>(data);
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
                *w->failed = true;
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
                QMetaObject::invokeMethod(w->loop, "quit", Qt::QueuedConnection);
            return GST_BUS_DROP;
        },
        &watch, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    loop.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    QCoreApplication::processEvents();
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return failed.load() ? -1 : frames;
}

void Measure(benchmark::State& state, bool decode)
{
    const auto media = Media(state.range(0));
    const auto variant = Variant(state.range(1));
    BenchManager manager;
    long long frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const int n = RunOnce(media, variant, manager, decode);
        const double used = ProcessCpuSeconds() - before;
        if (n <= 0) {
            state.SkipWithError("pipeline failed");
            return;
        }
        state.SetIterationTime(used);
        cpu += used;
        frames += n;
    }
    state.SetLabel(std::string(media == DV ? "DV " : "H.264 ")
                   + (variant == Plain ? "plain" : variant == Taps ? "taps" : "taps+sent"));
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / double(frames) : 0;
    state.counters["messages"] = double(manager.messages) / double(state.iterations());
}

// Demultiplexing, decoding and the taps.
void BM_Decode(benchmark::State& state)
{
    Measure(state, true);
}

// The same without the decoder: what remains is reading and demultiplexing
// the file, and the taps' own work per frame (and, for taps+sent, the round
// trip of a message to the user-interface thread and back).
void BM_NoDecode(benchmark::State& state)
{
    Measure(state, false);
}

}  // namespace

BENCHMARK(BM_Decode)
    ->ArgNames({"media", "variant"})
    ->ArgsProduct({{DV, H264}, {Plain, Taps, TapsSent}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_NoDecode)
    ->ArgNames({"media", "variant"})
    ->ArgsProduct({{DV, H264}, {Plain, Taps, TapsSent}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    RegisterFrameliftElements();
    if (!MakeMedia()) {
        std::fprintf(stderr, "cannot make the benchmark media with ffmpeg\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete mediaDir;
    return 0;
}
