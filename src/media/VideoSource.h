#pragma once
// The source of one video stream: owns a video stream notifier (the tap
// placed right after the stream's output pin) and connects it into the
// program's graph on demand.
#include "media/GraphChunk.h"
#include "taps/TapRing.h"

class TVideoNotifier;

inline const QString kVideoSourceNotifierName = QStringLiteral("Video Source Notifier");

class TVideoSource : public TavSource {
public:
    // The `number`-th video stream of `device`; the tap is made with the
    // platform of the device's current graph.
    TVideoSource(TMediaDevice* device, int number);
    // A source standing for "no video" (no device, no tap).
    explicit TVideoSource(const QString& nullName);

    // The tap's notifier; null when the tap is not one of our elements (fake
    // graph) or there is no tap.
    TVideoNotifier* Notifier() const;

    // Attaches the device chain to `graph`, resets and configures the tap
    // (DV device or not, `managerWindow`, video-format notification on),
    // adds it as "Video Source Notifier" and renders the stream's pin into
    // it; on success MediaKey is the stream type at the tap. True at once
    // when already connected to `graph`. A failed attempt disconnects again
    // (DisconnectFrom), so that nothing stays attached for it.
    bool ConnectTo(TGrapheMan* graph, TTapPort managerWindow);

protected:
    void TapOff() override;

private:
    bool TryConnectTo(TGrapheMan* graph, TTapPort managerWindow);
};
