/*
 * Runs an in-place GStreamer transform element whose two per-buffer callbacks forward to the
 * TVideoNotifier kept for each instance. For each buffer, PrepareOutputBuffer first decides
 * whether the sample must be writable and stores that choice in writeSample_. TransformIp then
 * calls Transform, which may drop an unreferenced H.264 picture and then analyses MPEG-2 or DV
 * content into curFrame_ and curVideo_. Transform also numbers the frame, tracks key-frame
 * distances, stores records in the rings and sends date-code records. User-interface calls and the
 * streaming thread share state through atomics and mutex_, which is released before any Send.
 * SetMediaType must run before samples arrive, because it chooses the analysis.
 */
#include "taps/VideoNotifier.h"

#include "base/FormatDescriptions.h"
#include "messaging/BVMessages.h"
#include "platform/PipelineGraph.h"
#include "taps/H264Pictures.h"
#include "taps/TapGlue.h"

#include <cstring>

// ---------------------------------------------------------------------------
// GStreamer element

struct FrameliftVideoNotifier {
    // GObject requires the parent instance to be the first member, so casts between this struct
    // and GstBaseTransform work.
    GstBaseTransform parent;
    TVideoNotifier* tap;
};

struct FrameliftVideoNotifierClass {
    GstBaseTransformClass parent_class;
};

// Generates framelift_video_notifier_get_type, with GstBaseTransform as parent; it needs the
// class_init and init functions defined below.
G_DEFINE_TYPE(FrameliftVideoNotifier, framelift_video_notifier, GST_TYPE_BASE_TRANSFORM)

GType VideoNotifierElementGetType()
{
    return framelift_video_notifier_get_type();
}

namespace {

// The DSF bytes of the first ten sequences all agree: the DV analysis then
// leaves the frame as it is.
bool DSFBytesAgree(const std::uint8_t* data, std::size_t size)
{
    // Compares byte 3 of each of the first ten whole sequences with that of sequence 0. For
    // example, a frame of 12 sequences gives n = 10 and checks k = 1..9. A frame shorter than two
    // sequences leaves the loop empty and counts as agreeing.
    const std::size_t n = std::min<std::size_t>(10, size / DVSequenceSize);
    for (std::size_t k = 1; k < n; ++k) {
        if (data[k * DVSequenceSize + 3] != data[3])
            return false;
    }
    return true;
}

bool AnyMemoryReadOnly(GstBuffer* buffer)
{
    // One read-only memory block is enough to need a writable sample, because rewriting DSF bytes
    // maps the buffer for writing.
    const guint n = gst_buffer_n_memory(buffer);
    for (guint i = 0; i < n; ++i) {
        if (GST_MEMORY_IS_READONLY(gst_buffer_peek_memory(buffer, i)))
            return true;
    }
    return false;
}

}  // namespace

using TVideoNotifierGlue = TTapGlue<FrameliftVideoNotifier, TVideoNotifier>;

// DV frames may be rewritten in place: the sample is made writable first
// when the tap asks for it.
struct TVideoNotifierWriteGlue {
    // Runs before TransformIp for the same buffer on the streaming thread. The decision is kept in
    // writeSample_, so TransformIp maps the buffer in the matching mode.
    static GstFlowReturn PrepareOutputBuffer(GstBaseTransform* trans, GstBuffer* input, GstBuffer** output)
    {
        TsanHandOffAcquire(trans);
        TsanHandOffAcquire(input);
        TVideoNotifier* tap = TVideoNotifierGlue::Of(trans);
        const bool write = tap->NeedsWritableSample(input);
        tap->writeSample_.store(write);
        // A buffer with more than one reference can't be changed in place, so a copy is handed on
        // instead of the input.
        if (write && !gst_buffer_is_writable(input)) {
            // Shares the memory; mapping it for writing copies what is shared.
            *output = gst_buffer_copy(input);
            // A failed copy ends the stream with an error rather than passing on a sample that
            // can't be rewritten.
            if (*output == nullptr)
                return GST_FLOW_ERROR;
        } else {
            *output = input;
        }
        return GST_FLOW_OK;
    }

