// The program driven as a person would: started on a frame-marked video in a
// real X server, five frames forward with Ctrl+Right, F5: the still on disk is
// frame 5 and its name carries its position.
#include "app_support.h"
#include "program_on_x.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(WindowUser, FiveFramesForwardThenF5SavesFrameFive)
{
    if (const QString missing = MissingProgram({"Xvfb", "xdotool", "ffmpeg"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);  // frame marks, B-frames
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TXvfb x(QSize(1280, 800), 180);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();

    // The program beside a portable preferences file, as a person unpacks it.
    TProgramOnX program(x);
    const QString stills = program.Path(QStringLiteral("stills"));
    ASSERT_TRUE(QDir().mkpath(stills));
    ASSERT_TRUE(program.Start({clip, QStringLiteral("/savfold=") + stills}));

    const QString window = program.WaitForWindow(QFileInfo(clip).fileName());
    ASSERT_FALSE(window.isEmpty()) << "the window shows the video's name";
    ASSERT_TRUE(x.XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+Right")}));
        QThread::msleep(300);
    }
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("F5")}));
    const QString still = stills + QStringLiteral("/Framelift_0.00.00.05.bmp");
    const bool saved = WaitUntil([&] { return QFile::exists(still); }, kEventWaitMs);
    const QImage shot = x.Shot(program.Path(QStringLiteral("window.png")));
    EXPECT_TRUE(saved) << QDir(stills).entryList(QDir::Files).join(u' ').toStdString();
    if (saved) {
        EXPECT_EQ(ReadFrameMark(QImage(still)), 5);
    }
    // Alt+F4 closes the program by its ordinary path.
    if (!program.CloseWithAltF4(window))
        ADD_FAILURE() << "the program did not close";
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
