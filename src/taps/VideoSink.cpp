/*
 * Registers a GStreamer video sink element type whose every instance owns a TVideoSink, created in
 * the instance init and deleted in finalize. The glue functions route the base classes' set_caps
 * and show_frame calls to that object on the streaming thread. SetCaps records the negotiated
 * video info. ShowFrame keeps a reference to the newest buffer, updates the lateness average and
 * the frame count, and calls the presented-frame callback. Other threads read that buffer through
 * LastFrame, HasFrame and ClearLastFrame, which share mutex_ with the streaming side, while the
 * counters are atomics.
 */
#include "taps/VideoSink.h"

#include "platform/PipelineGraph.h"
#include "taps/TapRing.h"

#include <memory>

// The GstVideoSink must stay the first member so that a pointer to the element is also a pointer
// to this struct, which Self relies on.
struct FrameliftVideoSink {
    GstVideoSink parent;
    // Owned by the instance: set in framelift_video_sink_init and deleted in Finalize.
    TVideoSink* sink;
};

struct FrameliftVideoSinkClass {
    GstVideoSinkClass parent_class;
};

// Defines framelift_video_sink_get_type and framelift_video_sink_parent_class, and needs the
// class_init and init functions below.
G_DEFINE_TYPE(FrameliftVideoSink, framelift_video_sink, GST_TYPE_VIDEO_SINK)

GType VideoSinkElementGetType()
{
    return framelift_video_sink_get_type();
}

namespace {

// The single always-present sink pad accepts raw BGRx only, so caps in any other format are
// refused during negotiation.
GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("BGRx")));

FrameliftVideoSink* Self(gpointer p)
{
    return reinterpret_cast<FrameliftVideoSink*>(p);
}

}  // namespace

struct TVideoSinkGlue {
    static gboolean SetCaps(GstBaseSink* base, GstCaps* caps)
    {
        // Pairs with the TsanHandOffRelease in framelift_video_sink_init, before the object set up
        // there is read on this thread.
        TsanHandOffAcquire(base);
        // Returning FALSE refuses the caps, so the sink stays unnegotiated if it was before.
        return Self(base)->sink->SetCaps(caps) ? TRUE : FALSE;
    }

    static GstFlowReturn ShowFrame(GstVideoSink* videoSink, GstBuffer* buffer)
    {
        TsanHandOffAcquire(videoSink);
        TsanHandOffAcquire(buffer);
        return Self(videoSink)->sink->ShowFrame(buffer);
    }

    static void Finalize(GObject* object)
    {
        // The C++ object is deleted before the parent finalize runs, while element_ still points
        // to a live element; its destructor drops the kept buffer.
        delete Self(object)->sink;
        Self(object)->sink = nullptr;
        G_OBJECT_CLASS(framelift_video_sink_parent_class)->finalize(object);
    }

    // As a friend of TVideoSink it can reach the private constructor.
    static TVideoSink* Make(GstElement* element) { return new TVideoSink(element); }
};

static void framelift_video_sink_class_init(FrameliftVideoSinkClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass* baseClass = GST_BASE_SINK_CLASS(klass);
    GstVideoSinkClass* videoClass = GST_VIDEO_SINK_CLASS(klass);

    objectClass->finalize = TVideoSinkGlue::Finalize;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_set_static_metadata(elementClass, kVideoSinkLongName, "Sink/Video",
                                          "Presents BGRx frames and keeps the last one", "Borvelsoft");
    // set_caps and show_frame are the streaming thread's two ways in; everything else is called on
    // TVideoSink directly.
    baseClass->set_caps = TVideoSinkGlue::SetCaps;
    videoClass->show_frame = TVideoSinkGlue::ShowFrame;
}

static void framelift_video_sink_init(FrameliftVideoSink* self)
{
    self->sink = TVideoSinkGlue::Make(GST_ELEMENT(self));
    TsanHandOffRelease(self);
}

