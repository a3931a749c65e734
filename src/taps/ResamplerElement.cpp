/*
 * Wraps TResampler in a GstBaseTransform element whose three properties are kept under the object
 * lock. Caps negotiation reads a snapshot of them. TransformCaps offers the out-rate with one or
 * two channels, SetCaps checks the chosen pair and configures the resampler, and TransformSize
 * sizes each output buffer from the input one. Transform then runs the resampler on the streaming
 * thread, and only Start and SetCaps reset its state. With enabled off the element mirrors its
 * caps and runs as a pass-through.
 */
#include "taps/ResamplerElement.h"

#include "taps/Resampler.h"

#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>

#include <new>

namespace {

constexpr int kDefaultOutRate = 44100;

// PROP_0 takes id 0, which GObject does not accept as a property id.
enum { PROP_0, PROP_ENABLED, PROP_OUT_RATE, PROP_OUT_CHANNELS };

// Both pads accept any rate and channel count; when enabled, TransformCaps and SetCaps narrow the
// channels to one or two.
#define RESAMPLER_CAPS                                                                   \
    "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)[1, MAX], " \
    "channels=(int)[1, MAX]"

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(RESAMPLER_CAPS));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(RESAMPLER_CAPS));

}  // namespace

// GObject allocates this struct zero-filled without running C++ constructors, so resampler is
// built by placement new in init and destroyed in Finalize; parent must stay first for the cast in
// Self.
struct FrameliftResampler {
    GstBaseTransform parent;
    // Streaming-thread state.
    TResampler resampler;
    // Properties, under the object lock.
    gboolean enabled;
    gint outRate;
    gint outChannels;  // of the negotiated output; 2 until negotiated
};

struct FrameliftResamplerClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftResampler, framelift_resampler, GST_TYPE_BASE_TRANSFORM)

GType ResamplerElementGetType()
{
    return framelift_resampler_get_type();
}

namespace {

FrameliftResampler* Self(gpointer p)
{
    return reinterpret_cast<FrameliftResampler*>(p);
}

// One lock covers all three reads, so callers see values from the same moment.
void ReadProperties(FrameliftResampler* self, bool* enabled, int* outRate, int* outChannels)
{
    GST_OBJECT_LOCK(self);
    *enabled = self->enabled;
    *outRate = self->outRate;
    *outChannels = self->outChannels;
    GST_OBJECT_UNLOCK(self);
}

// Caps order expresses preference: 1 lists mono before stereo, and any other value lists stereo
// before mono.
GstCaps* OutputCaps(int rate, int preferredChannels)
{
    GstCaps* caps = gst_caps_new_empty();
    const int order[2] = {preferredChannels == 1 ? 1 : 2, preferredChannels == 1 ? 2 : 1};
    for (int channels : order) {
        gst_caps_append_structure(
            caps, gst_structure_new("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                    G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, rate,
                                    "channels", G_TYPE_INT, channels, nullptr));
    }
    return caps;
}

GstCaps* InputCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                               G_TYPE_STRING, "interleaved", "rate", GST_TYPE_INT_RANGE, 1,
                               G_MAXINT, "channels", GST_TYPE_INT_RANGE, 1, 2, nullptr);
}

// The sink direction maps upstream caps to what the src pad can offer, and the src direction does
// the reverse. When enabled, the answer depends only on the properties and on whether the given
// caps intersect, not on their rate or channels.
GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter)
{
    bool enabled;
    int outRate, outChannels;
    ReadProperties(Self(trans), &enabled, &outRate, &outChannels);

    GstCaps* result;
    // When disabled the element passes data unchanged, so each side may take exactly the other's
    // caps.
    if (!enabled || gst_caps_is_empty(caps)) {
        result = gst_caps_ref(caps);
    } else if (direction == GST_PAD_SINK) {
        // Whatever 16-bit input (mono or stereo) becomes out-rate, mono or stereo.
        GstCaps* accepted = InputCaps();
        const bool possible = gst_caps_can_intersect(caps, accepted);
        gst_caps_unref(accepted);
        result = possible ? OutputCaps(outRate, outChannels) : gst_caps_new_empty();
    } else {
        GstCaps* produced = OutputCaps(outRate, outChannels);
        const bool possible = gst_caps_can_intersect(caps, produced);
        gst_caps_unref(produced);
        result = possible ? InputCaps() : gst_caps_new_empty();
    }
    if (filter) {
        // GST_CAPS_INTERSECT_FIRST keeps the filter's order of preference.
        GstCaps* narrowed = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = narrowed;
    }
    return result;
}

