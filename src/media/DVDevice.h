#pragma once
// The sub-device of an interleaved DV stream: the stream goes through the DV
// code tap ("DV Notifier") into the DV splitter ("DV Splitter"), whose video
// and audio outputs carry the device's sources.
#include "media/MediaDevice.h"

class TDVCodeNotifier;

// Element factory of the DV splitter.
inline const QString kDVSplitterClassId = QStringLiteral("dvdemux");
inline const QString kDVSplitterName = QStringLiteral("DV Splitter");
inline const QString kDVNotifierName = QStringLiteral("DV Notifier");

class TDVDevice final : public TMediaDevice {
public:
    // The `number`-th interleaved stream of `parent`: makes the tap and the
    // splitter with the platform of the parent's current graph, then probes
    // under the parent's display name.
    TDVDevice(TMediaDevice* parent, int number);
    // The device standing for "no DV" (no filters, no probing).
    explicit TDVDevice(const QString& nullName);
    ~TDVDevice() override;

    // The DV code tap's filter and notifier (the notifier is null on a graph
    // that is not ours), and the DV splitter.
    TFilterPtr TapFilter;
    TDVCodeNotifier* Notifier() const;
    TFilterPtr SplitterFilter;

    // Finds the interleaved pin of the parent's Filter, adds the tap and the
    // splitter, connects the pin to the tap (automatically) and the tap to
    // the splitter (directly). Filter is the DV splitter.
    bool Connect() override;
    // Removes the tap, then the splitter; true only when both went.
    bool Disconnect() override;
};
