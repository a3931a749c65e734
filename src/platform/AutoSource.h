#pragma once
// The automatic source: a file source followed by automatic splitting into
// parsed elementary streams (filesrc + parsebin in one element). Its output
// pads ("src_%u") appear once the file has been examined, then
// "no-more-pads" is emitted. Property "location": the file.
//
// Registered under the factory name below by RegisterAutoSource(), which the
// graph platform calls at start.
#include <gst/gst.h>

inline constexpr const char* kAutoSourceFactory = "frameliftautosource";

// Registers the element factory once; true when it is available.
bool RegisterAutoSource();
