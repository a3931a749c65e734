// Inside the running program: what opening a file, a precise seek and a
// one-frame step cost, against what decoding alone needs for the same frame.
//
//   bench_navigation_limits [RUNS]
//
// The videos are those of bench/seek_vs_ffmpeg.sh (1080p 25 fps H.264, a key
// frame every 250 frames, B-frames, every picture marked with its index),
// read from $FRAMELIFT_BENCH_DIR (default /tmp/framelift-bench) and made
// there with ffmpeg when missing; an AVI copy is added for the openings.
//
// - Opening to the first frame shown, split into the examination of the
//   file (the device), the graph building (video source, decoder, renderer)
//   and the pre-roll; the first opening of the process apart.
// - Precise seeks by distance from the key frame before the target: the
//   program's time (navigation manager, frame notifier, video sink) against
//   the limit, a decode-only pipeline (splitter, decoder, a sink that keeps
//   nothing) asked for the same frame with an accurate seek, which decodes
//   from that key frame up to the target.
// - One-frame steps while paused: forward, and back against the limit of
//   the frame before.
// Every frame landed on is read from its mark; a wrong one is reported.
#include "platform/FilterGraph.h"
#include "probe/ProbeChain.h"
#include "support/FrameMark.h"
#include "taps/ElementRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr TMediaTime kFrame = 400'000;  // 25 fps
constexpr int kGop = 250;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

