// The deinterlacer: combed pixels repaired from the rows around them,
// everything else untouched.
#include "app/Deinterlacer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage Uniform(int w, int h, QRgb color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

TEST(Deinterlacer, CombedRowsAreRepairedFromTheirNeighbours)
{
    // Every odd row 40 levels brighter than the identical rows around it.
    QImage combed = Uniform(8, 6, qRgb(100, 100, 100));
    for (int y = 1; y < 6; y += 2)
        for (int x = 0; x < 8; ++x)
            combed.setPixel(x, y, qRgb(140, 140, 140));
    EXPECT_EQ(TImageDeinterlacer::CombingMeasure(qRgb(100, 100, 100), qRgb(140, 140, 140), qRgb(100, 100, 100)),
              16000);
    TImageDeinterlacer d;
    QImage out;
    d.Deinterlace(combed, out);
    for (int y = 1; y < 5; y += 2)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out.pixel(x, y), qRgb(100, 100, 100)) << x << "," << y;
    // The last row (5) has no row below: never changed; even rows neither.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(out.pixel(x, 5), qRgb(140, 140, 140));
        EXPECT_EQ(out.pixel(x, 0), qRgb(100, 100, 100));
    }
    EXPECT_EQ(combed.pixel(0, 1), qRgb(140, 140, 140)) << "the source stays as it was";
}

TEST(Deinterlacer, IsolatedPixelsAndUncombedPicturesStay)
{
    TImageDeinterlacer d;
    QImage out;
    struct Case {
        const char* name;
        QImage in;
    };
    QImage single = Uniform(8, 4, qRgb(100, 100, 100));
    single.setPixel(3, 1, qRgb(160, 160, 160));  // one combed pixel alone on its row
    QImage gradient(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        gradient.fill(qRgb(0, 0, 0)), void();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            gradient.setPixel(x, y, qRgb(50 * y, 50 * y, 50 * y));  // A < C < B
    const Case cases[] = {
        {"uniform", Uniform(8, 4, qRgb(90, 10, 200))},
        {"one row", Uniform(8, 1, qRgb(1, 2, 3))},
        {"two rows", Uniform(8, 2, qRgb(1, 2, 3))},
        {"single pixel", single},
        {"gradient", gradient},
        {"24-bit", Uniform(8, 4, qRgb(100, 100, 100), QImage::Format_RGB888)},
    };
    for (const Case& c : cases) {
        d.Deinterlace(c.in, out);
        EXPECT_EQ(out, c.in) << c.name;
        EXPECT_EQ(out.format(), c.in.format()) << c.name;
    }
    // A 24-bit picture, combed or not, comes out unchanged.
    QImage combed24 = Uniform(8, 4, qRgb(100, 100, 100), QImage::Format_RGB888);
    for (int x = 0; x < 8; ++x)
        combed24.setPixel(x, 1, qRgb(140, 140, 140));
    d.Deinterlace(combed24, out);
    EXPECT_EQ(out, combed24);
}

TEST(Deinterlacer, RunsOfTwoAreKept)
{
    QImage pair = Uniform(8, 4, qRgb(100, 100, 100));
    pair.setPixel(3, 1, qRgb(160, 160, 160));
    pair.setPixel(4, 1, qRgb(160, 160, 160));
    TImageDeinterlacer d;
    QImage out;
    d.Deinterlace(pair, out);
    EXPECT_EQ(out.pixel(3, 1), qRgb(100, 100, 100));
    EXPECT_EQ(out.pixel(4, 1), qRgb(100, 100, 100));
}

// Combing of a picture: the mean of |2·row − row above − row below| over the
// inner rows, on the green channel.
double Combing(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 1; y + 1 < rgb.height(); ++y) {
        const uchar* above = rgb.constScanLine(y - 1);
        const uchar* row = rgb.constScanLine(y);
        const uchar* below = rgb.constScanLine(y + 1);
        for (int x = 0; x < rgb.width(); ++x)
            sum += std::abs(2 * int(row[x * 3 + 1]) - int(above[x * 3 + 1]) - int(below[x * 3 + 1]));
    }
    return sum / (double(rgb.width()) * (rgb.height() - 2));
}

// A real interlaced clip (two moments woven into each frame by ffmpeg): the
// combing of a moving picture drops once deinterlaced.
TEST(Deinterlacer, CombingOfAnInterlacedClipDrops)
{
    QTemporaryDir dir;
    const QString frame = dir.filePath(QStringLiteral("woven.png"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=1", "-vf",
                  "tinterlace=mode=interleave_top,select=eq(n\\,10)", "-frames:v", "1", frame});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QImage woven(frame);
    ASSERT_FALSE(woven.isNull());
    TImageDeinterlacer deinterlacer;
    QImage repaired;
    // As the presenter hands frames out: 32 bits per pixel.
    deinterlacer.Deinterlace(woven.convertToFormat(QImage::Format_RGB32), repaired);
    ASSERT_EQ(repaired.size(), woven.size());
    const double before = Combing(woven);
    const double after = Combing(repaired);
    EXPECT_LT(after, before * 0.7) << before << " -> " << after;
}

}  // namespace
