// framelift-probe's device tree: the sources the media factory found for a
// file, with their display names and format lines, and the decoders the
// decoder managers chose for the first video and the first audio source;
// elementary stream files, whose source hangs under a stream device.
#include "probe_support.h"

#include "support/TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

using namespace probetest;

namespace {

struct TreeCase {
    const char* name;
    TestMedia::Preset preset;
    const char* fileName;            // the copy's name
    QStringList sources;             // "kind|name" of the file device's sources
    QString videoDecoderId;
    QString audioDecoderId;          // empty: the sound needs no decoder
    QStringList selectableAudio;     // how many audio streams are offered for selection (0: none listed)
    QStringList streamNames;         // "kind|name" of the streams of the file
};

void PrintTo(const TreeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProbeTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ProbeTree, ListsEverySourceWithItsFormatAndTheDecodersChosen)
{
    const TreeCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = TestMedia::Path(c.preset);
    ASSERT_FALSE(source.isEmpty()) << TestMedia::LastError().toStdString();
    const QString file = TestMedia::CopyToFolder(source, dir.path(), QString::fromUtf8(c.fileName));
    ASSERT_FALSE(file.isEmpty());

    const ProbeRun run = RunProbe({QStringLiteral("--json"), file});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonObject root = JsonOf(run);

    // The streams of the file, each kind numbered from the file's name.
    QStringList streamNames;
    QMap<QString, QString> formats;  // "kind|name" -> format line
    for (const QJsonValue& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString key = o.value(QStringLiteral("kind")).toString() + QLatin1Char('|')
                            + o.value(QStringLiteral("name")).toString();
        streamNames << key;
        formats.insert(key, o.value(QStringLiteral("format")).toString());
    }
    EXPECT_EQ(streamNames, c.streamNames);

    const QJsonObject device = root.value(QStringLiteral("device")).toObject();
    EXPECT_EQ(device.value(QStringLiteral("kind")).toString(), QStringLiteral("file"));
    EXPECT_EQ(device.value(QStringLiteral("name")).toString(), QString::fromUtf8(c.fileName));
    QStringList sources;
    QString videoDecoder, audioDecoder, audioDecoderName;
    bool audioHasDecoderKey = false;
    for (const QJsonValue& v : device.value(QStringLiteral("sources")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        const QString key = kind + QLatin1Char('|') + o.value(QStringLiteral("name")).toString();
        sources << key;
        // Each source shows the format line of its stream.
        EXPECT_FALSE(o.value(QStringLiteral("format")).toString().isEmpty()) << key.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("format")).toString(), formats.value(key)) << key.toStdString();
        if (kind == QLatin1String("video") && videoDecoder.isEmpty())
            videoDecoder = o.value(QStringLiteral("decoderId")).toString();
        if (kind == QLatin1String("audio") && !audioHasDecoderKey) {
            audioHasDecoderKey = o.contains(QStringLiteral("decoder"));
            audioDecoder = o.value(QStringLiteral("decoderId")).toString();
            audioDecoderName = o.value(QStringLiteral("decoder")).toString();
        }
    }
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(videoDecoder, c.videoDecoderId);
    // The H.264 decoder that handles the constrained baseline profile only
    // is never chosen.
    EXPECT_NE(videoDecoder, QStringLiteral("openh264dec"));
    ASSERT_TRUE(audioHasDecoderKey);
    EXPECT_EQ(audioDecoder, c.audioDecoderId);
    if (c.audioDecoderId.isEmpty()) {
        EXPECT_EQ(audioDecoderName, QStringLiteral("Aucun d\u00e9codeur Audio"));
    }

    QStringList selectable;
    for (const QJsonValue& v : device.value(QStringLiteral("audioStreams")).toArray())
        selectable << v.toString();
    EXPECT_EQ(selectable.size(), c.selectableAudio.size()) << selectable.join(QStringLiteral(", ")).toStdString();
    for (int i = 0; i < std::min(selectable.size(), c.selectableAudio.size()); ++i)
        EXPECT_TRUE(selectable[i].contains(c.selectableAudio[i])) << selectable[i].toStdString();

    // The "decoder" key of the streams: the first video and the first audio stream.
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    int withDecoder = 0;
    for (const QJsonValue& v : streams)
        if (v.toObject().contains(QStringLiteral("decoder")))
            ++withDecoder;
    EXPECT_EQ(withDecoder, 2);

