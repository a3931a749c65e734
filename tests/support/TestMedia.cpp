// Test media generation with ffmpeg, cached by the exact arguments.
#include "support/TestMedia.h"

#include "support/FrameMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace TestMedia {
namespace {

// Changes whenever the generated content changes for the same arguments.
constexpr const char* kGeneratorVersion = "framemark-v1";

// Kept per thread, so concurrent callers each see their own message; Video and Audio clear it on
// entry.
thread_local QString lastError;

// A function-local static, built on first use. It serialises cache lookup and generation within
// this process, while separate processes rely on the temporary name and rename in Generate.
QMutex& GenerationMutex()
{
    static QMutex mutex;
    return mutex;
}

// Maps a container extension to the name ffmpeg's -f option takes. Extensions not listed pass
// through, lowercased, as the muxer name.
QString MuxerOf(const QString& container)
{
    const QString c = container.toLower();
    if (c == QLatin1String("mkv") || c == QLatin1String("mka"))
        return QStringLiteral("matroska");
    if (c == QLatin1String("mpg") || c == QLatin1String("vob"))
        return QStringLiteral("vob");
    if (c == QLatin1String("ts"))
        return QStringLiteral("mpegts");
    if (c == QLatin1String("m4a"))
        return QStringLiteral("ipod");
    return c;  // dv, avi, mp4, mov, wav, mp3, ac3, mp2
}

// Seconds as text, rounded up at the seventh decimal so that a duration of
// exactly N frames yields N frames.
QString Seconds(double s)
{
    // Rounding up keeps -t from landing just below the last frame's time. For example,
    // 0.3333333333 becomes 3333333.333, then ceil gives 3333334, printed as "0.3333334".
    return QString::number(std::ceil(s * 1e7) / 1e7, 'f', 7);
}

QString KeyOf(const QStringList& args)
{
    // The key is a SHA-1 over the generator version and every argument, each argument preceded by
    // a 0x1f byte so that ["ab","c"] and ["a","bc"] hash differently. Only the first 12 hex digits
    // (48 bits) are kept.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray(kGeneratorVersion));
    for (const QString& a : args) {
        hash.addData(QByteArray("\x1f"));
        hash.addData(a.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex().left(12));
}

// Generates `finalPath` with ffmpeg `args` (output last), through a temporary
// name renamed at the end, unless it already exists.
QString Generate(const QString& stem, const QString& container, const QStringList& args)
{
    // args never contain the output path, so the key depends only on what defines the content.
    const QString folder = CacheFolder();
    if (!QDir().mkpath(folder)) {
        lastError = QStringLiteral("cannot create %1").arg(folder);
        return QString();
    }
    // For example, stem "h264" with container "mp4" gives "<folder>/h264-<12 hex digits>.mp4".
    const QString finalPath = QDir(folder).filePath(QStringLiteral("%1-%2.%3").arg(stem, KeyOf(args), container));
    // The existence check and the generation both run under the lock, so two threads asking for
    // the same file produce it once.
    QMutexLocker lock(&GenerationMutex());
    // Only a non-empty file counts as done; a missing file has size 0, and a zero-size leftover is
    // generated again.
    if (QFileInfo(finalPath).size() > 0)
        return finalPath;

    // The temporary name carries the process id, so parallel test processes never write the same
    // partial file. A leftover with the same name is removed first.
    const QString tempPath = QStringLiteral("%1.part-%2").arg(finalPath).arg(qint64(getpid()));
    QFile::remove(tempPath);
    QStringList full = args;
    // The output path goes last, after all options, where ffmpeg expects the output file.
    full << tempPath;
    QString error;
    if (!RunFfmpeg(full, &error)) {
        QFile::remove(tempPath);
        lastError = error;
        return QString();
    }
    // An ffmpeg run that exits with 0 but writes nothing still counts as a failure.
    if (QFileInfo(tempPath).size() <= 0) {
        QFile::remove(tempPath);
        lastError = QStringLiteral("ffmpeg wrote nothing for %1").arg(finalPath);
        return QString();
    }
    // The final name appears only once its file is complete. QFile::rename does not overwrite, so
    // it fails when the target already exists, which the check below handles.
    if (!QFile::rename(tempPath, finalPath)) {
        // Another process may have produced the same file meanwhile.
        QFile::remove(tempPath);
        // A non-empty file that is already at the final name is used, and its name carries the
        // same key.
        if (QFileInfo(finalPath).size() <= 0) {
            lastError = QStringLiteral("cannot rename to %1").arg(finalPath);
            return QString();
        }
    }
    return finalPath;
}

}  // namespace

QString LastError() { return lastError; }

QString CacheFolder()
{
    // An environment variable overrides the folder. Otherwise the folder is per user, under the
    // system temporary directory, named with the uid so users do not share it.
    const QString env = qEnvironmentVariable("FRAMELIFT_TEST_MEDIA_DIR");
    if (!env.isEmpty())
        return env;
    return QDir(QDir::tempPath()).filePath(QStringLiteral("framelift-test-media-%1").arg(qint64(getuid())));
}

bool RunFfmpeg(const QStringList& args, QString* error, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The fixed prefix drops the banner, keeps ffmpeg from reading stdin, limits logging to errors
    // and lets it overwrite an existing output (-y).
    QStringList full{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    full << args;
    process.start(QStringLiteral("ffmpeg"), full);
    if (!process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("ffmpeg cannot be started: %1").arg(process.errorString());
        return false;
    }
    process.closeWriteChannel();
    // On timeout the process is killed and given up to 5 s more to exit, so it is not left
    // running.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        if (error)
            *error = QStringLiteral("ffmpeg timed out: %1").arg(full.join(QLatin1Char(' ')));
        return false;
    }
    // A crash and a non-zero exit code both fail. The message includes stderr, which at this log
    // level holds only error lines.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg failed (%1): %2\n%3")
                         .arg(process.exitCode())
                         .arg(full.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

QString Video(const VideoRecipe& recipe)
{
    lastError.clear();
    // Non-positive frame counts, rates or sizes are rejected before ffmpeg is run.
    if (recipe.frames <= 0 || recipe.rateNum <= 0 || recipe.rateDen <= 0 || recipe.width <= 0 || recipe.height <= 0) {
        lastError = QStringLiteral("invalid video recipe");
        return QString();
    }
    QStringList args;
    // An empty videoCodec makes an audio-only file; inputs and maps then start with the audio.
    const bool hasVideo = !recipe.videoCodec.isEmpty();
    if (hasVideo)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=%1x%2:rate=%3/%4")
                    .arg(recipe.width)
                    .arg(recipe.height)
                    .arg(recipe.rateNum)
                    .arg(recipe.rateDen);
    // There is one sine input per audio codec, at 440 Hz times the track number, so the tracks
    // differ; the second track is 880 Hz.
    for (int i = 0; i < recipe.audioCodecs.size(); ++i)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=%2").arg(440 * (i + 1)).arg(recipe.audioRate);

    // Map indices follow the order of the -i inputs: video first when present, then each audio
    // track. TwoAudioTracks, for example, maps 0:v, 1:a and 2:a.
    int input = 0;
    if (hasVideo)
        args << QStringLiteral("-map") << QStringLiteral("%1:v").arg(input++);
    for (int i = 0; i < recipe.audioCodecs.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(input++);

    if (hasVideo) {
        // Each frame gets its index mark before it is encoded, counted from 0 at the filter's
        // input.
        args << QStringLiteral("-vf") << FrameMarkFilter();
        args << QStringLiteral("-c:v") << recipe.videoCodec;
        if (!recipe.pixelFormat.isEmpty())
            args << QStringLiteral("-pix_fmt") << recipe.pixelFormat;
        if (!recipe.aspect.isEmpty())
            args << QStringLiteral("-aspect") << recipe.aspect;
        if (recipe.gop > 0) {
            args << QStringLiteral("-g") << QString::number(recipe.gop);
            // For libx264, the minimum key interval equals gop and scene-cut detection is off, so
            // keyframes fall exactly every gop frames. With gop 100 over 150 frames, that is
            // frames 0 and 100.
            if (recipe.videoCodec == QLatin1String("libx264"))
                args << QStringLiteral("-keyint_min") << QString::number(recipe.gop) << QStringLiteral("-sc_threshold")
                     << QStringLiteral("0");
        }
        // A negative bframes leaves -bf out, so the encoder's own default applies.
        if (recipe.bframes >= 0)
            args << QStringLiteral("-bf") << QString::number(recipe.bframes);
        if (recipe.videoCodec == QLatin1String("libx264"))
            args << QStringLiteral("-preset") << QStringLiteral("veryfast");
        if (!recipe.videoTag.isEmpty())
            args << QStringLiteral("-vtag") << recipe.videoTag;
        if (!recipe.bitrate.isEmpty())
            args << QStringLiteral("-b:v") << recipe.bitrate;
        // The dv muxer gets no -frames:v; its length comes from -t alone.
        if (MuxerOf(recipe.container) != QLatin1String("dv"))
            args << QStringLiteral("-frames:v") << QString::number(recipe.frames);
    }
    // -c:a:i sets the codec of the i-th output audio stream, in map order.
    for (int i = 0; i < recipe.audioCodecs.size(); ++i)
        args << QStringLiteral("-c:a:%1").arg(i) << recipe.audioCodecs[i];
    if (!recipe.audioCodecs.isEmpty())
        args << QStringLiteral("-ac") << QString::number(recipe.audioChannels) << QStringLiteral("-ar")
             << QString::number(recipe.audioRate);
    // -t bounds every stream in the output, including the sine audio.
    args << QStringLiteral("-t") << Seconds(recipe.Duration());
    if (!recipe.creationTime.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("creation_time=%1").arg(recipe.creationTime);
    // extraArgs come after all generated encoding options and before the muxer choice.
    args << recipe.extraArgs;
    args << QStringLiteral("-f") << MuxerOf(recipe.container);
    // These args, still without the output path, form the cache key.
    return Generate(recipe.name, recipe.container, args);
}

QString Audio(const AudioRecipe& recipe)
{
    lastError.clear();
    if (recipe.seconds <= 0 || recipe.rate <= 0 || recipe.channels <= 0) {
        lastError = QStringLiteral("invalid audio recipe");
        return QString();
    }
    QStringList args;
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:sample_rate=%1").arg(recipe.rate) << QStringLiteral("-c:a") << recipe.codec
         << QStringLiteral("-ac") << QString::number(recipe.channels) << QStringLiteral("-ar")
         << QString::number(recipe.rate) << QStringLiteral("-t") << Seconds(recipe.seconds);
    args << recipe.extraArgs;
    args << QStringLiteral("-f") << MuxerOf(recipe.container);
    return Generate(recipe.name, recipe.container, args);
}

VideoRecipe Recipe(Preset preset)
{
    VideoRecipe s;
    // PAL is 720x576 at 25 fps in yuv420p and NTSC is 720x480 at 30000/1001 in yuv411p. Both have
    // 30 frames and one 48 kHz pcm_s16le track.
    auto dv = [&](const char* name, bool ntsc, const char* aspect) {
        s.name = QString::fromLatin1(name);
        s.container = QStringLiteral("dv");
        s.videoCodec = QStringLiteral("dvvideo");
        s.width = 720;
        s.height = ntsc ? 480 : 576;
        s.rateNum = ntsc ? 30000 : 25;
        s.rateDen = ntsc ? 1001 : 1;
        s.frames = 30;
        s.aspect = QString::fromLatin1(aspect);
        s.pixelFormat = ntsc ? QStringLiteral("yuv411p") : QStringLiteral("yuv420p");
        s.audioCodecs = {QStringLiteral("pcm_s16le")};
        s.audioRate = 48000;
        s.creationTime = QStringLiteral("2015-06-14T10:30:45");
    };
    // Size, rate and the audio settings keep VideoRecipe's defaults unless the case below sets
    // them.
    auto h264 = [&](const char* name, const char* container) {
        s.name = QString::fromLatin1(name);
        s.container = QString::fromLatin1(container);
        s.videoCodec = QStringLiteral("libx264");
        s.pixelFormat = QStringLiteral("yuv420p");
        s.frames = 150;
        s.gop = 100;
        s.bframes = 3;
    };
    switch (preset) {
    case Preset::DvPal4x3:
        dv("dv-pal-4x3", false, "4:3");
        break;
    case Preset::DvPal16x9:
        dv("dv-pal-16x9", false, "16:9");
        break;
    case Preset::DvNtsc4x3:
        dv("dv-ntsc-4x3", true, "4:3");
        break;
    case Preset::DvNtsc16x9:
        dv("dv-ntsc-16x9", true, "16:9");
        break;
    case Preset::DvPalAvi:
        dv("dv-pal-avi", false, "4:3");
        s.container = QStringLiteral("avi");
        s.frames = 25;
        // The AVI variant has 25 frames, one PAL second, and no creation time metadata.
        s.creationTime.clear();
        break;
    case Preset::H264Mp4:
        h264("h264", "mp4");
        s.audioCodecs = {QStringLiteral("aac")};
        break;
    case Preset::H264Mkv:
        // H264Mp4 and H264Mkv share the stem "h264"; their extensions and keys keep the files
        // apart.
        h264("h264", "mkv");
        s.audioCodecs = {QStringLiteral("ac3")};
        break;
    case Preset::TwoAudioTracks:
        h264("two-audio", "mkv");
        s.frames = 50;
        s.gop = 25;
        s.audioCodecs = {QStringLiteral("aac"), QStringLiteral("ac3")};
        break;
    case Preset::VideoOnlyMp4:
        h264("video-only", "mp4");
        s.frames = 50;
        s.gop = 25;
        break;
    case Preset::Mpeg2Ps:
    case Preset::Mpeg2Ts:
        s.name = QStringLiteral("mpeg2");
        // Ps and Ts differ in container and aspect, so they get different keys under the same
        // stem.
        s.container = preset == Preset::Mpeg2Ps ? QStringLiteral("mpg") : QStringLiteral("ts");
        s.videoCodec = QStringLiteral("mpeg2video");
        s.width = 352;
        s.height = 288;
        s.frames = 50;
        s.gop = 12;
        s.bframes = 2;
        s.aspect = preset == Preset::Mpeg2Ps ? QStringLiteral("4:3") : QStringLiteral("16:9");
        s.pixelFormat = QStringLiteral("yuv420p");
        s.audioCodecs = {QStringLiteral("mp2")};
        // -q:v 3 asks for a fixed quality scale rather than a bitrate.
        s.extraArgs = {QStringLiteral("-q:v"), QStringLiteral("3")};
        break;
    case Preset::Mpeg4Avi:
    case Preset::Mpeg4Mp4:
        s.name = QStringLiteral("mpeg4");
        s.container = preset == Preset::Mpeg4Avi ? QStringLiteral("avi") : QStringLiteral("mp4");
        s.videoCodec = QStringLiteral("mpeg4");
        s.frames = 50;
        s.gop = 25;
        s.bframes = 1;
        s.pixelFormat = QStringLiteral("yuv420p");
        if (preset == Preset::Mpeg4Avi) {
            s.videoTag = QStringLiteral("XVID");
            s.audioCodecs = {QStringLiteral("libmp3lame")};
            s.audioRate = 44100;
        } else {
            s.audioCodecs = {QStringLiteral("aac")};
        }
        s.extraArgs = {QStringLiteral("-q:v"), QStringLiteral("3")};
        break;
    case Preset::MjpegAvi:
        s.name = QStringLiteral("mjpeg");
        s.container = QStringLiteral("avi");
        s.videoCodec = QStringLiteral("mjpeg");
        s.frames = 25;
        s.pixelFormat = QStringLiteral("yuvj420p");
        s.audioCodecs = {QStringLiteral("pcm_s16le")};
        s.extraArgs = {QStringLiteral("-q:v"), QStringLiteral("3")};
        break;
    }
    return s;
}

AudioRecipe Recipe(AudioPreset preset)
{
    // Rate, channels and length keep AudioRecipe's defaults; only Mp3 sets its rate, to 44100.
    AudioRecipe s;
    switch (preset) {
    case AudioPreset::PcmWav:
        s.name = QStringLiteral("pcm");
        s.container = QStringLiteral("wav");
        s.codec = QStringLiteral("pcm_s16le");
        break;
    case AudioPreset::Mp3:
        s.name = QStringLiteral("mp3");
        s.container = QStringLiteral("mp3");
        s.codec = QStringLiteral("libmp3lame");
        s.rate = 44100;
        break;
    case AudioPreset::AacM4a:
        s.name = QStringLiteral("aac");
        s.container = QStringLiteral("m4a");
        s.codec = QStringLiteral("aac");
        break;
    case AudioPreset::Ac3:
        s.name = QStringLiteral("ac3");
        s.container = QStringLiteral("ac3");
        s.codec = QStringLiteral("ac3");
        break;
    case AudioPreset::Mp2:
        s.name = QStringLiteral("mp2");
        s.container = QStringLiteral("mp2");
        s.codec = QStringLiteral("mp2");
        break;
    case AudioPreset::AacMka:
        // AacM4a and AacMka share the stem "aac" and differ by extension and muxer.
        s.name = QStringLiteral("aac");
        s.container = QStringLiteral("mka");
        s.codec = QStringLiteral("aac");
        break;
    }
    return s;
}

// The first call generates the file and later calls find it in the cache. An empty string means
// failure, with the reason in LastError.
QString Path(Preset preset) { return Video(Recipe(preset)); }

QString Path(AudioPreset preset) { return Audio(Recipe(preset)); }

QString CopyToFolder(const QString& file, const QString& folder, const QString& newName)
{
    // Returns an empty string when the folder cannot be made or the copy fails; lastError is not
    // set here.
    if (!QDir().mkpath(folder))
        return QString();
    const QString target = QDir(folder).filePath(newName.isEmpty() ? QFileInfo(file).fileName() : newName);
    // QFile::copy does not overwrite, so an existing target is removed first.
    QFile::remove(target);
    if (!QFile::copy(file, target))
        return QString();
    // The copy gets owner read and write, so DamagedCopy can open it for writing.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

QString DamagedCopy(const QString& file, const QString& folder, const QString& newName, double at, double fraction,
                    unsigned seed)
{
    const QString target = CopyToFolder(file, folder, newName);
    QFile f(target);
    if (target.isEmpty() || !f.open(QIODevice::ReadWrite))
        return QString();
    const qint64 size = f.size();
    // For example, in a 1,000,000-byte file with at 0.5 and fraction 0.01, bytes 500000..509999
    // are overwritten. count is clamped so the noise ends at the end of the file.
    const qint64 from = qint64(double(size) * at);
    const qint64 count = std::min(qint64(double(size) * fraction), size - from);
    // A seeded mt19937 gives the same noise for the same seed, so the damage can be reproduced.
    std::mt19937 random(seed);
    QByteArray noise(count, Qt::Uninitialized);
    for (char& c : noise)
        c = char(random() & 0xff);
    // A zero count fails instead of returning an undamaged copy.
    if (count <= 0 || !f.seek(from) || f.write(noise) != count)
        return QString();
    return target;
}

bool WriteSrt(const QString& path, const QList<SrtEntry>& entries)
{
    // Converts ms to HH:MM:SS,mmm and clamps negative values to 0. For example, 3723004 gives
    // "01:02:03,004".
    auto stamp = [](int ms) {
        ms = qMax(ms, 0);
        return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
    };
    QByteArray text;
    for (int i = 0; i < entries.size(); ++i) {
        const SrtEntry& e = entries[i];
        // Cues are numbered from 1, each line ends in CRLF, and a blank line follows every cue.
        text += QByteArray::number(i + 1) + "\r\n";
        text += (stamp(e.startMs) + QStringLiteral(" --> ") + stamp(e.endMs)).toUtf8() + "\r\n";
        QString body = e.text;
        // Newlines inside the text become CRLF as well, so multi-line cues match the file's line
        // endings.
        body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        text += body.toUtf8() + "\r\n\r\n";
    }
    // QSaveFile replaces the file only on commit, so a failed write leaves no partial file at
    // path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text);
    return out.commit();
}

QString SrtBeside(const QString& videoPath, const QList<SrtEntry>& entries)
{
    const QFileInfo info(videoPath);
    // completeBaseName keeps everything before the last dot, so "clip.v1.mkv" gives "clip.v1.srt".
    const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".srt"));
    // An empty list gets two default cues of one second each, the second spread over two lines.
    const QList<SrtEntry> cues = entries.isEmpty()
        ? QList<SrtEntry>{{0, 1000, QStringLiteral("Premier sous-titre")},
                          {1000, 2000, QStringLiteral("Deuxième\nsur deux lignes")}}
        : entries;
    return WriteSrt(path, cues) ? path : QString();
}

}  // namespace TestMedia
