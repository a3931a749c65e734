#pragma once
// The streams of a file as the program shows them: kind, name and format
// line, found by prerolling the file (bounded) and describing each stream's
// caps. A DV video stream is described with the analysis of its first frame.
#include "probe/ProbeTypes.h"

#include <QList>
#include <QString>

struct TStreamList {
    QList<TProbeStream> Streams;
    QString Error;               // the media framework's failure, if any
    bool ResourceError = false;  // the failure was in reading the file
};

// Lists the video, audio and subtitle streams of `path`, kind by kind (video,
// audio, subtitles), each kind in the order of the file. Waits at most
// `timeoutMs`. Streams already exposed when an error or the timeout
// happens are still listed (with Error set).
TStreamList ListStreams(const QString& path, int timeoutMs);

// Fills a stream record from its caps: media-type record, kind-specific
// format line. `fromDVDevice`: the stream was split from an interleaved DV
// stream inside a container. `firstFrame` (may be null): the first
// compressed frame of a video stream, analysed when the stream is DV.
bool DescribeProbeStream(const TMediaType& mediaType, bool fromDVDevice, const unsigned char* firstFrame,
                         size_t firstFrameSize, TProbeStream& stream);
