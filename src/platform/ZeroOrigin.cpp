#include "platform/ZeroOrigin.h"

#include "platform/ThrowAwayPipeline.h"
#include "platform/TsanHandOff.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char kStateKey[] = "framelift-zero-origin";
const char kPadKindKey[] = "framelift-zero-origin-kind";
const char kProbeDataKey[] = "framelift-zero-origin-probe";

// A seek that landed late is asked again this much further back than the
// distance it overshot, so that the key frame before the position is read.
constexpr int64_t kKeyFrameAllowanceNs = 1'000'000'000;
constexpr int64_t kMaxMarginNs = 30'000'000'000;
// A first picture this close after the position asked for is on time.
constexpr int64_t kLandingToleranceNs = 5'000'000;
constexpr int kMaxReseeks = 2;
constexpr int kCopiesWaitMs = 200;

struct TZeroOrigin {
    std::mutex Mutex;
    std::atomic<bool> Active{false};        // origin known and not 0
    std::atomic<bool> Dropping{false};      // output held back until a seek asked again flushes
    std::atomic<bool> LandingArmed{false};  // the next picture tells where a seek landed
    std::atomic<int64_t> DurationNs{-1};    // measured length from the first frame
    std::atomic<int64_t> MeasuredOriginNs{-1};

    // Guarded by Mutex.
    int64_t OriginNs = -1;  // stream time of the run's first segment; -1 none yet
    int64_t OffsetNs = 0;   // buffer time minus stream time in that segment
    // The last seek asked for, on the splitter's timeline.
    int64_t RequestNs = -1;  // buffer time of the position; -1 none
    guint32 RequestSeqnum = GST_SEQNUM_INVALID;
    double Rate = 1.0;
    GstSeekFlags Flags = GST_SEEK_FLAG_NONE;
    GstSeekType StopType = GST_SEEK_TYPE_NONE;
    int64_t Stop = -1;
    bool CheckLanding = false;  // arms LandingArmed at the next segment
    bool LandingOnPictures = true;
    int Reseeks = 0;
    guint32 ReseekSeqnum = GST_SEQNUM_INVALID;
    bool ReseekSent = false;
    int64_t MarginNs = 0;  // learned: how far before the position seeks are asked
    int RequestCopies = 0;   // copies of the seek seen (a pipeline asks every sink)
    int ExpectedCopies = 1;  // outputs that lead somewhere

    void ClearRequest()
    {
        RequestNs = -1;
        RequestSeqnum = GST_SEQNUM_INVALID;
        CheckLanding = false;
        Reseeks = 0;
        ReseekSeqnum = GST_SEQNUM_INVALID;
        ReseekSent = false;
        LandingArmed.store(false);
        Dropping.store(false);
    }
};

TZeroOrigin* StateOf(GstElement* element)
{
    return element ? static_cast<TZeroOrigin*>(g_object_get_data(G_OBJECT(element), kStateKey)) : nullptr;
}

// What a pad carries, for telling where a seek landed; cached on the pad
// once its format is known.
enum class TPadKind { Unknown = 0, MpegVideo, H264Stream, OtherVideo, NotVideo };

TPadKind PadKind(GstPad* pad)
{
    const auto cached = TPadKind(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(pad), kPadKindKey)));
    if (cached != TPadKind::Unknown)
        return cached;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return TPadKind::Unknown;
    TPadKind kind = TPadKind::NotVideo;
    if (gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        const char* name = gst_structure_get_name(s);
        gboolean parsed = FALSE;
        const bool unparsed = !gst_structure_get_boolean(s, "parsed", &parsed) || !parsed;
        int version = 0;
        if (!g_str_has_prefix(name, "video/"))
            kind = TPadKind::NotVideo;
        else if (unparsed && g_str_equal(name, "video/mpeg") && gst_structure_get_int(s, "mpegversion", &version)
                 && (version == 1 || version == 2))
            kind = TPadKind::MpegVideo;
        else if (unparsed && g_str_equal(name, "video/x-h264")
                 && g_strcmp0(gst_structure_get_string(s, "stream-format"), "avc") != 0)
            kind = TPadKind::H264Stream;
        else
            kind = TPadKind::OtherVideo;
    }
    gst_caps_unref(caps);
    g_object_set_data(G_OBJECT(pad), kPadKindKey, GINT_TO_POINTER(int(kind)));
    return kind;
}

