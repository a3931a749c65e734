#pragma once
// The video manager: the presenter extended into the manager of the video
// stream. It connects a source's video stream to the renderer through a
// decoder (with the frame notifier last before the renderer), wires the
// stream notifiers to the graph and navigation managers, chooses the aspect,
// shows a placeholder picture and message when there is no video or it
// cannot be decoded, reports the decoder and the format, and turns the
// overlay patterns into the overlay lines whenever a value they show changes.
//
// Messages (besides the presenter's):
//   9219  video data of the shown frame (address of a TVideoData in lParam;
//         wParam 2 format line, 4 aspect)
//   9228  DV date code of the shown frame (address of the record in wParam)
//   9242  position text of the shown frame (address of the text in wParam)
//   9243  real date (address of a TDateTime in wParam; lParam 0: not valid)
//   9245  image number (address of the text in wParam; lParam 0: not valid)
//   9246  file name (address of the full name in wParam; lParam 0: not valid)
//
// User-interface thread only.
#include "base/VideoData.h"
#include "media/DecoderLink.h"
#include "media/DecoderMan.h"
#include "video/OverlayPattern.h"
#include "video/WindowLessMan.h"
#include "widgets/LinkEdit.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class TBorvelPreferences;
class TFramesNotifier;
class TSubtitleSource;
class TVideoSource;

class TVideoMan : public TWindowLessMan {
    Q_OBJECT
public:
    enum TVideoState { vsNoVideo = 0, vsVideo = 1, vsBadVideo = 2 };
    enum TForcedAspect { faAuto = 0, fa4x3 = 1, fa16x9 = 2, faNative = 3 };

    static const QString kNoDecoderText;  // "Aucun décodeur Video"
    static const QString kNoVideoText;    // "Pas de Vidéo"

    TVideoMan(QObject* owner, IGraphPlatform* platform);
    ~TVideoMan() override;

    // --- Events ---
    std::function<void(const QString& decoder)> OnNotifyVideoDecoder;
    std::function<void(const QString& format)> OnNotifyVideoFormat;
    std::function<QString()> OnNoVideoStream;
    std::function<QString()> OnBadVideoStream;
    int leHeight = 32;

    // --- Streams ---
    // Null stands for "no video" (the placeholder source).
    bool ConnectVideoStream(TVideoSource* source);
    bool DisconnectVideoStream(bool showPlaceholder);
    bool ConnectSubtitleStream(TSubtitleSource* source);
    bool DisconnectSubtitleStream();
    TVideoSource* VideoSource() const { return videoSource_; }
    TSubtitleSource* SubtitleSource() const { return subtitleSource_; }
    // Draws the subtitles of the file `path` (SubRip, UTF-8 or Latin-1) over
    // the picture through the subtitle renderer, in place of the subtitle
    // stream (which is disconnected); an empty path unloads the file, and
    // the renderer then draws nothing. The graph stops for the change and
    // comes back to the frame shown, paused or playing as before. False,
    // with nothing changed, without a subtitle renderer in the graph or when
    // the file cannot be read or holds no subtitles.
    bool LoadSubtitleFile(const QString& path);
    // The file loaded; empty when none.
    QString SubtitleFileName() const;
    void ResetNotifierCounters();

    TVideoState VideoState() const { return state_; }
    // The connected source is a DV stream with a stream notifier, which
    // delivers its recording dates and time codes.
    bool HasDVNotifier() const;
    // DV-code delivery of the connected source to this manager, on or off;
    // nothing without a stream notifier.
    void SetNotifyDateCode(bool on);
    // Why the last ConnectVideoStream failed.
    enum TConnectFailure { cfNone, cfSource, cfDecoder };
    TConnectFailure ConnectFailure() const { return failure_; }
    int ForcedAspect() const { return forcedAspect_; }
    void SetForcedAspect(int value);
    // The aspect the video data gives with ForcedAspect, as (x, y).
    static QPoint AspectFor(int forcedAspect, const TVideoData& data);
    const TVideoData& LastVideoData() const { return lastVideoData_; }

    TDecoderMan& Decoders() { return *decoders_; }
    TFramesNotifier* FramesNotifier() const { return frames_; }
    TDecoderLinks& RememberedDecoders() { return remembered_; }

    // --- Overlay sources and values ---
    TOverlaySources Sources;
    TOverlayValues Values;
    void SetTimeOffset(double days);
    // Rebuilds the eight lines from the patterns, then RefreshInsert.
    void BuildOverlay();

    // Decoder links in the "VideoDecoders" sub-section of the section the
    // caller opened.
    void LoadDecoders(TBorvelPreferences& prefs);
    void SaveDecoders(TBorvelPreferences& prefs);

    // Also moves the placeholder controls into the new control.
    void SetWindow(QWidget* control) override;
    void PaintRequest() override;
    void NextDecoderVideo() override;

    void WndProc(TBVMessage& message) override;

    // The placeholder controls (for tests and layout).
    TLinkEdit* PlaceholderMessage() const { return message_; }
    QLabel* PlaceholderPicture() const { return picture_; }
    // Places them in the window control (on every resize).
    void LayoutPlaceholders();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FrameAboutToShow(std::int64_t pts) override;

private:
    // Values of frames not yet shown (date codes, position texts), oldest
    // first; each is taken when its frame is.
    struct TPendingValue {
        std::int64_t FramePts = -1;
        bool IsDateCode = false;
        bool DateValid = false;
        bool TimeCodeValid = false;
        double RecDate = 0;
        QString Text;  // the time code, or the position
    };
    void TakeValue(const TPendingValue& value, bool build = true);
    // Keeps `value` until its frame shows (at once without a time stamp).
    void HoldValue(const TPendingValue& value);
    void ShowNoVideo();
    void ShowBadVideo();
    void ShowVideo();
    void ShowState();
    void ApplyAspect(const TVideoData& data);
    bool TryConnect(TVideoSource* source);
    TGrapheMan* GraphOf(TVideoSource* source) const;
    ISubtitleFile* SubtitleFileRole() const;

    std::unique_ptr<TDecoderMan> decoders_;
    TDecoderLinks remembered_;
    TFilterPtr framesFilter_;
    TFramesNotifier* frames_ = nullptr;
    TFilterRecPtr framesRecord_;
    TVideoSource* videoSource_ = nullptr;
    TSubtitleSource* subtitleSource_ = nullptr;
    QPointer<TGrapheMan> sourceGraph_;
    TVideoState state_ = vsNoVideo;
    TConnectFailure failure_ = cfNone;
    int forcedAspect_ = faAuto;
    TVideoData lastVideoData_;
    QPointer<TLinkEdit> message_;
    QPointer<QLabel> picture_;
    std::deque<TPendingValue> pending_;
};
