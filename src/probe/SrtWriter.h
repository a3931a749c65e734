#pragma once
// DV recording dates as SubRip subtitles: one cue per run of frames with the
// same recording date and time.
#include "probe/ProbeTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TSrtCue {
    TMediaTime Start = 0;  // 100-ns units
    TMediaTime End = 0;
    QString Text;
};

// One cue per run of consecutive frames (in the given order) whose recording
// dates are valid and equal. A cue starts at its first frame's time and ends
// at the time of the frame after the run, or one frame duration after its
// last frame when the run ends the list or the next frame is not later.
// Frames without a valid date start no cue. The text is the frame's date text.
QList<TSrtCue> RecordingDateCues(const QList<TProbeFrame>& frames, TMediaTime frameDuration);

// "HH:MM:SS,mmm" (milliseconds rounded to nearest; hours not wrapped; a
// negative time counts as 0).
QString SrtTimeText(TMediaTime time);

// The file's text: cues numbered from 1, "start --> end", the text, a blank
// line; CR LF line ends; UTF-8.
QByteArray SrtFileText(const QList<TSrtCue>& cues);

// Writes the file atomically (the old file stays whole on failure). False
// with a message in `error`.
bool WriteSrtFile(const QString& path, const QList<TSrtCue>& cues, QString& error);
