/*
 * Runs filter graphs on GStreamer: TPipelinePlatform makes filters and graphs, and each
 * TPipelineGraph owns one pipeline, the filters added to it and the links between their pins. A
 * link may carry hidden adapter elements (queues, parsers, converters) that ConnectDirect builds;
 * links from splitter outputs are completed while streaming through the route table that the
 * pad-added handler reads on streaming threads. Connecting a splitter's or file parser's input
 * examines it to learn its streams, cached per file for splitters reading files directly. Run,
 * Pause, Stop and seeking move the pipeline toward a target state, and Advance applies pending
 * seeks and rate changes once pre-rolled. Bus messages are filtered on streaming threads and
 * handled on the user-interface thread, tagged with a run generation so stale ones are ignored.
 */
#include "platform/PipelineGraph.h"

#include "base/UiWake.h"
#include "platform/AutoSource.h"
#include "platform/MediaTypeFromCaps.h"
#include "platform/PadDiscovery.h"
#include "platform/PipelineFilter.h"
#include "platform/SharedPictureAllocator.h"
#include "platform/StreamCaps.h"
#include "platform/StreamEnds.h"
#include "platform/SubtitleCues.h"
#include "platform/ThrowAwayPipeline.h"
#include "platform/TsanHandOff.h"
#include "platform/ZeroOrigin.h"

#include <gst/audio/streamvolume.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/pbutils/pbutils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// What the examination of a splitter reading a file found: its streams and
// its timeline. A file is examined in the throw-away graph of its device,
// then again when the real graph connects the same splitter to it; the
// second finds what the first did as long as the file is unchanged.
struct TExamination {
    // Built by ExaminationKey: the factories, the absolute path, the size and the modification
    // time.
    QString Key;
    std::vector<TPipelineStream> Streams;
    TTimelineMeasure Measure;
};

// A small process-wide cache of examinations, shared by every graph and guarded by a mutex.
class TExaminationCache {
public:
    // Linear search; on a hit the entry is copied out, so the caller may consume it freely.
    bool Find(const QString& key, TExamination& out)
    {
        std::lock_guard lock(mutex_);
        for (const TExamination& e : entries_)
            if (e.Key == key) {
                out = e;
                return true;
            }
        return false;
    }
    void Keep(TExamination examination)
    {
        std::lock_guard lock(mutex_);
        // Any entry with the same key is replaced. When eight entries remain, the oldest goes
        // first: the ninth distinct key drops the first one kept.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const TExamination& e) { return e.Key == examination.Key; }),
                       entries_.end());
        if (entries_.size() >= kSize)
            entries_.erase(entries_.begin());
        entries_.push_back(std::move(examination));
    }

private:
    static constexpr size_t kSize = 8;
    std::mutex mutex_;
    std::vector<TExamination> entries_;
};

TExaminationCache& Examinations()
{
    // Function-local static: one cache for the process, made on first use.
    static TExaminationCache cache;
    return cache;
}

// Key of a splitter reading `file` straight from a file source (or the
// automatic source on its own): the factories, the file and its size and
// modification time; empty when the splitter is fed otherwise.
QString ExaminationKey(const QString& factories, const QString& file)
{
    const QFileInfo info(file);
    // No key when the name is empty or is not a regular file. A rewritten file changes its size or
    // time, and so its key, and is examined anew.
    if (file.isEmpty() || !info.isFile())
        return {};
    return QStringLiteral("%1|%2|%3|%4")
        .arg(factories, info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

// Routes from the pads splitters add while streaming to the connections
// made on their pins. Read on streaming threads, written on the
// user-interface thread.
struct TPipelineRouteTable {
    // One entry per link from a dynamic output. The entry names the splitter, the pad name or
    // stream id expected, and the first pad of the link.
    struct TEntry {
        GstElement* Element = nullptr;
        QString PadName;
        QString StreamId;
        // Either the first adapter's input or the input pin's own pad.
        GstPad* Target = nullptr;  // owned reference
    };
    std::mutex Mutex;
    std::vector<TEntry> Entries;

    ~TPipelineRouteTable() { Clear(); }
    // Callers that may race with streaming threads hold Mutex around this, as RebuildRoutes and
    // the graph's destructor do.
    void Clear()
    {
        for (TEntry& e : Entries)
            gst_object_unref(e.Target);
        Entries.clear();
    }
    // The pad `pad` of `element` must be linked to (a new reference), or null.
    GstPad* Match(GstElement* element, GstPad* pad)
    {
        // The pad's name and stream id are read before taking the lock.
        const QString name = QString::fromUtf8(GST_PAD_NAME(pad));
        gchar* id = gst_pad_get_stream_id(pad);
        const QString streamId = id ? QString::fromUtf8(id) : QString();
        g_free(id);
        std::lock_guard lock(Mutex);
        for (const TEntry& e : Entries) {
            if (e.Element != element)
                continue;
            // When both the pad and the entry have a stream id, only the id decides; otherwise the
            // pad name does. So a stream that a splitter adds under a different pad name is still
            // routed by its id. The first matching entry wins.
            const bool byId = !streamId.isEmpty() && !e.StreamId.isEmpty();
            if (byId ? e.StreamId == streamId : e.PadName == name)
                return GST_PAD(gst_object_ref(e.Target));
        }
        return nullptr;
    }
};

namespace {

// Bytes a sound queue behind a splitter holds before the splitter waits.
constexpr guint kSplitterQueueBytes = 64u << 20;
// Pictures a video decoder may decode ahead of the frame the sink holds
// (while a still is saved, the next ones are on their way), and their bound
// in bytes for large pictures.
constexpr guint kDecodedQueueBuffers = 8;
// 96 MiB. The queue counts as full when either limit is reached.
constexpr guint kDecodedQueueBytes = 96u << 20;

// Registered once, when the program starts, so the type number cannot clash with other custom
// events.
const QEvent::Type kBusEventType = QEvent::Type(QEvent::registerEventType());

// Carries the reference to the message that the sync handler gives up, and the run generation at
// posting time, which decides whether the handler still acts on it.
class TBusEvent : public QEvent {
public:
    // Made on a streaming thread, delivered and destroyed on the
    // user-interface thread.
    TBusEvent(GstMessage* message, int generation)
        : QEvent(kBusEventType), Message(message), Generation(generation)
    {
        TsanHandOffRelease(this);
    }
    ~TBusEvent() override
    {
        TsanHandOffAcquire(this);
        gst_message_unref(Message);
    }
    GstMessage* Message;
    int Generation;
};

void LinkRouted(GstElement* element, GstPad* pad, TPipelineRouteTable* table)
{
    // Only unlinked output pads are routed. A target that is already linked is left alone, so one
    // route never takes over a pad that another link uses.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || gst_pad_is_linked(pad))
        return;
    GstPad* target = table->Match(element, pad);
    if (!target)
        return;
    if (!gst_pad_is_linked(target))
        gst_pad_link(pad, target);
    gst_object_unref(target);
}

// Called on a streaming thread for each pad a splitter adds. The helpers prepare the pad before
// LinkRouted connects it, so their handling is in place before data can reach downstream.
void OnGraphPadAdded(GstElement* element, GstPad* pad, gpointer data)
{
    TsanHandOffAcquire(data);
    PresentPadFromZero(element, pad);
    CompleteSplitterPad(element, pad);
    WatchStreamEnd(element, pad);
    LinkRouted(element, pad, static_cast<TPipelineRouteTable*>(data));
}

TGraphState MapState(GstState s)
{
    // NULL, READY and a pending-only state all map to Stopped.
    switch (s) {
    case GST_STATE_PLAYING:
        return TGraphState::Running;
    case GST_STATE_PAUSED:
        return TGraphState::Paused;
    default:
        return TGraphState::Stopped;
    }
}

// Size of the ID3v2 tag at the start of `head` (header, frames and footer);
// 0 when there is none.
qint64 Id3v2TagSize(const QByteArray& head)
{
    // An ID3v2 header is 10 bytes: "ID3", two version bytes, a flags byte and a 28-bit size stored
    // 7 bits per byte, excluding header and footer.
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto at = [&](int i) { return uint8_t(head[i]); };
    // Version bytes of 0xFF, or any size byte with its top bit set, cannot occur in that size
    // encoding, so such a head is taken as untagged.
    if (at(3) == 0xFF || at(4) == 0xFF || ((at(6) | at(7) | at(8) | at(9)) & 0x80))
        return 0;
    const qint64 size = (qint64(at(6)) << 21) | (qint64(at(7)) << 14) | (qint64(at(8)) << 7) | qint64(at(9));
    // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the tag spans 10 + 257 = 267
    // bytes, or 277 when the footer flag (0x10) is set.
    return 10 + size + ((at(5) & 0x10) ? 10 : 0);
}

TCapsRef TypeFindData(const QByteArray& data, const QByteArray& ext)
{
    if (data.isEmpty())
        return {};
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    // The extension helps the type finders choose; the probability is not checked, so any caps
    // found are taken. Caps come back as a new reference (null when none).
    GstCaps* caps = gst_type_find_helper_for_data_with_extension(
        nullptr, reinterpret_cast<const guint8*>(data.constData()), gsize(data.size()),
        ext.isEmpty() ? nullptr : ext.constData(), &probability);
    return TCapsRef::Adopt(caps);
}

TCapsRef TypeFindFile(const QString& fileName)
{
    // Only the first 256 KiB is examined.
    constexpr qint64 kHead = 256 * 1024;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kHead);
    const QByteArray ext = QFileInfo(fileName).suffix().toLower().toUtf8();
    // A file that starts with a tag (an MP3 file as most programs write
    // it) is of the format that follows the tag.
    const qint64 tag = Id3v2TagSize(head);
    // The tag must end before the file does, so something follows it to examine. When the bytes
    // after the tag give no type, the head itself is tried.
    if (tag > 0 && tag < file.size() && file.seek(tag)) {
        TCapsRef behind = TypeFindData(file.read(kHead), ext);
        if (!behind.Unknown())
            return behind;
    }
    return TypeFindData(head, ext);
}

QString PinLabel(const TPipelinePin& pin)
{
    auto f = pin.Owner();
    // "Filter.Pin", with "?" when the pin's filter is gone.
    return QStringLiteral("%1.%2").arg(f ? f->Name() : QStringLiteral("?"), pin.Name());
}

// A splitter output that says it is not parsed goes through a parser even
// when the input takes it as it is: the MPEG demultiplexers hand over their
// packets, a picture or a sound frame spread over several of them, and a
// decoder fed packets damages pictures and stalls on sound after a seek.
// Outputs of a splitter that keeps its file's own timeline (`packetized`:
// those demultiplexers) count as not parsed unless they say otherwise. The
// best-ranked parser of the format whose output the input takes; empty when
// none is needed or none fits.
QString ParserForUnparsed(const GstCaps* caps, GstPad* inPad, bool packetized)
{
    // Only fixed caps with a structure are judged; raw pictures and sound never need a parser.
    if (!caps || !inPad || !gst_caps_is_fixed(caps) || gst_caps_get_size(caps) == 0)
        return {};
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* media = gst_structure_get_name(s);
    if (g_str_has_prefix(media, "video/x-raw") || g_str_has_prefix(media, "audio/x-raw"))
        return {};
    // Decision: parsed=true needs no parser, and parsed=false needs one. Without a parsed field,
    // an output of a splitter that is not packetized needs none. A packetized output needs one
    // unless it says framed=true.
    gboolean parsed = FALSE;
    if (gst_structure_get_boolean(s, "parsed", &parsed)) {
        if (parsed)
            return {};
    } else if (!packetized || (gst_structure_get_boolean(s, "framed", &parsed) && parsed)) {
        return {};
    }
    // The input's accepted caps decide which parser fits: a parser is kept only when its output
    // template can meet them.
    TCapsRef inCaps = TCapsRef::Adopt(gst_pad_query_caps(inPad, nullptr));
    if (!inCaps)
        return {};
    // Parsers of marginal rank or better whose sink can take the caps at all (not only as a
    // subset), best rank first. The first one whose static output template meets the input wins,
    // and both lists are freed.
    GList* parsers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_MARGINAL);
    GList* fitting = gst_element_factory_list_filter(parsers, caps, GST_PAD_SINK, FALSE);
    fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
    QString found;
    for (GList* l = fitting; l && found.isEmpty(); l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
            auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
            if (templ->direction != GST_PAD_SRC)
                continue;
            GstCaps* out = gst_static_caps_get(&templ->static_caps);
            const bool fits = gst_caps_can_intersect(out, inCaps.get());
            gst_caps_unref(out);
            if (fits) {
                found = QString::fromUtf8(GST_OBJECT_NAME(factory));
                break;
            }
        }
    }
    gst_plugin_feature_list_free(fitting);
    gst_plugin_feature_list_free(parsers);
    return found;
}

