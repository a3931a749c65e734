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

// The bytes of the pictures let go of that wait for the next picture of their
// size (at most 64 MB; emptied when one of the pools below stops).
gsize SparePictureBytes();

// Whether `memory` comes from that allocator.
bool IsSharedPictureMemory(GstMemory* memory);

// Whether two memories of that allocator read the same bytes (false for
// others).
bool SharePictureBytes(GstMemory* a, GstMemory* b);

// A video buffer pool that lets go of a buffer whose picture another memory
// still reads, instead of handing it out to be written again. Floating.
// Stopping it frees the waiting pictures' bytes.
GstBufferPool* NewSharedPicturePool();

// After a video decoder: its allocation query, once answered downstream, is
// given the allocator and the pool above, so that the decoder renders into
// that allocator's memory. `pad` is the sink
// pad of the element that follows the decoder.
void UseSharedPicturesOn(GstPad* pad);
