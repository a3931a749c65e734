/*
 * Defines the accept-anything pad templates the taps share and the filter of connection types. The
 * first media type taken is stored, and afterwards a type passes only when each stored identifier
 * is null or equal to its own.
 */
#include "taps/TapGlue.h"

#include "platform/MediaTypeFromCaps.h"

namespace {

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

}  // namespace

GstStaticPadTemplate* TapAnySinkTemplate()
{
    return &sinkTemplate;
}

GstStaticPadTemplate* TapAnySrcTemplate()
{
    return &srcTemplate;
}

// ---------------------------------------------------------------------------
// Connection types

bool TTapConnectionTypes::Accepts(const TMediaType& mt) const
{
    return (major_.IsNull() || major_ == mt.majortype) && (sub_.IsNull() || sub_ == mt.subtype)
        && (format_.IsNull() || format_ == mt.formattype);
}

void TTapConnectionTypes::Store(const TMediaType& mt)
{
    major_ = mt.majortype;
    sub_ = mt.subtype;
    format_ = mt.formattype;
}

bool TTapConnectionTypes::AcceptsCaps(const GstCaps* caps) const
{
    TMediaType mt;
    // Caps that MediaTypeFromCaps cannot turn into a type pass here; TakeCaps decides when they
    // are set.
    return !MediaTypeFromCaps(caps, mt) || Accepts(mt);
}

bool TTapConnectionTypes::TakeCaps(const GstCaps* caps, TMediaType& mt)
{
    MediaTypeFromCaps(caps, mt);
    if (!Accepts(mt))
        return false;
    if (!IsSet())
        Store(mt);
    return true;
}
