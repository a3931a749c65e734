#pragma once

#include <gst/gst.h>

// Memory for decoded pictures whose copies share the bytes until someone
// writes.
//
// A libav decoder keeps the picture it hands out mapped for writing while it
// uses it as a reference; the decoder base class then copies the whole
// picture to stamp it (3 MB at 1080p, for nearly every frame). With this
// allocator that copy is a second memory on the same bytes. Either side that
// maps for writing while the bytes are shared first takes a copy of its own,
// so every memory still behaves as an independent copy.
GstAllocator* SharedPictureAllocator();  // process-wide; not referenced for the caller

// Whether `memory` comes from that allocator.
bool IsSharedPictureMemory(GstMemory* memory);

// Whether two memories of that allocator read the same bytes (false for
// others).
bool SharePictureBytes(GstMemory* a, GstMemory* b);

// After a video decoder: its allocation query, once answered downstream, is
// given the allocator above (and a pool, when downstream offered none, so
// that the decoder renders into that allocator's memory). `pad` is the sink
// pad of the element that follows the decoder.
void UseSharedPicturesOn(GstPad* pad);