// A parser or a splitter: an element that reads bytes as a format.
bool FramesBytes(GstElement* element)
{
    // Besides parsers, any element whose class metadata contains "Demux" counts as framing bytes.
    if (IsParserElement(element))
        return true;
    GstElementFactory* f = gst_element_get_factory(element);
    const char* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && std::strstr(klass, "Demux");
}

// The stream form ("stream-format") a format names, or empty.
QString StreamFormOf(const GstCaps* caps)
{
    // Only the first structure is read; a missing field gives an empty string.
    if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0)
        return {};
    return QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "stream-format"));
}

// A splitter of interleaved DV reads its input one whole frame at a time and
// takes a read that comes back short for an error; an interrupted recording
// ends with part of a frame. Such a splitter's input ends after the last
// whole frame: a short read is dropped, and a dropped read is the end of the
// stream.
GstPadProbeReturn EndAtShortRead(GstPad*, GstPadProbeInfo* info, gpointer)
{
    // In a pull, the probe's size is the number of bytes asked for, so a buffer shorter than that
    // is dropped.
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && gst_buffer_get_size(buffer) < GST_PAD_PROBE_INFO_SIZE(info))
        return GST_PAD_PROBE_DROP;
    return GST_PAD_PROBE_OK;
}

bool TakesInterleavedDVOnly(GstPad* pad)
{
    // True only when every structure of the pad's template is video/x-dv with systemstream set to
    // true. An unknown template, or one that also allows another format, is not watched.
    const TCapsRef caps = TCapsRef::Adopt(gst_pad_get_pad_template_caps(pad));
    if (caps.Unknown())
        return false;
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps.get(), i);
        gboolean system = FALSE;
        if (!gst_structure_has_name(s, "video/x-dv") || !gst_structure_get_boolean(s, "systemstream", &system)
            || !system)
            return false;
    }
    return true;
}

void ReadWholeDVFrames(GstElement* splitter)
{
    static const char* const kWatched = "framelift-whole-dv-frames";
    // Sink pads are collected with their own references under the element's lock, and the probes
    // are added after the lock is released.
    std::vector<TObjRef<GstPad>> pads;
    GST_OBJECT_LOCK(splitter);
    for (GList* l = splitter->sinkpads; l; l = l->next)
        pads.push_back(TObjRef<GstPad>::Share(GST_PAD(l->data)));
    GST_OBJECT_UNLOCK(splitter);
    for (const auto& pad : pads) {
        // The data mark keeps a pad from getting a second probe. The probe sees pulls only, so
        // push-mode input is not affected.
        if (g_object_get_data(G_OBJECT(pad.get()), kWatched) || !TakesInterleavedDVOnly(pad.get()))
            continue;
        gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_PULL | GST_PAD_PROBE_TYPE_BUFFER),
                          &EndAtShortRead, nullptr, nullptr);
        g_object_set_data(G_OBJECT(pad.get()), kWatched, GINT_TO_POINTER(1));
    }
}

// A warning of a splitter or decoder that met data it cannot read.
bool IsDamageWarning(GstMessage* message)
{
    GError* err = nullptr;
    gst_message_parse_warning(message, &err, nullptr);
    // Only stream errors of decoding or demultiplexing count; other warnings are not passed on.
    const bool damage = err && err->domain == GST_STREAM_ERROR
                        && (err->code == GST_STREAM_ERROR_DECODE || err->code == GST_STREAM_ERROR_DEMUX);
    if (err)
        g_error_free(err);
    return damage;
}

// First input pad of the connection (the first hidden element's, else the
// input pin's own); a new reference.
GstPad* FirstPad(GstElement* inElement, const QString& inPad, const std::vector<GstElement*>& adapters)
{
    // Returns a new reference, or null when the pad does not exist.
    if (!adapters.empty())
        return gst_element_get_static_pad(adapters.front(), "sink");
    return gst_element_get_static_pad(inElement, inPad.toUtf8().constData());
}

}  // namespace

// --------------------------------------------------------- TPipelinePlatform

TPipelinePlatform::TPipelinePlatform()
{
    // The platform is a single instance made on first use. Codec descriptions and the automatic
    // source must be ready before any filter is made.
    gst_pb_utils_init();
    RegisterAutoSource();
}

TPipelinePlatform& TPipelinePlatform::Instance()
{
    static TPipelinePlatform platform;
    return platform;
}

std::unique_ptr<IFilterGraph> TPipelinePlatform::CreateGraph()
{
    return std::make_unique<TPipelineGraph>(*this);
}

TFilterPtr TPipelinePlatform::CreateFilter(const QString& factoryName)
{
    // An empty name or unknown factory gives an empty pointer. The new element is floating, and
    // Make sinks it.
    if (factoryName.isEmpty())
        return {};
    GstElement* e = gst_element_factory_make(factoryName.toUtf8().constData(), nullptr);
    if (!e)
        return {};
    return TPipelineFilter::Make(e, factoryName, FactoryLongName(factoryName));
}

bool TPipelinePlatform::LoadPluginFile(const QString& path, QString* error)
{
    GError* err = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(QFile::encodeName(path).constData(), &err);
    // The error text is GStreamer's own when given, else a generic one naming the path.
    if (!plugin) {
        if (error)
            *error = err ? QString::fromUtf8(err->message) : QStringLiteral("cannot load %1").arg(path);
        if (err)
            g_error_free(err);
        return false;
    }
    // Only the reference returned by the load is released here.
    gst_object_unref(plugin);
    return true;
}

bool TPipelinePlatform::FactoryFromFile(const QString& factoryName, const QString& path, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), factoryName.toUtf8().constData());
    if (!feature || !GST_IS_ELEMENT_FACTORY(feature)) {
        if (feature)
            gst_object_unref(feature);
        return fail(QStringLiteral("%1 offers no element %2").arg(path, factoryName));
    }
    // True only when the registered factory's plugin file and `path` resolve to the same canonical
    // path, so a factory of that name from another plugin file is refused.
    bool same = false;
    if (GstPlugin* plugin = gst_plugin_feature_get_plugin(feature)) {
        if (const gchar* file = gst_plugin_get_filename(plugin))
            same = QFileInfo(QFile::decodeName(file)).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
        gst_object_unref(plugin);
    }
    gst_object_unref(feature);
    if (!same)
        return fail(QStringLiteral("the element %1 does not come from %2").arg(factoryName, path));
    return true;
}

void InitMediaFramework()
{
    // Initialises GStreamer with no command-line arguments, then registers the automatic source.
    gst_init(nullptr, nullptr);
    RegisterAutoSource();
}

struct TDecoderPreload::TThread {
    std::thread Thread;
};

TDecoderPreload::TDecoderPreload()
    : thread_(std::make_unique<TThread>())
{
    // Loads the plugin on a background thread so that later element creation need not load it. The
    // destructor joins it, so the object's lifetime bounds the thread.
    thread_->Thread = std::thread([] {
        if (GstPlugin* plugin = gst_plugin_load_by_name("libav"))
            gst_object_unref(plugin);
    });
}

TDecoderPreload::~TDecoderPreload()
{
    if (thread_->Thread.joinable())
        thread_->Thread.join();
}

