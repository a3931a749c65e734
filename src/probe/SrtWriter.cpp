/*
 * Builds SubRip subtitles from probe frames. RecordingDateCues groups runs of equal recording
 * dates into timed cues, SrtFileText numbers and formats them with SrtTimeText, and WriteSrtFile
 * saves that text through a QSaveFile so the target is replaced only after a full write.
 */
#include "probe/SrtWriter.h"

#include <QSaveFile>

QList<TSrtCue> RecordingDateCues(const QList<TProbeFrame>& frames, TMediaTime frameDuration)
{
    QList<TSrtCue> cues;
    qsizetype i = 0;
    while (i < frames.size()) {
        const TProbeFrame& first = frames[i];
        if (!first.DateValid) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // The run grows while dates stay valid and compare exactly equal as doubles; a frame with
        // an invalid date ends the run and is then skipped by the outer loop.
        while (j < frames.size() && frames[j].DateValid && frames[j].RecDate == first.RecDate)
            ++j;
        const TProbeFrame& last = frames[j - 1];
        TSrtCue cue;
        cue.Start = first.Time;
        cue.End = last.Time + frameDuration;
        // The end moves to the next frame's time only when that time is later; e.g. a last frame
        // at 400000 with a duration of 400000 ends at 800000, but a next frame at 600000 ends the
        // cue there.
        if (j < frames.size() && frames[j].Time > last.Time)
            cue.End = frames[j].Time;
        // Covers equal or out-of-order times: a cue lasts at least one frame duration, or one unit
        // when the duration is not positive.
        if (cue.End <= cue.Start)
            cue.End = cue.Start + (frameDuration > 0 ? frameDuration : 1);
        cue.Text = first.DateText;
        cues << cue;
        i = j;
    }
    return cues;
}

QString SrtTimeText(TMediaTime time)
{
    if (time < 0)
        time = 0;
    // Times are in 100-ns units, so 10000 per millisecond; adding 5000 rounds to the nearest, e.g.
    // 12345678 becomes 1235 ms, written 00:00:01,235.
    const qint64 ms = (time + 5'000) / 10'000;
    const qint64 seconds = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", seconds / 3600, (seconds / 60) % 60, seconds % 60,
                             ms % 1000);
}

QByteArray SrtFileText(const QList<TSrtCue>& cues)
{
    QString text;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const TSrtCue& cue = cues[i];
        QString body = cue.Text;
        // Line ends are first brought to LF, so CR LF, bare CR and LF each become exactly one CR
        // LF; converting LF directly would double an existing CR LF.
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        text += QString::number(i + 1) + QLatin1String("\r\n") + SrtTimeText(cue.Start) + QLatin1String(" --> ")
            + SrtTimeText(cue.End) + QLatin1String("\r\n") + body + QLatin1String("\r\n\r\n");
    }
    return text.toUtf8();
}

bool WriteSrtFile(const QString& path, const QList<TSrtCue>& cues, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray data = SrtFileText(cues);
    // A short write cancels the save so the old file stays whole; commit does the replacement and
    // can itself fail.
    if (file.write(data) != data.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
