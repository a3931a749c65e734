#pragma once
// Splitters whose streams stop well before the length they announce.
//
// A splitter that meets damaged data (bytes overwritten in the middle of a
// Matroska file, say) may lose its way and end its streams there, as if the
// file ended. Each output of a splitter of the graph is watched: how far its
// stream went (stream time) and whether it ended. An output that ends while
// the splitter as a whole is more than a second short of the length it
// answers sends a segment-done marker instead of its end: the marker drains
// the parsers and decoders on its way as the end would, so that every picture
// read before the damage is shown, without ending anything. Data on another
// output means the splitter goes on (that stream was simply shorter): the
// ends held back then go out. The last output to end decides: the splitter
// posts kStreamStoppedMessage with where the data stopped and a point to
// resume from past it, a little further each time a resumption brings no
// progress. The graph waits until every renderer fed by the splitter has
// the marker (or an end), then seeks there; the splitter finds its way again
// through its index, as players do. Data it reads again (a splitter without
// a key frame past the point starts before it) is not handed on twice. When
// the point would lie past the length, the ends go out and the message only
// tells where the data stopped.
#include <gst/gst.h>

// Posted by a watched splitter. Fields: "position" (gint64, stream time where
// the data stopped: the end of the furthest data read), "length" (gint64,
// the splitter's length), "resume" (gint64, stream time to seek to, -1 when
// the streams end there) and "marker" (guint, sequence number of the markers
// sent instead of the ends; 0 when they end).
inline constexpr const char* kStreamStoppedMessage = "framelift-stream-stopped";
// Posted by a watched renderer when a marker or an end reaches it. Field:
// "marker" (guint, the marker's sequence number; 0 for an end).
inline constexpr const char* kRendererReachedMessage = "framelift-renderer-reached";

// Watches the outputs of `splitter` (an element that adds its outputs while
// streaming); done once, on the user-interface thread.
void WatchStreamEnds(GstElement* splitter);
// Watches one output pad `pad` of `splitter` (called as it is added).
void WatchStreamEnd(GstElement* splitter, GstPad* pad);
// A seek asked from outside, or the splitter stopped streaming: the next
// early end starts the resumptions afresh.
void ForgetStreamResume(GstElement* splitter);
// The resumption asked for could not be made: the outputs of `splitter` that
// sent a marker instead of their end end now.
void EndStreamsHere(GstElement* splitter);

// True for an element that only takes streams in (a renderer).
bool IsRenderer(GstElement* element);
// Watches the inputs of the renderer `renderer` for markers and ends; done
// once.
void WatchRenderer(GstElement* renderer);
