#pragma once
// The DV-aware graph manager: receives, for each presented frame of its DV
// source, the frame record that the frame notifier forwards from the source's
// video stream notifier (message 9226), and raises OnDVcode with the frame's
// recording date and time code texts.
//
// The DV source is the video stream notifier of the video source whose frames
// this manager follows. The video source class of the media tree hands its
// notifier to SetDVSource (a thin overload taking the source may be added
// there); the manager keeps the notifier's element alive while it is set.
#include "media/GrapheMan.h"
#include "taps/TapHold.h"

#include <QString>

class TVideoNotifier;

class TDVMan : public TGrapheMan {
    Q_OBJECT
public:
    explicit TDVMan(QObject* owner = nullptr, TGraphFactory factory = {});
    // Releases the DV source (its notifier stops keeping frame records).
    ~TDVMan() override;

    // Raised with the shown frame's date text (or NoDatecodeStr) and time
    // code text (or NoTimecodeStr) while DVCodeForwarding is on.
    std::function<void(const QString& aDateCodeStr, const QString& aTimecodeStr)> OnDVcode;
    QString NoDatecodeStr = QStringLiteral("Pas de Datecode");
    QString NoTimecodeStr = QStringLiteral("Pas de Timecode");
    // True after creation; the navigation manager switches it around seeks.
    bool DVCodeForwarding = true;

    // The video stream notifier sending its frame records here, or null.
    TVideoNotifier* DVSource() const { return dvSource_; }
    // The previous source's notifier stops keeping frame records (and no
    // longer names this manager); then, when `source` is not null, it sends
    // its frame records to this manager, keeps them, and formats dates with
    // DateFormat().
    virtual void SetDVSource(TVideoNotifier* source);

    // Date-time pattern handed to the DV source's notifier (empty after
    // creation: the locale's short date and long time). Setting it also
    // updates the current source.
    QString DateFormat() const { return dateFormat_; }
    void SetDateFormat(const QString& pattern);

    // The recording date of the last frame record forwarded to OnDVcode, and
    // whether it held one; cleared when the source changes.
    bool LastDateValid() const { return lastDateValid_; }
    double LastRecDate() const { return lastRecDate_; }
    // Its time code text; empty when it held none.
    QString LastTimeCode() const { return lastTimeCode_; }

    // 9226: the record at the ring slot address in lParam is read at once
    // (the slot is rewritten 48 frames later). Addresses that are not a slot
    // of the current DV source's ring (a source let go meanwhile) are ignored.
    void WndProc(TBVMessage& message) override;

private:
    TTapHold<TVideoNotifier> dvSource_;
    QString dateFormat_;
    bool lastDateValid_ = false;
    double lastRecDate_ = 0;
    QString lastTimeCode_;
};
