/* A tiny GStreamer plugin that the private pack tests put into a pack
 * folder as "VSFilter/VSFilter.dll". GStreamer finds a plugin's description
 * through a symbol named after the file ("gst_plugin_VSFilter_get_desc"), so
 * the plugin is named VSFilter. It offers two pass-through elements that
 * count the buffers they see (read-only property "buffers"):
 *   frameliftpackprobe  a plain probe;
 *   vsfilter            the private VSFilter role of the packs.
 * Both have rank none, so automatic connection never picks them. */
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

/* Instance data: the count is changed on the streaming thread and read by property queries, so
   both go under the object lock. */
typedef struct {
    GstBaseTransform parent;
    guint64 buffers;
} GstPackProbe;

typedef struct {
    GstBaseTransformClass parent_class;
} GstPackProbeClass;

/* Adds no fields; it is a separate type only for its own name and metadata, and it inherits the
   counting and the property. */
typedef struct {
    GstPackProbe parent;
} GstPackSubtitle;

typedef struct {
    GstPackProbeClass parent_class;
} GstPackSubtitleClass;

/* Declared ahead because the second G_DEFINE_TYPE names the probe type as its parent. */
GType gst_pack_probe_get_type(void);
GType gst_pack_subtitle_get_type(void);

/* GObject runs the parent's instance init first, so subtitle instances also start in passthrough
   with a zero count. */
G_DEFINE_TYPE(GstPackProbe, gst_pack_probe, GST_TYPE_BASE_TRANSFORM)
G_DEFINE_TYPE(GstPackSubtitle, gst_pack_subtitle, gst_pack_probe_get_type())

enum { PROP_0, PROP_BUFFERS };

/* Any caps on both pads, so the element accepts and passes on any format. */
static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

/* Counts each buffer and hands it on unchanged; the buffer is neither read nor written. */
static GstFlowReturn pack_probe_transform_ip(GstBaseTransform* trans, GstBuffer* buffer)
{
    GstPackProbe* self = (GstPackProbe*)trans;
    (void)buffer;
    GST_OBJECT_LOCK(self);
    self->buffers++;
    GST_OBJECT_UNLOCK(self);
    return GST_FLOW_OK;
}

static void pack_probe_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    GstPackProbe* self = (GstPackProbe*)object;
    /* The only property; any other id gets GObject's standard warning. */
    if (id == PROP_BUFFERS) {
        GST_OBJECT_LOCK(self);
        g_value_set_uint64(value, self->buffers);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_pack_probe_class_init(GstPackProbeClass* klass)
{
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);

    object_class->get_property = pack_probe_get_property;
    /* Readable only: the count can be queried but never set from outside. */
    g_object_class_install_property(object_class, PROP_BUFFERS,
                                    g_param_spec_uint64("buffers", "Buffers", "Buffers seen", 0, G_MAXUINT64, 0,
                                                        G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "Framelift pack probe", "Filter",
                                          "Passes buffers through and counts them", "Borvelsoft");
    trans_class->transform_ip = pack_probe_transform_ip;
    /* Without this flag the base class skips transform_ip while in passthrough, and the count
       would stay zero. */
    trans_class->transform_ip_on_passthrough = TRUE;
}

static void gst_pack_probe_init(GstPackProbe* self)
{
    self->buffers = 0;
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
    /* In place as well, so the same buffer goes downstream with no copy. */
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}

/* Only the metadata changes; the vfuncs and the property come from the parent class structure. */
static void gst_pack_subtitle_class_init(GstPackSubtitleClass* klass)
{
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Framelift pack subtitle filter",
                                          "Filter/Video", "Passes pictures through and counts them", "Borvelsoft");
}

static void gst_pack_subtitle_init(GstPackSubtitle* self)
{
    (void)self;
}

static gboolean plugin_init(GstPlugin* plugin)
{
    /* Both are registered at rank none. With && the second is registered only when the first
       succeeds, and a failure of either fails the whole plugin load. */
    return gst_element_register(plugin, "frameliftpackprobe", GST_RANK_NONE, gst_pack_probe_get_type())
        && gst_element_register(plugin, "vsfilter", GST_RANK_NONE, gst_pack_subtitle_get_type());
}

#define PACKAGE "framelift-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, VSFilter, "Private pack test plugin",
                  plugin_init, "1.0", "LGPL", "framelift-tests", "https://framelift.invalid/")
