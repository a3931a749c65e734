// framelift-probe's format texts on files as ffmpeg writes them: the codec
// code and picture aspect as the stream states them, the file's own
// four-character code, and sound formats with their rate and channels.
#include "probe_support.h"

#include "support/TestMedia.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace probetest;

namespace {

TEST(ProbeFormatTexts, EachStreamReadsAsTheFileStatesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList picture = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=duration=1:size=320x240:rate=25")};
    const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=1000:duration=1")};
    struct Case {
        QString name;
        QStringList args;
        QString kind;
        QString format;     // of the file's first stream of that kind
        QString decoderId;  // of its source
    };
    const Case cases[] = {
        // H.264 byte streams: in a transport stream and raw.
        {QStringLiteral("h264.ts"), picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("video"), QStringLiteral("H264 (4x3) - 320x240 - 25 fps"), QStringLiteral("avdec_h264")},
        {QStringLiteral("raw.h264"), picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("video"), QStringLiteral("H264 (4x3) - 320x240 - 25 fps"), QStringLiteral("avdec_h264")},
        // Square pixels, 704x480: the aspect as the stream states it.
        {QStringLiteral("square.mp4"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=1:size=704x480:rate=25"), QStringLiteral("-vf"), QStringLiteral("setsar=1"),
          QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("video"), QStringLiteral("avc1 (70x48) - 704x480 - 25 fps"), QStringLiteral("avdec_h264")},
        {QStringLiteral("square.ts"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=1:size=704x480:rate=25"), QStringLiteral("-vf"), QStringLiteral("setsar=1"),
          QStringLiteral("-c:v"), QStringLiteral("libx264")},
         QStringLiteral("video"), QStringLiteral("H264 (70x48) - 704x480 - 25 fps"), QStringLiteral("avdec_h264")},
        // MPEG-4 part 2 in AVI: the file's own four-character code.
        {QStringLiteral("xvid.avi"),
         picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("XVID")},
         QStringLiteral("video"), QStringLiteral("XVID (4x3) - 320x240 - 25 fps"), QStringLiteral("avdec_mpeg4")},
        {QStringLiteral("fmp4.avi"),
         picture + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-vtag"), QStringLiteral("FMP4")},
         QStringLiteral("video"), QStringLiteral("FMP4 (4x3) - 320x240 - 25 fps"), QStringLiteral("avdec_mpeg4")},
        // MP3 in WAV (decoded, its format known before it streams), DVD LPCM
        // in an MPEG program stream.
        {QStringLiteral("mp3.wav"), tone + QStringList{QStringLiteral("-acodec"), QStringLiteral("mp3")},
         QStringLiteral("audio"), QStringLiteral("MP3 44100Hz mono"), QStringLiteral("avdec_mp3")},
        {QStringLiteral("lpcm.vob"),
         picture + tone
             + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-c:a"),
                           QStringLiteral("pcm_s16be"), QStringLiteral("-ar"), QStringLiteral("48000"),
                           QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("vob")},
         QStringLiteral("audio"), QStringLiteral("LPCM 48000Hz 16bits  st\u00e9r\u00e9o"), QStringLiteral("dvdlpcmdec")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(TestMedia::RunFfmpeg(c.args + QStringList{file}, &error)) << error.toStdString();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), file});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QJsonObject root = JsonOf(run);
        QJsonObject stream;
        for (const QJsonValue& v : root.value(QStringLiteral("streams")).toArray())
            if (stream.isEmpty() && v.toObject().value(QStringLiteral("kind")).toString() == c.kind)
                stream = v.toObject();
        EXPECT_EQ(stream.value(QStringLiteral("format")).toString().toStdString(), c.format.toStdString());
        EXPECT_EQ(stream.value(QStringLiteral("decoderId")).toString().toStdString(), c.decoderId.toStdString());
    }
}

}  // namespace
