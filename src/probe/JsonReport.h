#pragma once
// The JSON report of framelift-probe:
//   { "file": ..., "streams": [ { "kind", "name", "format" [, "decoder", "decoderId"] } ... ],
//     "frames": [ { "n", "position", "recorded", "recordedText", "timecode" } ... ] }
// "recorded" is the ISO 8601 recording date and time or null, "recordedText"
// the date in the default pattern or null, "timecode" H:MM:SS:FF or null.
// "frames" is present only when frames were read.
#include "probe/ProbeTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

QJsonObject ProbeJsonObject(const QString& file, const QList<TProbeStream>& streams,
                            const QList<TProbeFrame>* frames);
QByteArray ProbeJsonText(const QString& file, const QList<TProbeStream>& streams, const QList<TProbeFrame>* frames);
