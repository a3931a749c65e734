/*
 * Implements the short-lived pipeline. The constructor sinks the floating pipeline and keeps its
 * bus. Sinks are added so that they neither preroll nor wait for the clock. Pop turns the next
 * filtered bus message into a TBusNote. Error and warning messages are parsed in one place, so
 * ErrorMessageText and Pop give the same text.
 */
#include "platform/ThrowAwayPipeline.h"

namespace {

// Reads an error or warning message once: its text and whether it is an
// error in reading the source.
TBusNote ReadErrorMessage(GstMessage* message)
{
    TBusNote note;
    GError* err = nullptr;
    gchar* debug = nullptr;
    const bool warning = GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING;
    if (warning)
        gst_message_parse_warning(message, &err, &debug);
    else
        gst_message_parse_error(message, &err, &debug);
    note.Kind = warning ? TBusNote::TKind::Warning : TBusNote::TKind::Error;
    // Without a GError the text falls back to a bare "warning" or "error"; a non-empty debug
    // string is appended in parentheses.
    note.Text = err ? QString::fromUtf8(err->message) : warning ? QStringLiteral("warning") : QStringLiteral("error");
    if (debug && *debug)
        note.Text += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
    // Only errors, not warnings, are flagged, and only those in GStreamer's resource error domain.
    note.ResourceError = !warning && err && err->domain == GST_RESOURCE_ERROR;
    if (err)
        g_error_free(err);
    g_free(debug);
    return note;
}

}  // namespace

QString ErrorMessageText(GstMessage* message)
{
    return ReadErrorMessage(message).Text;
}

// gst_pipeline_new returns a floating reference; sinking it makes pipeline_ the one strong
// reference, released in the destructor after the bus.
TThrowAwayPipeline::TThrowAwayPipeline(const char* name)
    : pipeline_(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(name))))
    , bus_(gst_element_get_bus(pipeline_))
{
}

TThrowAwayPipeline::~TThrowAwayPipeline()
{
    // Stopped first, so no streaming thread still runs when the references are dropped.
    Stop();
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
}

GstElement* TThrowAwayPipeline::AddSink(const char* factory)
{
    GstElement* sink = gst_element_factory_make(factory, nullptr);
    if (!sink)
        return nullptr;
    // sync FALSE: buffers are not held until their time. async FALSE: the sink does not hold back
    // a state change waiting for a preroll buffer. enable-last-sample FALSE: no sample is kept.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    if (!gst_bin_add(GST_BIN(pipeline_), sink))
        return nullptr;
    gst_element_sync_state_with_parent(sink);
    return sink;
}

GstElement* TThrowAwayPipeline::EndInSink(GstPad* pad, const char* factory)
{
    GstElement* sink = AddSink(factory);
    if (sink)
        LinkToSink(pad, sink);
    return sink;
}

bool TThrowAwayPipeline::LinkToSink(GstPad* pad, GstElement* sink)
{
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    if (!sinkPad)
        return false;
    // The sink pad's reference is released whether or not the link succeeded.
    const bool linked = GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, sinkPad));
    gst_object_unref(sinkPad);
    return linked;
}

bool TThrowAwayPipeline::Play()
{
    // ASYNC and NO_PREROLL results count as started; only FAILURE is refused.
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void TThrowAwayPipeline::Stop()
{
    gst_element_set_state(pipeline_, GST_STATE_NULL);
}

TBusNote TThrowAwayPipeline::Pop(GstClockTime wait, GstMessageType types)
{
    TBusNote note;
    GstMessage* message = gst_bus_timed_pop_filtered(bus_, wait, types);
    if (!message)
        return note;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING:
        note = ReadErrorMessage(message);
        break;
    case GST_MESSAGE_EOS:
        note.Kind = TBusNote::TKind::Eos;
        break;
    case GST_MESSAGE_APPLICATION:
        note.Kind = TBusNote::TKind::Application;
        break;
    // Any other type asked for in types comes back with Kind None.
    default:
        break;
    }
    gst_message_unref(message);
    return note;
}

void TThrowAwayPipeline::Post(const char* name)
{
    // The message has no source and an empty structure named name; Pop reports only its kind, not
    // its name.
    gst_bus_post(bus_, gst_message_new_application(nullptr, gst_structure_new_empty(name)));
}
