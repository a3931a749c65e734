#pragma once
// The GObject side shared by our pass-through analysis elements. Each is a
// GstBaseTransform subclass whose instance struct holds `Tap* tap`, made at
// instance init and deleted at finalize. The virtual functions forward to
// the tap's own functions where the tap has them:
//   StartStreaming()                    at start
//   CheckInputType(caps)                when the sink side's caps are offered
//   SetMediaType(caps)                  when the caps are set
//   SetStopping(bool)                   at flushes and on PAUSED <-> READY
//   Flushed(), EndOfStream()            after a flush, at the end of stream
//   NewSegment(segment)/MarkNewSegment()  for each segment
//   Transform(buffer) or Transform()    for each sample
#include "base/MediaType.h"
#include "taps/TapRing.h"

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

// Media types as the notifiers accept them: every type until the first
// connection, then only the connection's major type, subtype and format type.
class TTapConnectionTypes {
public:
    // True when `mt` is accepted (each stored identifier is null or equal).
    bool Accepts(const TMediaType& mt) const;
    // Stores the three identifiers of `mt`.
    void Store(const TMediaType& mt);
    // Whether caps offered on a tap's input may connect; caps not fixed
    // enough to tell pass (setting them decides).
    bool AcceptsCaps(const GstCaps* caps) const;
    // The caps set on a tap's input: their type in `mt`, kept as the
    // connection's when none is yet. False when the type is refused.
    bool TakeCaps(const GstCaps* caps, TMediaType& mt);
    bool IsSet() const { return !major_.IsNull() || !sub_.IsNull() || !format_.IsNull(); }
    TGuid Major() const { return major_; }
    TGuid Sub() const { return sub_; }
    TGuid Format() const { return format_; }

private:
    TGuid major_, sub_, format_;
};

// Pad templates that take anything: the taps refuse types in CheckInputType.
GstStaticPadTemplate* TapAnySinkTemplate();
GstStaticPadTemplate* TapAnySrcTemplate();

template <typename Instance, typename Tap>
struct TTapGlue {
    static constexpr bool kTransformsSamples = requires(Tap* t, GstBuffer* b) { t->Transform(b); };
    static constexpr bool kCountsSamples = requires(Tap* t) { t->Transform(); };

    static Tap* Of(gpointer element) { return reinterpret_cast<Instance*>(element)->tap; }

    // Our elements derive from GstBaseTransform directly.
    static GstBaseTransformClass* Parent()
    {
        return GST_BASE_TRANSFORM_CLASS(g_type_class_peek(GST_TYPE_BASE_TRANSFORM));
    }

    static gboolean Start(GstBaseTransform* trans)
    {
        const TTsanHold hold(trans);
        Of(trans)->StartStreaming();
        return TRUE;
    }

    static gboolean AcceptCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps)
    {
        const TTsanHold hold(trans);
        if (direction == GST_PAD_SINK && !Of(trans)->CheckInputType(caps))
            return FALSE;
        return Parent()->accept_caps(trans, direction, caps);
    }

    static gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* /*outcaps*/)
    {
        const TTsanHold hold(trans);
        return Of(trans)->SetMediaType(incaps) ? TRUE : FALSE;
    }

    static gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event)
    {
        const TTsanHold hold(trans);
        Tap* tap = Of(trans);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START:
            tap->SetStopping(true);
            break;
        case GST_EVENT_FLUSH_STOP:
            tap->SetStopping(false);
            if constexpr (requires(Tap* t) { t->Flushed(); })
                tap->Flushed();
            break;
        case GST_EVENT_EOS:
            if constexpr (requires(Tap* t) { t->EndOfStream(); })
                tap->EndOfStream();
            break;
        case GST_EVENT_SEGMENT:
            if constexpr (requires(Tap* t, const GstSegment& s) { t->NewSegment(s); }) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                if (segment != nullptr)
                    tap->NewSegment(*segment);
            } else {
                tap->MarkNewSegment();
            }
            break;
        default:
            break;
        }
        return Parent()->sink_event(trans, event);
    }

    static GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buffer)
    {
        const TTsanHold hold(trans);
        TsanHandOffAcquire(buffer);
        if constexpr (kTransformsSamples)
            return Of(trans)->Transform(buffer);
        else
            return Of(trans)->Transform();
    }

    // Set before the pads are deactivated: deactivation waits for the
    // streaming thread, which may be waiting in a sent message.
    static GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
    {
        const TTsanHold hold(element);
        Tap* tap = Of(element);
        if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
            tap->SetStopping(true);
        else if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
            tap->SetStopping(false);
        return GST_ELEMENT_CLASS(Parent())->change_state(element, transition);
    }

    static void Finalize(GObject* object)
    {
        TsanHandOffAcquire(object);
        delete Of(object);
        reinterpret_cast<Instance*>(object)->tap = nullptr;
        G_OBJECT_CLASS(Parent())->finalize(object);
    }

    static void InitClass(gpointer klass, const char* longName, const char* classification,
                          const char* description)
    {
        GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
        GstBaseTransformClass* transClass = GST_BASE_TRANSFORM_CLASS(klass);
        G_OBJECT_CLASS(klass)->finalize = Finalize;
        gst_element_class_add_static_pad_template(elementClass, TapAnySinkTemplate());
        gst_element_class_add_static_pad_template(elementClass, TapAnySrcTemplate());
        gst_element_class_set_static_metadata(elementClass, longName, classification, description, "Borvelsoft");

        if constexpr (requires(Tap* t) { t->StartStreaming(); })
            transClass->start = Start;
        if constexpr (requires(Tap* t, GstCaps* c) { t->CheckInputType(c); })
            transClass->accept_caps = AcceptCaps;
        transClass->set_caps = SetCaps;
        if constexpr (requires(Tap* t) { t->SetStopping(true); }) {
            elementClass->change_state = ChangeState;
            transClass->sink_event = SinkEvent;
        }
        // A tap with another Transform sets transform_ip itself.
        if constexpr (kTransformsSamples || kCountsSamples)
            transClass->transform_ip = TransformIp;
        transClass->transform_ip_on_passthrough = TRUE;
        transClass->passthrough_on_same_caps = FALSE;
    }

    static void InitInstance(Instance* self)
    {
        self->tap = new Tap(GST_ELEMENT(self));
        gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
        gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
        TsanHandOffRelease(self);
    }

    static Tap* FromElement(GstElement* element, GType type)
    {
        if (element == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(element, type))
            return nullptr;
        return Of(element);
    }

    static GstElement* Create(GType type, const char* name)
    {
        return GST_ELEMENT(g_object_new(type, "name", name, nullptr));
    }
};
