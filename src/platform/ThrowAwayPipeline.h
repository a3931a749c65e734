#pragma once
// A private pipeline run for a short while to learn something of a file or
// of a splitter, then thrown away. The streams it exposes end in sinks that
// never wait (no clock, no preroll), so a splitter adding its pads one after
// the other as data flows is never held back, and its bus is read with a
// bounded wait.
//
// Streaming threads reach what the owner hands to its callbacks: the owner
// stops the pipeline (Stop) before it takes that context back and frees it.
#include <gst/gst.h>

#include <QString>

// Text of an error or warning message: the message, then the framework's
// detail in parentheses ("message (detail)").
QString ErrorMessageText(GstMessage* message);

struct TBusNote {
    enum class TKind { None, Error, Warning, Eos, Application };
    TKind Kind = TKind::None;
    QString Text;                // errors and warnings: ErrorMessageText
    bool ResourceError = false;  // an error in reading the source itself
};

class TThrowAwayPipeline {
public:
    explicit TThrowAwayPipeline(const char* name = nullptr);
    // Stops the pipeline and lets it go.
    ~TThrowAwayPipeline();
    TThrowAwayPipeline(const TThrowAwayPipeline&) = delete;
    TThrowAwayPipeline& operator=(const TThrowAwayPipeline&) = delete;

    GstElement* Pipeline() const { return pipeline_; }
    GstBin* Bin() const { return GST_BIN(pipeline_); }

    // A sink of `factory` that neither waits for the clock nor pre-rolls,
    // added to the pipeline and started with it (a sink not yet started
    // refuses data); not linked. Null when it cannot be made.
    GstElement* AddSink(const char* factory = "fakesink");
    // `pad` ending in such a sink, linked; the sink, or null.
    GstElement* EndInSink(GstPad* pad, const char* factory = "fakesink");
    // Links `pad` to a sink from AddSink (set up, or `pad` watched, first).
    static bool LinkToSink(GstPad* pad, GstElement* sink);

    // False when the pipeline refuses to start.
    bool Play();
    // Down to the NULL state: no streaming thread runs any more. Idempotent.
    void Stop();

    // The next message of `types` (errors, warnings, ends of stream,
    // application messages) on the bus, waiting up to `wait` (0: only what
    // is there); Kind None when none came. Messages of other types before it
    // are dropped.
    TBusNote Pop(GstClockTime wait, GstMessageType types);
    // Posts an application message named `name` (wakes a Pop waiting for one).
    void Post(const char* name);

private:
    GstElement* pipeline_ = nullptr;
    GstBus* bus_ = nullptr;
};
