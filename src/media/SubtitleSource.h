#pragma once
// The source of one subtitle stream: keeps the device's subtitle output pin
// (no tap); the video manager renders that pin into its subtitle filter.
#include "media/GraphChunk.h"

class TSubtitleSource : public TavSource {
public:
    // The `number`-th subtitle stream of `device`.
    TSubtitleSource(TMediaDevice* device, int number);
    // A source standing for "no subtitles".
    explicit TSubtitleSource(const QString& nullName);

    // The subtitle output pin found by ConnectTo; null while not connected.
    TPinPtr Pin;

    // Attaches the device chain to `graph` and finds the stream's subtitle
    // pin; true when found (at once when already connected to `graph`). A
    // failed attempt disconnects again.
    bool ConnectTo(TGrapheMan* graph);
    // Forgets the pin, then as for the other sources.
    bool DisconnectFrom() override;

private:
    bool TryConnectTo(TGrapheMan* graph);
};
