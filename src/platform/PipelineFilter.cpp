/*
 * Wraps GStreamer elements as the graph layer's filters and pins. A TPipelineFilter holds one
 * reference to its element. Make sinks a floating reference and builds pins for the element's
 * always-present pads. SetStreams, called with what an examination of a splitter found, replaces
 * the dynamic output pins: one per stream, or, for the automatic source, one per kind that follows
 * the stream selected for that kind. Pins hold only a weak reference to their filter and work out
 * their pad name and caps on each call from the filter's current streams, selection, file caps or
 * upstream link. Rebuilt pins therefore withdraw the old ones instead of deleting them, and
 * TPipelineStreamSelect offers choice among the automatic source's streams of known kinds.
 */
#include "platform/PipelineFilter.h"

#include "platform/AutoSource.h"
#include "platform/MediaTypeFromCaps.h"
#include "platform/PipelineGraph.h"

#include <gst/pbutils/pbutils.h>

namespace {

// Bounds the chain CapsAt -> graph InputCaps -> upstream CapsAt through pass-through elements
// whose output template is ANY. Each hop adds one to the depth; past 32 hops the caps are reported
// as null instead of recursing further.
constexpr int kMaxCapsDepth = 32;

// Both tables are indexed by kKindVideo, kKindAudio and kKindSubtitle: the first names the
// automatic source's kind pins, the second gives the words that start each stream's display name
// in Info.
const char* const kKindPinNames[kKindCount] = {"Video", "Audio", "Subtitle"};
const char* const kKindLabels[kKindCount] = {"Vidéo", "Audio", "Sous-titres"};

// Indexes of this selector count only streams of a known kind, so they differ from indexes into
// Streams() when other streams come between. Example: streams [data, video, audio] give selector
// indexes 0 -> stream 1 and 1 -> stream 2. It holds a reference to the filter, which owns it
// through select_.
class TPipelineStreamSelect : public IStreamSelect {
public:
    explicit TPipelineStreamSelect(TPipelineFilter& filter) : filter_(filter) {}

    int Count() const override { return int(Selectable().size()); }

    bool Info(int index, TStreamInfo& out) const override
    {
        const std::vector<int> list = Selectable();
        if (index < 0 || index >= int(list.size()))
            return false;
        const int s = list[size_t(index)];
        const TPipelineStream& stream = filter_.Streams()[size_t(s)];
        const int kind = TPipelineFilter::KindOf(stream.Major);
        out = TStreamInfo{};
        out.MajorType = stream.Major;
        // Even when no full media type can be built from the caps, the major type is still
        // reported, so the stream's kind stays known.
        if (!MediaTypeFromCaps(stream.Caps.get(), out.Type))
            out.Type.majortype = stream.Major;
        out.FormatText = stream.Caps.Text();
        out.Language = stream.Language;
        out.Group = kind;
        // Only the one stream that currently feeds its kind's pin reports as enabled.
        out.Enabled = filter_.SelectedStream(kind) == s;
        // The number is the stream's 1-based rank among the streams of its kind, up to and
        // including itself. Example: streams [audio, video, audio] with s = 2 count two audio
        // streams, so the name starts with the audio label and the number 2.
        int number = 0;
        for (int i = 0; i <= s; ++i)
            if (TPipelineFilter::KindOf(filter_.Streams()[size_t(i)].Major) == kind)
                ++number;
        QString what = stream.Title;
        // The stream's own title wins. Without one, the codec description from pbutils is used; a
        // null description leaves the name as the label and number only.
        if (what.isEmpty() && stream.Caps) {
            gchar* d = gst_pb_utils_get_codec_description(stream.Caps.get());
            what = d ? QString::fromUtf8(d) : QString();
            g_free(d);
        }
        out.Name = QStringLiteral("%1 %2").arg(QString::fromUtf8(kKindLabels[kind])).arg(number);
        if (!what.isEmpty())
            out.Name += QStringLiteral(" - ") + what;
        if (!stream.Language.isEmpty())
            out.Name += QStringLiteral(" (%1)").arg(stream.Language);
        return true;
    }

    bool Enable(int index) override
    {
        // Maps the selector index to the stream index; SelectStream then asks the graph to reroute
        // the kind's pin.
        const std::vector<int> list = Selectable();
        if (index < 0 || index >= int(list.size()))
            return false;
        return filter_.SelectStream(list[size_t(index)]);
    }

private:
    // Rebuilt on every call from the current streams, so the selector follows SetStreams without
    // keeping any state of its own.
    std::vector<int> Selectable() const
    {
        std::vector<int> list;
        const auto& streams = filter_.Streams();
        for (size_t i = 0; i < streams.size(); ++i)
            if (TPipelineFilter::KindOf(streams[i].Major) >= 0)
                list.push_back(int(i));
        return list;
    }

