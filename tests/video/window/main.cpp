// A window that plays one file through the video and audio managers, as the
// main window will: the video panel, the navigation bar with the volume
// gauge, the managers' actions on the window's keys, the overlay with the
// given patterns. Used by the tests that drive a real
// display. Prints "rect X Y W H" (the picture on screen, global coordinates)
// whenever it changes, and "frames N" every second.
#include "audio/AudioMan.h"
#include "audio/GaugeVolume.h"
#include "media/AudioSource.h"
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "navigation/NavBar.h"
#include "navigation/NavMan.h"
#include "platform/FilterGraph.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoNotifier.h"
#include "video/VideoCanvas.h"
#include "video/VideoMan.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// Takes FILE and up to two overlay patterns. Without a file it prints the usage and exits with 2.
int main(int argc, char** argv)
{
    InitMediaFramework();
    RegisterFrameliftElements();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: video_window FILE [PATTERN1 [PATTERN2]]\n");
        return 2;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Framelift video"));
    window.resize(800, 720);
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(central);
    auto* bar = new TNavBar(central);
    layout->addWidget(panel, 1);
    // The panel takes all spare height; the bar keeps its own size, centred below it.
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    window.setCentralWidget(central);
    auto* gauge = new TGaugeVolume(bar);
    gauge->move(48, 88);

    TNavMan nav;
    TMediaFactory factory;
    factory.SetGrapheMan(&nav);
    // Both managers use the navigation graph's platform, so they work on the same graph as `nav`.
    TVideoMan video(nullptr, &nav.FilterGraph()->Platform());
    TAudioMan audio(nullptr, &nav.FilterGraph()->Platform());
    video.SetWindow(panel);
    nav.SetNavBar(bar);
    audio.SetAudioGauge(gauge);
    // The managers' actions are added to the window so their shortcuts fire while the window has
    // focus.
    window.addActions(video.Actions());
    window.addActions(nav.Actions());
    window.addActions(audio.Actions());
    video.SetInsertAutoSize(true);
    video.faInsertFont->SetValue(video.faInsertFont->DefaultValue);
    video.paInsertPosition->SetValue(video.paInsertPosition->DefaultValue);
    // Arguments 2 and 3 become patterns 0 and 1; any later arguments are ignored.
    for (int i = 2; i < args.size() && i < 4; ++i)
        video.Sources.Pattern[size_t(i - 2)] = args[i];
    video.Sources.DateFormat[0] = QStringLiteral("dddddd tt");
    video.caInsertTextOn->SetChecked(true);
    // The overlay is built once the fonts, position, patterns and date format are set.
    video.BuildOverlay();
    // The title keeps the "Framelift video" prefix, which the display test searches for.
    video.OnNotifyVideoFormat = [&](const QString& format) { window.setWindowTitle(QStringLiteral("Framelift video - ") + format); };
    window.show();

    TFileDevice* device = factory.GetDevice(args[1]);
    TVideoSource* source = device && device->Ok ? device->VideoSource(0) : nullptr;
    // With no source, ConnectVideoStream(nullptr) still runs first and shows the placeholder; then
    // "no video" is printed.
    if (!video.ConnectVideoStream(source) || !source) {
        std::fprintf(stdout, "no video\n");
        std::fflush(stdout);
    } else {
        // Date codes from the source are sent to the video manager's message port, which feeds the
        // overlay.
        if (TVideoNotifier* notifier = source->Notifier()) {
            notifier->SetDateCodeWindow(video.MessagePort());
            notifier->SetNotifyDateCode(true);
        }
        audio.ConnectSource(device->AudioSource(0));
        nav.ResetPosition();
        // When the file ends, playback restarts from the start, so frames keep being drawn.
        nav.OnGraphCompleted = [&] { nav.GoToStart(); nav.Play(); };
        nav.Play();
    }

    QRect lastRect;
    QTimer report;
    // Every 200 ms: the picture's global rectangle is printed only when it has changed, and the
    // frame count is always printed.
    QObject::connect(&report, &QTimer::timeout, [&] {
        if (TVideoCanvas* canvas = video.Canvas()) {
            const QRect local = canvas->PictureRect();
            const QRect global(canvas->mapToGlobal(local.topLeft()), local.size());
            if (global != lastRect) {
                lastRect = global;
                std::fprintf(stdout, "rect %d %d %d %d\n", global.x(), global.y(), global.width(), global.height());
            }
        }
        std::fprintf(stdout, "frames %d\n", video.GetFramesDrawn());
        std::fflush(stdout);
    });
    report.start(200);
    const int code = app.exec();
    // Teardown after the event loop: navigation stops, then audio and video are disconnected.
    nav.Stop();
    audio.DisconnectSource();
    video.DisconnectVideoStream(false);
    return code;
}
