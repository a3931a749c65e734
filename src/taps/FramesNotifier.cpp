#include "taps/FramesNotifier.h"

#include "base/FormatDescriptions.h"
#include "messaging/BVMessages.h"
#include "platform/MediaTypeFromCaps.h"
#include "platform/PipelineGraph.h"
#include "taps/TapGlue.h"
#include "taps/VideoNotifier.h"

#include <limits>

// ---------------------------------------------------------------------------
// GStreamer element

struct FrameliftFramesNotifier {
    GstBaseTransform parent;
    TFramesNotifier* tap;
};

struct FrameliftFramesNotifierClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftFramesNotifier, framelift_frames_notifier, GST_TYPE_BASE_TRANSFORM)

GType FramesNotifierElementGetType()
{
    return framelift_frames_notifier_get_type();
}

namespace {

// Appends `value` in decimal with at least `minDigits` digits.
char16_t* AppendNumber(char16_t* out, std::uint64_t value, int minDigits)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < minDigits)
        digits[n++] = u'0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

}  // namespace

using TFramesNotifierGlue = TTapGlue<FrameliftFramesNotifier, TFramesNotifier>;

static void framelift_frames_notifier_class_init(FrameliftFramesNotifierClass* klass)
{
    TFramesNotifierGlue::InitClass(klass, kFramesNotifierLongName, "Filter/Analyzer/Video",
                                   "Frame positions, awaited positions and the per-frame records of "
                                   "the frames handed to the video sink");
}

static void framelift_frames_notifier_init(FrameliftFramesNotifier* self)
{
    TFramesNotifierGlue::InitInstance(self);
}

// ---------------------------------------------------------------------------
// TFramesNotifier

TFramesNotifier* TFramesNotifier::FromElement(GstElement* element)
{
    return TFramesNotifierGlue::FromElement(element, framelift_frames_notifier_get_type());
}

TFramesNotifier* TFramesNotifier::FromFilter(const TFilterPtr& filter)
{
    return FromElement(TPipelinePlatform::ElementOf(filter));
}

GstElement* TFramesNotifier::CreateElement(const char* name)
{
    return TFramesNotifierGlue::Create(framelift_frames_notifier_get_type(), name);
}

TFramesNotifier::TFramesNotifier(GstElement* element)
    : element_(element)
{
    gst_segment_init(&segment_, GST_FORMAT_TIME);
}

TFramesNotifier::~TFramesNotifier()
{
    std::lock_guard lock(configMutex_);
    if (frameSourceElement_)
        gst_object_unref(frameSourceElement_);
    if (videoSourceElement_)
        gst_object_unref(videoSourceElement_);
}

TMediaTime TFramesNotifier::SnapToFrame(TMediaTime t, TMediaTime frameDuration)
{
    const TMediaTime d = frameDuration < 1 ? 1 : frameDuration;
    TMediaTime position = (t / d) * d;
    // 2 * rest > d, without overflow (|rest| < d).
    const TMediaTime rest = t - position;
    if (rest > d - rest)
        position += d;
    return position;
}

void TFramesNotifier::FormatPositionText(TMediaTime d, TMediaTime t, QString& text)
{
    char16_t buffer[96];
    char16_t* out = buffer;
    if (d <= 0)
        d = kMediaTimePerMillisecond;
    std::uint64_t u;
    if (t < 0) {
        *out++ = u'-';
        u = t == std::numeric_limits<TMediaTime>::min() ? std::uint64_t(std::numeric_limits<TMediaTime>::max())
                                                          : std::uint64_t(-t);
    } else {
        u = std::uint64_t(t);
    }
    const std::uint64_t second = std::uint64_t(kMediaTimePerSecond);
    std::uint64_t s = u / second;
    std::uint64_t r = u % second;
    const std::uint64_t ud = std::uint64_t(d);
    if (second - r < ud / 2) {
        r = 0;
        ++s;
    }
    // Frames: r / d rounded to nearest, ties to even.
    std::uint64_t f = r / ud;
    const std::uint64_t rr = r % ud;
    if (2 * rr > ud || (2 * rr == ud && (f & 1)))
        ++f;
    out = AppendNumber(out, s / 3600, 1);
    *out++ = u':';
    out = AppendNumber(out, (s / 60) % 60, 2);
    *out++ = u':';
    out = AppendNumber(out, s % 60, 2);
    *out++ = u':';
    out = AppendNumber(out, f, 2);
    const qsizetype n = out - buffer;
    if (text.size() != n)
        text.resize(n);
    QChar* dst = text.data();
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = QChar(buffer[i]);
}

void TFramesNotifier::SetTarget(int i, TMediaTime time)
{
    if (i < 0 || i > 1)
        return;
    targets_[std::size_t(i)].time.store(time);
    targets_[std::size_t(i)].armed.store(true);
}

