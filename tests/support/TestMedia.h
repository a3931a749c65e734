#pragma once
// Test media generated at test time with ffmpeg. Every video carries its frame
// index as a frame mark (support/FrameMark.h). Files are cached in a shared
// folder keyed by the exact ffmpeg arguments, so the tests of one run (and of
// later runs) reuse one file; treat them as read-only and copy a file before
// changing it (CopyToFolder).
//
//   const QString dv = TestMedia::Path(TestMedia::Preset::DvPal16x9);
//   ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError();
//
//   TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mp4);
//   recipe.frames = 300;
//   const QString longer = TestMedia::Video(recipe);
#include <QList>
#include <QString>
#include <QStringList>

namespace TestMedia {

struct VideoRecipe {
    QString name = QStringLiteral("video");  // file-name stem (the cache key is added)
    QString container = QStringLiteral("mp4");  // extension: dv, avi, mp4, mkv, mpg (MPEG-2 PS), ts, mov
    QString videoCodec = QStringLiteral("libx264");  // ffmpeg encoder, empty for no video
    int width = 320;
    int height = 240;
    int rateNum = 25;  // frame rate rateNum/rateDen
    int rateDen = 1;
    int frames = 50;
    QString aspect;          // display aspect "4:3", "16:9" or empty
    QString pixelFormat;     // e.g. yuv420p, yuv411p, yuvj420p; empty for the encoder's default
    int gop = 0;             // keyframe interval, 0 for the encoder's default
    int bframes = -1;        // B-frames between references, -1 for the encoder's default
    QString videoTag;        // four-character code written by the muxer (-vtag), e.g. XVID
    QString bitrate;         // video bit rate, e.g. "2M"; empty for the encoder's default
    QStringList audioCodecs;  // one audio track per entry: pcm_s16le, libmp3lame, aac, ac3, mp2
    int audioRate = 48000;
    int audioChannels = 2;
    QString creationTime;    // ISO date and time (-metadata creation_time=); in DV files, the recording date
    QStringList extraArgs;   // further output options

    double Duration() const { return double(frames) * rateDen / rateNum; }
};

struct AudioRecipe {
    QString name = QStringLiteral("audio");
    QString container = QStringLiteral("wav");  // wav, mp3, m4a, ac3, mp2, mka
    QString codec = QStringLiteral("pcm_s16le");
    int rate = 48000;
    int channels = 2;
    double seconds = 2.0;
    QStringList extraArgs;
};

enum class Preset {
    DvPal4x3,     // raw DV, 720x576, 25 fps, 4:3, PCM 48 kHz stereo, recording date 2015-06-14 10:30:45, 30 frames
    DvPal16x9,    // the same, 16:9
    DvNtsc4x3,    // raw DV, 720x480, 30000/1001 fps, 4:3, recording date 2015-06-14 10:30:45, 30 frames
    DvNtsc16x9,   // the same, 16:9
    DvPalAvi,     // type-2 DV AVI ('dvsd' video + PCM audio stream), 4:3, 25 frames
    H264Mp4,      // H.264 High, 320x240, 25 fps, 150 frames, GOP 100, 3 B-frames, AAC
    H264Mkv,      // the same in Matroska with AC-3 audio
    Mpeg2Ps,      // MPEG-2 video 352x288 4:3, 25 fps, 50 frames, GOP 12, 2 B-frames, MP2 audio, program stream
    Mpeg2Ts,      // MPEG-2 video 352x288 16:9 in a transport stream, MP2 audio
    Mpeg4Avi,     // MPEG-4 part 2 tagged XVID, 320x240, 50 frames, MP3 audio, AVI
    Mpeg4Mp4,     // MPEG-4 part 2 in MP4, AAC audio
    MjpegAvi,     // Motion JPEG 320x240, 25 fps, 25 frames, PCM audio, AVI
    TwoAudioTracks,  // H.264 in Matroska with two audio tracks: AAC, then AC-3
    VideoOnlyMp4,    // H.264 without audio
};

enum class AudioPreset {
    PcmWav,   // PCM 16-bit 48 kHz stereo in WAV
    Mp3,      // MP3 44.1 kHz stereo
    AacM4a,   // AAC 48 kHz stereo in MP4 audio
    Ac3,      // raw AC-3 48 kHz stereo
    Mp2,      // raw MPEG-1 layer II 48 kHz stereo
    AacMka,   // AAC in Matroska audio
};

VideoRecipe Recipe(Preset preset);
AudioRecipe Recipe(AudioPreset preset);

// Path of the generated file (generated on first use); empty on failure, with
// the reason in LastError().
QString Video(const VideoRecipe& recipe);
QString Audio(const AudioRecipe& recipe);
QString Path(Preset preset);
QString Path(AudioPreset preset);

// Text of the last failure of this thread's generation calls.
QString LastError();

// The cache folder: $FRAMELIFT_TEST_MEDIA_DIR, else <temp>/framelift-test-media-<user id>.
QString CacheFolder();

// Copies `file` into `folder` (under `newName` when given) and returns the
// copy's path; empty on failure.
QString CopyToFolder(const QString& file, const QString& folder, const QString& newName = QString());

// Copies `file` into `folder` under `newName` with the bytes from `at` to
// `at + fraction` of its size (fractions of 1) overwritten by noise drawn
// from `seed`: a file damaged in the middle. Returns the copy's path; empty
// on failure.
QString DamagedCopy(const QString& file, const QString& folder, const QString& newName, double at, double fraction,
                    unsigned seed);

struct SrtEntry {
    int startMs = 0;
    int endMs = 0;
    QString text;  // lines separated by '\n'
};

// Writes a SubRip file (UTF-8, CR LF, numbered from 1); false on failure.
bool WriteSrt(const QString& path, const QList<SrtEntry>& entries);
// Writes <video without extension>.srt beside `videoPath` with `entries` (by
// default two cues) and returns its path; empty on failure.
QString SrtBeside(const QString& videoPath, const QList<SrtEntry>& entries = {});

// Runs ffmpeg with `args` (after -hide_banner -nostdin -loglevel error -y),
// waiting at most `timeoutMs`; false with the reason in `error`.
bool RunFfmpeg(const QStringList& args, QString* error = nullptr, int timeoutMs = 120000);

}  // namespace TestMedia
