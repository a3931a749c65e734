/*
 * Registers each entry of a fixed table as an element factory inside one static GStreamer plugin,
 * which is created at most once per process under a mutex.
 */
#include "taps/ElementRegistry.h"

#include "taps/AVDummy.h"
#include "taps/AudioRenderer.h"
#include "taps/AudioNotifier.h"
#include "taps/DVCodeNotifier.h"
#include "taps/FramesNotifier.h"
#include "taps/ResamplerElement.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <gst/gst.h>

#include <mutex>

namespace {

// getType is a function pointer, so each type is looked up when PluginInit runs, not at static
// initialisation.
struct ElementEntry {
    const char* factoryName;
    guint rank;
    GType (*getType)();
};

// Every element of the program. Rank none: automatic plugging never picks them.
const ElementEntry kElements[] = {
    {kResamplerFactoryName, GST_RANK_NONE, ResamplerElementGetType},
    {kAVDummyFactoryName, GST_RANK_NONE, AVDummyElementGetType},
    {kVideoNotifierFactoryName, GST_RANK_NONE, VideoNotifierElementGetType},
    {kDVCodeNotifierFactoryName, GST_RANK_NONE, DVCodeNotifierElementGetType},
    {kFramesNotifierFactoryName, GST_RANK_NONE, FramesNotifierElementGetType},
    {kAudioNotifierFactoryName, GST_RANK_NONE, AudioNotifierElementGetType},
    {kVideoSinkFactoryName, GST_RANK_NONE, VideoSinkElementGetType},
    {kAudioRendererFactoryName, GST_RANK_NONE, AudioRendererElementGetType},
};

gboolean PluginInit(GstPlugin* plugin)
{
    gboolean ok = TRUE;
    // A failed registration does not stop the loop. The remaining entries still register, and the
    // init reports FALSE.
    for (const ElementEntry& e : kElements) {
        if (!gst_element_register(plugin, e.factoryName, e.rank, e.getType()))
            ok = FALSE;
    }
    return ok;
}

}  // namespace

void RegisterFrameliftElements()
{
    static std::mutex mutex;
    static bool registered = false;
    std::lock_guard<std::mutex> lock(mutex);
    // Before GStreamer is initialised, the call returns without setting registered, so a later
    // call still registers. A failed plugin registration also leaves it false, so the next call
    // retries.
    if (registered || !gst_is_initialized())
        return;
    registered = gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "framelift",
                                            "Framelift's own stream elements", PluginInit, "1.0",
                                            "Proprietary", "framelift", "Framelift", "Borvelsoft");
}
