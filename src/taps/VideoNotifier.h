#pragma once
// Video stream notifier: an in-place element placed right after the video
// output of the source, before any decoder. For every compressed sample it
// keeps the per-frame record and the video format record, analyses DV and
// MPEG-2 samples, numbers the frames, stores the records in 48-slot rings that
// the frame notifier before the renderer reads in step with what is shown,
// and notifies the managers: frame duration (9249, posted) and DV date code
// (9228, sent). Samples are always passed on; only the DSF bytes of a DV frame
// may be normalised in place.
//
// The element owns a TVideoNotifier; the managers configure it through
// TVideoNotifier::FromElement(element). The configuration calls are made on
// the user-interface thread; the sample processing runs on the streaming
// thread. A message sent from the streaming thread gives up (the sample is
// still passed on) as soon as the element is stopped (PAUSED to READY) or
// flushed, so that a stop requested by the user-interface thread never waits
// for a streaming thread that is waiting for it.
#include "base/MediaType.h"
#include "base/VideoData.h"
#include "platform/FilterGraph.h"
#include "taps/DVAnalysis.h"
#include "taps/FrameData.h"
#include "taps/TapGlue.h"
#include "taps/TapRing.h"

#include <QString>
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <mutex>

inline constexpr const char* kVideoNotifierFactoryName = "framelift-videonotifier";
inline constexpr const char* kVideoNotifierLongName = "Borvelsoft's Video Notifier";
inline constexpr const char* kVideoNotifierClassId = "{B5876E86-32D4-4CAD-B3B7-772BF0966F73}";

GType VideoNotifierElementGetType();

// One slot of the date-code ring: copies of the fields of the current frame
// record with the same names. Message 9228 carries its address in wParam.
struct TDateCodeRecord {
    std::uint8_t DateValid = 0;
    std::uint8_t TimeCodeValid = 0;
    double RecDate = 0.0;
    QString TimeCodeText;
    // Time stamp (ns) of the frame the record belongs to as it reaches the
    // renderer, when sent by the frame notifier; -1 otherwise.
    std::int64_t FramePts = -1;
};

class TVideoNotifier {
public:
    // The notifier of a video notifier element; null for any other element.
    static TVideoNotifier* FromElement(GstElement* element);
    // The tap of a graph filter made from this element, or null.
    static TVideoNotifier* FromFilter(const TFilterPtr& filter);
    // A new element (floating reference) and its notifier.
    static GstElement* CreateElement(const char* name = nullptr);
    GstElement* Element() const { return element_; }

    // --- Configuration (user-interface thread) ---
    // Current record to its reset values (texts, frame number, audio format
    // name, codec name), date format to its default, NotifyVideoData and
    // KeepFrameData off, then ResetCounters.
    void ResetState();
    // Ring write indices, segment slots and the last frame duration to 0.
    void ResetCounters();
    void SetVideoManWindow(TTapPort port);
    void SetGraphManWindow(TTapPort port);
    // Both set Active, whatever the value.
    void SetNotifyVideoData(bool on);
    void SetKeepFrameData(bool on);
    void SetNotifyFrameDuration(TTapPort navManWindow);
    void StopNotifyFrameDuration();
    void SetDateCodeWindow(TTapPort port);
    // Setting it, on or off, sends one date-code record at once.
    void SetNotifyDateCode(bool on);
    // On while a frame notifier reads this notifier's frame records: the
    // date-code record of each frame is then sent by that notifier when the
    // frame is presented (in step with the picture), not when it passes
    // here. Without KeepFrameData there is nothing to read and this
    // notifier sends as before.
    void SetDateCodeRelayed(bool on) { dateCodeRelayed_.store(on); }
    bool DateCodeRelayed() const { return dateCodeRelayed_.load() && keepFrameData_.load(); }
    // Writes the next date-code slot from frame slot `frameSlot` and sends it
    // to the date-code window, giving up when `stopping` is set (the
    // presenting element's flag). Does nothing while NotifyDateCode is off.
    // `framePts` is the frame's time stamp at the renderer (-1 when unknown).
    void SendDateCodeOf(int frameSlot, std::int64_t framePts, const std::atomic<bool>* stopping,
                        std::atomic<std::uint64_t>* givenUp);
    // Date-time pattern of the record's DateText (empty: the locale's default
    // short date and long time).
    void SetDateFormat(const QString& pattern);
    QString DateFormat() const;
    void SetFromDVDevice(bool on);

    bool Active() const { return active_.load(); }
    bool KeepFrameData() const { return keepFrameData_.load(); }
    bool NotifyVideoData() const { return notifyVideoData_.load(); }
    bool NotifyDateCode() const { return notifyDateCode_.load(); }
    bool NotifyFrameDuration() const { return notifyFrameDuration_.load(); }
    bool FromDVDevice() const;
    // The stream at the tap is DV (its samples carry recording dates and
    // time codes); known once the media type reached the tap.
    bool CarriesDVCodes() const;
    // The input type says the stream is temporally compressed.
    bool TemporalCompression() const { return temporalCompression_.load(); }
    // The longest distance between two key frames that followed each other
    // in the samples seen (a media time; 0 while not known). Samples without
    // the delta mark all count as key frames.
    std::int64_t KeyFrameInterval() const { return keyFrameInterval_.load(); }
    // How far the samples went since the last key frame without a flush in
    // between (a media time): the current group of pictures is that long at
    // least.
    std::int64_t SinceKeyFrame() const { return sinceKeyFrame_.load(); }
    std::int32_t LastFrameDuration() const;
    // Drops the H.264 pictures that no other picture refers to and that
    // start before `pts` (nanoseconds, as the samples are stamped), so that
    // the decoder does not decode what would be held back after it; until
    // KeepAllSamples. Only for H.264 in whole access units, every sample
    // timed: elsewhere nothing is dropped.
    void DropUnreferencedBefore(GstClockTime pts);
    void KeepAllSamples() { dropBefore_.store(GST_CLOCK_TIME_NONE); }
    // Samples dropped so since the element was made.
    std::int64_t DroppedSamples() const { return droppedSamples_.load(); }
    TTapPort VideoManWindow() const { return videoManWindow_.Get(); }
    TTapPort GraphManWindow() const { return graphManWindow_.Get(); }
    TTapConnectionTypes ConnectionTypes() const;
    // Sent messages given up because the element was stopping or flushing.
    std::uint64_t GivenUpSends() const { return givenUpSends_.load(); }

