#pragma once
// Records of framelift-probe: the streams of a file and the video frames read.
#include "base/MediaTime.h"
#include "base/MediaType.h"
#include "base/VideoData.h"
#include "taps/DVCodes.h"

#include <QList>
#include <QString>

enum class TProbeStreamKind { Video, Audio, Subtitle };

struct TProbeStream {
    TProbeStreamKind Kind = TProbeStreamKind::Video;
    int Number = 1;          // 1-based among the streams of its kind
    QString Name;            // file name, then "file name #2" ...
    QString Format;          // the format line the program shows
    QString Caps;            // the stream's caps as GStreamer gives them
    TMediaType MediaType;
    TVideoData Video;        // video streams: the described format (after the DV analysis)
    bool DV = false;         // compressed DV video ('dvsd' / 'dvcp')
    bool FromDVDevice = false;  // split from an interleaved DV stream inside a container
    bool FirstFrameAnalysed = false;  // DV: the format line uses the analysis of the first frame
    QString Decoder;         // first video and first audio stream: the decoder chosen (record name)
    QString DecoderId;       // and its class identifier (element factory name)
};

struct TProbeFrame {
    int Number = 0;             // from 0, in presentation order
    bool HasTime = false;       // the buffer carried a time stamp
    TMediaTime Time = 0;        // stream time, 100-ns units
    QString Position;           // FormatFrameTime of Time
    bool DateValid = false;
    double RecDate = 0.0;       // days since 30 December 1899
    QString DateText;           // default pattern, or "Pas de Datecode"
    bool TimeCodeValid = false;
    TDVTimeCode TimeCode;
    QString TimeCodeText;       // H:MM:SS:FF, or "Pas de Timecode"
};
