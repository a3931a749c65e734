/*
 * Passes the DV frame records of one video notifier to OnDVcode. The manager registers its message
 * port as the notifier's window and receives frame-data messages there. It matches each message's
 * slot address against that notifier's ring, copies the record, stores its date and time code, and
 * then raises the callback. SetDVSource detaches the previous notifier before attaching the new
 * one, and the destructor calls it with null.
 */
#include "media/DVMan.h"

#include "messaging/BVMessages.h"
#include "taps/FrameData.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"

TDVMan::TDVMan(QObject* owner, TGraphFactory factory)
    : TGrapheMan(owner, std::move(factory))
{
}

TDVMan::~TDVMan()
{
    SetDVSource(nullptr);
}

void TDVMan::SetDVSource(TVideoNotifier* source)
{
    if (source == dvSource_)
        return;
    if (dvSource_) {
        dvSource_->SetKeepFrameData(false);
        // The window is cleared only while it still names this manager, so a notifier that another
        // manager has since taken keeps its link.
        if (dvSource_->GraphManWindow() == MessagePort())
            dvSource_->SetGraphManWindow(nullptr);
    }
    dvSource_.Reset(source);
    lastDateValid_ = false;
    lastRecDate_ = 0;
    lastTimeCode_.clear();
    if (dvSource_) {
        dvSource_->SetGraphManWindow(MessagePort());
        dvSource_->SetKeepFrameData(true);
        dvSource_->SetDateFormat(dateFormat_);
    }
}

void TDVMan::SetDateFormat(const QString& pattern)
{
    dateFormat_ = pattern;
    if (dvSource_)
        dvSource_->SetDateFormat(pattern);
}

void TDVMan::WndProc(TBVMessage& message)
{
    if (message.Msg != BVM_FrameData) {
        TGrapheMan::WndProc(message);
        return;
    }
    // Result is set before the early returns below, so the message counts as handled even with no
    // handler, forwarding off or no source.
    message.Result = 0;
    if (!OnDVcode || !DVCodeForwarding || !dvSource_)
        return;
    const auto* address = reinterpret_cast<const TframeData*>(message.LParam);
    int slot = 0;
    // Slots are numbered from 1, so slot 0 means "not found"; a null address skips the search.
    for (int i = 1; i <= kTapRingSize && address; ++i) {
        if (dvSource_->FrameSlot(i) == address) {
            slot = i;
            break;
        }
    }
    if (!slot)
        return;
    // Copied under the notifier's lock: the streaming thread keeps writing
    // the other slots meanwhile.
    const TframeData frame = dvSource_->FrameSlotCopy(slot);
    lastDateValid_ = frame.DateValid != 0;
    lastRecDate_ = frame.RecDate;
    lastTimeCode_ = frame.TimeCodeValid ? frame.TimeCodeText : QString();
    OnDVcode(frame.DateValid ? frame.DateText : NoDatecodeStr,
             frame.TimeCodeValid ? frame.TimeCodeText : NoTimecodeStr);
}
