/*
 * Connects a video stream through the video notifier tap. The tap is made at construction or on
 * the first connect, reset and configured for each attempt, then joined to the device's video pin.
 * TapOff turns the tap's notifications off.
 */
#include "media/VideoSource.h"

#include "media/MediaDevice.h"
#include "taps/VideoNotifier.h"

TVideoSource::TVideoSource(TMediaDevice* device, int number)
    : TavSource(device, device->DisplayName(), number, MEDIATYPE_Video)
{
    TapFilter = MakeTap(kVideoNotifierFactoryName);
}

TVideoSource::TVideoSource(const QString& nullName) : TavSource(nullptr, nullName, 1, MEDIATYPE_Video) {}

TVideoNotifier* TVideoSource::Notifier() const
{
    return TVideoNotifier::FromFilter(TapFilter);
}

bool TVideoSource::TryConnectTo(TGrapheMan* graph, TTapPort managerWindow)
{
    try {
        bool done = false;
        if (!BeginConnect(graph, done))
            return false;
        // done means the source is already connected to this graph, so nothing further is set up.
        if (done)
            return true;
        // Created on demand when construction made no tap.
        if (!TapFilter)
            TapFilter = MakeTap(kVideoNotifierFactoryName);
        if (TVideoNotifier* n = Notifier()) {
            // Reset before configuring so that state from an earlier connection does not carry
            // over.
            n->ResetState();
            n->SetFromDVDevice(FromDVDevice());
            n->SetVideoManWindow(std::move(managerWindow));
            n->SetNotifyVideoData(true);
        }
        return ConnectTap(ParentPin(MEDIATYPE_Video), kVideoSourceNotifierName);
    } catch (...) {
        return false;
    }
}

bool TVideoSource::ConnectTo(TGrapheMan* graph, TTapPort managerWindow)
{
    // A failed connection leaves nothing attached, so that the next attempt
    // starts afresh.
    if (!graph)
        return false;
    if (TryConnectTo(graph, std::move(managerWindow)))
        return true;
    DisconnectFrom();
    return false;
}

// Turns off data notification, frame-data keeping and frame-duration notification; it does nothing
// when there is no notifier.
void TVideoSource::TapOff()
{
    if (TVideoNotifier* n = Notifier()) {
        n->SetNotifyVideoData(false);
        n->SetKeepFrameData(false);
        n->StopNotifyFrameDuration();
    }
}