    TPipelineFilter& filter_;
};

}  // namespace

// ---------------------------------------------------------------- TPipelinePin

TPipelinePin::TPipelinePin(const std::shared_ptr<TPipelineFilter>& owner, const QString& name, TPinDirection direction,
                         TPipelinePinSource source)
    : owner_(owner), name_(name), direction_(direction), source_(source)
{
}

TFilterPtr TPipelinePin::Filter() const
{
    // A withdrawn pin reports no filter even while its owner lives, so callers treat it as gone.
    if (withdrawn_)
        return {};
    return owner_.lock();
}

QString TPipelinePin::PadName() const
{
    // Pad names of dynamic pins are found through the owner's current streams. The name of a Kind
    // pin follows the selection and changes when SelectStream runs. The result is empty when the
    // owner is gone, the index is out of range or no stream of the kind exists.
    auto f = Owner();
    if (!f)
        return {};
    switch (source_) {
    case TPipelinePinSource::StaticPad:
        return name_;
    case TPipelinePinSource::Stream:
        return Stream >= 0 && Stream < int(f->Streams().size()) ? f->Streams()[size_t(Stream)].PadName : QString();
    case TPipelinePinSource::Kind: {
        const int s = f->SelectedStream(Kind);
        return s >= 0 ? f->Streams()[size_t(s)].PadName : QString();
    }
    }
    return {};
}

QString TPipelinePin::StreamId() const
{
    auto f = Owner();
    if (!f)
        return {};
    // For a static pad there is no stream, so the id stays empty.
    int s = -1;
    if (source_ == TPipelinePinSource::Stream)
        s = Stream;
    else if (source_ == TPipelinePinSource::Kind)
        s = f->SelectedStream(Kind);
    return s >= 0 && s < int(f->Streams().size()) ? f->Streams()[size_t(s)].StreamId : QString();
}

TCapsRef TPipelinePin::Caps() const
{
    return CapsAt(0);
}

TCapsRef TPipelinePin::CapsAt(int depth) const
{
    // Caps come, in order, from: the examined stream (Stream and Kind pins); a query of an input
    // pad; the file source's detected format; a parser's examined output; the upstream link when
    // the template is ANY; and finally a query of the output pad.
    auto f = Owner();
    if (!f || withdrawn_ || depth > kMaxCapsDepth)
        return {};
    if (source_ == TPipelinePinSource::Stream)
        return Stream >= 0 && Stream < int(f->Streams().size()) ? f->Streams()[size_t(Stream)].Caps : TCapsRef{};
    if (source_ == TPipelinePinSource::Kind) {
        const int s = f->SelectedStream(Kind);
        return s >= 0 ? f->Streams()[size_t(s)].Caps : TCapsRef{};
    }
    // Returns a new reference, released before returning.
    GstPad* pad = gst_element_get_static_pad(f->Element(), name_.toUtf8().constData());
    if (!pad)
        return {};
    TCapsRef caps;
    if (direction_ == TPinDirection::Input) {
        caps = TCapsRef::Adopt(gst_pad_query_caps(pad, nullptr));
    } else if (f->IsFileSource() && f->FileCaps) {
        caps = f->FileCaps;
    } else if (f->ParsedCaps) {
        caps = f->ParsedCaps;
    } else {
        TCapsRef templ = TCapsRef::Adopt(gst_pad_get_pad_template_caps(pad));
        // This works only while the filter is in a graph, since the upstream link is looked up
        // there; outside a graph the pad query is used instead.
        if (templ && gst_caps_is_any(templ.get()) && f->OwnerGraph()) {
            // A pass-through element offers what it is given.
            TCapsRef upstream = f->OwnerGraph()->InputCaps(f.get(), depth + 1);
            if (!upstream.Unknown())
                caps = upstream;
        }
        if (!caps)
            caps = TCapsRef::Adopt(gst_pad_query_caps(pad, nullptr));
    }
    gst_object_unref(pad);
    return caps;
}

TGuid TPipelinePin::MajorType() const
{
    auto f = Owner();
    if (!f || withdrawn_)
        return {};
    // The source's always-present output carries raw bytes, so it is MEDIATYPE_Stream whatever its
    // caps say.
    if (direction_ == TPinDirection::Output && f->IsSource() && source_ == TPipelinePinSource::StaticPad)
        return MEDIATYPE_Stream;  // a file's bytes, still to be split
    TCapsRef caps = Caps();
    if (caps.Unknown())
        return {};
    const TGuid major = MajorTypeFromCaps(caps.get());
    if (direction_ == TPinDirection::Input) {
        // An input that takes formats of several kinds (a pass-through that
        // takes video and audio) is not of one kind.
        const guint n = gst_caps_get_size(caps.get());
        // Every structure of an input's caps must map to the major type of the first. Example:
        // caps "video/x-raw; audio/x-raw" give video then audio, so the pin reports no major type.
        for (guint i = 1; i < n; ++i)
            if (MajorTypeFromStructure(gst_caps_get_structure(caps.get(), i)) != major)
                return {};
    }
    return major;
}

