// The presenter during playback of 1080p25 H.264, with the overlay on (the
// position and a fixed line, redrawn at every frame): frames drawn against
// frames decoded, and the user-interface time per presented frame taken by
// the copy out of the sink, the overlay and the paint; the streaming thread's
// colour conversion measured apart (decoding with and without the converter,
// processor time per frame). Then GetCurrentImage at 1080p.
//
//   bench_presenter [SECONDS]   (default 60; the clip is made once by ffmpeg)
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "navigation/NavMan.h"
#include "support/EventLoop.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"
#include "video/VideoCanvas.h"
#include "video/VideoMan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Processor time (user + system, seconds) of a gst-launch-1.0 run.
double LaunchCpuSeconds(const std::string& pipeline)
{
    // Forks a shell that runs gst-launch-1.0 and exits with 127 if exec fails. wait4 collects the
    // child's resource usage. Returns -1 if the fork or the wait fails.
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sh", "sh", "-c", ("gst-launch-1.0 -q " + pipeline + " >/dev/null 2>&1").c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    // Adds the seconds and the microseconds of user and system time. For example, 1 s 300000 µs of
    // user time plus 0 s 200000 µs of system time gives 1.5.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Average milliseconds per frame, and 0 when there are no frames. For example, 50,000,000 ns over
// 25 frames gives 2 ms.
double Ms(std::int64_t ns, std::uint64_t frames)
{
    return frames ? double(ns) / 1e6 / double(frames) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The audio output goes to a fakesink unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("FRAMELIFT_AUDIO_SINK"))
        qputenv("FRAMELIFT_AUDIO_SINK", "fakesink");
    InitMediaFramework();
    RegisterFrameliftElements();
    QApplication app(argc, argv);
    // The clip lasts at least 5 s and 60 s by default.
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::VideoOnlyMp4);
    recipe.name = QStringLiteral("presenter-1080p");
    recipe.width = 1920;
    recipe.height = 1080;
    // The frame count is the duration times 25 fps. A GOP of 250 puts a key frame every 10 s.
    recipe.frames = seconds * 25;
    recipe.gop = 250;
    recipe.extraArgs = {QStringLiteral("-preset"), QStringLiteral("ultrafast")};
    std::printf("making the %d s 1080p25 clip (once)...\n", seconds);
    std::fflush(stdout);
    const QString file = TestMedia::Video(recipe);
    if (file.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(TestMedia::LastError()));
        return 1;
    }

    TNavMan nav;
    TMediaFactory factory;
    factory.SetGrapheMan(&nav);
    QWidget window;
    window.resize(1024, 640);
    TVideoMan video(nullptr, &nav.FilterGraph()->Platform());
    video.SetWindow(&window);
    window.show();
    video.SetInsertAutoSize(true);
    video.faInsertFont->SetValue(video.faInsertFont->DefaultValue);
    video.paInsertPosition->SetValue(video.paInsertPosition->DefaultValue);
    video.Sources.Pattern[0] = QStringLiteral("%S");
    video.Sources.Pattern[1] = QStringLiteral("Framelift");
    video.caInsertTextOn->SetChecked(true);
    video.SetMaxSynchro(80);

    TFileDevice* device = factory.GetDevice(file);
    // The checks short-circuit, so VideoSource(0) is only asked for once the device exists and is
    // Ok.
    if (!device || !device->Ok || !device->VideoSource(0) || !video.ConnectVideoStream(device->VideoSource(0))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    nav.ResetPosition();
    bool completed = false;
    // The end-of-graph handler is installed before Play, so an early end is not missed.
    nav.OnGraphCompleted = [&] { completed = true; };
    QElapsedTimer wall;
    wall.start();
    if (!nav.Play()) {
        std::fprintf(stderr, "cannot play\n");
        return 1;
    }
    // Waits for the length of the clip plus 60 s. If that times out, `completed` stays false and
    // the report says "stopped".
    WaitUntil([&] { return completed; }, (seconds + 60) * 1000);
    const double playSeconds = wall.elapsed() / 1000.0;
    // One more pass of events runs before the counters are read.
    QCoreApplication::processEvents();
    // Three counts: frames that reached the frames notifier, frames the sink presented, and frames
    // painted.
    const std::uint64_t decoded = std::uint64_t(video.FramesNotifier()->SampleCount());
    const std::uint64_t sinkShown = video.Sink()->FramesDrawn();
    const std::uint64_t drawn = std::uint64_t(video.GetFramesDrawn());

    // The converter's share: the same decoding with and without it.
    const std::string source = "filesrc location=\"" + file.toStdString() + "\" ! qtdemux ! h264parse ! avdec_h264";
    // The conversion cost per frame is the difference in processor time between the same decode
    // run with and without videoconvert, divided by the frames decoded during playback. For
    // example, 20 s plain and 26 s converted over 1500 frames gives 4 ms.
    const double plain = LaunchCpuSeconds(source + " ! fakesink");
    const double converted = LaunchCpuSeconds(source + " ! videoconvert ! video/x-raw,format=BGRx ! fakesink");

    std::printf("played %d frames in %.1f s (%s)\n", int(decoded), playSeconds, completed ? "to the end" : "stopped");
    std::printf("frames decoded %llu, presented by the sink %llu, painted %llu: drawn/decoded %.4f\n",
                (unsigned long long)decoded, (unsigned long long)sinkShown, (unsigned long long)drawn,
                decoded ? double(drawn) / double(decoded) : 0.0);
    // The copy, overlay and paint times are divided by the painted frames, not the decoded ones.
    std::printf("per presented frame: conversion %.2f ms (streaming thread), copy from the sink %.2f ms, "
                "overlay %.2f ms, paint %.2f ms\n",
                decoded ? (converted - plain) * 1000.0 / double(decoded) : 0.0, Ms(video.TakeNs(), drawn),
                Ms(video.OverlayNs(), drawn), Ms(video.Canvas()->PaintNs(), drawn));
    std::printf("renderer lateness at the end: %d ms\n", video.AvgSyncOffset());

    // GetCurrentImage at 1080p, paused on a frame.
    nav.Pause();
    // The argument is in units of 100 ns: for 60 s, 30 × 10,000,000 = 300,000,000, the middle of
    // the clip.
    nav.PreciseSeek(TMediaTime(seconds / 2) * 10'000'000);
    // Waits for the precise seek to land, so every grab reads the same paused frame.
    WaitUntil([&] { return !nav.PreciseSeekPending(); }, 30000);
    QImage image;
    constexpr int kGrabs = 50;
    QElapsedTimer grab;
    grab.start();
    int ok = 0;
    // `ok` counts the grabs that succeeded, but the time is averaged over all 50.
    for (int i = 0; i < kGrabs; ++i)
        ok += video.GetCurrentImage(image) ? 1 : 0;
    std::printf("GetCurrentImage %dx%d with the overlay: %.2f ms each (%d of %d)\n", image.width(), image.height(),
                grab.nsecsElapsed() / 1e6 / kGrabs, ok, kGrabs);
    nav.Stop();
    video.DisconnectVideoStream(false);
    return 0;
}
