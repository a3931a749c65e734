#pragma once
// Streams of splitters presented on a timeline that starts at 0.
//
// Some splitters keep the file's own timeline: MPEG transport and program
// stream demultiplexers start at the first time stamp of the file (often
// half a second or more), so positions, frame times and seek positions would
// not start at 0. Each such splitter gets one origin, shared by all its
// outputs so that audio and video stay in step: the stream time of the first
// segment it sends after it starts. Its outputs then carry segments whose
// stream time is taken from that origin, seeks asked of it are moved onto
// its own timeline, and positions it answers are taken back. A splitter
// whose first segment starts at 0 is left exactly as it is.
//
// Seeking. A splitter whose seeks land after the position asked for (the
// program stream demultiplexer places a seek on the system clock references,
// which run ahead of the pictures' time stamps, and does not go back to a key
// frame) is asked again from further back, and keeps that distance for its
// next seeks; the segment sent downstream still starts at the position
// asked for, so that decoders and sinks clip what comes before it.
//
// Length. The duration such a splitter reports is its own estimate on its
// own timeline. The graph measures once, on a private copy, the stream time
// of the first frame and the end of the last one (MeasureTimeline), and the
// splitter then answers the length from the first frame.
#include <gst/gst.h>

#include <QString>

#include <cstdint>

// Gives `splitter` (an element that adds its outputs while streaming) its
// shared origin; done once, on the user-interface thread.
void PresentFromZero(GstElement* splitter);
// Watches one output pad `pad` of `splitter` (called as it is added).
void PresentPadFromZero(GstElement* splitter, GstPad* pad);
// `splitter` stopped streaming (it went to READY or below): its next run
// learns its origin again.
void RestartZeroOrigin(GstElement* splitter);

struct TTimelineMeasure {
    bool Ok = false;
    int64_t OriginNs = -1;    // stream time of the first segment
    int64_t DurationNs = -1;  // from the first frame to the end of the last one; -1 unknown
};

// Reads the timeline of `fileName` through a private `filesrc ! factory`
// (factory empty: `parsebin`): the first segment's stream time and, when it
// is not 0, the end of the last picture (of the last sample for a file
// without pictures). Bounded by `timeoutMs`.
TTimelineMeasure MeasureTimeline(const QString& fileName, const QString& factory, int timeoutMs);

// What the graph measured for `splitter` (MeasureTimeline): the origin and
// the length from the first frame it answers (-1: its own).
void SetZeroOriginMeasure(GstElement* splitter, const TTimelineMeasure& measure);
// That length, or -1.
int64_t ZeroOriginDuration(GstElement* splitter);
// The origin measured, or -1 when not measured.
int64_t ZeroOriginMeasured(GstElement* splitter);
