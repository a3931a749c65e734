/*
 * Fills in stream formats that splitters and parsers leave incomplete, by probing their pads and
 * keeping strings on the elements as GObject data under the keys below. A splitter first gets its
 * file name through SetSplitterFile. CompleteSplitterPad then reads that name to find the AVI
 * codes, rewrites caps events on video outputs to carry a "fourcc", and resends completed DVD LPCM
 * caps before the first buffer. For a parser, KeepStreamForm records the input's "stream-format"
 * from its sink caps and narrows downstream's caps answers on its source pad to that form.
 * WatchStreamFormats applies both to every element added anywhere in a bin, and StatedCaps walks
 * upstream to the nearest fixed caps.
 */
#include "platform/StreamCaps.h"

#include "platform/PipelineCaps.h"
#include "platform/TsanHandOff.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <utility>

namespace {

// The data keys kept on elements: the splitter's file name, the form seen on the parser's input
// caps, the form known from the graph, and a flag that the parser's probes are installed.
const char* const kFileKey = "framelift-stream-file";
const char* const kFormKey = "framelift-input-form";
const char* const kKnownFormKey = "framelift-known-form";
const char* const kFormProbeKey = "framelift-form-kept";

// The AVI stream headers are read up to this size (an OpenDML header list
// with its indexes stays far below it).
constexpr quint32 kMaxHeaderList = 16u << 20;

// Assembles four bytes least significant first, so ReadLE32("vids") equals a chunk type read from
// the file with the same four bytes.
uint32_t ReadLE32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Each of the four bytes must be 32 or more, so a zero code or one with control bytes is rejected.
bool Printable(uint32_t code)
{
    for (int i = 0; i < 4; ++i)
        if (((code >> (8 * i)) & 0xFF) < 32)
            return false;
    return true;
}

// A copy of the text kept on `element` under `key` (taken under the
// object's data lock: another thread may replace it meanwhile).
QByteArray DataText(GstElement* element, const char* key)
{
    // The duplicate function runs while the data lock is held, so the string cannot be freed
    // between lookup and copy. A missing key yields null, and so an empty array.
    gpointer copy = g_object_dup_data(
        G_OBJECT(element), key, [](gpointer text, gpointer) -> gpointer { return g_strdup(static_cast<char*>(text)); },
        nullptr);
    QByteArray text(static_cast<const char*>(copy));
    g_free(copy);
    return text;
}

QString FileOf(GstElement* element)
{
    return QString::fromUtf8(DataText(element, kFileKey));
}

// --- Splitter outputs -------------------------------------------------------

bool IsIncompleteLpcm(const GstCaps* caps)
{
    // Only the first structure is checked. DVD LPCM caps count as incomplete exactly when they
    // lack "rate"; null or empty caps never do.
    if (!caps || gst_caps_get_size(caps) == 0)
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    return gst_structure_has_name(s, "audio/x-private1-lpcm") && !gst_structure_has_field(s, "rate");
}

// Compressed video labelled by a four-character code (MPEG-4 part 2 and
// the like) whose format does not carry the file's own code. H.264, H.265,
// MPEG-1/2, DV and raw pictures are labelled by their format.
bool LacksCode(const GstCaps* caps)
{
    // For example, video/x-divx without fourcc gives true, video/mpeg with mpegversion 2 gives
    // false, and video/mpeg without mpegversion also gives false.
    if (!caps || gst_caps_get_size(caps) == 0)
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    if (!g_str_has_prefix(gst_structure_get_name(s), "video/") || gst_structure_has_field(s, "fourcc"))
        return false;
    for (const char* own : {"video/x-raw", "video/x-dv", "video/x-h264", "video/x-h265"})
        if (gst_structure_has_name(s, own))
            return false;
    int version = 0;
    return !gst_structure_has_name(s, "video/mpeg") || (gst_structure_get_int(s, "mpegversion", &version) && version == 4);
}

// The code's low byte becomes the first character, so the file's bytes come out in file order, as
// text; the field is set on every structure of the copy.
GstCaps* WithCode(const GstCaps* caps, uint32_t code)
{
    GstCaps* out = gst_caps_copy(caps);
    const char text[5] = {char(code & 0xFF), char((code >> 8) & 0xFF), char((code >> 16) & 0xFF),
                          char((code >> 24) & 0xFF), 0};
    gst_caps_set_simple(out, "fourcc", G_TYPE_STRING, text, nullptr);
    return out;
}

// Per-pad state, owned by the probe and deleted by its destroy function.
struct TPadFix {
    uint32_t Code = 0;  // AVI video: the file's four-character code
    // Set on the first buffer, whether or not LPCM completion succeeds, so the packet header is
    // read at most once.
    bool FirstPacketSeen = false;
};

// Only the first buffer of a list is looked at; an empty list or other data gives null.
GstBuffer* FirstBuffer(GstPadProbeInfo* info)
{
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        return GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        return list && gst_buffer_list_length(list) > 0 ? gst_buffer_list_get(list, 0) : nullptr;
    }
    return nullptr;
}

