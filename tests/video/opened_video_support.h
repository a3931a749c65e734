#pragma once
// A file opened in a test as the program opens it: the device from the media
// factory, its first video stream connected by the video manager in the
// navigation manager's graph (with a window control), paused on its first
// frame, precise navigation on.
#include "media/FileDevice.h"
#include "media/MediaFactory.h"
#include "media/VideoSource.h"
#include "navigation/NavMan.h"
#include "support/EventLoop.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

struct TOpenedVideo {
    // `beforePause` connects more of the file (its sound, for one) once the
    // video is connected, before the position is reset and the graph paused;
    // `beforeConnect` sets up the video manager before the video is connected.
    explicit TOpenedVideo(const QString& path,
                          const std::function<void(TOpenedVideo&)>& beforePause = {},
                          const std::function<void(TVideoMan&)>& beforeConnect = {})
    {
        RegisterFrameliftElements();
        nav = std::make_unique<TNavMan>();
        if (nav->caSeekPrecision)
            nav->caSeekPrecision->SetChecked(true);
        factory = std::make_unique<TMediaFactory>();
        factory->SetGrapheMan(nav.get());
        control = std::make_unique<QWidget>();
        control->resize(640, 480);
        video = std::make_unique<TVideoMan>(nullptr, &nav->FilterGraph()->Platform());
        video->SetWindow(control.get());
        control->show();
        device = factory->GetDevice(path);
        if (!device || !device->Ok || !device->VideoSource(0))
            return;
        source = device->VideoSource(0);
        if (beforeConnect)
            beforeConnect(*video);
        connected = video->ConnectVideoStream(source);
        if (!connected)
            return;
        if (beforePause)
            beforePause(*this);
        nav->ResetPosition();
        TVideoSink* sink = video->Sink();
        opened = nav->Pause() && WaitUntil([&] { return sink->HasFrame() && nav->FrameDuration > 1; }, kEventWaitMs);
        if (opened && nav->Duration <= 0) {
            const TMediaTime d = nav->FrameDuration;
            nav->ResetPosition();
            nav->SetFrameDuration(d);
        }
    }
    ~TOpenedVideo()
    {
        if (nav)
            nav->Stop();
        TGrapheMan::ProcessPendingMessages();
        if (video)
            video->DisconnectVideoStream(false);
        factory.reset();
        video.reset();
        nav.reset();
    }

    // Precise seek to frame `index`; true once a new frame is shown.
    bool SeekToFrame(int index)
    {
        const std::uint64_t before = video->Sink()->FramesDrawn();
        nav->PreciseSeek(TMediaTime(index) * nav->FrameDuration);
        const bool shown = WaitUntil(
            [&] { return !nav->PreciseSeekPending() && video->Sink()->FramesDrawn() > before; }, kEventWaitMs);
        TGrapheMan::ProcessPendingMessages();
        return shown && RunPostedEvents();
    }

    QImage Still()
    {
        QImage image;
        video->GetCurrentImage(image);
        return image;
    }

    std::unique_ptr<TNavMan> nav;
    std::unique_ptr<TMediaFactory> factory;
    std::unique_ptr<QWidget> control;
    std::unique_ptr<TVideoMan> video;
    TFileDevice* device = nullptr;
    TVideoSource* source = nullptr;
    bool connected = false;  // the video stream
    bool opened = false;     // and paused on its first frame
};
