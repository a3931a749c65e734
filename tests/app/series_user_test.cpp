// A series of stills stopped by the user in a real X server: the program
// started on a video with a series of one still per frame; once some stills
// are saved, Esc (Abort) or Ctrl+Shift+J (IntervalloBreak) reaches the main
// window. The series ends early, every still saved is whole, and the program
// stays usable (Alt+F4 closes it).
#include "app_support.h"
#include "program_on_x.h"
#include "support/TestMedia.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

QStringList Stills(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

constexpr int kFrames = 750;

class SeriesUser : public ::testing::TestWithParam<const char*> {};

TEST_P(SeriesUser, AKeyStopsTheSeriesAfterWholeStills)
{
    if (const QString missing = MissingProgram({"Xvfb", "xdotool", "ffmpeg"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    // Long enough that the series cannot reach its end before the key,
    // however fast the machine.
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::H264Mp4);
    recipe.name = QStringLiteral("series-keys");
    recipe.frames = kFrames;
    recipe.audioCodecs.clear();
    const QString clip = TestMedia::Video(recipe);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    TXvfb x(QSize(1280, 800), 191);
    ASSERT_TRUE(x.Running()) << "no X server could be started: " << x.Failure().toStdString();

    TProgramOnX program(x);
    const QString out = program.Path(QStringLiteral("stills"));
    ASSERT_TRUE(QDir().mkpath(out));
    // One still per frame.
    ASSERT_TRUE(program.Start({QStringLiteral("/o=") + clip, QStringLiteral("/savfold=") + out,
                               QStringLiteral("/iunit=0"), QStringLiteral("/idelai=1"), QStringLiteral("/si"),
                               QStringLiteral("/inter")}));

    const QString main = program.WaitForWindow(QFileInfo(clip).fileName());
    ASSERT_FALSE(main.isEmpty()) << "the main window shows the video's name";
    ASSERT_TRUE(WaitUntil([&] { return Stills(out).size() >= 5; }, 30000)) << "the series did not start";
    const QString sync = QStringLiteral("--sync");
    const QString clear = QStringLiteral("--clearmodifiers");
    ASSERT_TRUE(x.XDoTool({QStringLiteral("windowfocus"), sync, main, QStringLiteral("key"), clear,
                           QString::fromLatin1(GetParam())}));

    // The series ends: the count stops growing well before the last still.
    qsizetype count = Stills(out).size();
    for (int quiet = 0; quiet < 10 && count < kFrames;) {
        QThread::msleep(200);
        const qsizetype now = Stills(out).size();
        quiet = now == count ? quiet + 1 : 0;
        count = now;
    }
    const QStringList stills = Stills(out);
    EXPECT_GE(stills.size(), 5);
    EXPECT_LT(stills.size(), kFrames) << "the series ran to its end";
    for (const QString& name : stills) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".bmp"))) << name.toStdString();
        const QImage image(QDir(out).filePath(name));
        EXPECT_FALSE(image.isNull()) << name.toStdString() << " is not a whole picture";
    }

    if (!program.CloseWithAltF4(main))
        ADD_FAILURE() << "the program did not close after the series";
}

INSTANTIATE_TEST_SUITE_P(Keys, SeriesUser, ::testing::Values("Escape", "ctrl+shift+j"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Escape" : "CtrlShiftJ"); });

}  // namespace
