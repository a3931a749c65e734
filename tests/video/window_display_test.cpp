// The video in a real window on an X display of its own (Xvfb), driven with
// real keys typed into the focused window (xdotool through the X test
// extension, as a keyboard does) and looked at in screenshots (ffmpeg
// x11grab): the
// picture plays inside its border with the overlay over it, and the flip key
// mirrors it. Set FRAMELIFT_KEEP_SHOTS to a folder to keep the screenshots.
#include "base/FormatDescriptions.h"
#include "support/EventLoop.h"
#include "support/XDisplay.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_print.h"

#ifndef FRAMELIFT_VIDEO_WINDOW
#error "FRAMELIFT_VIDEO_WINDOW must name the built video window"
#endif

namespace {

// Used for the X display, the on-screen check of the picture and the expected full-screen
// rectangle.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// The video window, with what it reports on its output.
class TVideoWindow {
public:
    // Starts the window program in the Xvfb environment, waiting up to 30 s for it to start.
    TVideoWindow(const TXvfb& x, const QStringList& args)
    {
        process_.setProcessEnvironment(x.Environment());
        process_.start(QStringLiteral(FRAMELIFT_VIDEO_WINDOW), args);
        process_.waitForStarted(30000);
    }
    // The process is killed and awaited so it does not outlive the test.
    ~TVideoWindow()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    // Reads the reports that arrived; the picture's rectangle and the frames drawn.
    void Read()
    {
        // Output can end in the middle of a line, so the unfinished tail stays in the buffer until
        // its newline arrives. "rect 10 20 640 480" sets Picture to QRect(10, 20, 640, 480),
        // "frames 12" sets Frames to 12, and any other line is dropped.
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = buffer_.left(end).split(' ');
            buffer_.remove(0, end + 1);
            if (words.size() == 5 && words[0] == "rect")
                Picture = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
            else if (words.size() == 2 && words[0] == "frames")
                Frames = words[1].toInt();
        }
    }
    bool Alive() const { return process_.state() != QProcess::NotRunning; }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

    // Empty until the first "rect" report; Frames holds the latest count.
    QRect Picture;
    int Frames = 0;

private:
    QProcess process_;
    QByteArray buffer_;
};

// Pixels of `image` inside `r` close to pure yellow (the overlay's colour).
int YellowPixels(const QImage& image, const QRect& r)
{
    int n = 0;
    // The bounds are inclusive, since QRect's bottom() and right() are the last row and column.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) < 40;
        }
    return n;
}

TEST(VideoWindow, PlaysInItsBorderWithTheOverlayAndTheFlipKeyMirrorsIt)
{
    if (const QString missing = MissingProgram({"Xvfb", "xdotool", "ffmpeg"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TXvfb x(QSize(kScreenWidth, kScreenHeight), 140);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("FRAMELIFT_KEEP_SHOTS");
    const QString shots = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(shots);

    // The pattern "%S" makes the overlay line the position text.
    TVideoWindow window(x, {file, QStringLiteral("%S")});
    // Ends once more than 10 frames are drawn and a rectangle is known, or as soon as the program
    // has exited; the next assertion then shows its errors.
    ASSERT_TRUE(WaitUntil(
        [&] {
            window.Read();
            return (window.Frames > 10 && !window.Picture.isEmpty()) || !window.Alive();
        },
        kEventWaitMs))
        << "the window plays";
    ASSERT_TRUE(window.Alive()) << window.Errors().toStdString();
    const QRect picture = window.Picture;
    // The picture must lie on the screen so that copies of it from screenshots hold real pixels.
    ASSERT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(picture));

    const QImage shot = x.Shot(shots + QStringLiteral("/playing.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(ReadFrameMark(shot.copy(picture)), 0) << "a frame of the file inside the picture rectangle";
    // Four pixels left of the picture, at its middle height, lies the border.
    EXPECT_EQ(shot.pixel(picture.left() - 4, picture.center().y()), qRgb(0xC0, 0xC0, 0xC0)) << "the silver border";
    // The overlay is looked for in the lowest quarter; the top eighth, where the frame mark is,
    // must have no yellow.
    const QRect lower(picture.left(), picture.top() + picture.height() * 3 / 4, picture.width(),
                      picture.height() / 4);
    EXPECT_GT(YellowPixels(shot, lower), 200) << "the overlay's text over the picture";
    EXPECT_EQ(YellowPixels(shot, QRect(picture.left(), picture.top(), picture.width(), picture.height() / 8)), 0)
        << "nothing over the frame mark";

    // Ctrl+Alt+H, typed on the window: the picture is mirrored.
    QByteArray id;
    // `--sync` waits until the window exists; the first output line is its id.
    ASSERT_TRUE(x.XDoTool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("Framelift video")},
                          &id));
    const QString win = QString::fromLatin1(id.split('\n').first());
    ASSERT_TRUE(x.XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), win}));
    // `--clearmodifiers` keeps modifiers already held from mixing into the typed keys.
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                           QStringLiteral("ctrl+alt+h")}));
    QImage flipped;
    EXPECT_TRUE(WaitUntil(
        [&] {
            flipped = x.Shot(shots + QStringLiteral("/flipped.png"));
            // The mark reads only after mirroring the grab back, which shows the picture itself is
            // mirrored.
            return !flipped.isNull() && ReadFrameMark(flipped.copy(picture).mirrored(true, false)) >= 0;
        },
        kEventWaitMs))
        << "the mark reads from right to left";
    EXPECT_GT(YellowPixels(flipped, lower), 200) << "the overlay stays readable, unflipped";

    // Alt+Entrée: full screen on the plate, the picture as large as the
    // screen allows inside its border; Alt+Entrée again on the plate: back.
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                           QStringLiteral("ctrl+alt+h")}));
    // The second press undoes the mirror: the mark reads directly again.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QImage shot = x.Shot(shots + QStringLiteral("/unflipped.png"));
            return !shot.isNull() && ReadFrameMark(shot.copy(picture)) >= 0;
        },
        kEventWaitMs))
        << "the same key again: not mirrored";
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                           QStringLiteral("alt+Return")}));
    // The expected full-screen rectangle comes from the same fitting helper, for a 4:3 picture on
    // the whole screen.
    const QRect full = FitAspectRect(4, 3, QRect(0, 0, kScreenWidth, kScreenHeight), 8, true);
    QImage fullShot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            window.Read();
            fullShot = x.Shot(shots + QStringLiteral("/fullscreen.png"));
            return window.Picture == full && !fullShot.isNull() && ReadFrameMark(fullShot.copy(full)) >= 0;
        },
        kEventWaitMs))
        << "the picture fills the screen";
    EXPECT_EQ(fullShot.pixel(full.left() - 4, full.center().y()), qRgb(0xC0, 0xC0, 0xC0)) << "the border";
    // The corner at (2, 2) is outside the picture and its border, so it shows the plate.
    EXPECT_EQ(fullShot.pixel(2, 2), qRgb(0, 0, 0)) << "the plate's background";
    QByteArray plate;
    // The anchored pattern matches only a window named exactly "Framelift", not the player's
    // window.
    ASSERT_TRUE(x.XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Framelift$")},
                          &plate));
    const QString plateId = QString::fromLatin1(plate.split('\n').first());
    ASSERT_TRUE(x.XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), plateId}));
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+Return")}));
    // Alt+Return typed on the plate must bring the picture back to its windowed rectangle.
    EXPECT_TRUE(WaitUntil(
        [&] {
            window.Read();
            return window.Picture == picture;
        },
        kEventWaitMs))
        << "back in the window";
}

}  // namespace
