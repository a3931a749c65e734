// The main window as the program runs it, on the offscreen platform: the
// preferences loaded in the program's order when it is shown, the command
// line carried out once after that, the storage-mode question and the save
// through the window's real close.
#include "app_support.h"
#include "app/IncrustFrame.h"
#include "app/MainForm.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"
#include "shell/FichierMan.h"
#include "video/VideoMan.h"
#include "platform/ExePath.h"
#include "prefs/BorvelPreferences.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Used both as the ini section that holds the window's entries and as the window's object name,
// which the caption test checks.
const QString kMainForm = QStringLiteral("MainForm");

// One run of the program: the main window with its preferences pointed at
// the test's program folder, the storage-mode question answered by the test.
struct Session {
    // Each caption handed to AskMode, in call order. Tests count these to tell how many times the
    // storage-mode question was put.
    QStringList Questions;
    // What the question returns. std::nullopt stands for the question closed without a choice.
    // Tests may change it between two closes, because the callback reads this member each time it
    // is called.
    std::optional<TSavePreferences> Answer;
    // Held by pointer so the form can be built in the initialiser list and then configured in the
    // constructor body before Start shows it. The form dies with the Session.
    std::unique_ptr<TMainForm> Form;

    Session(const QString& exeFolder, const QStringList& args,
            std::optional<TSavePreferences> answer = std::nullopt)
        : Answer(answer), Form(std::make_unique<TMainForm>())
    {
        // Points the preferences at the test's temporary program folder, so a portable save lands
        // in the fixture's ini path rather than beside the test binary.
        Form->gp->SetExeFolder(exeFolder);
        // Captures this, so a Session must stay where it was built; a copy would leave the
        // callback writing into the original's Questions and reading its Answer.
        Form->gp->AskMode = [this](const QString& caption) {
            Questions.append(caption);
            return Answer;
        };
        // The first element stands in the place of the program name, as argv[0] would, so the
        // parser sees `args` as the switches that follow it.
        Form->am->SwitchParser()->SetArguments(QStringList{QStringLiteral("framelift")} + args);
    }

    // Shows the window and waits until the command line was carried out.
    bool Start()
    {
        Form->show();
        // Gives up after 5000 ms and returns false, which callers turn into a failed assertion.
        return WaitUntil([this] { return Form->am->SwitchParser()->CommandLineProcessed(); }, 5000);
    }
    // QWidget::close returns false when the close was refused; here that happens when the
    // storage-mode question gets no answer.
    bool Close() { return Form->close(); }
};

class MainFormTest : public ::testing::Test {
protected:
    // A member declared first is built first and destroyed last, so it brackets every Session a
    // test creates.
    ScopedConfigHome home_;
    QTemporaryDir exeDir_;
    // Built from exeDir_, which is why exeDir_ must stay declared above it; members initialise in
    // declaration order.
    QString iniPath_ = exeDir_.path() + QStringLiteral("/Framelift.ini");

    // Reads the file afresh on each call, so it reflects the save made by the latest Run.
    IniFile Ini() const { return IniFile::Read(iniPath_); }

    // A whole run: start with `args`, let `during` look at the running
    // window, close it; returns whether the close went through.
    bool Run(const QStringList& args, const std::function<void(TMainForm&)>& during = {},
             std::optional<TSavePreferences> answer = spPortable)
    {
        // The default answer spPortable makes every Run end with the ini written beside the
        // program folder.
        Session s(exeDir_.path(), args, answer);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void on failure, and this
        // function returns bool.
        EXPECT_TRUE(s.Start());
        if (during)
            during(*s.Form);
        // The Session and its form are destroyed as this returns, so `during` is the only chance
        // to inspect the live window.
        return s.Close();
    }

    // Writes an ini file holding the root entries and the given "MainForm"
    // entries, as a previous run would have left it.
    void StoreMainForm(const QStringList& entries)
    {
        // The root section "[]" with its version entry, a blank separator, then the section header
        // the given entries fall under.
        QStringList lines{QStringLiteral("[]"),
                          QStringLiteral("Version=Framelift 7.0.4 fr de Borvelsoft"),
                          QStringLiteral(""), QStringLiteral("[MainForm]")};
        lines += entries;
        // ASSERT is allowed here because this helper returns void; a failed write stops the
        // calling test.
        ASSERT_TRUE(WriteFileBytes(iniPath_, IniBytes(lines)));
    }
};

// ---------------------------------------------------------------------------
// Storage modes through the window's close

TEST_F(MainFormTest, FirstStartAsksAtExitAndARefusalKeepsTheWindowOpen)
{
    // No answer configured, so any question put at close is refused.
    Session s(exeDir_.path(), {}, std::nullopt);
    ASSERT_TRUE(s.Start());
    // Nothing is stored yet, so no storage mode is known.
    EXPECT_EQ(s.Form->gp->Mode(), spNone);
    // Nothing stored: every action holds its default.
    EXPECT_EQ(s.Form->gpal->iaDigits->Value(), 3);
    EXPECT_EQ(s.Form->gpal->waDefaultRacine->Value(), QStringLiteral("Framelift"));
    EXPECT_TRUE(s.Form->gpal->baUsePrivateFilters->Value());
    // Starting never asks; the question only comes with the first close.
    EXPECT_TRUE(s.Questions.isEmpty());

    // The question closed without an answer: the window stays open.
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(s.Form->isVisible());
    EXPECT_EQ(s.Questions, QStringList{QStringLiteral("Enregistrement des préférences de Framelift")});
    // A refused question writes nothing.
    EXPECT_FALSE(QFileInfo::exists(iniPath_));

    // Asked again at the next attempt; "Portable" saves beside the program.
    s.Answer = spPortable;
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.Form->isVisible());
    // One question per close attempt: the refused one and this one.
    EXPECT_EQ(s.Questions.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(iniPath_));
}

