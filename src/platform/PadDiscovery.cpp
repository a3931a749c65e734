#include "platform/PadDiscovery.h"

#include "platform/StreamCaps.h"
#include "platform/ThrowAwayPipeline.h"
#include "platform/TsanHandOff.h"

#include <QElapsedTimer>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct TRoute {
    GstElement* Out = nullptr;  // copy
    QString PadName;
    QString StreamId;
    GstPad* Target = nullptr;  // owned reference
};

struct TContext {
    char HandOff = 0;  // address through which the context is handed over (sanitizer builds)
    std::mutex Mutex;
    TThrowAwayPipeline Pipeline;
    GstElement* Target = nullptr;  // copy of the splitter
    std::vector<TRoute> Routes;
    std::vector<GstPad*> Found;  // owned references, in order of appearance
    bool NoMorePads = false;
    bool Closing = false;
    QElapsedTimer LastPad;

    ~TContext()
    {
        for (TRoute& r : Routes)
            if (r.Target)
                gst_object_unref(r.Target);
        for (GstPad* p : Found)
            gst_object_unref(p);
    }
};

QString PadStreamId(GstPad* pad)
{
    gchar* id = gst_pad_get_stream_id(pad);
    QString s = id ? QString::fromUtf8(id) : QString();
    g_free(id);
    return s;
}

void Wake(TContext* ctx)
{
    ctx->Pipeline.Post("framelift-discovery");
}

void OnPadAdded(GstElement* element, GstPad* pad, gpointer data)
{
    auto* ctx = static_cast<TContext*>(data);
    // The examination's context is handed to the streaming thread for the callback.
    const TTsanHold hold(&ctx->HandOff);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    CompleteSplitterPad(element, pad);
    GstPad* target = nullptr;
    {
        std::lock_guard lock(ctx->Mutex);
        if (ctx->Closing)
            return;
        if (element == ctx->Target) {
            ctx->Found.push_back(GST_PAD(gst_object_ref(pad)));
            ctx->LastPad.restart();
        } else {
            const QString name = QString::fromUtf8(GST_PAD_NAME(pad));
            const QString id = PadStreamId(pad);
            for (const TRoute& r : ctx->Routes) {
                if (r.Out != element)
                    continue;
                const bool byId = !id.isEmpty() && !r.StreamId.isEmpty();
                if (byId ? r.StreamId == id : r.PadName == name) {
                    target = GST_PAD(gst_object_ref(r.Target));
                    break;
                }
            }
        }
    }
    if (target) {
        if (!gst_pad_is_linked(target))
            gst_pad_link(pad, target);
        gst_object_unref(target);
    } else {
        ctx->Pipeline.EndInSink(pad);
    }
    Wake(ctx);
}

void OnNoMorePads(GstElement* element, gpointer data)
{
    auto* ctx = static_cast<TContext*>(data);
    const TTsanHold hold(&ctx->HandOff);
    {
        std::lock_guard lock(ctx->Mutex);
        if (element != ctx->Target)
            return;
        ctx->NoMorePads = true;
    }
    Wake(ctx);
}

// Makes the chain adapters[0] -> ... -> adapters[n-1] inside `bin`; returns
// the chain's first input pad (or `in` when there are none) and links the
// last element to `in`. Null on failure.
GstPad* BuildChain(GstBin* bin, const QStringList& adapters, GstPad* in)
{
    GstPad* next = GST_PAD(gst_object_ref(in));
    for (int i = adapters.size() - 1; i >= 0; --i) {
        GstElement* e = gst_element_factory_make(adapters[i].toUtf8().constData(), nullptr);
        if (!e || !gst_bin_add(bin, e)) {
            gst_object_unref(next);
            return nullptr;
        }
        if (IsParserElement(e))
            KeepStreamForm(e);
        GstPad* src = gst_element_get_static_pad(e, "src");
        const bool ok = src && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(src, next));
        if (src)
            gst_object_unref(src);
        gst_object_unref(next);
        if (!ok)
            return nullptr;
        next = gst_element_get_static_pad(e, "sink");
        if (!next)
            return nullptr;
    }
    return next;
}

bool PadHasCaps(GstPad* pad)
{
    GstCaps* c = gst_pad_get_current_caps(pad);
    if (!c)
        return false;
    gst_caps_unref(c);
    return true;
}

