// The program itself, run as a batch tool: a copy of the built executable in
// a folder of its own beside an empty Framelift.ini (portable mode), driven
// by its command line on the offscreen platform.
#include "app_support.h"
#include "app/MainActions.h"
#include "app/MainForm.h"
#include "platform/UserStore.h"
#include "shell/AppliMan.h"
#include "shell/FichierMan.h"
#include "shell/ScriptForm.h"
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef FRAMELIFT_BIN
#error "FRAMELIFT_BIN must name the built program"
#endif

namespace {

// Longest time a batch run may take before it counts as hanging.
constexpr int kRunTimeoutMs = 10000;

// Each test gets a fresh temporary folder holding its own copy of the program, the preferences
// file beside it and private configuration and runtime folders; RunProgram starts that copy, and
// the tests then read back what it left there.
class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Default member initializers run in declaration order, so these paths can be built from dir_
    // only because dir_ is declared above them.
    QString exe_ = dir_.path() + QStringLiteral("/framelift");
    QString ini_ = dir_.path() + QStringLiteral("/Framelift.ini");
    QString config_ = dir_.path() + QStringLiteral("/config");
    QString runtime_ = dir_.path() + QStringLiteral("/runtime");

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // QFile::copy does not overwrite an existing file, which never matters here since dir_ is
        // new for each test; on failure the message names the build that was to be copied.
        ASSERT_TRUE(QFile::copy(QStringLiteral(FRAMELIFT_BIN), exe_)) << FRAMELIFT_BIN;
        // Adds owner execute to the copy's own permissions so that QProcess can start it, whatever
        // mode the copy came out with.
        ASSERT_TRUE(QFile::setPermissions(exe_, QFile::permissions(exe_) | QFileDevice::ExeOwner));
        // Only an empty file is made; the program fills it when a run quits, and the per-user
        // store test removes it to see the other way of keeping preferences.
        ASSERT_TRUE(WriteFileBytes(ini_, QByteArray()));
        ASSERT_TRUE(QDir().mkpath(config_));
        ASSERT_TRUE(QDir().mkpath(runtime_));
        // Owner-only access, as the XDG base directory specification asks of a runtime folder; the
        // result is not checked.
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }

    // Runs the program with `args` (and `extraEnv` added to its environment);
    // fails when it does not end by itself in time (it is then killed) or does
    // not end normally. `errorOutput` receives what it wrote to standard error.
    void RunProgram(const QStringList& args, const QProcessEnvironment& extraEnv = {},
                    QByteArray* errorOutput = nullptr, QByteArray* standardOutput = nullptr)
    {
        // Fatal assertions and FAIL() inside this helper only return from it; the calling test
        // goes on with the failure already recorded.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program build its windows without any display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        // Inserted last, so a variable in extraEnv replaces the same one from the system or from
        // the three set above.
        env.insert(extraEnv);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(exe_, args);
        ASSERT_TRUE(p.waitForStarted(5000)) << p.errorString().toStdString();
        // A run still going after kRunTimeoutMs is killed and reaped before the failure is
        // reported, so no stray copy keeps the folder busy when QTemporaryDir removes it.
        if (!p.waitForFinished(kRunTimeoutMs)) {
            p.kill();
            p.waitForFinished(5000);
            FAIL() << "framelift " << args.join(u' ').toStdString() << " did not end by itself within "
                   << kRunTimeoutMs << " ms";
        }
        // Standard error is drained once here and kept, since the same bytes feed errorOutput and
        // both assertion messages below.
        const QByteArray errors = p.readAllStandardError();
        if (errorOutput)
            *errorOutput = errors;
        if (standardOutput)
            *standardOutput = p.readAllStandardOutput();
        // A crash fails fatally; a nonzero exit code only fails the check, with the program's
        // standard error as the message.
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
    }
};