bool InputAccepted(const GstAudioInfo& info)
{
    // S16LE gives the PCM tag and width 16, which CheckInputType accepts.
    const int tag = GST_AUDIO_INFO_IS_FLOAT(&info) ? TResampler::WaveFormatIeeeFloat
                                                   : TResampler::WaveFormatPcm;
    return GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE
           && GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED
           && TResampler::CheckInputType(tag, GST_AUDIO_INFO_WIDTH(&info));
}

gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps)
{
    FrameliftResampler* self = Self(trans);
    GstAudioInfo in, out;
    if (!gst_audio_info_from_caps(&in, incaps) || !gst_audio_info_from_caps(&out, outcaps))
        return FALSE;
    if (!InputAccepted(in) || !InputAccepted(out))
        return FALSE;

    bool enabled;
    int outRate, outChannels;
    ReadProperties(self, &enabled, &outRate, &outChannels);
    const int inChannels = GST_AUDIO_INFO_CHANNELS(&in);
    const int negotiatedChannels = GST_AUDIO_INFO_CHANNELS(&out);
    // When enabled, each side needs one or two channels and the output rate must equal out-rate,
    // since Transform produces nothing for other channel counts; when disabled, input and output
    // must be identical because data is copied unchanged.
    if (enabled) {
        if (inChannels < 1 || inChannels > 2 || negotiatedChannels < 1 || negotiatedChannels > 2
            || GST_AUDIO_INFO_RATE(&out) != outRate)
            return FALSE;
    } else if (!gst_audio_info_is_equal(&in, &out)) {
        return FALSE;
    }

    TResampler& r = self->resampler;
    r.SetEnabled(enabled);
    // SetInputType also resets Need, Carry and HeldBValid, so a renegotiation drops any pair held
    // from earlier buffers.
    r.SetInputType(GST_AUDIO_INFO_RATE(&in), inChannels, GST_AUDIO_INFO_WIDTH(&in));
    r.SetOutputType(GST_AUDIO_INFO_RATE(&out), negotiatedChannels);

    GST_OBJECT_LOCK(self);
    // Stored for the read-only out-channels property and as the preferred channel count in the
    // next TransformCaps.
    self->outChannels = negotiatedChannels;
    GST_OBJECT_UNLOCK(self);
    gst_base_transform_set_passthrough(trans, !enabled);
    return TRUE;
}

gboolean TransformSize(GstBaseTransform*, GstPadDirection direction, GstCaps* caps, gsize size,
                       GstCaps* othercaps, gsize* othersize)
{
    GstAudioInfo info, other;
    if (!gst_audio_info_from_caps(&info, caps) || !gst_audio_info_from_caps(&other, othercaps))
        return FALSE;
    // From input to output this uses the resampler's own bound, which is at least the input size.
    if (direction == GST_PAD_SINK) {
        *othersize = TResampler::OutputBufferSize(size, GST_AUDIO_INFO_CHANNELS(&info),
                                                  GST_AUDIO_INFO_RATE(&info),
                                                  GST_AUDIO_INFO_CHANNELS(&other),
                                                  GST_AUDIO_INFO_RATE(&other));
    } else {
        // An output size back to the input size that produces about as much.
        const gsize frames = size / static_cast<gsize>(GST_AUDIO_INFO_BPF(&info));
        // Example: 4096 bytes of stereo output at 44100 Hz with stereo input at 48000 Hz gives
        // 1024 frames, then 1024*48000/44100 = 1114 after rounding down, so 4456 bytes.
        const guint64 inFrames = gst_util_uint64_scale_int(frames, GST_AUDIO_INFO_RATE(&other),
                                                           GST_AUDIO_INFO_RATE(&info));
        *othersize = static_cast<gsize>(inFrames) * static_cast<gsize>(GST_AUDIO_INFO_BPF(&other));
    }
    return TRUE;
}