void ReadTags(GstPad* pad, TDiscoveredPad& out)
{
    for (guint i = 0;; ++i) {
        GstEvent* ev = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, i);
        if (!ev)
            break;
        GstTagList* tags = nullptr;
        gst_event_parse_tag(ev, &tags);
        gchar* s = nullptr;
        if (out.Language.isEmpty() && gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &s)) {
            out.Language = QString::fromUtf8(s);
            g_free(s);
            s = nullptr;
        }
        if (out.Title.isEmpty() && gst_tag_list_get_string(tags, GST_TAG_TITLE, &s)) {
            out.Title = QString::fromUtf8(s);
            g_free(s);
        }
        gst_event_unref(ev);
    }
}

// Adds to `order` the element owning `pad` and every element statically
// downstream of it, each after the elements below it.
void CollectDownstream(GstPad* pad, std::vector<GstElement*>& order, std::set<GstElement*>& seen)
{
    GstElement* element = gst_pad_get_parent_element(pad);
    if (!element)
        return;
    if (!seen.insert(element).second) {
        gst_object_unref(element);
        return;
    }
    std::vector<GstPad*> outputs;
    GstIterator* it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    bool more = true;
    while (more) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            outputs.push_back(GST_PAD(g_value_dup_object(&item)));
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            for (GstPad* p : outputs)
                gst_object_unref(p);
            outputs.clear();
            gst_iterator_resync(it);
            break;
        default:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    for (GstPad* out : outputs) {
        if (GstPad* peer = gst_pad_get_peer(out)) {
            CollectDownstream(peer, order, seen);
            gst_object_unref(peer);
        }
        gst_object_unref(out);
    }
    order.push_back(element);  // keeps the reference taken above
}