    // Reads the flag that PrepareOutputBuffer stored for this very buffer; the two calls are not
    // interleaved with other buffers.
    static GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buffer)
    {
        TsanHandOffAcquire(trans);
        TsanHandOffAcquire(buffer);
        TVideoNotifier* tap = TVideoNotifierGlue::Of(trans);
        return tap->Transform(buffer, tap->writeSample_.load());
    }
};

// Besides the metadata set by the glue, two virtual functions are replaced, so the writable
// decision is this element's own rather than the base class default.
static void framelift_video_notifier_class_init(FrameliftVideoNotifierClass* klass)
{
    TVideoNotifierGlue::InitClass(klass, kVideoNotifierLongName, "Filter/Analyzer/Video",
                                  "Numbers the compressed video samples, reads their DV codes and "
                                  "hands per-frame records to the managers");
    GstBaseTransformClass* transClass = GST_BASE_TRANSFORM_CLASS(klass);
    transClass->prepare_output_buffer = TVideoNotifierWriteGlue::PrepareOutputBuffer;
    transClass->transform_ip = TVideoNotifierWriteGlue::TransformIp;
}

static void framelift_video_notifier_init(FrameliftVideoNotifier* self)
{
    TVideoNotifierGlue::InitInstance(self);
}

// ---------------------------------------------------------------------------
// TVideoNotifier

TVideoNotifier* TVideoNotifier::FromElement(GstElement* element)
{
    return TVideoNotifierGlue::FromElement(element, framelift_video_notifier_get_type());
}

TVideoNotifier* TVideoNotifier::FromFilter(const TFilterPtr& filter)
{
    return FromElement(TPipelinePlatform::ElementOf(filter));
}

GstElement* TVideoNotifier::CreateElement(const char* name)
{
    return TVideoNotifierGlue::Create(framelift_video_notifier_get_type(), name);
}

// Seeds the date and time texts with the DV analysis placeholders, and makes the previous record
// equal to the current one.
TVideoNotifier::TVideoNotifier(GstElement* element)
    : element_(element)
{
    std::lock_guard lock(mutex_);
    curFrame_.DateText = dv_.NoDatecodeText;
    curFrame_.TimeCodeText = dv_.NoTimecodeText;
    prevFrame_ = curFrame_;
}

TVideoNotifier::~TVideoNotifier() = default;

// Repeats the body of ResetCounters instead of calling it: mutex_ is a plain std::mutex, and
// taking it again on the same thread would deadlock. Neither reset changes active_,
// notifyDateCode_, notifyFrameDuration_ or the drop limit.
void TVideoNotifier::ResetState()
{
    std::lock_guard lock(mutex_);
    curFrame_.DateValid = 0;
    curFrame_.TimeCodeValid = 0;
    curFrame_.DateText = dv_.NoDatecodeText;
    curFrame_.TimeCodeText = dv_.NoTimecodeText;
    curFrame_.FrameNumber = 0;
    curFrame_.AudioFormatName.clear();
    curVideo_.CodecName.clear();
    dv_.DateFormat = QStringLiteral("ddddd - tt");
    notifyVideoData_.store(false);
    keepFrameData_.store(false);
    frameRing_.Reset();
    // Cleared together with the rings, so SetNotifyDateCode can't read a stale frame slot.
    shownFrameSlot_ = 0;
    videoRing_.Reset();
    dateCodeRing_.Reset();
    segmentFrameSlot_ = 0;
    segmentVideoSlot_ = 0;
    lastFrameDuration_ = 0;
}

void TVideoNotifier::ResetCounters()
{
    std::lock_guard lock(mutex_);
    frameRing_.Reset();
    shownFrameSlot_ = 0;
    videoRing_.Reset();
    dateCodeRing_.Reset();
    segmentFrameSlot_ = 0;
    segmentVideoSlot_ = 0;
    lastFrameDuration_ = 0;
}

void TVideoNotifier::SetVideoManWindow(TTapPort port)
{
    videoManWindow_.Set(std::move(port));
}

void TVideoNotifier::SetGraphManWindow(TTapPort port)
{
    graphManWindow_.Set(std::move(port));
}

void TVideoNotifier::SetNotifyVideoData(bool on)
{
    // Turning either flag on or off sets active_; nothing in this file clears it again.
    notifyVideoData_.store(on);
    active_.store(true);
}

