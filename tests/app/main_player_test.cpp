// The main window as a player: a file opened from its path, a step, a grab
// named by the naming settings and saved in the chosen folder, the number
// advanced after the save.
#include "app/MainForm.h"
#include "actions/BVSwitch.h"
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
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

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

// A command line ending with "quit" never waits for a person: an image that
// exists is kept (the question answers "Non" on standard error) and a save
// that fails is reported there, without a dialog.
TEST(MainPlayer, BatchAsksNothingAndKeepsExistingImages)
{
    ScopedConfigHome home;
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir out;
    RegisterFrameliftElements();
    TMainForm f;
    f.gpal->LoadFromPrefs(nullptr);
    const QString existing = out.filePath(QStringLiteral("Lot_001.bmp"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // Any dialog shown would wait: note it and close it.
    bool dialogShown = false;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    watchdog.start(50);
    f.gpal->baConfirmerImage->SetValue(true);
    TBVSwitch* parser = f.am->SwitchParser();
    parser->OnQuit = [] {};
    parser->SetArguments({QStringLiteral("framelift"), QStringLiteral("/o=") + clip,
                          QStringLiteral("/savfold=") + out.path(), QStringLiteral("/root=Lot"),
                          QStringLiteral("/fname=0"), QStringLiteral("/an"), QStringLiteral("/n=1"),
                          QStringLiteral("/g"), QStringLiteral("/n=2"), QStringLiteral("/g"), QStringLiteral("/quit")});
    parser->ProcessCommandLine();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(ReadFileBytes(existing), QByteArray("keep me")) << "an existing image is kept";
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 3) << "the second image was saved and the number advanced";
    const QImage second(out.filePath(QStringLiteral("Lot_002.bmp")));
    EXPECT_FALSE(second.isNull()) << "the first frame was on screen before the grab";

    // A folder that cannot be written: the reason is reported, no dialog.
    parser->SetArguments({QStringLiteral("framelift"), QStringLiteral("/savfold=") + out.filePath("missing/sub"),
                          QStringLiteral("/g"), QStringLiteral("/quit")});
    parser->ProcessCommandLine();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 3) << "a failed save keeps the number";
}

}  // namespace
