#pragma once
// Writes a type-1 DV AVI: one interleaved audio-video stream ('iavs',
// handler 'dvsd', a DVINFO format) holding whole DV frames as '00dc' chunks,
// with an 'idx1' index. No common tool writes this form; the frames come
// from a raw DV file (for example a TestMedia DV preset).
#include <QByteArray>
#include <QList>
#include <QString>

namespace DVType1Writer {

// Bytes of one DV frame: 120000 for 525/60, 144000 for 625/50, read from
// the DSF bit of the first DIF block; 0 when `frame` is no DV frame start.
int FrameSize(const QByteArray& frame);

// Splits a raw DV file into whole frames (a partial last frame is left
// out); empty on failure.
QList<QByteArray> ReadFrames(const QString& rawDvPath);

// Writes `frames` as a type-1 DV AVI at `path` (25 or 30000/1001 fps by the
// frame size). False on failure, with the reason in `error`.
bool Write(const QString& path, const QList<QByteArray>& frames, QString* error = nullptr);

// ReadFrames + Write.
bool Convert(const QString& rawDvPath, const QString& aviPath, QString* error = nullptr);

}  // namespace DVType1Writer
