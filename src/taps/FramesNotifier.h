#pragma once
// Frame notifier: an in-place element placed just before the video sink,
// after the decoder. For every frame handed to the sink it works out the
// frame's position (a multiple of the frame duration), reports awaited
// positions (precise seeking) and can hold frames back until then, forwards
// the per-frame record and the video format that the video stream notifier
// at the source stored for this very frame, and sends the position text.
//
// Messages: 9249 frame duration (sent, when the input type is set), 9250
// target reached (sent), 9226 frame record (posted, address of the source's
// frame ring slot in lParam), 9219 video format (posted twice, wParam 4 then
// 2, address of the source's video ring slot in lParam), 9242 position text
// changed and 9248 position text (sent, address of the history slot in
// wParam).
//
// Pairing of records and frames: the source numbers its ring slots from the
// slot written after each new segment and this element reads one slot per
// frame from the same point; in addition every slot carries the time stamp
// of its sample, and the slot whose stamp is the frame's own is taken when
// there is one, so decoders that drop, clip or reorder frames (long-GOP
// streams) keep the right record with the right frame.
//
// Sent messages give up as soon as the element is stopped (PAUSED to READY)
// or flushed.
#include "base/MediaTime.h"
#include "base/VideoData.h"
#include "platform/FilterGraph.h"
#include "taps/TapRing.h"

#include <QString>
#include <gst/gst.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class TVideoNotifier;

inline constexpr const char* kFramesNotifierFactoryName = "framelift-framesnotifier";
inline constexpr const char* kFramesNotifierLongName = "FramesNotifier de Borvelsoft";
inline constexpr const char* kFramesNotifierClassId = "{5104DD25-61F8-458D-AD1D-FCCF8BA18B60}";

GType FramesNotifierElementGetType();

inline constexpr int kPositionHistorySize = 100;

class TFramesNotifier {
public:
    static TFramesNotifier* FromElement(GstElement* element);
    // The notifier behind a filter of the graph layer; null when it is not ours.
    static TFramesNotifier* FromFilter(const TFilterPtr& filter);
    static GstElement* CreateElement(const char* name = nullptr);
    GstElement* Element() const { return element_; }

    // Nearest multiple of `frameDuration` to t, exactly half a frame rounding
    // down: (t div d) * d, plus d when 2 * (t - that) > d. A duration below 1
    // counts as 1.
    static TMediaTime SnapToFrame(TMediaTime t, TMediaTime frameDuration);
    // FormatFrameTime(frameDuration, time) written into `text`, reusing its
    // storage (no allocation once it holds a text of the same length).
    static void FormatPositionText(TMediaTime frameDuration, TMediaTime time, QString& text);

    // --- Configuration (user-interface thread) ---
    // Target i (0 or 1) := time, armed.
    void SetTarget(int i, TMediaTime time);
    void SetTargetWindow(int i, TTapPort port);
    void DisarmTarget(int i);
    bool TargetArmed(int i) const;
    TMediaTime Target(int i) const;
    // When false every sample is held back (not rendered).
    void SetPassSamples(bool on) { passSamples_.store(on); }
    bool PassSamples() const { return passSamples_.load(); }
    // When not empty, every sample whose position text differs is held back.
    void SetHoldText(const QString& text);
    QString HoldText() const;
    void SetNotifyPosition(bool on) { notifyPosition_.store(on); }
    bool NotifyPosition() const { return notifyPosition_.load(); }
    // 1 at creation; set by the navigation manager.
    void SetFrameDuration(TMediaTime d) { frameDuration_.store(d); }
    TMediaTime FrameDuration() const { return frameDuration_.load(); }
    // Media position of the last frame delivered (100-ns units).
    TMediaTime Position() const { return position_.load(); }
    std::int64_t SampleCount() const { return sampleCount_.load(); }
    // Where the records come from (the current video source's notifier);
    // the element of the source is kept alive while it is set.
    void SetFrameDataSource(TVideoNotifier* source);
    void SetVideoDataSource(TVideoNotifier* source);
    TVideoNotifier* FrameDataSource() const;
    TVideoNotifier* VideoDataSource() const;
    void SetNavManWindow(TTapPort port) { navManWindow_.Set(std::move(port)); }
    void SetVideoManWindow(TTapPort port) { videoManWindow_.Set(std::move(port)); }

