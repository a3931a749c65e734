/*
 * Walks a media device and its DV and byte-stream sub-devices recursively and writes the same tree
 * either as JSON (DeviceTreeJson) or as tab-indented text (AppendLines through DeviceTreeLines).
 * For each device, OwnSources keeps only the sources whose Device() is that device. It ranks each
 * one by its index in the root device's lists and takes its format from the probe stream of the
 * same kind and rank. Decoder names go only to rank 0 video and audio sources. Both outputs give
 * sources, then selectable audio and subtitle names, then child devices, DV devices before stream
 * devices.
 */
#include "probe/ProbeTree.h"

#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/FileDevice.h"
#include "media/MediaDevice.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"
#include "probe/ProbeText.h"

#include <QJsonArray>

namespace {

// The checks run in order, so a device matching the DV type is reported as "dv" even if it also
// matches the stream type; anything else is "file".
QString DeviceKind(const TMediaDevice* device)
{
    if (dynamic_cast<const TDVDevice*>(device))
        return QStringLiteral("dv");
    if (dynamic_cast<const TStreamDevice*>(device))
        return QStringLiteral("stream");
    return QStringLiteral("file");
}

// Follows Device() links up to the topmost device; a null input gives null. OwnSources looks up
// ranks in this root's Videos and Audios lists.
const TMediaDevice* RootOf(const TMediaDevice* device)
{
    const TMediaDevice* root = device;
    while (root && root->Device())
        root = root->Device();
    return root;
}

// One source line of the tree; Decoder and DecoderId stay empty except for the first video and
// first audio source.
struct SourceRow {
    TProbeStreamKind Kind;
    QString Name;
    QString Format;
    QString Decoder;
    QString DecoderId;
};

// The format of the `rank`-th (0-based) stream of `kind` in `streams`.
QString FormatOf(const QList<TProbeStream>& streams, TProbeStreamKind kind, int rank)
{
    // n counts only streams of the wanted kind, and the post-increment compares the count before
    // this stream, so rank 0 matches the first. A rank past the end, or -1 from a failed indexOf,
    // yields an empty string.
    int n = 0;
    for (const TProbeStream& s : streams)
        if (s.Kind == kind && n++ == rank)
            return s.Format;
    return {};
}

// The sources a device made itself (merged sources of sub-devices belong to
// their own device), with their rank among the whole file's sources.
QList<SourceRow> OwnSources(const TMediaDevice* device, const QList<TProbeStream>& streams,
                            const TProbeDecoders& decoders)
{
    QList<SourceRow> rows;
    const TMediaDevice* root = RootOf(device);
    // Only rank 0 gets a decoder, and since video and audio ranks are indexes in the root's lists,
    // only the source at index 0 of each list carries one.
    auto add = [&](const TGraphChunk* source, TProbeStreamKind kind, int rank) {
        SourceRow row{kind, source->DisplayName(), FormatOf(streams, kind, rank), {}, {}};
        if (rank == 0 && kind == TProbeStreamKind::Video) {
            row.Decoder = decoders.Video;
            row.DecoderId = decoders.VideoId;
        } else if (rank == 0 && kind == TProbeStreamKind::Audio) {
            row.Decoder = decoders.Audio;
            row.DecoderId = decoders.AudioId;
        }
        rows << row;
    };
    // A source listed here but owned by a sub-device is skipped, so it appears only under its own
    // device; its rank is its index in the root's list, -1 when absent.
    for (const TVideoSource* s : device->Videos)
        if (s && s->Device() == device)
            add(s, TProbeStreamKind::Video, int(root->Videos.indexOf(const_cast<TVideoSource*>(s))));
    for (const TAudioSource* s : device->Audios)
        if (s && s->Device() == device)
            add(s, TProbeStreamKind::Audio, int(root->Audios.indexOf(const_cast<TAudioSource*>(s))));
    // Subtitles are not filtered by owner and are ranked by their position in this device's list
    // alone, unlike video and audio.
    int subtitleRank = 0;
    for (const TSubtitleSource* s : device->Subtitles)
        if (s)
            add(s, TProbeStreamKind::Subtitle, subtitleRank++);
    return rows;
}

}  // namespace

