#pragma once
// Audio stream notifier: an in-place element placed right after the audio
// output of the source, before the audio decoder. It describes the audio
// format of the stream in the audio fields of a per-frame record and posts
// that record to the audio manager (message 9220, wParam 3, lParam = address
// of the record): once at every start of streaming (with the first sample)
// and whenever the stream's type changes while it plays. Samples pass on
// unchanged.
//
// The record is posted as the address of a slot of a 48-slot ring holding a
// copy of the current record, so that a later type change cannot alter what
// the audio manager is reading.
#include "base/MediaType.h"
#include "platform/FilterGraph.h"
#include "taps/FrameData.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"

#include <QString>
#include <gst/gst.h>

#include <atomic>
#include <mutex>

inline constexpr const char* kAudioNotifierFactoryName = "framelift-audionotifier";
inline constexpr const char* kAudioNotifierLongName = "Borvelsoft's AudioNotifier";
inline constexpr const char* kAudioNotifierClassId = "{EEB59708-9EEF-4CBB-A5FA-F1B0C67F72FB}";

GType AudioNotifierElementGetType();

class TAudioNotifier {
public:
    static TAudioNotifier* FromElement(GstElement* element);
    // The tap of a graph filter made from this element, or null.
    static TAudioNotifier* FromFilter(const TFilterPtr& filter);
    static GstElement* CreateElement(const char* name = nullptr);
    GstElement* Element() const { return element_; }

    // Fills the audio fields of `frame` from a wave-format media type whose
    // format block is longer than 17 bytes; false (nothing changed) for any
    // other type. The text starts with frame.AudioFormatName.
    static bool DescribeAudio(const TMediaType& mt, bool fromDVDevice, TframeData& frame);

    // --- Configuration (user-interface thread) ---
    // Record texts and frame number to their reset values, audio format name
    // emptied, NotifyAudioData off.
    void ResetState();
    void SetAudioManWindow(TTapPort port) { audioManWindow_.Set(std::move(port)); }
    // Also sets Active.
    void SetNotifyAudioData(bool on);
    void SetFromDVDevice(bool on) { fromDVDevice_.store(on); }
    // Name of the connected audio type ("PCM", "AAC" ...). While it is empty
    // the name of the type met on the stream is used.
    void SetAudioFormatName(const QString& name);

    bool Active() const { return active_.load(); }
    bool NotifyAudioData() const { return notifyAudioData_.load(); }
    bool FromDVDevice() const { return fromDVDevice_.load(); }
    TTapConnectionTypes ConnectionTypes() const;
    TframeData CurrentFrame() const;
    const TframeData* RecordSlot(int i) const;

    ~TAudioNotifier();

private:
    template <typename, typename>
    friend struct TTapGlue;
    explicit TAudioNotifier(GstElement* element);

    void StartStreaming();
    bool CheckInputType(const GstCaps* caps) const;
    bool SetMediaType(const GstCaps* caps);
    GstFlowReturn Transform();
    // Copies the current record into the next ring slot and posts it.
    void PostRecordLocked();

    GstElement* element_ = nullptr;
    std::atomic<bool> active_{false};
    std::atomic<bool> notifyAudioData_{false};
    std::atomic<bool> fromDVDevice_{false};
    TTapTarget audioManWindow_;

    mutable std::mutex mutex_;
    TTapConnectionTypes connection_;
    TframeData curFrame_;
    QString ownerFormatName_;
    TTapRing<TframeData> records_;
    bool firstSample_ = true;
};
