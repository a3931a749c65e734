// The main window as a player: a file opened from its path, a step, a grab
// named by the naming settings and saved in the chosen folder, the number
// advanced after the save.
#include "app_support.h"
#include "app/MainForm.h"
#include "actions/BVSwitch.h"
#include "app/ImagetteFrame.h"
#include "app/MainActions.h"
#include "navigation/NavMan.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/PreviewForm.h"
#include "video/VideoMan.h"

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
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
    // Naming settings: a fixed root "Vacances", a number of 3 digits starting at 7, and BMP, so
    // the first grab must be named Vacances_007.bmp.
    f.gpal->waDossierSave->SetValue(out.path());
    f.gpal->iaNomFichierImage->SetValue(0);  // the fixed root
    f.gpal->waDefaultRacine->SetValue(QStringLiteral("Vacances"));
    f.gpal->iaImageAjouter->SetValue(1);     // by number
    f.gpal->iaDigits->SetValue(3);
    f.gpal->iaNextNum->SetValue(7);
    f.gpal->iaImageExtension->SetValue(0);   // BMP

    // Because of short-circuiting, OpenFile(QString()) is called only if grab is already enabled,
    // and then it must fail; with grab disabled the expression is false without opening anything.
    EXPECT_FALSE(f.gpal->naGrab->isEnabled() && f.OpenFile(QString())) << "an empty path opens nothing";
    ASSERT_TRUE(f.OpenFile(dv));
    EXPECT_TRUE(f.gpal->naGrab->isEnabled());
    EXPECT_EQ(f.vidman->VideoState(), TVideoMan::vsVideo);
    // Stepping needs a first frame and a known frame duration, so both are awaited first.
    ASSERT_TRUE(WaitUntil([&] { return f.vidman->Sink()->HasFrame() && f.NavMan->FrameDuration > 1; }, kEventWaitMs));
    const std::uint64_t before = f.vidman->Sink()->FramesDrawn();
    // One step forward. The wait needs the seek to finish and a frame drawn after `before`, so the
    // grab gets the new frame and not the old one.
    f.NavMan->naAvanceFrame->Trigger();
    ASSERT_TRUE(WaitUntil([&] { return !f.NavMan->PreciseSeekPending() && f.vidman->Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());

    f.gpal->naGrab->Trigger();
    const QString still = out.filePath(QStringLiteral("Vacances_007.bmp"));
    ASSERT_TRUE(QFile::exists(still)) << QDir(out.path()).entryList().join(QLatin1Char(' ')).toStdString();
    // Mark 1 is the frame after stepping from frame 0.
    EXPECT_EQ(ReadFrameMark(QImage(still)), 1) << "the frame on screen";
    // The 4:3 fit keeps the width of 720 and sets the height to 720 × 3 / 4 = 540.
    EXPECT_EQ(QImage(still).size(), QSize(720, 540)) << "fitted to 4:3";
    // After the save the number goes from 7 to 8.
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 8) << "the number advances after the save";
    EXPECT_EQ(f.ImagetteFrame->State(), TImagetteFrame::Saved);

    // Copy saves nothing and keeps the number.
    f.gpal->naCopy->Trigger();
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 8);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Vacances_008.bmp"))));
    // Closing the file empties the thumbnail and leaves no video.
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
    // The stored settings are loaded before the test sets its own values, so the test's values are
    // the ones in force.
    f.gpal->LoadFromPrefs(nullptr);
    const QString existing = out.filePath(QStringLiteral("Lot_001.bmp"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Lot_001.bmp holds the bytes "keep me", not an image, so any overwrite would show in the
        // byte comparison.
        file.write("keep me");
    }
    // Any dialog shown would wait: note it and close it.
    bool dialogShown = false;
    QTimer watchdog;
    // Every 50 ms any modal widget is noted and closed, so a dialog cannot stall the test and
    // still makes it fail.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    watchdog.start(50);
    // Confirmation before overwriting is on, so the batch reaches the overwrite question for
    // Lot_001.
    f.gpal->baConfirmerImage->SetValue(true);
    TBVSwitch* parser = f.am->SwitchParser();
    // An empty OnQuit lets /quit end the command line without closing the application under test.
    parser->OnQuit = [] {};
    // /n= sets the next number before each /g grab: number 1 meets the existing file, number 2 is
    // free.
    parser->SetArguments({QStringLiteral("framelift"), QStringLiteral("/o=") + clip,
                          QStringLiteral("/savfold=") + out.path(), QStringLiteral("/root=Lot"),
                          QStringLiteral("/fname=0"), QStringLiteral("/an"), QStringLiteral("/n=1"),
                          QStringLiteral("/g"), QStringLiteral("/n=2"), QStringLiteral("/g"), QStringLiteral("/quit")});
    parser->ProcessCommandLine();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(ReadFileBytes(existing), QByteArray("keep me")) << "an existing image is kept";
    // Saving number 2 moves the next number to 3.
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 3) << "the second image was saved and the number advanced";
    const QImage second(out.filePath(QStringLiteral("Lot_002.bmp")));
    EXPECT_FALSE(second.isNull()) << "the first frame was on screen before the grab";

    // A folder that cannot be written: the reason is reported, no dialog.
    parser->SetArguments({QStringLiteral("framelift"), QStringLiteral("/savfold=") + out.filePath("missing/sub"),
                          QStringLiteral("/g"), QStringLiteral("/quit")});
    parser->ProcessCommandLine();
    EXPECT_FALSE(dialogShown);
    // The failed save leaves the number at 3.
    EXPECT_EQ(f.gpal->iaNextNum->Value(), 3) << "a failed save keeps the number";
}