GstPadProbeReturn OnSplitterData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* fix = static_cast<TPadFix*>(data);
    const TTsanHold hold(fix);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && fix->Code) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            if (LacksCode(caps)) {
                GstCaps* coded = WithCode(caps, fix->Code);
                // The parsed caps belong to the old event, so the coded copy is made before the
                // event is released; the probe data now owns the new event.
                GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(coded);
                gst_caps_unref(coded);
                gst_event_unref(event);
            }
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = FirstBuffer(info);
    if (!buffer || fix->FirstPacketSeen)
        return GST_PAD_PROBE_OK;
    fix->FirstPacketSeen = true;
    // DVD LPCM: the format gone ahead without what the packet header says
    // is sent again, complete, before the packet.
    GstCaps* current = gst_pad_get_current_caps(pad);
    // Pushing from inside the probe sends the completed caps downstream ahead of the buffer that
    // is still held here.
    if (current && IsIncompleteLpcm(current)) {
        GstCaps* full = nullptr;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Null when the packet header gives an invalid width or is too short; then the
            // incomplete format stays.
            full = LpcmCapsFromPacket(current, map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
        if (full) {
            gst_pad_push_event(pad, gst_event_new_caps(full));
            gst_caps_unref(full);
        }
    }
    if (current)
        gst_caps_unref(current);
    return GST_PAD_PROBE_OK;
}

void OnWatchedPadAdded(GstElement* element, GstPad* pad, gpointer)
{
    CompleteSplitterPad(element, pad);
}

// --- Parser outputs ---------------------------------------------------------

QByteArray FormOf(const GstCaps* caps)
{
    // Null, ANY or empty caps, and caps without "stream-format", all give an empty array.
    if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0)
        return {};
    return gst_structure_get_string(gst_caps_get_structure(caps, 0), "stream-format");
}

// The form of the parser's input: as its format said (pushed data), else as
// upstream offers it (pulled data), else as the graph knows it.
QByteArray InputForm(GstElement* parser)
{
    // A form seen on the input's caps wins over the peer's offer, which wins over the form known
    // from the graph.
    QByteArray form = DataText(parser, kFormKey);
    if (!form.isEmpty())
        return form;
    if (GstPad* sink = gst_element_get_static_pad(parser, "sink")) {
        if (GstCaps* offered = gst_pad_peer_query_caps(sink, nullptr)) {
            // Only fixed caps are trusted, so an offer listing several forms is not taken for the
            // input's form.
            if (gst_caps_is_fixed(offered))
                form = FormOf(offered);
            gst_caps_unref(offered);
        }
        gst_object_unref(sink);
    }
    if (form.isEmpty())
        form = DataText(parser, kKnownFormKey);
    return form;
}

// The form of the parser's input, taken as the format arrives (before the
// parser answers it with its own).
GstPadProbeReturn OnParserInput(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const QByteArray form = FormOf(caps);
    if (!form.isEmpty()) {
        if (GstElement* parser = gst_pad_get_parent_element(pad)) {
            // Each caps event with a form replaces the one kept before.
            g_object_set_data_full(G_OBJECT(parser), kFormKey, g_strdup(form.constData()), g_free);
            gst_object_unref(parser);
        }
    }
    return GST_PAD_PROBE_OK;
}

