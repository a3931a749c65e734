#pragma once
// Support for the graph manager tests on real GStreamer graphs: a DV manager
// that also receives what the frame notifier sends to the navigation manager
// (as the navigation manager, derived from TDVMan, does), and the video chain
// the video manager builds: source -> splitter -> video stream notifier ->
// decoder -> frame notifier -> video sink.
#include "base/MediaTime.h"
#include "media/DVMan.h"
#include "platform/FilterGraph.h"
#include "support/EventLoop.h"
#include "support/chain/VideoChain.h"

#include <QString>

#include <functional>
#include <vector>

namespace gmtest {

inline constexpr TMediaTime kPalFrame = 400000;

using ::WaitUntil;

// Position text "h:mm:ss:ff" -> frame index at 25 frames per second.
int FrameIndexOf(const QString& positionText);

// A DV manager handling the frame notifier's sent messages like the
// navigation manager: 9248 (position text of the shown frame, read at its
// address while the streaming thread waits) and 9250 (target reached).
class TNavLikeMan : public TDVMan {
    Q_OBJECT
public:
    using TDVMan::TDVMan;
    void WndProc(TBVMessage& message) override;

    std::function<void(const QString&)> OnPosition;
    std::function<void(qint64 target, qint64 position)> OnTargetReached;
    int Positions = 0;
    int TargetsReached = 0;
    QString LastPosition;
};

using TChain = TVideoChain;

inline bool BuildChain(IFilterGraph& graph, const QString& file, const QString& splitter, const QString& decoder,
                       TChain& chain, QString& error)
{
    return BuildVideoChain(graph, file, splitter, decoder, chain, error);
}

// Sets the manager up as the video and navigation managers do: the tap is its
// DV source, the frame notifier forwards the tap's records and sends its
// position texts and target reports to the manager.
void Wire(TChain& chain, TNavLikeMan& manager, TMediaTime frameDuration = kPalFrame);

}  // namespace gmtest