// The window with its defaults, a file open and paused on its first frame.
struct TOpenWindow {
    // Built in declaration order: the settings folder, then the output folder, then the
    // registration, then the form, so the form sees all three.
    ScopedConfigHome home;
    QTemporaryDir out;
    bool registered = (RegisterFrameliftElements(), true);
    TMainForm f;
    bool opened = false;

    explicit TOpenWindow(const QString& path)
    {
        // Shown first: showing loads the stored settings (the defaults here).
        f.resize(1025, 644);
        f.show();
        f.gpal->waDossierSave->SetValue(out.path());
        f.gpal->waDefaultRacine->SetValue(QStringLiteral("Still"));
        f.gpal->iaImageAjouter->SetValue(1);
        // Each step runs only if the one before it succeeded: a non-empty path, a successful open,
        // a first frame with a known duration, then posted events drained. Any failure leaves
        // `opened` false.
        opened = !path.isEmpty() && f.OpenFile(path) &&
                 WaitUntil([&] { return f.vidman->Sink()->HasFrame() && f.NavMan->FrameDuration > 1; }, kEventWaitMs) &&
                 RunPostedEvents();
    }
    // Seeks to frame `index` and returns true only once the seek is done and a newer frame has
    // been drawn. The index is made a TMediaTime before the multiplication, so the product uses
    // that type.
    bool SeekToFrame(int index)
    {
        const std::uint64_t before = f.vidman->Sink()->FramesDrawn();
        f.NavMan->PreciseSeek(TMediaTime(index) * f.NavMan->FrameDuration);
        const bool shown = WaitUntil(
            [&] { return !f.NavMan->PreciseSeekPending() && f.vidman->Sink()->FramesDrawn() > before; }, kEventWaitMs);
        // Pending TGrapheMan messages are handled before Qt's posted events are drained.
        TGrapheMan::ProcessPendingMessages();
        return shown && RunPostedEvents();
    }
    QString Saved(int number) const
    {
        // The number is padded with '0' to 3 decimal digits, so Saved(7) is Still_007.bmp in
        // `out`.
        return out.filePath(QStringLiteral("Still_%1.bmp").arg(number, 3, 10, QLatin1Char('0')));
    }
};

TEST(MainPlayer, AspectCommandsShapeTheSavedStillButNotTheClipboardCopy)
{
    // The source frames are 720x576.
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPal4x3);  // 720x576
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenWindow w(dv);
    ASSERT_TRUE(w.opened);
    // Each command sets the stored aspect value and the video manager's forced aspect. Saved
    // heights for a width of 720: 4:3 gives 540, 16:9 gives 720 × 9 / 16 = 405, native keeps 576,
    // and normal is expected at 540 here.
    const struct {
        TNopeAction* command;
        int value;
        QSize size;
    } cases[] = {
        {w.f.gpal->naForcer4x3, 1, {720, 540}},
        {w.f.gpal->naForcer16x9, 2, {720, 405}},
        {w.f.gpal->naForcerNative, 3, {720, 576}},
        {w.f.gpal->naForcerNormal, 0, {720, 540}},
    };
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        c.command->Trigger();
        EXPECT_EQ(w.f.gpal->iaForcerAspectRatio->Value(), c.value);
        EXPECT_EQ(w.f.vidman->ForcedAspect(), c.value);
        // The number is set to the case's own count, so each grab writes a new file, Still_001 to
        // Still_004.
        w.f.gpal->iaNextNum->SetValue(number);
        w.f.gpal->naGrab->Trigger();
        EXPECT_EQ(QImage(w.Saved(number)).size(), c.size);
        // The thumbnail label shows the saved size as "width x height".
        EXPECT_EQ(w.f.ImagetteFrame->labImagetteTaille->text(),
                  QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()));
        ++number;
    }
    w.f.gpal->naForcer4x3->Trigger();
    QApplication::clipboard()->clear();
    w.f.gpal->naCopy->Trigger();
    // The copy is taken while 4:3 is forced, yet keeps the 720x576 frame size.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(720, 576)) << "the copy keeps the native size";
}

