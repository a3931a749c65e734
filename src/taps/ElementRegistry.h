#pragma once
// Registers the program's own GStreamer elements (resampler, copy filter, the
// other stream taps and the video sink) in a static plugin named "framelift",
// so that gst_element_factory_make finds them by factory name. Call after the
// media framework is initialised (InitMediaFramework); later calls do nothing.
// Safe to call from any thread.
void RegisterFrameliftElements();
