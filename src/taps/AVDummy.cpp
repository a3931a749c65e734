#include "taps/AVDummy.h"

#include <gst/base/gstbasetransform.h>

#include <cstring>

namespace {

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

}  // namespace

struct FrameliftAVDummy {
    GstBaseTransform parent;
};

struct FrameliftAVDummyClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftAVDummy, framelift_avdummy, GST_TYPE_BASE_TRANSFORM)

GType AVDummyElementGetType()
{
    return framelift_avdummy_get_type();
}

namespace {

bool IsVideoOrAudioName(const char* name)
{
    // image/jpeg and the like are motion video (MJPEG) in a stream.
    return g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "audio/")
           || g_str_has_prefix(name, "image/");
}

// Interleaved DV (a DV system stream) is neither video nor audio.
bool IsInterleavedDV(const GstStructure* s)
{
    gboolean systemStream = FALSE;
    return gst_structure_has_name(s, "video/x-dv")
           && gst_structure_get_boolean(s, "systemstream", &systemStream) && systemStream;
}

bool IsVideoOrAudio(const GstStructure* s)
{
    return IsVideoOrAudioName(gst_structure_get_name(s)) && !IsInterleavedDV(s);
}

// The same caps, keeping only video and audio.
GstCaps* TransformCaps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* filter)
{
    GstCaps* result;
    if (gst_caps_is_any(caps)) {
        result = gst_caps_ref(caps);
    } else {
        result = gst_caps_new_empty();
        const guint n = gst_caps_get_size(caps);
        for (guint i = 0; i < n; ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            if (!IsVideoOrAudioName(gst_structure_get_name(s)) || IsInterleavedDV(s))
                continue;
            GstStructure* copy = gst_structure_copy(s);
            if (gst_structure_has_name(copy, "video/x-dv")
                && gst_structure_has_field(copy, "systemstream")) {
                // Keep only the DV streams that are not system streams.
                GstStructure* plain = gst_structure_new("video/x-dv", "systemstream",
                                                        G_TYPE_BOOLEAN, FALSE, nullptr);
                const gboolean possible = gst_structure_can_intersect(copy, plain);
                if (possible)
                    gst_structure_set(copy, "systemstream", G_TYPE_BOOLEAN, FALSE, nullptr);
                gst_structure_free(plain);
                if (!possible) {
                    gst_structure_free(copy);
                    continue;
                }
            }
            GstCapsFeatures* features = gst_caps_get_features(caps, i);
            result = gst_caps_merge_structure_full(
                result, copy, features ? gst_caps_features_copy(features) : nullptr);
        }
    }
    if (filter) {
        GstCaps* narrowed = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = narrowed;
    }
    return result;
}

gboolean SetCaps(GstBaseTransform*, GstCaps* incaps, GstCaps* outcaps)
{
    if (gst_caps_get_size(incaps) != 1 || !IsVideoOrAudio(gst_caps_get_structure(incaps, 0)))
        return FALSE;
    return gst_caps_is_equal(incaps, outcaps);
}

GstFlowReturn Transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf)
{
    GstMapInfo in, out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ))
        return GST_FLOW_ERROR;
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        return GST_FLOW_ERROR;
    }
    const gsize size = in.size;
    const bool fits = out.size >= size;
    if (fits && size > 0)
        std::memcpy(out.data, in.data, size);
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    if (!fits) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, ("Output buffer smaller than the input"),
                          ("%" G_GSIZE_FORMAT " bytes for %" G_GSIZE_FORMAT,
                           gst_buffer_get_size(outbuf), size));
        return GST_FLOW_ERROR;
    }
    gst_buffer_set_size(outbuf, static_cast<gssize>(size));
    return GST_FLOW_OK;
}

}  // namespace

static void framelift_avdummy_class_init(FrameliftAVDummyClass* klass)
{
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, kAVDummyLongName, "Filter",
                                          "Copies every video or audio buffer into one of its own",
                                          "Borvelsoft");

    GstBaseTransformClass* transClass = GST_BASE_TRANSFORM_CLASS(klass);
    transClass->transform_caps = TransformCaps;
    transClass->set_caps = SetCaps;
    transClass->transform = Transform;
    transClass->passthrough_on_same_caps = FALSE;
}

static void framelift_avdummy_init(FrameliftAVDummy* self)
{
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), FALSE);
    gst_base_transform_set_gap_aware(GST_BASE_TRANSFORM(self), TRUE);
}