// Downstream's answer to what the parser may give, narrowed to the form of
// its input when downstream takes that form.
GstPadProbeReturn OnFormQuery(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    // Only after the peer answered (the pull side of a query probe) is there a result to narrow.
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PULL))
        return GST_PAD_PROBE_OK;
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* result = nullptr;
    gst_query_parse_caps_result(query, &result);
    if (!result || gst_caps_is_empty(result))
        return GST_PAD_PROBE_OK;
    GstElement* parser = gst_pad_get_parent_element(pad);
    if (!parser)
        return GST_PAD_PROBE_OK;
    const QByteArray form = InputForm(parser);
    gst_object_unref(parser);
    if (form.isEmpty())
        return GST_PAD_PROBE_OK;
    // The template's first structure gives the media type, so "keep" is for example video/x-h264
    // with stream-format=byte-stream. If the answer lists avc and byte-stream, only byte-stream
    // stays; if downstream refuses the input's form, the answer is left as it was.
    GstCaps* templ = gst_pad_get_pad_template_caps(pad);
    if (templ && !gst_caps_is_any(templ) && !gst_caps_is_empty(templ)) {
        const GstStructure* first = gst_caps_get_structure(templ, 0);
        if (gst_structure_has_field(first, "stream-format")) {
            GstCaps* keep = gst_caps_new_simple(gst_structure_get_name(first), "stream-format", G_TYPE_STRING,
                                                form.constData(), nullptr);
            GstCaps* narrowed = gst_caps_intersect(result, keep);
            if (!gst_caps_is_empty(narrowed))
                gst_query_set_caps_result(query, narrowed);
            gst_caps_unref(narrowed);
            gst_caps_unref(keep);
        }
    }
    if (templ)
        gst_caps_unref(templ);
    return GST_PAD_PROBE_OK;
}

// Parsers get form probes with no known form; elements with dynamic outputs get the source's
// current "location" as their file, decoded with the local file name encoding, and a pad-added
// handler.
void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer fileSource)
{
    if (IsParserElement(element)) {
        KeepStreamForm(element);
    } else if (HasDynamicOutputs(element)) {
        gchar* location = nullptr;
        g_object_get(G_OBJECT(fileSource), "location", &location, nullptr);
        SetSplitterFile(element, location ? QFile::decodeName(location) : QString());
        g_free(location);
        g_signal_connect(element, "pad-added", G_CALLBACK(OnWatchedPadAdded), nullptr);
    }
}

}  // namespace

// The element owns a UTF-8 copy; a later call replaces it.
void SetSplitterFile(GstElement* splitter, const QString& fileName)
{
    if (!splitter)
        return;
    g_object_set_data_full(G_OBJECT(splitter), kFileKey, g_strdup(fileName.toUtf8().constData()), g_free);
}

void CompleteSplitterPad(GstElement* splitter, GstPad* pad)
{
    if (!splitter || !pad || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto fix = std::make_unique<TPadFix>();
    GstElementFactory* factory = gst_element_get_factory(splitter);
    const char* kind = factory ? GST_OBJECT_NAME(factory) : "";
    const char* name = GST_PAD_NAME(pad);
    // A pad named "video_1" takes the second entry, because AviVideoCodes lists one code per video
    // stream in stream order.
    if (g_strcmp0(kind, "avidemux") == 0 && g_str_has_prefix(name, "video_")) {
        const QList<uint32_t> codes = AviVideoCodes(FileOf(splitter));
        const int index = QString::fromUtf8(name + 6).toInt();
        // Unprintable codes, including zero, leave Code unset, so such a pad gets no fourcc.
        if (index >= 0 && index < codes.size() && Printable(codes[index]))
            fix->Code = codes[index];
    }
    // DVD LPCM comes from the program stream splitter only.
    if (!fix->Code && g_strcmp0(kind, "mpegpsdemux") != 0)
        return;
    // The format may be set already: the pad sends it with its first data.
    if (GstCaps* current = gst_pad_get_current_caps(pad)) {
        // Storing the sticky event replaces the pad's current caps event, so the coded format goes
        // out with the pad's first data.
        if (fix->Code && LacksCode(current)) {
            GstCaps* coded = WithCode(current, fix->Code);
            GstEvent* event = gst_event_new_caps(coded);
            gst_pad_store_sticky_event(pad, event);
            gst_event_unref(event);
            gst_caps_unref(coded);
        }
        gst_caps_unref(current);
    }
    // Used on the streaming threads, freed with the probe.
    TsanHandOffRelease(fix.get());
    // The probe takes ownership of the state; its destroy function deletes it when the probe is
    // removed.
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER
                                      | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      OnSplitterData, fix.release(), [](gpointer p) {
                          TsanHandOffAcquire(p);
                          delete static_cast<TPadFix*>(p);
                      });
}

