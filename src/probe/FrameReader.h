#pragma once
// Reads every frame of a file's first video stream, compressed, and gives
// each its position and, for DV, its recording date and time code.
#include "probe/ProbeTypes.h"

#include <QList>
#include <QString>

struct TFrameReadResult {
    QList<TProbeFrame> Frames;   // in presentation order, numbered from 0
    bool Complete = false;       // the stream was read to its end
    QString Error;               // why it was not
    bool ResourceError = false;  // the failure was in reading the file
};

// `video` is the first video stream as ListStreams described it (its frame
// duration and whether it is DV). No frame for `idleTimeoutMs` ends the
// reading with an error.
TFrameReadResult ReadFrames(const QString& path, const TProbeStream& video, int idleTimeoutMs);

// Frame duration used for position texts: the stream's, else one frame of
// its frame rate, else 0.
TMediaTime ProbeFrameDuration(const TVideoData& video);

// Fills the DV fields of `frame` from one compressed DV frame (changed in
// place: its DSF bytes are normalised); the fallback texts for anything else.
void AnalyseProbeFrame(std::uint8_t* data, std::size_t size, bool dv, TProbeFrame& frame);

// Gives frames without time stamps the time of the frame before plus one
// frame duration, puts the frames in time order (stable), makes the times
// relative to the first frame's, and numbers them from 0, with their
// position texts.
void OrderProbeFrames(QList<TProbeFrame>& frames, TMediaTime frameDuration);