void TFramesNotifier::SetTargetWindow(int i, TTapPort port)
{
    if (i < 0 || i > 1)
        return;
    targets_[std::size_t(i)].window.Set(std::move(port));
}

void TFramesNotifier::DisarmTarget(int i)
{
    if (i < 0 || i > 1)
        return;
    targets_[std::size_t(i)].armed.store(false);
    SkipNothing();
}

bool TFramesNotifier::TargetArmed(int i) const
{
    return i >= 0 && i <= 1 && targets_[std::size_t(i)].armed.load();
}

TMediaTime TFramesNotifier::Target(int i) const
{
    return i >= 0 && i <= 1 ? targets_[std::size_t(i)].time.load() : 0;
}

void TFramesNotifier::SetHoldText(const QString& text)
{
    std::lock_guard lock(configMutex_);
    holdText_ = text;
    holding_.store(!text.isEmpty());
}

QString TFramesNotifier::HoldText() const
{
    std::lock_guard lock(configMutex_);
    return holdText_;
}

void TFramesNotifier::SetSource(GstElement*& slot, TVideoNotifier* source)
{
    GstElement* element = source ? source->Element() : nullptr;
    GstElement* old = nullptr;
    {
        std::lock_guard lock(configMutex_);
        if (slot == element)
            return;
        old = slot;
        slot = element ? GST_ELEMENT(gst_object_ref(element)) : nullptr;
    }
    if (old)
        gst_object_unref(old);
}

void TFramesNotifier::SetFrameDataSource(TVideoNotifier* source)
{
    if (TVideoNotifier* old = FrameDataSource(); old && old != source)
        old->SetDateCodeRelayed(false);
    SetSource(frameSourceElement_, source);
    if (source)
        source->SetDateCodeRelayed(true);
}

void TFramesNotifier::SetVideoDataSource(TVideoNotifier* source)
{
    SetSource(videoSourceElement_, source);
}

TVideoNotifier* TFramesNotifier::FrameDataSource() const
{
    std::lock_guard lock(configMutex_);
    return TVideoNotifier::FromElement(frameSourceElement_);
}

TVideoNotifier* TFramesNotifier::VideoDataSource() const
{
    std::lock_guard lock(configMutex_);
    return TVideoNotifier::FromElement(videoSourceElement_);
}

QString TFramesNotifier::LastPositionText() const
{
    std::lock_guard lock(stateMutex_);
    return lastTextSlot_ < 0 ? QString() : history_[std::size_t(lastTextSlot_)];
}

TVideoData TFramesNotifier::VideoData() const
{
    std::lock_guard lock(stateMutex_);
    return videoData_;
}

const QString* TFramesNotifier::HistorySlot(int i) const
{
    return i >= 0 && i < kPositionHistorySize ? &history_[std::size_t(i)] : nullptr;
}

// --- Streaming thread ---

void TFramesNotifier::StartStreaming()
{
    std::lock_guard lock(stateMutex_);
    firstSample_ = true;
    restarted_ = true;
    lastTextSlot_ = -1;
    streamEnded_.store(false);
    framePassed_.store(false);
}

void TFramesNotifier::Flushed()
{
    std::lock_guard lock(stateMutex_);
    restarted_ = true;
    streamEnded_.store(false);
    framePassed_.store(false);
}

bool TFramesNotifier::SetMediaType(const GstCaps* caps)
{
    TMediaType mt;
    MediaTypeFromCaps(caps, mt);
    TMediaTime duration;
    {
        std::lock_guard lock(stateMutex_);
        videoData_ = DescribeVideoMediaType(mt);
        if (videoData_.FrameDuration == 0)
            videoData_.FrameDuration = 100000;  // 10 ms
        duration = videoData_.FrameDuration;
    }
    navManWindow_.Send(BVM_FrameDuration, TapLow32(duration), 0, &stopping_, &givenUpSends_);
    return true;
}

void TFramesNotifier::SkipUnreferencedBefore(TMediaTime time)
{
    const TMediaTime d = std::max<TMediaTime>(frameDuration_.load(), 1);
    TMediaTime pts;
    {
        // The inverse of the position a frame's time stamp gives, half a
        // frame before: the target's own picture always passes.
        std::lock_guard lock(stateMutex_);
        if (segment_.format != GST_FORMAT_TIME)
            return;
        pts = (time - segmentStart_ + baseTime_) * 100 + segmentBegin_ - d * 50;
    }
    std::lock_guard lock(configMutex_);
    if (TVideoNotifier* source = TVideoNotifier::FromElement(videoSourceElement_); source && pts > 0)
        source->DropUnreferencedBefore(GstClockTime(pts));
}

void TFramesNotifier::SkipNothing()
{
    std::lock_guard lock(configMutex_);
    if (TVideoNotifier* source = TVideoNotifier::FromElement(videoSourceElement_))
        source->KeepAllSamples();
}

