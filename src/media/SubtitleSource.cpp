#include "media/SubtitleSource.h"

#include "media/MediaDevice.h"

TSubtitleSource::TSubtitleSource(TMediaDevice* device, int number)
    : TavSource(device, device->DisplayName(), number, MEDIATYPE_Subtitle)
{
}

TSubtitleSource::TSubtitleSource(const QString& nullName) : TavSource(nullptr, nullName, 1, MEDIATYPE_Subtitle) {}

bool TSubtitleSource::ConnectTo(TGrapheMan* graph)
{
    try {
        bool done = false;
        if (!BeginConnect(graph, done))
            return false;
        if (done)
            return Pin != nullptr;
        Pin = ParentPin(MEDIATYPE_Subtitle);
        return Pin != nullptr;
    } catch (...) {
        return false;
    }
}

bool TSubtitleSource::DisconnectFrom()
{
    Pin.reset();
    return TavSource::DisconnectFrom();
}