    // Copies of the current records.
    TframeData CurrentFrame() const;
    TVideoData CurrentVideo() const;

    // --- Rings (slots 1..48; an address stays valid for 48 further writes) ---
    int FrameRingIndex() const;
    int VideoRingIndex() const;
    int DateCodeRingIndex() const;
    // Slots written by the first sample after the last new segment.
    int SegmentFrameSlot() const;
    int SegmentVideoSlot() const;
    const TframeData* FrameSlot(int i) const;
    const TVideoData* VideoSlot(int i) const;
    const TDateCodeRecord* DateCodeSlot(int i) const;
    // Copies of slot i, read under the notifier's lock.
    TframeData FrameSlotCopy(int i) const;
    TVideoData VideoSlotCopy(int i) const;

    // For the frame notifier: the slot holding the record of the sample with
    // time stamp `pts` (within `tolerance`), trying `expected` first;
    // `expected` itself when no slot carries that stamp (the rings are then
    // read in step, one slot per frame). 0 when the ring was never written.
    int MatchFrameSlot(int expected, GstClockTime pts, GstClockTime tolerance = 0) const;
    int MatchVideoSlot(int expected, GstClockTime pts, GstClockTime tolerance = 0) const;
    // Under the lock: when slot i differs from `last` (SameVideoFormat) or
    // `force`, copies it into `last` and returns true.
    bool TakeVideoSlotIfChanged(int i, TVideoData& last, bool force) const;

    ~TVideoNotifier();

private:
    template <typename, typename>
    friend struct TTapGlue;
    friend struct TVideoNotifierWriteGlue;
    explicit TVideoNotifier(GstElement* element);

    enum class TAnalysis { None, Mpeg2, DVVideo, DVInterleaved };

    // Streaming thread.
    void StartStreaming();
    bool CheckInputType(const GstCaps* caps) const;
    bool SetMediaType(const GstCaps* caps);
    void MarkNewSegment();
    // Whether the sample must be made writable before Transform (DV frames
    // whose DSF bytes disagree are rewritten in place).
    bool NeedsWritableSample(GstBuffer* buffer) const;
    GstFlowReturn Transform(GstBuffer* buffer, bool writable);
    void SetStopping(bool on) { stopping_.store(on); }

    // Under mutex_.
    void NotifyFrameDurationIfChangedLocked();
    void AnalyseMpeg2SampleLocked(const std::uint8_t* data, std::size_t size);
    int WriteDateCodeLocked();
    int WriteDateCodeFromFrameLocked(int frameSlot, std::int64_t framePts);
    void ApplyMediaTypeLocked(const TMediaType& mt);

    GstElement* element_ = nullptr;
    std::atomic<bool> stopping_{false};
    // The current sample is mapped for writing (set when it is prepared).
    std::atomic<bool> writeSample_{false};
    std::atomic<std::uint64_t> givenUpSends_{0};

    std::atomic<bool> active_{false};
    std::atomic<bool> keepFrameData_{false};
    std::atomic<bool> notifyVideoData_{false};
    std::atomic<bool> notifyDateCode_{false};
    std::atomic<bool> dateCodeRelayed_{false};
    int shownFrameSlot_ = 0;  // frame slot last presented by the relaying notifier (0: none)
    std::atomic<bool> notifyFrameDuration_{false};
    std::atomic<bool> temporalCompression_{false};

    TTapTarget videoManWindow_;
    TTapTarget graphManWindow_;
    TTapTarget navManWindow_;
    TTapTarget dateCodeWindow_;

    // Everything below is guarded by mutex_, which is never held while a
    // message is sent.
    mutable std::mutex mutex_;
    TTapConnectionTypes connection_;
    TAnalysis analysis_ = TAnalysis::None;
    TDVAnalysis dv_;
    TframeData curFrame_;
    TframeData prevFrame_;
    TVideoData curVideo_;
    TVideoData prevVideo_;
    TTapRing<TframeData> frameRing_;
    TTapRing<TVideoData> videoRing_;
    TTapRing<TDateCodeRecord> dateCodeRing_;
    int segmentFrameSlot_ = 0;
    int segmentVideoSlot_ = 0;
    std::int32_t lastFrameDuration_ = 0;
    bool firstSample_ = true;
    bool newSegment_ = false;
    // Time stamp of the last key frame of the current run of samples.
    GstClockTime lastKeyPts_ = GST_CLOCK_TIME_NONE;
    std::atomic<std::int64_t> keyFrameInterval_{0};
    std::atomic<std::int64_t> sinceKeyFrame_{0};
    // Unreferenced pictures before this time stamp are dropped.
    std::atomic<GstClockTime> dropBefore_{GST_CLOCK_TIME_NONE};
    std::atomic<std::int64_t> droppedSamples_{0};
    // H.264 in whole access units: the NAL length size ("avc"), 0 for start
    // codes; -1 for any other stream.
    int h264NalLength_ = -1;
    bool untimedSample_ = false;
    // Whether this sample is dropped (see DropUnreferencedBefore).
    bool DropsSample(GstBuffer* buffer);
};
