/*
 * Registers a GStreamer base-transform element that copies each buffer into an output buffer of
 * its own. Negotiation limits it to elementary video and audio. TransformCaps and SetCaps both
 * test caps against a set made from raw video, raw audio and every video, audio or image sink
 * format of the registered decoders. That set is cached and rebuilt only when the registry's
 * feature cookie changes. With caps equal on both sides, Transform does nothing but copy the bytes
 * and trim the output to the input's size.
 */
#include "taps/AVDummy.h"

#include <gst/base/gstbasetransform.h>

#include <cstring>
#include <mutex>

namespace {

// The pad templates accept anything; the real limit is applied in TransformCaps and SetCaps.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

}  // namespace

// The instance and class add no fields of their own to the base transform.
struct FrameliftAVDummy {
    GstBaseTransform parent;
};

struct FrameliftAVDummyClass {
    GstBaseTransformClass parent_class;
};

// This defines framelift_avdummy_get_type, which registers the type on first call and runs the
// class_init and init functions below.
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

// A multiplex (interleaved DV, MPEG program or transport stream) is neither
// video nor audio, whatever its name.
bool IsMultiplex(const GstStructure* s)
{
    gboolean systemStream = FALSE;
    // A missing field or a non-boolean value makes the call return false, so only
    // systemstream=true marks a multiplex.
    return gst_structure_get_boolean(s, "systemstream", &systemStream) && systemStream;
}

// Raw video and audio, and every compressed video, audio or image format
// that a registered decoder takes: the elementary streams a renderer's side
// can play. Containers are taken by splitters only, so they are not among
// them. Rebuilt when the registry changes (private plugin files loaded).
GstCaps* BuildElementaryCaps()
{
    GstCaps* caps = gst_caps_new_empty();
    caps = gst_caps_merge_structure(caps, gst_structure_new_empty("video/x-raw"));
    caps = gst_caps_merge_structure(caps, gst_structure_new_empty("audio/x-raw"));
    // GST_RANK_NONE is the lowest rank, so every decoder factory is listed, whatever its rank.
    GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
    for (GList* l = decoders; l; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        // Factories whose class names a demuxer or a bin are skipped, so their container formats
        // do not enter the set.
        if (klass && (std::strstr(klass, "Demuxer") || std::strstr(klass, "Bin")))
            continue;
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
            auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
            if (templ->direction != GST_PAD_SINK)
                continue;
            // The call returns a reference that is released below, whether or not the caps were
            // used.
            GstCaps* sinkCaps = gst_static_caps_get(&templ->static_caps);
            if (!sinkCaps)
                continue;
            // An ANY sink template is skipped, since it would add no format of its own.
            if (!gst_caps_is_any(sinkCaps)) {
                const guint n = gst_caps_get_size(sinkCaps);
                for (guint i = 0; i < n; ++i) {
                    const GstStructure* s = gst_caps_get_structure(sinkCaps, i);
                    if (!IsVideoOrAudioName(gst_structure_get_name(s)) || IsMultiplex(s))
                        continue;
                    GstCapsFeatures* features = gst_caps_get_features(sinkCaps, i);
                    // The merge takes ownership of the copies and drops a structure already
                    // covered by the set.
                    caps = gst_caps_merge_structure_full(caps, gst_structure_copy(s),
                                                         features ? gst_caps_features_copy(features) : nullptr);
                }
            }
            gst_caps_unref(sinkCaps);
        }
    }
    // This frees the list together with the references it holds on the factories.
    gst_plugin_feature_list_free(decoders);
    return caps;
}

// The elementary formats (a new reference), built once per registry state.
GstCaps* ElementaryCaps()
{
    static std::mutex mutex;
    static GstCaps* cached = nullptr;
    static guint32 cookie = 0;
    // The cookie changes whenever the registry's feature list changes, for example when new plugin
    // files are loaded.
    const guint32 now = gst_registry_get_feature_list_cookie(gst_registry_get());
    std::lock_guard<std::mutex> lock(mutex);
    if (!cached || cookie != now) {
        if (cached)
            gst_caps_unref(cached);
        cached = BuildElementaryCaps();
        cookie = now;
    }
    // Each caller gets its own reference, so a rebuild by another thread cannot free caps that are
    // still in use.
    return gst_caps_ref(cached);
}