void TVideoNotifier::SetKeepFrameData(bool on)
{
    keepFrameData_.store(on);
    active_.store(true);
}

// The port is set before the flag is raised, so a sample that sees the flag posts to the new
// window.
void TVideoNotifier::SetNotifyFrameDuration(TTapPort navManWindow)
{
    navManWindow_.Set(std::move(navManWindow));
    notifyFrameDuration_.store(true);
}

void TVideoNotifier::StopNotifyFrameDuration()
{
    notifyFrameDuration_.store(false);
}

void TVideoNotifier::SetDateCodeWindow(TTapPort port)
{
    dateCodeWindow_.Set(std::move(port));
}

// Builds one record under the lock, then sends it after releasing the lock, because mutex_ is
// never held during a send. For example, when relayed with shownFrameSlot_ = 5, the record is
// copied from frame slot 5 with FramePts -1; otherwise it is copied from curFrame_.
void TVideoNotifier::SetNotifyDateCode(bool on)
{
    notifyDateCode_.store(on);
    int slot;
    {
        std::lock_guard lock(mutex_);
        // Relayed: the record of the frame on screen, not of the one that
        // passed here last.
        slot = DateCodeRelayed() && shownFrameSlot_ ? WriteDateCodeFromFrameLocked(shownFrameSlot_, -1)
                                                     : WriteDateCodeLocked();
    }
    // The window receives the address of the ring slot, not a copy; the element's own stopping_
    // flag lets the send give up.
    dateCodeWindow_.Send(BVM_DVDatecode, reinterpret_cast<intptr_t>(DateCodeSlot(slot)), 0, &stopping_, &givenUpSends_);
}

// Caller holds mutex_ and passes a valid frame slot. Each call advances the date-code ring, so
// successive records never share a slot until the ring wraps.
int TVideoNotifier::WriteDateCodeFromFrameLocked(int frameSlot, std::int64_t framePts)
{
    const TframeData& frame = frameRing_.Slot(frameSlot);
    const int slot = dateCodeRing_.Advance();
    TDateCodeRecord& r = dateCodeRing_.Slot(slot);
    r.DateValid = frame.DateValid;
    r.TimeCodeValid = frame.TimeCodeValid;
    r.RecDate = frame.RecDate;
    r.TimeCodeText = frame.TimeCodeText;
    r.FramePts = framePts;
    return slot;
}

// Called by the presenting frame notifier on its own thread. The slot is remembered even while
// date codes are off, so a later SetNotifyDateCode can resend the record of the frame on screen.
void TVideoNotifier::SendDateCodeOf(int frameSlot, std::int64_t framePts, const std::atomic<bool>* stopping,
                                    std::atomic<std::uint64_t>* givenUp)
{
    if (!TTapRing<TframeData>::ValidIndex(frameSlot))
        return;
    int slot;
    {
        std::lock_guard lock(mutex_);
        shownFrameSlot_ = frameSlot;
        if (!notifyDateCode_.load())
            return;
        slot = WriteDateCodeFromFrameLocked(frameSlot, framePts);
    }
    dateCodeWindow_.Send(BVM_DVDatecode, reinterpret_cast<intptr_t>(DateCodeSlot(slot)), 0, stopping, givenUp);
}

void TVideoNotifier::SetDateFormat(const QString& pattern)
{
    std::lock_guard lock(mutex_);
    dv_.DateFormat = pattern;
}

QString TVideoNotifier::DateFormat() const
{
    std::lock_guard lock(mutex_);
    return dv_.DateFormat;
}

void TVideoNotifier::SetFromDVDevice(bool on)
{
    std::lock_guard lock(mutex_);
    dv_.FromDVDevice = on;
}

bool TVideoNotifier::FromDVDevice() const
{
    std::lock_guard lock(mutex_);
    return dv_.FromDVDevice;
}

// Holds only the low 32 bits of the last posted duration.
std::int32_t TVideoNotifier::LastFrameDuration() const
{
    std::lock_guard lock(mutex_);
    return lastFrameDuration_;
}

TTapConnectionTypes TVideoNotifier::ConnectionTypes() const
{
    std::lock_guard lock(mutex_);
    return connection_;
}

TframeData TVideoNotifier::CurrentFrame() const
{
    std::lock_guard lock(mutex_);
    return curFrame_;
}