TEST_F(MainFormTest, PortableWritesTheRootEntriesAndTheActionsInTheirOrder)
{
    ASSERT_TRUE(Run({}));
    const IniFile ini = Ini();
    // The saved file starts with a byte-order mark and ends every line with CR LF; both are
    // checked as written, not as read back.
    ASSERT_TRUE(ini.HasBom);
    EXPECT_TRUE(ini.AllLinesEndWithCrLf);

    // The root section with the three version entries.
    ASSERT_TRUE(ini.Sections.contains(QString()));
    EXPECT_EQ(ini.Names(QString()),
              (QStringList{"Version", "Dernière Sauvegarde", "ExeName"}));
    EXPECT_EQ(ini.Value(QString(), "Version"), QStringLiteral("Framelift 7.0.4 fr de Borvelsoft"));
    // Two digits, a non-digit separator, two digits, a separator, four digits, a space, then three
    // two-digit groups. \D accepts any separator, so locale-specific punctuation still matches.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\D\\d\\d\\D\\d{4} \\d\\d\\D\\d\\d\\D\\d\\d$"))
                    .match(ini.Value(QString(), QStringLiteral("Dernière Sauvegarde")))
                    .hasMatch())
        << ini.Value(QString(), QStringLiteral("Dernière Sauvegarde")).toStdString();
    // The path of the running executable, not the temporary folder the preferences were pointed
    // at.
    EXPECT_EQ(ini.Value(QString(), "ExeName"), ExeFilePath());

    // Every persisted value of the main list in list order (commands store
    // nothing; IntervalloShow and ImageParentFolder are not persisted), then
    // those of the navigation, audio and video managers, then the
    // application manager's values, saved last.
    const QStringList mainList{"DecalageAvance", "DecalageHoraire", "LeftFrame", "ConfirmerImage",
                               "ImageDeinterlacer", "SauverQuandClic", "Digits", "ImageExtension",
                               "JpegCompressionQuality", "ImageAjouter", "PanneauActif",
                               "IntervalloDelai", "IntervalloUnit", "ForcerAspectRatio", "DossierSave",
                               "NomFichierImage", "LimiterLongueur", "RacineLength", "DefaultRacine",
                               "NextNum", "RAZWhenOpenFile", "InsertPerso1", "InsertPerso2",
                               "FormatDatecode1", "FormatDatecode2", "Sliders", "IncrustPattern1",
                               "IncrustPattern2", "InsertAutoSize", "VideoLeft", "waLAVFolder",
                               "InsertFontName", "UsePrivateFilters", "InsertFontColor",
                               "InsertFontSize", "ConserverScript", "DossierScripts", "IncrustBold",
                               "IncrustItalic", "IncrustUnderline", "IncrustStrikeOut", "InsertMode",
                               "MaxSynchro", "SrtSubtitle"};
    const QStringList all = ini.Names(kMainForm);
    // The file manager's values come first.
    EXPECT_EQ(all.mid(0, 3), (QStringList{"OpenFile", "CurrentFileName", "OpenLastFile"}));
    // Drops the file manager's leading entries. indexOf gives -1 if DecalageAvance is absent, and
    // mid(-1) then returns the whole list, so the comparison below still reports the mismatch.
    const QStringList names = all.mid(all.indexOf(QStringLiteral("DecalageAvance")));
    // At least the main-list entries plus one manager value plus the final ScriptFolder. For 44
    // main entries that means 46 names or more.
    ASSERT_GT(names.size(), mainList.size() + 1);
    EXPECT_EQ(names.mid(0, mainList.size()), mainList);
    EXPECT_EQ(names.last(), QStringLiteral("ScriptFolder"));
    // What lies between the main list and the final ScriptFolder. With 55 names, mid(44, 10) keeps
    // the ten manager values.
    const QStringList managers = names.mid(mainList.size(), names.size() - mainList.size() - 1);
    // The navigation manager's, then the audio manager's, then the video manager's.
    const qsizetype seek = managers.indexOf(QStringLiteral("SeekPrecision"));
    const qsizetype volume = managers.indexOf(QStringLiteral("Volume"));
    const qsizetype textOn = managers.indexOf(QStringLiteral("InsertTextOn"));
    // indexOf yields -1 for a missing name. Once seek >= 0 holds, each strict comparison that
    // follows also proves the later name exists.
    EXPECT_GE(seek, 0) << managers.join(u' ').toStdString();
    EXPECT_GT(volume, seek) << managers.join(u' ').toStdString();
    EXPECT_GT(textOn, volume) << managers.join(u' ').toStdString();
    const struct {
        const char* name;
        QString value;
    } expected[] = {
        {"DecalageAvance", "False"},
        {"DecalageHoraire", "0"},
        {"ConfirmerImage", "True"},
        {"Digits", "3"},
        {"JpegCompressionQuality", "50"},
        {"RacineLength", "8"},
        {"DefaultRacine", "Framelift"},
        {"NextNum", "1"},
        {"InsertPerso1", "Framelift"},
        {"InsertPerso2", TMainActionList::DefaultPerso2},
        {"FormatDatecode1", "ddddd"},
        {"FormatDatecode2", "tt"},
        // The stored mode (Timestamp) rewrites the patterns when it is applied on load.
        {"IncrustPattern1", "%S"},
        {"IncrustPattern2", ""},
        {"InsertMode", "0"},
        {"waLAVFolder", ExeFolderPath()},
        {"DossierSave", TMainActionList::DefaultPicturesFolder()},
        {"InsertFontName", ""},
        {"InsertFontColor", "0"},
        {"MaxSynchro", "80"},
        {"SrtSubtitle", "True"},
        {"ConserverScript", "False"},
        {"ScriptFolder", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
    };
    // Each row is checked separately, so one wrong value does not hide the others.
    for (const auto& e : expected)
        EXPECT_EQ(ini.Value(kMainForm, e.name), e.value) << e.name;
    // A containment check, because the default text's full value comes from TMainActionList and is
    // compared above.
    EXPECT_TRUE(ini.Value(kMainForm, "InsertPerso2").contains(QStringLiteral("Borvelsoft")));

    // The window rectangle in its own sub-section.
    EXPECT_EQ(ini.Names(QStringLiteral("MainForm\\FormSave")),
              (QStringList{"Left", "Top", "Right", "Bottom"}));
}

