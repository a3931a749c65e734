/*
 * Builds the probe's JSON report from the listed streams and, when given, the frames read, and
 * serialises it as indented text. ProbeJsonText only wraps ProbeJsonObject, so the two always
 * carry the same content.
 */
#include "probe/JsonReport.h"

#include "probe/ProbeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

QJsonObject ProbeJsonObject(const QString& file, const QList<TProbeStream>& streams,
                            const QList<TProbeFrame>* frames)
{
    QJsonObject root;
    root.insert(QStringLiteral("file"), file);
    QJsonArray streamArray;
    for (const TProbeStream& s : streams) {
        QJsonObject o;
        o.insert(QStringLiteral("kind"), StreamKindKey(s.Kind));
        o.insert(QStringLiteral("name"), s.Name);
        o.insert(QStringLiteral("format"), s.Format);
        // The decoder keys are written together, and only when either value is non-empty, so a
        // stream with no chosen decoder has neither key.
        if (!s.Decoder.isEmpty() || !s.DecoderId.isEmpty()) {
            o.insert(QStringLiteral("decoder"), s.Decoder);
            o.insert(QStringLiteral("decoderId"), s.DecoderId);
        }
        streamArray.append(o);
    }
    root.insert(QStringLiteral("streams"), streamArray);
    // A null list leaves the "frames" key out entirely, while an empty list gives an empty array.
    if (frames) {
        QJsonArray frameArray;
        for (const TProbeFrame& f : *frames) {
            QJsonObject o;
            o.insert(QStringLiteral("n"), f.Number);
            o.insert(QStringLiteral("position"), f.Position);
            // Both "recorded" and "recordedText" depend on the ISO text: they are null together
            // when the date is not valid or IsoDateTimeText gives an empty text.
            const QString iso = f.DateValid ? IsoDateTimeText(f.RecDate) : QString();
            o.insert(QStringLiteral("recorded"), iso.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(iso));
            o.insert(QStringLiteral("recordedText"),
                     iso.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(f.DateText));
            o.insert(QStringLiteral("timecode"),
                     f.TimeCodeValid ? QJsonValue(f.TimeCodeText) : QJsonValue(QJsonValue::Null));
            frameArray.append(o);
        }
        root.insert(QStringLiteral("frames"), frameArray);
    }
    return root;
}

QByteArray ProbeJsonText(const QString& file, const QList<TProbeStream>& streams, const QList<TProbeFrame>* frames)
{
    return QJsonDocument(ProbeJsonObject(file, streams, frames)).toJson(QJsonDocument::Indented);
}