TVideoData TVideoNotifier::CurrentVideo() const
{
    std::lock_guard lock(mutex_);
    return curVideo_;
}

int TVideoNotifier::FrameRingIndex() const
{
    std::lock_guard lock(mutex_);
    return frameRing_.Index();
}

int TVideoNotifier::VideoRingIndex() const
{
    std::lock_guard lock(mutex_);
    return videoRing_.Index();
}

int TVideoNotifier::DateCodeRingIndex() const
{
    std::lock_guard lock(mutex_);
    return dateCodeRing_.Index();
}

int TVideoNotifier::SegmentFrameSlot() const
{
    std::lock_guard lock(mutex_);
    return segmentFrameSlot_;
}

int TVideoNotifier::SegmentVideoSlot() const
{
    std::lock_guard lock(mutex_);
    return segmentVideoSlot_;
}

// Unlike FrameSlotCopy, this takes no lock; an index outside the ring yields null.
const TframeData* TVideoNotifier::FrameSlot(int i) const
{
    return TTapRing<TframeData>::ValidIndex(i) ? &frameRing_.Slot(i) : nullptr;
}

const TVideoData* TVideoNotifier::VideoSlot(int i) const
{
    return TTapRing<TVideoData>::ValidIndex(i) ? &videoRing_.Slot(i) : nullptr;
}

const TDateCodeRecord* TVideoNotifier::DateCodeSlot(int i) const
{
    return TTapRing<TDateCodeRecord>::ValidIndex(i) ? &dateCodeRing_.Slot(i) : nullptr;
}

TframeData TVideoNotifier::FrameSlotCopy(int i) const
{
    std::lock_guard lock(mutex_);
    return frameRing_.Slot(i);
}

TVideoData TVideoNotifier::VideoSlotCopy(int i) const
{
    std::lock_guard lock(mutex_);
    return videoRing_.Slot(i);
}

// Returns 0 before the first write. Otherwise it returns the slot whose stamp matches, falling
// back to `expected` when valid, else to the newest slot. For example, with the write index at 7,
// expected 0 and no matching stamp, it returns 7.
int TVideoNotifier::MatchFrameSlot(int expected, GstClockTime pts, GstClockTime tolerance) const
{
    std::lock_guard lock(mutex_);
    if (frameRing_.Index() == 0)
        return 0;
    const int found = frameRing_.Find(expected, pts, tolerance);
    if (found)
        return found;
    return TTapRing<TframeData>::ValidIndex(expected) ? expected : frameRing_.Index();
}

int TVideoNotifier::MatchVideoSlot(int expected, GstClockTime pts, GstClockTime tolerance) const
{
    std::lock_guard lock(mutex_);
    if (videoRing_.Index() == 0)
        return 0;
    const int found = videoRing_.Find(expected, pts, tolerance);
    if (found)
        return found;
    return TTapRing<TVideoData>::ValidIndex(expected) ? expected : videoRing_.Index();
}

// Compares and copies under one lock, so `last` never mixes fields of two different samples.
bool TVideoNotifier::TakeVideoSlotIfChanged(int i, TVideoData& last, bool force) const
{
    std::lock_guard lock(mutex_);
    if (!TTapRing<TVideoData>::ValidIndex(i))
        return false;
    const TVideoData& slot = videoRing_.Slot(i);
    if (!force && SameVideoFormat(slot, last))
        return false;
    last = slot;
    return true;
}

// --- Streaming thread ---

void TVideoNotifier::StartStreaming()
{
    std::lock_guard lock(mutex_);
    // Transform numbers each sample as previous + 1, so -1 makes the first one 0. A FirstRecDate
    // of 0 means no recording date has been seen yet.
    curFrame_.FrameNumber = -1;  // the first sample becomes frame 0
    curFrame_.FirstRecDate = 0.0;
    // Makes the first Transform post the frame duration once.
    firstSample_ = true;
}

bool TVideoNotifier::CheckInputType(const GstCaps* caps) const
{
    std::lock_guard lock(mutex_);
    return connection_.AcceptsCaps(caps);
}

