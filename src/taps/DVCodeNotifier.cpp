#include "taps/DVCodeNotifier.h"

#include "platform/MediaTypeFromCaps.h"

#include <gst/base/gstbasetransform.h>

struct FrameliftDVCodeNotifier {
    GstBaseTransform parent;
    TDVCodeNotifier* tap;
};

struct FrameliftDVCodeNotifierClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftDVCodeNotifier, framelift_dv_code_notifier, GST_TYPE_BASE_TRANSFORM)

GType DVCodeNotifierElementGetType()
{
    return framelift_dv_code_notifier_get_type();
}

namespace {

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

FrameliftDVCodeNotifier* Self(gpointer p)
{
    return reinterpret_cast<FrameliftDVCodeNotifier*>(p);
}

}  // namespace

struct TDVCodeNotifierGlue {
    static gboolean AcceptCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps)
    {
        TapTsanAcquire(trans);
        if (direction == GST_PAD_SINK && !Self(trans)->tap->CheckInputType(caps))
            return FALSE;
        return GST_BASE_TRANSFORM_CLASS(framelift_dv_code_notifier_parent_class)->accept_caps(trans, direction, caps);
    }

    static gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* /*outcaps*/)
    {
        TapTsanAcquire(trans);
        return Self(trans)->tap->SetMediaType(incaps) ? TRUE : FALSE;
    }

    static GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buffer)
    {
        TapTsanAcquire(trans);
        TapTsanAcquire(buffer);
        return Self(trans)->tap->Transform(buffer);
    }

    static void Finalize(GObject* object)
    {
        delete Self(object)->tap;
        Self(object)->tap = nullptr;
        G_OBJECT_CLASS(framelift_dv_code_notifier_parent_class)->finalize(object);
    }

    static TDVCodeNotifier* Make(GstElement* element) { return new TDVCodeNotifier(element); }
};

static void framelift_dv_code_notifier_class_init(FrameliftDVCodeNotifierClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* transClass = GST_BASE_TRANSFORM_CLASS(klass);

    objectClass->finalize = TDVCodeNotifierGlue::Finalize;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, kDVCodeNotifierLongName, "Filter/Analyzer/Video",
                                          "Passes a DV device's stream on to the DV demultiplexer", "Borvelsoft");

    transClass->accept_caps = TDVCodeNotifierGlue::AcceptCaps;
    transClass->set_caps = TDVCodeNotifierGlue::SetCaps;
    transClass->transform_ip = TDVCodeNotifierGlue::TransformIp;
    transClass->transform_ip_on_passthrough = TRUE;
    transClass->passthrough_on_same_caps = FALSE;
}

static void framelift_dv_code_notifier_init(FrameliftDVCodeNotifier* self)
{
    self->tap = TDVCodeNotifierGlue::Make(GST_ELEMENT(self));
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
    TapTsanRelease(self);
}

TDVCodeNotifier* TDVCodeNotifier::FromElement(GstElement* element)
{
    if (element == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(element, framelift_dv_code_notifier_get_type()))
        return nullptr;
    return Self(element)->tap;
}

GstElement* TDVCodeNotifier::CreateElement(const char* name)
{
    return GST_ELEMENT(g_object_new(framelift_dv_code_notifier_get_type(), "name", name, nullptr));
}

TDVCodeNotifier::TDVCodeNotifier(GstElement* element)
    : element_(element)
{
}

TDVCodeNotifier::~TDVCodeNotifier() = default;

TTapConnectionTypes TDVCodeNotifier::ConnectionTypes() const
{
    std::lock_guard lock(mutex_);
    return connection_;
}

guint64 TDVCodeNotifier::NonSyncSamples() const
{
    std::lock_guard lock(mutex_);
    return nonSync_;
}

bool TDVCodeNotifier::CheckInputType(const GstCaps* caps) const
{
    TMediaType mt;
    if (!MediaTypeFromCaps(caps, mt))
        return true;
    std::lock_guard lock(mutex_);
    return connection_.Accepts(mt);
}

bool TDVCodeNotifier::SetMediaType(const GstCaps* caps)
{
    TMediaType mt;
    MediaTypeFromCaps(caps, mt);
    std::lock_guard lock(mutex_);
    if (!connection_.Accepts(mt))
        return false;
    if (!connection_.IsSet())
        connection_.Store(mt);
    return true;
}

GstFlowReturn TDVCodeNotifier::Transform(GstBuffer* buffer)
{
    if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
        {
            std::lock_guard lock(mutex_);
            ++nonSync_;
        }
        g_usleep(10 * 1000);
    }
    return GST_FLOW_OK;
}