// The known form is updated on every call, but the probes are added once. The flag is set only
// when both static pads exist, so a later call can still add them.
void KeepStreamForm(GstElement* parser, const QString& inputForm)
{
    if (!parser)
        return;
    if (!inputForm.isEmpty())
        g_object_set_data_full(G_OBJECT(parser), kKnownFormKey, g_strdup(inputForm.toUtf8().constData()), g_free);
    if (g_object_get_data(G_OBJECT(parser), kFormProbeKey))
        return;
    GstPad* src = gst_element_get_static_pad(parser, "src");
    GstPad* sink = gst_element_get_static_pad(parser, "sink");
    if (src && sink) {
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnParserInput, nullptr, nullptr);
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, OnFormQuery, nullptr, nullptr);
        g_object_set_data(G_OBJECT(parser), kFormProbeKey, GINT_TO_POINTER(1));
    }
    if (src)
        gst_object_unref(src);
    if (sink)
        gst_object_unref(sink);
}

// The copy gets probes only if the original had them, carrying its known form over.
void CopyStreamFormats(GstElement* original, GstElement* copy)
{
    if (!original || !copy)
        return;
    const QByteArray file = DataText(original, kFileKey);
    if (!file.isEmpty())
        g_object_set_data_full(G_OBJECT(copy), kFileKey, g_strdup(file.constData()), g_free);
    if (g_object_get_data(G_OBJECT(original), kFormProbeKey))
        KeepStreamForm(copy, QString::fromUtf8(DataText(original, kKnownFormKey)));
}

// The source is passed as handler data, and its location is read each time a splitter appears in
// the bin.
void WatchStreamFormats(GstBin* bin, GstElement* fileSource)
{
    if (bin && fileSource)
        g_signal_connect(bin, "deep-element-added", G_CALLBACK(OnDeepElementAdded), fileSource);
}

// Goes from ghost pads to their targets, then from each element's first sink pad either to its
// current caps or, if it has none, to its upstream peer. Each hop, ghost or element, counts toward
// the 16 steps. Current caps that are not fixed end the search with null.
GstCaps* StatedCaps(GstPad* pad)
{
    // Bounded: a chain inside a splitting bin is a handful of elements.
    constexpr int kMaxSteps = 16;
    GstPad* at = pad ? GST_PAD(gst_object_ref(pad)) : nullptr;
    for (int step = 0; at && step < kMaxSteps; ++step) {
        if (GST_IS_GHOST_PAD(at)) {
            GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(at));
            gst_object_unref(at);
            at = target;
            continue;
        }
        GstElement* element = gst_pad_get_parent_element(at);
        gst_object_unref(at);
        at = nullptr;
        if (!element)
            break;
        GstPad* sink = nullptr;
        GstIterator* it = gst_element_iterate_sink_pads(element);
        GValue item = G_VALUE_INIT;
        // Only the first sink pad is followed, so for elements with several inputs just one branch
        // is searched.
        if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
            sink = GST_PAD(g_value_dup_object(&item));
        g_value_unset(&item);
        gst_iterator_free(it);
        gst_object_unref(element);
        if (!sink)
            break;
        if (GstCaps* caps = gst_pad_get_current_caps(sink)) {
            gst_object_unref(sink);
            if (gst_caps_is_fixed(caps))
                return caps;
            gst_caps_unref(caps);
            break;
        }
        at = gst_pad_get_peer(sink);
        gst_object_unref(sink);
    }
    if (at)
        gst_object_unref(at);
    return nullptr;
}