IGraphPlatform& GraphPlatform()
{
    return TPipelinePlatform::Instance();
}

TFilterPtr TPipelinePlatform::FilterForElement(GstElement* element)
{
    if (!element)
        return {};
    // An element without a factory is named after its type; Make takes over the caller's reference
    // to it.
    GstElementFactory* factory = gst_element_get_factory(element);
    const QString name = factory ? QString::fromUtf8(GST_OBJECT_NAME(factory))
                                 : QString::fromUtf8(G_OBJECT_TYPE_NAME(element));
    const QString longName = factory ? FactoryLongName(name) : name;
    return TPipelineFilter::Make(element, name, longName);
}

GstElement* TPipelinePlatform::ElementOf(const TFilterPtr& filter)
{
    // Null for a filter of another graph layer.
    auto* f = dynamic_cast<TPipelineFilter*>(filter.get());
    return f ? f->Element() : nullptr;
}

// ----------------------------------------------------------- TPipelineGraph

TPipelineGraph::TPipelineGraph(TPipelinePlatform& platform, QObject* parent)
    : QObject(parent), platform_(platform), routes_(std::make_shared<TPipelineRouteTable>())
{
    // The graph owns the pipeline through the sunk reference. The sync handler runs on whichever
    // thread posts a message.
    pipeline_ = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline_);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    gst_bus_set_sync_handler(bus, &TPipelineGraph::OnBusSync, this, nullptr);
    gst_object_unref(bus);
}

TPipelineGraph::~TPipelineGraph()
{
    // Streaming stops first, so no thread uses the elements or the route table while they are
    // taken apart.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    links_.clear();  // the hidden elements go with the pipeline
    for (auto& f : filters_) {
        f->DropSubtitleReader();
        // The pad-added handler's data is the route table, so it is disconnected before the table
        // is cleared below.
        g_signal_handlers_disconnect_by_data(f->Element(), routes_.get());
        gst_bin_remove(GST_BIN(pipeline_), f->Element());
        f->SetGraph(nullptr, {});
        if (f->HasDynamicOutputs() && !f->IsSource())
            f->ClearStreams();  // they depended on this graph's upstream
    }
    filters_.clear();
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    // With the handler removed no new bus events are posted, so removing those already queued
    // leaves none that point at this graph.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    TsanHandOffAcquire(this);  // the streaming threads' last bus handling
    QCoreApplication::removePostedEvents(this, kBusEventType);
    {
        std::lock_guard lock(routes_->Mutex);
        routes_->Clear();
    }
    gst_object_unref(pipeline_);
}

std::shared_ptr<TPipelineFilter> TPipelineGraph::Cast(const TFilterPtr& filter)
{
    return std::dynamic_pointer_cast<TPipelineFilter>(filter);
}

std::shared_ptr<TPipelinePin> TPipelineGraph::Cast(const TPinPtr& pin)
{
    return std::dynamic_pointer_cast<TPipelinePin>(pin);
}

bool TPipelineGraph::Holds(const std::shared_ptr<TPipelineFilter>& filter) const
{
    return filter && filter->OwnerGraph() == this;
}

bool TPipelineGraph::NameTaken(const QString& name) const
{
    // Names of hidden adapters and subtitle readers, which are children of the pipeline but not
    // filters, count as taken too.
    for (const auto& f : filters_)
        if (f->Name() == name)
            return true;
    const QByteArray utf8 = name.toUtf8();
    bool taken = false;
    GST_OBJECT_LOCK(pipeline_);
    for (GList* l = GST_BIN_CHILDREN(pipeline_); l && !taken; l = l->next)
        taken = g_strcmp0(GST_OBJECT_NAME(l->data), utf8.constData()) == 0;
    GST_OBJECT_UNLOCK(pipeline_);
    return taken;
}

const TPipelineGraph::TLink* TPipelineGraph::FindLink(const TPipelinePin* pin) const
{
    for (const TLink& l : links_)
        if (l.Out.get() == pin || l.In.get() == pin)
            return &l;
    return nullptr;
}

bool TPipelineGraph::Stopped() const
{
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline_, &cur, &pending, 0);
    // Stopped means the pipeline is at NULL or READY and is not moving above READY.
    return cur <= GST_STATE_READY && (pending == GST_STATE_VOID_PENDING || pending <= GST_STATE_READY);
}

void TPipelineGraph::Interrupt(bool begin)
{
    // Nesting counter: the callback fires only on the outermost begin and end. Example: begin,
    // begin, end, end calls it with true once and with false once. An end without a begin is
    // ignored.
    if (begin) {
        if (interruptDepth_++ == 0 && OnStreamingInterrupt)
            OnStreamingInterrupt(true);
    } else if (interruptDepth_ > 0) {
        if (--interruptDepth_ == 0 && OnStreamingInterrupt)
            OnStreamingInterrupt(false);
    }
}

// --- Filters ---------------------------------------------------------------

TAddFilterResult TPipelineGraph::AddFilter(const TFilterPtr& filter, const QString& name, QString* finalName)
{
    auto f = Cast(filter);
    if (!f) {
        Fail(QStringLiteral("not a filter of this graph layer"));
        return TAddFilterResult::Failed;
    }
    if (f->OwnerGraph()) {
        Fail(f->OwnerGraph() == this ? QStringLiteral("%1 is already in the graph").arg(f->Name())
                                     : QStringLiteral("%1 is in another graph").arg(f->Name()));
        return TAddFilterResult::Failed;
    }
    const QString base = name.isEmpty() ? f->LongName() : name;
    QString chosen = base;
    TAddFilterResult result = TAddFilterResult::Ok;
    // A taken name gets the first free numbered suffix. Example: "Decoder" taken gives "Decoder
    // 0001", then "Decoder 0002" and so on.
    if (NameTaken(chosen)) {
        result = TAddFilterResult::Renamed;
        for (int i = 1;; ++i) {
            chosen = base + QString::asprintf(" %04d", i);
            if (!NameTaken(chosen))
                break;
        }
    }
    GstElement* e = f->Element();
    // An element that already has a parent is refused. The bin takes a reference of its own, and
    // the filter keeps its.
    if (GST_OBJECT_PARENT(e) || !gst_object_set_name(GST_OBJECT(e), chosen.toUtf8().constData())
        || !gst_bin_add(GST_BIN(pipeline_), e)) {
        Fail(QStringLiteral("cannot add %1").arg(chosen));
        return TAddFilterResult::Failed;
    }
    if (f->HasDynamicOutputs()) {
        PresentFromZero(e);
        WatchStreamEnds(e);
        ReadWholeDVFrames(e);
        // The route table is shared by the graph and outlives every connection. RemoveFilter and
        // the destructor disconnect this handler by that pointer.
        g_signal_connect(e, "pad-added", G_CALLBACK(OnGraphPadAdded), routes_.get());
        TsanHandOffRelease(routes_.get());
    } else if (IsRenderer(e)) {
        WatchRenderer(e);
    }
    f->SetGraph(this, chosen);
    filters_.push_back(f);
    // A new filter takes the graph's current volume, so one added later sounds like the rest.
    ApplyVolume(e, volume_);
    // In a graph that is running, the element joins at the pipeline's state.
    if (!Stopped())
        gst_element_sync_state_with_parent(e);
    if (finalName)
        *finalName = chosen;
    return result;
}

namespace {

// Sets the volume of every element in `element` (itself included) that has
// one; false when there is none.
bool SetStreamVolumes(GstElement* element, double cubic)
{
    // Walks the element and every element nested in it, bins within bins included.
    bool found = false;
    if (GST_IS_STREAM_VOLUME(element)) {
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(element), GST_STREAM_VOLUME_FORMAT_CUBIC, cubic);
        found = true;
    }
    if (GST_IS_BIN(element)) {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(element));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* child = GST_ELEMENT(g_value_get_object(&item));
            if (GST_IS_STREAM_VOLUME(child)) {
                gst_stream_volume_set_volume(GST_STREAM_VOLUME(child), GST_STREAM_VOLUME_FORMAT_CUBIC, cubic);
                found = true;
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    return found;
}

}  // namespace

// Example: 5000 gives a cubic volume of 0.5, and values outside 0..10000 are clamped first.
void TPipelineGraph::ApplyVolume(GstElement* element, int volume)
{
    // The linear 0 .. 10 000 scale is the listener's: a cubic volume, as
    // desktop players use.
    SetStreamVolumes(element, std::clamp(volume, 0, 10000) / 10000.0);
}

void TPipelineGraph::SetVolume(int volume)
{
    // The clamped value is kept, so filters added later get it too.
    volume_ = std::clamp(volume, 0, 10000);
    for (const auto& f : filters_)
        ApplyVolume(f->Element(), volume_);
}

bool TPipelineGraph::RemoveFilter(const TFilterPtr& filter)
{
    auto f = Cast(filter);
    if (!Holds(f)) {
        Fail(QStringLiteral("the filter is not in the graph"));
        return false;
    }
    Interrupt(true);
    // The search starts over after each removal, because RemoveLinkAt can also remove further
    // links (a splitter left unfed loses its outputs).
    for (;;) {
        auto it = std::find_if(links_.begin(), links_.end(), [&](const TLink& l) {
            return l.Out->Owner() == f || l.In->Owner() == f;
        });
        if (it == links_.end())
            break;
        RemoveLinkAt(size_t(it - links_.begin()));
    }
    f->DropSubtitleReader();
    GstElement* e = f->Element();
    // The handler is disconnected before the element stops, so pads it drops on the way are not
    // routed.
    g_signal_handlers_disconnect_by_data(e, routes_.get());
    gst_element_set_state(e, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), e);
    f->SetGraph(nullptr, {});
    filters_.erase(std::find(filters_.begin(), filters_.end(), f));
    if (f->IsSource())
        pendingSeek_.reset();  // another file comes: start at its beginning
    Interrupt(false);
    return true;
}

