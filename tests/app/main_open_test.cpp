// Opening files in the main window: the strips and
// commands follow the streams found, the side files show their indicators,
// sound tracks fill the "Audio" menu and switch without losing the place, a
// new file opened while playing plays, and files that cannot be played are
// refused quietly.
#include "app/MainActions.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// Fixture that gives each test a shown main window at a fixed size. Members are built in
// declaration order, so `home` exists before the form reads any settings, and `registered` calls
// RegisterFrameliftElements before `f` is constructed; the comma expression runs the call and then
// yields true.
struct TWindow {
    ScopedConfigHome home;
    bool registered = (RegisterFrameliftElements(), true);
    TMainForm f;
    TWindow()
    {
        f.resize(1025, 644);
        f.show();
        // Lets the show and the resize be handled before a test reads geometry or visibility; the
        // result is ignored here, unlike in the tests.
        RunPostedEvents();
    }
};

TEST(MainOpen, AudioOnlyFileShowsTheSoundPartsAndNoGrab)
{
    TWindow w;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mkv"));
    QString error;
    // Makes a three-second 440 Hz sine tone encoded as AAC in an MKV file. The file has a sound
    // stream and no video stream; ffmpeg's error text is printed if this fails.
    ASSERT_TRUE(TestMedia::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", song}, &error))
        << error.toStdString();
    EXPECT_TRUE(w.f.OpenFile(song));
    EXPECT_TRUE(w.f.PanelHaut->isVisibleTo(&w.f));
    EXPECT_TRUE(w.f.NavBar->isVisibleTo(&w.f));
    // With no picture there is nothing to grab or copy, so both commands stay disabled, while the
    // mute command and the level gauge are enabled.
    EXPECT_FALSE(w.f.gpal->naGrab->isEnabled());
    EXPECT_FALSE(w.f.gpal->naCopy->isEnabled());
    EXPECT_TRUE(w.f.audman->caMute->isEnabled());
    EXPECT_TRUE(w.f.audman->AudioGauge()->isVisibleTo(&w.f));
    // The label shows only the file name, not the temporary folder's path.
    EXPECT_EQ(w.f.EnCoursLab->text(), QStringLiteral("song.mkv"));
}

TEST(MainOpen, FilesThatCannotBePlayedLeaveTheCommandsOffQuietly)
{
    TWindow w;
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.mp4"));
    const QString garbage = dir.filePath(QStringLiteral("garbage.avi"));
    const QString locked = dir.filePath(QStringLiteral("locked.mkv"));
    // A zero-byte file: the temporary QFile creates it and closes it when it is destroyed at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 100000 bytes of 'x' under an .avi name, so the contents match no container.
        file.write(QByteArray(100000, 'x'));
    }
    ASSERT_TRUE(QFile::copy(TestMedia::Path(TestMedia::Preset::H264Mp4), locked));
    // A playable copy left with only the owner-write permission, so it cannot be opened for
    // reading.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Five inputs: empty, garbage, unreadable, absent, and the folder itself. Each must be refused
    // with grab disabled and the upper panel hidden, while the label still shows the last part of
    // the path.
    for (const QString& path : {empty, garbage, locked, dir.filePath(QStringLiteral("missing.avi")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // If the process can still read the copy, its permissions prove nothing, so that case is
        // skipped.
        if (path == locked && QFile(locked).open(QIODevice::ReadOnly))
            continue;  // root reads anything
        EXPECT_FALSE(w.f.OpenFile(path));
        EXPECT_FALSE(w.f.gpal->naGrab->isEnabled());
        EXPECT_FALSE(w.f.PanelHaut->isVisibleTo(&w.f));
        EXPECT_EQ(w.f.EnCoursLab->text(), QFileInfo(path).fileName()) << "the name is shown";
    }
    // The window still opens a good file afterwards.
    EXPECT_TRUE(w.f.OpenFile(TestMedia::Path(TestMedia::Preset::H264Mp4)));
    // The good file enables grab, which shows the refusals above left no state that blocks a later
    // open.
    EXPECT_TRUE(w.f.gpal->naGrab->isEnabled());
}

TEST(MainOpen, SideFilesShowTheirIndicators)
{
    TWindow w;
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::Path(TestMedia::Preset::VideoOnlyMp4), clip));
    const struct {
        const char* side;
        // A pointer to a member of the form, so each case names which indicator label it checks.
        QLabel* TMainForm::*indicator;
    } cases[] = {
        {"clip.srt", &TMainForm::srtlab},
        {"clip.mp4.modd", &TMainForm::moddlab},
    };
    // Opened before any side file exists, so both indicators start hidden.
    ASSERT_TRUE(w.f.OpenFile(clip));
    for (const auto& c : cases)
        EXPECT_FALSE((w.f.*c.indicator)->isVisibleTo(&w.f)) << c.side;
    QFile(dir.filePath(QStringLiteral("clip.modd"))).open(QIODevice::WriteOnly);  // not beside the full name
    for (const auto& c : cases) {
        // Each side file is created empty and the clip is opened again, so the new file is looked
        // for.
        QFile(dir.filePath(QString::fromLatin1(c.side))).open(QIODevice::WriteOnly);
        ASSERT_TRUE(w.f.OpenFile(clip));
        EXPECT_TRUE((w.f.*c.indicator)->isVisibleTo(&w.f)) << c.side;
    }
}