// The bin orders its children's state changes by their static links only, so
// an element fed through a pad that a splitter adds later may still be
// inactive when that splitter links and pushes its first buffers (they are
// then refused and the splitter stops). The elements behind every routed pad
// are therefore made active, downstream first, before anything streams. None
// of them can stream on its own: their input is that pad, which does not
// exist yet.
bool ActivateBehindRoutes(const TContext& ctx)
{
    std::vector<GstElement*> order;
    std::set<GstElement*> seen;
    for (const TRoute& r : ctx.Routes)
        CollectDownstream(r.Target, order, seen);
    bool ok = true;
    for (GstElement* e : order) {
        if (ok && gst_element_set_state(e, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            ok = false;
        gst_object_unref(e);
    }
    return ok;
}

}  // namespace

TDiscoveryResult DiscoverOutputs(const TDiscoveryPlan& plan)
{
    TDiscoveryResult result;
    if (!plan.Target) {
        result.Error = QStringLiteral("nothing to examine");
        return result;
    }
    // On the heap: the streaming threads reach it, and the sanitizer would
    // take a stack frame reused from earlier calls for shared memory.
    const auto context = std::make_unique<TContext>();
    TContext& ctx = *context;

    std::map<GstElement*, GstElement*> copies;
    auto fail = [&](const QString& why) {
        result.Error = why;
        return false;
    };
    auto setUp = [&]() -> bool {
        for (GstElement* original : plan.Elements) {
            GstElement* copy = CopyElement(original);
            if (!copy)
                return fail(QStringLiteral("cannot copy %1").arg(QString::fromUtf8(GST_OBJECT_NAME(original))));
            CopyStreamFormats(original, copy);
            const bool added = gst_bin_add(ctx.Pipeline.Bin(), copy);
            gst_object_unref(copy);
            if (!added)
                return fail(QStringLiteral("cannot place a copy"));
            copies[original] = copy;
            g_signal_connect(copy, "pad-added", G_CALLBACK(OnPadAdded), &ctx);
        }
        if (!copies.count(plan.Target))
            return fail(QStringLiteral("the splitter is not in the plan"));
        ctx.Target = copies[plan.Target];
        g_signal_connect(ctx.Target, "no-more-pads", G_CALLBACK(OnNoMorePads), &ctx);
        if (plan.StaticOutputs) {
            // The pads are there already: they end in sinks now, and the
            // wait is for their formats only.
            std::vector<GstPad*> outputs;
            GST_OBJECT_LOCK(ctx.Target);
            for (GList* l = GST_ELEMENT_PADS(ctx.Target); l; l = l->next)
                if (GST_PAD_DIRECTION(l->data) == GST_PAD_SRC)
                    outputs.push_back(GST_PAD(gst_object_ref(l->data)));
            GST_OBJECT_UNLOCK(ctx.Target);
            if (outputs.empty())
                return fail(QStringLiteral("the element has no output"));
            for (GstPad* pad : outputs) {
                ctx.Pipeline.EndInSink(pad);
                ctx.Found.push_back(pad);
            }
            ctx.NoMorePads = true;
            ctx.LastPad.restart();
        }
        for (const TDiscoveryLink& link : plan.Links) {
            if (!copies.count(link.Out) || !copies.count(link.In))
                continue;
            GstPad* in = gst_element_get_static_pad(copies[link.In], link.InPad.toUtf8().constData());
            if (!in)
                return fail(QStringLiteral("missing input pad %1").arg(link.InPad));
            GstPad* first = BuildChain(ctx.Pipeline.Bin(), link.Adapters, in);
            gst_object_unref(in);
            if (!first)
                return fail(QStringLiteral("cannot rebuild a connection"));
            if (!link.OutPad.isEmpty()) {
                GstPad* out = gst_element_get_static_pad(copies[link.Out], link.OutPad.toUtf8().constData());
                const bool ok = out && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(out, first));
                if (out)
                    gst_object_unref(out);
                gst_object_unref(first);
                if (!ok)
                    return fail(QStringLiteral("cannot link %1").arg(link.OutPad));
            } else {
                ctx.Routes.push_back({copies[link.Out], link.PadName, link.StreamId, first});
            }
        }
        return true;
    };

    bool ok = setUp();
    bool errorSeen = false;
    TsanHandOffRelease(&ctx.HandOff);
    // Playing, with sinks that neither wait for the clock nor pre-roll: a
    // splitter's first stream must not hold back the others.
    if (ok && (!ActivateBehindRoutes(ctx) || !ctx.Pipeline.Play())) {
        errorSeen = true;
        result.Error = QStringLiteral("the stream could not be opened");
    }
    QElapsedTimer clock;
    clock.start();
    bool done = !ok;
    while (!done) {
        // Pads and no-more-pads wake the wait; caps arrive without a word,
        // so the wait also looks every few milliseconds.
        const TBusNote note = ctx.Pipeline.Pop(
            4 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION));
        const bool eos = note.Kind == TBusNote::TKind::Eos;
        if (note.Kind == TBusNote::TKind::Error) {
            if (!errorSeen)
                result.Error = note.Text;
            errorSeen = true;
        }
        std::lock_guard lock(ctx.Mutex);
        bool allCaps = !ctx.Found.empty();
        for (GstPad* p : ctx.Found)
            allCaps = allCaps && PadHasCaps(p);
        if (ctx.NoMorePads && allCaps)
            done = true;
        else if (errorSeen || eos)
            done = true;
        else if (allCaps && ctx.LastPad.isValid() && ctx.LastPad.elapsed() > plan.QuietMs)
            done = true;
        else if (clock.elapsed() > plan.TimeoutMs) {
            done = true;
            if (ctx.Found.empty())
                result.Error = QStringLiteral("no stream found within %1 ms").arg(plan.TimeoutMs);
        }
        if (done)
            ctx.Closing = true;
    }

    if (ok) {
        std::vector<GstPad*> found;
        {
            std::lock_guard lock(ctx.Mutex);
            found = ctx.Found;
        }
        for (GstPad* pad : found) {
            TDiscoveredPad d;
            d.Caps = TCapsRef::Adopt(gst_pad_get_current_caps(pad));
            if (!d.Caps)
                continue;  // never told its format
            d.Name = QString::fromUtf8(GST_PAD_NAME(pad));
            d.StreamId = PadStreamId(pad);
            ReadTags(pad, d);
            gint64 duration = -1;
            if (gst_pad_query_duration(pad, GST_FORMAT_TIME, &duration))
                d.DurationNs = duration;
            result.Pads.push_back(std::move(d));
        }
        result.Ok = !result.Pads.empty();
        if (result.Ok)
            result.Error.clear();
        else if (result.Error.isEmpty())
            result.Error = QStringLiteral("no stream found");
    }

    ctx.Pipeline.Stop();
    TsanHandOffAcquire(&ctx.HandOff);
    for (auto& [original, copy] : copies)
        g_signal_handlers_disconnect_by_data(copy, &ctx);
    return result;
}
