#pragma once
// Registers the program's own GStreamer elements (resampler, copy filter and
// the other stream taps) in a static plugin named "framelift", so that
// gst_element_factory_make finds them by factory name. Call after gst_init;
// later calls do nothing. Safe to call from any thread.
void RegisterFrameliftElements();