TEST_F(MainFormTest, NormalKeepsThePreferencesInThePerUserStore)
{
    // The per-user store takes /dig=6, and no ini appears in the program folder.
    ASSERT_TRUE(Run({QStringLiteral("/dig=6")}, {}, spRegistre));
    EXPECT_FALSE(QFileInfo::exists(iniPath_));

    // With no answer available, a close can only succeed if the start recalled the mode. The empty
    // Questions list below proves it was never asked.
    Session s(exeDir_.path(), {}, std::nullopt);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.Form->gp->Mode(), spRegistre);
    EXPECT_EQ(s.Form->gpal->iaDigits->Value(), 6);
    EXPECT_TRUE(s.Close());
    EXPECT_TRUE(s.Questions.isEmpty());
}

// ---------------------------------------------------------------------------
// Command line after the preferences

TEST_F(MainFormTest, SwitchesOverrideStoredValuesAndStayAfterTheNextStart)
{
    // The first start has no stored mode, so Run's spPortable answer creates the ini with the
    // defaults.
    ASSERT_TRUE(Run({}));  // first start: defaults saved, portable
    ASSERT_EQ(Ini().Value(kMainForm, "Digits"), QStringLiteral("3"));

    // Each run starts from what the previous one saved, so the rows must run in this order. For
    // example, "/dig=abc" leaves avance true from the row before and gives Digits -1.
    const struct {
        QStringList args;
        int digits;
        bool avance;
    } runs[] = {
        {{"/dig=5", "+da"}, 5, true},  // switches override the stored values
        {{}, 5, true},                  // still in effect without them
        {{"-da"}, 5, false},
        {{"/da", "/DIG=9"}, 9, true},   // "/" toggles; names ignore case
        {{"da", "dig=1"}, 9, true},     // no prefix: ignored
        {{"/dig=abc"}, -1, true},       // unreadable integer
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args.join(u' ').toStdString());
        // Copied out inside `during`, because the form no longer exists once Run returns.
        int digitsSeen = 0;
        bool avanceSeen = false;
        ASSERT_TRUE(Run(r.args, [&](TMainForm& f) {
            digitsSeen = f.gpal->iaDigits->Value();
            avanceSeen = f.gpal->caDecalageAvance->Checked();
        }));
        EXPECT_EQ(digitsSeen, r.digits);
        EXPECT_EQ(avanceSeen, r.avance);
        const IniFile ini = Ini();
        // Also covers the -1 row, whose stored text is "-1".
        EXPECT_EQ(ini.Value(kMainForm, "Digits"), QString::number(r.digits));
        EXPECT_EQ(ini.Value(kMainForm, "DecalageAvance"),
                  r.avance ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

TEST_F(MainFormTest, CommandLineRunsOnceAfterTheValuesWereLoadedAndApplied)
{
    // Digits and NextNum are both stored, so each is loaded and applied before the command line's
    // /n=21.
    StoreMainForm({QStringLiteral("Digits=4"), QStringLiteral("NextNum=20")});
    Session s(exeDir_.path(), {QStringLiteral("/n=21")});
    QStringList log;
    // Hooked before Start, so the applies made while loading the preferences are logged too.
    s.Form->gpal->iaDigits->OnAfterApply = [&](const int& v) { log << QStringLiteral("Digits %1").arg(v); };
    s.Form->gpal->iaNextNum->OnAfterApply = [&](const int& v) { log << QStringLiteral("NextNum %1").arg(v); };
    ASSERT_TRUE(s.Start());
    // Let any later activation of the application come through.
    ASSERT_TRUE(RunPostedEvents());
    // The loaded values are applied in list order (Digits comes before NextNum in the main list),
    // then the switch applies once.
    EXPECT_EQ(log, (QStringList{"Digits 4", "NextNum 20", "NextNum 21"}));
    EXPECT_TRUE(s.Close());
}

TEST_F(MainFormTest, QuitClosesTheWindowAndSavesThePreferences)
{
    StoreMainForm({QStringLiteral("Digits=4")});
    Session s(exeDir_.path(), {QStringLiteral("/quit"), QStringLiteral("/dig=7")});
    // show() instead of Start(): the switches end with the window closing, so the test waits for
    // it to be hidden instead.
    s.Form->show();
    // "quit" given first still lets the later switches run, then closes.
    ASSERT_TRUE(WaitUntil([&] { return !s.Form->isVisible(); }, 5000));
    EXPECT_EQ(s.Form->gpal->iaDigits->Value(), 7);
    // The existing ini beside the program lets the close save without asking.
    EXPECT_TRUE(s.Questions.isEmpty());
    EXPECT_EQ(Ini().Value(kMainForm, "Digits"), QStringLiteral("7"));
}

TEST_F(MainFormTest, QuitOnAFirstStartAsksAndStaysOpenWithoutAnAnswer)
{
    // /quit with no stored mode: the close it causes asks, gets no answer, and is refused.
    Session s(exeDir_.path(), {QStringLiteral("/quit")}, std::nullopt);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.Questions.size(), 1);
    EXPECT_TRUE(s.Form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(iniPath_));
}

// ---------------------------------------------------------------------------
// Storage flags

TEST_F(MainFormTest, ActionsOutsideThePreferencesAreNeverWrittenNorRead)
{
    // A file that holds them anyway (edited by hand).
    StoreMainForm({QStringLiteral("IntervalloShow=True"), QStringLiteral("ImageParentFolder=/tmp"),
                   QStringLiteral("IntervalloStart=1")});
    // The intervallometer needs a video.
    RegisterFrameliftElements();
    // The second argument is a switch; the clip path, which is none, opens the file.
    const QString clip = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(clip.isEmpty()) << TestMedia::LastError().toStdString();
    ASSERT_TRUE(Run({clip, QStringLiteral("+si")}, [](TMainForm& f) {
        EXPECT_TRUE(f.gpal->caIntervalloShow->Checked());  // set by its switch
        // The hand-written /tmp is not read back, so the folder stays empty.
        EXPECT_EQ(f.gpal->waImageParentFolder->Value(), QString());
    }));
    // The hand-written lines stay as they were; nothing new is written.
    const IniFile ini = Ini();
    EXPECT_EQ(ini.Value(kMainForm, "IntervalloShow"), QStringLiteral("True"));
    EXPECT_EQ(ini.Value(kMainForm, "IntervalloStart"), QStringLiteral("1"));
    // The text this test compares against for an entry absent from the file; IntervalloBreak was
    // never written.
    EXPECT_EQ(ini.Value(kMainForm, "IntervalloBreak"), QStringLiteral("<missing>"));

    // Starting afresh: never read back.
    QFile::remove(iniPath_);
    // All three are set by switches this time, and still none of them reaches the file.
    ASSERT_TRUE(Run({QStringLiteral("+si"), QStringLiteral("/inter"), QStringLiteral("/br")}));
    const IniFile fresh = Ini();
    for (const char* name : {"IntervalloShow", "IntervalloStart", "IntervalloBreak", "ImageParentFolder"})
        EXPECT_FALSE(fresh.Names(kMainForm).contains(QLatin1String(name))) << name;
    // A fresh start, with nothing read back, leaves the show action unchecked.
    ASSERT_TRUE(Run({}, [](TMainForm& f) { EXPECT_FALSE(f.gpal->caIntervalloShow->Checked()); }));
}

TEST_F(MainFormTest, LeftFrameIsWrittenButNotAppliedOnLoad)
{
    StoreMainForm({QStringLiteral("LeftFrame=40"), QStringLiteral("Digits=4")});
    // Declared outside the block so they outlive the form whose callbacks write to them.
    int leftApplied = 0;
    int digitsApplied = 0;
    {
        Session s(exeDir_.path(), {});
        s.Form->gpal->iaLeftFrame->OnBeforeApply = [&](const int&) { ++leftApplied; };
        s.Form->gpal->iaDigits->OnBeforeApply = [&](const int&) { ++digitsApplied; };
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(s.Form->gpal->iaLeftFrame->Value(), 40);  // loaded
        // Loaded, but the load-time apply skips it, as its table row marks.
        EXPECT_EQ(leftApplied, 0);                          // not applied
        EXPECT_EQ(digitsApplied, 1);
        s.Form->gpal->iaLeftFrame->SetValue(276);
        // An explicit SetValue does apply, once.
        EXPECT_EQ(leftApplied, 1);
        ASSERT_TRUE(s.Close());
    }
    // Written at close even though loading never applies it.
    EXPECT_EQ(Ini().Value(kMainForm, "LeftFrame"), QStringLiteral("276"));
}

// Two actions of two lists share the key "ConserverScript": the main list's
// two-state (default true) and the manager's Boolean (default false).
TEST_F(MainFormTest, ConserverScriptKeyIsSharedAndTheManagerSavesLast)
{
    // Nothing stored: each its own default.
    ASSERT_TRUE(Run({}, [](TMainForm& f) {
        // The two default states differ: checked for the main list's two-state, false for the
        // manager's Boolean.
        EXPECT_TRUE(f.gpal->caConserverScript->Checked());
        EXPECT_FALSE(f.am->baConserverScript->Value());
    }));

    const struct {
        bool mainList;
        bool manager;
    } exits[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& e : exits) {
        SCOPED_TRACE(testing::Message() << e.mainList << "/" << e.manager);
        ASSERT_TRUE(Run({}, [&](TMainForm& f) {
            f.gpal->caConserverScript->SetChecked(e.mainList);
            f.am->baConserverScript->SetValue(e.manager);
        }));
        // The manager saves after the main list, so its value overwrites the shared key.
        const QString stored = e.manager ? QStringLiteral("True") : QStringLiteral("False");
        EXPECT_EQ(Ini().Value(kMainForm, "ConserverScript"), stored);
        // A stored value is taken by both.
        ASSERT_TRUE(Run({}, [&](TMainForm& f) {
            EXPECT_EQ(f.gpal->caConserverScript->Checked(), e.manager);
            EXPECT_EQ(f.am->baConserverScript->Value(), e.manager);
        }));
    }
}

// ---------------------------------------------------------------------------
// Window rectangle

TEST_F(MainFormTest, WindowOpensCentredThenWhereItWasLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Integer division centres the default 1025 x 644 window. On a 1920 x 1080 screen at the
    // origin: left = 447, top = 218.
    const int left = screen.x() + (screen.width() - 1025) / 2;
    const int top = screen.y() + (screen.height() - 644) / 2;
    ASSERT_TRUE(Run({}, [&](TMainForm& f) {
        // Nothing stored: the window's own size, centred on the screen.
        EXPECT_EQ(f.am->raFormSave->Value(), (TRectValue{left, top, left + 1025, top + 644}));
        EXPECT_EQ(f.size(), QSize(1025, 644));
        f.move(30, 40);
        f.resize(900, 600);
    }));
    const IniFile ini = Ini();
    const QString rect = QStringLiteral("MainForm\\FormSave");
    EXPECT_EQ(ini.Sections.value(rect),
              (QStringList{"Left=30", "Top=40", "Right=930", "Bottom=640"}));
    ASSERT_TRUE(Run({}, [](TMainForm& f) {
        EXPECT_EQ(f.pos(), QPoint(30, 40));
        EXPECT_EQ(f.size(), QSize(900, 600));
    }));
}

TEST_F(MainFormTest, RectangleOutOfSightOrWithoutAreaOpensCentred)
{
    // Where the window opens when nothing is stored.
    QRect centred;
    // The geometry of a start with no rectangle stored, the reference for every bad case.
    ASSERT_TRUE(Run({}, [&](TMainForm& f) { centred = f.geometry(); }));
    // Far past the screen, entirely left of it, zero width (Right equals Left), negative width,
    // and int extremes whose width cannot fit in an int.
    const QStringList bad[] = {
        {"Left=100000", "Top=100000", "Right=101025", "Bottom=100644"},
        {"Left=-5000", "Top=10", "Right=-4000", "Bottom=600"},
        {"Left=50", "Top=50", "Right=50", "Bottom=700"},
        {"Left=500", "Top=50", "Right=100", "Bottom=700"},
        {"Left=-2147483648", "Top=0", "Right=2147483647", "Bottom=700"},
    };
    for (const QStringList& r : bad) {
        SCOPED_TRACE(r.join(u' ').toStdString());
        // Rewrites the whole file for each case. The Digits entry keeps the MainForm section
        // non-empty while the rectangle sits in its sub-section.
        QStringList lines{"[]", "", "[MainForm]", "Digits=3", "", "[MainForm\\FormSave]"};
        lines += r;
        ASSERT_TRUE(WriteFileBytes(iniPath_, IniBytes(lines)));
        ASSERT_TRUE(Run({}, [&](TMainForm& f) { EXPECT_EQ(f.geometry(), centred); }));
    }
}

// ---------------------------------------------------------------------------
// Wiring

TEST_F(MainFormTest, CaptionAndPreferencesCarryTheFullTitle)
{
    TMainForm f;
    // The caption is the full title string that the version entry also stores.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Framelift 7.0.4 fr de Borvelsoft"));
    EXPECT_EQ(f.gp->titre, QStringLiteral("Framelift"));
    EXPECT_EQ(f.gp->version, QStringLiteral("Framelift 7.0.4 fr de Borvelsoft"));
    EXPECT_EQ(f.objectName(), kMainForm);
    // The window cannot be resized below 708 x 522.
    EXPECT_EQ(f.minimumSize(), QSize(708, 522));
}

TEST_F(MainFormTest, SwitchTableStartsWithTheManagersActionsThenTheMainList)
{
    TMainForm f;
    const auto& table = f.am->SwitchParser()->Table();
    // The manager's, then the main list's, the video, audio and navigation
    // managers' and the file manager's, each in list order.
    QList<TCustomAbstractAction*> want = f.am->TypedActions();
    for (TCustomBVActionList* list : std::initializer_list<TCustomBVActionList*>{
             f.gpal, f.vidman, f.audman, f.NavMan, f.ficman})
        want += list->TypedActions();
    // Equal sizes rule out any entry beyond the expected ones.
    ASSERT_EQ(table.size(), want.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        // Compares the raw pointer held by the table entry with the list's action.
        EXPECT_EQ(table[i].Action.data(), want[i]) << i;
        // A switch is matched by the text of its action's Switch field.
        EXPECT_EQ(table[i].Text, want[i]->Switch) << i;
    }
}

// The switches of the command line, as the program documents them; "o"
// (and any argument that is no switch) opens a file.
TEST_F(MainFormTest, EveryDocumentedSwitchReachesItsAction)
{
    // Pairs of "switch ScriptName", separated by ", "; each pair splits on its one space.
    const QString documented = QStringLiteral(
        "da DecalageAvance, dh DecalageHoraire, lf LeftFrame, ci ConfirmerImage, si IntervalloShow, "
        "di ImageDeinterlacer, sq SauverQuandClic, dig Digits, iex ImageExtension, qual "
        "JpegCompressionQuality, addi ImageAjouter, ap PanneauActif, idelai IntervalloDelai, iunit "
        "IntervalloUnit, far ForcerAspectRatio, savfold DossierSave, fname NomFichierImage, limit "
        "LimiterLongueur, rootlen RacineLength, root DefaultRacine, shSav ShowSaveImages, shExtr "
        "ShowImagette, ShIn ShowIncrust, g Grab, n NextNum, ej JpegExtension, eb BmpExtension, as "
        "AjouterTimeStamp, an AjouterNumero, c Copy, is InsertTimestamp, it InsertTimecode, ip "
        "InsertPerso, in InsertNumero, id InsertDatecode, ir InsertSysdateTime, raz RAZWhenOpenFile, "
        "p1 InsertPerso1, p2 InsertPerso2, fd1 FormatDatecode1, fd2 FormatDatecode2, isl Sliders, sub "
        "Soustitres, ipat1 IncrustPattern1, ipat2 IncrustPattern2, shDV ShowDVIncrust, auto "
        "InsertAutoSize, arN ForcerNormal, ar43 Forcer4x3, ar169 Forcer16x9, arNat ForcerNative, bw "
        "VideoLeft, a Abort, privf waLAVFolder, ifname InsertFontName, priv UsePrivateFilters, ifCol "
        "InsertFontColor, ifSize InsertFontSize, inter IntervalloStart, br IntervalloBreak, exec "
        "ExecuteScript");
    TMainForm f;
    TBVSwitch* parser = f.am->SwitchParser();
    int count = 0;
    for (const QString& pair : documented.split(QStringLiteral(", "))) {
        const QStringList parts = pair.split(u' ');
        ASSERT_EQ(parts.size(), 2) << pair.toStdString();
        TCustomAbstractAction* a = parser->FindSwitch(parts[0]);
        ASSERT_NE(a, nullptr) << pair.toStdString();
        EXPECT_EQ(a->ScriptName, parts[1]) << pair.toStdString();
        // Every documented switch belongs to the main list, none to a manager.
        EXPECT_EQ(a->ActionList(), f.gpal) << pair.toStdString();
        ++count;
    }
    // Every main-list action with a switch is among them, and no other.
    int withSwitch = 0;
    for (TCustomAbstractAction* a : f.gpal->TypedActions())
        withSwitch += a->Switch.isEmpty() ? 0 : 1;
    // The documented count equals the main list's actions that have a switch, so no main-list
    // switch is left out of the documentation.
    EXPECT_EQ(withSwitch, count);
    EXPECT_EQ(parser->FindSwitch(QStringLiteral("o")), f.waOpenFile);
    EXPECT_EQ(f.waOpenFile->ScriptName, QStringLiteral("OpenFile"));
    // Any text that matches no switch falls back to the open-file action.
    EXPECT_EQ(parser->FindSwitch(QStringLiteral("nosuchswitch")), f.waOpenFile) << "the default action";
}

TEST_F(MainFormTest, EveryActionProcedureIsUnderstoodByTheCompiler)
{
    TMainForm f;
    TBVScript* host = f.am->Script();
    // No declaration is set aside with a warning; a macro uses several lists.
    host->Script = QStringLiteral("begin\n  Digits(6);\n  setDecalageAvance(True);\n  DecalageAvance;\n"
                                  "  ConserverScript(True);\n  WriteLn(Copy('abc', 2, 1));\nend.");
    ASSERT_TRUE(host->Compile());
    // Only the success line, so no declaration was set aside with a warning.
    EXPECT_EQ(host->Messages(), QStringList{QStringLiteral("*** Compilation succeeded ***")});
    ASSERT_TRUE(host->Execute()) << host->Messages().join(u'\n').toStdString();
    // Execution replaces the compile messages: the WriteLn output, then the success line.
    EXPECT_EQ(host->Messages(), (QStringList{QStringLiteral("b"), QStringLiteral("*** Exécution réussie ***")}));
    EXPECT_EQ(f.gpal->iaDigits->Value(), 6);
    EXPECT_FALSE(f.gpal->caDecalageAvance->Checked());
    // ConserverScript(True) reaches the manager's action, the one registered last.
    EXPECT_TRUE(f.am->baConserverScript->Value());
}

TEST_F(MainFormTest, ScriptHostRegistersTheMainListBeforeTheManager)
{
    TMainForm f;
    TBVScript* host = f.am->Script();
    // Both lists hand out the same host, so their procedures share one set of declarations.
    ASSERT_EQ(f.gpal->PascalScript(), host);
    ASSERT_EQ(f.am->PascalScript(), host);
    host->RegisterProcedures();
    const QStringList decl = host->Declarations();
    const qsizetype digits = decl.indexOf(QStringLiteral("procedure Digits(const aInteger:integer);"));
    const qsizetype quit = decl.indexOf(QStringLiteral("procedure Quit;"));
    const qsizetype privateFolder =
        decl.indexOf(QStringLiteral("procedure waLAVFolder(const aWidestring:widestring);"));
    ASSERT_GE(digits, 0) << decl.join(u'\n').toStdString();
    ASSERT_GE(quit, 0);
    EXPECT_GE(privateFolder, 0);
    // Quit stands for the manager's procedures here; the main list's Digits must be declared
    // before it.
    EXPECT_LT(digits, quit);
    // Both ConserverScript actions declare their procedures; the manager's,
    // registered last, is the one a call finds.
    EXPECT_TRUE(decl.contains(QStringLiteral("procedure setConserverScript(const aBoolean:Boolean);")));
    EXPECT_TRUE(decl.contains(QStringLiteral("procedure ConserverScript(const aBoolean:Boolean);")));
}

}  // namespace

