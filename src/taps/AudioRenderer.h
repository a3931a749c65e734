#pragma once
// The program's sound renderer, one element of ours: a bin of audioconvert,
// our resampler (16-bit PCM at 44100 Hz, stereo preferred), volume and the
// desktop's sound output (autoaudiosink, which falls back to a silent sink
// when the machine has none). FRAMELIFT_AUDIO_SINK names another sink
// factory (tests use "fakesink"); the sink always keeps to the clock, so the
// sound paces the picture as on a machine with a sound card.
#include <gst/gst.h>

inline constexpr const char* kAudioRendererFactoryName = "framelift-audiorenderer";
inline constexpr const char* kAudioRendererLongName = "Audio Renderer de Borvelsoft";
// The rate the resampler delivers.
inline constexpr int kAudioRendererRate = 44100;

GType AudioRendererElementGetType();