std::vector<TFilterPtr> TPipelineGraph::Filters() const
{
    return {filters_.begin(), filters_.end()};
}

TFilterPtr TPipelineGraph::FindFilterByName(const QString& name) const
{
    for (const auto& f : filters_)
        if (f->Name() == name)
            return f;
    return {};
}

bool TPipelineGraph::IsFileSource(const TFilterPtr& filter) const
{
    auto f = Cast(filter);
    return f && f->IsFileSource();
}

bool TPipelineGraph::LoadFile(const TFilterPtr& source, const QString& fileName)
{
    auto f = Cast(source);
    if (!f || !f->IsFileSource()) {
        Fail(QStringLiteral("the filter reads no file"));
        return false;
    }
    // The location may change only while the source's graph is stopped; a source outside any graph
    // may always change it.
    if (f->OwnerGraph() && !f->OwnerGraph()->Stopped()) {
        Fail(QStringLiteral("the graph is not stopped"));
        return false;
    }
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) {
        Fail(QStringLiteral("cannot read %1").arg(fileName));
        return false;
    }
    g_object_set(f->Element(), "location", QFile::encodeName(fileName).constData(), nullptr);
    f->FileName = fileName;
    // The automatic source is examined at once for its streams. Other file sources only detect the
    // file's format, which CapsAt gives for their output.
    if (f->IsAutoSource())
        return Examine(f);
    f->FileCaps = TypeFindFile(fileName);
    return true;
}

// --- Connections -----------------------------------------------------------

TCapsRef TPipelineGraph::InputCaps(const TPipelineFilter* filter, int depth) const
{
    // The caps offered into the first connected input, taken from the linked output at the same
    // depth count, so a chain of pass-through elements stays bounded.
    for (const auto& pin : filter->StaticPins()) {
        if (pin->Direction() != TPinDirection::Input)
            continue;
        if (const TLink* l = FindLink(pin.get()))
            return l->Out->CapsAt(depth);
    }
    return {};
}

std::vector<std::shared_ptr<TPipelineFilter>> TPipelineGraph::UpstreamOf(
    const std::shared_ptr<TPipelineFilter>& filter) const
{
    // Walked breadth first, with the filter itself first. For a splitter fed straight by a source,
    // found is [splitter, source], which Examine relies on.
    std::vector<std::shared_ptr<TPipelineFilter>> found{filter};
    for (size_t i = 0; i < found.size(); ++i) {
        for (const TLink& l : links_) {
            if (l.In->Owner() != found[i])
                continue;
            auto up = l.Out->Owner();
            if (up && std::find(found.begin(), found.end(), up) == found.end())
                found.push_back(up);
        }
    }
    return found;
}

bool TPipelineGraph::IsUpstream(const TPipelineFilter* filter, const TPipelineFilter* of) const
{
    // Walks the links upstream from `of`, depth first. ConnectDirect uses it to refuse a link
    // whose input's filter already feeds its output's filter, which would close a loop.
    std::vector<const TPipelineFilter*> todo{of};
    std::set<const TPipelineFilter*> seen;
    while (!todo.empty()) {
        const TPipelineFilter* cur = todo.back();
        todo.pop_back();
        for (const TLink& l : links_) {
            if (l.In->Owner().get() != cur)
                continue;
            const TPipelineFilter* up = l.Out->Owner().get();
            if (up == filter)
                return true;
            if (up && seen.insert(up).second)
                todo.push_back(up);
        }
    }
    return false;
}

bool TPipelineGraph::ConnectDirect(const TPinPtr& outPin, const TPinPtr& inPin)
{
    auto out = Cast(outPin);
    auto in = Cast(inPin);
    if (!out || !in || out->Withdrawn() || in->Withdrawn()) {
        Fail(QStringLiteral("no such pin"));
        return false;
    }
    auto outOwner = out->Owner();
    auto inOwner = in->Owner();
    if (out->Direction() != TPinDirection::Output || in->Direction() != TPinDirection::Input) {
        Fail(QStringLiteral("a connection goes from an output pin to an input pin"));
        return false;
    }
    if (!Holds(outOwner) || !Holds(inOwner) || outOwner == inOwner) {
        Fail(QStringLiteral("both filters must be in the graph"));
        return false;
    }
    if (FindLink(out.get()) || FindLink(in.get())) {
        Fail(QStringLiteral("%1 or %2 is already connected").arg(PinLabel(*out), PinLabel(*in)));
        return false;
    }
    if (IsUpstream(inOwner.get(), outOwner.get())) {
        Fail(QStringLiteral("the connection would make a loop"));
        return false;
    }

    TLink link;
    link.Out = out;
    link.In = in;
    // For a Kind or Stream pin the pad name is the stream's, but only the input pin's own pad is
    // looked up here.
    TObjRef<GstPad> inPad = TObjRef<GstPad>::Adopt(
        gst_element_get_static_pad(inOwner->Element(), in->PadName().toUtf8().constData()));
    QString why;
    const TCapsRef caps = out->Caps();
    // Dynamic outputs (a splitter's) get a queue first, so each stream has its own thread.
    if (!PlanAdapters(caps.get(), inPad.get(), out->Dynamic(), link.AdapterFactories, &why)) {
        Fail(QStringLiteral("%1 -> %2: %3").arg(PinLabel(*out), PinLabel(*in), why));
        return false;
    }
    // A video decoder works in a thread of its own, ahead of the frame shown.
    const bool afterDecoder = IsVideoDecoderElement(outOwner->Element());
    // value(0) gives an empty string on an empty plan, so an empty plan gets the queue too.
    if (afterDecoder && link.AdapterFactories.value(0) != QLatin1String("queue"))
        link.AdapterFactories.prepend(QStringLiteral("queue"));
    if (out->Dynamic()) {
        // A splitter whose measured origin is above zero keeps its file's own timeline, so its
        // outputs count as packetized.
        const bool fromZero = ZeroOriginMeasured(outOwner->Element()) > 0;
        const QString parser = ParserForUnparsed(caps.get(), inPad.get(), fromZero);
        if (!parser.isEmpty() && !link.AdapterFactories.contains(parser))
            link.AdapterFactories.insert(link.AdapterFactories.isEmpty() ? 0 : 1, parser);
    }

    // Takes out the adapters made so far; the bin held the only reference after a successful add.
    auto dropAdapters = [&] {
        for (GstElement* a : link.Adapters) {
            gst_element_set_state(a, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline_), a);
        }
        link.Adapters.clear();
    };
    // Build the hidden chain backwards from the input pad.
    TObjRef<GstPad> next = inPad;
    // The chain is built from the input backwards: each adapter's output is linked to the pad made
    // last, so the order of AdapterFactories is the order data flows.
    for (int i = link.AdapterFactories.size() - 1; i >= 0; --i) {
        const QByteArray factory = link.AdapterFactories[i].toUtf8();
        // The counter keeps names unique within the graph, with each name ending in the factory's
        // name.
        const QByteArray name = QStringLiteral("framelift-%1-%2").arg(++adapterCount_).arg(link.AdapterFactories[i]).toUtf8();
        GstElement* a = gst_element_factory_make(factory.constData(), name.constData());
        if (!a || !gst_bin_add(GST_BIN(pipeline_), a)) {
            // A failed add leaves the floating element unowned; sinking then releasing destroys
            // it.
            if (a)
                gst_object_unref(gst_object_ref_sink(a));
            dropAdapters();
            Fail(QStringLiteral("cannot make %1").arg(link.AdapterFactories[i]));
            return false;
        }
        if (IsParserElement(a))
            KeepStreamForm(a);
        if (link.AdapterFactories[i] == QLatin1String("queue") && MajorTypeFromCaps(caps.get()) == MEDIATYPE_Audio) {
            // A splitter's sound queue is bounded by its size only: while a
            // precise seek discards the pictures up to its target, the sound
            // of that stretch waits here (a paused sound renderer takes one
            // buffer), however long the group of pictures.
            g_object_set(a, "max-size-buffers", guint(0), "max-size-time", guint64(0), "max-size-bytes",
                         guint(kSplitterQueueBytes), nullptr);
        }
        // Index 0 is the queue that follows a video decoder, since a decoder's plan always starts
        // with one.
        if (afterDecoder && i == 0) {
            g_object_set(a, "max-size-buffers", kDecodedQueueBuffers, "max-size-time", guint64(0), "max-size-bytes",
                         kDecodedQueueBytes, nullptr);
            TObjRef<GstPad> queueInput = TObjRef<GstPad>::Adopt(gst_element_get_static_pad(a, "sink"));
            UseSharedPicturesOn(queueInput.get());
        }
        link.Adapters.insert(link.Adapters.begin(), a);
        TObjRef<GstPad> src = TObjRef<GstPad>::Adopt(gst_element_get_static_pad(a, "src"));
        if (!src || !GST_PAD_LINK_SUCCESSFUL(gst_pad_link(src.get(), next.get()))) {
            dropAdapters();
            Fail(QStringLiteral("cannot link %1 to %2").arg(link.AdapterFactories[i], PinLabel(*in)));
            return false;
        }
        // This adapter's input becomes the pad the next adapter upstream links to.
        next = TObjRef<GstPad>::Adopt(gst_element_get_static_pad(a, "sink"));
    }
    // A dynamic output has no pad yet; the route table links it when the splitter adds the pad.
    if (!out->Dynamic()) {
        TObjRef<GstPad> outPad = TObjRef<GstPad>::Adopt(
            gst_element_get_static_pad(outOwner->Element(), out->PadName().toUtf8().constData()));
        // A missing output pad, or an adapter without an input, counts as refused.
        const GstPadLinkReturn r = outPad && next ? gst_pad_link(outPad.get(), next.get()) : GST_PAD_LINK_REFUSED;
        if (!GST_PAD_LINK_SUCCESSFUL(r)) {
            dropAdapters();
            Fail(QStringLiteral("%1 -> %2: %3").arg(PinLabel(*out), PinLabel(*in),
                                                     QString::fromUtf8(gst_pad_link_get_name(r))));
            return false;
        }
    }
    // Adapters join a running pipeline at its state. A stopped graph leaves them alone.
    if (!Stopped())
        for (GstElement* a : link.Adapters)
            gst_element_sync_state_with_parent(a);
    links_.push_back(std::move(link));
    // The new link must be in links_ before the routes are rebuilt from it.
    if (out->Dynamic())
        RebuildRoutes();

    // A splitter learns its streams once its input is connected, and an
    // element that frames a file's bytes into one stream on an output that
    // is always there (a parser, the wave parser) the format it gives.
    const bool splitter = inOwner->HasDynamicOutputs() && !inOwner->IsSource();
    // Only a framing element fed straight by a file source through an always-present output is
    // examined this way.
    const bool fileParser =
        !splitter && !out->Dynamic() && outOwner->IsFileSource() && FramesBytes(inOwner->Element());
    // The parser is asked to keep the stream form the file has.
    if (fileParser && IsParserElement(inOwner->Element()))
        KeepStreamForm(inOwner->Element(), StreamFormOf(caps.get()));
    if ((splitter && !Examine(inOwner)) || (fileParser && !ExamineParsed(inOwner, outOwner))) {
        // Disconnect removes the new link, and the examination's error is put back so the caller
        // sees why.
        const QString error = lastError_;
        Disconnect(outPin);
        lastError_ = error;
        return false;
    }
    return true;
}