bool IsVideoPad(GstPad* pad)
{
    const TPadKind kind = PadKind(pad);
    return kind != TPadKind::Unknown && kind != TPadKind::NotVideo;
}

// Whether `buffer` starts a picture that decodes on its own. Splitters that
// hand over packets do not flag them: MPEG-1/2 video is looked at for a
// sequence or group-of-pictures header, H.264 for an IDR picture or a
// sequence parameter set; anything else by its flag.
bool IsKeyFrame(GstBuffer* buffer, TPadKind kind)
{
    if (kind != TPadKind::MpegVideo && kind != TPadKind::H264Stream)
        return !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    constexpr gsize kScanLimit = 64 * 1024;
    const gsize size = std::min(map.size, kScanLimit);
    bool key = false;
    for (gsize i = 0; i + 3 < size && !key; ++i) {
        if (map.data[i] != 0 || map.data[i + 1] != 0 || map.data[i + 2] != 1)
            continue;
        const guint8 code = map.data[i + 3];
        if (kind == TPadKind::MpegVideo)
            key = code == 0xB3 || code == 0xB8;
        else
            key = (code & 0x1F) == 5 || (code & 0x1F) == 7;
    }
    gst_buffer_unmap(buffer, &map);
    return key;
}

// --- Seeks asked again --------------------------------------------------------

struct TReseek {
    GstPad* Pad;  // owned reference
    GstEvent* Event;  // owned until sent
    TZeroOrigin* State;
    guint32 Seqnum;
};

void SendReseek(GstElement*, gpointer data)
{
    auto* r = static_cast<TReseek*>(data);
    const TTsanHold hold(r);
    const TTsanHold holdState(r->State);
    bool current = false;
    // The seek that landed late may still be on its way to the splitter
    // through the other outputs (one copy per sink); asked again before
    // those copies pass, the flush would make them fail.
    for (int wait = 0; wait <= kCopiesWaitMs; ++wait) {
        {
            std::lock_guard lock(r->State->Mutex);
            current = r->State->ReseekSeqnum == r->Seqnum;
            if (!current || r->State->RequestCopies >= r->State->ExpectedCopies || wait == kCopiesWaitMs) {
                if (current)
                    r->State->ReseekSent = true;
                break;
            }
        }
        g_usleep(1000);
    }
    GstEvent* event = r->Event;
    r->Event = nullptr;
    if (current)
        gst_pad_send_event(r->Pad, event);
    else
        gst_event_unref(event);
}

void FreeReseek(gpointer data)
{
    auto* r = static_cast<TReseek*>(data);
    TsanHandOffAcquire(r);
    if (r->Event)
        gst_event_unref(r->Event);
    gst_object_unref(r->Pad);
    delete r;
}

