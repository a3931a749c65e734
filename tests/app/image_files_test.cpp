// Stills on disk: JPEG at any quality, 24-bit bottom-up BMP, atomic writes
// that never leave half an image nor destroy the file there, and the message
// of a failed write.
#include "app_support.h"
#include "app/ImageFiles.h"
#include "app/DateOffset.h"
#include "app/StillMetadata.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "support/qt_print.h"

namespace {

// Rows 0 to 23 are red and rows 24 to 47 are blue. The tests sample rows 8 and 40, far from the
// border at row 24, so JPEG blurring across that edge never reaches the sampled pixels.
QImage Picture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, y < 24 ? qRgb(200, 30, 40) : qRgb(20, 40, 220));
    return image;
}

TEST(ImageFiles, JpegAtEveryQualityReadsBack)
{
    QTemporaryDir dir;
    // Each case pairs a requested quality with the value ClampJpegQuality must give: 0 and -5 rise
    // to 1, and 250 falls to 100.
    const struct {
        int quality;
        int used;
    } cases[] = {{1, 1}, {50, 50}, {100, 100}, {0, 1}, {-5, 1}, {250, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampJpegQuality(c.quality), c.used);
        // The file name uses the requested quality, so the q1.jpg and q100.jpg compared at the end
        // are the clamped extremes.
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(c.quality));
        QString error;
        ASSERT_TRUE(SaveJpegFile(Picture(), path, c.quality, &error)) << error.toStdString();
        QImageReader reader(path);
        // QImageReader detects the format from the file's content rather than its extension, so
        // this checks that the bytes really are JPEG.
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), QSize(64, 48));
        const QColor top = back.pixelColor(32, 8);
        const QColor bottom = back.pixelColor(32, 40);
        // The thresholds are loose (above 150) because quality 1 is very lossy; the channels are
        // only expected to stay recognisably red and blue.
        EXPECT_GT(top.red(), 150) << c.quality;
        EXPECT_GT(bottom.blue(), 150) << c.quality;
    }
    // Every pixel format keeps its colours (32-bit pixels go to the encoder
    // as they are, the others through 24-bit RGB).
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
                                        QImage::Format_BGR888, QImage::Format_RGBX8888}) {
        // The format's enum value in the name gives each pixel format its own file.
        const QString path = dir.filePath(QStringLiteral("f%1.jpg").arg(int(format)));
        QString error;
        ASSERT_TRUE(SaveJpegFile(Picture().convertToFormat(format), path, 90, &error)) << error.toStdString();
        const QImage back(path);
        ASSERT_EQ(back.size(), QSize(64, 48)) << format;
        const QColor top = back.pixelColor(32, 8);
        const QColor bottom = back.pixelColor(32, 40);
        // Quality 90 keeps each channel within 12 of the colour Picture drew.
        EXPECT_NEAR(top.red(), 200, 12) << format;
        EXPECT_NEAR(top.blue(), 40, 12) << format;
        EXPECT_NEAR(bottom.blue(), 220, 12) << format;
        EXPECT_NEAR(bottom.red(), 20, 12) << format;
    }
    // Both files hold the same picture, so only the quality setting explains the difference in
    // size.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("q100.jpg"))).size(),
              QFileInfo(dir.filePath(QStringLiteral("q1.jpg"))).size());
}

TEST(ImageFiles, BmpIs24BitBottomUp)
{
    // The BMP header is 54 bytes: a 14-byte file header and a 40-byte info header. Offset 28 holds
    // bits per pixel, and offset 22 holds the signed height.
    const QByteArray b = BmpBytes(Picture());
    ASSERT_GE(b.size(), 54);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + 28), 24);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 22), 48) << "positive height: bottom-up";
    // Each row is rounded up to a multiple of four bytes. 64 × 3 = 192 is already a multiple, so
    // the data is 192 × 48 bytes and the whole file is 9270 bytes.
    const int rowBytes = (64 * 3 + 3) & ~3;
    EXPECT_EQ(b.size(), 54 + rowBytes * 48);
    // The first row stored is the picture's bottom (blue), in B, G, R order.
    EXPECT_EQ(uchar(b[54]), 220);
    EXPECT_EQ(uchar(b[55]), 40);
    EXPECT_EQ(uchar(b[56]), 20);
    // Odd widths pad rows to four bytes.
    const QByteArray odd = BmpBytes(QImage(5, 3, QImage::Format_RGB32));
    // Width 5 gives 15 bytes per row, padded to 16; three rows make 54 + 48 = 102 bytes.
    EXPECT_EQ(odd.size(), 54 + 16 * 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.bmp"));
    ASSERT_TRUE(SaveBmpFile(Picture(), path));
    const QImage back(path);
    // BMP is lossless, so the colours read back exactly, and row 10 being red shows the rows were
    // not stored upside down.
    EXPECT_EQ(back.pixelColor(10, 10), QColor(200, 30, 40));
    EXPECT_EQ(back.pixelColor(10, 40), QColor(20, 40, 220));
}

