#include "probe/ProbeMain.h"

#include "probe/FrameReader.h"
#include "probe/ProbeChain.h"
#include "probe/ProbeTree.h"
#include "probe/JsonReport.h"
#include "probe/ProbeOptions.h"
#include "probe/ProbeText.h"
#include "probe/SrtWriter.h"
#include "probe/StreamLister.h"

#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>

namespace {

const QString kProgram = QStringLiteral("framelift-probe");

void Write(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Message(std::FILE* err, const QString& text)
{
    Write(err, (kProgram + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
}

// OS-level checks before the media framework sees the file.
bool CheckReadable(const QString& path, QString& error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 : fichier introuvable").arg(path);
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("%1 : c'est un dossier, pas un fichier").arg(path);
        return false;
    }
    // Devices and pipes could block or never end.
    if (!info.isFile()) {
        error = QStringLiteral("%1 : ce n'est pas un fichier ordinaire").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 : lecture impossible (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

int RunProbe(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    TProbeOptions options;
    QString error;
    if (!ParseProbeOptions(arguments, options, error)) {
        Message(err, error);
        Write(err, QStringLiteral("Essayez « %1 --help ».\n").arg(kProgram).toUtf8());
        return ProbeExitUsage;
    }
    if (options.Help) {
        Write(out, ProbeUsage().toUtf8());
        return ProbeExitOk;
    }
    if (!CheckReadable(options.File, error)) {
        Message(err, error);
        return ProbeExitCannotRead;
    }

    const int timeoutMs = options.TimeoutSeconds * 1000;
    TStreamList list = ListStreams(options.File, timeoutMs);
    if (list.Streams.isEmpty()) {
        if (list.ResourceError) {
            Message(err, QStringLiteral("%1 : lecture impossible (%2)").arg(options.File, list.Error));
            return ProbeExitCannotRead;
        }
        QString text = QStringLiteral("%1 : aucun flux vidéo, audio ou sous-titres").arg(options.File);
        if (!list.Error.isEmpty())
            text += QStringLiteral(" (%1)").arg(list.Error);
        Message(err, text);
        return ProbeExitNoStreams;
    }
    if (!list.Error.isEmpty())
        Message(err, QStringLiteral("%1 : avertissement : %2").arg(options.File, list.Error));

    int exitCode = ProbeExitOk;
    const bool needFrames = options.Frames || !options.SrtPath.isEmpty();
    TFrameReadResult frames;
    const TProbeStream* video = nullptr;
    for (const TProbeStream& s : list.Streams)
        if (s.Kind == TProbeStreamKind::Video) {
            video = &s;
            break;
        }

    // The program's own device tree and chain.
    TProbeChainOptions chainOptions;
    chainOptions.CollectFrames = needFrames;
    chainOptions.TimeoutMs = timeoutMs;
    TProbeChain chain(chainOptions);
    QString chainError;
    const bool built = chain.Build(options.File, chainError);
    TProbeDecoders decoders;
    if (built) {
        decoders.Video = chain.VideoDecoderName();
        decoders.VideoId = chain.VideoDecoderId();
        decoders.Audio = chain.AudioDecoderName();
        decoders.AudioId = chain.AudioDecoderId();
        bool videoDone = false, audioDone = false;
        for (TProbeStream& s : list.Streams) {
            if (s.Kind == TProbeStreamKind::Video && !videoDone) {
                videoDone = true;
                s.Decoder = decoders.Video;
                s.DecoderId = decoders.VideoId;
            } else if (s.Kind == TProbeStreamKind::Audio && !audioDone) {
                audioDone = true;
                s.Decoder = decoders.Audio;
                s.DecoderId = decoders.AudioId;
            }
        }
    }

    if (needFrames) {
        if (!video) {
            frames.Complete = true;
            Message(err, QStringLiteral("%1 : pas de flux vidéo, aucune image à lire").arg(options.File));
        } else {
            if (built && chain.Video()) {
                QString error;
                frames.Complete = chain.Preroll(error) && chain.ReadAllFrames(frames.Frames, error);
                frames.Error = error;
            } else {
                // The media tree cannot open this video stream: its
                // compressed frames, read from the file.
                frames = ReadFrames(options.File, *video, timeoutMs);
            }
            if (!frames.Complete) {
                Message(err, QStringLiteral("%1 : lecture des images interrompue après %2 image(s) (%3)")
                                 .arg(options.File)
                                 .arg(frames.Frames.size())
                                 .arg(frames.Error));
                exitCode = ProbeExitCannotRead;
            }
        }
    }

    if (options.Json) {
        QJsonObject root = ProbeJsonObject(options.File, list.Streams, options.Frames ? &frames.Frames : nullptr);
        if (built)
            root.insert(QStringLiteral("device"), DeviceTreeJson(chain.Device(), list.Streams, decoders));
        Write(out, QJsonDocument(root).toJson(QJsonDocument::Indented));
    } else {
        QString text = PlainStreamLines(list.Streams);
        if (built)
            text += DeviceTreeLines(chain.Device(), list.Streams, decoders);
        if (options.Frames)
            text += PlainFrameLines(frames.Frames);
        Write(out, text.toUtf8());
    }

    if (!options.SrtPath.isEmpty()) {
        const TMediaTime duration = video ? ProbeFrameDuration(video->Video) : 0;
        const QList<TSrtCue> cues = RecordingDateCues(frames.Frames, duration);
        if (cues.isEmpty())
            Message(err, QStringLiteral("%1 : aucune date d'enregistrement DV, fichier de sous-titres vide")
                             .arg(options.File));
        QString writeError;
        if (!WriteSrtFile(options.SrtPath, cues, writeError)) {
            Message(err, QStringLiteral("%1 : écriture impossible (%2)").arg(options.SrtPath, writeError));
            exitCode = ProbeExitCannotWrite;
        }
    }
    return exitCode;
}