TEST_F(ProgramTest, QuitEndsTheProgramAndLeavesThePortablePreferences)
{
    RunProgram({QStringLiteral("/quit")});
    // The checks need a byte order mark, CRLF at the end of every line and an unnamed section
    // holding exactly three names.
    const IniFile ini = IniFile::Read(ini_);
    ASSERT_TRUE(ini.HasBom);
    EXPECT_TRUE(ini.AllLinesEndWithCrLf);
    ASSERT_TRUE(ini.Sections.contains(QString())) << ini.Lines.join(u'|').toStdString();
    // QStringList equality is ordered, so the three names must appear in exactly this order.
    EXPECT_EQ(ini.Names(QString()), (QStringList{"Version", "Dernière Sauvegarde", "ExeName"}));
    EXPECT_EQ(ini.Value(QString(), "Version"), QStringLiteral("Framelift 7.0.4 fr de Borvelsoft"));
    // Both sides are made canonical so that a temporary path reached through a symbolic link still
    // compares equal to the one the program wrote.
    EXPECT_EQ(QFileInfo(ini.Value(QString(), "ExeName")).canonicalFilePath(),
              QFileInfo(exe_).canonicalFilePath());
    EXPECT_TRUE(ini.Lines.contains(QStringLiteral("[MainForm]")));
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "Digits"), QStringLiteral("3"));
    // The private folder defaults to the program's own folder.
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "waLAVFolder"),
              QFileInfo(exe_).canonicalPath() + QLatin1Char('/'));
}

TEST_F(ProgramTest, SwitchesAreSavedAndKeptByTheNextRun)
{
    // /dig=7 sets Digits and +da turns DecalageAvance on; the file written at /quit carries both.
    RunProgram({QStringLiteral("/dig=7"), QStringLiteral("+da"), QStringLiteral("/quit")});
    IniFile ini = IniFile::Read(ini_);
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "Digits"), QStringLiteral("7"));
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "DecalageAvance"), QStringLiteral("True"));

    // A run without the value switch keeps the saved value.
    RunProgram({QStringLiteral("/quit"), QStringLiteral("-da")});
    // -da comes after /quit in the second run and its False still reaches the file, so switches
    // following /quit are applied before the preferences are saved.
    ini = IniFile::Read(ini_);
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "Digits"), QStringLiteral("7"));
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "DecalageAvance"), QStringLiteral("False"));
}

TEST_F(ProgramTest, NamingSwitchesLeaveTheirValuesInThePreferences)
{
    // Each switch shows up under its own key: /root=Vacances as DefaultRacine, /an as
    // ImageAjouter=1, /n=12 as NextNum and /ej as ImageExtension=1.
    RunProgram({QStringLiteral("/root=Vacances"), QStringLiteral("/an"), QStringLiteral("/dig=4"),
                QStringLiteral("/n=12"), QStringLiteral("/ej"), QStringLiteral("/quit")});
    const IniFile ini = IniFile::Read(ini_);
    const QString section = QStringLiteral("MainForm");
    EXPECT_EQ(ini.Value(section, "DefaultRacine"), QStringLiteral("Vacances"));
    EXPECT_EQ(ini.Value(section, "ImageAjouter"), QStringLiteral("1"));
    EXPECT_EQ(ini.Value(section, "Digits"), QStringLiteral("4"));
    EXPECT_EQ(ini.Value(section, "NextNum"), QStringLiteral("12"));
    EXPECT_EQ(ini.Value(section, "ImageExtension"), QStringLiteral("1"));
}