bool TPipelineGraph::ExamineParsed(const std::shared_ptr<TPipelineFilter>& parser,
                                   const std::shared_ptr<TPipelineFilter>& source)
{
    // Cleared first, so a failed examination leaves no stale format.
    parser->ParsedCaps = {};
    TDiscoveryPlan plan;
    plan.Target = parser->Element();
    plan.TimeoutMs = platform_.DiscoveryTimeoutMs;
    plan.StaticOutputs = true;
    // Only the source, the parser and the links between them take part.
    plan.Elements = {source->Element(), parser->Element()};
    for (const TLink& l : links_) {
        if (l.Out->Owner() != source || l.In->Owner() != parser)
            continue;
        TDiscoveryLink d;
        d.Out = source->Element();
        d.OutPad = l.Out->PadName();
        d.In = parser->Element();
        d.InPad = l.In->PadName();
        d.Adapters = l.AdapterFactories;
        plan.Links.push_back(d);
    }
    const TDiscoveryResult result = DiscoverOutputs(plan);
    if (!result.Ok) {
        Fail(QStringLiteral("%1: %2 found no stream: %3").arg(source->FileName, parser->Name(), result.Error));
        return false;
    }
    // What the parser's always-present output offers, read by CapsAt.
    parser->ParsedCaps = result.Pads.front().Caps;
    return true;
}

bool TPipelineGraph::Examine(const std::shared_ptr<TPipelineFilter>& filter)
{
    // Connections from the old streams are removed and its pins withdrawn before new ones come.
    if (Holds(filter))
        WithdrawOutputs(filter);
    TDiscoveryPlan plan;
    plan.Target = filter->Element();
    plan.TimeoutMs = platform_.DiscoveryTimeoutMs;
    // A filter outside any graph (the automatic source loading a file) is examined on its own.
    const auto chain = Holds(filter) ? UpstreamOf(filter) : std::vector<std::shared_ptr<TPipelineFilter>>{filter};
    // A splitter fed straight by a file source is told the file's name.
    if (chain.size() == 2 && chain[1]->IsFileSource())
        SetSplitterFile(filter->Element(), chain[1]->FileName);
    for (const auto& f : chain)
        plan.Elements.push_back(f->Element());
    for (const TLink& l : links_) {
        auto up = l.Out->Owner();
        auto down = l.In->Owner();
        // Only links between filters of the chain are copied.
        if (std::find(chain.begin(), chain.end(), up) == chain.end()
            || std::find(chain.begin(), chain.end(), down) == chain.end())
            continue;
        TDiscoveryLink d;
        d.Out = up->Element();
        d.In = down->Element();
        d.InPad = l.In->PadName();
        d.Adapters = l.AdapterFactories;
        // Dynamic outputs are named by stream pad and id, and always-present ones by pad name.
        if (l.Out->Dynamic()) {
            d.PadName = l.Out->PadName();
            d.StreamId = l.Out->StreamId();
        } else {
            d.OutPad = l.Out->PadName();
        }
        plan.Links.push_back(d);
    }
    // A splitter reading a file straight from its source: examined once
    // while the file stays the same.
    QString key;
    // Cached only when the file goes straight into the splitter: the automatic source alone, or
    // one file source through one link without adapters. Other feeds get an empty key and are
    // examined every time.
    if (filter->IsAutoSource())
        key = ExaminationKey(filter->FactoryName(), filter->FileName);
    else if (chain.size() == 2 && chain[1]->IsFileSource() && !chain[1]->IsAutoSource() && plan.Links.size() == 1
             && plan.Links.front().Adapters.isEmpty())
        key = ExaminationKey(chain[1]->FactoryName() + QLatin1Char('!') + filter->FactoryName(), chain[1]->FileName);
    TExamination found;
    // On a hit the streams and the measured timeline are restored without running an examination.
    if (!key.isEmpty() && Examinations().Find(key, found)) {
        filter->SetStreams(std::move(found.Streams));
        PresentFromZero(filter->Element());
        SetZeroOriginMeasure(filter->Element(), found.Measure);
        return true;
    }
    TDiscoveryResult result = DiscoverOutputs(plan);
    if (!result.Ok) {
        const QString file = filter->FileName.isEmpty() ? QString() : filter->FileName + QStringLiteral(": ");
        Fail(QStringLiteral("%1%2 found no stream: %3").arg(file, filter->Name(), result.Error));
        filter->ClearStreams();
        return false;
    }
    std::vector<TPipelineStream> streams;
    for (TDiscoveredPad& p : result.Pads) {
        TPipelineStream s;
        s.PadName = p.Name;
        s.StreamId = p.StreamId;
        s.Caps = p.Caps;
        s.Language = p.Language;
        s.Title = p.Title;
        s.DurationNs = p.DurationNs;
        s.Major = MajorTypeFromCaps(p.Caps.get());
        streams.push_back(std::move(s));
    }
    // Copied before the streams are moved into the filter.
    if (!key.isEmpty())
        found.Streams = streams;
    filter->SetStreams(std::move(streams));
    found.Measure = MeasureOrigin(filter, chain);
    if (!key.isEmpty()) {
        found.Key = key;
        Examinations().Keep(std::move(found));
    }
    return true;
}

TTimelineMeasure TPipelineGraph::MeasureOrigin(const std::shared_ptr<TPipelineFilter>& filter,
                                               const std::vector<std::shared_ptr<TPipelineFilter>>& chain)
{
    // Measured on a private copy of a file source and the splitter (or of
    // the automatic source); a splitter fed otherwise keeps its own length.
    GstElement* e = filter->Element();
    // The splitter presents its streams from zero whether or not its file is measured.
    PresentFromZero(e);
    QString file, factory;
    if (filter->IsAutoSource()) {
        file = filter->FileName;
    } else if (chain.size() == 2 && chain[1]->IsFileSource() && !chain[1]->IsAutoSource()) {
        file = chain[1]->FileName;
        factory = filter->FactoryName();
    }
    TTimelineMeasure measure;
    if (!file.isEmpty())
        measure = MeasureTimeline(file, factory, std::min(platform_.DiscoveryTimeoutMs, 5000));
    SetZeroOriginMeasure(e, measure);
    return measure;
}

void TPipelineGraph::WithdrawOutputs(const std::shared_ptr<TPipelineFilter>& filter)
{
    for (;;) {
        // Only links from dynamic outputs are removed, and the search restarts after each removal
        // since RemoveLinkAt can erase other links too.
        auto it = std::find_if(links_.begin(), links_.end(), [&](const TLink& l) {
            return l.Out->Owner() == filter && l.Out->Dynamic();
        });
        if (it == links_.end())
            break;
        RemoveLinkAt(size_t(it - links_.begin()));
    }
    filter->ClearStreams();
}

void TPipelineGraph::RemoveLinkAt(size_t index)
{
    // The link is moved out of links_ before anything else, so nested removals it causes
    // (WithdrawOutputs) see a consistent list.
    TLink link = std::move(links_[index]);
    links_.erase(links_.begin() + std::ptrdiff_t(index));
    auto outOwner = link.Out->Owner();
    auto inOwner = link.In->Owner();
    TObjRef<GstPad> first;
    if (inOwner)
        first = TObjRef<GstPad>::Adopt(FirstPad(inOwner->Element(), link.In->PadName(), link.Adapters));
    if (first) {
        // The upstream side of the first pad is unlinked: a static output, or a splitter's pad
        // linked by a route.
        TObjRef<GstPad> peer = TObjRef<GstPad>::Adopt(gst_pad_get_peer(first.get()));
        if (peer)
            gst_pad_unlink(peer.get(), first.get());
    }
    for (GstElement* a : link.Adapters) {
        gst_element_set_state(a, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), a);  // unlinks it from the input pin
    }
    // Routes that named this link's first pad must go before its adapters are released.
    if (link.Out->Dynamic())
        RebuildRoutes();
    // A parser or a splitter whose input is gone gives nothing any more.
    if (inOwner)
        inOwner->ParsedCaps = {};
    // A splitter left with no input at all loses its outputs and the links from them; its streams
    // depended on what fed it.
    if (inOwner && inOwner->HasDynamicOutputs() && !inOwner->IsSource()) {
        bool fed = false;
        for (const TLink& l : links_)
            fed = fed || l.In->Owner() == inOwner;
        if (!fed && !inOwner->OutputPins().empty())
            WithdrawOutputs(inOwner);
    }
}