    // Text of the last frame (empty after a start of streaming).
    QString LastPositionText() const;
    // The end of the stream passed since streaming started or the last
    // flush (a paused graph reports no completion: a precise seek whose
    // target lies past the data learns here that no frame will come).
    bool StreamEnded() const { return streamEnded_.load(); }
    // A frame went on to the sink since streaming started or the last flush
    // (a paused sink then holds it).
    bool FramePassed() const { return framePassed_.load(); }
    // Asks the element this notifier feeds (the video sink, paused on the
    // frame that passed last) to let `frames` more frames through and to
    // pause on the last one, without a flush: the decoding goes on from
    // where it stands. Frames held back here do not count. The graph is in
    // transition until that frame is there. False when the sink refused.
    bool StepSink(unsigned frames);
    // The stream notifier upstream of the decoder drops the pictures that
    // no other picture refers to before position `time` (see
    // TVideoNotifier::DropUnreferencedBefore), until the target awaited is
    // reached, or SkipNothing. They would be held back here anyway.
    void SkipUnreferencedBefore(TMediaTime time);
    void SkipNothing();
    // Sent messages given up because the element was stopping or flushing.
    std::uint64_t GivenUpSends() const { return givenUpSends_.load(); }
    // Description of this element's input type.
    TVideoData VideoData() const;
    // Address of history slot i (0..99).
    const QString* HistorySlot(int i) const;

    ~TFramesNotifier();

private:
    template <typename, typename>
    friend struct TTapGlue;
    explicit TFramesNotifier(GstElement* element);

    struct TTarget {
        std::atomic<TMediaTime> time{0};
        std::atomic<bool> armed{false};
        TTapTarget window;
    };

    // Streaming thread.
    void StartStreaming();
    bool SetMediaType(const GstCaps* caps);
    void NewSegment(const GstSegment& segment);
    // A flush ended: the next segment starts a new run of frames.
    void Flushed();
    void EndOfStream() { streamEnded_.store(true); }
    GstFlowReturn Transform(GstBuffer* buffer);
    void SetStopping(bool on) { stopping_.store(on); }
    // `bufferPts` is the time stamp the frame leaves with (the renderer's).
    void ForwardRecords(GstClockTime pts, GstClockTime tolerance, bool newSegment, bool firstSample,
                        GstClockTime bufferPts);
    void SetSource(GstElement*& slot, TVideoNotifier* source);

    GstElement* element_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> streamEnded_{false};
    std::atomic<bool> framePassed_{false};
    std::atomic<std::uint64_t> givenUpSends_{0};

    // Set from the user-interface thread.
    std::atomic<bool> passSamples_{true};
    std::atomic<bool> notifyPosition_{false};
    std::atomic<TMediaTime> frameDuration_{1};
    std::atomic<TMediaTime> position_{0};
    std::atomic<std::int64_t> sampleCount_{0};
    std::array<TTarget, 2> targets_;
    TTapTarget navManWindow_;
    TTapTarget videoManWindow_;

    // Guarded by configMutex_ (never held while a message is sent).
    mutable std::mutex configMutex_;
    QString holdText_;
    std::atomic<bool> holding_{false};
    GstElement* frameSourceElement_ = nullptr;
    GstElement* videoSourceElement_ = nullptr;

    // Streaming-thread state, guarded by stateMutex_ for the readers on the
    // user-interface thread.
    mutable std::mutex stateMutex_;
    TMediaTime segmentStart_ = 0;   // stream time of the run's segment (100-ns units)
    TMediaTime segmentBegin_ = 0;   // its start, in nanoseconds
    GstSegment segment_;
    TMediaTime baseTime_ = 0;
    bool firstSample_ = true;
    bool newSegment_ = false;
    bool restarted_ = true;  // no segment since the start of streaming or the last flush
    int frameReadIndex_ = 0;
    int videoReadIndex_ = 0;
    TVideoData lastVideoData_;
    TVideoData videoData_;
    std::array<QString, kPositionHistorySize> history_;
    int historyIndex_ = 0;
    int lastTextSlot_ = -1;  // history slot of the previous frame's text, -1 after a start
};