namespace {

// The NAL length size of H.264 in whole access units (0: start codes), or
// -1 for any other stream.
int H264NalLength(const GstCaps* caps)
{
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (!s || !gst_structure_has_name(s, "video/x-h264"))
        return -1;
    const char* alignment = gst_structure_get_string(s, "alignment");
    const char* form = gst_structure_get_string(s, "stream-format");
    if (!alignment || std::strcmp(alignment, "au") != 0 || !form)
        return -1;
    if (std::strcmp(form, "byte-stream") == 0)
        return 0;
    if (std::strcmp(form, "avc") != 0 && std::strcmp(form, "avc3") != 0)
        return -1;
    const GValue* value = gst_structure_get_value(s, "codec_data");
    GstBuffer* data = value && G_VALUE_HOLDS(value, GST_TYPE_BUFFER) ? gst_value_get_buffer(value) : nullptr;
    GstMapInfo map;
    if (!data || !gst_buffer_map(data, &map, GST_MAP_READ))
        return -1;
    const int length = AvcNalLengthSize(map.data, map.size);
    gst_buffer_unmap(data, &map);
    return length > 0 ? length : -1;
}

}  // namespace

// When connection_ refuses the caps, the analysis and NAL length stay as they were and false is
// returned.
bool TVideoNotifier::SetMediaType(const GstCaps* caps)
{
    TMediaType mt;
    std::lock_guard lock(mutex_);
    if (!connection_.TakeCaps(caps, mt))
        return false;
    ApplyMediaTypeLocked(mt);
    h264NalLength_ = H264NalLength(caps);
    return true;
}

void TVideoNotifier::DropUnreferencedBefore(GstClockTime pts)
{
    dropBefore_.store(pts);
}

// Called from Transform with mutex_ held, which guards untimedSample_ and h264NalLength_. One
// sample without a time stamp turns dropping off for good, since nothing here clears the flag;
// that sample itself is kept too. Header-flagged samples are never parsed or dropped. Example:
// limit 10 s, pts 9 s and NAL length 4 lead to parsing, and an unreferenced picture is counted and
// dropped. A pts of 10 s is kept.
bool TVideoNotifier::DropsSample(GstBuffer* buffer)
{
    const GstClockTime before = dropBefore_.load();
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts))
        untimedSample_ = true;
    // A decoder times pictures without a stamp of their own by counting
    // them: none may go missing then.
    if (!GST_CLOCK_TIME_IS_VALID(before) || untimedSample_ || h264NalLength_ < 0 || pts >= before
        || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER))
        return false;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool drop = IsUnreferencedH264Picture(map.data, map.size, h264NalLength_);
    gst_buffer_unmap(buffer, &map);
    if (drop)
        droppedSamples_.fetch_add(1);
    return drop;
}

// The format and subtype pair picks the analysis. For example, VideoInfo with dvsd gives DVVideo,
// while DvInfo with any subtype gives DVInterleaved. Any other stream, H.264 included, is only
// numbered and stored.
void TVideoNotifier::ApplyMediaTypeLocked(const TMediaType& mt)
{
    const TGuid format = connection_.Format();
    const TGuid sub = connection_.Sub();
    if (format == FORMAT_MPEG2Video && sub == MEDIASUBTYPE_MPEG2_VIDEO)
        analysis_ = TAnalysis::Mpeg2;
    else if ((format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2)
             && (sub == MEDIASUBTYPE_dvsd || sub == MEDIASUBTYPE_dvcp))
        analysis_ = TAnalysis::DVVideo;
    else if (format == FORMAT_DvInfo)
        analysis_ = TAnalysis::DVInterleaved;
    else
        analysis_ = TAnalysis::None;

    temporalCompression_.store(mt.bTemporalCompression);
    curVideo_ = DescribeVideoMediaType(mt);
    // For DV with a full DvInfo block, the system and aspect stay unknown until the first frame
    // has been analysed.
    if (mt.formattype == FORMAT_DvInfo && mt.cbFormat() >= kDvInfoSize && notifyVideoData_.load()) {
        curFrame_.DVSystem = DVSystemUnknown;
        curVideo_.AspectKind = kAspectNone;  // until the first frame is analysed
    }
    if (curVideo_.Valid && (notifyVideoData_.load() || keepFrameData_.load()))
        NotifyFrameDurationIfChangedLocked();
}