// Called with the state locked, for a picture after the segment of a seek
// that shows the seek landed late: a key frame after the position asked for,
// or any picture after it before a key frame was seen. Returns true when the
// seek is asked again (the picture is dropped).
bool Reseek(GstElement* splitter, GstPad* pad, TZeroOrigin* z, GstClockTime pts)
{
    if (z->RequestNs < 0 || z->Rate <= 0 || z->Reseeks >= kMaxReseeks)
        return false;
    const int64_t overshoot = int64_t(pts) - z->RequestNs;
    if (overshoot <= kLandingToleranceNs)
        return false;
    const int64_t positionNs = z->RequestNs - z->OffsetNs;  // on the splitter's stream timeline
    if (positionNs - z->MarginNs <= 0)
        return false;  // asked from the very start already: nothing earlier to ask for
    z->MarginNs = std::min(z->MarginNs + overshoot + kKeyFrameAllowanceNs, kMaxMarginNs);
    const int64_t start = std::max<int64_t>(positionNs - z->MarginNs, 0);
    GstEvent* seek = gst_event_new_seek(z->Rate, GST_FORMAT_TIME, z->Flags, GST_SEEK_TYPE_SET, start, z->StopType,
                                        z->Stop);
    ++z->Reseeks;
    z->ReseekSeqnum = gst_event_get_seqnum(seek);
    z->ReseekSent = false;
    z->CheckLanding = true;
    z->Dropping.store(true);
    auto* r = new TReseek{GST_PAD(gst_object_ref(pad)), seek, z, z->ReseekSeqnum};
    TsanHandOffRelease(r);
    gst_element_call_async(splitter, SendReseek, r, FreeReseek);
    return true;
}

// --- Probes -----------------------------------------------------------------

// The outputs of the element owning `pad` that go somewhere: how many, and
// whether one of them carries pictures (only then does a seek wait for a
// picture to tell where it landed).
struct TLinkedOutputs {
    int Count = 0;
    bool Pictures = false;
};