    // The plain report carries the same tree.
    const ProbeRun plain = RunProbe({file});
    ASSERT_EQ(plain.ExitCode, 0);
    const QString text = QString::fromUtf8(plain.Out);
    EXPECT_TRUE(text.contains(QStringLiteral("device\tfile\t") + QString::fromUtf8(c.fileName) + QLatin1Char('\n')))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeTree,
    ::testing::Values(
        // PCM sound is taken as it is: no decoder, the no-decoder record's name.
        TreeCase{"DvAviType2", TestMedia::Preset::DvPalAvi, "camescope.avi",
                 {QStringLiteral("video|camescope.avi"), QStringLiteral("audio|camescope.avi")},
                 QStringLiteral("avdec_dvvideo"), QString(), {},
                 {QStringLiteral("video|camescope.avi"), QStringLiteral("audio|camescope.avi")}},
        // The automatic splitter offers one pin per kind and both tracks for selection.
        TreeCase{"MkvTwoAudioTracks", TestMedia::Preset::TwoAudioTracks, "x.mkv",
                 {QStringLiteral("video|x.mkv"), QStringLiteral("audio|x.mkv")},
                 QStringLiteral("avdec_h264"), QStringLiteral("avdec_aac"),
                 {QStringLiteral("AAC"), QStringLiteral("AC-3")},
                 {QStringLiteral("video|x.mkv"), QStringLiteral("audio|x.mkv"), QStringLiteral("audio|x.mkv #2")}},
        TreeCase{"H264Mp4", TestMedia::Preset::H264Mp4, "film.mp4",
                 {QStringLiteral("video|film.mp4"), QStringLiteral("audio|film.mp4")},
                 QStringLiteral("avdec_h264"), QStringLiteral("avdec_aac"), {QStringLiteral("AAC")},
                 {QStringLiteral("video|film.mp4"), QStringLiteral("audio|film.mp4")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files as ffmpeg writes them by default, each one elementary stream: the
// file device holds a stream device (the stream's parser) with the source.
TEST(ProbeTreeElementary, AnElementaryStreamFileHasItsSourceUnderAStreamDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestMedia::VideoRecipe raw;
    raw.name = QStringLiteral("raw");
    raw.container = QStringLiteral("h264");
    const QString h264 = TestMedia::Video(raw);
    ASSERT_FALSE(h264.isEmpty()) << TestMedia::LastError().toStdString();
    struct Case {
        QString file;
        QString kind;
        QString decoderId;
    };
    QList<Case> cases;
    for (const auto& [name, decoder] : {std::pair{"tone.mp3", "avdec_mp3"}, std::pair{"tone.aac", "avdec_aac"}}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QString error;
        ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=1000:duration=2"), file},
                                         &error))
            << error.toStdString();
        cases << Case{file, QStringLiteral("audio"), QString::fromLatin1(decoder)};
    }
    cases << Case{TestMedia::CopyToFolder(h264, dir.path(), QStringLiteral("clip.h264")), QStringLiteral("video"),
                  QStringLiteral("avdec_h264")};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString name = QFileInfo(c.file).fileName();
        const ProbeRun run = RunProbe({QStringLiteral("--json"), c.file});
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QJsonObject device = JsonOf(run).value(QStringLiteral("device")).toObject();
        EXPECT_TRUE(device.value(QStringLiteral("sources")).toArray().isEmpty());
        const QJsonArray subs = device.value(QStringLiteral("devices")).toArray();
        ASSERT_EQ(subs.size(), 1);
        const QJsonObject stream = subs[0].toObject();
        EXPECT_EQ(stream.value(QStringLiteral("kind")).toString(), QStringLiteral("stream"));
        const QJsonArray sources = stream.value(QStringLiteral("sources")).toArray();
        ASSERT_EQ(sources.size(), 1);
        const QJsonObject source = sources[0].toObject();
        EXPECT_EQ(source.value(QStringLiteral("kind")).toString(), c.kind);
        EXPECT_EQ(source.value(QStringLiteral("name")).toString(), name);
        EXPECT_FALSE(source.value(QStringLiteral("format")).toString().isEmpty());
        EXPECT_EQ(source.value(QStringLiteral("decoderId")).toString(), c.decoderId);
    }

    // The raw H.264 file shows every frame once, in order.
    const ProbeRun frames = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), cases.back().file});
    ASSERT_TRUE(frames.Finished);
    ASSERT_EQ(frames.ExitCode, 0) << frames.Err.toStdString();
    const QJsonArray list = JsonOf(frames).value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(list.size(), raw.frames);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].toObject().value(QStringLiteral("n")).toInt(-1), i);
}

}  // namespace
