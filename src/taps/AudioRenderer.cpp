/*
 * A GstBin subclass that plays raw audio. Each instance builds a chain at init: audioconvert, then
 * a capsfilter forcing interleaved S16LE, then the program's resampler, volume and an output sink.
 * The chain's input is exposed as a ghost pad. Class init must register the sink template first,
 * because instance init looks it up by name to make that pad.
 */
#include "taps/AudioRenderer.h"

#include "taps/ResamplerElement.h"

#include <QByteArray>
#include <QtGlobal>

struct FrameliftAudioRenderer {
    GstBin parent;
};

struct FrameliftAudioRendererClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(FrameliftAudioRenderer, framelift_audio_renderer, GST_TYPE_BIN)

GType AudioRendererElementGetType()
{
    return framelift_audio_renderer_get_type();
}

namespace {

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

// Uses the sink factory named by the environment variable when it is set and non-empty, else
// autoaudiosink. If that factory cannot be made, it falls back to fakesink, and returns null only
// when fakesink fails too.
GstElement* MakeOutput()
{
    const QByteArray forced = qgetenv("FRAMELIFT_AUDIO_SINK");
    GstElement* sink = gst_element_factory_make(forced.isEmpty() ? "autoaudiosink" : forced.constData(), "output");
    if (!sink)
        sink = gst_element_factory_make("fakesink", "output");
    // sync is set only where the property exists, so a sink named through the environment that
    // lacks it is still used.
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

}  // namespace

static void framelift_audio_renderer_class_init(FrameliftAudioRendererClass* klass)
{
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_set_static_metadata(elementClass, kAudioRendererLongName, "Sink/Audio",
                                          "Plays decoded sound at a set volume", "Borvelsoft");
}

static void framelift_audio_renderer_init(FrameliftAudioRenderer* self)
{
    GstBin* bin = GST_BIN(self);
    GstElement* convert = gst_element_factory_make("audioconvert", "convert");
    GstElement* resampler = gst_element_factory_make(kResamplerFactoryName, "resampler");
    GstElement* toPcm = gst_element_factory_make("capsfilter", "pcm");
    GstElement* volume = gst_element_factory_make("volume", "volume");
    GstElement* output = MakeOutput();
    // If any element could not be made, each one that was made is sunk and released. The bin then
    // stays empty, with no sink pad.
    if (!convert || !resampler || !toPcm || !volume || !output) {
        for (GstElement* e : {convert, resampler, toPcm, volume, output})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return;
    }
    // The resampler takes interleaved 16-bit PCM.
    GstCaps* pcm = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(toPcm, "caps", pcm, nullptr);
    gst_caps_unref(pcm);
    g_object_set(resampler, "enabled", TRUE, "out-rate", kAudioRendererRate, nullptr);
    // The elements must share the bin as parent before gst_element_link_many can link them.
    gst_bin_add_many(bin, convert, toPcm, resampler, volume, output, nullptr);
    gst_element_link_many(convert, toPcm, resampler, volume, output, nullptr);
    GstPad* target = gst_element_get_static_pad(convert, "sink");
    GstPad* ghost = gst_ghost_pad_new_from_template(
        "sink", target, gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "sink"));
    gst_object_unref(target);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}
