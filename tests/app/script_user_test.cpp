// The script page driven as a person would, in a real X server: the program
// started on a video with a macro file that shows the page; F3 in the page,
// F10 (the Options page) in the main window, F4 in the page, Ctrl+S: the
// saved script is the recording.
#include "app_support.h"
#include "program_on_x.h"
#include "support/TestMedia.h"
#include "support/XDisplay.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

QStringList ScriptLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Script files are saved as UTF-8.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(ScriptUser, F3ThenF10InTheMainWindowThenF4RecordsTheOptionsPage)
{
    if (const QString missing = MissingProgram({"Xvfb", "xdotool", "ffmpeg"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TXvfb x(QSize(1280, 800), 190);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();

    // The program beside a portable preferences file, and a macro that shows
    // the script page: run with /exec, it is the page's current script.
    TProgramOnX program(x);
    const QString script = program.Path(QStringLiteral("macro.txt"));
    ASSERT_TRUE(WriteFileBytes(script, "begin\n  setScript(True);\nend.\n"));
    ASSERT_TRUE(program.Start({clip, QStringLiteral("/exec=") + script}));

    const QString page = program.WaitForWindow(QStringLiteral("^Scripts pour "));
    ASSERT_FALSE(page.isEmpty()) << "the macro shows the script page";
    const QString main = program.WaitForWindow(QFileInfo(clip).fileName());
    ASSERT_FALSE(main.isEmpty()) << "the main window shows the video's name";
    // One xdotool run: the keys reach the windows in this order.
    const QString sync = QStringLiteral("--sync");
    const QString clear = QStringLiteral("--clearmodifiers");
    const QString focus = QStringLiteral("windowfocus");
    const QString key = QStringLiteral("key");
    ASSERT_TRUE(x.XDoTool({focus, sync, page, key, clear, QStringLiteral("F3"),  // start recording
                           focus, sync, main, key, clear, QStringLiteral("F10"),  // the Options page
                           focus, sync, page, key, clear, QStringLiteral("F4"),  // stop recording
                           key, clear, QStringLiteral("ctrl+s")}));

    const bool saved = WaitUntil([&] { return ScriptLines(script).value(4) == QStringLiteral("end."); }, kEventWaitMs);
    const QStringList lines = ScriptLines(script);
    EXPECT_TRUE(saved) << lines.join(u'\n').toStdString();
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("//Macro enregistrée le "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" à "))) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList{QString(), QStringLiteral("begin"), QStringLiteral("    setOptions(True);"),
                                          QStringLiteral("end.")}));

    // Alt+F4 closes the program by its ordinary path.
    if (!program.CloseWithAltF4(main))
        ADD_FAILURE() << "the program did not close";
}

}  // namespace
