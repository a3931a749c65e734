#pragma once
// The source of one audio stream: owns an audio stream notifier (the tap
// placed right after the stream's output pin) and connects it into the
// program's graph on demand.
#include "media/GraphChunk.h"
#include "taps/TapRing.h"

class TAudioNotifier;

inline const QString kAudioSourceNotifierName = QStringLiteral("Audio Source Notifier");

class TAudioSource : public TavSource {
public:
    // The `number`-th audio stream of `device`; the tap is made with the
    // platform of the device's current graph.
    TAudioSource(TMediaDevice* device, int number);
    // A source standing for "no audio" (no device, no tap).
    explicit TAudioSource(const QString& nullName);

    // The tap's notifier; null when the tap is not one of our elements.
    TAudioNotifier* Notifier() const;

    // As the video source, with "Audio Source Notifier"; after rendering,
    // the tap's format label is the name of the connection's audio type at
    // the stream's pin.
    bool ConnectTo(TGrapheMan* graph, TTapPort managerWindow);

protected:
    void TapOff() override;

private:
    bool TryConnectTo(TGrapheMan* graph, TTapPort managerWindow);
};
