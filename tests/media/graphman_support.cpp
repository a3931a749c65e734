/*
 * Handles, for a DV manager, the frame notifier's position, target-reached and frame-duration
 * messages, counting them and calling optional callbacks, and connects a built video chain's taps
 * and frame notifier to that manager's message port.
 */
#include "graphman_support.h"

#include "messaging/BVMessages.h"
#include "taps/FramesNotifier.h"

namespace gmtest {

int FrameIndexOf(const QString& positionText)
{
    // Truncating division turns the parsed time into a whole frame index.
    return int(ParseFrameTime(positionText, kPalFrame) / kPalFrame);
}

void TNavLikeMan::WndProc(TBVMessage& message)
{
    switch (message.Msg) {
    case BVM_NavPosition: {
        message.Result = 0;
        if (!message.WParam)
            return;
        // WParam holds the address of the sender's text; copying it into LastPosition lets
        // callbacks and later checks use it after the sender resumes.
        LastPosition = *reinterpret_cast<const QString*>(message.WParam);
        ++Positions;
        if (OnPosition)
            OnPosition(LastPosition);
        return;
    }
    case BVM_SeekReached:
        message.Result = 0;
        ++TargetsReached;
        if (OnTargetReached)
            OnTargetReached(qint64(message.WParam), qint64(message.LParam));
        return;
    case BVM_FrameDuration:
        message.Result = 0;
        return;
    // Any other message goes to the DV manager's own handling.
    default:
        TDVMan::WndProc(message);
    }
}

void Wire(TChain& c, TNavLikeMan& manager, TMediaTime frameDuration)
{
    manager.SetDVSource(c.VN);
    c.FN->SetFrameDuration(frameDuration);
    c.FN->SetFrameDataSource(c.VN);
    c.FN->SetNavManWindow(manager.MessagePort());
    c.FN->SetNotifyPosition(true);
    c.FN->SetTargetWindow(0, manager.MessagePort());
}

}  // namespace gmtest