TVideoSink* TVideoSink::FromElement(GstElement* element)
{
    // Null or any other element type yields null rather than a misread instance struct.
    if (element == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(element, framelift_video_sink_get_type()))
        return nullptr;
    return Self(element)->sink;
}

TVideoSink* TVideoSink::FromFilter(const TFilterPtr& filter)
{
    return FromElement(TPipelinePlatform::ElementOf(filter));
}

GstElement* TVideoSink::CreateElement(const char* name)
{
    // g_object_new runs framelift_video_sink_init, so the returned element already has its
    // TVideoSink.
    return GST_ELEMENT(g_object_new(framelift_video_sink_get_type(), "name", name, nullptr));
}

TVideoSink::TVideoSink(GstElement* element)
    : element_(element)
{
    // Both infos start empty; lastInfo_ only means something once a buffer is kept.
    gst_video_info_init(&info_);
    gst_video_info_init(&lastInfo_);
}

TVideoSink::~TVideoSink()
{
    if (lastBuffer_)
        gst_buffer_unref(lastBuffer_);
}

bool TVideoSink::SetCaps(GstCaps* caps)
{
    GstVideoInfo info;
    // The caps are parsed before taking the lock; on failure info_ and negotiated_ keep their
    // earlier values.
    if (!gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx)
        return false;
    std::lock_guard lock(mutex_);
    info_ = info;
    negotiated_ = true;
    return true;
}

GstFlowReturn TVideoSink::ShowFrame(GstBuffer* buffer)
{
    std::function<void(std::uint64_t)> callback;
    {
        std::lock_guard lock(mutex_);
        if (!negotiated_)
            return GST_FLOW_NOT_NEGOTIATED;
        // The frame shown when prerolling is shown again when playing starts:
        // one frame all the same.
        if (buffer == lastBuffer_)
            return GST_FLOW_OK;
        // The new buffer is referenced before the old one is released, and lastInfo_ is copied
        // with it, so LastFrame always maps a buffer with the info it arrived under.
        GstBuffer* old = lastBuffer_;
        lastBuffer_ = gst_buffer_ref(buffer);
        lastInfo_ = info_;
        if (old)
            gst_buffer_unref(old);
        // The callback is copied under the lock and called after it is released, so a callback
        // that calls LastFrame or HasFrame does not lock the same non-recursive mutex twice.
        callback = onFramePresented_;
    }
    MeasureLateness(buffer);
    // fetch_add returns the count before the increment, so the first frame passes 1.
    const std::uint64_t drawn = framesDrawn_.fetch_add(1) + 1;
    if (callback)
        callback(drawn);
    return GST_FLOW_OK;
}

void TVideoSink::MeasureLateness(GstBuffer* buffer)
{
    GstBaseSink* base = GST_BASE_SINK(element_);
    // With sync off or no time stamp the average is reset to 0, which AvgSyncOffsetMs then
    // reports.
    if (!gst_base_sink_get_sync(base) || !GST_BUFFER_PTS_IS_VALID(buffer)) {
        avgSyncOffsetUs_.store(0);
        return;
    }
    // A frame shown while paused (a seek, a step) is not due at any time:
    // only frames played are measured.
    GST_OBJECT_LOCK(element_);
    // A pending state change counts as not playing.
    const bool playing = GST_STATE(element_) == GST_STATE_PLAYING && GST_STATE_PENDING(element_) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(element_);
    if (!playing)
        return;
    GstClock* clock = gst_element_get_clock(element_);
    if (!clock)
        return;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    // The segment is the streaming thread's own while it renders.
    const GstClockTime running = gst_segment_to_running_time(&base->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(running) || !GST_CLOCK_TIME_IS_VALID(now))
        return;
    // Lateness in microseconds: clock time minus base time is the running time now, from which the
    // frame's running time is taken. For example, now − base = 2 005 000 000 ns and running = 2
    // 000 000 000 ns give 5000 µs; an early frame gives a negative value.
    const std::int64_t late =
        (std::int64_t(now) - std::int64_t(gst_element_get_base_time(element_)) - std::int64_t(running)) / 1000;
    // An average over about the last eight frames.
    const std::int64_t previous = avgSyncOffsetUs_.load();
    // Each frame moves the average an eighth of the way towards the new value, truncating towards
    // zero: from 0, a lateness of 8000 µs gives 1000.
    avgSyncOffsetUs_.store(previous + (late - previous) / 8);
}

