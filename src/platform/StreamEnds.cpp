#include "platform/StreamEnds.h"

#include "platform/PipelineCaps.h"
#include "platform/TsanHandOff.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

const char kWatchKey[] = "framelift-stream-ends";
const char kPadKey[] = "framelift-stream-end";
const char kRendererKey[] = "framelift-renderer";

// A splitter whose streams all end further than this before its length
// stopped early; a resumption that reads this much further made progress.
constexpr int64_t kEarlyEndNs = 1'000'000'000;
// How far past the point where the data stopped the first resumption goes;
// doubled at each resumption that brings no progress.
constexpr int64_t kFirstStepNs = 500'000'000;

struct TEndWatch {
    std::mutex Mutex;
    // Guarded by Mutex.
    int64_t ResumeNs = -1;  // the last point asked to resume from; -1 none
    int64_t StepNs = kFirstStepNs;
    // While resuming: how far the data went before it stopped. A splitter
    // without a key frame past the point asked for starts again before it;
    // what it read already is not handed on twice.
    int64_t StoppedNs = -1;
    guint Marker = 0;  // sequence number of the markers sent instead of ends; 0 none
};

struct TPadEnd {
    TEndWatch* Watch = nullptr;
    // Guarded by Watch->Mutex.
    GstSegment Segment;
    bool HaveSegment = false;
    int64_t ReachedNs = -1;  // stream time the run got to: its start, its furthest data
    int64_t DataNs = -1;     // stream time of the end of its furthest data
    bool Ended = false;
    bool Marked = false;  // sent a marker instead of its end
};

TEndWatch* WatchOf(GstElement* element)
{
    return element ? static_cast<TEndWatch*>(g_object_get_data(G_OBJECT(element), kWatchKey)) : nullptr;
}

TPadEnd* PadEndOf(GstPad* pad)
{
    return static_cast<TPadEnd*>(g_object_get_data(G_OBJECT(pad), kPadKey));
}

std::vector<TObjRef<GstPad>> SourcePads(GstElement* element)
{
    std::vector<TObjRef<GstPad>> pads;
    GST_OBJECT_LOCK(element);
    for (GList* l = element->srcpads; l; l = l->next)
        pads.push_back(TObjRef<GstPad>::Share(GST_PAD(l->data)));
    GST_OBJECT_UNLOCK(element);
    return pads;
}

void Restart(TPadEnd* p)
{
    p->HaveSegment = false;
    p->ReachedNs = -1;
    p->DataNs = -1;
    p->Ended = false;
    p->Marked = false;
}

// Stream time of `t` in the pad's segment, or -1.
int64_t StreamTime(const TPadEnd* p, GstClockTime t)
{
    guint64 st = 0;
    if (!p->HaveSegment || !GST_CLOCK_TIME_IS_VALID(t)
        || gst_segment_to_stream_time_full(&p->Segment, GST_FORMAT_TIME, t, &st) != 1)
        return -1;
    return int64_t(st);
}

// Takes the marks of the pads of `pads` that sent a marker instead of their
// end (with w->Mutex held); their ends are then sent with SendEnds.
std::vector<TObjRef<GstPad>> TakeMarked(TEndWatch* w, const std::vector<TObjRef<GstPad>>& pads)
{
    std::vector<TObjRef<GstPad>> marked;
    for (const auto& pad : pads) {
        TPadEnd* q = PadEndOf(pad.get());
        if (!q)
            continue;
        const TTsanHold hold(q);  // another output's: freed after its pad, which `pads` holds
        if (q->Marked) {
            q->Marked = false;
            marked.push_back(pad);
        }
    }
    w->Marker = 0;
    return marked;
}

// Each pad's end goes to what it feeds (the pads sent their marker already).
void SendEnds(const std::vector<TObjRef<GstPad>>& pads)
{
    for (const auto& pad : pads) {
        TObjRef<GstPad> peer = TObjRef<GstPad>::Adopt(gst_pad_get_peer(pad.get()));
        if (peer)
            gst_pad_send_event(peer.get(), gst_event_new_eos());
    }
}