gboolean DecideAllocation(GstBaseTransform* trans, GstQuery* query)
{
    // Output buffers are sized per input buffer; a downstream pool of fixed
    // size could be too small for them.
    while (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_remove_nth_allocation_pool(query, 0);
    // With the pools removed, the parent decides allocation without a downstream pool.
    return GST_BASE_TRANSFORM_CLASS(framelift_resampler_parent_class)
        ->decide_allocation(trans, query);
}

gboolean Start(GstBaseTransform* trans)
{
    // Clears the phase and the held frames so a restarted stream does not interpolate with samples
    // of the previous one.
    Self(trans)->resampler.StartStreaming();
    return TRUE;
}

GstFlowReturn Transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf)
{
    FrameliftResampler* self = Self(trans);
    GstMapInfo in, out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ))
        return GST_FLOW_ERROR;
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        return GST_FLOW_ERROR;
    }
    const size_t written = self->resampler.Transform(in.data, in.size, out.data, out.size);
    // Both buffers are unmapped before the size of outbuf changes.
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    // When nothing is written, as when the input holds less than a frame pair, the buffer is
    // dropped instead of an empty one being pushed.
    if (written == 0)
        return GST_BASE_TRANSFORM_FLOW_DROPPED;
    // Trims outbuf from the TransformSize estimate to the bytes actually written.
    gst_buffer_set_size(outbuf, static_cast<gssize>(written));
    return GST_FLOW_OK;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    FrameliftResampler* self = Self(object);
    switch (id) {
    case PROP_ENABLED: {
        const gboolean on = g_value_get_boolean(value);
        GST_OBJECT_LOCK(self);
        // Compared as booleans because a gboolean TRUE need not be 1.
        const bool changed = (self->enabled != FALSE) != (on != FALSE);
        self->enabled = on;
        GST_OBJECT_UNLOCK(self);
        // Passthrough and reconfiguration run after the lock is released; reconfigure_src makes
        // the src pad renegotiate so TransformCaps sees the new value.
        if (changed) {
            gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), !on);
            gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
        }
        break;
    }
    case PROP_OUT_RATE: {
        const gint rate = g_value_get_int(value);
        GST_OBJECT_LOCK(self);
        const bool changed = self->outRate != rate;
        self->outRate = rate;
        GST_OBJECT_UNLOCK(self);
        if (changed)
            gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
        break;
    }
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    FrameliftResampler* self = Self(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_ENABLED:
        g_value_set_boolean(value, self->enabled);
        break;
    case PROP_OUT_RATE:
        g_value_set_int(value, self->outRate);
        break;
    case PROP_OUT_CHANNELS:
        g_value_set_int(value, self->outChannels);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object)
{
    // Pairs with the placement new in framelift_resampler_init.
    Self(object)->resampler.~TResampler();
    G_OBJECT_CLASS(framelift_resampler_parent_class)->finalize(object);
}

}  // namespace

static void framelift_resampler_class_init(FrameliftResamplerClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;

    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    const auto ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_ENABLED,
        g_param_spec_boolean("enabled", "Enabled", "Resample; when off the data passes unchanged",
                             FALSE, rw));
    // The minimum of 1 keeps the rate passed to TResampler positive.
    g_object_class_install_property(
        objectClass, PROP_OUT_RATE,
        g_param_spec_int("out-rate", "Output rate", "Output samples per second", 1, G_MAXINT,
                         kDefaultOutRate, rw));
    // Read-only; SetCaps updates it to the negotiated channel count.
    g_object_class_install_property(
        objectClass, PROP_OUT_CHANNELS,
        g_param_spec_int("out-channels", "Output channels",
                         "Channel count of the negotiated output", 1, 2, 2, ro));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(
        elementClass, kResamplerLongName, "Filter/Converter/Audio",
        "Converts 16-bit PCM audio to a chosen rate and channel count by linear interpolation",
        "Borvelsoft");

    GstBaseTransformClass* transClass = GST_BASE_TRANSFORM_CLASS(klass);
    transClass->transform_caps = TransformCaps;
    transClass->set_caps = SetCaps;
    transClass->transform_size = TransformSize;
    transClass->decide_allocation = DecideAllocation;
    transClass->start = Start;
    transClass->transform = Transform;
    // Passthrough follows only the enabled flag, set by SetCaps and SetProperty, and not equal
    // caps on both pads.
    transClass->passthrough_on_same_caps = FALSE;
}

static void framelift_resampler_init(FrameliftResampler* self)
{
    new (&self->resampler) TResampler();
    self->enabled = FALSE;
    self->outRate = kDefaultOutRate;
    self->outChannels = 2;
    // Pass-through from the start, matching enabled FALSE.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}
