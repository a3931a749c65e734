// The shared test media: frame marks survive encoding and decoding, DV files
// carry their recording date, files are cached, subtitles are written.
#include "support/FrameMark.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

QImage Picture(int w, int h, QColor fill = QColor(90, 140, 200))
{
    // Solid RGB32 colour, by default a mid blue, so a drawn mark is the only pattern in the
    // picture.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

TEST(FrameMark, DrawnMarksReadBack)
{
    // Sizes from a 64x48 thumbnail up to 1920x1080, including both 720-wide standard-definition
    // heights.
    for (const QSize size : {QSize(320, 240), QSize(720, 576), QSize(720, 480), QSize(64, 48), QSize(1920, 1080)}) {
        // Indices cover zero, small values, the 255/256 and 4097 boundaries, two alternating
        // patterns, and kFrameMarkMax.
        for (const int index : {0, 1, 2, 5, 255, 256, 4097, 43690, 21845, kFrameMarkMax}) {
            QImage image = Picture(size.width(), size.height());
            DrawFrameMark(image, index);
            EXPECT_EQ(ReadFrameMark(image), index) << size.width() << "x" << size.height() << " " << index;
        }
    }
}

TEST(FrameMark, SurvivesScalingGreyAndNoise)
{
    QImage image = Picture(720, 576);
    DrawFrameMark(image, 12345);
    // Aspect correction of a grab: 720x576 shown as 16:9 and as 4:3.
    EXPECT_EQ(ReadFrameMark(image.scaled(1024, 576, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 12345);
    EXPECT_EQ(ReadFrameMark(image.scaled(768, 576, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 12345);
    // Quarter-size downscale, then loss of colour, then a 24-bit layout; each is read from the
    // same marked original.
    EXPECT_EQ(ReadFrameMark(image.scaled(180, 144, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), 12345);
    EXPECT_EQ(ReadFrameMark(image.convertToFormat(QImage::Format_Grayscale8)), 12345);
    EXPECT_EQ(ReadFrameMark(image.convertToFormat(QImage::Format_RGB888)), 12345);

    // Fixed seed, so the noise and therefore the test result are the same on every run.
    QRandomGenerator rng(7);
    QImage noisy = image.copy();
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            const QRgb c = noisy.pixel(x, y);
            // bounded(81) gives 0..80, so n lies in -40..40. The same offset goes to all three
            // channels, clamped to 0..255.
            const int n = int(rng.bounded(81)) - 40;
            noisy.setPixel(x, y, qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255),
                                      qBound(0, qBlue(c) + n, 255)));
        }
    EXPECT_EQ(ReadFrameMark(noisy), 12345);
}

TEST(FrameMark, PicturesWithoutMarkAreUnreadable)
{
    // A null image, flat black, white or grey, and a 16x16 picture all read as -1 rather than as
    // some index.
    EXPECT_EQ(ReadFrameMark(QImage()), -1);
    EXPECT_EQ(ReadFrameMark(Picture(720, 576, Qt::black)), -1);
    EXPECT_EQ(ReadFrameMark(Picture(720, 576, Qt::white)), -1);
    EXPECT_EQ(ReadFrameMark(Picture(720, 576, QColor(128, 128, 128))), -1);
    EXPECT_EQ(ReadFrameMark(Picture(16, 16)), -1);

    // One block without contrast spoils the mark.
    QImage partial = Picture(320, 240);
    DrawFrameMark(partial, 777);
    // A grey 20x30 patch at x 140..159, y 0..29 in a 320x240 picture. That region alone must make
    // the whole read fail rather than return a wrong index.
    for (int y = 0; y < 30; ++y)
        for (int x = 140; x < 160; ++x)
            partial.setPixel(x, y, qRgb(128, 128, 128));
    EXPECT_EQ(ReadFrameMark(partial), -1);

    // Out-of-range indices draw nothing.
    QImage untouched = Picture(320, 240);
    // Both sides just past the valid range, -1 and kFrameMarkMax + 1, must leave every pixel as it
    // was.
    DrawFrameMark(untouched, -1);
    DrawFrameMark(untouched, kFrameMarkMax + 1);
    EXPECT_EQ(untouched, Picture(320, 240));
}

QList<int> Sequence(int n)
{
    // Sequence(3) is {0, 1, 2}: the marks expected from frames decoded in order.
    QList<int> v;
    for (int i = 0; i < n; ++i)
        v << i;
    return v;
}

class GeneratedVideos : public ::testing::TestWithParam<TestMedia::Preset> {};

TEST_P(GeneratedVideos, DecodeToTheirFrameMarks)
{
    const TestMedia::VideoRecipe recipe = TestMedia::Recipe(GetParam());
    // Video creates or reuses the file and returns an empty path on failure, with the reason in
    // LastError.
    const QString path = TestMedia::Video(recipe);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    QString error;
    const QList<int> marks = DecodeFrameMarks(path, 10000, 60000, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Equality with 0..frames-1 checks at once that no frame is missing, duplicated or out of
    // order in any container or codec.
    EXPECT_EQ(marks, Sequence(recipe.frames)) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(TestMedia, GeneratedVideos,
                         ::testing::Values(TestMedia::Preset::H264Mp4, TestMedia::Preset::H264Mkv,
                                           TestMedia::Preset::DvPal4x3, TestMedia::Preset::DvPal16x9,
                                           TestMedia::Preset::DvNtsc4x3, TestMedia::Preset::DvNtsc16x9,
                                           TestMedia::Preset::DvPalAvi, TestMedia::Preset::Mpeg2Ps,
                                           TestMedia::Preset::Mpeg2Ts, TestMedia::Preset::Mpeg4Avi,
                                           TestMedia::Preset::Mpeg4Mp4, TestMedia::Preset::MjpegAvi,
                                           TestMedia::Preset::TwoAudioTracks, TestMedia::Preset::VideoOnlyMp4));

TEST(TestMedia, DecodeFrameImageGivesThatFrame)
{
    const QString path = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    // Frame 37 of the H264 MP4 preset is decoded at 320x240 and must carry mark 37.
    const QImage image = DecodeFrameImage(path, 37);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(ReadFrameMark(image), 37);
    // A frame index past the end, and a file that does not exist, both give a null image.
    EXPECT_TRUE(DecodeFrameImage(path, 100000).isNull());
    EXPECT_TRUE(DecodeFrameImage(QStringLiteral("/nonexistent/file.mp4"), 0, 5000).isNull());
}

TEST(TestMedia, DecodingAMissingOrCorruptFileFailsCleanly)
{
    QString error;
    // A missing file gives an empty list and sets the error text.
    EXPECT_TRUE(DecodeFrameMarks(QStringLiteral("/nonexistent/file.mp4"), 10, 5000, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 100000 copies of one byte: not a valid media file, so decoding must fail the same way as for
    // a missing file.
    f.write(QByteArray(100000, '\x5a'));
    f.close();
    error.clear();
    EXPECT_TRUE(DecodeFrameMarks(garbage, 10, 10000, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// BCD field: units nibble plus the tens bits below `tensMask`.
int Bcd(uint8_t b, int tensMask) { return (b & 0x0F) + ((b >> 4) & tensMask) * 10; }

TEST(TestMedia, DvFilesCarryRecordingDateAndAspect)
{
    struct Case {
        TestMedia::Preset preset;
        // Bytes per frame. Each frame is read as `sequences` blocks of 12000 bytes: 144000/12 and
        // 120000/10 both give 12000.
        int frameSize;
        int sequences;
        bool wide;
    } cases[] = {
        {TestMedia::Preset::DvPal4x3, 144000, 12, false},
        {TestMedia::Preset::DvPal16x9, 144000, 12, true},
        {TestMedia::Preset::DvNtsc4x3, 120000, 10, false},
        {TestMedia::Preset::DvNtsc16x9, 120000, 10, true},
    };
    for (const Case& c : cases) {
        const TestMedia::VideoRecipe recipe = TestMedia::Recipe(c.preset);
        const QString path = TestMedia::Video(recipe);
        ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // The file holds nothing but whole frames; for example 10 PAL frames must be exactly
        // 1440000 bytes.
        ASSERT_EQ(data.size(), qsizetype(c.frameSize) * recipe.frames);
        const QDateTime start = QDateTime::fromString(recipe.creationTime, Qt::ISODate);
        // The step is frames - 1, so only the first and last frame are checked; with 25 frames
        // that is 0, then 24.
        for (int frame = 0; frame < recipe.frames; frame += recipe.frames - 1) {
            // The recording time runs with the frames.
            const QDateTime expected = start.addSecs(qint64(frame) * recipe.rateDen / recipe.rateNum);
            for (int k = 0; k < c.sequences; ++k) {
                // Start of block k of this frame; k runs over every block, so each one must carry
                // the same date.
                const auto* seq = reinterpret_cast<const uint8_t*>(data.constData()) + frame * c.frameSize + k * 12000;
                // The fixed bytes checked here and before each field group must match before the
                // BCD fields next to them are read.
                ASSERT_EQ(seq[3], c.frameSize == 144000 ? 0xBF : 0x3F);
                ASSERT_EQ(seq[458], 0x62);
                ASSERT_EQ(seq[463], 0x63);
                // The tens mask limits the tens digit. A day byte of 0x23 with mask 3 reads 3 +
                // 2*10 = 23, and the year adds 2000 to its two digits.
                EXPECT_EQ(Bcd(seq[460], 3), expected.date().day());
                EXPECT_EQ(Bcd(seq[461], 1), expected.date().month());
                EXPECT_EQ(2000 + Bcd(seq[462], 15), expected.date().year());
                EXPECT_EQ(Bcd(seq[465], 7), expected.time().second());
                EXPECT_EQ(Bcd(seq[466], 7), expected.time().minute());
                EXPECT_EQ(Bcd(seq[467], 3), expected.time().hour());
                ASSERT_EQ(seq[453], 0x61);
                // Low three bits equal to 2 exactly for the 16:9 presets, in every block.
                EXPECT_EQ((seq[455] & 7) == 2, c.wide) << "sequence " << k;
            }
        }
    }
}

TEST(TestMedia, FilesAreCachedByTheirArguments)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::VideoOnlyMp4);
    // A frame count and name of its own keep this probe from sharing a cache entry with the other
    // tests.
    recipe.frames = 5;
    recipe.name = QStringLiteral("cache-probe");
    const QString first = TestMedia::Video(recipe);
    ASSERT_FALSE(first.isEmpty()) << TestMedia::LastError().toStdString();
    const QDateTime written = QFileInfo(first).lastModified();
    // The same recipe returns the same path without rewriting the file, so its modification time
    // does not change.
    EXPECT_EQ(TestMedia::Video(recipe), first);
    EXPECT_EQ(QFileInfo(first).lastModified(), written);
    EXPECT_TRUE(first.startsWith(TestMedia::CacheFolder()));

    // Changing one field gives a new file name, and the new file really has 6 frames.
    recipe.frames = 6;
    const QString second = TestMedia::Video(recipe);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(DecodeFrameMarks(second), Sequence(6));
    // No partial files are left behind.
    EXPECT_TRUE(QDir(TestMedia::CacheFolder())
                    .entryList({QStringLiteral("*.part-%1").arg(QCoreApplication::applicationPid())})
                    .isEmpty());
}

TEST(TestMedia, FailuresAreReported)
{
    TestMedia::VideoRecipe recipe;
    // An unknown encoder gives an empty path, and the error text names ffmpeg.
    recipe.videoCodec = QStringLiteral("no-such-encoder");
    recipe.name = QStringLiteral("bad");
    EXPECT_TRUE(TestMedia::Video(recipe).isEmpty());
    EXPECT_TRUE(TestMedia::LastError().contains(QStringLiteral("ffmpeg")));

    recipe = TestMedia::VideoRecipe();
    // A default recipe with zero frames is rejected as well, with a non-empty error.
    recipe.frames = 0;
    EXPECT_TRUE(TestMedia::Video(recipe).isEmpty());
    EXPECT_FALSE(TestMedia::LastError().isEmpty());
}

TEST(TestMedia, SrtFiles)
{
    QTemporaryDir dir;
    // A non-ASCII target name checks that copying and the beside-file naming keep it intact.
    const QString copy = TestMedia::CopyToFolder(TestMedia::Path(TestMedia::Preset::VideoOnlyMp4), dir.path(),
                                                 QStringLiteral("clip été.mp4"));
    ASSERT_FALSE(copy.isEmpty());
    // SrtBeside writes two fixed cues next to the video, with the same base name and a .srt
    // suffix.
    const QString srt = TestMedia::SrtBeside(copy);
    EXPECT_EQ(srt, dir.filePath(QStringLiteral("clip été.srt")));
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // CRLF line endings, a blank line after each cue, and a second cue spread over two lines.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("1\r\n00:00:00,000 --> 00:00:01,000\r\nPremier sous-titre\r\n\r\n"
                             "2\r\n00:00:01,000 --> 00:00:02,000\r\nDeuxième\r\nsur deux lignes\r\n\r\n"));

    const QString custom = dir.filePath(QStringLiteral("custom.srt"));
    // 3723004 ms is 3600000 + 120000 + 3000 + 4, written as 01:02:03,004; 3724000 ms gives
    // 01:02:04,000.
    ASSERT_TRUE(TestMedia::WriteSrt(custom, {{3723004, 3724000, QStringLiteral("x")}}));
    QFile g(custom);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_TRUE(g.readAll().startsWith("1\r\n01:02:03,004 --> 01:02:04,000\r\nx\r\n"));
}

}  // namespace