namespace {

// A mapped frame a QImage reads from; released with the last copy of the
// image.
struct TSharedFrame {
    // Mapped read-only in LastFrame and unmapped only by ReleaseSharedFrame.
    GstVideoFrame Frame;
    // The reference that keeps the mapped memory alive.
    GstBuffer* Buffer;
};

// The image's cleanup function: unmaps before dropping the buffer reference, then frees the
// struct.
void ReleaseSharedFrame(void* info)
{
    auto* shared = static_cast<TSharedFrame*>(info);
    gst_video_frame_unmap(&shared->Frame);
    gst_buffer_unref(shared->Buffer);
    delete shared;
}

}  // namespace

QImage TVideoSink::LastFrame(std::int64_t* pts) const
{
    // Until ownership passes to the image, the unique_ptr frees the struct on every early return.
    auto shared = std::make_unique<TSharedFrame>();
    GstVideoInfo info;
    {
        std::lock_guard lock(mutex_);
        // pts is written even when there is no frame, as -1.
        if (pts)
            *pts = lastBuffer_ && GST_BUFFER_PTS_IS_VALID(lastBuffer_) ? std::int64_t(GST_BUFFER_PTS(lastBuffer_)) : -1;
        if (!lastBuffer_)
            return QImage();
        // A reference of its own lets the mapping happen outside the lock while ShowFrame or
        // ClearLastFrame replace lastBuffer_.
        shared->Buffer = gst_buffer_ref(lastBuffer_);
        info = lastInfo_;
    }
    // On failure nothing was mapped, so only the buffer reference is dropped.
    if (!gst_video_frame_map(&shared->Frame, &info, shared->Buffer, GST_MAP_READ)) {
        gst_buffer_unref(shared->Buffer);
        return QImage();
    }
    // BGRx in memory is Format_RGB32 on a little-endian machine. The image
    // reads the buffer itself (read-only: a change makes it copy).
    GstVideoFrame& frame = shared->Frame;
    const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    QImage image(pixels, GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                 qsizetype(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)), QImage::Format_RGB32, ReleaseSharedFrame,
                 shared.get());
    // A null image holds no shared frame, so it is released here.
    if (image.isNull()) {
        ReleaseSharedFrame(shared.release());
        return QImage();
    }
    // From here the image's last copy frees the mapping through ReleaseSharedFrame.
    shared.release();
    return image;
}

bool TVideoSink::HasFrame() const
{
    std::lock_guard lock(mutex_);
    return lastBuffer_ != nullptr;
}

void TVideoSink::ClearLastFrame()
{
    GstBuffer* old;
    {
        std::lock_guard lock(mutex_);
        // Detached under the lock and unreferenced outside it; framesDrawn_ is left unchanged.
        old = lastBuffer_;
        lastBuffer_ = nullptr;
    }
    if (old)
        gst_buffer_unref(old);
}

void TVideoSink::SetSync(bool on)
{
    // Without a clock nothing is late: quality-of-service events would only
    // make the decoder skip frames.
    gst_base_sink_set_sync(GST_BASE_SINK(element_), on ? TRUE : FALSE);
    gst_base_sink_set_qos_enabled(GST_BASE_SINK(element_), on ? TRUE : FALSE);
}

bool TVideoSink::Sync() const
{
    // Reads the base sink's own setting, so a change made on the element directly shows here too.
    return gst_base_sink_get_sync(GST_BASE_SINK(element_)) != FALSE;
}

void TVideoSink::SetOnFramePresented(std::function<void(std::uint64_t)> callback)
{
    // ShowFrame copies this under the same lock, so a frame in progress calls either the old or
    // the new callback.
    std::lock_guard lock(mutex_);
    onFramePresented_ = std::move(callback);
}