void TPipelineGraph::RebuildRoutes()
{
    {
        // The table is rebuilt whole from links_ under the lock. A Kind pin's pad name and stream
        // id follow its selected stream, so a new selection changes where the splitter's pads go.
        std::lock_guard lock(routes_->Mutex);
        routes_->Clear();
        for (const TLink& l : links_) {
            if (!l.Out->Dynamic())
                continue;
            auto outOwner = l.Out->Owner();
            auto inOwner = l.In->Owner();
            if (!outOwner || !inOwner)
                continue;
            GstPad* first = FirstPad(inOwner->Element(), l.In->PadName(), l.Adapters);
            if (!first)
                continue;
            // Each entry keeps the reference from FirstPad, released by Clear.
            routes_->Entries.push_back({outOwner->Element(), l.Out->PadName(), l.Out->StreamId(), first});
        }
    }
    // Pads that exist already (the graph is streaming) are linked now.
    for (const auto& f : filters_) {
        if (!f->HasDynamicOutputs())
            continue;
        std::vector<TObjRef<GstPad>> pads;
        GST_OBJECT_LOCK(f->Element());
        for (GList* l = GST_ELEMENT_PADS(f->Element()); l; l = l->next)
            pads.push_back(TObjRef<GstPad>::Share(GST_PAD(l->data)));
        GST_OBJECT_UNLOCK(f->Element());
        for (const auto& p : pads)
            LinkRouted(f->Element(), p.get(), routes_.get());
    }
}

void TPipelineGraph::StreamSelectionChanged(TPipelineFilter*)
{
    RebuildRoutes();
}

bool TPipelineGraph::Connect(const TPinPtr& outPin, const TPinPtr& inPin, const TFilterChooser& chooser)
{
    auto out = Cast(outPin);
    auto in = Cast(inPin);
    if (!out || !in || !Holds(out->Owner()) || !Holds(in->Owner())) {
        Fail(QStringLiteral("both pins must belong to filters of the graph"));
        return false;
    }
    if (out->Direction() != TPinDirection::Output || in->Direction() != TPinDirection::Input
        || FindLink(out.get()) || FindLink(in.get())) {
        Fail(QStringLiteral("%1 -> %2: pins unsuitable or already connected").arg(PinLabel(*out), PinLabel(*in)));
        return false;
    }
    QStringList used;
    // Up to three filters may be placed between the two pins; used lists the factories tried on
    // the current path.
    if (ConnectVia(out, in, chooser, 3, used))
        return true;
    Fail(QStringLiteral("no way found from %1 (%2) to %3").arg(PinLabel(*out), out->FormatText(), PinLabel(*in)));
    return false;
}

bool TPipelineGraph::ConnectVia(const std::shared_ptr<TPipelinePin>& out, const std::shared_ptr<TPipelinePin>& in,
                                const TFilterChooser& chooser, int depth, QStringList& used)
{
    auto outOwner = out->Owner();
    auto inOwner = in->Owner();
    const TCapsRef caps = out->Caps();
    // A file holding one elementary stream, not a container: its parser
    // frames the bytes and stands where a splitter would. The bytes never go
    // straight into a decoder or a pass-through.
    QStringList parsers;
    // Only video and audio elementary streams from a file are sent to parsers; other formats may
    // connect directly.
    if (!out->Dynamic() && outOwner && outOwner->IsFileSource()) {
        const TGuid major = MajorTypeFromCaps(caps.get());
        if (major == MEDIATYPE_Video || major == MEDIATYPE_Audio)
            parsers = ParserFactories(caps.get());
    }
    // A stream that needs a parser skips the direct attempt; any depth still tries a direct link
    // first.
    if (parsers.isEmpty() && ConnectDirect(out, in))
        return true;
    if (depth <= 0)
        return false;

    // Tries each free output of the filter just placed, dynamic outputs found by its examination
    // included, toward the target input.
    auto continueFrom = [&](const std::shared_ptr<TPipelineFilter>& x) {
        for (const TPinPtr& p : x->Pins()) {
            auto o = Cast(p);
            if (o->Direction() == TPinDirection::Output && !FindLink(o.get())
                && ConnectVia(o, in, chooser, depth - 1, used))
                return true;
        }
        return false;
    };

    // Filters already in the graph come first.
    const auto present = filters_;
    for (const auto& x : present) {
        // A filter upstream of the output's filter would close a loop.
        if (x == outOwner || x == inOwner || !Holds(x) || IsUpstream(x.get(), outOwner.get()))
            continue;
        if (!parsers.isEmpty() && !parsers.contains(x->FactoryName()))
            continue;
        std::shared_ptr<TPipelinePin> freeInput;
        bool hasOutput = false;
        for (const auto& p : x->StaticPins()) {
            if (p->Direction() == TPinDirection::Input && !freeInput && !FindLink(p.get()))
                freeInput = p;
            hasOutput = hasOutput || p->Direction() == TPinDirection::Output;
        }
        hasOutput = hasOutput || x->HasDynamicOutputs();
        // The filter needs a free always-present input and some output, static or dynamic.
        if (!freeInput || !hasOutput || !ConnectDirect(out, freeInput))
            continue;
        if (continueFrom(x))
            return true;
        // Removes the trial link only; the filter stays in the graph.
        Disconnect(out);
    }

    // Then registered decoders and splitters (or the stream's parsers), best
    // rank first.
    for (const QString& factory : parsers.isEmpty() ? CandidateFactories(caps.get()) : parsers) {
        // A factory already on the path is not tried again, and the chooser may veto one.
        if (used.contains(factory))
            continue;
        if (chooser && !chooser(factory))
            continue;
        auto x = Cast(platform_.CreateFilter(factory));
        if (!x || AddFilter(x, x->LongName()) == TAddFilterResult::Failed)
            continue;
        used << factory;
        std::shared_ptr<TPipelinePin> input;
        for (const auto& p : x->StaticPins())
            if (p->Direction() == TPinDirection::Input && !input)
                input = p;
        if (input && ConnectDirect(out, input) && continueFrom(x))
            return true;
        // A failed candidate is taken out again, together with any links made through it.
        used.removeLast();
        RemoveFilter(x);
    }
    return false;
}

bool TPipelineGraph::Disconnect(const TPinPtr& pin)
{
    auto p = Cast(pin);
    if (!p)
        return false;
    for (size_t i = 0; i < links_.size(); ++i) {
        // Either end of a link identifies it.
        if (links_[i].Out == p || links_[i].In == p) {
            Interrupt(true);
            RemoveLinkAt(i);
            Interrupt(false);
            return true;
        }
    }
    return false;
}

TPinPtr TPipelineGraph::ConnectedTo(const TPinPtr& pin) const
{
    auto p = Cast(pin);
    if (!p)
        return {};
    for (const TLink& l : links_) {
        if (l.Out == p)
            return l.In;
        if (l.In == p)
            return l.Out;
    }
    return {};
}

namespace {

// The format flowing through a link: as negotiated when streaming, else as
// offered by its output pin.
TCapsRef LinkCaps(const std::shared_ptr<TPipelinePin>& out, const std::shared_ptr<TPipelinePin>& in,
                  const std::vector<GstElement*>& adapters)
{
    // The current caps at the first pad are what the output gives, before any adapter changes
    // them.
    auto inOwner = in->Owner();
    if (inOwner) {
        TObjRef<GstPad> first = TObjRef<GstPad>::Adopt(FirstPad(inOwner->Element(), in->PadName(), adapters));
        if (first) {
            TCapsRef current = TCapsRef::Adopt(gst_pad_get_current_caps(first.get()));
            if (current)
                return current;
        }
    }
    return out->Caps();
}

}  // namespace

bool TPipelineGraph::ConnectionMediaType(const TPinPtr& pin, TMediaType& out) const
{
    out = TMediaType{};
    const TLink* l = FindLink(Cast(pin).get());
    if (!l)
        return false;
    const TCapsRef caps = LinkCaps(l->Out, l->In, l->Adapters);
    if (!caps.Unknown() && MediaTypeFromCaps(caps.get(), out))
        return true;
    auto outOwner = l->Out->Owner();
    // A source's always-present output with caps that give no media type still carries bytes.
    if (outOwner && outOwner->IsSource() && !l->Out->Dynamic()) {
        out.majortype = MEDIATYPE_Stream;
        return true;
    }
    return false;
}

QString TPipelineGraph::ConnectionFormatText(const TPinPtr& pin) const
{
    const TLink* l = FindLink(Cast(pin).get());
    return l ? LinkCaps(l->Out, l->In, l->Adapters).Text() : QString();
}

QStringList TPipelineGraph::ConnectionAdapters(const TPinPtr& pin) const
{
    const TLink* l = FindLink(Cast(pin).get());
    return l ? l->AdapterFactories : QStringList();
}

IStreamSelect* TPipelineGraph::StreamSelect(const TFilterPtr& filter)
{
    auto f = Cast(filter);
    return f ? f->StreamSelect() : nullptr;
}

// --- Subtitle files --------------------------------------------------------

namespace {

class TPipelineSubtitleFile : public ISubtitleFile {
public:
    explicit TPipelineSubtitleFile(TPipelineFilter& filter) : filter_(filter) {}
    QString FileName() const override { return filter_.SubtitleFileName; }
    bool Accepts(const QString& fileName) const override
    {
        // A file is accepted when its cues can be read.
        TSubtitleCues cues;
        return ReadSubtitleCues(fileName, cues);
    }
    bool SetFileName(const QString& fileName) override
    {
        TPipelineGraph* graph = filter_.OwnerGraph();
        // Fails when the filter has left its graph.
        return graph && graph->SetSubtitleFile(&filter_, fileName);
    }

private:
    TPipelineFilter& filter_;
};

}  // namespace

ISubtitleFile* TPipelineGraph::SubtitleFile(const TFilterPtr& filter)
{
    auto f = Cast(filter);
    // Only a filter in this graph with a subtitle input has the role. It is made on first use and
    // owned by the filter.
    if (!Holds(f) || f->SubtitlePad().isEmpty())
        return nullptr;
    if (!f->SubtitleRole)
        f->SubtitleRole = std::make_unique<TPipelineSubtitleFile>(*f);
    return f->SubtitleRole.get();
}

