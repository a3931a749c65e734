#pragma once
// GStreamer element around TResampler: interleaved S16LE audio in, the same
// format out at the "out-rate" rate and the channel count (1 or 2) that the
// downstream element accepts, stereo preferred. With "enabled" off the element
// is a pass-through. Any other sample format fails to negotiate.
//
// Properties:
//   "enabled"      boolean, default false (read/write, set while stopped)
//   "out-rate"     int, default 44100 (read/write, set while stopped)
//   "out-channels" int, output channel count of the negotiated output (read only)
#include <gst/gst.h>

inline constexpr const char* kResamplerFactoryName = "framelift-resampler";
inline constexpr const char* kResamplerLongName = "Resampler de Borvelsoft";
inline constexpr const char* kResamplerClassId = "{18BC11A5-B646-438D-A837-755D0EEDE20E}";

GType ResamplerElementGetType();