void TVideoNotifier::MarkNewSegment()
{
    std::lock_guard lock(mutex_);
    newSegment_ = true;
}

// Posts only on change. Example: a duration of 400000 is posted once and stored, and the next call
// with 400000 returns early.
void TVideoNotifier::NotifyFrameDurationIfChangedLocked()
{
    if (!notifyFrameDuration_.load())
        return;
    if (curVideo_.FrameDuration == static_cast<std::int64_t>(lastFrameDuration_))
        return;
    navManWindow_.Post(BVM_FrameDuration, TapLow32(curVideo_.FrameDuration), 0);
    lastFrameDuration_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(curVideo_.FrameDuration));
}

void TVideoNotifier::AnalyseMpeg2SampleLocked(const std::uint8_t* data, std::size_t size)
{
    // Only samples that start with a sequence header update the video record; other samples leave
    // it as it was.
    if (!MpegSequenceHeader::IsSequenceHeader(data, size))
        return;
    curVideo_.Width = MpegSequenceHeader::HorizontalSize(data);
    curVideo_.Height = MpegSequenceHeader::VerticalSize(data);
    curVideo_.AspectKind = MpegSequenceHeader::AspectKind(data);
    curVideo_.FrameRate = MpegSequenceHeader::FrameRate(data);
    switch (curVideo_.AspectKind) {
    case kAspect4x3:
        curVideo_.CodecText = QStringLiteral("MPEG2 (4x3)");
        break;
    case kAspect16x9:
        curVideo_.CodecText = QStringLiteral("MPEG2 (16x9)");
        break;
    default:
        curVideo_.CodecText = QStringLiteral("MPEG2");
        break;
    }
}

// Copies the current record; FramePts is -1 because the time at the renderer is not known here.
int TVideoNotifier::WriteDateCodeLocked()
{
    const int slot = dateCodeRing_.Advance();
    TDateCodeRecord& r = dateCodeRing_.Slot(slot);
    r.DateValid = curFrame_.DateValid;
    r.TimeCodeValid = curFrame_.TimeCodeValid;
    r.RecDate = curFrame_.RecDate;
    r.TimeCodeText = curFrame_.TimeCodeText;
    r.FramePts = -1;
    return slot;
}

bool TVideoNotifier::CarriesDVCodes() const
{
    std::lock_guard lock(mutex_);
    return analysis_ == TAnalysis::DVVideo || analysis_ == TAnalysis::DVInterleaved;
}