TEST(MainOpen, TwoSoundTracksFillTheAudioMenuAndSwitchingKeepsThePlace)
{
    TWindow w;
    const QString clip = TestMedia::Path(TestMedia::Preset::TwoAudioTracks);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.f.OpenFile(clip));
    const QList<QAction*> items = w.f.MenuAudio->actions();
    // Expected menu order: index 0 mute, index 1 separator, indexes 2 and 3 the two tracks.
    ASSERT_EQ(items.size(), 4) << "mute, a separator and the two tracks";
    // `caMute` is compared through data() because the member holds a pointer wrapper, not a raw
    // QAction pointer.
    EXPECT_EQ(items[0], w.f.audman->caMute.data());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_TRUE(w.f.MenuAudio->menuAction()->isVisible());
    // Somewhere in the middle, then the second track.
    const std::uint64_t before = w.f.vidman->Sink()->FramesDrawn();
    // The target time is 37 frame durations. The wait needs both the seek to finish and a frame
    // drawn after `before`, so it does not stop on a frame that was already on screen.
    w.f.NavMan->PreciseSeek(37 * w.f.NavMan->FrameDuration);
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->PreciseSeekPending() && w.f.vidman->Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    // The position is recorded before the switch, so it can be compared once the second track is
    // playing.
    const QString place = w.f.NavMan->GetPositionText();
    // Index 3 is the second track.
    items[3]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !w.f.NavMan->PreciseSeekPending(); }, kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(w.f.NavMan->GetPositionText(), place);
    QImage shown;
    ASSERT_TRUE(w.f.vidman->GetCurrentImage(shown));
    // ReadFrameMark reads the number drawn into each test frame; 37 shows the picture is still the
    // frame reached before the track change.
    EXPECT_EQ(ReadFrameMark(shown), 37);
}

TEST(MainOpen, ANewFileOpenedWhilePlayingPlays)
{
    TWindow w;
    const QString first = TestMedia::Path(TestMedia::Preset::H264Mp4);
    const QString second = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(w.f.OpenFile(first));
    // Playback is started before the second file opens. The play command must still be checked
    // afterwards, and more than five new frames drawn within the wait shows the new file really
    // plays.
    w.f.NavMan->caPlay->SetChecked(true);
    ASSERT_TRUE(w.f.OpenFile(second));
    EXPECT_TRUE(w.f.NavMan->caPlay->Checked());
    const int drawn = w.f.vidman->GetFramesDrawn();
    EXPECT_TRUE(WaitUntil([&] { return w.f.vidman->GetFramesDrawn() > drawn + 5; }, kEventWaitMs)) << "it plays";
    w.f.NavMan->caPlay->SetChecked(false);
}

TEST(MainOpen, SubtitleFileBesideTheVideoIsDrawnAndCanBeSwitchedOff)
{
    TWindow w;
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(TestMedia::Path(TestMedia::Preset::VideoOnlyMp4), clip));
    // Writes clip.srt beside the clip with one cue, "Bonjour", from 0 to 1500; an empty result
    // means it could not be written.
    ASSERT_FALSE(TestMedia::SrtBeside(clip, {{0, 1500, QStringLiteral("Bonjour")}}).isEmpty());
    ASSERT_TRUE(w.f.OpenFile(clip));
    EXPECT_TRUE(w.f.srtlab->isVisibleTo(&w.f));
    EXPECT_TRUE(w.f.MenuSousTitres->menuAction()->isVisible());
    EXPECT_TRUE(w.f.MenuSousTitres->actions().contains(w.f.gpal->caSrtSubTitle));
    EXPECT_TRUE(w.f.gpal->caSrtSubTitle->Checked());
    // The subtitle file used is the .srt beside the clip, found from the clip's name.
    EXPECT_EQ(w.f.vidman->SubtitleFileName(), dir.filePath(QStringLiteral("clip.srt")));
    QImage with;
    // First picture, taken while the subtitle is on.
    ASSERT_TRUE(WaitUntil([&] { return w.f.vidman->GetCurrentImage(with); }, kEventWaitMs));
    w.f.gpal->caSrtSubTitle->SetChecked(false);
    EXPECT_TRUE(w.f.vidman->SubtitleFileName().isEmpty());
    QImage without;
    // Switching the subtitle off shows on screen later, so the test waits for a picture different
    // from `with`; an equal frame mark then shows only the overlay changed, not the frame.
    ASSERT_TRUE(WaitUntil([&] { return w.f.vidman->GetCurrentImage(without) && without != with; }, kEventWaitMs))
        << "the subtitle goes";
    EXPECT_EQ(ReadFrameMark(without), ReadFrameMark(with)) << "same frame";
}

}  // namespace