// An output ended. While the splitter as a whole is well short of its
// length, the end is replaced by a marker; the last output to end decides:
// a resumption (the marker stays, the graph is told where to resume), or an
// end after all (the ends held back go out).
GstPadProbeReturn OnEnd(GstPad* pad, GstPadProbeInfo* info, TPadEnd* p)
{
    TEndWatch* w = p->Watch;
    TObjRef<GstElement> splitter = TObjRef<GstElement>::Adopt(gst_pad_get_parent_element(pad));
    if (!splitter)
        return GST_PAD_PROBE_OK;
    // The splitter answers on this thread; asked before the lock is taken.
    gint64 length = -1;
    if (!gst_pad_query_duration(pad, GST_FORMAT_TIME, &length))
        length = -1;
    const std::vector<TObjRef<GstPad>> pads = SourcePads(splitter.get());
    std::vector<TObjRef<GstPad>> release;
    int64_t reached = -1;
    int64_t data = -1;
    int64_t resume = -1;
    bool last = true;
    guint marker = 0;
    {
        std::lock_guard lock(w->Mutex);
        p->Ended = true;
        for (const auto& other : pads) {
            const TPadEnd* q = PadEndOf(other.get());
            if (!q)
                continue;
            const TTsanHold hold(q);  // another output's: freed after its pad, which `pads` holds
            reached = std::max(reached, q->ReachedNs);
            data = std::max(data, q->DataNs);
            last = last && q->Ended;
        }
        const bool early = length > 0 && reached >= 0 && length - reached > kEarlyEndNs;
        if (early && last) {
            if (w->ResumeNs >= 0)
                w->StepNs = reached >= w->ResumeNs + kEarlyEndNs ? kFirstStepNs : w->StepNs * 2;
            resume = std::max(reached, w->ResumeNs) + w->StepNs;
            if (resume < length) {
                w->ResumeNs = resume;
                w->StoppedNs = std::max(w->StoppedNs, data >= 0 ? data : reached);
            } else {
                resume = -1;
            }
        }
        if (early && (!last || resume >= 0)) {
            if (w->Marker == 0)
                w->Marker = gst_util_seqnum_next();
            marker = w->Marker;
            p->Marked = true;
        } else {
            release = TakeMarked(w, pads);
        }
    }
    SendEnds(release);
    if (marker != 0) {
        // The marker drains what follows as the end would, without ending.
        GstEvent* done = gst_event_new_segment_done(GST_FORMAT_TIME, std::max<int64_t>(reached, 0));
        gst_event_set_seqnum(done, marker);
        gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
        GST_PAD_PROBE_INFO_DATA(info) = done;
    }
    if (last && length > 0 && reached >= 0 && length - reached > kEarlyEndNs) {
        // Posted before the marker leaves, so that it is handled before the
        // renderers say they have it.
        GstStructure* s = gst_structure_new(kStreamStoppedMessage, "position", G_TYPE_INT64,
                                            gint64(data >= 0 ? data : reached),
                                            "length", G_TYPE_INT64, gint64(length), "resume", G_TYPE_INT64,
                                            gint64(resume), "marker", G_TYPE_UINT, resume >= 0 ? marker : 0u, nullptr);
        gst_element_post_message(splitter.get(), gst_message_new_element(GST_OBJECT(splitter.get()), s));
    }
    return GST_PAD_PROBE_OK;
}

// Data on an output while others sent a marker: the splitter goes on, so
// theirs were ends of their own streams, which go out now.
void OnDataAfterMarkers(GstPad* pad, TPadEnd* p)
{
    TEndWatch* w = p->Watch;
    TObjRef<GstElement> splitter = TObjRef<GstElement>::Adopt(gst_pad_get_parent_element(pad));
    if (!splitter)
        return;
    const std::vector<TObjRef<GstPad>> pads = SourcePads(splitter.get());
    std::vector<TObjRef<GstPad>> release;
    {
        std::lock_guard lock(w->Mutex);
        release = TakeMarked(w, pads);
    }
    SendEnds(release);
}

