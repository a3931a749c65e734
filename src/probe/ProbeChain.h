#pragma once
// The program's own video chain for framelift-probe: the file's device from
// the media factory, its first video source (video stream notifier), the
// decoder chosen by a decoder manager, the frame notifier and the renderer
// (a converter and our video sink), all in the graph of a navigation manager; the first audio source
// through its own decoder manager into a discarding sink. Frames are read
// as the chain presents them: position text from the frame notifier and the
// DV record forwarded in step with the frame.
#include "media/DecoderLink.h"
#include "media/DecoderMan.h"
#include "media/MediaFactory.h"
#include "navigation/NavMan.h"
#include "probe/ProbeTypes.h"
#include "taps/FrameData.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TFramesNotifier;
class TVideoNotifier;
class TVideoSink;
class TVideoMan;
class TVideoSource;
class TAudioSource;

// The navigation manager of the probe: keeps, while collecting, one record
// per presented frame, and the DV record of the frame shown last.
class TProbeNavMan : public TNavMan {
    Q_OBJECT
public:
    explicit TProbeNavMan(QObject* owner = nullptr);

    bool Collect = false;
    bool Completed = false;
    QList<TProbeFrame> Frames;
    // Record of the last frame shown (position text, DV codes).
    TProbeFrame Last;
    bool HasLast = false;

    void WndProc(TBVMessage& message) override;

private:
    bool ReadRecord(intptr_t address, TframeData& record) const;
    TframeData pending_;
    bool havePending_ = false;
};

struct TProbeChainOptions {
    bool ConnectAudio = true;   // the first audio source through its decoder
    bool Synchronised = false;  // run on the clock (false: as fast as decoding goes)
    int TimeoutMs = 10000;      // bound of every wait
    // Pre-positioning distance of precise seeks, in milliseconds (the
    // navigation manager's setting).
    int PreposMs = 1000;
    // Called after each stage of the opening, with its name (timings).
    std::function<void(const char*)> Stage;
    bool CollectFrames = false; // keep a record of every frame presented from the pre-roll on
};

class TProbeChain {
public:
    explicit TProbeChain(const TProbeChainOptions& options);
    ~TProbeChain();
    TProbeChain(const TProbeChain&) = delete;
    TProbeChain& operator=(const TProbeChain&) = delete;

    // Builds the chain for `path` and pre-rolls it (paused on the first
    // frame, frame duration known). False with the reason in `error`.
    bool Open(const QString& path, QString& error);
    // The two halves of Open: the device and the connections (a file
    // without video gets its audio connected only), then the pre-roll.
    bool Build(const QString& path, QString& error);
    bool Preroll(QString& error);

    TProbeNavMan& Nav() { return *nav_; }
    TFileDevice* Device() const { return device_; }
    TVideoSource* Video() const { return video_; }
    TAudioSource* Audio() const { return audio_; }
    // Names of the decoders chosen (empty when the source is not connected).
    QString VideoDecoderName() const;
    QString AudioDecoderName() const;
    // Their class identifiers (element factory names).
    QString VideoDecoderId() const;
    QString AudioDecoderId() const;

    // With CollectFrames: plays to the end and returns every presented
    // frame in order, the pre-rolled one first. False
    // when no frame came for the time-out (what was read is kept).
    bool ReadAllFrames(QList<TProbeFrame>& frames, QString& error);

    // Precise seek to `t` (paused): waits until the frame is shown. False on
    // time-out.
    bool SeekPrecisely(TMediaTime t, QString& error);
    // Precise step of `frames` frames (back when negative).
    bool Step(int frames, QString& error);
    // To the next (direction > 0) or previous scene of the navigation
    // manager's scene list (the start or the end without one).
    bool MoveScene(int direction, QString& error);
    // Text of the frame shown (the frame notifier's).
    QString ShownPosition();
    // What the graph said of damaged data met since the file was opened
    // ("données endommagées vers H:MM:SS:FF (...)"); empty when none.
    QString DamageNote() const;
    // The still the program would grab: the frame shown at its native size,
    // with the flips and the overlay when shown; null before the first frame.
    QImage ShownImage() const;
    // Overlay lines 1 and 2 from `patterns` in the program's default style
    // and position, %D formatted with `dateFormat`; the codes' values come
    // from the chain as in the program (the file name is `path`). Call it
    // after Build, before Preroll.
    void ShowOverlay(const QStringList& patterns, const QString& dateFormat, const QString& path);
    // The video manager (presenter and overlay) of the chain; null before
    // Build connected a video stream.
    TVideoMan* VideoMan() const { return videoMan_.get(); }

private:
    // `what`, with the graph's last error when it has one, in `error`; false.
    bool Fail(const QString& what, QString& error) const;
    void ConnectAudio();
    bool WaitForNewFrame(std::uint64_t drawnBefore, QString& error);

    TProbeChainOptions options_;
    std::unique_ptr<TProbeNavMan> nav_;
    std::unique_ptr<TMediaFactory> factory_;
    TDecoderLinks rememberedAudio_;
    std::unique_ptr<TVideoMan> videoMan_;
    std::unique_ptr<TDecoderMan> audioDecoders_;
    TFileDevice* device_ = nullptr;
    TVideoSource* video_ = nullptr;
    TAudioSource* audio_ = nullptr;
    TFilterPtr audioConvert_;
    TFilterPtr audioSink_;
    TFramesNotifier* frames_ = nullptr;
    TVideoSink* sink_ = nullptr;
    TVideoNotifier* notifier_ = nullptr;
};
