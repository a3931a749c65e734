/*
 * Helpers that read the GStreamer plugin registry and pad formats to decide how an output can
 * reach an input, which decoders or parsers could take a stream, and what kind of element
 * something is. PlanAdapters weighs an output format against an input pad and, when they do not
 * fit directly, names the converter or parser factories to put between them. CandidateFactories
 * and ParserFactories list registry factories for a format, best rank first. The classification
 * helpers read a factory's class string or the pad templates of an element's class. CopyElement
 * makes a fresh element that carries the original's non-default settable properties.
 */
#include "platform/PipelineCaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Null caps give an empty string; the text from gst_caps_to_string is copied into the QString and
// then released with g_free.
QString CapsText(const GstCaps* caps)
{
    if (!caps)
        return {};
    gchar* s = gst_caps_to_string(caps);
    QString text = QString::fromUtf8(s);
    g_free(s);
    return text;
}

QString TCapsRef::Text() const
{
    return CapsText(caps_);
}

namespace {

// Only the media type of the first structure is read; ANY and EMPTY caps have no structure 0, so
// they give an empty name like null does.
QString FirstName(const GstCaps* caps)
{
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return {};
    return QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
}

// Sink template caps of `factory` that are always present.
TCapsRef TemplateCaps(GstElementFactory* factory, GstPadDirection direction)
{
    // Starting from empty caps means a factory with no template in that direction yields empty
    // caps, not null; gst_caps_merge takes ownership of both arguments, so `c` needs no unref.
    GstCaps* all = gst_caps_new_empty();
    for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l; l = l->next) {
        auto* t = static_cast<GstStaticPadTemplate*>(l->data);
        if (t->direction != direction)
            continue;
        GstCaps* c = gst_static_caps_get(&t->static_caps);
        all = gst_caps_merge(all, c);
    }
    return TCapsRef::Adopt(all);
}

// A null on either side counts as no overlap.
bool CanIntersect(const GstCaps* a, const GstCaps* b)
{
    return a && b && gst_caps_can_intersect(a, b);
}

// The best-ranked parser whose input takes `outCaps` and whose output can
// feed `inCaps`.
QString FindParser(const GstCaps* outCaps, const GstCaps* inCaps)
{
    // The filter keeps parsers whose sink template overlaps `outCaps` (subset not required), and
    // the rank sort puts the best first. The loop then stops at the first one whose source
    // template overlaps `inCaps`.
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_MARGINAL);
    GList* fit = gst_element_factory_list_filter(all, outCaps, GST_PAD_SINK, FALSE);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    QString found;
    for (GList* l = fit; l && found.isEmpty(); l = l->next) {
        auto* f = GST_ELEMENT_FACTORY(l->data);
        TCapsRef src = TemplateCaps(f, GST_PAD_SRC);
        if (CanIntersect(src.get(), inCaps))
            found = QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)));
    }
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    return found;
}

bool FactoryExists(const char* name)
{
    // The lookup returns a reference, which is dropped at once since only existence matters.
    GstElementFactory* f = gst_element_factory_find(name);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

}  // namespace

