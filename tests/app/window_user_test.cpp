// The program driven as a person would: started on a frame-marked video in a
// real X server, five frames forward with Ctrl+Right, F5: the still on disk is
// frame 5 and its name carries its position.
#include "app_support.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(WindowUser, FiveFramesForwardThenF5SavesFrameFive)
{
    for (const char* program : {"Xvfb", "xdotool", "ffmpeg"})
        if (!HaveProgram(program))
            GTEST_SKIP() << program << " is not installed";
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);  // frame marks, B-frames
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TXvfb x(QSize(1280, 800), 180);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();

    // The program beside a portable preferences file, as a person unpacks it.
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("framelift"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FRAMELIFT_BIN), exe));
    ASSERT_TRUE(QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner));
    ASSERT_TRUE(WriteFileBytes(dir.filePath(QStringLiteral("Framelift.ini")), QByteArray()));
    const QString stills = dir.filePath(QStringLiteral("stills"));
    ASSERT_TRUE(QDir().mkpath(stills));
    QProcess program;
    QProcessEnvironment env = x.Environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("FRAMELIFT_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(exe, {clip, QStringLiteral("/savfold=") + stills});
    ASSERT_TRUE(program.waitForStarted(10000));

    QByteArray id;
    ASSERT_TRUE(x.XDoTool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QFileInfo(clip).fileName()},
                          &id))
        << "the window shows the video's name";
    const QString window = QString::fromLatin1(id.split('\n').first());
    ASSERT_TRUE(x.XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+Right")}));
        QThread::msleep(300);
    }
    ASSERT_TRUE(x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("F5")}));
    const QString still = stills + QStringLiteral("/Framelift_0.00.00.05.bmp");
    const bool saved = WaitUntil([&] { return QFile::exists(still); }, kEventWaitMs);
    const QImage shot = x.Shot(dir.filePath(QStringLiteral("window.png")));
    EXPECT_TRUE(saved) << QDir(stills).entryList(QDir::Files).join(u' ').toStdString();
    if (saved) {
        EXPECT_EQ(ReadFrameMark(QImage(still)), 5);
    }
    // Alt+F4 closes the program by its ordinary path.
    x.XDoTool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished(5000);
        ADD_FAILURE() << "the program did not close";
    }
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
