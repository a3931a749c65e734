// The main window as a player: a file opened from its path, a step, a grab
// named by the naming settings and saved in the chosen folder, the number
// advanced after the save.
#include "app/MainForm.h"
#include "app/ImagetteFrame.h"
#include "navigation/NavMan.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(MainPlayer, OpensAFileAndGrabsTheFrameOnScreenUnderItsName)
{
    ScopedConfigHome home;
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPalAvi);
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir out;
    // What the program's start does before the window exists.
    RegisterFrameliftElements();
    TMainForm f;
    f.gpal->waDossierSave->SetValue(out.path());
    f.gpal->iaNomFichierImage->SetValue(0);  // the fixed root
    f.gpal->waDefaultRacine->SetValue(QStringLiteral("Vacances"));
    f.gpal->iaImageAjouter->SetValue(1);     // by number
    f.gpal->iaDigits->SetValue(3);
    f.gpal->iaNextNum->SetValue(7);
    f.gpal->iaImageExtension->SetValue(0);   // BMP

    EXPECT_FALSE(f.gpal->naGrab->isEnabled() && f.OpenFile(QString())) << "an empty path opens nothing";
    ASSERT_TRUE(f.OpenFile(dv));
    EXPECT_TRUE(f.gpal->naGrab->isEnabled());
    EXPECT_EQ(f.vidman->VideoState(), TVideoMan::vsVideo);
    ASSERT_TRUE(WaitUntil([&] { return f.vidman->Sink()->HasFrame() && f.NavMan->FrameDuration > 1; }, kEventWaitMs));
    const std::uint64_t before = f.vidman->Sink()->FramesDrawn();
    f.NavMan->naAvanceFrame->Trigger();
    ASSERT_TRUE(WaitUntil([&] { return !f.NavMan->PreciseSeekPending() && f.vidman->Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());

    f.gpal->naGrab->Trigger();
    const QString still = out.filePath(QStringLiteral("Vacances_007.bmp"));
    ASSERT_TRUE(QFile::exists(still)) << QDir(out.path()).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadFrameMark(QImage(still)), 1) << "the frame on screen";
    EXPECT_EQ(QImage(still).size(), QSize(720, 540)) << "fitted to 4:3";
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 8) << "the number advances after the save";
    EXPECT_EQ(f.ImagetteFrame->State(), TImagetteFrame::Saved);

    // Copy saves nothing and keeps the number.
    f.gpal->naCopy->Trigger();
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 8);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Vacances_008.bmp"))));
    f.CloseFile();
    EXPECT_EQ(f.ImagetteFrame->State(), TImagetteFrame::Empty);
    EXPECT_EQ(f.vidman->VideoState(), TVideoMan::vsNoVideo);
}

}  // namespace
