#pragma once
// Fills the plain media-type record from GStreamer caps: major type, subtype
// (four-character code or classic identifier; a video stream's own code when
// the caps carry it in a "fourcc" field), format type and format block (size,
// frame duration, picture aspect as the stream states it, wave format).
#include "base/MediaType.h"

typedef struct _GstCaps GstCaps;
typedef struct _GstStructure GstStructure;

// Reads the first structure of `caps`. Returns false for empty, ANY or
// unreadable caps, leaving `out` cleared. Unknown media still get their major
// type (video, audio, subtitle, interleaved DV or byte stream) where the
// caps' name tells it, with a null subtype and FORMAT_None.
bool MediaTypeFromCaps(const GstCaps* caps, TMediaType& out);
TMediaType MediaTypeFromCaps(const GstCaps* caps);
bool MediaTypeFromStructure(const GstStructure* structure, TMediaType& out);

// Major type of caps alone: MEDIATYPE_Video, _Audio, _Subtitle, _Interleaved
// (video/x-dv systemstream=true), _Stream (containers and unparsed data), or
// the null identifier.
TGuid MajorTypeFromCaps(const GstCaps* caps);
TGuid MajorTypeFromStructure(const GstStructure* structure);
