#pragma once
// Copy filter: every video or audio buffer is copied, bytes, times and flags,
// into a new buffer of the element's own. Caps pass unchanged. Accepted:
// elementary video and audio only: raw pictures and sound, and the
// compressed video, audio and image formats (motion JPEG) that a registered
// decoder takes. Containers (video/quicktime, video/x-msvideo ...) and
// multiplexes (caps with systemstream=true: interleaved DV, MPEG program and
// transport streams) fail to negotiate, so that rendering a byte stream into
// the filter places a splitter in front of it.
#include <gst/gst.h>

inline constexpr const char* kAVDummyFactoryName = "framelift-avdummy";
inline constexpr const char* kAVDummyLongName = "Borvelsoft AVDummy";
inline constexpr const char* kAVDummyClassId = "{83036780-D1E1-49D3-8CE7-77DA63D25D8F}";

GType AVDummyElementGetType();