bool TPipelinePin::MediaType(TMediaType& out) const
{
    out = TMediaType{};
    auto f = Owner();
    if (!f || withdrawn_)
        return false;
    TCapsRef caps = Caps();
    // The media type is filled before the source case below, so a source output still carries what
    // its caps say in the other fields, with the major type overridden.
    const bool known = !caps.Unknown() && MediaTypeFromCaps(caps.get(), out);
    if (direction_ == TPinDirection::Output && f->IsSource() && source_ == TPipelinePinSource::StaticPad) {
        out.majortype = MEDIATYPE_Stream;
        return true;
    }
    return known;
}

QString TPipelinePin::FormatText() const
{
    return Caps().Text();
}

// ------------------------------------------------------------- TPipelineFilter

TPipelineFilter::TPipelineFilter(GstElement* element, const QString& factoryName, const QString& longName)
    : element_(element), factory_(factoryName), longName_(longName)
{
    // These flags are computed once from the element when the filter is made.
    dynamic_ = ::HasDynamicOutputs(element);
    source_ = ::IsSourceElement(element);
    auto_ = factoryName == QLatin1String(kAutoSourceFactory);
    // The element's own name serves until SetGraph gives the name chosen by the graph.
    name_ = QString::fromUtf8(GST_OBJECT_NAME(element));
}

std::shared_ptr<TPipelineFilter> TPipelineFilter::Make(GstElement* element, const QString& factoryName,
                                                     const QString& longName)
{
    if (!element)
        return {};
    // A floating reference from gst_element_factory_make is sunk here, so the filter owns a full
    // reference that a bin will not take over.
    if (g_object_is_floating(element))
        gst_object_ref_sink(element);
    // The shared_ptr must exist before BuildStaticPins, because the pins hold weak references
    // obtained through shared_from_this.
    std::shared_ptr<TPipelineFilter> f(new TPipelineFilter(element, factoryName, longName));
    f->BuildStaticPins();
    return f;
}

TPipelineFilter::~TPipelineFilter()
{
    // Pins still held elsewhere are withdrawn, so they report no filter once it is gone; the
    // element is brought to NULL before its reference is dropped.
    DropSubtitleReader();
    for (auto& p : static_)
        p->Withdraw();
    for (auto& p : outputs_)
        p->Withdraw();
    if (element_) {
        gst_element_set_state(element_, GST_STATE_NULL);
        gst_object_unref(element_);
    }
}

void TPipelineFilter::BuildStaticPins()
{
    std::vector<std::shared_ptr<TPipelinePin>> inputs, outputs;
    auto self = shared_from_this();
    // Pads with a template whose presence is "sometimes" or "request" are skipped, while pads
    // without a template are kept. Inputs come first in static_, then outputs.
    GST_OBJECT_LOCK(element_);
    for (GList* l = GST_ELEMENT_PADS(element_); l; l = l->next) {
        GstPad* pad = GST_PAD(l->data);
        GstPadTemplate* t = GST_PAD_PAD_TEMPLATE(pad);
        if (t && GST_PAD_TEMPLATE_PRESENCE(t) != GST_PAD_ALWAYS)
            continue;
        const QString name = QString::fromUtf8(GST_PAD_NAME(pad));
        if (GST_PAD_DIRECTION(pad) == GST_PAD_SINK)
            inputs.push_back(std::make_shared<TPipelinePin>(self, name, TPinDirection::Input, TPipelinePinSource::StaticPad));
        else if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
            outputs.push_back(std::make_shared<TPipelinePin>(self, name, TPinDirection::Output, TPipelinePinSource::StaticPad));
    }
    GST_OBJECT_UNLOCK(element_);
    static_ = std::move(inputs);
    static_.insert(static_.end(), outputs.begin(), outputs.end());
}

std::vector<TPinPtr> TPipelineFilter::Pins() const
{
    std::vector<TPinPtr> pins(static_.begin(), static_.end());
    pins.insert(pins.end(), outputs_.begin(), outputs_.end());
    return pins;
}

IFilterGraph* TPipelineFilter::Graph() const
{
    return graph_;
}

bool TPipelineFilter::IsFileSource() const
{
    // A file source is a source element whose class has a "location" property.
    return source_ && g_object_class_find_property(G_OBJECT_GET_CLASS(element_), "location");
}

int TPipelineFilter::KindOf(const TGuid& major)
{
    if (major == MEDIATYPE_Video)
        return kKindVideo;
    if (major == MEDIATYPE_Audio)
        return kKindAudio;
    if (major == MEDIATYPE_Subtitle)
        return kKindSubtitle;
    return -1;
}