// The queue is listed first whenever `afterSplitter` is set, even on the failing paths. Example: a
// fixed I420 video/x-raw output facing an input that takes only RGB raw video is refused by the
// accept query. The input is not ANY and accepts raw video of some kind, so the result is true
// with adapters "queue", "videoconvert" when that factory is installed.
bool PlanAdapters(const GstCaps* outCaps, GstPad* inPad, bool afterSplitter, QStringList& adapters, QString* why)
{
    adapters.clear();
    if (afterSplitter)
        adapters << QStringLiteral("queue");
    if (!inPad) {
        if (why)
            *why = QStringLiteral("no input pad");
        return false;
    }
    // ANY, empty or missing output caps cannot be checked now, so they are let through with no
    // adapter beyond the optional queue.
    if (!outCaps || gst_caps_is_any(outCaps) || gst_caps_is_empty(outCaps))
        return true;  // the format is only known when it flows
    // The input's caps are queried without a filter; Adopt takes over the returned reference.
    TCapsRef inCaps = TCapsRef::Adopt(gst_pad_query_caps(inPad, nullptr));
    if (!inCaps || gst_caps_is_empty(inCaps.get())) {
        if (why)
            *why = QStringLiteral("the input accepts nothing");
        return false;
    }
    // A fixed format is put to the input itself: an input that advertises
    // anything may still refuse some formats.
    const bool anyIn = gst_caps_is_any(inCaps.get());
    // A refused fixed format on an ANY input ends the planning, since ANY gives nothing to match a
    // converter or parser against.
    if (gst_caps_is_fixed(outCaps)) {
        if (gst_pad_query_accept_caps(inPad, const_cast<GstCaps*>(outCaps)))
            return true;
        if (anyIn) {
            if (why)
                *why = QStringLiteral("the input refuses %1").arg(CapsText(outCaps));
            return false;
        }
    } else if (anyIn || gst_caps_is_subset(outCaps, inCaps.get())) {
        return true;
    }

    const QString name = FirstName(outCaps);
    // The probe caps carry the media type alone, so any input taking that raw media in some format
    // qualifies, and the converter does the rest.
    auto rawFits = [&](const char* media) {
        TCapsRef any = TCapsRef::Adopt(gst_caps_new_empty_simple(media));
        return CanIntersect(any.get(), inCaps.get());
    };
    if (name == QLatin1String("video/x-raw")) {
        if (rawFits("video/x-raw") && FactoryExists("videoconvert")) {
            adapters << QStringLiteral("videoconvert");
            return true;
        }
    } else if (name == QLatin1String("audio/x-raw")) {
        // Both audio converters are needed, one for sample format and layout, one for rate; either
        // missing rules out this route.
        if (rawFits("audio/x-raw") && FactoryExists("audioconvert") && FactoryExists("audioresample")) {
            adapters << QStringLiteral("audioconvert") << QStringLiteral("audioresample");
            return true;
        }
    } else {
        // Compressed: the input may want it parsed (aligned, in another
        // stream format); a parser does that.
        const QString parser = FindParser(outCaps, inCaps.get());
        if (!parser.isEmpty()) {
            adapters << parser;
            return true;
        }
        // Without a parser, overlapping caps are still accepted as they stand.
        if (CanIntersect(outCaps, inCaps.get()))
            return true;  // close enough: the formats settle when streaming
    }
    if (why)
        *why = QStringLiteral("formats do not fit: %1 -> %2").arg(CapsText(outCaps), inCaps.Text());
    return false;
}

QStringList CandidateFactories(const GstCaps* caps)
{
    QStringList names;
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return names;
    // A decoder also accepts the stream when a parser can put it in the form
    // the decoder wants (another stream format or alignment): the direct
    // connection places that parser.
    GstCaps* parsed = gst_caps_new_empty();
    const QString name = FirstName(caps);
    if (name != QLatin1String("video/x-raw") && name != QLatin1String("audio/x-raw")) {
        GList* parsers = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_MARGINAL);
        GList* fitting = gst_element_factory_list_filter(parsers, caps, GST_PAD_SINK, FALSE);
        for (GList* l = fitting; l; l = l->next)
            parsed = gst_caps_merge(parsed, gst_caps_copy(TemplateCaps(GST_ELEMENT_FACTORY(l->data), GST_PAD_SRC).get()));
        gst_plugin_feature_list_free(fitting);
        gst_plugin_feature_list_free(parsers);
    }
    // A decoder is kept when it takes the stream as it is or in any form a parser can produce.
    GstCaps* accepted = gst_caps_merge(gst_caps_copy(caps), gst_caps_copy(parsed));
    GList* all = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_DEMUXER, GST_RANK_MARGINAL);
    GList* fit = gst_element_factory_list_filter(all, accepted, GST_PAD_SINK, FALSE);
    gst_caps_unref(accepted);
    // What the stream may turn out to be, as far as its parsers can tell:
    // "audio/mpeg, mpegversion=1" says nothing of the layer, and a decoder of
    // one layer only would fail on the others.
    TCapsRef forms = TCapsRef::Adopt(gst_caps_intersect(const_cast<GstCaps*>(caps), parsed));
    gst_caps_unref(parsed);
    if (!forms || gst_caps_is_empty(forms.get()))
        forms = TCapsRef::Adopt(gst_caps_copy(caps));
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);

    struct TCandidate {
        QString Name;
        guint Rank;
        bool TakesEveryForm;
    };
    std::vector<TCandidate> candidates;
    for (GList* l = fit; l; l = l->next) {
        auto* f = GST_ELEMENT_FACTORY(l->data);
        const char* klass = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
        // Parsers that also call themselves decoders are placed as adapters.
        if (klass && std::strstr(klass, "Parser") && !std::strstr(klass, "Decoder"))
            continue;
        // Sinks and encoders never sit between a stream and its renderer.
        if (klass && (std::strstr(klass, "Sink") || std::strstr(klass, "Encoder")))
            continue;
        const TCapsRef sink = TemplateCaps(f, GST_PAD_SINK);
        candidates.push_back({QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f))),
                              gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(f)),
                              sink && gst_caps_is_subset(forms.get(), sink.get())});
    }
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    // Among decoders of the same rank, those that take every form come first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) {
        if (a.Rank != b.Rank)
            return a.Rank > b.Rank;
        return a.TakesEveryForm && !b.TakesEveryForm;
    });
    for (const TCandidate& c : candidates)
        names << c.Name;
    return names;
}