namespace {

// The main list's vocabulary: name, kind (n command, w string, i integer,
// b Boolean, c two-state, d float, l colour), category, shortcut ("-" for
// none), persisted, applied on load.
const char* const kMainTable[] = {
    "caDecalageAvance c cat_Incruster - 1 1",
    "daDecalageHoraire d cat_Incruster - 1 1",
    "iaLeftFrame i cat_Borvel - 1 0",
    "baConfirmerImage b cat_Borvel - 1 1",
    "caIntervalloShow c cat_Intervallo Alt+J 0 0",
    "baImageDeinterlacer b cat_Borvel - 1 1",
    "baSauverQuandClic b cat_Borvel - 1 1",
    "iaDigits i cat_ImageName - 1 1",
    "iaImageExtension i cat_ImageName - 1 1",
    "iaJpegCompressionQuality i cat_ImageName - 1 1",
    "iaImageAjouter i cat_ImageName - 1 1",
    "iaPanneauActif i cat_UI - 1 1",
    "iaIntervalloDelai i cat_Intervallo - 1 1",
    "iaIntervalloUnit i cat_Intervallo - 1 1",
    "iaForcerAspectRatio i cat_Aspect - 1 1",
    "waDossierSave w cat_Borvel - 1 1",
    "iaNomFichierImage i cat_ImageName - 1 1",
    "baLimiterLongueur b cat_ImageName - 1 1",
    "iaRacineLength i cat_ImageName - 1 1",
    "waDefaultRacine w cat_ImageName - 1 1",
    "naShowSaveImages n cat_UI F3 1 0",
    "naShowImagette n cat_UI F2 1 0",
    "naShowIncrust n cat_UI F6 1 0",
    "naGrab n cat_Actions F5 1 0",
    "iaNextNum i cat_ImageName - 1 1",
    "naJpegExtension n cat_ImageName - 1 0",
    "naBmpExtension n cat_ImageName - 1 0",
    "naAjouterTimeStamp n cat_ImageName - 1 0",
    "naAjouterNumero n cat_ImageName - 1 0",
    "naCopy n cat_Actions Ctrl+C 1 0",
    "naInsertTimestamp n cat_Insert Ctrl+S 1 0",
    "naInsertTimecode n cat_Insert Ctrl+T 1 0",
    "naInsertPerso n cat_Insert Ctrl+P 1 0",
    "naInsertNumero n cat_Insert Ctrl+N 1 0",
    "naInsertDatecode n cat_Insert Ctrl+D 1 0",
    "naInsertSysdateTime n cat_Insert Ctrl+R 1 0",
    "baRAZWhenOpenFile b cat_Borvel - 1 1",
    "waInsertPerso1 w cat_Incruster - 1 1",
    "waInsertPerso2 w cat_Incruster - 1 1",
    "waFormatDatecode1 w cat_Incruster - 1 1",
    "waFormatDatecode2 w cat_Incruster - 1 1",
    "caSliders c cat_Incruster Ctrl+L 1 1",
    "naSoustitres n cat_Borvel - 1 0",
    "waIncrustPattern1 w cat_Incruster - 1 1",
    "waIncrustPattern2 w cat_Incruster - 1 1",
    "naShowDVIncrust n cat_UI F4 1 0",
    "baInsertAutoSize b cat_Incruster Ctrl+\\ 1 1",
    "naForcerNormal n cat_Aspect Alt+F5 1 0",
    "naForcer4x3 n cat_Aspect Alt+F6 1 0",
    "naForcer16x9 n cat_Aspect Alt+F7 1 0",
    "naForcerNative n cat_Aspect Alt+F8 1 0",
    "caVideoLeft c cat_Borvel Alt+W 1 1",
    "naAbort n cat_Borvel Esc 1 0",
    "waPrivateFolder w cat_Borvel - 1 1",
    "waInsertFontName w cat_Incruster - 1 0",
    "baUsePrivateFilters b cat_Borvel - 1 1",
    "laInsertFontColor l cat_Incruster - 1 0",
    "iaInsertFontSize i cat_Incruster - 1 1",
    "naIntervalloStart n cat_Intervallo Ctrl+J 0 0",
    "naIntervalloBreak n cat_Intervallo Ctrl+Shift+J 0 0",
    "naExecuteScript n cat_Borvel Ctrl+F12 1 0",
    "caConserverScript c cat_Scripts - 1 1",
    "waDossierScripts w cat_Scripts - 1 1",
    "caIncrustBold c cat_Incruster - 1 1",
    "caIncrustItalic c cat_Incruster - 1 0",
    "caIncrustUnderline c cat_Incruster - 1 0",
    "caIncrustStrikeOut c cat_Incruster - 1 0",
    "iaInsertMode i cat_Insert - 1 1",
    "iaMaxSynchro i cat_Incruster - 1 1",
    "waImageParentFolder w cat_Borvel - 0 0",
    "caSrtSubTitle c Borvel - 1 1",
};

// Maps an action to its kind letter from the table by trying each action type in turn.
char KindOf(TCustomAbstractAction* a)
{
    // The first successful cast wins, so the order of these tests decides the letter.
    if (dynamic_cast<TNopeAction*>(a)) return 'n';
    if (dynamic_cast<TWidestringAction*>(a)) return 'w';
    if (dynamic_cast<TIntegerAction*>(a)) return 'i';
    if (dynamic_cast<TBooleanAction*>(a)) return 'b';
    if (dynamic_cast<TCheckAction*>(a)) return 'c';
    if (dynamic_cast<TDoubleAction*>(a)) return 'd';
    if (dynamic_cast<TColorAction*>(a)) return 'l';
    // '?' matches no letter used in the table, so an action of any other type fails the
    // comparison.
    return '?';
}

TEST_F(MainFormTest, MainListHoldsTheSeventyOneActionsInOrder)
{
    TMainForm f;
    const QList<TCustomAbstractAction*> actions = f.gpal->TypedActions();
    // The table holds 71 rows, one per action in list order.
    ASSERT_EQ(actions.size(), qsizetype(std::size(kMainTable)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // No field contains a space ("Ctrl+\\" is a single token), so each row splits into exactly
        // six fields.
        const QStringList row = QString::fromLatin1(kMainTable[i]).split(u' ');
        TCustomAbstractAction* a = actions[i];
        SCOPED_TRACE(row[0].toStdString());
        EXPECT_EQ(a->Name(), row[0]);
        EXPECT_EQ(a->InternalId, row[0]);
        EXPECT_EQ(KindOf(a), row[1].at(0).toLatin1());
        EXPECT_EQ(a->Category, row[2]);
        // "-" means no shortcut; any other text is parsed in portable form to match how the action
        // stores it.
        EXPECT_EQ(a->ShortCut(), row[3] == QLatin1String("-")
                                     ? QKeySequence()
                                     : QKeySequence::fromString(row[3], QKeySequence::PortableText));
        EXPECT_EQ(a->IncludePrefs, row[4] == QLatin1String("1"));
        EXPECT_EQ(a->ApplyWhenLoad, row[5] == QLatin1String("1"));
        // The ScriptName is the name without its kind prefix, with one
        // exception kept from the first private pack.
        if (a->Name() == QLatin1String("waPrivateFolder"))
            EXPECT_EQ(a->ScriptName, QStringLiteral("waLAVFolder"));
        else if (a->Name() == QLatin1String("caSrtSubTitle"))
            EXPECT_EQ(a->ScriptName, QStringLiteral("SrtSubtitle"));
        else
            EXPECT_EQ(a->ScriptName, a->Name().mid(2));
    }
}

TEST_F(MainFormTest, TwoStateActionsShowTheTextsOfTheirState)
{
    TMainForm f;
    const struct {
        TCheckAction* action;
        QString whenTrue, whenFalse;
    } rows[] = {
        {f.gpal->caIntervalloShow, "Masquer l'intervallomètre", "Afficher l'intervallomètre"},
        {f.gpal->caSliders, "Masquer curseurs", "Afficher curseurs"},
        {f.gpal->caVideoLeft, "Mettre la Vidéo à droite", "Mettre la Vidéo à Gauche"},
        {f.gpal->caDecalageAvance, "Avancé", "Avancé"},
        {f.gpal->caSrtSubTitle, "Sous-titres du fichier Srt", "Sous-titres du fichier Srt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action->Name().toStdString());
        r.action->SetCheckedSilently(true);
        EXPECT_EQ(r.action->Caption(), r.whenTrue);
        r.action->SetCheckedSilently(false);
        EXPECT_EQ(r.action->Caption(), r.whenFalse);
    }
    f.gpal->caVideoLeft->SetCheckedSilently(true);
    // The hint also follows the state; this is the checked one.
    EXPECT_EQ(f.gpal->caVideoLeft->Hint(),
              QStringLiteral("Basculer la Vidéo à Droite et les réglages à Gauche"));
    f.gpal->caDecalageAvance->SetCheckedSilently(false);
    EXPECT_EQ(f.gpal->caDecalageAvance->Hint(),
              QStringLiteral("Activer la possibilité de fixer un décalage horaire qui n'est pas un "
                             "nombre entier d'heures"));
    EXPECT_EQ(f.gpal->iaIntervalloDelai->Hint(),
              QStringLiteral("Délai entre deux images extraites par l'intervallomètre\r\n(en unités)"));
    EXPECT_EQ(f.gpal->baUsePrivateFilters->Comments.size(), 3);
    EXPECT_TRUE(f.gpal->waPrivateFolder->Comments.value(0).startsWith(QStringLiteral("ATTENTION:")));
}

TEST_F(MainFormTest, AucunAtExitKeepsNothingAndAsksAgain)
{
    // "Aucun" keeps nothing, so /dig=8 is lost with this run.
    ASSERT_TRUE(Run({QStringLiteral("/dig=8")}, {}, spNone));
    EXPECT_FALSE(QFileInfo::exists(iniPath_));
    Session s(exeDir_.path(), {}, spNone);
    ASSERT_TRUE(s.Start());
    // Back at the default, because nothing was stored.
    EXPECT_EQ(s.Form->gpal->iaDigits->Value(), 3);
    EXPECT_TRUE(s.Close());
    // Asked again at this close, since no mode was remembered.
    EXPECT_EQ(s.Questions.size(), 1);
}

// A key held by two of the window's actions would trigger neither.
TEST(MainFormKeys, NoTwoActionsOfTheWindowShareAKey)
{
    // This test does not use the fixture, so it isolates the preferences itself.
    ScopedConfigHome home;
    TMainForm f;
    QMap<QString, QString> owner;
    for (QAction* action : f.actions()) {
        // A hidden or disabled action's keys do nothing.
        if (!action->isVisible() || !action->isEnabled())
            continue;
        for (const QKeySequence& key : action->shortcuts()) {
            // Portable text gives the same string for the same key, whatever the platform.
            const QString text = key.toString(QKeySequence::PortableText);
            // A duplicate key names both of the actions that hold it.
            EXPECT_FALSE(owner.contains(text))
                << text.toStdString() << ": " << owner.value(text).toStdString() << " and "
                << action->objectName().toStdString();
            owner.insert(text, action->objectName());
        }
    }
    // Among the window's active actions, Ctrl+N belongs to this main-list entry.
    EXPECT_EQ(owner.value(QStringLiteral("Ctrl+N")), QStringLiteral("naInsertNumero"));
}

// In the four text fields the volume and play keys type text; leaving the
// field gives the keys back.
TEST(MainFormKeys, TextFieldsTakeThePlusMinusAndSpaceKeys)
{
    ScopedConfigHome home;
    TMainForm f;
    f.show();
    QLineEdit* perso = f.IncrustFrame->edPerso1;
    const QKeySequence plus = f.audman->naIncVolume->ShortCut();
    ASSERT_FALSE(plus.isEmpty());
    // Alt+P is a secondary shortcut and stays in place even while a text field has focus.
    EXPECT_EQ(f.audman->naIncVolume->SecondaryShortcuts(), QStringList{QStringLiteral("Alt+P")});
    // Delivered with sendEvent, so the field's focus handling runs synchronously before the
    // checks.
    perso->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(perso, &in);
    // While the field has focus, the volume and play keys are cleared so they type into it.
    EXPECT_TRUE(f.audman->naIncVolume->ShortCut().isEmpty());
    EXPECT_TRUE(f.audman->naDecVolume->ShortCut().isEmpty());
    EXPECT_TRUE(f.NavMan->caPlay->ShortCut().isEmpty());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(perso, &out);
    // Leaving the field puts back each key as it was, the secondary Alt+P included.
    EXPECT_EQ(f.audman->naIncVolume->ShortCut(), plus);
    EXPECT_EQ(f.audman->naIncVolume->SecondaryShortcuts(), QStringList{QStringLiteral("Alt+P")});
    // Play comes back on Ctrl+Space.
    EXPECT_EQ(f.NavMan->caPlay->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_Space));
}

}  // namespace
