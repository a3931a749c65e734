/*
 * Parses a subtitle file once in a throw-away pipeline and replays its cues from an appsrc.
 * ReadSubtitleCues links filesrc to the subtitle parser, copies each timestamped buffer leaving
 * the parser's src pad into TCollected through a probe, and waits a bounded time for the end of
 * stream; the caps the pad settled on are kept with the cues. MakeCueSource wraps the shared,
 * read-only cues in a seekable appsrc. Its need-data callback pushes the cue at the cursor in
 * TCueFeed, and its seek-data callback moves that cursor. The appsrc owns the feed and frees it.
 */
#include "platform/SubtitleCues.h"

#include "platform/ThrowAwayPipeline.h"

#include <gst/app/gstappsrc.h>

#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

constexpr const char* kParserFactory = "subparse";
// Windows' Western encoding holds Latin-1's letters; bytes it leaves
// undefined fall back to Latin-9 in the parser.
constexpr const char* kFallbackEncoding = "WINDOWS-1252";
// Bound of the reading of a whole subtitle file.
constexpr GstClockTime kReadWait = 10 * GST_SECOND;

// Filled by the probe on the parser's streaming thread and read on the caller's thread after Stop;
// the mutex guards the vector across that hand-over.
struct TCollected {
    std::mutex Mutex;
    std::vector<TSubtitleCue> Cues;
};

// Copies one outgoing buffer into a cue. A buffer without a timestamp is skipped, and a missing
// duration becomes 0. A buffer that cannot be mapped still yields a cue, with empty text. The
// probe always lets the buffer pass on to the sink.
GstPadProbeReturn CollectCue(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    TSubtitleCue cue;
    cue.Start = GST_BUFFER_PTS(buffer);
    cue.Duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        cue.Text = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    auto* collected = static_cast<TCollected*>(data);
    std::lock_guard lock(collected->Mutex);
    collected->Cues.push_back(std::move(cue));
    return GST_PAD_PROBE_OK;
}

// The cues handed out and where the next one is, shared by the source's
// streaming thread (next cue) and the thread that seeks it.
struct TCueFeed {
    std::shared_ptr<const TSubtitleCues> Cues;
    std::mutex Mutex;
    size_t Next = 0;
};

// Hands out one cue per call and ends the stream once Next has passed the last cue. The lock
// covers only the cursor, not the push. The cue it refers to stays valid after unlocking because
// the cues are const and kept alive by the shared pointer.
void FeedNeedData(GstAppSrc* source, guint, gpointer data)
{
    auto* feed = static_cast<TCueFeed*>(data);
    std::unique_lock lock(feed->Mutex);
    if (feed->Next >= feed->Cues->Cues.size()) {
        lock.unlock();
        gst_app_src_end_of_stream(source);
        return;
    }
    const TSubtitleCue& cue = feed->Cues->Cues[feed->Next++];
    lock.unlock();
    GstBuffer* buffer = gst_buffer_new_memdup(cue.Text.constData(), gsize(cue.Text.size()));
    GST_BUFFER_PTS(buffer) = cue.Start;
    GST_BUFFER_DURATION(buffer) = cue.Duration;
    gst_app_src_push_buffer(source, buffer);
}

// Moves the cursor to the first cue not yet ended at position. For cues at 0–2 s, 2–5 s and 6–8 s,
// a seek to 5 s skips the first two and sets Next to 2. A seek to 4 s sets Next to 1, so the cue
// under way is shown again. The scan stops at the first cue not ended, so it relies on cues
// ordered by their end.
gboolean FeedSeekData(GstAppSrc*, guint64 position, gpointer data)
{
    auto* feed = static_cast<TCueFeed*>(data);
    std::lock_guard lock(feed->Mutex);
    const auto& cues = feed->Cues->Cues;
    size_t i = 0;
    while (i < cues.size() && cues[i].Start + cues[i].Duration <= position)
        ++i;
    feed->Next = i;
    return TRUE;
}

// Destroy notify of the callbacks: the appsrc calls it when it is finalized or its callbacks are
// replaced.
void FeedFree(gpointer data)
{
    delete static_cast<TCueFeed*>(data);
}

}  // namespace

// Succeeds only when three things hold: the stream reached its end within kReadWait, the parser's
// src pad has caps, and at least one cue came out. A read error, a timeout and an empty file all
// give the same "holds no subtitles" reason.
bool ReadSubtitleCues(const QString& fileName, TSubtitleCues& out, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile() || !info.isReadable())
        return fail(QStringLiteral("cannot read %1").arg(fileName));

    TThrowAwayPipeline reading("framelift-subtitle-reading");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* parser = gst_element_factory_make(kParserFactory, nullptr);
    // The elements made are still floating: sinking then unreffing frees them, since they never
    // joined the bin.
    if (!source || !parser) {
        for (GstElement* e : {source, parser})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return fail(QStringLiteral("no subtitle parser"));
    }
    g_object_set(source, "location", QFile::encodeName(fileName).constData(), nullptr);
    g_object_set(parser, "subtitle-encoding", kFallbackEncoding, nullptr);
    // From here the bin owns both elements; the pipeline's destructor releases them.
    gst_bin_add_many(reading.Bin(), source, parser, nullptr);
    TCollected collected;
    TCapsRef caps;
    bool ended = false;
    if (gst_element_link(source, parser)) {
        GstPad* pad = gst_element_get_static_pad(parser, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CollectCue, &collected, nullptr);
        // The probe is installed before Play, so no buffer is missed; the sink never waits, so
        // parsing runs as fast as the file is read.
        if (reading.EndInSink(pad) && reading.Play()) {
            const TBusNote note = reading.Pop(kReadWait, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            ended = note.Kind == TBusNote::TKind::Eos;
            // Caps are read only after the wait, when the parser has set them on its pad.
            caps = TCapsRef::Adopt(gst_pad_get_current_caps(pad));
        }
        gst_object_unref(pad);
    }
    // Stop brings the pipeline to NULL, so the probe no longer touches collected once it returns.
    reading.Stop();
    std::lock_guard lock(collected.Mutex);
    if (!ended || !caps || collected.Cues.empty())
        return fail(QStringLiteral("%1 holds no subtitles").arg(fileName));
    out.Caps = caps;
    out.Cues = std::move(collected.Cues);
    return true;
}

// Returns null without cues or caps. The appsrc works in time format and is seekable, so a seek on
// the graph reaches FeedSeekData before data flows again. The feed holds the shared pointer,
// keeping the cues alive as long as the source.
GstElement* MakeCueSource(std::shared_ptr<const TSubtitleCues> cues, const char* name)
{
    if (!cues || !cues->Caps)
        return nullptr;
    GstElement* element = gst_element_factory_make("appsrc", name);
    if (!element)
        return nullptr;
    GstAppSrc* source = GST_APP_SRC(element);
    gst_app_src_set_caps(source, cues->Caps.get());
    gst_app_src_set_stream_type(source, GST_APP_STREAM_TYPE_SEEKABLE);
    g_object_set(element, "format", GST_FORMAT_TIME, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = FeedNeedData;
    callbacks.seek_data = FeedSeekData;
    auto* feed = new TCueFeed;
    feed->Cues = std::move(cues);
    gst_app_src_set_callbacks(source, &callbacks, feed, FeedFree);
    return element;
}