TLinkedOutputs LinkedOutputs(GstPad* pad)
{
    TLinkedOutputs found;
    GstElement* element = gst_pad_get_parent_element(pad);
    if (!element)
        return found;
    GstIterator* it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* p = GST_PAD(g_value_get_object(&item));
            if (gst_pad_is_linked(p)) {
                ++found.Count;
                found.Pictures = found.Pictures || IsVideoPad(p);
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            found = {};
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(element);
    return found;
}

GstEvent* RebasedSegment(GstEvent* event, TZeroOrigin* z, const TLinkedOutputs& outputs)
{
    const GstSegment* in = nullptr;
    gst_event_parse_segment(event, &in);
    if (!in || in->format != GST_FORMAT_TIME)
        return nullptr;
    std::lock_guard lock(z->Mutex);
    if (z->OriginNs < 0) {
        if (!GST_CLOCK_TIME_IS_VALID(in->time) || !GST_CLOCK_TIME_IS_VALID(in->start))
            return nullptr;
        z->OriginNs = int64_t(in->time);
        z->OffsetNs = int64_t(in->start) - int64_t(in->time);
        z->Active.store(z->OriginNs > 0);
    }
    if (z->OriginNs == 0 || !GST_CLOCK_TIME_IS_VALID(in->start))
        return nullptr;
    GstSegment segment;
    gst_segment_copy_into(in, &segment);
    int64_t start = int64_t(in->start);
    // The segment starts where the seek asked, wherever the splitter began
    // reading: what comes before is clipped downstream.
    if (z->RequestNs >= 0 && in->rate > 0 && z->RequestNs > start) {
        start = z->RequestNs;
        if (GST_CLOCK_TIME_IS_VALID(in->stop))
            start = std::min<int64_t>(start, int64_t(in->stop));
    }
    segment.start = guint64(start);
    segment.position = guint64(start);
    segment.time = guint64(std::max<int64_t>(start - z->OffsetNs - z->OriginNs, 0));
    if (z->CheckLanding) {
        z->CheckLanding = false;
        // Judged on the pictures, or on the sound when no picture goes anywhere.
        z->LandingOnPictures = outputs.Pictures;
        z->LandingArmed.store(outputs.Count > 0);
    }
    GstEvent* out = gst_event_new_segment(&segment);
    gst_event_set_seqnum(out, gst_event_get_seqnum(event));
    return out;
}

// Returns the seek to send instead (null: unchanged).
GstEvent* ShiftedSeek(GstEvent* event, TZeroOrigin* z, int linkedOutputs)
{
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    const guint32 seqnum = gst_event_get_seqnum(event);
    std::lock_guard lock(z->Mutex);
    if (seqnum != GST_SEQNUM_INVALID && seqnum == z->ReseekSeqnum)
        return nullptr;  // our own
    if (format != GST_FORMAT_TIME || z->OriginNs <= 0)
        return nullptr;
    // The same seek again, through another output of the splitter (a
    // pipeline asks every sink): moved the same way, the request kept.
    const bool again = seqnum != GST_SEQNUM_INVALID && seqnum == z->RequestSeqnum;
    if (!again) {
        z->ClearRequest();
        z->RequestCopies = 0;
        z->ExpectedCopies = std::max(linkedOutputs, 1);
    }
    ++z->RequestCopies;
    const int64_t origin = z->OriginNs;
    if (stopType == GST_SEEK_TYPE_SET && stop >= 0)
        stop += origin;
    if (startType == GST_SEEK_TYPE_SET && start >= 0 && again) {
        start = rate > 0 ? std::max<int64_t>(start + origin - z->MarginNs, 0) : start + origin;
    } else if (startType == GST_SEEK_TYPE_SET && start >= 0) {
        const int64_t position = start + origin;
        z->RequestNs = position + z->OffsetNs;
        z->RequestSeqnum = seqnum;
        z->Rate = rate;
        z->Flags = flags;
        z->StopType = stopType;
        z->Stop = stop;
        z->CheckLanding = rate > 0;
        start = rate > 0 ? std::max<int64_t>(position - z->MarginNs, 0) : position;
    }
    GstEvent* out = gst_event_new_seek(rate, format, flags, startType, start, stopType, stop);
    gst_event_set_seqnum(out, seqnum);
    return out;
}

// A gap that ends before the position a seek asked for: a splitter that
// read from further back reports the streams it has no data for yet; a sink
// would take it as its first frame and pre-roll without a picture.
bool GapBeforeRequest(GstEvent* event, TZeroOrigin* z)
{
    if (!z->Active.load())
        return false;
    GstClockTime timestamp, duration;
    gst_event_parse_gap(event, &timestamp, &duration);
    if (!GST_CLOCK_TIME_IS_VALID(timestamp))
        return false;
    const GstClockTime end = timestamp + (GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0);
    std::lock_guard lock(z->Mutex);
    return z->RequestNs >= 0 && int64_t(end) < z->RequestNs;
}

struct TPadProbeData {
    GstElement* Splitter;  // not owned: the pad's parent
    TZeroOrigin* State;
};

// The end of the streams before any picture after a seek: the splitter
// placed it past its last pictures (the program stream demultiplexer stops
// seeks at its own estimate of the length). Asked again from further back.
bool EndBeforeLanding(GstPad* pad, TZeroOrigin* z)
{
    if (!z->LandingArmed.load())
        return false;
    auto* d = static_cast<TPadProbeData*>(g_object_get_data(G_OBJECT(pad), kProbeDataKey));
    if (!d)
        return false;
    const TTsanHold holdData(d);
    std::lock_guard lock(z->Mutex);
    if (!z->LandingArmed.load() || z->RequestNs < 0)
        return false;
    z->LandingArmed.store(false);
    return Reseek(d->Splitter, pad, z, GstClockTime(z->RequestNs + kKeyFrameAllowanceNs));
}

GstPadProbeReturn OnEvent(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* z = static_cast<TZeroOrigin*>(data);
    const TTsanHold hold(z);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    GstEvent* out = nullptr;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEGMENT:
        out = RebasedSegment(event, z, z->Active.load() ? LinkedOutputs(pad) : TLinkedOutputs{});
        break;
    case GST_EVENT_SEEK:
        out = ShiftedSeek(event, z, LinkedOutputs(pad).Count);
        break;
    case GST_EVENT_FLUSH_STOP:
        if (z->Dropping.load()) {
            std::lock_guard lock(z->Mutex);
            if (z->ReseekSent) {
                z->ReseekSent = false;
                z->Dropping.store(false);
            }
        }
        break;
    case GST_EVENT_EOS:
        // The end of a run that is about to be asked again.
        if (z->Dropping.load() || EndBeforeLanding(pad, z))
            return GST_PAD_PROBE_DROP;
        break;
    case GST_EVENT_GAP:
        if (z->Dropping.load() || GapBeforeRequest(event, z))
            return GST_PAD_PROBE_DROP;
        break;
    default:
        break;
    }
    if (out) {
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = out;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* d = static_cast<TPadProbeData*>(data);
    const TTsanHold holdData(d);
    TZeroOrigin* z = d->State;
    const TTsanHold hold(z);
    if (!z->Active.load(std::memory_order_relaxed))
        return GST_PAD_PROBE_OK;
    if (z->Dropping.load())
        return GST_PAD_PROBE_DROP;
    if (!z->LandingArmed.load())
        return GST_PAD_PROBE_OK;
    // Where did the seek land: the first key frame, at or before the
    // position asked for, or else too late.
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts))
        return GST_PAD_PROBE_OK;
    const TPadKind kind = PadKind(pad);
    if (kind == TPadKind::Unknown || !gst_pad_is_linked(pad))
        return GST_PAD_PROBE_OK;
    const bool pictures = kind != TPadKind::NotVideo;
    // Sound frames decode on their own.
    const bool key = !pictures || IsKeyFrame(buffer, kind);
    std::lock_guard lock(z->Mutex);
    if (!z->LandingArmed.load() || pictures != z->LandingOnPictures)
        return GST_PAD_PROBE_OK;
    const bool late = int64_t(pts) > z->RequestNs + kLandingToleranceNs;
    if (!key && !late)
        return GST_PAD_PROBE_OK;  // before the position, no key frame yet
    z->LandingArmed.store(false);
    if (!late)
        return GST_PAD_PROBE_OK;  // a key frame at or before the position
    return Reseek(d->Splitter, pad, z, pts) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnQuery(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* z = static_cast<TZeroOrigin*>(data);
    const TTsanHold hold(z);
    if (!z->Active.load())
        return GST_PAD_PROBE_OK;
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_POSITION: {
        GstFormat format;
        gint64 position;
        gst_query_parse_position(query, &format, &position);
        int64_t origin;
        {
            std::lock_guard lock(z->Mutex);
            origin = z->OriginNs;
        }
        if (format == GST_FORMAT_TIME && position >= 0 && origin > 0)
            gst_query_set_position(query, format, std::max<gint64>(position - origin, 0));
        break;
    }
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        const int64_t duration = z->DurationNs.load();
        if (format == GST_FORMAT_TIME && duration >= 0)
            gst_query_set_duration(query, format, duration);
        break;
    }
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

