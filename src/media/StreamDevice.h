#pragma once
// The sub-device of a raw byte stream: the stream is rendered into a
// pass-through filter, which makes the graph choose a splitter for it; the
// pass-through filter is taken out again and the chosen splitter is the
// device's Filter.
#include "media/MediaDevice.h"

inline const QString kAVDummyName = QStringLiteral("AVDummy");

class TStreamDevice final : public TMediaDevice {
public:
    // The `number`-th byte stream of `parent`: makes the pass-through filter
    // with the platform of the parent's current graph, then probes under the
    // parent's display name.
    TStreamDevice(TMediaDevice* parent, int number);
    // The device standing for "no stream" (no filters, no probing).
    explicit TStreamDevice(const QString& nullName);
    ~TStreamDevice() override;

    // The pass-through filter.
    TFilterPtr DummyFilter;

    bool Connect() override;
    // Removes what lies between Filter and the parent's Filter, then Filter.
    bool Disconnect() override;
};
