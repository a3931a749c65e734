#pragma once
// A minimal video sink of our own: accepts BGRx frames, counts the frames it
// has presented and keeps the last one, which can be taken as a QImage (a
// copy made under a lock). Synchronisation on the pipeline clock can be
// switched off (frames are then shown as fast as they arrive).
#include "platform/FilterGraph.h"

#include <QImage>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

inline constexpr const char* kVideoSinkFactoryName = "framelift-videosink";
inline constexpr const char* kVideoSinkLongName = "Framelift Video Sink";

GType VideoSinkElementGetType();

class TVideoSink {
public:
    static TVideoSink* FromElement(GstElement* element);
    // The sink behind a filter of the graph layer; null when it is not ours.
    static TVideoSink* FromFilter(const TFilterPtr& filter);
    // A new sink element (floating reference).
    static GstElement* CreateElement(const char* name = nullptr);
    GstElement* Element() const { return element_; }

    // Frames presented since the element was created.
    std::uint64_t FramesDrawn() const { return framesDrawn_.load(); }
    // The last presented frame (Format_RGB32, its own size), sharing the
    // frame's memory (read-only: a change to the image copies it); a null
    // image before the first frame. `pts` receives its time stamp in
    // nanoseconds (-1 when it has none).
    QImage LastFrame(std::int64_t* pts = nullptr) const;
    bool HasFrame() const;
    // Forgets the last frame.
    void ClearLastFrame();

    // How late frames are presented, in milliseconds: a running average of
    // the clock time at presentation minus the frame's time (0 while the
    // sink does not synchronise or before the first frame).
    int AvgSyncOffsetMs() const { return avgSyncOffsetUs_.load() / 1000; }

    // Clock synchronisation (on by default).
    void SetSync(bool on);
    bool Sync() const;

    // Called on the streaming thread after each presented frame, with the
    // number of frames drawn so far. Set it while the sink is stopped.
    void SetOnFramePresented(std::function<void(std::uint64_t)> callback);

    ~TVideoSink();

private:
    friend struct TVideoSinkGlue;
    explicit TVideoSink(GstElement* element);

    bool SetCaps(GstCaps* caps);
    GstFlowReturn ShowFrame(GstBuffer* buffer);
    void MeasureLateness(GstBuffer* buffer);

    GstElement* element_ = nullptr;
    std::atomic<std::uint64_t> framesDrawn_{0};
    std::atomic<std::int64_t> avgSyncOffsetUs_{0};
    mutable std::mutex mutex_;
    bool negotiated_ = false;
    GstVideoInfo info_;  // of the current caps
    GstBuffer* lastBuffer_ = nullptr;
    GstVideoInfo lastInfo_;  // of lastBuffer_
    std::function<void(std::uint64_t)> onFramePresented_;
};