void PresentFromZero(GstElement* splitter)
{
    if (!splitter || StateOf(splitter))
        return;
    // Used on the streaming threads, freed with the splitter.
    auto* z = new TZeroOrigin;
    TsanHandOffRelease(z);
    g_object_set_data_full(G_OBJECT(splitter), kStateKey, z, [](gpointer p) {
        TsanHandOffAcquire(p);
        delete static_cast<TZeroOrigin*>(p);
    });
}

void PresentPadFromZero(GstElement* splitter, GstPad* pad)
{
    TZeroOrigin* z = StateOf(splitter);
    if (!z || !pad || GST_PAD_DIRECTION(pad) != GST_PAD_SRC || g_object_get_data(G_OBJECT(pad), kStateKey))
        return;
    g_object_set_data(G_OBJECT(pad), kStateKey, z);
    auto* data = new TPadProbeData{splitter, z};
    TsanHandOffRelease(data);
    g_object_set_data(G_OBJECT(pad), kProbeDataKey, data);
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_UPSTREAM
                                      | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      OnEvent, z, nullptr);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL), OnQuery,
                      z, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnBuffer, data, [](gpointer p) {
        TsanHandOffAcquire(p);
        delete static_cast<TPadProbeData*>(p);
    });
}

void RestartZeroOrigin(GstElement* splitter)
{
    TZeroOrigin* z = StateOf(splitter);
    if (!z)
        return;
    std::lock_guard lock(z->Mutex);
    z->ClearRequest();
    z->OriginNs = -1;
    z->OffsetNs = 0;
    z->Active.store(false);
}