// Asks for a writable sample only for active DV streams. Read-only memory answers yes without
// reading the data, and a failed read map answers no, leaving the sample read-only.
bool TVideoNotifier::NeedsWritableSample(GstBuffer* buffer) const
{
    if (!active_.load())
        return false;
    TAnalysis analysis;
    {
        std::lock_guard lock(mutex_);
        analysis = analysis_;
    }
    if (analysis != TAnalysis::DVVideo && analysis != TAnalysis::DVInterleaved)
        return false;
    if (AnyMemoryReadOnly(buffer))
        return true;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool agree = DSFBytesAgree(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return !agree;
}

GstFlowReturn TVideoNotifier::Transform(GstBuffer* buffer, bool writable)
{
    {
        std::lock_guard lock(mutex_);
        // The drop check comes before the active_ test, so dropping works even when no
        // notification is configured.
        if (DropsSample(buffer))
            return GST_BASE_TRANSFORM_FLOW_DROPPED;
    }
    if (!active_.load())
        return GST_FLOW_OK;

    GstMapInfo map;
    bool mapped = false;
    int dateSlot = 0;
    {
        std::lock_guard lock(mutex_);
        if (firstSample_)
            NotifyFrameDurationIfChangedLocked();
        // A new media type reaches SetMediaType through the caps event.

        prevFrame_ = curFrame_;
        // The snapshots are taken before analysis, so the change check below compares this sample
        // with the previous one.
        prevVideo_ = curVideo_;

        if (analysis_ != TAnalysis::None) {
            // When mapping fails, the sample is not analysed but is still numbered and stored.
            mapped = gst_buffer_map(buffer, &map, writable ? GST_MAP_READWRITE : GST_MAP_READ);
            if (mapped) {
                switch (analysis_) {
                case TAnalysis::Mpeg2:
                    AnalyseMpeg2SampleLocked(map.data, map.size);
                    break;
                case TAnalysis::DVVideo:
                    // DSF bytes are only rewritten when they disagree, and
                    // then the sample was mapped for writing.
                    dv_.AnalyseDVVideoSample(map.data, map.size, curFrame_, curVideo_);
                    break;
                case TAnalysis::DVInterleaved:
                    dv_.AnalyseDVInterleavedSample(map.data, map.size, curFrame_, curVideo_);
                    break;
                case TAnalysis::None:
                    break;
                }
                gst_buffer_unmap(buffer, &map);
            }
        }

        // Numbered before the record is stored, so that each ring slot holds
        // the number of its own sample.
        curFrame_.FrameNumber = prevFrame_.FrameNumber + 1;
        // Keeps the earliest positive recording date. For example, dates 100, then 90, then 120
        // leave FirstRecDate at 90.
        if (curFrame_.RecDate > 0 && (curFrame_.FirstRecDate == 0 || curFrame_.RecDate < curFrame_.FirstRecDate))
            curFrame_.FirstRecDate = curFrame_.RecDate;

        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // A new segment restarts key-frame tracking, so no distance spans a flush.
        if (newSegment_) {
            lastKeyPts_ = GST_CLOCK_TIME_NONE;
            sinceKeyFrame_.store(0);
        }
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
                if (GST_CLOCK_TIME_IS_VALID(lastKeyPts_) && pts > lastKeyPts_) {
                    // Nanoseconds divided by 100 give 100 ns units; keys at 1 s and 1.5 s give
                    // 5,000,000. Only the largest interval is kept.
                    const auto interval = static_cast<std::int64_t>((pts - lastKeyPts_) / 100);
                    if (interval > keyFrameInterval_.load())
                        keyFrameInterval_.store(interval);
                }
                lastKeyPts_ = pts;
                sinceKeyFrame_.store(0);
            } else if (GST_CLOCK_TIME_IS_VALID(lastKeyPts_) && pts > lastKeyPts_) {
                // Grows for each delta sample after the last key frame; the next key frame resets
                // it to 0.
                const auto since = static_cast<std::int64_t>((pts - lastKeyPts_) / 100);
                if (since > sinceKeyFrame_.load())
                    sinceKeyFrame_.store(since);
            }
        }
        if (keepFrameData_.load()) {
            const int slot = frameRing_.Advance();
            // The first sample after MarkNewSegment records which slot starts the segment.
            if (newSegment_)
                segmentFrameSlot_ = slot;
            frameRing_.Slot(slot) = curFrame_;
            frameRing_.SetStamp(slot, pts);
        }
        if (notifyVideoData_.load()) {
            const int slot = videoRing_.Advance();
            if (newSegment_)
                segmentVideoSlot_ = slot;
            videoRing_.Slot(slot) = curVideo_;
            videoRing_.SetStamp(slot, pts);
        }

        if (notifyVideoData_.load()) {
            const TVideoData& a = curVideo_;
            const TVideoData& b = prevVideo_;
            // Any change of size, depth, rate, duration, codec or aspect triggers the check, but a
            // post happens only when the duration itself changed.
            if (a.Width != b.Width || a.Height != b.Height || a.BitCount != b.BitCount || a.FrameRate != b.FrameRate
                || a.FrameDuration != b.FrameDuration || a.CodecName != b.CodecName || a.AspectX != b.AspectX
                || a.AspectY != b.AspectY)
                NotifyFrameDurationIfChangedLocked();
        }
        firstSample_ = false;
        // When relayed, this record is written instead by SendDateCodeOf as the frame is
        // presented.
        if (notifyDateCode_.load() && !DateCodeRelayed())
            dateSlot = WriteDateCodeLocked();
        // Cleared only after both rings and the key-frame tracking have used it for this sample.
        newSegment_ = false;
    }
    // Sent after the lock is released; 0 means no record was written for this sample.
    if (dateSlot)
        dateCodeWindow_.Send(BVM_DVDatecode, reinterpret_cast<intptr_t>(DateCodeSlot(dateSlot)), 0, &stopping_, &givenUpSends_);
    return GST_FLOW_OK;
}