QList<uint32_t> AviVideoCodes(const QString& fileName)
{
    QList<uint32_t> codes;
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return codes;
    // A RIFF header is "RIFF", a 32-bit size, then the form type "AVI ".
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "AVI ")
        return codes;
    // The header list comes first among the top-level chunks.
    QByteArray list;
    // Up to 16 top-level chunks are tried. Each other chunk is skipped past its body plus a pad
    // byte: a "JUNK" chunk of size 5 at offset 12 leaves the position at 24, and the seek goes to
    // 24 - 12 + 8 + 5 + 1 = 26.
    for (int chunks = 0; chunks < 16 && list.isEmpty(); ++chunks) {
        const QByteArray head = file.read(12);
        if (head.size() < 8)
            return codes;
        const quint32 size = ReadLE32(head.constData() + 4);
        if (head.startsWith("LIST") && head.size() == 12 && head.mid(8, 4) == "hdrl") {
            // The size covers the 4-byte "hdrl" tag already read, so the body read is size - 4.
            if (size < 4 || size > kMaxHeaderList)
                return codes;
            list = file.read(size - 4);
        } else if (!file.seek(file.pos() - head.size() + 8 + size + (size & 1))) {
            return codes;
        }
    }
    // Stream lists: "strh" (type, handler) then "strf" (for video, a
    // BITMAPINFOHEADER whose compression is at offset 16).
    const char* p = list.constData();
    const qsizetype n = list.size();
    // A chunk whose size runs past the list ends the walk; the codes found before it are kept.
    for (qsizetype at = 0; at + 8 <= n;) {
        const quint32 size = ReadLE32(p + at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(n - body))
            break;
        if (std::memcmp(p + at, "LIST", 4) == 0 && size >= 4 && std::memcmp(p + body, "strl", 4) == 0) {
            uint32_t type = 0, handler = 0, compression = 0;
            // Sub-chunks start after the 4-byte "strl" tag and must stay inside the stream list.
            for (qsizetype sub = body + 4; sub + 8 <= body + qsizetype(size);) {
                const quint32 subSize = ReadLE32(p + sub + 4);
                const qsizetype subBody = sub + 8;
                if (subSize > quint32(body + qsizetype(size) - subBody))
                    break;
                // A stream header holds its type at offset 0 and its handler at offset 4.
                if (std::memcmp(p + sub, "strh", 4) == 0 && subSize >= 8) {
                    type = ReadLE32(p + subBody);
                    handler = ReadLE32(p + subBody + 4);
                } else if (std::memcmp(p + sub, "strf", 4) == 0 && subSize >= 20) {
                    compression = ReadLE32(p + subBody + 16);
                }
                sub = subBody + qsizetype(subSize) + (subSize & 1);
            }
            // The format header's compression is preferred, then the stream header's handler; a
            // stream where both are zero still takes a slot, so later indices keep their place.
            if (type == ReadLE32("vids") || type == ReadLE32("iavs"))
                codes << (compression ? compression : handler);
        }
        at = body + qsizetype(size) + (size & 1);
    }
    return codes;
}

// For example, byte 3 = 0x01 gives width index 0 (16 bits), rate index 0 (48000) and 1 + 1 = 2
// channels; width index 3 gives null.
GstCaps* LpcmCapsFromPacket(const GstCaps* caps, const uint8_t* data, size_t size)
{
    // First access unit (2 bytes), frame number, then quantization (2 bits),
    // sampling frequency (2 bits), a reserved bit and channels - 1 (3 bits).
    if (!IsIncompleteLpcm(caps) || !data || size < 5)
        return nullptr;
    const uint8_t info = data[3];
    static const int kWidths[4] = {16, 20, 24, 0};
    static const int kRates[4] = {48000, 96000, 44100, 32000};
    const int width = kWidths[info >> 6];
    if (width == 0)
        return nullptr;
    GstCaps* out = gst_caps_copy(caps);
    gst_caps_set_simple(out, "rate", G_TYPE_INT, kRates[(info >> 4) & 3], "channels", G_TYPE_INT, (info & 7) + 1,
                        "width", G_TYPE_INT, width, nullptr);
    return out;
}