bool TPipelineGraph::SetSubtitleFile(TPipelineFilter* filter, const QString& fileName)
{
    if (!filter || filter->OwnerGraph() != this) {
        Fail(QStringLiteral("the filter is not in the graph"));
        return false;
    }
    // The reader can change only while stopped, since the renderer restarts.
    if (!Stopped()) {
        Fail(QStringLiteral("the graph is not stopped"));
        return false;
    }
    // The renderer (a bin that plugs its parts by the formats it meets)
    // starts afresh with its new input.
    auto restart = [&] { gst_element_set_state(filter->Element(), GST_STATE_NULL); };
    // An empty name removes the subtitles.
    if (fileName.isEmpty()) {
        filter->DropSubtitleReader();
        restart();
        return true;
    }
    auto cues = std::make_shared<TSubtitleCues>();
    QString why;
    // The cues are read before anything is touched, so an unreadable file leaves the current
    // reader in place.
    if (!ReadSubtitleCues(fileName, *cues, &why)) {
        Fail(why);
        return false;
    }
    const QString padName = filter->SubtitlePad();
    // A subtitle input already used by a pin link is refused.
    for (const auto& pin : filter->StaticPins())
        if (pin->PadName() == padName && FindLink(pin.get())) {
            Fail(QStringLiteral("the subtitle input of %1 is connected").arg(filter->Name()));
            return false;
        }
    const QByteArray name = QStringLiteral("framelift-subtitles-%1").arg(++readerCount_).toUtf8();
    GstElement* reader = MakeCueSource(std::move(cues), name.constData());
    if (!reader) {
        Fail(QStringLiteral("cannot make the reader of %1").arg(fileName));
        return false;
    }
    // The graph holds its own reference; the bin takes another when it adds the reader.
    gst_object_ref_sink(reader);
    // The new reader takes the place of the old one, which comes back when
    // it cannot.
    filter->DetachSubtitleReader();
    GstElement* old = filter->SubtitleReader;
    auto link = [&](GstElement* r) {
        if (!gst_bin_add(GST_BIN(pipeline_), r))
            return false;
        GstPad* src = gst_element_get_static_pad(r, "src");
        GstPad* sink = gst_element_get_static_pad(filter->Element(), padName.toUtf8().constData());
        const bool linked = src && sink && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(src, sink));
        for (GstPad* p : {src, sink})
            if (p)
                gst_object_unref(p);
        // A reader that cannot link leaves the bin again, so the pipeline is left as it was.
        if (!linked)
            gst_bin_remove(GST_BIN(pipeline_), r);
        return linked;
    };
    if (!link(reader)) {
        gst_object_unref(reader);
        // The old reader is put back when the new one fails.
        if (old)
            link(old);
        Fail(QStringLiteral("cannot link the reader of %1 to %2").arg(fileName, filter->Name()));
        return false;
    }
    if (old)
        gst_object_unref(old);
    filter->SubtitleReader = reader;
    filter->SubtitleFileName = fileName;
    restart();
    return true;
}

// --- Control ---------------------------------------------------------------

bool TPipelineGraph::Run()
{
    target_ = TGraphState::Running;
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    GstStateChangeReturn r;
    // From below PAUSED with a seek or rate change waiting, the pipeline only pre-rolls. Advance,
    // called when it settles, seeks and then plays.
    if (cur < GST_STATE_PAUSED && (pendingSeek_ || rate_ != appliedRate_))
        r = gst_element_set_state(pipeline_, GST_STATE_PAUSED);  // position first, then run
    else
        r = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    if (r == GST_STATE_CHANGE_FAILURE) {
        if (lastError_.isEmpty())
            Fail(QStringLiteral("the graph cannot run"));
        return false;
    }
    // Advance acts only when the pipeline has already settled; otherwise the bus messages call it
    // later.
    Advance();
    return true;
}

bool TPipelineGraph::Pause()
{
    target_ = TGraphState::Paused;
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        if (lastError_.isEmpty())
            Fail(QStringLiteral("the graph cannot pause"));
        return false;
    }
    Advance();
    return true;
}

bool TPipelineGraph::Stop()
{
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline_, &cur, &pending, 0);
    target_ = TGraphState::Stopped;
    // Stop records the current position as a pending seek, so the next Run starts where playback
    // was.
    if (cur == GST_STATE_NULL && pending == GST_STATE_VOID_PENDING)
        return true;  // never started: nothing to stop, no device to open
    Interrupt(true);
    if (cur >= GST_STATE_PAUSED) {
        gint64 pos = 0;
        if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos) && pos > 0)
            pendingSeek_ = TPendingSeek{pos, SeekAccurate};
    }
    // Bus messages of the old run still queued become stale.
    NewRun();
    const GstStateChangeReturn r = gst_element_set_state(pipeline_, GST_STATE_READY);
    Interrupt(false);
    target_ = TGraphState::Stopped;
    // READY loses the seek that set the rate, so a rate other than 1 is applied again by a seek on
    // the next run.
    appliedRate_ = 1.0;
    if (r == GST_STATE_CHANGE_FAILURE) {
        Fail(QStringLiteral("the graph cannot stop"));
        return false;
    }
    return true;
}

TGraphStateQuery TPipelineGraph::GetState(int timeoutMs)
{
    TGraphStateQuery q;
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    GstStateChangeReturn r =
        gst_element_get_state(pipeline_, &cur, &pending, timeoutMs > 0 ? GstClockTime(timeoutMs) * GST_MSECOND : 0);
    // A settled pipeline may have a seek or a move to PLAYING to finish, so Advance runs and the
    // state is read again.
    if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) {
        Advance();
        r = gst_element_get_state(pipeline_, &cur, &pending, 0);
    }
    if (r == GST_STATE_CHANGE_FAILURE) {
        q.Failed = true;
        q.State = MapState(cur);
        if (lastError_.isEmpty())
            Fail(QStringLiteral("the state change failed"));
        return q;
    }
    q.State = MapState(cur);
    // While a change is under way, or the pipeline is not yet where it is going, the target is
    // reported as the state.
    q.Intermediate = r == GST_STATE_CHANGE_ASYNC || q.State != target_;
    if (q.Intermediate)
        q.State = target_;
    return q;
}

void TPipelineGraph::Advance()
{
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn r = gst_element_get_state(pipeline_, &cur, &pending, 0);
    // Acts only when settled at PAUSED or above; a graph being stopped is left alone.
    if ((r != GST_STATE_CHANGE_SUCCESS && r != GST_STATE_CHANGE_NO_PREROLL) || cur < GST_STATE_PAUSED)
        return;
    if (target_ == TGraphState::Stopped)
        return;
    // A waiting seek goes to its position; a rate change alone seeks at the current position so
    // the new rate applies.
    if (pendingSeek_ || rate_ != appliedRate_) {
        int64_t pos = 0;
        unsigned flags = SeekAccurate;
        if (pendingSeek_) {
            pos = pendingSeek_->PositionNs;
            flags = pendingSeek_->Flags;
        } else {
            gint64 p = 0;
            if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &p))
                pos = p;
        }
        pendingSeek_.reset();
        DoSeek(pos, flags);
        return;  // pre-rolls again; the next step follows
    }
    // Playing starts only after any seek has pre-rolled.
    if (target_ == TGraphState::Running && cur != GST_STATE_PLAYING)
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void TPipelineGraph::SetSynchronised(bool on)
{
    synchronised_ = on;
    // Without a clock the pipeline runs as fast as its elements go.
    if (on)
        gst_pipeline_auto_clock(GST_PIPELINE(pipeline_));
    else
        gst_pipeline_use_clock(GST_PIPELINE(pipeline_), nullptr);
}

// --- Seeking ---------------------------------------------------------------

void TPipelineGraph::NewRun()
{
    // Bus messages tagged with an older generation are then ignored, and a waiting resume and the
    // renderers' markers are forgotten.
    ++generation_;
    resume_.reset();
    reached_.clear();
}

bool TPipelineGraph::DoSeek(int64_t positionNs, unsigned flags, bool resume)
{
    // Every seek flushes. Example: SeekKeyUnit | SeekSnapAfter gives FLUSH | KEY_UNIT |
    // SNAP_AFTER.
    int f = GST_SEEK_FLAG_FLUSH;
    if (flags & SeekAccurate)
        f |= GST_SEEK_FLAG_ACCURATE;
    if (flags & SeekKeyUnit)
        f |= GST_SEEK_FLAG_KEY_UNIT;
    if (flags & SeekSnapBefore)
        f |= GST_SEEK_FLAG_SNAP_BEFORE;
    if (flags & SeekSnapAfter)
        f |= GST_SEEK_FLAG_SNAP_AFTER;
    NewRun();  // what was reported before the seek is stale
    // A plain seek makes splitters forget a stream resume; a resume seek keeps it.
    if (!resume)
        for (const auto& filter : filters_)
            if (filter->HasDynamicOutputs())
                ForgetStreamResume(filter->Element());
    Interrupt(true);
    // Negative positions become 0, and the end of the segment is left where it is.
    const bool ok = gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME, GstSeekFlags(f), GST_SEEK_TYPE_SET,
                                     std::max<int64_t>(positionNs, 0), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    Interrupt(false);
    // The rate is recorded as applied even when the seek is refused.
    appliedRate_ = rate_;
    if (!ok)
        Fail(QStringLiteral("the graph refused the seek"));
    return ok;
}

bool TPipelineGraph::SetPosition(TMediaTime position, unsigned flags)
{
    // Media time is in 100 ns units. Example: 10 000 000 units are 1 s, or 1 000 000 000 ns.
    const int64_t ns = std::max<int64_t>(position, 0) * 100;
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    // Below PAUSED the seek waits for pre-roll; Advance carries it out.
    if (cur < GST_STATE_PAUSED) {
        pendingSeek_ = TPendingSeek{ns, flags};
        return true;
    }
    pendingSeek_.reset();
    return DoSeek(ns, flags);
}

