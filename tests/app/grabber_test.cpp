// The grab pipeline on a real DV file: the still is the frame on screen,
// fitted to the aspect in force without enlarging, saved as BMP or JPEG with
// the thumbnail's states, copied at its native size; a failed save keeps the
// still unsaved and says why.
#include "app/Grabber.h"
#include "app/ImagetteFrame.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"
#include "video/opened_video_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "support/qt_print.h"

namespace {

// Mean difference of grey levels between a thumbnail and the still it shows.
double ThumbnailDifference(const QImage& thumbnail, const QImage& still)
{
    if (thumbnail.isNull() || still.isNull())
        return 255.0;
    const QImage a = thumbnail.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = still.scaled(thumbnail.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
    return sum / double(a.width() * a.height());
}

// The file opened as the program opens it, and a grab pipeline on it.
struct TGrabSetup : TOpenedVideo {
    explicit TGrabSetup(const QString& file)
        : TOpenedVideo(file)
    {
        grabber.Video = video.get();
        grabber.Imagette = &imagette;
        grabber.Playing = [this] { return nav->State() == TGrapheState::Running; };
        grabber.NextImageName = [this] { return name; };
        grabber.PositionText = [this] { return nav->GetPositionText(); };
        grabber.OnSaved = [this] { ++saved; };
        grabber.OnError = [this](const QString& m) { errors << m; };
        imagette.resize(276, 300);
    }

    TImagetteFrame imagette;
    TGrabber grabber;
    QString name;
    int saved = 0;
    QStringList errors;
};

TEST(Grabber, StillIsTheFrameOnScreenFittedToTheAspectAndSaved)
{
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPalAvi);  // 720 x 576, 4:3
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    TGrabSetup s(dv);
    ASSERT_TRUE(s.opened);
    QTemporaryDir dir;
    ASSERT_TRUE(s.SeekToFrame(12));

    const struct {
        int forced;
        QSize output;
        bool jpeg;
    } cases[] = {{TVideoMan::fa4x3, {720, 540}, false},
                 {TVideoMan::fa16x9, {720, 405}, true},
                 {TVideoMan::faNative, {720, 576}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forced);
        s.video->SetForcedAspect(c.forced);
        s.name = dir.filePath(QStringLiteral("still-%1.%2").arg(c.forced).arg(c.jpeg ? "jpg" : "bmp"));
        s.grabber.Jpeg = c.jpeg;
        const int savedBefore = s.saved;
        ASSERT_TRUE(s.grabber.Grab());
        EXPECT_EQ(s.grabber.NativeWidth, 720);
        EXPECT_EQ(s.grabber.NativeHeight, 576);
        EXPECT_EQ(QSize(s.grabber.OutputWidth, s.grabber.OutputHeight), c.output);
        EXPECT_EQ(s.imagette.labImagetteTaille->text(),
                  QStringLiteral("%1 x %2").arg(c.output.width()).arg(c.output.height()));
        EXPECT_EQ(s.imagette.SnapLab->text(), QStringLiteral("0:00:00:12"));
        EXPECT_EQ(s.imagette.State(), TImagetteFrame::Saved);
        EXPECT_EQ(s.saved, savedBefore + 1) << "the number advances after a save";
        QImageReader reader(s.name);
        EXPECT_EQ(reader.format(), c.jpeg ? QByteArray("jpeg") : QByteArray("bmp"));
        const QImage file = reader.read();
        EXPECT_EQ(file.size(), c.output);
        EXPECT_EQ(ReadFrameMark(file), 12) << "the frame on screen";
        // The thumbnail is the still, reduced to the size it is shown at.
        const QImage thumbnail = s.imagette.Image->pixmap().toImage();
        EXPECT_EQ(thumbnail.size(), s.imagette.Image->size() * s.imagette.devicePixelRatio());
        EXPECT_LT(ThumbnailDifference(thumbnail, file), 12.0);
    }
    // A larger frame shows a larger thumbnail of the last still (hidden, the
    // frame gets no resize event: it is laid out by hand).
    const int before = s.imagette.Image->pixmap().width();
    s.imagette.resize(552, 600);
    s.imagette.Layout();
    const QImage larger = s.imagette.Image->pixmap().toImage();
    EXPECT_EQ(larger.size(), s.imagette.Image->size() * s.imagette.devicePixelRatio());
    EXPECT_GT(larger.width(), before);
    EXPECT_LT(ThumbnailDifference(larger, QImage(s.name)), 12.0);
}

TEST(Grabber, CopyPutsTheNativeFrameOnTheClipboardAndSavesNothing)
{
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    TGrabSetup s(dv);
    ASSERT_TRUE(s.opened);
    QTemporaryDir dir;
    s.name = dir.filePath(QStringLiteral("never.bmp"));
    s.video->SetForcedAspect(TVideoMan::fa4x3);
    ASSERT_TRUE(s.SeekToFrame(5));
    ASSERT_TRUE(s.grabber.Copy());
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(720, 576)) << "native size, not the fitted one";
    EXPECT_EQ(ReadFrameMark(copied), 5);
    EXPECT_EQ(s.saved, 0);
    EXPECT_FALSE(QFile::exists(s.name));
    EXPECT_EQ(s.imagette.State(), TImagetteFrame::Unsaved);
    EXPECT_EQ(s.imagette.labsnapname->text(), QStringLiteral("never.bmp"));
    EXPECT_EQ(s.imagette.labsnapname->toolTip(),
              QStringLiteral("Cette image n'a pas encore été enregistrée\r\nCliquez sur ce label pour l'enregistrer"));
    // The name under the thumbnail saves it later.
    ASSERT_TRUE(s.grabber.SaveImage());
    EXPECT_TRUE(QFile::exists(s.name));
    EXPECT_EQ(s.saved, 1);
    EXPECT_EQ(s.imagette.State(), TImagetteFrame::Saved);
}

