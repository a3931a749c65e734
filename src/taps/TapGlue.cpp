#include "taps/TapGlue.h"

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