void SetZeroOriginMeasure(GstElement* splitter, const TTimelineMeasure& measure)
{
    TZeroOrigin* z = StateOf(splitter);
    if (!z)
        return;
    const bool shifted = measure.Ok && measure.OriginNs > 0;
    z->MeasuredOriginNs.store(measure.Ok ? measure.OriginNs : -1);
    z->DurationNs.store(shifted && measure.DurationNs >= 0 ? measure.DurationNs : -1);
}

int64_t ZeroOriginMeasured(GstElement* splitter)
{
    TZeroOrigin* z = StateOf(splitter);
    return z ? z->MeasuredOriginNs.load() : -1;
}

int64_t ZeroOriginDuration(GstElement* splitter)
{
    TZeroOrigin* z = StateOf(splitter);
    return z ? z->DurationNs.load() : -1;
}

// --- Measuring a file's timeline ---------------------------------------------

namespace {

struct TMeasure {
    char HandOff = 0;  // address through which the context is handed over (sanitizer builds)
    std::mutex Mutex;
    TThrowAwayPipeline Pipeline;
    bool HaveOrigin = false;
    int64_t OriginNs = -1;
    // Per kind (0 pictures, 1 the rest): stream times seen, latest last, and
    // the furthest end known from a duration.
    std::vector<int64_t> Times[2];
    int64_t End[2] = {-1, -1};
};

constexpr size_t kMaxTimes = 4096;
constexpr std::chrono::milliseconds kOriginWait{2000};

struct TMeasurePad {
    TMeasure* Measure;
    GstSegment Segment;
    bool HaveSegment = false;
    bool Video = false;
};

GstPadProbeReturn OnMeasureData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<TMeasurePad*>(data);
    const TTsanHold holdPad(p);
    TMeasure* m = p->Measure;
    const TTsanHold hold(&m->HandOff);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* s = nullptr;
            gst_event_parse_segment(event, &s);
            if (s && s->format == GST_FORMAT_TIME) {
                std::lock_guard lock(m->Mutex);
                gst_segment_copy_into(s, &p->Segment);
                p->HaveSegment = true;
                p->Video = IsVideoPad(pad);
                if (!m->HaveOrigin && GST_CLOCK_TIME_IS_VALID(s->time)) {
                    m->HaveOrigin = true;
                    m->OriginNs = int64_t(s->time);
                }
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    std::lock_guard lock(m->Mutex);
    if (!p->HaveSegment || !GST_CLOCK_TIME_IS_VALID(pts) || !GST_CLOCK_TIME_IS_VALID(p->Segment.start))
        return GST_PAD_PROBE_OK;
    const int64_t t = int64_t(pts) - int64_t(p->Segment.start) + int64_t(p->Segment.time);
    const int kind = p->Video ? 0 : 1;
    std::vector<int64_t>& times = m->Times[kind];
    if (times.size() >= kMaxTimes)
        times.erase(times.begin(), times.begin() + kMaxTimes / 2);
    times.push_back(t);
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        m->End[kind] = std::max(m->End[kind], t + int64_t(GST_BUFFER_DURATION(buffer)));
    return GST_PAD_PROBE_OK;
}

void OnMeasurePadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* m = static_cast<TMeasure*>(data);
    const TTsanHold hold(&m->HandOff);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* sink = m->Pipeline.AddSink();
    if (!sink)
        return;
    auto* p = new TMeasurePad{m, {}, false, false};
    gst_segment_init(&p->Segment, GST_FORMAT_UNDEFINED);
    TsanHandOffRelease(p);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      OnMeasureData, p, [](gpointer x) {
                          TsanHandOffAcquire(x);
                          delete static_cast<TMeasurePad*>(x);
                      });
    TThrowAwayPipeline::LinkToSink(pad, sink);
}

