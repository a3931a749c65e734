/*
 * Parses a launch description, finds the elements named "tap" and "sink", puts a buffer probe on
 * tap's sink pad, then pulls samples from the appsink until end-of-stream, an error on the bus or
 * a 30 second deadline. Input buffers are gathered on the streaming thread into a shared ProbeData
 * under its mutex and are moved into the RunResult only after the pipeline is set back to NULL.
 * Output buffers and the last caps are gathered on the calling thread. RunResult holds one
 * reference on each buffer it lists and releases them when destroyed, so it can be moved but not
 * copied.
 */
#pragma once
// Runs a gst-launch style pipeline to its end and keeps what went into the
// element named "tap" (through a probe on its sink pad) and what came out at
// the appsink named "sink".
#include "platform/TsanHandOff.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pipeline_runner {

struct RunResult {
    bool built = false;
    bool eos = false;
    bool error = false;
    std::string errorText;
    std::string outputCaps;  // caps of the last sample
    std::vector<GstBuffer*> in;   // buffers entering "tap", referenced
    std::vector<GstBuffer*> out;  // buffers leaving at "sink", referenced

    RunResult() = default;
    RunResult(const RunResult&) = delete;
    RunResult& operator=(const RunResult&) = delete;
    // No mem-initializers here, so this object starts with its default member values before the
    // swap, and the moved-from object ends up holding nothing to release.
    RunResult(RunResult&& o) noexcept { *this = std::move(o); }
    // Swapping hands each buffer reference to exactly one owner. The buffers this object held
    // before go to o and are released when o is destroyed.
    RunResult& operator=(RunResult&& o) noexcept
    {
        std::swap(built, o.built);
        std::swap(eos, o.eos);
        std::swap(error, o.error);
        std::swap(errorText, o.errorText);
        std::swap(outputCaps, o.outputCaps);
        std::swap(in, o.in);
        std::swap(out, o.out);
        return *this;
    }
    // Each listed buffer carries one reference, taken at 242 or at 315.
    ~RunResult()
    {
        for (GstBuffer* b : in)
            gst_buffer_unref(b);
        for (GstBuffer* b : out)
            gst_buffer_unref(b);
    }

    // Sums the buffer sizes, giving 0 when no buffer was kept; InBytes does the same for the input
    // side.
    size_t OutBytes() const
    {
        size_t n = 0;
        for (GstBuffer* b : out)
            n += gst_buffer_get_size(b);
        return n;
    }
    size_t InBytes() const
    {
        size_t n = 0;
        for (GstBuffer* b : in)
            n += gst_buffer_get_size(b);
        return n;
    }
};

inline std::vector<uint8_t> Bytes(GstBuffer* b)
{
    std::vector<uint8_t> v(gst_buffer_get_size(b));
    gst_buffer_extract(b, 0, v.data(), v.size());
    return v;
}

// Shared by the probe callback on the streaming thread and by RunPipeline, which swaps the buffers
// out at 332. The mutex guards buffers in both places.
struct ProbeData {
    std::mutex mutex;
    std::vector<GstBuffer*> buffers;
};

// `data`: a std::shared_ptr<ProbeData> of the probe's own.
inline GstPadProbeReturn KeepBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const TTsanHold hold(data);
    ProbeData* probe = static_cast<std::shared_ptr<ProbeData>*>(data)->get();
    std::lock_guard<std::mutex> lock(probe->mutex);
    // The probe takes its own reference, so the buffer stays readable after it has passed through
    // the element. Returning OK lets the buffer continue unchanged.
    probe->buffers.push_back(gst_buffer_ref(GST_PAD_PROBE_INFO_BUFFER(info)));
    return GST_PAD_PROBE_OK;
}

inline bool TakeError(GstBus* bus, RunResult& result)
{
    // Does not block: it returns null when no error message is queued, and it takes only the
    // oldest error.
    GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    if (!msg)
        return false;
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    result.error = true;
    result.errorText = err ? err->message : "error";
    if (err)
        g_error_free(err);
    gst_message_unref(msg);
    return true;
}

// Optional hook to adjust the pipeline after parsing (set properties...).
inline RunResult RunPipeline(const std::string& description, void (*prepare)(GstElement*) = nullptr)
{
    RunResult result;
    GError* parseError = nullptr;
    // gst_parse_launch can return a pipeline together with an error. Any error counts as a failure
    // here, and built stays false.
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (parseError) {
        result.errorText = parseError->message;
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return result;
    }
    if (!pipeline)
        return result;
    // Both references from gst_bin_get_by_name are released on every path below.
    GstElement* tap = gst_bin_get_by_name(GST_BIN(pipeline), "tap");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    if (!tap || !sink) {
        if (tap)
            gst_object_unref(tap);
        if (sink)
            gst_object_unref(sink);
        gst_object_unref(pipeline);
        return result;
    }
    // Set only once both named elements exist. prepare runs before the probe is added and before
    // PLAYING, so its changes apply from the first buffer.
    result.built = true;
    if (prepare)
        prepare(pipeline);

    // On the heap, handed to the probe: filled on the streaming thread.
    auto probe = std::make_shared<ProbeData>();
    // This heap copy of the shared_ptr keeps ProbeData alive for as long as the probe exists, and
    // the destroy notify deletes it. The release and acquire calls pair the hand-off between the
    // threads.
    auto* held = new std::shared_ptr<ProbeData>(probe);
    TsanHandOffRelease(held);
    GstPad* tapSink = gst_element_get_static_pad(tap, "sink");
    gst_pad_add_probe(tapSink, GST_PAD_PROBE_TYPE_BUFFER, KeepBuffer, held, [](gpointer data) {
        TsanHandOffAcquire(data);
        delete static_cast<std::shared_ptr<ProbeData>*>(data);
    });
    gst_object_unref(tapSink);
    // With sync off, the appsink does not wait on the clock, so the run takes as long as the
    // processing and not as long as the media.
    g_object_set(sink, "sync", FALSE, nullptr);

    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The deadline bounds a stalled pipeline; if it passes, the result has neither eos nor error
    // set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (TakeError(bus, result))
            break;
        // Waits at most 50 ms, so bus errors are checked between pulls.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 50 * GST_MSECOND);
        if (sample) {
            // Overwritten for each sample, so only the caps of the last sample remain.
            if (GstCaps* caps = gst_sample_get_caps(sample)) {
                gchar* text = gst_caps_to_string(caps);
                result.outputCaps = text;
                g_free(text);
            }
            result.out.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
            gst_sample_unref(sample);
        } else if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
            result.eos = true;
            break;
        }
    }
    // A source that fails posts its error and then still sends end-of-stream.
    if (!result.error)
        TakeError(bus, result);
    // Stopping the pipeline before reading ProbeData stops the streaming threads that call the
    // probe.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(tap);
    gst_object_unref(pipeline);
    {
        std::lock_guard<std::mutex> lock(probe->mutex);
        // The references move into the result, and the probe's vector is left empty.
        result.in.swap(probe->buffers);
    }
    return result;
}

}  // namespace pipeline_runner