GstPadProbeReturn OnPadData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<TPadEnd*>(data);
    const TTsanHold hold(p);
    TEndWatch* w = p->Watch;
    const TTsanHold holdWatch(w);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const GstClockTime t = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
        bool othersMarked = false;
        bool readAlready = false;
        {
            std::lock_guard lock(w->Mutex);
            const int64_t start = StreamTime(p, t);
            if (start >= 0) {
                const int64_t end =
                    start + (GST_BUFFER_DURATION_IS_VALID(buffer) ? int64_t(GST_BUFFER_DURATION(buffer)) : 0);
                p->ReachedNs = std::max(p->ReachedNs, end);
                p->DataNs = std::max(p->DataNs, end);
                readAlready = start < w->StoppedNs;
            }
            othersMarked = w->Marker != 0 && !p->Marked;
        }
        if (othersMarked)
            OnDataAfterMarkers(pad, p);
        return readAlready ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_STREAM_START: {
        std::lock_guard lock(w->Mutex);
        Restart(p);
        break;
    }
    case GST_EVENT_SEGMENT: {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        std::lock_guard lock(w->Mutex);
        if (!segment || segment->format != GST_FORMAT_TIME) {
            p->HaveSegment = false;
            break;
        }
        gst_segment_copy_into(segment, &p->Segment);
        p->HaveSegment = true;
        p->Ended = false;
        // A run that brings no data got as far as its start.
        p->ReachedNs = std::max(p->ReachedNs, StreamTime(p, segment->start));
        break;
    }
    case GST_EVENT_EOS:
        return OnEnd(pad, info, p);
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnRendererEvent(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    guint marker = 0;
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT_DONE)
        marker = gst_event_get_seqnum(event);
    else if (GST_EVENT_TYPE(event) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    TObjRef<GstElement> renderer = TObjRef<GstElement>::Adopt(gst_pad_get_parent_element(pad));
    if (renderer) {
        GstStructure* s = gst_structure_new(kRendererReachedMessage, "marker", G_TYPE_UINT, marker, nullptr);
        gst_element_post_message(renderer.get(), gst_message_new_element(GST_OBJECT(renderer.get()), s));
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

void WatchStreamEnds(GstElement* splitter)
{
    if (!splitter || WatchOf(splitter))
        return;
    // Used on the streaming threads, freed with the splitter.
    auto* w = new TEndWatch;
    TsanHandOffRelease(w);
    g_object_set_data_full(G_OBJECT(splitter), kWatchKey, w, [](gpointer p) {
        TsanHandOffAcquire(p);
        delete static_cast<TEndWatch*>(p);
    });
}

void WatchStreamEnd(GstElement* splitter, GstPad* pad)
{
    TEndWatch* w = WatchOf(splitter);
    if (!w || !pad || GST_PAD_DIRECTION(pad) != GST_PAD_SRC || PadEndOf(pad))
        return;
    auto* p = new TPadEnd;
    p->Watch = w;
    gst_segment_init(&p->Segment, GST_FORMAT_TIME);
    TsanHandOffRelease(p);
    g_object_set_data(G_OBJECT(pad), kPadKey, p);
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                                      | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      OnPadData, p, [](gpointer data) {
                          TsanHandOffAcquire(data);
                          delete static_cast<TPadEnd*>(data);
                      });
}

void ForgetStreamResume(GstElement* splitter)
{
    TEndWatch* w = WatchOf(splitter);
    if (!w)
        return;
    std::lock_guard lock(w->Mutex);
    w->ResumeNs = -1;
    w->StepNs = kFirstStepNs;
    w->StoppedNs = -1;
}

void EndStreamsHere(GstElement* splitter)
{
    TEndWatch* w = WatchOf(splitter);
    if (!w)
        return;
    // Nothing streams from the splitter's outputs meanwhile: it stopped.
    const std::vector<TObjRef<GstPad>> pads = SourcePads(splitter);
    std::vector<TObjRef<GstPad>> release;
    {
        std::lock_guard lock(w->Mutex);
        release = TakeMarked(w, pads);
    }
    SendEnds(release);
}

bool IsRenderer(GstElement* element)
{
    if (!element || element->numsinkpads == 0 || element->numsrcpads > 0)
        return false;
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
    for (GList* l = gst_element_class_get_pad_template_list(klass); l; l = l->next)
        if (GST_PAD_TEMPLATE_DIRECTION(GST_PAD_TEMPLATE(l->data)) == GST_PAD_SRC)
            return false;
    return true;
}

void WatchRenderer(GstElement* renderer)
{
    if (!renderer || g_object_get_data(G_OBJECT(renderer), kRendererKey))
        return;
    g_object_set_data(G_OBJECT(renderer), kRendererKey, GINT_TO_POINTER(1));
    std::vector<TObjRef<GstPad>> pads;
    GST_OBJECT_LOCK(renderer);
    for (GList* l = renderer->sinkpads; l; l = l->next)
        pads.push_back(TObjRef<GstPad>::Share(GST_PAD(l->data)));
    GST_OBJECT_UNLOCK(renderer);
    for (const auto& pad : pads)
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnRendererEvent, nullptr, nullptr);
}
