/*
 * Builds an audio source around an audio notifier tap and links it into a graph. ConnectTo wraps
 * TryConnectTo and, on failure, calls DisconnectFrom so that nothing half-attached remains. The
 * tap's notifier is reset and configured before the tap is connected. Once it is connected, the
 * media type of the pin's connection gives the tap its format label. TapOff only stops the data
 * notifications.
 */
#include "media/AudioSource.h"

#include "base/FormatDescriptions.h"
#include "media/MediaDevice.h"
#include "taps/AudioNotifier.h"

TAudioSource::TAudioSource(TMediaDevice* device, int number)
    : TavSource(device, device->DisplayName(), number, MEDIATYPE_Audio)
{
    TapFilter = MakeTap(kAudioNotifierFactoryName);
}

TAudioSource::TAudioSource(const QString& nullName) : TavSource(nullptr, nullName, 1, MEDIATYPE_Audio) {}

TAudioNotifier* TAudioSource::Notifier() const
{
    return TAudioNotifier::FromFilter(TapFilter);
}

bool TAudioSource::TryConnectTo(TGrapheMan* graph, TTapPort managerWindow)
{
    try {
        bool done = false;
        if (!BeginConnect(graph, done))
            return false;
        // When BeginConnect reports the work as done, the tap is left as it is.
        if (done)
            return true;
        // A tap that does not exist yet is made here, before it is configured.
        if (!TapFilter)
            TapFilter = MakeTap(kAudioNotifierFactoryName);
        TAudioNotifier* n = Notifier();
        if (n) {
            n->ResetState();
            n->SetFromDVDevice(FromDVDevice());
            n->SetAudioManWindow(std::move(managerWindow));
            n->SetNotifyAudioData(true);
        }
        const TPinPtr pin = ParentPin(MEDIATYPE_Audio);
        if (!ConnectTap(pin, kAudioSourceNotifierName))
            return false;
        TMediaType mt;
        // The label is set only when the notifier exists and the graph reports the pin's
        // connection type.
        if (n && FilterGraph()->ConnectionMediaType(pin, mt))
            n->SetAudioFormatName(AudioFormatName(mt));
        return true;
    } catch (...) {
        return false;
    }
}

bool TAudioSource::ConnectTo(TGrapheMan* graph, TTapPort managerWindow)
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

void TAudioSource::TapOff()
{
    if (TAudioNotifier* n = Notifier())
        n->SetNotifyAudioData(false);
}
