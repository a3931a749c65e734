/*
 * Defines and registers a GStreamer bin element that reads a file with filesrc, splits it with
 * parsebin and exposes each stream parsebin finds as a ghost source pad of the bin. The "location"
 * property passes straight through to filesrc. Parser signals drive the bin's pads. pad-added
 * builds and adds a ghost and remembers it on the parser pad, pad-removed uses that link to remove
 * the ghost, and no-more-pads is forwarded. If either child cannot be made, the instance still
 * exists but fails its change to READY.
 */
#include "platform/AutoSource.h"

#include "platform/StreamCaps.h"

#include <mutex>

namespace {

// The GstBin must be the first member so GObject casts between the bin and this struct hold.
struct FlAutoSource {
    GstBin parent;
    GstElement* source;  // filesrc, owned by the bin
    GstElement* parser;  // parsebin, owned by the bin
};

struct FlAutoSourceClass {
    GstBinClass parent_class;
};

enum { PROP_0, PROP_LOCATION };

// Sometimes pads of any caps. OnParserPadAdded looks up the class's copy of this template by name
// for every ghost it makes.
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);

// The object-data key under which a parser pad holds its ghost. It is cleared whenever that ghost
// is not, or is no longer, in the bin.
const char* const kGhostKey = "framelift-ghost";

GType fl_auto_source_get_type();
#define FL_AUTO_SOURCE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), fl_auto_source_get_type(), FlAutoSource))

G_DEFINE_TYPE(FlAutoSource, fl_auto_source, GST_TYPE_BIN)

gboolean CopySticky(GstPad*, GstEvent** event, gpointer ghost)
{
    // Returning TRUE keeps the iteration going over every sticky event of the parser pad.
    gst_pad_store_sticky_event(GST_PAD(ghost), *event);
    return TRUE;
}

void OnParserPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* self = FL_AUTO_SOURCE(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    gchar* name = gst_pad_get_name(pad);
    // The class's own template (a template made from the static one here
    // would be a floating reference that nothing takes).
    GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "src_%u");
    // The ghost takes the parser pad's own name, so a parser pad named src_0 appears under that
    // name on the bin.
    GstPad* ghost = templ ? gst_ghost_pad_new_from_template(name, pad, templ) : nullptr;
    g_free(name);
    if (!ghost)
        return;
    g_object_set_data(G_OBJECT(pad), kGhostKey, ghost);
    gst_pad_set_active(ghost, TRUE);
    // The stream start, caps and tags are readable on the new pad at once.
    gst_pad_sticky_events_foreach(pad, CopySticky, ghost);
    // If the bin refuses the pad, the data is cleared so that OnParserPadRemoved will not try to
    // remove it.
    if (!gst_element_add_pad(GST_ELEMENT(self), ghost))
        g_object_set_data(G_OBJECT(pad), kGhostKey, nullptr);
}

void OnParserPadRemoved(GstElement*, GstPad* pad, gpointer data)
{
    auto* self = FL_AUTO_SOURCE(data);
    auto* ghost = static_cast<GstPad*>(g_object_get_data(G_OBJECT(pad), kGhostKey));
    // Pads that were never exposed, or whose ghost is already gone, have no ghost and are ignored.
    if (!ghost)
        return;
    // The key is cleared first, so a second removal signal for the same pad finds nothing.
    g_object_set_data(G_OBJECT(pad), kGhostKey, nullptr);
    gst_pad_set_active(ghost, FALSE);
    gst_element_remove_pad(GST_ELEMENT(self), ghost);
}

void OnParserNoMorePads(GstElement*, gpointer data)
{
    gst_element_no_more_pads(GST_ELEMENT(data));
}

void fl_auto_source_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    auto* self = FL_AUTO_SOURCE(object);
    if (id == PROP_LOCATION) {
        // Without the children, setting a location is dropped and reading one gives a null string.
        if (self->source)
            g_object_set_property(G_OBJECT(self->source), "location", value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void fl_auto_source_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    auto* self = FL_AUTO_SOURCE(object);
    if (id == PROP_LOCATION) {
        if (self->source)
            g_object_get_property(G_OBJECT(self->source), "location", value);
        else
            g_value_set_string(value, nullptr);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

GstStateChangeReturn fl_auto_source_change_state(GstElement* element, GstStateChange transition)
{
    auto* self = FL_AUTO_SOURCE(element);
    // Fails the first change out of NULL and posts an error when a child is missing. All other
    // changes go to GstBin's handler.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && (!self->source || !self->parser)) {
        GST_ELEMENT_ERROR(element, CORE, MISSING_PLUGIN, ("filesrc or parsebin is missing"), (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(fl_auto_source_parent_class)->change_state(element, transition);
}

void fl_auto_source_class_init(FlAutoSourceClass* klass)
{
    GObjectClass* gobject = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gobject->set_property = fl_auto_source_set_property;
    gobject->get_property = fl_auto_source_get_property;
    g_object_class_install_property(
        gobject, PROP_LOCATION,
        g_param_spec_string("location", "File Location", "Location of the file to read", nullptr,
                            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    element->change_state = fl_auto_source_change_state;
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "Framelift automatic source", "Source/File/Demuxer",
                                          "Reads a file and splits it into parsed streams", "Borvelsoft");
}

void fl_auto_source_init(FlAutoSource* self)
{
    self->source = gst_element_factory_make("filesrc", "source");
    self->parser = gst_element_factory_make("parsebin", "split");
    // Newly made elements are floating, so ref_sink followed by unref destroys whichever one was
    // made. Both pointers then become null, which change_state later reports.
    if (!self->source || !self->parser) {
        if (self->source)
            gst_object_unref(gst_object_ref_sink(self->source));
        if (self->parser)
            gst_object_unref(gst_object_ref_sink(self->parser));
        self->source = nullptr;
        self->parser = nullptr;
        return;
    }
    // The bin takes ownership of both children, and each handler gets the bin itself as its data.
    gst_bin_add_many(GST_BIN(self), self->source, self->parser, nullptr);
    gst_element_link(self->source, self->parser);
    g_signal_connect(self->parser, "pad-added", G_CALLBACK(OnParserPadAdded), self);
    g_signal_connect(self->parser, "pad-removed", G_CALLBACK(OnParserPadRemoved), self);
    g_signal_connect(self->parser, "no-more-pads", G_CALLBACK(OnParserNoMorePads), self);
    WatchStreamFormats(GST_BIN(self), self->source);
}

}  // namespace

bool RegisterAutoSource()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // Registered without a plugin, for the whole process, under kAutoSourceFactory.
        // GST_RANK_NONE keeps autoplugging from choosing it, so it has to be made by name.
        // call_once runs the registration once even across threads, and later calls return the
        // first result.
        ok = gst_element_register(nullptr, kAutoSourceFactory, GST_RANK_NONE, fl_auto_source_get_type());
    });
    return ok;
}
