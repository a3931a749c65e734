#pragma once
// Copy filter: every video or audio buffer is copied, bytes, times and flags,
// into a new buffer of the element's own. Caps pass unchanged. Accepted:
// video/..., audio/... and image/... (motion JPEG); anything else, and
// interleaved DV (video/x-dv with systemstream=true), fails to negotiate.
#include <gst/gst.h>

inline constexpr const char* kAVDummyFactoryName = "framelift-avdummy";
inline constexpr const char* kAVDummyLongName = "Borvelsoft AVDummy";
inline constexpr const char* kAVDummyClassId = "{83036780-D1E1-49D3-8CE7-77DA63D25D8F}";

GType AVDummyElementGetType();
