/*
 * Turns probe records into display text: stream names, kind keys, the video and audio format
 * lines, ISO date strings and the tab-separated plain report lines. PlainStreamLines uses
 * StreamKindKey for its first column. PlainFrameLines passes each valid recording date through
 * IsoDateTimeText, which relies on DecodeDateTime.
 */
#include "probe/ProbeText.h"

#include "base/DateTimePattern.h"
#include "base/FormatDescriptions.h"

QString StreamDisplayName(const QString& fileName, int number)
{
    // Numbers 1, 0 and below all give the bare file name; only the second and later streams of a
    // kind get a suffix, e.g. 3 gives "film.avi #3".
    if (number < 2)
        return fileName;
    return fileName + QStringLiteral(" #") + QString::number(number);
}

QString StreamKindKey(TProbeStreamKind kind)
{
    switch (kind) {
    case TProbeStreamKind::Video:
        return QStringLiteral("video");
    case TProbeStreamKind::Audio:
        return QStringLiteral("audio");
    case TProbeStreamKind::Subtitle:
        break;
    }
    // Subtitle breaks out of the switch so that every path, including a value outside the listed
    // enumerators, reaches this return.
    return QStringLiteral("subtitle");
}

QString VideoFormatLine(const TVideoData& video)
{
    if (!video.Valid)
        return QString();
    return video.CodecText + QStringLiteral(" - ") + video.SizeText;
}

QString AudioDescriptionText(const TMediaType& mediaType, bool fromDVDevice)
{
    const QString text = AudioFormatName(mediaType);
    WAVEFORMATEX wfx;
    // The wave format block is read only when the media type says it holds one and it is at least
    // kWaveFormatExSize bytes long; otherwise the bare format name is returned.
    if (mediaType.formattype != FORMAT_WaveFormatEx || mediaType.cbFormat() < kWaveFormatExSize
        || !mediaType.ReadFormat(wfx))
        return text;
    // The average byte rate is widened to 64 bits before multiplying by 8 to get bits per second,
    // so large rates cannot wrap; e.g. 16000 bytes/s gives 128000.
    return AudioFormatText(text, int(wfx.nSamplesPerSec), wfx.wBitsPerSample, qint64(wfx.nAvgBytesPerSec) * 8,
                           wfx.nChannels, fromDVDevice);
}

QString IsoDateTimeText(double value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString PlainStreamLines(const QList<TProbeStream>& streams)
{
    QString out;
    for (const TProbeStream& s : streams)
        out += StreamKindKey(s.Kind) + QLatin1Char('\t') + s.Name + QLatin1Char('\t') + s.Format + QLatin1Char('\n');
    return out;
}

QString PlainFrameLines(const QList<TProbeFrame>& frames)
{
    QString out;
    for (const TProbeFrame& f : frames) {
        // A frame whose date flag is clear, or whose value DecodeDateTime rejects, gets an empty
        // ISO text, which is written as "-" so every line keeps five columns.
        const QString iso = f.DateValid ? IsoDateTimeText(f.RecDate) : QString();
        out += QString::number(f.Number) + QLatin1Char('\t') + f.Position + QLatin1Char('\t')
            + (iso.isEmpty() ? QStringLiteral("-") : iso) + QLatin1Char('\t') + f.DateText + QLatin1Char('\t')
            + f.TimeCodeText + QLatin1Char('\n');
    }
    return out;
}
