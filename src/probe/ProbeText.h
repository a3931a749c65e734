#pragma once
// Texts of framelift-probe: stream names, format lines, dates, the plain-text
// report.
#include "probe/ProbeTypes.h"

#include <QList>
#include <QString>

// "film.avi" for number 1 (and below), "film.avi #2" for number 2 ...
QString StreamDisplayName(const QString& fileName, int number);

// "video", "audio", "subtitle".
QString StreamKindKey(TProbeStreamKind kind);

// The video format line: CodecText, " - ", SizeText ("DV Type 2 Pal (4x3) -
// 720x576 - 25 fps"). Empty for a record that was not recognised.
QString VideoFormatLine(const TVideoData& video);

// The audio description line: the format name, the rate, the bits or the bit
// rate, the channels ("PCM 48000Hz 16bits  stéréo", "AAC 48000Hz 128Kb/s
// stéréo"). The name alone when the media type has no wave format block.
QString AudioDescriptionText(const TMediaType& mediaType, bool fromDVDevice);

// ISO 8601 date and time ("2015-06-14T10:30:45") of a day count; empty when
// the value is not a date.
QString IsoDateTimeText(double value);

// The plain-text report: one line per stream (kind, name, format separated
// by tabs), then one line per frame (number, position, ISO date or "-", date
// text, time code text).
QString PlainStreamLines(const QList<TProbeStream>& streams);
QString PlainFrameLines(const QList<TProbeFrame>& frames);
