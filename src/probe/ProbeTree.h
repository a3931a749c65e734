#pragma once
// The device tree of a file as the media factory built it, for
// framelift-probe: the file device, its interleaved-DV and byte-stream
// sub-devices, and every source with its display name and format line; the
// decoders chosen for the first video and the first audio source.
#include "probe/ProbeTypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class TMediaDevice;

struct TProbeDecoders {
    QString Video;     // record name of the decoder chosen, empty when none was connected
    QString VideoId;   // its class identifier (element factory name)
    QString Audio;
    QString AudioId;
};

// The tree under `device` (null: none), with the streams an attached
// device offers for selection ("audioStreams", "subtitleStreams"). The format line of a source is the
// one of the stream of the same kind and rank in `streams`; the pin's
// format when there is none.
QJsonObject DeviceTreeJson(const TMediaDevice* device, const QList<TProbeStream>& streams,
                           const TProbeDecoders& decoders);
// The same as text, one line per device and per source, indented by depth:
// "device\t<kind>\t<name>", "<kind>\t<name>\t<format>[\t<decoder>]".
QString DeviceTreeLines(const TMediaDevice* device, const QList<TProbeStream>& streams,
                        const TProbeDecoders& decoders);