TEST(Grabber, FailedSaveKeepsTheStillUnsavedAndTheNumber)
{
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    TGrabSetup s(dv);
    ASSERT_TRUE(s.opened);
    QTemporaryDir dir;
    s.name = dir.filePath(QStringLiteral("missing/folder/a.bmp"));
    EXPECT_FALSE(s.grabber.Grab());
    ASSERT_EQ(s.errors.size(), 1);
    EXPECT_TRUE(s.errors.first().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(s.name)));
    EXPECT_EQ(s.saved, 0);
    EXPECT_EQ(s.imagette.State(), TImagetteFrame::Unsaved);
}

TEST(Grabber, WithoutVideoNothingIsGrabbed)
{
    RegisterFrameliftElements();
    TVideoMan video(nullptr, &GraphPlatform());
    TGrabber grabber;
    grabber.Video = &video;
    int saved = 0;
    grabber.OnSaved = [&] { ++saved; };
    grabber.NextImageName = [] { return QStringLiteral("/tmp/never-written.bmp"); };
    EXPECT_FALSE(grabber.Grab());
    EXPECT_FALSE(grabber.Copy());
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(grabber.NativeWidth, 0);
}

// `path` decoded by an independent decoder (djpeg for JPEG, ffmpeg for the
// rest) into a PPM read back; a null image when it cannot decode it.
QImage DecodeIndependently(const QString& path, const QString& folder)
{
    const QString ppm = folder + QStringLiteral("/decoded.ppm");
    QFile::remove(ppm);
    QProcess p;
    if (path.endsWith(QLatin1String(".jpg")))
        p.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), ppm, path});
    else
        p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                           QStringLiteral("-i"), path, ppm});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QImage(ppm, "PPM");
}

// Mean absolute difference of two pictures of one size.
double Difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// After a precise seek the still is exactly that frame, in BMP and in JPEG
// at both ends of the quality range, and other decoders read the files.
TEST(Grabber, StillsAfterSeeksAreTheRequestedFramesInEveryFormat)
{
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
        GTEST_SKIP() << "djpeg is not installed (scripts/install-deps.sh installs it)";
    RegisterFrameliftElements();
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);  // GOP 100, B-frames
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TGrabSetup s(clip);
    ASSERT_TRUE(s.opened);
    QTemporaryDir dir;
    // Each frame's reference still, to tell the low-quality JPEG's frame.
    std::map<int, QImage> reference;
    for (int frame : {36, 37, 38, 100, 101, 102, 3}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(s.SeekToFrame(frame));
        s.name = dir.filePath(QStringLiteral("f%1.bmp").arg(frame));
        s.grabber.Jpeg = false;
        ASSERT_TRUE(s.grabber.Grab());
        const QImage bmp = DecodeIndependently(s.name, dir.path());
        ASSERT_FALSE(bmp.isNull());
        EXPECT_EQ(ReadFrameMark(bmp), frame);
        reference[frame] = bmp;
    }
    for (int frame : {37, 101, 3}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(s.SeekToFrame(frame));
        for (int quality : {1, 100}) {
            SCOPED_TRACE(quality);
            s.name = dir.filePath(QStringLiteral("f%1-q%2.jpg").arg(frame).arg(quality));
            s.grabber.Jpeg = true;
            s.grabber.JpegQuality = quality;
            ASSERT_TRUE(s.grabber.Grab());
            const QImage jpeg = DecodeIndependently(s.name, dir.path());
            ASSERT_FALSE(jpeg.isNull()) << "djpeg reads it";
            if (quality == 100) {
                EXPECT_EQ(ReadFrameMark(jpeg), frame);
            }
            // The nearest reference picture is that of the requested frame.
            for (int other : {frame - 1, frame + 1}) {
                if (reference.count(other)) {
                    EXPECT_LT(Difference(jpeg, reference[frame]), Difference(jpeg, reference[other])) << other;
                }
            }
        }
    }
}

}  // namespace
