/*
 * Connects a subtitle stream by attaching its device chain through BeginConnect and keeping the
 * device's subtitle output pin, without adding a filter of its own; ConnectTo wraps the attempt
 * and undoes it on failure.
 */
#include "media/SubtitleSource.h"

#include "media/MediaDevice.h"

TSubtitleSource::TSubtitleSource(TMediaDevice* device, int number)
    : TavSource(device, device->DisplayName(), number, MEDIATYPE_Subtitle)
{
}

TSubtitleSource::TSubtitleSource(const QString& nullName) : TavSource(nullptr, nullName, 1, MEDIATYPE_Subtitle) {}

bool TSubtitleSource::TryConnectTo(TGrapheMan* graph)
{
    // Any exception counts as failure, so ConnectTo still disconnects.
    try {
        bool done = false;
        if (!BeginConnect(graph, done))
            return false;
        if (done)
            return true;
        Pin = ParentPin(MEDIATYPE_Subtitle);
        return Pin != nullptr;
    } catch (...) {
        return false;
    }
}

bool TSubtitleSource::ConnectTo(TGrapheMan* graph)
{
    // A failed connection leaves nothing attached, so that the next attempt
    // starts afresh.
    if (!graph)
        return false;
    if (TryConnectTo(graph))
        return true;
    DisconnectFrom();
    return false;
}

bool TSubtitleSource::DisconnectFrom()
{
    Pin.reset();
    return TavSource::DisconnectFrom();
}