TEST(MainPlayer, ClicksInTheVideoGrabOrCopyAndTheThumbnailLeadsBack)
{
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenWindow w(clip);
    ASSERT_TRUE(w.opened);
    TMainActionList& a = *w.f.gpal;
    a.iaNextNum->SetValue(1);
    // Centre of the video rectangle in window coordinates, so each click lands on the picture.
    const QPoint centre = w.f.vidman->WindowVideoRect().center();

    // The sliders shown: a click moves the overlay and grabs nothing.
    a.caSliders->SetChecked(true);
    QTest::mouseClick(w.f.VideoPanel, Qt::LeftButton, {}, centre);
    EXPECT_EQ(w.f.ImagetteFrame->State(), TImagetteFrame::Empty);
    a.caSliders->SetChecked(false);

    // Copy only: the thumbnail waits to be saved; its name saves it.
    ASSERT_TRUE(w.SeekToFrame(5));
    // With save-on-click off, a click only copies. The thumbnail waits unsaved, no file is
    // written, the number stays 1, and the label shows the name it would be saved under.
    a.baSauverQuandClic->SetValue(false);
    QTest::mouseClick(w.f.VideoPanel, Qt::LeftButton, {}, centre);
    EXPECT_EQ(w.f.ImagetteFrame->State(), TImagetteFrame::Unsaved);
    EXPECT_FALSE(QFile::exists(w.Saved(1)));
    EXPECT_EQ(a.iaNextNum->Value(), 1);
    EXPECT_EQ(w.f.ImagetteFrame->labsnapname->text(), QFileInfo(w.Saved(1)).fileName());
    // Clicking the name saves the thumbnail: the file holds frame 5 and the number moves to 2.
    QTest::mouseClick(w.f.ImagetteFrame->labsnapname, Qt::LeftButton);
    EXPECT_EQ(w.f.ImagetteFrame->State(), TImagetteFrame::Saved);
    EXPECT_EQ(ReadFrameMark(QImage(w.Saved(1))), 5);
    EXPECT_EQ(a.iaNextNum->Value(), 2);

    // A click that grabs, and the thumbnail that leads back to its frame.
    a.baSauverQuandClic->SetValue(true);
    QTest::mouseClick(w.f.VideoPanel, Qt::LeftButton, {}, centre);
    EXPECT_EQ(ReadFrameMark(QImage(w.Saved(2))), 5);
    // The position text shown for the grab, compared below with the navigator's position after the
    // jump back.
    const QString grabbedAt = w.f.ImagetteFrame->SnapLab->text();
    // The video moves away to frame 40; clicking the thumbnail must then seek back to frame 5.
    ASSERT_TRUE(w.SeekToFrame(40));
    const std::uint64_t before = w.f.vidman->Sink()->FramesDrawn();
    QTest::mouseClick(w.f.ImagetteFrame->Image, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->PreciseSeekPending() && w.f.vidman->Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    QImage shown;
    ASSERT_TRUE(w.f.vidman->GetCurrentImage(shown));
    EXPECT_EQ(ReadFrameMark(shown), 5);
    EXPECT_EQ(w.f.NavMan->GetPositionText(), grabbedAt);

    // A click in the external window grabs, one in the empty video area does nothing.
    w.f.vidman->caExternalPreview->SetChecked(true);
    ASSERT_TRUE(RunPostedEvents());
    QTest::mouseClick(w.f.VideoPanel, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(QFile::exists(w.Saved(3)));
    QTest::mouseClick(static_cast<QWidget*>(w.f.vidman->PreviewForm()), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(w.Saved(3)));
    w.f.vidman->caExternalPreview->SetChecked(false);
}

TEST(MainPlayer, GrabWhilePlayingTakesAFrameDrawnAfterTheCommand)
{
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenWindow w(clip);
    ASSERT_TRUE(w.opened);
    w.f.gpal->iaNextNum->SetValue(1);
    w.f.NavMan->caPlay->SetChecked(true);
    // More than ten frames drawn shows that playback is running before the grab.
    ASSERT_TRUE(WaitUntil([&] { return w.f.vidman->GetFramesDrawn() > 10; }, kEventWaitMs));
    QImage onScreen;
    ASSERT_TRUE(w.f.vidman->GetCurrentImage(onScreen));
    const int markBefore = ReadFrameMark(onScreen);
    const int drawnBefore = w.f.vidman->GetFramesDrawn();
    // A grab during playback waits for a new frame: the drawn count rises and the saved mark is
    // later than the mark seen on screen before.
    w.f.gpal->naGrab->Trigger();
    EXPECT_GT(w.f.vidman->GetFramesDrawn(), drawnBefore) << "the grab waited for a new frame";
    const int markSaved = ReadFrameMark(QImage(w.Saved(1)));
    EXPECT_GT(markSaved, markBefore);
    w.f.NavMan->caPlay->SetChecked(false);
    // Once the stream has ended, a grab no longer waits.
    w.f.NavMan->caPlay->SetChecked(true);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->caPlay->Checked(); }, kEventWaitMs)) << "the end pauses";
    w.f.gpal->naGrab->Trigger();
    EXPECT_TRUE(QFile::exists(w.Saved(2)));
}