bool IsElementary(const GstStructure* s, GstCapsFeatures* features, const GstCaps* elementary)
{
    if (!IsVideoOrAudioName(gst_structure_get_name(s)) || IsMultiplex(s))
        return false;
    const guint n = gst_caps_get_size(elementary);
    for (guint i = 0; i < n; ++i) {
        // A structure matches when its fields can overlap an entry, and its features are absent,
        // ANY or equal to that entry's. Example: audio/x-raw with format=S16LE overlaps the
        // field-less audio/x-raw entry.
        if (gst_structure_can_intersect(s, gst_caps_get_structure(elementary, i))
            && (!features || gst_caps_features_is_any(features)
                || gst_caps_features_is_equal(features, gst_caps_get_features(elementary, i))))
            return true;
    }
    return false;
}

// The same caps, keeping only the elementary video and audio formats; for
// "anything", every elementary format.
GstCaps* TransformCaps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* filter)
{
    GstCaps* elementary = ElementaryCaps();
    GstCaps* result;
    // ANY, such as a peer that accepts anything, becomes the whole elementary set, and both pad
    // directions are handled the same way.
    if (gst_caps_is_any(caps)) {
        result = gst_caps_ref(elementary);
    } else {
        result = gst_caps_new_empty();
        const guint n = gst_caps_get_size(caps);
        for (guint i = 0; i < n; ++i) {
            const GstStructure* s = gst_caps_get_structure(caps, i);
            GstCapsFeatures* features = gst_caps_get_features(caps, i);
            if (!IsElementary(s, features, elementary))
                continue;
            result = gst_caps_merge_structure_full(result, gst_structure_copy(s),
                                                   features ? gst_caps_features_copy(features) : nullptr);
        }
    }
    gst_caps_unref(elementary);
    if (filter) {
        // Intersecting with the filter first keeps the filter's order of preference.
        GstCaps* narrowed = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = narrowed;
    }
    return result;
}

gboolean SetCaps(GstBaseTransform*, GstCaps* incaps, GstCaps* outcaps)
{
    // Caps with more than one structure are refused, since they are not fixed.
    if (gst_caps_get_size(incaps) != 1)
        return FALSE;
    GstCaps* elementary = ElementaryCaps();
    const bool accepted =
        IsElementary(gst_caps_get_structure(incaps, 0), gst_caps_get_features(incaps, 0), elementary);
    gst_caps_unref(elementary);
    if (!accepted)
        return FALSE;
    // Different input and output caps are refused, because the copy converts nothing.
    return gst_caps_is_equal(incaps, outcaps);
}

GstFlowReturn Transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf)
{
    GstMapInfo in, out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ))
        return GST_FLOW_ERROR;
    // If the output cannot be mapped, the input is unmapped before the error is returned, so no
    // mapping is left open.
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        return GST_FLOW_ERROR;
    }
    const gsize size = in.size;
    // An output smaller than the input is an error; an empty input copies nothing and simply
    // leaves a zero-size output.
    const bool fits = out.size >= size;
    if (fits && size > 0)
        std::memcpy(out.data, in.data, size);
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    // The error is raised only after both buffers are unmapped.
    if (!fits) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, ("Output buffer smaller than the input"),
                          ("%" G_GSIZE_FORMAT " bytes for %" G_GSIZE_FORMAT,
                           gst_buffer_get_size(outbuf), size));
        return GST_FLOW_ERROR;
    }
    // The output is trimmed to the input's size, so a larger output buffer carries no stale tail.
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
    // The caps are always equal here, so passthrough must stay off; otherwise the base class would
    // push the input buffers on without calling Transform.
    transClass->passthrough_on_same_caps = FALSE;
}

static void framelift_avdummy_init(FrameliftAVDummy* self)
{
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), FALSE);
    // With gap awareness on, the base class does not clear the GAP flag on output buffers, so gap
    // markings copied from the input stay set.
    gst_base_transform_set_gap_aware(GST_BASE_TRANSFORM(self), TRUE);
}