// A batch grab: one JPEG of the first frame, named by the rules, the quality
// kept in the preferences; a forced 4:3 on PAL DV gives 720 x 540.
TEST_F(ProgramTest, BatchGrabWritesOneStillOfTheFirstFrame)
{
    // Per clip, the extra switches and the size the still must have; for PAL DV the 720 x 576
    // frame shown at 4:3 keeps its width and gets 720 × 3 / 4 = 540 lines.
    const struct {
        TestMedia::Preset preset;
        QStringList extra;
        QSize size;
    } cases[] = {
        {TestMedia::Preset::MjpegAvi, {}, QSize(320, 240)},
        {TestMedia::Preset::DvPalAvi, {QStringLiteral("/far=1")}, QSize(720, 540)},
    };
    for (const auto& c : cases) {
        const QString clip = TestMedia::Path(c.preset);
        ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
        SCOPED_TRACE(clip.toStdString());
        // A new output folder for each case, so the file list holds only what this run wrote.
        QTemporaryDir out;
        QStringList args{QStringLiteral("/o=") + clip, QStringLiteral("/savfold=") + out.path(),
                         QStringLiteral("/ej"), QStringLiteral("/qual=90")};
        args << c.extra << QStringLiteral("/g") << QStringLiteral("/quit");
        RunProgram(args);
        const QStringList files = QDir(out.path()).entryList(QDir::Files);
        ASSERT_EQ(files, QStringList{QStringLiteral("Framelift_0.00.00.00.jpg")});
        const QImage still(out.filePath(files.first()));
        EXPECT_EQ(still.size(), c.size);
        EXPECT_EQ(ReadFrameMark(still), 0);
        EXPECT_EQ(IniFile::Read(ini_).Value(QStringLiteral("MainForm"), "JpegCompressionQuality"), QStringLiteral("90"));
    }
}

// With nothing stored yet the program asks at closing where to keep the
// preferences; a batch has nobody to ask: it keeps them in the per-user
// store, says so, and the next run finds them there.
TEST_F(ProgramTest, ABatchWithNothingStoredKeepsItsSettingsWithoutAsking)
{
    // Without the portable file the program starts with no stored preferences at all.
    ASSERT_TRUE(QFile::remove(ini_));
    QByteArray errors;
    RunProgram({QStringLiteral("/dig=5"), QStringLiteral("/quit")}, {}, &errors);
    // The word Normal is looked for in the notice the program writes on standard error when it
    // picks the per-user store by itself.
    EXPECT_TRUE(errors.contains("Normal")) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ini_));

    // The per-user store lives under the private XDG_CONFIG_HOME that every run is given.
    const QString storePath = config_ + QStringLiteral("/framelift/registry.dat");
    const QString key = QStringLiteral("Software\\Borvelsoft\\Framelift\\MainForm");
    // Each reading unloads the path and opens it again so that it follows the run just ended; a
    // missing value yields an empty array, which the assertion below counts as absent.
    auto digitsStored = [&] {
        TUserStore::Unload(storePath);
        TRegValue value;
        return TUserStore::Open(storePath)->QueryValue(key, QStringLiteral("Digits"), value) ? value.Data
                                                                                             : QByteArray();
    };
    const QByteArray first = digitsStored();
    ASSERT_FALSE(first.isEmpty()) << "no Digits under " << key.toStdString();

    // The next batch finds the store: no question, the value stays.
    RunProgram({QStringLiteral("/dig=6"), QStringLiteral("/quit")}, {}, &errors);
    // errors is overwritten by this run; no Normal in it shows the store was found and no notice
    // given.
    EXPECT_FALSE(errors.contains("Normal")) << errors.toStdString();
    const QByteArray second = digitsStored();
    EXPECT_NE(second, first);
    RunProgram({QStringLiteral("/dig=5"), QStringLiteral("/quit")});
    // Setting 5 again gives back the very bytes of the first run, so the stored form depends only
    // on the value.
    EXPECT_EQ(digitsStored(), first);
}