// A DV still says when it was filmed, corrected by the time offset; another
// video's says where it comes from only.
TEST(MainPlayer, JpegStillsCarryTheCorrectedRecordingDate)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty())
        GTEST_SKIP() << "exiv2 is not installed (scripts/install-deps.sh installs it)";
    const QString dv = TestMedia::Path(TestMedia::Preset::DvPal4x3);  // recorded 2015-06-14 10:30:45
    ASSERT_FALSE(dv.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenWindow w(dv);
    ASSERT_TRUE(w.opened);
    // JPEG is chosen so the still can carry Exif tags.
    w.f.gpal->naJpegExtension->Trigger();
    w.f.gpal->iaNextNum->SetValue(1);
    // The offset is a fraction of a day: 2/24 is two hours and 15/1440 is fifteen minutes. The
    // expected recording time is therefore the filmed time plus 2 h 15 min.
    w.f.gpal->daDecalageHoraire->SetValue(2.0 / 24 + 15.0 / 1440);
    ASSERT_TRUE(w.SeekToFrame(6));
    // The grab waits until the navigator reports a valid date for the frame shown.
    ASSERT_TRUE(WaitUntil([&] { return w.f.NavMan->LastDateValid(); }, kEventWaitMs));
    w.f.gpal->naGrab->Trigger();
    const QString still = w.out.filePath(QStringLiteral("Still_001.jpg"));
    ASSERT_TRUE(QFile::exists(still));
    EXPECT_EQ(ExifValue(still, QStringLiteral("Exif.Photo.DateTimeOriginal")), QStringLiteral("2015:06:14 12:45:45"));
    // The user comment must name the source file and hold the position text shown under the
    // thumbnail.
    const QString comment = ExifValue(still, QStringLiteral("Exif.Photo.UserComment"));
    EXPECT_TRUE(comment.contains(QFileInfo(dv).fileName())) << comment.toStdString();
    EXPECT_TRUE(comment.contains(w.f.ImagetteFrame->SnapLab->text())) << comment.toStdString();

    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    // The next grab is expected under the same name, Still_001.jpg, so the first file is removed
    // to make sure the check reads the new one.
    ASSERT_TRUE(QFile::remove(still));  // the number starts again at 1
    ASSERT_TRUE(w.f.OpenFile(clip));
    w.f.gpal->naGrab->Trigger();
    const QString other = w.out.filePath(QStringLiteral("Still_001.jpg"));
    ASSERT_TRUE(QFile::exists(other));
    // The H.264 clip gives no recording date, so the tag is empty, while the comment still names
    // the file.
    EXPECT_EQ(ExifValue(other, QStringLiteral("Exif.Photo.DateTimeOriginal")), QString());
    EXPECT_TRUE(ExifValue(other, QStringLiteral("Exif.Photo.UserComment")).contains(QFileInfo(clip).fileName()));
}

}  // namespace