void TFramesNotifier::NewSegment(const GstSegment& segment)
{
    std::lock_guard lock(stateMutex_);
    newSegment_ = true;
    segment_ = segment;
    // The positions keep one time line, set by the segment that begins the
    // first run of frames (or a run from stream time 0): every frame is
    // judged by its own time stamp on it. A demuxer may send a further
    // segment while the frames flow (Matroska does, once it has read its
    // first clusters, with another start than the first one's), and may map
    // its first segment's start to stream time 0 where its first frame
    // begins (Matroska does when the video starts a little after 0) but a
    // seek's segment to its own time stamps: taking a later segment's time
    // line would shift the positions, so that the frame before a seek's
    // target would take the target's position.
    if (restarted_) {
        if (segment.time == 0)
            firstSample_ = true;
        if (firstSample_) {
            segmentStart_ = static_cast<TMediaTime>(segment.time / 100);
            segmentBegin_ = segment.format == GST_FORMAT_TIME ? static_cast<TMediaTime>(segment.start) : 0;
        }
    }
    restarted_ = false;
}

void TFramesNotifier::ForwardRecords(GstClockTime pts, GstClockTime tolerance, bool newSegment, bool firstSample,
                                     GstClockTime bufferPts)
{
    GstElement* frameElement;
    GstElement* videoElement;
    {
        std::lock_guard lock(configMutex_);
        frameElement = frameSourceElement_ ? GST_ELEMENT(gst_object_ref(frameSourceElement_)) : nullptr;
        videoElement = videoSourceElement_ ? GST_ELEMENT(gst_object_ref(videoSourceElement_)) : nullptr;
    }

    if (TVideoNotifier* source = TVideoNotifier::FromElement(frameElement); source && source->KeepFrameData()) {
        int slot;
        {
            std::lock_guard lock(stateMutex_);
            const int expected = newSegment ? source->SegmentFrameSlot() : NextTapRingIndex(frameReadIndex_);
            slot = source->MatchFrameSlot(expected, pts, tolerance);
            if (slot)
                frameReadIndex_ = slot;
        }
        if (slot) {
            if (const TTapPort port = source->GraphManWindow())
                port->PostMessage(BVM_FrameData, 0, reinterpret_cast<intptr_t>(source->FrameSlot(slot)));
            source->SendDateCodeOf(slot, GST_CLOCK_TIME_IS_VALID(bufferPts) ? std::int64_t(bufferPts) : -1, &stopping_,
                                   &givenUpSends_);
        }
    }

    if (TVideoNotifier* source = TVideoNotifier::FromElement(videoElement); source && source->NotifyVideoData()) {
        int slot;
        bool changed = false;
        {
            std::lock_guard lock(stateMutex_);
            const int expected = newSegment ? source->SegmentVideoSlot() : NextTapRingIndex(videoReadIndex_);
            slot = source->MatchVideoSlot(expected, pts, tolerance);
            if (slot) {
                videoReadIndex_ = slot;
                if (passSamples_.load())
                    changed = source->TakeVideoSlotIfChanged(slot, lastVideoData_, firstSample);
            }
        }
        if (changed) {
            if (const TTapPort port = source->VideoManWindow()) {
                const intptr_t address = reinterpret_cast<intptr_t>(source->VideoSlot(slot));
                port->PostMessage(BVM_FrameFormat, 4, address);
                port->PostMessage(BVM_FrameFormat, 2, address);
            }
        }
    }

    if (frameElement)
        gst_object_unref(frameElement);
    if (videoElement)
        gst_object_unref(videoElement);
}