void TPipelineFilter::SetStreams(std::vector<TPipelineStream> streams)
{
    for (auto& p : outputs_)
        p->Withdraw();
    outputs_.clear();

    // The streams count as the same only when they match one by one in order, on both stream id
    // and pad name.
    bool same = streams.size() == streams_.size();
    for (size_t i = 0; same && i < streams.size(); ++i)
        same = streams[i].StreamId == streams_[i].StreamId && streams[i].PadName == streams_[i].PadName;
    streams_ = std::move(streams);
    auto self = shared_from_this();
    if (auto_) {
        for (int kind = 0; kind < kKindCount; ++kind) {
            int first = -1;
            for (size_t i = 0; i < streams_.size() && first < 0; ++i)
                if (KindOf(streams_[i].Major) == kind)
                    first = int(i);
            // The selection of a kind is kept only when the streams are unchanged and something
            // was selected. Example: old and new [video, audio A, audio B] with audio B selected
            // keeps B; any change resets to the first stream of the kind (A), or to -1 when the
            // kind has none.
            if (!same || selected_[size_t(kind)] < 0)
                selected_[size_t(kind)] = first;
            // No pin is made for a kind without streams, so the automatic source has zero to three
            // output pins.
            if (first < 0)
                continue;
            auto pin = std::make_shared<TPipelinePin>(self, QString::fromUtf8(kKindPinNames[kind]), TPinDirection::Output,
                                                     TPipelinePinSource::Kind);
            pin->Kind = kind;
            outputs_.push_back(pin);
        }
    } else {
        for (size_t i = 0; i < streams_.size(); ++i) {
            auto pin = std::make_shared<TPipelinePin>(self, streams_[i].PadName, TPinDirection::Output,
                                                     TPipelinePinSource::Stream);
            pin->Stream = int(i);
            outputs_.push_back(pin);
        }
    }
}

bool TPipelineFilter::SelectStream(int index)
{
    // Only the automatic source selects streams. Out-of-range indexes and streams of no known kind
    // are refused.
    if (!auto_ || index < 0 || index >= int(streams_.size()))
        return false;
    const int kind = KindOf(streams_[size_t(index)].Major);
    if (kind < 0)
        return false;
    selected_[size_t(kind)] = index;
    // The graph rebuilds its routes, so the kind pin's link follows the newly selected stream.
    if (graph_)
        graph_->StreamSelectionChanged(this);
    return true;
}

int64_t TPipelineFilter::DurationNs() const
{
    // The longest stream's duration; -1 when there are no streams or none knows its length.
    int64_t best = -1;
    for (const TPipelineStream& s : streams_)
        best = std::max(best, s.DurationNs);
    return best;
}

QString TPipelineFilter::SubtitlePad() const
{
    QString name;
    // The first always-present input whose pad name contains "subtitle" or starts with "text";
    // empty when there is none.
    for (const auto& pin : static_) {
        if (pin->Direction() != TPinDirection::Input)
            continue;
        const QString pad = pin->PadName();
        if (pad.contains(QLatin1String("subtitle")) || pad.startsWith(QLatin1String("text"))) {
            name = pad;
            break;
        }
    }
    return name;
}

void TPipelineFilter::DetachSubtitleReader()
{
    GstElement* reader = SubtitleReader;
    if (!reader)
        return;
    // The reader's output is unlinked from whatever pad it feeds, the reader is stopped and it is
    // taken out of its bin. SubtitleReader keeps the filter's own reference, so the reader
    // survives for reuse.
    if (GstPad* src = gst_element_get_static_pad(reader, "src")) {
        if (GstPad* peer = gst_pad_get_peer(src)) {
            gst_pad_unlink(src, peer);
            gst_object_unref(peer);
        }
        gst_object_unref(src);
    }
    gst_element_set_state(reader, GST_STATE_NULL);
    if (GstObject* parent = gst_object_get_parent(GST_OBJECT(reader))) {
        gst_bin_remove(GST_BIN(parent), reader);
        gst_object_unref(parent);
    }
}

void TPipelineFilter::DropSubtitleReader()
{
    DetachSubtitleReader();
    // Releases the reference the filter holds; the reader was already taken out of any bin by the
    // detach above.
    if (SubtitleReader)
        gst_object_unref(SubtitleReader);
    SubtitleReader = nullptr;
    SubtitleFileName.clear();
}

IStreamSelect* TPipelineFilter::StreamSelect()
{
    // Only the automatic source has a selector. It is made on first use and owned by the filter,
    // so the pointer stays valid as long as the filter lives.
    if (!auto_)
        return nullptr;
    if (!select_)
        select_ = std::make_unique<TPipelineStreamSelect>(*this);
    return select_.get();
}