// A macro recorded on the script page while the user changes settings, saved,
// then replayed by a fresh start of the program with /exec: the settings
// land in the preferences as the user made them.
TEST_F(ProgramTest, AMacroRecordedOnTheScriptPageReplaysOnAFreshStart)
{
    // Kept in dir_ so that the later batch run can read it after the in-process form is gone.
    const QString macro = dir_.filePath(QStringLiteral("recorded.txt"));
    {
        // The in-process form lives only in this block and is destroyed before the program copy is
        // started on the saved macro.
        ScopedConfigHome home;
        RegisterFrameliftElements();
        TMainForm f;
        f.show();
        ASSERT_TRUE(RunPostedEvents());
        TScriptForm* page = f.am->ScriptForm();
        ASSERT_NE(page, nullptr);
        // Only the changes made between start and stop are recorded: the digits, the advance
        // switch and the root name.
        page->naStartMacro->Trigger();
        f.gpal->iaDigits->SetValue(6);
        f.gpal->caDecalageAvance->SetChecked(true);
        f.gpal->waDefaultRacine->SetValue(QStringLiteral("Vacances"));
        page->naStopMacro->Trigger();
        // Setting the save-as value writes the file, as the existence check right after shows.
        page->ficman_script->waSaveFileAs->SetValue(macro);
        ASSERT_TRUE(QFileInfo::exists(macro));
    }
    QByteArray errors;
    RunProgram({QStringLiteral("/exec=") + macro, QStringLiteral("/quit")}, {}, &errors);
    // ### marks an error reported while the macro runs, as in the runtime error case further down.
    EXPECT_FALSE(errors.contains("###")) << errors.toStdString();
    const IniFile ini = IniFile::Read(ini_);
    const QString section = QStringLiteral("MainForm");
    EXPECT_EQ(ini.Value(section, "Digits"), QStringLiteral("6"));
    EXPECT_EQ(ini.Value(section, "DecalageAvance"), QStringLiteral("True"));
    EXPECT_EQ(ini.Value(section, "DefaultRacine"), QStringLiteral("Vacances"));
}

TEST_F(ProgramTest, ExecRunsAMacroFileAsABatchAndQuits)
{
    const QString batch = dir_.filePath(QStringLiteral("batch.pas"));
    // Written as UTF-8 because of the accented text; i is 3 after the loop, so Digits ends at 3 +
    // 4 = 7 and WriteLn prints réglé 3.
    ASSERT_TRUE(WriteFileBytes(batch, QStringLiteral("var i: Integer;\n"
                                                     "begin\n"
                                                     "  for i := 1 to 3 do Digits(i + 4);\n"
                                                     "  setDecalageAvance(True);\n"
                                                     "  WriteLn('réglé ', i);\n"
                                                     "  showmessage('fini');\n"
                                                     "end.").toUtf8()));
    QByteArray errors;
    QByteArray output;
    RunProgram({QStringLiteral("/exec=") + batch, QStringLiteral("/quit")}, {}, &errors, &output);
    const IniFile ini = IniFile::Read(ini_);
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "Digits"), QStringLiteral("7"));
    EXPECT_EQ(ini.Value(QStringLiteral("MainForm"), "DecalageAvance"), QStringLiteral("True"));
    // In a batch, WriteLn and showmessage both land on standard output, each ending with a
    // newline.
    EXPECT_TRUE(output.contains(QStringLiteral("réglé 3\nfini\n").toUtf8())) << output.toStdString();
    EXPECT_FALSE(errors.contains("###")) << errors.toStdString();
}

TEST_F(ProgramTest, ExecReportsErrorsOnStandardErrorAndStillQuits)
{
    struct TCase {
        const char* macro;
        const char* error;
    };
    const TCase cases[] = {
        {"begin\n  Digits(5);\n  Digits('x');\nend.", "[Erreur] (3:10): Types incompatibles"},
        {"var z: Integer;\nbegin\n  Digits(6);\n  Digits(1 div z);\nend.",
         "### Erreur pendant l'exécution: Division par zéro (ligne 4)"},
    };
    for (const TCase& c : cases) {
        const QString batch = dir_.filePath(QStringLiteral("bad.pas"));
        ASSERT_TRUE(WriteFileBytes(batch, QByteArray(c.macro)));
        QByteArray errors;
        RunProgram({QStringLiteral("/exec=") + batch, QStringLiteral("/quit")}, {}, &errors);
        EXPECT_TRUE(QString::fromUtf8(errors).contains(QString::fromUtf8(c.error))) << errors.toStdString();
    }
    // What the second macro set before its error is kept and saved.
    EXPECT_EQ(IniFile::Read(ini_).Value(QStringLiteral("MainForm"), "Digits"), QStringLiteral("6"));
}