QJsonObject DeviceTreeJson(const TMediaDevice* device, const QList<TProbeStream>& streams,
                           const TProbeDecoders& decoders)
{
    QJsonObject o;
    // A null device gives an empty object, and null children are skipped below, so the recursion
    // never follows a null pointer.
    if (!device)
        return o;
    o.insert(QStringLiteral("kind"), DeviceKind(device));
    o.insert(QStringLiteral("name"), device->DisplayName());
    QJsonArray sources;
    for (const SourceRow& row : OwnSources(device, streams, decoders)) {
        QJsonObject s;
        s.insert(QStringLiteral("kind"), StreamKindKey(row.Kind));
        s.insert(QStringLiteral("name"), row.Name);
        s.insert(QStringLiteral("format"), row.Format);
        // The decoder keys appear only when a decoder name or id is set, so most sources carry
        // just kind, name and format.
        if (!row.DecoderId.isEmpty() || !row.Decoder.isEmpty()) {
            s.insert(QStringLiteral("decoder"), row.Decoder);
            s.insert(QStringLiteral("decoderId"), row.DecoderId);
        }
        sources.append(s);
    }
    o.insert(QStringLiteral("sources"), sources);
    // Streams offered for selection (a splitter with one pin per kind).
    TStreamEntries entries;
    // Each key is added only when the device's query returns true; it may then hold an empty
    // array.
    if (device->AudioStreamNames(entries)) {
        QJsonArray names;
        for (const TStreamEntry& e : entries)
            names.append(e.Name);
        o.insert(QStringLiteral("audioStreams"), names);
    }
    if (device->SubtitleStreamNames(entries)) {
        QJsonArray names;
        for (const TStreamEntry& e : entries)
            names.append(e.Name);
        o.insert(QStringLiteral("subtitleStreams"), names);
    }
    QJsonArray children;
    // Children are built with the same streams and decoders, so ranks and formats stay file-wide
    // at every depth.
    for (const TMediaDevice* sub : device->DVDevices)
        if (sub)
            children.append(DeviceTreeJson(sub, streams, decoders));
    for (const TMediaDevice* sub : device->StreamDevices)
        if (sub)
            children.append(DeviceTreeJson(sub, streams, decoders));
    o.insert(QStringLiteral("devices"), children);
    return o;
}

namespace {

// Text twin of DeviceTreeJson: the device line is indented by depth tabs, its sources and
// selectable streams by one tab more, and children recurse at depth + 1. A decoder id without a
// name is not written here.
void AppendLines(const TMediaDevice* device, const QList<TProbeStream>& streams, const TProbeDecoders& decoders,
                 int depth, QString& out)
{
    const QString indent(depth, QLatin1Char('\t'));
    out += indent + QStringLiteral("device\t") + DeviceKind(device) + QLatin1Char('\t') + device->DisplayName()
         + QLatin1Char('\n');
    for (const SourceRow& row : OwnSources(device, streams, decoders)) {
        out += indent + QLatin1Char('\t') + StreamKindKey(row.Kind) + QLatin1Char('\t') + row.Name + QLatin1Char('\t')
             + row.Format;
        if (!row.Decoder.isEmpty())
            out += QLatin1Char('\t') + row.Decoder;
        out += QLatin1Char('\n');
    }
    TStreamEntries entries;
    if (device->AudioStreamNames(entries))
        for (const TStreamEntry& e : entries)
            out += indent + QStringLiteral("\tselectable audio\t") + e.Name + QLatin1Char('\n');
    if (device->SubtitleStreamNames(entries))
        for (const TStreamEntry& e : entries)
            out += indent + QStringLiteral("\tselectable subtitle\t") + e.Name + QLatin1Char('\n');
    for (const TMediaDevice* sub : device->DVDevices)
        if (sub)
            AppendLines(sub, streams, decoders, depth + 1, out);
    for (const TMediaDevice* sub : device->StreamDevices)
        if (sub)
            AppendLines(sub, streams, decoders, depth + 1, out);
}

}  // namespace

// A null device yields an empty string; the root is written at depth 0.
QString DeviceTreeLines(const TMediaDevice* device, const QList<TProbeStream>& streams,
                        const TProbeDecoders& decoders)
{
    QString out;
    if (device)
        AppendLines(device, streams, decoders, 0, out);
    return out;
}
