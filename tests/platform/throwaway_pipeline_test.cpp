// The throw-away pipeline: what its bus says, read as one note (an error's
// text is its message with the framework's detail in parentheses, and says
// whether the source could not be read), and sources ending in its sinks that
// never wait running to their end or failing.
#include "platform/ThrowAwayPipeline.h"

#include <QFile>
#include <QTemporaryDir>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

namespace {

using TKind = TBusNote::TKind;

// The same count sets num-buffers on the sound source and is the number of samples the appsink row
// must pull, one per buffer.
constexpr int kSoundBuffers = 2000;  // 46 s of sound

// Waits for an error or the end, in bounded steps.
TBusNote NextErrorOrEnd(TThrowAwayPipeline& pipeline)
{
    // Up to 300 polls of 100 ms each bound the wait to about 30 s; if nothing comes, the empty
    // note with Kind None is returned and the caller's Kind check fails instead of the test
    // hanging.
    for (int i = 0; i < 300; ++i) {
        // The mask lets only errors and end of stream end the wait, so warnings and other bus
        // traffic are passed over; a step that finds nothing gives Kind None.
        const TBusNote note = pipeline.Pop(100 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (note.Kind != TKind::None)
            return note;
    }
    return {};
}

TEST(ThrowAwayPipeline, BusMessagesReadAsOneNoteEach)
{
    // Each row is a message to post and the note Pop must make of it. A warning keeps the same
    // text format but has Kind Warning. ResourceError is true only for an error in the resource
    // domain. Example: domain resource, message "boom", detail "cannot open" gives "boom (cannot
    // open)"; with no detail the parentheses are dropped and only "boom" remains.
    const struct {
        const char* label;
        GstMessageType type;
        GQuark domain;
        const char* detail;
        TKind kind;
        const char* text;
        bool resourceError;
    } cases[] = {
        {"resource error", GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, "cannot open", TKind::Error, "boom (cannot open)", true},
        {"stream error", GST_MESSAGE_ERROR, GST_STREAM_ERROR, "bad header", TKind::Error, "boom (bad header)", false},
        {"no detail", GST_MESSAGE_ERROR, GST_STREAM_ERROR, nullptr, TKind::Error, "boom", false},
        {"warning", GST_MESSAGE_WARNING, GST_RESOURCE_ERROR, "late", TKind::Warning, "boom (late)", false},
        {"end", GST_MESSAGE_EOS, 0, nullptr, TKind::Eos, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TThrowAwayPipeline pipeline;
        GstObject* src = GST_OBJECT(pipeline.Pipeline());
        // The end-of-stream row has domain 0, so no GError is built for it.
        GError* err = c.domain ? g_error_new_literal(c.domain, 1, "boom") : nullptr;
        GstMessage* message = c.type == GST_MESSAGE_ERROR     ? gst_message_new_error(src, err, c.detail)
                              : c.type == GST_MESSAGE_WARNING ? gst_message_new_warning(src, err, c.detail)
                                                              : gst_message_new_eos(src);
        if (err)
            g_error_free(err);
        // ErrorMessageText is checked on its own only for error and warning messages; the end row
        // has no text to format and expects an empty note text.
        if (c.type != GST_MESSAGE_EOS) {
            EXPECT_EQ(ErrorMessageText(message), QString::fromUtf8(c.text));
        }
        // Posting straight onto the pipeline's own bus lets Pop see the message with no element
        // running.
        ASSERT_TRUE(gst_bus_post(GST_ELEMENT_BUS(pipeline.Pipeline()), message));
        // A timeout of 0 reads only what is already queued, filtered to the type just posted.
        const TBusNote note = pipeline.Pop(0, GstMessageType(c.type));
        EXPECT_EQ(note.Kind, c.kind);
        EXPECT_EQ(note.Text, QString::fromUtf8(c.text));
        EXPECT_EQ(note.ResourceError, c.resourceError);
        // A second Pop with any type finds nothing: each posted message yields exactly one note.
        EXPECT_EQ(pipeline.Pop(0, GST_MESSAGE_ANY).Kind, TKind::None);
    }
}

TEST(ThrowAwayPipeline, PostedApplicationMessageWakesTheWait)
{
    TThrowAwayPipeline pipeline;
    // Before Post, a zero-wait Pop on application messages finds nothing; after it, a Pop allowed
    // to wait one second returns an Application note.
    EXPECT_EQ(pipeline.Pop(0, GST_MESSAGE_APPLICATION).Kind, TKind::None);
    pipeline.Post("framelift-test");
    EXPECT_EQ(pipeline.Pop(GST_SECOND, GST_MESSAGE_APPLICATION).Kind, TKind::Application);
}

// A source linked to a sink of the pipeline, played until its end or an
// error, then stopped (twice). The sinks do not wait for the clock: the test
// sound (46 s long) ends well within the bounded wait.
TEST(ThrowAwayPipeline, SourcesEndingInItsSinksRunToTheirEndOrFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Bytes no type finder knows.
    const QString junk = dir.filePath(QStringLiteral("junk.avi"));
    {
        // 64 KiB of pseudo-random bytes. A linear congruential step fills each byte from the top
        // byte of the state, so the content is the same on every run and starts with no known
        // header.
        QByteArray bytes(64 * 1024, 0);
        quint32 x = 20240611;
        for (char& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = char(x >> 24);
        }
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const struct {
        const char* label;
        const char* source;
        QString location;  // filesrc only
        const char* sink;
        TKind kind;
        bool resourceError;
    } cases[] = {
        {"test sound", "audiotestsrc", {}, "fakesink", TKind::Eos, false},
        {"test sound into an appsink", "audiotestsrc", {}, "appsink", TKind::Eos, false},
        {"missing file", "filesrc", dir.filePath(QStringLiteral("absent.dv")), "fakesink", TKind::Error, true},
        {"unknown content", "filesrc", junk, "fakesink", TKind::Error, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TThrowAwayPipeline pipeline("framelift-test");
        GstElement* source = gst_element_factory_make(c.source, nullptr);
        ASSERT_TRUE(source);
        ASSERT_TRUE(gst_bin_add(pipeline.Bin(), source));
        GstElement* last = source;
        // Sound rows have no location. num-buffers bounds the source so it reaches end of stream.
        if (c.location.isEmpty()) {
            g_object_set(source, "num-buffers", kSoundBuffers, nullptr);
        } else {
            g_object_set(source, "location", QFile::encodeName(c.location).constData(), nullptr);
            // File rows pass through typefind, which raises the error on unknown content. The sink
            // is then attached after typefind rather than after the source.
            last = gst_element_factory_make("typefind", nullptr);
            ASSERT_TRUE(last);
            ASSERT_TRUE(gst_bin_add(pipeline.Bin(), last));
            ASSERT_TRUE(gst_element_link(source, last));
        }
        GstPad* out = gst_element_get_static_pad(last, "src");
        // EndInSink links the given pad to a new sink made from the named factory and returns that
        // sink. The test then checks that the pad is linked.
        GstElement* sink = pipeline.EndInSink(out, c.sink);
        EXPECT_TRUE(sink);
        EXPECT_TRUE(gst_pad_is_linked(out));
        // Drops the reference taken by gst_element_get_static_pad; the link stays.
        gst_object_unref(out);
        pipeline.Play();
        // For the appsink row the test drains the samples itself. It counts them until the sink
        // reports end of stream or about 300 pulls of up to 100 ms have passed.
        if (sink && GST_IS_APP_SINK(sink)) {
            // Every sound buffer handed over, then the end.
            int samples = 0;
            for (int i = 0; i < 300 && !gst_app_sink_is_eos(GST_APP_SINK(sink)); ++i) {
                // A pull that gets nothing within 100 ms returns null. That ends the inner loop,
                // and the outer loop checks for end of stream again.
                while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND)) {
                    ++samples;
                    gst_sample_unref(sample);
                }
            }
            EXPECT_EQ(samples, kSoundBuffers);
        }
        const TBusNote note = NextErrorOrEnd(pipeline);
        EXPECT_EQ(note.Kind, c.kind) << note.Text.toStdString();
        EXPECT_EQ(note.ResourceError, c.resourceError) << note.Text.toStdString();
        if (c.kind == TKind::Error) {
            // An error's text carries the framework's detail in parentheses, so " (" must appear
            // in it.
            EXPECT_TRUE(note.Text.contains(QStringLiteral(" ("))) << note.Text.toStdString();
        }
        // Stop runs twice: a second Stop on a pipeline that is already stopped must still leave it
        // in NULL.
        pipeline.Stop();
        pipeline.Stop();
        GstState state = GST_STATE_VOID_PENDING;
        // A timeout of 0 reads the current state without waiting. SUCCESS means no state change is
        // still pending.
        EXPECT_EQ(gst_element_get_state(pipeline.Pipeline(), &state, nullptr, 0), GST_STATE_CHANGE_SUCCESS);
        EXPECT_EQ(state, GST_STATE_NULL);
    }
}

}  // namespace