// Every registered parser whose sink template overlaps `caps`, best rank first; empty for ANY,
// empty or null caps.
QStringList ParserFactories(const GstCaps* caps)
{
    QStringList names;
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return names;
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_PARSER, GST_RANK_MARGINAL);
    GList* fit = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    for (GList* l = fit; l; l = l->next)
        names << QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(l->data)));
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    return names;
}

bool IsParserElement(GstElement* element)
{
    GstElementFactory* f = element ? gst_element_get_factory(element) : nullptr;
    const char* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    // Bins whose class mentions Parser, such as auto-plugging bins, are not counted as parsers; a
    // null element or factory gives false.
    return klass && std::strstr(klass, "Parser") && !std::strstr(klass, "Bin");
}

bool IsVideoDecoderElement(GstElement* element)
{
    GstElementFactory* f = element ? gst_element_get_factory(element) : nullptr;
    const char* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video");
}

QString FactoryLongName(const QString& factoryName)
{
    // An unknown factory name, or one with no long name, falls back to the given name.
    GstElementFactory* f = gst_element_factory_find(factoryName.toUtf8().constData());
    if (!f)
        return factoryName;
    const char* longName = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME);
    QString name = longName ? QString::fromUtf8(longName) : factoryName;
    gst_object_unref(f);
    return name;
}

bool HasDynamicOutputs(GstElement* element)
{
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
    for (GList* l = gst_element_class_get_pad_template_list(klass); l; l = l->next) {
        auto* t = GST_PAD_TEMPLATE(l->data);
        // A "sometimes" source template means output pads appear only while the element runs.
        if (GST_PAD_TEMPLATE_DIRECTION(t) == GST_PAD_SRC && GST_PAD_TEMPLATE_PRESENCE(t) == GST_PAD_SOMETIMES)
            return true;
    }
    return false;
}

bool IsSourceElement(GstElement* element)
{
    // A sink pad already present, or any sink template of any presence, rules the element out.
    if (element->numsinkpads > 0)
        return false;
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
    for (GList* l = gst_element_class_get_pad_template_list(klass); l; l = l->next)
        if (GST_PAD_TEMPLATE_DIRECTION(GST_PAD_TEMPLATE(l->data)) == GST_PAD_SINK)
            return false;
    return true;
}

GstElement* CopyElement(GstElement* element)
{
    GstElement* copy = nullptr;
    // Without a factory, the GType alone is used to build a bare instance.
    if (GstElementFactory* f = gst_element_get_factory(element))
        copy = gst_element_factory_create(f, nullptr);
    else
        copy = GST_ELEMENT(g_object_new(G_OBJECT_TYPE(element), nullptr));
    if (!copy)
        return nullptr;
    // The caller owns a full reference to the copy, not a floating one.
    gst_object_ref_sink(copy);

    guint n = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &n);
    for (guint i = 0; i < n; ++i) {
        GParamSpec* p = specs[i];
        // Only properties that are both readable and writable and can be set after construction
        // are carried over.
        if ((p->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (p->flags & G_PARAM_CONSTRUCT_ONLY))
            continue;
        if (p->owner_type == GST_TYPE_OBJECT || p->owner_type == G_TYPE_OBJECT)
            continue;  // name, parent
        const GType vt = G_PARAM_SPEC_VALUE_TYPE(p);
        // Object and pointer values are skipped so that the copy shares no object with the
        // original.
        if (g_type_is_a(vt, G_TYPE_OBJECT) || g_type_is_a(vt, G_TYPE_POINTER) || vt == G_TYPE_POINTER)
            continue;  // shared objects stay with the original
        GValue v = G_VALUE_INIT;
        g_value_init(&v, vt);
        g_object_get_property(G_OBJECT(element), p->name, &v);
        // Values still at their default are not set, which leaves the copy's own defaults in
        // place.
        if (!g_param_value_defaults(p, &v))
            g_object_set_property(G_OBJECT(copy), p->name, &v);
        g_value_unset(&v);
    }
    g_free(specs);
    return copy;
}
