// Grab to file at 1080p through the main window: from the Grab command to the
// still renamed into place, as JPEG at quality 90 and as BMP, and the
// deinterlacer alone on a 1080p frame. The clip (1080p25 H.264) is made by
// ffmpeg in a temporary folder.
//
//   bench_grab [GRABS]   (default 30 of each format)
#include "app/Deinterlacer.h"
#include "app/MainActions.h"
#include "app/MainForm.h"
#include "platform/FilterGraph.h"
#include "navigation/NavMan.h"
#include "taps/ElementRegistry.h"
#include "video/VideoMan.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Median and worst of one set of timings, in milliseconds; both stay zero when there are no
// timings.
struct TFigures {
    double median = 0;
    double worst = 0;
};

// Takes the timings by value, so sorting leaves the caller's vector as it was. The median is the
// upper middle for an even count: {4, 1, 3, 2} sorts to {1, 2, 3, 4}, giving median ms[2] = 3 and
// worst 4.
TFigures Summarise(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Polls `done`, handling Qt events for up to 10 ms and then sleeping 1 ms on each pass, so queued
// work that changes the state can run. Returns false once more than `timeoutMs` has passed without
// `done` becoming true.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is created, so the window can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitMediaFramework();
    RegisterFrameliftElements();
    QApplication app(argc, argv);
    // A count below 1, or text that atoi reads as 0, gives one grab.
    const int grabs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    QTemporaryDir dir;
    // Set before the main window exists, so settings the run writes go into the temporary folder
    // and are removed with it.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString clip = dir.filePath(QStringLiteral("clip1080.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=4", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", clip});
    // Waits up to two minutes for the clip; a timeout and a failed encode both end the run.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    TMainForm form;
    form.resize(1025, 644);
    form.show();
    // Stills are saved into the temporary folder, where the existence check after each grab looks
    // for them.
    form.gpal->waDossierSave->SetValue(dir.path());
    form.gpal->iaImageAjouter->SetValue(1);
    form.gpal->baConfirmerImage->SetValue(false);
    // The native size can still be empty when OpenFile returns, so the loop waits up to 30 s for
    // it before any grab.
    if (!form.OpenFile(clip) || !WaitFor([&] { return !form.vidman->NativeSize().isEmpty(); }, 30000)) {
        std::fprintf(stderr, "the clip could not be opened\n");
        return 1;
    }
    const QSize size = form.vidman->NativeSize();

    std::printf("Grab to file, %dx%d, %d grabs each (median / worst, ms)\n", size.width(), size.height(), grabs);
    for (const bool jpeg : {true, false}) {
        form.gpal->iaImageExtension->SetValue(jpeg ? 1 : 0);
        form.gpal->iaJpegCompressionQuality->SetValue(90);
        std::vector<double> times;
        for (int i = 0; i < grabs; ++i) {
            // Fixes the number of the next still, so its name is known in advance: i = 0 gives
            // Framelift_001.jpg, padded to three digits by the arg call.
            form.gpal->iaNextNum->SetValue(i + 1);
            QElapsedTimer clock;
            clock.start();
            form.gpal->naGrab->Trigger();
            // The time stops as soon as Trigger returns. The existence check that follows does not
            // wait, so the run fails unless the still is already in place by then.
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            const QString name = dir.filePath(QStringLiteral("Framelift_%1.%2")
                                                  .arg(i + 1, 3, 10, QLatin1Char('0'))
                                                  .arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp")));
            if (!QFile::exists(name)) {
                std::fprintf(stderr, "no still %s\n", qPrintable(name));
                return 1;
            }
            times.push_back(ms);
        }
        const TFigures f = Summarise(times);
        // The goals, 30 ms for JPEG and 20 ms for BMP, are only printed beside the figures and are
        // never checked.
        std::printf("  %-12s %7.1f / %7.1f   goal < %d\n", jpeg ? "JPEG q90" : "BMP", f.median, f.worst, jpeg ? 30 : 20);
    }

    QImage frame;
    // The deinterlacer is timed on one frame taken once. `out` is reused on every pass.
    form.vidman->GetCurrentImage(frame);
    TImageDeinterlacer deinterlacer;
    std::vector<double> times;
    QImage out;
    for (int i = 0; i < grabs; ++i) {
        QElapsedTimer clock;
        clock.start();
        deinterlacer.Deinterlace(frame, out);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const TFigures f = Summarise(times);
    std::printf("  %-12s %7.1f / %7.1f   goal < 10\n", "deinterlace", f.median, f.worst);
    form.CloseFile();
    return 0;
}