// A macro run as a batch goes through the videos of a folder: each opened,
// moved to one second, grabbed; one still per video, each the exact frame.
TEST_F(ProgramTest, ExecLoopsOverTheVideosOfAFolder)
{
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);  // 25 fps, frame marks
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir videos;
    QTemporaryDir out;
    // Three copies of one clip; QDir::Name sorting later lists their stills alpha, beta, gamma.
    for (const char* name : {"alpha.mp4", "beta.mp4", "gamma.mp4"})
        ASSERT_TRUE(QFile::copy(clip, videos.filePath(QString::fromLatin1(name))));
    const QString batch = dir_.filePath(QStringLiteral("stills.pas"));
    ASSERT_TRUE(WriteFileBytes(batch, QStringLiteral("var f: widestring; n: Integer;\n"
                                                     "begin\n"
                                                     "  DossierSave('%1');\n"
                                                     "  NomFichierImage(1);\n"
                                                     "  n := 0;\n"
                                                     "  f := findfirst('%2', '*.mp4');\n"
                                                     "  while f <> '' do begin\n"
                                                     "    OpenFile(f);\n"
                                                     "    Position('0:00:01:00');\n"
                                                     "    Grab;\n"
                                                     "    Inc(n);\n"
                                                     "    f := findnext;\n"
                                                     "  end;\n"
                                                     "  findclose;\n"
                                                     "  WriteLn(n, ' videos');\n"
                                                     "end.")
                                          .arg(out.path(), videos.path())
                                          .toUtf8()));
    QByteArray errors;
    QByteArray output;
    RunProgram({QStringLiteral("/exec=") + batch, QStringLiteral("/quit")}, {}, &errors, &output);
    EXPECT_TRUE(output.contains("3 videos")) << output.toStdString() << errors.toStdString();
    const QStringList stills = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(stills, (QStringList{"alpha_0.00.01.00.bmp", "beta_0.00.01.00.bmp", "gamma_0.00.01.00.bmp"}));
    for (const QString& still : stills)
        EXPECT_EQ(ReadFrameMark(QImage(out.filePath(still))), 25) << still.toStdString();
}

// An intervallometer series started from the command line runs to its end
// before the next switch: a working batch command.
TEST_F(ProgramTest, SeriesFromTheCommandLineRunsToItsEnd)
{
    const QString clip = TestMedia::Path(TestMedia::Preset::H264Mp4);  // 6 s at 25 fps
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir out;
    RunProgram({QStringLiteral("/o=") + clip, QStringLiteral("/savfold=") + out.path(), QStringLiteral("/idelai=1"),
                QStringLiteral("/iunit=1"), QStringLiteral("+si"), QStringLiteral("/inter"), QStringLiteral("/quit")});
    const QStringList stills = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    // /iunit=1 with /idelai=1 spaces the stills one second apart: 0 to 5 s in a 6 s clip gives 6
    // stills marked 0, 25 … 125, and their position names sort in time order.
    ASSERT_EQ(stills.size(), 6) << stills.join(u' ').toStdString();
    for (int i = 0; i < stills.size(); ++i)
        EXPECT_EQ(ReadFrameMark(QImage(out.filePath(stills[i]))), i * 25) << stills[i].toStdString();
}

TEST_F(ProgramTest, OurStreamElementsAreRegisteredAtStart)
{
    // GStreamer logs each plugin registered in the process.
    QProcessEnvironment env;
    // Level 5 of the plugin-loading category logs each registration on standard error; only the
    // last 2000 bytes are shown on failure.
    env.insert(QStringLiteral("GST_DEBUG"), QStringLiteral("GST_PLUGIN_LOADING:5"));
    env.insert(QStringLiteral("GST_DEBUG_NO_COLOR"), QStringLiteral("1"));
    QByteArray errors;
    RunProgram({QStringLiteral("/quit")}, env, &errors);
    EXPECT_TRUE(errors.contains("registered static plugin \"framelift\"")) << errors.right(2000).toStdString();
}

}  // namespace