TEST(ImageFiles, FailedWritesSayWhyAndLeaveTheFileThereIntact)
{
    QTemporaryDir dir;
    // The intermediate folders do not exist, so the file cannot be created.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/a.jpg"));
    QString error;
    EXPECT_FALSE(SaveJpegFile(Picture(), missing, 50, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(missing))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    // A write that fails half-way (the file-size limit stands for a full
    // disk, for any user): the image that was there stays whole, and no
    // temporary file is left behind.
    const QString path = dir.filePath(QStringLiteral("frame.bmp"));
    ASSERT_TRUE(SaveBmpFile(Picture(), path));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QByteArray before = existing.readAll();
    existing.close();
    // The current limit is saved so it can be restored before any assertion that might end the
    // test early.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes RLIMIT_FSIZE; ignoring it makes the
    // write fail with an error instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The soft limit of 4096 bytes stops the replacement file from growing past that size.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // A noisy picture: neither its BMP nor its JPEG fits in 4 KB.
    QImage noisy(640, 480, QImage::Format_RGB32);
    // A fixed seed makes the pseudo-random pixels the same on every run. The noise defeats JPEG
    // compression, and the BMP alone is 640 × 480 × 3 bytes plus its header.
    std::uint32_t seed = 12345;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noisy.setPixel(x, y, qRgb(int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)));
        }
    const bool bmp = SaveBmpFile(noisy, path, &error);
    // The error is copied because the JPEG call that follows writes into the same string.
    const QString bmpError = error;
    const bool jpeg = SaveJpegFile(noisy, path, 100, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bmp);
    EXPECT_TRUE(bmpError.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path))) << bmpError.toStdString();
    // The message must carry a reason after the fixed prefix.
    EXPECT_TRUE(bmpError.size() > QStringLiteral("Cannot create file \"%1\". ").arg(path).size()) << "with the reason";
    EXPECT_FALSE(jpeg);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The file is byte-for-byte what it was before both failed writes.
    EXPECT_EQ(existing.readAll(), before);
    // Only frame.bmp is listed, so neither failed save left a temporary file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("frame.bmp")})) << "no leftover";
}

TEST(StillMetadata, JpegCarriesTheRecordingDateAndTheCommentForOtherReaders)
{
    // The test is skipped when no exiv2 program is on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty())
        GTEST_SKIP() << "exiv2 is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool hasDate;
        QString comment;
        const char* date;
        const char* shownComment;
    } cases[] = {
        {"dv.jpg", true, StillComment("/v/tape 1.dv", "0:00:01:12", "00:12:34:05"), "2015:06:14 12:45:45",
         "tape 1.dv 0:00:01:12 (00:12:34:05)"},
        {"mp4.jpg", false, StillComment("/v/Noël.mp4", "0:01:00:00", ""), "", "Noël.mp4 0:01:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStillMetadata m;
        m.HasRecDate = c.hasDate;
        // 2/24 of a day is 2 h and 15/1440 is 15 min, so 10:30:45 becomes 12:45:45. That is the
        // DateTimeOriginal the dated case expects, and the undated case expects none.
        m.RecDate = ComposeDateTime(QDate(2015, 6, 14), 10, 30, 45) + 2.0 / 24 + 15.0 / 1440;
        m.Comment = c.comment;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QString error;
        ASSERT_TRUE(SaveJpegFile(Picture(), path, 90, &error, &m)) << error.toStdString();
        EXPECT_FALSE(QImage(path).isNull()) << "still a readable JPEG";
        EXPECT_EQ(ExifValue(path, QStringLiteral("Exif.Photo.DateTimeOriginal")), QString::fromLatin1(c.date));
        // The comparison is by suffix. The expected text keeps only the video's file name and its
        // position, with the time code in parentheses only when one was given.
        EXPECT_TRUE(ExifValue(path, QStringLiteral("Exif.Photo.UserComment")).endsWith(QString::fromUtf8(c.shownComment)))
            << ExifValue(path, QStringLiteral("Exif.Photo.UserComment")).toStdString();
    }
    // Nothing to say: no EXIF segment at all; a BMP stays plain.
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    // A default TStillMetadata has no date and no comment, so the JPEG must carry no EXIF block,
    // checked through the raw bytes below.
    const TStillMetadata none;
    ASSERT_TRUE(SaveJpegFile(Picture(), plain, 90, nullptr, &none));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Exif"));
}

}  // namespace
