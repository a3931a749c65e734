/*
 * Runs the probe program along one of two paths after the options are parsed and the file passes
 * OS checks. With any navigation option, RunNavigation builds a TProbeChain without audio,
 * pre-rolls it and loads the scene file. It then seeks, steps and moves by scene, may grab the
 * shown image, and prints one position record. Otherwise the streams are listed and the chain is
 * built for its decoder names and device tree. Frames are read through the chain, or straight from
 * the file when the chain cannot open the video, and then the report and the SRT file are written.
 * Where a run goes on after a failure, a later failure overwrites the exit code set by an earlier
 * one.
 */
#include "probe/ProbeMain.h"

#include "base/FormatDescriptions.h"
#include "base/MediaTime.h"
#include "navigation/Scenes.h"
#include "probe/FrameReader.h"
#include "probe/JsonReport.h"
#include "probe/ProbeChain.h"
#include "probe/ProbeOptions.h"
#include "probe/ProbeText.h"
#include "probe/ProbeTree.h"
#include "probe/SrtWriter.h"
#include "probe/StreamLister.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>
#include <QJsonDocument>
#include <QFileInfo>

#include <functional>

namespace {

// Prefix of every message on the error output, and the name shown in the help hint after a usage
// error.
const QString kProgram = QStringLiteral("framelift-probe");

// Every write is flushed at once, so the report on `out` and the messages on `err` appear in the
// order they were written when both reach the same terminal.
void Write(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// One line on `err`: the program name, a colon, the text and a newline, encoded as UTF-8.
void Message(std::FILE* err, const QString& text)
{
    Write(err, (kProgram + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
}

// OS-level checks before the media framework sees the file.
bool CheckReadable(const QString& path, QString& error)
{
    const QFileInfo info(path);
    // Existence is tested first, so a missing path gets its own message instead of falling into
    // the directory or regular-file tests.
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
    // Opening is what shows whether the permissions allow reading; the file is closed again when
    // `file` leaves scope.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 : lecture impossible (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The scene file beside `video`: its name with the extension changed to ".scn".
QString SceneFileOf(const QString& video)
{
    const QFileInfo info(video);
    // For "clip.tape.avi" completeBaseName gives "clip.tape", so the result is "clip.tape.scn". A
    // name without a suffix, such as "clip", keeps its whole name and gives "clip.scn".
    const QString name = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(name + QStringLiteral(".scn"));
}

// Loads the scene file beside `video` (when there is one) and hands it to
// the navigation manager. The scenes read, for the report.
QJsonObject LoadSceneFile(TNavMan& nav, const QString& video, QString* plain)
{
    QJsonObject o;
    const QString path = SceneFileOf(video);
    TScenesList scenes;
    // The loader's result is only reported as "complete"; any scenes it filled are used even when
    // it returns false.
    const bool complete = LoadScenes(scenes, path);
    // No scenes: an empty object and `plain` left untouched, so callers test isEmpty() to leave
    // the "scenes" key out.
    if (scenes.IsEmpty())
        return o;
    nav.SetScenes(scenes);
    QJsonArray starts;
    QStringList texts;
    // Starts are read back from the navigation manager after SetScenes, so the report shows the
    // list as the manager holds it.
    for (const TScene& scene : nav.SceneList().Items()) {
        starts.append(scene.StartFrame);
        texts << QString::number(scene.StartFrame);
    }
    o.insert(QStringLiteral("file"), path);
    o.insert(QStringLiteral("complete"), complete);
    o.insert(QStringLiteral("starts"), starts);
    if (plain)
        *plain = QStringLiteral("scenes\t%1\t%2\n").arg(path, texts.join(QLatin1Char(',')));
    return o;
}

// Writes `image` as `path` (format by the extension), atomically.
bool WriteImage(const QImage& image, const QString& path, QString& error)
{
    // A null image would otherwise reach the encoder; this gives a clear message for it instead.
    if (image.isNull()) {
        error = QStringLiteral("aucune image affichée");
        return false;
    }
    // Encoded in memory, then written at once: the encoders write a row at
    // a time.
    QByteArray bytes;
    QBuffer encoded(&bytes);
    encoded.open(QIODevice::WriteOnly);
    // JPEG at the quality of the program's default.
    const QByteArray format = GrabFormat(path);
    // GrabFormat gives "jpg" for both .jpg and .jpeg, so both get quality 90. For PNG and BMP, -1
    // leaves the encoder at its default.
    if (!image.save(&encoded, format.constData(), format == "jpg" ? 90 : -1)) {
        error = QStringLiteral("encodage de l'image impossible");
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed or
    // short write leaves any earlier file at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// --seek, --step, --scene, --grab: the file opened through the media factory
// and the managers, with precise navigation on.
int RunNavigation(const TProbeOptions& options, std::FILE* out, std::FILE* err)
{
    // FRAMELIFT_PROBE_TIMES=1: where the time goes, on the error output.
    const bool times = qEnvironmentVariableIntValue("FRAMELIFT_PROBE_TIMES") != 0;
    QElapsedTimer clock;
    clock.start();
    // Each call prints the milliseconds since the previous call, because restart() returns the
    // elapsed time and starts counting again. With timing off it prints nothing.
    auto stage = [&](const char* what) {
        if (times)
            Write(err, QStringLiteral("%1: %2 ms\n").arg(QLatin1String(what)).arg(clock.restart()).toUtf8());
    };
    // The chain's teardown, once it is gone (declared before the chain).
    struct TTeardownStage {
        std::function<void(const char*)> Stage;
        ~TTeardownStage()
        {
            if (Stage)
                Stage("teardown");
        }
    } teardown;
    if (times)
        teardown.Stage = stage;
    TProbeChainOptions chainOptions;
    chainOptions.ConnectAudio = false;  // the picture is all that is asked for
    // The parser keeps TimeoutSeconds between 1 and 3600, so this is at most 3 600 000 and fits in
    // an int.
    chainOptions.TimeoutMs = options.TimeoutSeconds * 1000;
    chainOptions.PreposMs = options.PreposMs;
    if (times)
        chainOptions.Stage = stage;
    TProbeChain chain(chainOptions);
    QString error;
    // A move that fails says so, with the damaged data met on the way.
    auto failed = [&](const QString& what) {
        const QString damage = chain.DamageNote();
        Message(err, QStringLiteral("%1 : %2").arg(options.File, damage.isEmpty() ? what : what + QStringLiteral(" ; ") + damage));
        return ProbeExitCannotRead;
    };
    stage("start");
    if (!chain.Build(options.File, error)) {
        Message(err, QStringLiteral("%1 : %2").arg(options.File, error));
        // A failure to build while the chain's device exists and is Ok counts as an unreadable
        // file. A missing or failed device counts as a file with no streams.
        return chain.Device() && chain.Device()->Ok ? ProbeExitCannotRead : ProbeExitNoStreams;
    }
    stage("device and connections");
    if (!chain.Video()) {
        Message(err, QStringLiteral("%1 : pas de flux vidéo").arg(options.File));
        return ProbeExitNoStreams;
    }
    chain.ShowOverlay(options.OverlayPatterns, options.DateFormat, options.File);
    if (!chain.Preroll(error)) {
        Message(err, QStringLiteral("%1 : %2").arg(options.File, error));
        return ProbeExitCannotRead;
    }
    stage("pre-roll");
    TProbeNavMan& nav = chain.Nav();
    QString scenesPlain;
    // Loaded before any move, so that --scene has the manager's scenes to move between.
    const QJsonObject scenes = LoadSceneFile(nav, options.File, &scenesPlain);

    if (!options.SeekText.isEmpty()) {
        // Read as the position box reads it; a position at or past the last
        // frame takes the navigation manager to its furthest frame, the one
        // before the last, as in the program.
        const TMediaTime t = ParseFrameTime(options.SeekText, nav.FrameDuration);
        // For last frame time L and frame duration d, the furthest position the manager reaches is
        // L − d; the message names it.
        const TMediaTime furthest = nav.LastFrameTime - nav.FrameDuration;
        // Only a warning: the seek below still runs. It is skipped when Duration is not positive,
        // that is, when the length is not known.
        if (nav.Duration > 0 && t >= nav.Duration - nav.FrameDuration) {
            Message(err, QStringLiteral("%1 : %2 est au-delà de la fin (%3) : position %4")
                             .arg(options.File, options.SeekText.trimmed(),
                                  FormatFrameTime(nav.FrameDuration, nav.Duration),
                                  FormatFrameTime(nav.FrameDuration, furthest)));
        }
        // A position of zero or below is not sought.
        if (t > 0 && !chain.SeekPrecisely(t, error))
            return failed(error);
    }
    // Moves run in a fixed order: seek, then step, then scene. The first failure stops the run
    // before any image or report.
    if (options.Step && !chain.Step(options.StepFrames, error))
        return failed(error);
    if (options.SceneMove != 0 && !chain.MoveScene(options.SceneMove, error))
        return failed(error);

    stage("navigation");
    const QString position = chain.ShownPosition();
    // Damaged data met on the way: the frame shown may not be the one asked
    // for. Only a plain seek that shows its own frame is still a success.
    int exitCode = ProbeExitOk;
    const QString damage = chain.DamageNote();
    if (!damage.isEmpty()) {
        // Example: with only --seek 0:00:01:05 given, a shown position equal to the formatted
        // parse of that text is exact, and damage stays a warning with exit 0. Any step or scene
        // move makes damage a failure.
        const bool exact = !options.SeekText.isEmpty() && !options.Step && options.SceneMove == 0
                           && position == FormatFrameTime(nav.FrameDuration, ParseFrameTime(options.SeekText, nav.FrameDuration));
        Message(err, QStringLiteral("%1 : %2").arg(options.File, damage));
        if (!exact)
            exitCode = ProbeExitCannotRead;
    }
    const TProbeFrame& shown = nav.Last;
    // The date and time code come from the manager's last received frame only when its position
    // matches the shown one. Otherwise they would describe a different frame.
    const bool sameFrame = nav.HasLast && shown.Position == position;
    const QString iso = sameFrame && shown.DateValid ? IsoDateTimeText(shown.RecDate) : QString();
    const QString timecode = sameFrame && shown.TimeCodeValid ? shown.TimeCodeText : QString();

    QString image;
    if (!options.GrabPath.isEmpty()) {
        if (WriteImage(chain.ShownImage(), options.GrabPath, error)) {
            image = options.GrabPath;
        } else {
            Message(err, QStringLiteral("%1 : écriture impossible (%2)").arg(options.GrabPath, error));
            // A failed grab changes only the exit code; the report is still printed, with a null
            // "image".
            exitCode = ProbeExitCannotWrite;
        }
    }

    stage("image");
    if (options.Json) {
        QJsonObject o;
        o.insert(QStringLiteral("file"), options.File);
        o.insert(QStringLiteral("position"), position);
        // In JSON, missing values are null rather than empty strings; "recordedText" follows the
        // presence of the ISO date.
        o.insert(QStringLiteral("recorded"), iso.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(iso));
        o.insert(QStringLiteral("recordedText"), iso.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(shown.DateText));
        o.insert(QStringLiteral("timecode"), timecode.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(timecode));
        o.insert(QStringLiteral("image"), image.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(image));
        if (!scenes.isEmpty())
            o.insert(QStringLiteral("scenes"), scenes);
        Write(out, QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else {
        // Example: "0:00:01:05", a tab, the ISO date, a tab, and the time code, with "-" standing
        // for each missing value.
        QString text = position + QLatin1Char('\t') + (iso.isEmpty() ? QStringLiteral("-") : iso) + QLatin1Char('\t')
                       + (timecode.isEmpty() ? QStringLiteral("-") : timecode) + QLatin1Char('\n');
        if (!image.isEmpty())
            text += QStringLiteral("image\t") + image + QLatin1Char('\n');
        text += scenesPlain;
        Write(out, text.toUtf8());
    }
    return exitCode;
}

}  // namespace

int RunProbe(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    TProbeOptions options;
    QString error;
    // A usage error prints the parser's message and a hint to run --help, and exits with 2.
    if (!ParseProbeOptions(arguments, options, error)) {
        Message(err, error);
        Write(err, QStringLiteral("Essayez « %1 --help ».\n").arg(kProgram).toUtf8());
        return ProbeExitUsage;
    }
    // Help is handled before the file checks, because the parser accepts --help with no file.
    if (options.Help) {
        Write(out, ProbeUsage().toUtf8());
        return ProbeExitOk;
    }
    if (!CheckReadable(options.File, error)) {
        Message(err, error);
        return ProbeExitCannotRead;
    }

    // Navigation runs are complete in themselves: no stream list, frame reading or SRT here.
    if (options.Navigates())
        return RunNavigation(options, out, err);

    const int timeoutMs = options.TimeoutSeconds * 1000;
    TStreamList list = ListStreams(options.File, timeoutMs);
    if (list.Streams.isEmpty()) {
        // A resource error means the file could not be read at all, hence exit 3 rather than 4.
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
    // Streams were found despite an error, so the error is only a warning.
    if (!list.Error.isEmpty())
        Message(err, QStringLiteral("%1 : avertissement : %2").arg(options.File, list.Error));

    int exitCode = ProbeExitOk;
    const bool needFrames = options.Frames || !options.SrtPath.isEmpty();
    TFrameReadResult frames;
    const TProbeStream* video = nullptr;
    // The first video stream, used for the fallback frame reader and for the SRT frame duration.
    for (const TProbeStream& s : list.Streams)
        if (s.Kind == TProbeStreamKind::Video) {
            video = &s;
            break;
        }

    // The program's own device tree and chain.
    TProbeChainOptions chainOptions;
    // The chain is built even without --frames or --srt, for its decoder names and device tree;
    // frames are collected only when needed.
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
        // Only the first video stream and the first audio stream get the chain's decoder names;
        // later streams of the same kind keep their own values.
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
            // No video: marked complete so that no interruption is reported, which leaves an empty
            // frame list and an empty SRT file.
            frames.Complete = true;
            Message(err, QStringLiteral("%1 : pas de flux vidéo, aucune image à lire").arg(options.File));
        } else {
            QString damage;
            if (built && chain.Video()) {
                QString error;
                // ReadAllFrames runs only when the pre-roll succeeds, since && stops at the first
                // false. Both calls share `error`.
                frames.Complete = chain.Preroll(error) && chain.ReadAllFrames(frames.Frames, error);
                frames.Error = error;
                damage = chain.DamageNote();
            } else {
                // The media tree cannot open this video stream: its
                // compressed frames, read from the file.
                Message(err, QStringLiteral("%1 : avertissement : la chaîne de lecture ne s'ouvre pas (%2), "
                                            "images lues dans le fichier sans décodage")
                                 .arg(options.File, chainError.isEmpty() ? QStringLiteral("pas de flux vidéo")
                                                                         : chainError));
                // Without the chain there is no damage note, so only an interrupted read sets an
                // error here.
                frames = ReadFrames(options.File, *video, timeoutMs);
            }
            if (!frames.Complete) {
                if (!damage.isEmpty())
                    frames.Error += QStringLiteral(" ; ") + damage;
                Message(err, QStringLiteral("%1 : lecture des images interrompue après %2 image(s) (%3)")
                                 .arg(options.File)
                                 .arg(frames.Frames.size())
                                 .arg(frames.Error));
                // Frames read before the interruption are still printed and used for the SRT.
                exitCode = ProbeExitCannotRead;
            } else if (!damage.isEmpty()) {
                // Read to its end where the data could be read: the frames
                // of the damaged part are missing from the list.
                Message(err, QStringLiteral("%1 : %2 ; %3 image(s) lue(s), il manque celles de la partie endommagée")
                                 .arg(options.File, damage)
                                 .arg(frames.Frames.size()));
                // Reaching the end past damaged data is still exit 3, because the list has gaps.
                exitCode = ProbeExitCannotRead;
            }
        }
    }

    QString scenesPlain;
    // The scene file needs the chain's navigation manager, so it is read only when the chain was
    // built.
    const QJsonObject scenes = built ? LoadSceneFile(chain.Nav(), options.File, &scenesPlain) : QJsonObject();

    if (options.Json) {
        // Frames go into the JSON only with --frames; --srt alone reads them for the cues only.
        QJsonObject root = ProbeJsonObject(options.File, list.Streams, options.Frames ? &frames.Frames : nullptr);
        if (built)
            root.insert(QStringLiteral("device"), DeviceTreeJson(chain.Device(), list.Streams, decoders));
        if (!scenes.isEmpty())
            root.insert(QStringLiteral("scenes"), scenes);
        Write(out, QJsonDocument(root).toJson(QJsonDocument::Indented));
    } else {
        QString text = PlainStreamLines(list.Streams);
        if (built)
            text += DeviceTreeLines(chain.Device(), list.Streams, decoders);
        text += scenesPlain;
        if (options.Frames)
            text += PlainFrameLines(frames.Frames);
        Write(out, text.toUtf8());
    }

    if (!options.SrtPath.isEmpty()) {
        // Without a video stream, the duration passed to the cue builder is 0.
        const TMediaTime duration = video ? ProbeFrameDuration(video->Video) : 0;
        const QList<TSrtCue> cues = RecordingDateCues(frames.Frames, duration);
        // An empty cue list is only a warning; the SRT file is still written, empty.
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
