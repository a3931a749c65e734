/*
 * Takes and drops one GStreamer reference on a tap's element, skipping null.
 */
#include "taps/TapHold.h"

#include <gst/gst.h>

void* TapHoldDetail::Ref(void* element)
{
    return element ? gst_object_ref(element) : nullptr;
}

void TapHoldDetail::Unref(void* element)
{
    if (element)
        gst_object_unref(element);
}