// The end of the last sample of a kind: the latest time plus its duration,
// or plus the smallest spacing of the times seen when samples carry none.
int64_t EndOf(std::vector<int64_t> times, int64_t end)
{
    if (times.empty())
        return end;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    int64_t gap = -1;
    for (size_t i = 1; i < times.size(); ++i) {
        const int64_t g = times[i] - times[i - 1];
        if (g > 0 && (gap < 0 || g < gap))
            gap = g;
    }
    return std::max(end, times.back() + std::max<int64_t>(gap, 0));
}

}  // namespace

TTimelineMeasure MeasureTimeline(const QString& fileName, const QString& factory, int timeoutMs)
{
    TTimelineMeasure result;
    // On the heap: the streaming threads reach it, and the sanitizer would
    // take a stack frame reused from earlier calls for shared memory.
    const auto context = std::make_unique<TMeasure>();
    TMeasure& m = *context;
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* splitter = gst_element_factory_make(factory.isEmpty() ? "parsebin" : factory.toUtf8().constData(),
                                                    nullptr);
    if (!source || !splitter) {
        if (source)
            gst_object_unref(gst_object_ref_sink(source));
        if (splitter)
            gst_object_unref(gst_object_ref_sink(splitter));
        return result;
    }
    g_object_set(source, "location", QFile::encodeName(fileName).constData(), nullptr);
    gst_bin_add_many(m.Pipeline.Bin(), source, splitter, nullptr);
    g_signal_connect(splitter, "pad-added", G_CALLBACK(OnMeasurePadAdded), &m);
    bool ended = false;
    TsanHandOffRelease(&m.HandOff);
    bool failed = !gst_element_link(source, splitter) || !m.Pipeline.Play();

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::milliseconds(std::max(timeoutMs, 1));
    bool tailAsked = false;
    while (!failed && !ended && std::chrono::steady_clock::now() < deadline) {
        const TBusNote note = m.Pipeline.Pop(10 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (note.Kind != TBusNote::TKind::None) {
            failed = note.Kind == TBusNote::TKind::Error;
            ended = note.Kind == TBusNote::TKind::Eos;
            break;
        }
        int64_t origin;
        {
            std::lock_guard lock(m.Mutex);
            if (!m.HaveOrigin) {
                if (std::chrono::steady_clock::now() - started > kOriginWait)
                    break;  // a splitter that says nothing of its timeline
                continue;
            }
            origin = m.OriginNs;
        }
        if (origin == 0)
            break;  // nothing to move: the length is the splitter's own
        if (!tailAsked) {
            // Straight to the last seconds, on the splitter's timeline.
            tailAsked = true;
            gint64 duration = -1;
            if (gst_element_query_duration(m.Pipeline.Pipeline(), GST_FORMAT_TIME, &duration) && duration > 0) {
                const gint64 tail = origin + duration - 2 * gint64(GST_SECOND);
                if (tail > origin)
                    gst_element_seek_simple(m.Pipeline.Pipeline(), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, tail);
            }
        }
    }
    m.Pipeline.Stop();
    TsanHandOffAcquire(&m.HandOff);

    std::lock_guard lock(m.Mutex);
    if (!m.HaveOrigin)
        return result;
    result.Ok = true;
    result.OriginNs = m.OriginNs;
    if (m.OriginNs != 0 && ended) {
        const int kind = m.Times[0].empty() && m.End[0] < 0 ? 1 : 0;
        const int64_t end = EndOf(m.Times[kind], m.End[kind]);
        if (end > m.OriginNs)
            result.DurationNs = end - m.OriginNs;
    }
    return result;
}
