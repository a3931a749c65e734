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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_print.h"

namespace {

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
    }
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

}  // namespace