bool TPipelineGraph::AccurateSeeksLand() const
{
    // False when any splitter keeps its file's own timeline (a measured origin above zero).
    return std::none_of(filters_.begin(), filters_.end(), [](const auto& f) {
        return f->HasDynamicOutputs() && ZeroOriginMeasured(f->Element()) > 0;
    });
}

bool TPipelineGraph::GetPosition(TMediaTime& position)
{
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    // While a seek is waiting, its target is reported instead of the pipeline's position.
    if (cur >= GST_STATE_PAUSED && !pendingSeek_) {
        gint64 p = 0;
        if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &p) && p >= 0) {
            position = p / 100;
            return true;
        }
    }
    if (pendingSeek_) {
        position = pendingSeek_->PositionNs / 100;
        return true;
    }
    // A stopped graph with no waiting seek is at its start.
    if (cur < GST_STATE_PAUSED) {
        position = 0;
        return true;
    }
    Fail(QStringLiteral("the position is not known"));
    return false;
}

bool TPipelineGraph::GetDuration(TMediaTime& duration)
{
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    if (cur >= GST_STATE_PAUSED) {
        gint64 d = 0;
        if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &d) && d >= 0) {
            duration = d / 100;
            return true;
        }
    }
    int64_t best = -1;
    for (const auto& f : filters_) {
        // A splitter presented from 0 counts its length from its first frame.
        const int64_t fromZero = f->HasDynamicOutputs() ? ZeroOriginDuration(f->Element()) : -1;
        best = std::max(best, fromZero >= 0 ? fromZero : f->DurationNs());
    }
    if (best >= 0) {
        duration = best / 100;
        return true;
    }
    Fail(QStringLiteral("the duration is not known"));
    return false;
}

bool TPipelineGraph::SetRate(double rate)
{
    // Zero, negative values and NaN are refused.
    if (!(rate > 0)) {
        Fail(QStringLiteral("unsupported rate"));
        return false;
    }
    rate_ = rate;
    if (rate_ == appliedRate_)
        return true;
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    // The rate waits for pre-roll or for the waiting seek, which carries it.
    if (cur < GST_STATE_PAUSED || pendingSeek_)
        return true;  // applied when the graph has pre-rolled
    gint64 pos = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos))
        pos = 0;
    return DoSeek(pos, SeekAccurate);
}

// --- Bus -------------------------------------------------------------------

// Answering GST_BUS_DROP, the handler owns the message.
GstBusSyncReply TPipelineGraph::OnBusSync(GstBus*, GstMessage* message, gpointer data)
{
    // Runs on the thread that posted the message. It always answers DROP, so each message is
    // either handed to a bus event or released here.
    auto* self = static_cast<TPipelineGraph*>(data);
    const TTsanHold hold(self);
    bool wanted = false;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED && GST_IS_ELEMENT(GST_MESSAGE_SRC(message))) {
        // A splitter that stopped streaming learns its origin again when it starts.
        GstState oldState, newState;
        gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
        // Any element falling to READY or lower restarts its origin measurement and forgets its
        // stream resume.
        if (newState <= GST_STATE_READY && oldState > newState) {
            RestartZeroOrigin(GST_ELEMENT(GST_MESSAGE_SRC(message)));
            ForgetStreamResume(GST_ELEMENT(GST_MESSAGE_SRC(message)));
        }
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_ASYNC_DONE:
        wanted = true;
        break;
    case GST_MESSAGE_WARNING:
        wanted = IsDamageWarning(message);
        break;
    case GST_MESSAGE_ELEMENT:
        wanted = gst_message_has_name(message, kStreamStoppedMessage)
                 || gst_message_has_name(message, kRendererReachedMessage);
        break;
    case GST_MESSAGE_STATE_CHANGED:
        // Only the pipeline's own state changes are wanted; every element posts them.
        wanted = GST_MESSAGE_SRC(message) == GST_OBJECT(self->pipeline_);
        break;
    default:
        break;
    }
    if (wanted) {
        // The generation is read now, so a message posted before a seek or stop is known for
        // stale.
        QCoreApplication::postEvent(self, new TBusEvent(message, self->generation_.load()));
        TUiWake::Notify();
    } else {
        gst_message_unref(message);
    }
    return GST_BUS_DROP;
}

bool TPipelineGraph::event(QEvent* e)
{
    TsanHandOffAcquire(e);  // a bus event was made on a streaming thread
    if (e->type() != kBusEventType)
        return QObject::event(e);
    auto* be = static_cast<TBusEvent*>(e);
    // The event owns the message and releases it when Qt deletes the event.
    HandleMessage(be->Message, be->Generation);
    return true;
}

void TPipelineGraph::HandleMessage(GstMessage* message, int generation)
{
    // Stale messages still record errors, report damage and advance the state; only the end, the
    // error callback and the element messages are skipped.
    const bool current = generation == generation_.load();
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (current && OnCompleted)
            OnCompleted();
        break;
    case GST_MESSAGE_ERROR: {
        const QString text = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?"),
            ErrorMessageText(message));
        lastError_ = text;
        if (current && OnError)
            OnError(text);
        break;
    }
    case GST_MESSAGE_WARNING: {
        gint64 position = -1;
        if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position))
            position = -1;
        ReportDamage(position, QStringLiteral("%1: %2").arg(
                                   QString::fromUtf8(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?"),
                                   ErrorMessageText(message)));
        break;
    }
    case GST_MESSAGE_ELEMENT:
        if (current && gst_message_has_name(message, kStreamStoppedMessage))
            StreamStopped(message);
        else if (current && gst_message_has_name(message, kRendererReachedMessage))
            RendererReached(message);
        break;
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_STATE_CHANGED:
        Advance();
        break;
    default:
        break;
    }
}

void TPipelineGraph::StreamStopped(GstMessage* message)
{
    const GstStructure* s = gst_message_get_structure(message);
    gint64 position = -1, length = -1, resume = -1;
    // Missing fields stay -1.
    gst_structure_get_int64(s, "position", &position);
    gst_structure_get_int64(s, "length", &length);
    gst_structure_get_int64(s, "resume", &resume);
    const QString name = QString::fromUtf8(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?");
    // Example: position 58 s and length 60 s give "2.0".
    const QString gap = QString::number(double(length - position) / GST_SECOND, 'f', 1);
    ReportDamage(position, QStringLiteral("%1: the streams stop %2 s before their end").arg(name, gap));
    // Without a resume position the damage is only reported.
    if (resume < 0)
        return;
    // The splitter sent markers instead of its ends: once every renderer it
    // feeds has one (or an end), what was read before the damage has been
    // shown, and the seek flushes nothing of it.
    guint marker = 0;
    gst_structure_get_uint(s, "marker", &marker);
    TResume r;
    r.Splitter = TObjRef<GstElement>::Share(GST_ELEMENT(GST_MESSAGE_SRC(message)));
    r.PositionNs = resume;
    r.Marker = marker;
    std::vector<std::shared_ptr<TPipelineFilter>> todo;
    // Walks downstream from the splitter along links. Each renderer that has not yet reached the
    // marker is awaited.
    for (const auto& f : filters_)
        if (f->Element() == r.Splitter.get())
            todo.push_back(f);
    std::set<TPipelineFilter*> seen;
    while (!todo.empty()) {
        const auto f = todo.back();
        todo.pop_back();
        if (!seen.insert(f.get()).second)
            continue;
        if (IsRenderer(f->Element()) && !Reached(f->Element(), marker))
            r.Waiting.push_back(f->Element());
        for (const TLink& l : links_)
            if (l.Out->Owner() == f && l.In->Owner())
                todo.push_back(l.In->Owner());
    }
    // With every renderer already there, the resume happens now; otherwise RendererReached
    // finishes it.
    if (r.Waiting.empty())
        Resume(r);
    else
        resume_ = std::move(r);
}

void TPipelineGraph::RendererReached(GstMessage* message)
{
    guint marker = 0;
    gst_structure_get_uint(gst_message_get_structure(message), "marker", &marker);
    auto* renderer = GST_ELEMENT(GST_MESSAGE_SRC(message));
    // Every arrival is recorded, so a later StreamStopped finds renderers that were already there.
    reached_.emplace_back(renderer, marker);
    // Marker 0 (an end) counts for any resume; another marker counts only when it is the awaited
    // one.
    if (!resume_ || (marker != 0 && marker != resume_->Marker))
        return;
    auto& waiting = resume_->Waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), renderer), waiting.end());
    if (!waiting.empty())
        return;
    const TResume r = std::move(*resume_);
    resume_.reset();
    Resume(r);
}

bool TPipelineGraph::Reached(GstElement* renderer, guint marker) const
{
    return std::any_of(reached_.begin(), reached_.end(), [&](const auto& r) {
        // A recorded marker 0 matches any marker.
        return r.first == renderer && (r.second == 0 || r.second == marker);
    });
}

void TPipelineGraph::Resume(const TResume& r)
{
    // Renderers that got their end keep it through a seek while running;
    // pausing makes them forget it (the graph runs again once pre-rolled).
    GstState cur = GST_STATE_NULL;
    gst_element_get_state(pipeline_, &cur, nullptr, 0);
    // The pause makes renderers that reached their end forget it, as the comment above says.
    if (cur == GST_STATE_PLAYING)
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // A resume seek keeps the splitters' resume state. When the seek is refused, the streams end
    // at the splitter.
    if (!DoSeek(r.PositionNs, SeekKeyUnit | SeekSnapAfter, true))
        EndStreamsHere(r.Splitter.get());
}

void TPipelineGraph::ReportDamage(int64_t positionNs, const QString& text)
{
    // Once per place: a resumption that fails again, or a decoder that
    // complains of every picture, reports the same damage.
    if (lastDamageNs_ != kNoDamage && std::abs(positionNs - lastDamageNs_) < kDamageSpanNs)
        return;
    lastDamageNs_ = positionNs;
    if (OnDamaged)
        OnDamaged(std::max<int64_t>(positionNs, 0) / 100, text);
}