bool Run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The marked video of the shell bench, and its copies.
QString Video(const QString& extension)
{
    const QString dir = qEnvironmentVariable("FRAMELIFT_BENCH_DIR", QStringLiteral("/tmp/framelift-bench"));
    QDir().mkpath(dir);
    const QString base = dir + QStringLiteral("/seek-1080p25-gop250-60s-marked");
    const QString mp4 = base + QStringLiteral(".mp4");
    if (!QFileInfo(mp4).size()) {
        std::fprintf(stderr, "generating %s (once) ...\n", qPrintable(mp4));
        const QString part = base + QStringLiteral(".part.mp4");
        if (!Run({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=60"), QStringLiteral("-vf"), FrameMarkFilter(),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("250"),
                  QStringLiteral("-keyint_min"), QStringLiteral("250"), QStringLiteral("-sc_threshold"),
                  QStringLiteral("0"), QStringLiteral("-bf"), QStringLiteral("3"), QStringLiteral("-an"), part})
            || !QFile::rename(part, mp4))
            return {};
    }
    const QString path = base + QLatin1Char('.') + extension;
    if (!QFileInfo(path).size()) {
        const QString part = base + QStringLiteral(".part.") + extension;
        if (!Run({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                  QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy"), part})
            || !QFile::rename(part, path))
            return {};
    }
    return path;
}

// Opening split into its stages.
struct TOpening {
    double Examination = 0, Building = 0, Preroll = 0;
    double Total() const { return Examination + Building + Preroll; }
};

bool Open(TProbeChain*& chain, const QString& path, TOpening& o)
{
    TProbeChainOptions options;
    options.ConnectAudio = false;
    QElapsedTimer t;
    std::map<std::string, double> stages;
    options.Stage = [&](const char* what) {
        stages[what] += Ms(t);
        t.restart();
    };
    t.start();
    chain = new TProbeChain(options);
    stages.clear();
    t.restart();
    QString error;
    if (!chain->Build(path, error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    const double built = Ms(t);
    QElapsedTimer p;
    p.start();
    if (!chain->Preroll(error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    o.Preroll = Ms(p);
    o.Examination = stages["device"];
    double rest = 0;
    for (const auto& [name, ms] : stages)
        if (name != "device" && name != "paused")
            rest += ms;
    o.Building = rest + built;  // what followed the last stage
    return true;
}

int Shown(TProbeChain& chain)
{
    return ReadFrameMark(chain.ShownImage());
}

// Decode-only pipeline: the same file, the same decoder, nothing kept.
class TDecodeOnly {
public:
    explicit TDecodeOnly(const QString& path)
    {
        GError* error = nullptr;
        const QByteArray description = QStringLiteral("filesrc location=\"%1\" ! decodebin ! fakesink sync=false")
                                           .arg(path)
                                           .toUtf8();
        pipeline_ = gst_parse_launch(description.constData(), &error);
        if (error)
            g_error_free(error);
        if (pipeline_)
            Settle(gst_element_set_state(pipeline_, GST_STATE_PAUSED));
    }
    ~TDecodeOnly()
    {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    // Milliseconds until the frame at `t` is pre-rolled after an accurate seek.
    double SeekMs(TMediaTime t)
    {
        QElapsedTimer timer;
        timer.start();
        gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                t * 100);
        Settle(GST_STATE_CHANGE_ASYNC);
        return Ms(timer);
    }
    bool Ok() const { return pipeline_ != nullptr; }

private:
    void Settle(GstStateChangeReturn)
    {
        gst_element_get_state(pipeline_, nullptr, nullptr, 30 * GST_SECOND);
    }
    GstElement* pipeline_ = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitMediaFramework();
    QGuiApplication app(argc, argv);
    RegisterFrameliftElements();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // --- Opening ---
    std::printf("Opening to the first frame shown (ms; first opening of the process, then the median of %d)\n",
                runs);
    std::printf("%-5s %9s | %11s %9s %8s %7s\n", "file", "first", "examination", "building", "preroll", "total");
    for (const char* ext : {"mp4", "mkv", "avi"}) {
        const QString path = Video(QString::fromLatin1(ext));
        if (path.isEmpty()) {
            std::printf("%-5s cannot be made\n", ext);
            continue;
        }
        double first = -1;
        std::vector<double> ex, bu, pr, to;
        for (int i = 0; i <= runs; ++i) {
            TProbeChain* chain = nullptr;
            TOpening o;
            const bool ok = Open(chain, path, o);
            const int mark = ok ? Shown(*chain) : -2;
            delete chain;
            if (!ok || mark != 0) {
                std::printf("%-5s opening failed or showed frame %d\n", ext, mark);
                break;
            }
            if (i == 0) {
                first = o.Total();
                continue;
            }
            ex.push_back(o.Examination);
            bu.push_back(o.Building);
            pr.push_back(o.Preroll);
            to.push_back(o.Total());
        }
        std::printf("%-5s %9.1f | %11.1f %9.1f %8.1f %7.1f\n", ext, first, Median(ex), Median(bu), Median(pr),
                    Median(to));
    }

    // --- Precise seeks and steps against the decode-only limit ---
    for (const char* ext : {"mp4", "mkv"}) {
        const QString path = Video(QString::fromLatin1(ext));
        if (path.isEmpty())
            continue;
        TProbeChain* chain = nullptr;
        TOpening o;
        if (!Open(chain, path, o)) {
            delete chain;
            continue;
        }
        TDecodeOnly limit(path);
        if (!limit.Ok()) {
            delete chain;
            continue;
        }
        std::printf("\n%s: precise seek by distance from the key frame before the target (ms, median of %d)\n",
                    ext, runs);
        std::printf("%9s %9s %9s %7s %6s\n", "distance", "seek", "limit", "ratio", "wrong");
        double sumSeek = 0, sumLimit = 0;
        for (const int distance : {0, 1, 2, 10, 25, 50, 100, 150, 200, 249}) {
            std::vector<double> seek, lim;
            int wrong = 0;
            for (int i = 0; i < runs; ++i) {
                // Alternate groups so that no move starts where the last ended.
                const int frame = (i % 2 ? 3 : 1) * kGop + distance;
                const TMediaTime t = frame * kFrame;
                QString error;
                QElapsedTimer timer;
                timer.start();
                const bool ok = chain->SeekPrecisely(t, error);
                seek.push_back(Ms(timer));
                if (!ok || Shown(*chain) != frame)
                    ++wrong;
                lim.push_back(limit.SeekMs(t));
            }
            const double s = Median(seek), l = Median(lim);
            sumSeek += s;
            sumLimit += l;
            std::printf("%9d %9.1f %9.1f %7.2f %6d\n", distance, s, l, s / l, wrong);
        }
        std::printf("%9s %9.1f %9.1f %7.2f\n", "sum", sumSeek, sumLimit, sumSeek / sumLimit);

        std::printf("\n%s: one-frame steps while paused (ms, median of %d)\n", ext, runs);
        std::printf("%9s %9s %6s %9s %9s %7s %6s\n", "distance", "forward", "wrong", "back", "limit", "ratio", "wrong");
        for (const int distance : {1, 10, 100, 249}) {
            std::vector<double> fwd, back, lim;
            int wrongF = 0, wrongB = 0;
            for (int i = 0; i < runs; ++i) {
                const int frame = (i % 2 ? 3 : 1) * kGop + distance;
                QString error;
                chain->SeekPrecisely(frame * kFrame, error);
                QElapsedTimer timer;
                timer.start();
                bool ok = chain->Step(1, error);
                fwd.push_back(Ms(timer));
                if (!ok || Shown(*chain) != frame + 1)
                    ++wrongF;
                chain->SeekPrecisely(frame * kFrame, error);
                timer.restart();
                ok = chain->Step(-1, error);
                back.push_back(Ms(timer));
                if (!ok || Shown(*chain) != frame - 1)
                    ++wrongB;
                lim.push_back(limit.SeekMs((frame - 1) * kFrame));
            }
            const double b = Median(back), l = Median(lim);
            std::printf("%9d %9.1f %6d %9.1f %9.1f %7.2f %6d\n", distance, Median(fwd), wrongF, b, l, b / l, wrongB);
        }
        delete chain;
    }
    return 0;
}