GstFlowReturn TFramesNotifier::Transform(GstBuffer* buffer)
{
    const TMediaTime rawDuration = frameDuration_.load();
    const TMediaTime d = rawDuration < 1 ? 1 : rawDuration;
    const GstClockTime frameNs = GstClockTime(d) * 100;
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    {
        // A decoder clips the frame that straddles the segment's start: its
        // time stamp becomes the segment's start and its duration shrinks,
        // its end stays. Its own start is then its end minus one frame.
        std::lock_guard lock(stateMutex_);
        const GstClockTime duration = GST_BUFFER_DURATION(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(duration) && segment_.rate > 0
            && pts == segment_.start && duration < frameNs && pts + duration >= frameNs)
            pts = pts + duration - frameNs;
    }

    bool temporal = true;
    {
        // Without a source the position always comes from the time stamp.
        std::lock_guard lock(configMutex_);
        if (TVideoNotifier* source = TVideoNotifier::FromElement(videoSourceElement_))
            temporal = source->TemporalCompression();
    }

    bool newSegment;
    bool firstSample;
    TMediaTime position;
    {
        std::lock_guard lock(stateMutex_);
        newSegment = newSegment_;
        firstSample = firstSample_;
        const bool timed = segment_.format == GST_FORMAT_TIME;
        const bool hasStart = GST_CLOCK_TIME_IS_VALID(pts);
        // Sample time relative to the segment's start, as a media time; a
        // sample without a time stamp counts as starting the segment.
        const TMediaTime segmentBegin = timed ? segmentBegin_ : 0;
        const TMediaTime start = hasStart ? (static_cast<TMediaTime>(pts) - segmentBegin) / 100 : 0;
        sampleCount_.fetch_add(1);
        if (firstSample)
            baseTime_ = start;
        const TMediaTime t = start + (timed ? segmentStart_ : 0) - baseTime_;
        position = position_.load();
        if (!newSegment && !hasStart) {
            position += d;
        } else if (!newSegment && !temporal) {
            // One frame duration per frame, which absorbs time-stamp jitter;
            // but a time stamp three quarters of a frame or more away means
            // frames were dropped on the way (a decoder keeping up with the
            // clock): the time stamp then tells where the stream stands.
            position += d;
            const TMediaTime drift = t - position;
            if (hasStart && (drift >= d - d / 4 || -drift >= d - d / 4))
                position = SnapToFrame(t, d);
        } else {
            position = SnapToFrame(t, d);
        }
        position_.store(position);
    }

    for (TTarget& target : targets_) {
        if (!target.armed.load())
            continue;
        const TMediaTime time = target.time.load();
        if (position >= time - d / 2) {
            // The frame of the target takes the target's own time; a later
            // frame (the target's was missing) keeps its own.
            if (temporal && position <= time + d / 2) {
                position = time;
                position_.store(position);
            }
            target.armed.store(false);
            SkipNothing();
            if (!target.window.Send(BVM_SeekReached, TapLow32(time), TapLow32(position), &stopping_, &givenUpSends_)
                && stopping_.load() && target.window.IsSet() && target.time.load() == time) {
                // Given up because of a stop or a flush: the target stays
                // awaited, so that its window still hears of it.
                target.armed.store(true);
            }
        }
    }

    // The record of this frame: the one whose sample carried this time stamp.
    ForwardRecords(pts, (frameNs - 1) / 2, newSegment, firstSample, GST_BUFFER_PTS(buffer));

    int slot;
    bool changed;
    {
        std::lock_guard lock(stateMutex_);
        historyIndex_ = (historyIndex_ + 1) % kPositionHistorySize;
        slot = historyIndex_;
        QString& text = history_[std::size_t(slot)];
        FormatPositionText(rawDuration, position, text);
        changed = lastTextSlot_ < 0 || text != history_[std::size_t(lastTextSlot_)];
    }
    if (notifyPosition_.load()) {
        const intptr_t address = reinterpret_cast<intptr_t>(&history_[std::size_t(slot)]);
        // lParam: the frame's time stamp as it leaves (ns), -1 without one.
        const intptr_t framePts = GST_BUFFER_PTS_IS_VALID(buffer) ? intptr_t(GST_BUFFER_PTS(buffer)) : -1;
        if (changed)
            videoManWindow_.Send(BVM_PositionText, address, framePts, &stopping_, &givenUpSends_);
        navManWindow_.Send(BVM_NavPosition, address, 0, &stopping_, &givenUpSends_);
    }

    bool hold = !passSamples_.load();
    {
        std::lock_guard lock(stateMutex_);
        lastTextSlot_ = slot;
        newSegment_ = false;
        firstSample_ = false;
        if (!hold && holding_.load()) {
            std::lock_guard config(configMutex_);
            hold = !holdText_.isEmpty() && holdText_ != history_[std::size_t(slot)];
        }
    }
    if (hold)
        return GST_BASE_TRANSFORM_FLOW_DROPPED;
    framePassed_.store(true);
    return GST_FLOW_OK;
}

bool TFramesNotifier::StepSink(unsigned frames)
{
    if (frames == 0)
        return false;
    // The sink downstream, past the converters the graph placed before it.
    GstElement* element = GST_ELEMENT(gst_object_ref(element_));
    for (int hops = 0; element && !GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) && hops < 8; ++hops) {
        GstPad* src = gst_element_get_static_pad(element, "src");
        GstPad* peer = src ? gst_pad_get_peer(src) : nullptr;
        gst_object_unref(element);
        element = peer ? gst_pad_get_parent_element(peer) : nullptr;
        if (peer)
            gst_object_unref(peer);
        if (src)
            gst_object_unref(src);
    }
    if (!element)
        return false;
    // A flushing step of buffers: the sink drops the frame it holds and
    // pauses again on the next ones, at the normal rate.
    const bool ok = GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK)
                    && gst_element_send_event(element, gst_event_new_step(GST_FORMAT_BUFFERS, frames, 1.0, TRUE, FALSE));
    gst_object_unref(element);
    return ok;
}
