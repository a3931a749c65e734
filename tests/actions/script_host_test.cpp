// The script host with real action lists: macros compile and run through the
// engine, set and read actions, and report what happened as lines.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"
#include "actions_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The host's fixed report lines. The tests compare whole message lists against them, so a change
// in the host's wording has to be made here too.
const QString kSucceeded = QStringLiteral("*** Compilation succeeded ***");
const QString kFailed = QStringLiteral("### Compilation Failed");
const QString kRan = QStringLiteral("*** Exécution réussie ***");
const QString kNotReady = QStringLiteral("### Compilation non prête");

// A list like a manager's: a command, an integer, a string, a check action
// and a point, handed to the host.
class HostWithList : public ::testing::Test {
protected:
    // host is declared before list, so the language destroys list first, while the host handed to
    // it in SetUp still exists.
    TBVScript host;
    TBVActionList list;
    // Each action gets its object name here and its script name in SetUp. Macros call an action by
    // its ScriptName, so iaNextNum is written NextNum in a macro.
    TNopeAction* grab = new TNopeAction(QStringLiteral("naGrab"), &list);
    TIntegerAction* nextNum = new TIntegerAction(QStringLiteral("iaNextNum"), &list);
    TWidestringAction* root = new TWidestringAction(QStringLiteral("waDefaultRacine"), &list);
    TCheckAction* decalage = new TCheckAction(QStringLiteral("caDecalageAvance"), &list);
    TPointAction* pos = new TPointAction(QStringLiteral("paPos"), &list);
    TDoubleAction* offset = new TDoubleAction(QStringLiteral("daDecalageHoraire"), &list);
    // Counts runs of grab's InternalApply. Tests that expect a count reset it or replace the
    // handler themselves.
    int grabs = 0;

    void SetUp() override
    {
        grab->ScriptName = QStringLiteral("Grab");
        // Counting instead of doing work lets a test see how often a macro triggered the command,
        // e.g. three times for a loop from 1 to 3.
        grab->InternalApply = [this] { ++grabs; };
        nextNum->ScriptName = QStringLiteral("NextNum");
        root->ScriptName = QStringLiteral("DefaultRacine");
        decalage->ScriptName = QStringLiteral("DecalageAvance");
        pos->ScriptName = QStringLiteral("Pos");
        offset->ScriptName = QStringLiteral("DecalageHoraire");
        // The list is tied to the host before any test calls Compile, because every test body runs
        // after SetUp.
        list.SetPascalScript(&host);
        // A getter the way a manager may declare one.
        host.OnCompile = [this](TBVScript* h) {
            // CurrentNum reads nextNum when the macro calls it, not when it compiles. After
            // NextNum(12), CurrentNum yields 12.
            h->AddFunction(QStringLiteral("function CurrentNum: integer;"),
                           [this](const QVariantList&) -> QVariant { return nextNum->Value(); });
        };
    }

    // Messages() holds only the last step's lines, so Run concatenates them after Compile and
    // again after Execute. Execute runs even after a failed compile, which adds kNotReady to the
    // output.
    QStringList Run(const QString& text)
    {
        host.Script = text;
        QStringList all;
        host.Compile();
        all += host.Messages();
        host.Execute();
        all += host.Messages();
        return all;
    }
};

// Execute with no compiled program reports only kNotReady, both before any Compile and after a
// failed one. An empty script fails to compile, with kFailed as its last line.
TEST_F(HostWithList, EmptyOrNeverCompiledProgramIsNotReady)
{
    EXPECT_FALSE(host.Execute());
    EXPECT_EQ(host.Messages(), QStringList{kNotReady});
    host.Script.clear();
    EXPECT_FALSE(host.Compile());
    EXPECT_EQ(host.Messages().last(), kFailed);
    EXPECT_FALSE(host.Execute());
    EXPECT_EQ(host.Messages(), QStringList{kNotReady});
}

TEST_F(HostWithList, NewScriptTemplateCompilesAndRuns)
{
    // The template uses \r\n line ends and holds only comments and an empty begin/end block. It
    // must yield exactly the success and ran lines and nothing else.
    const QStringList out = Run(QStringLiteral("//Ecrivez un script entre begin et end.\r\n"
                                               "//N'oubliez pas de finir chaque commande par ;\r\nbegin\r\n\r\nend."));
    EXPECT_EQ(out, (QStringList{kSucceeded, kRan}));
}

TEST_F(HostWithList, MacroSetsAndReadsActions)
{
    // WriteLn joins its arguments without separators, so 'num=' and 12 print as num=12. The real
    // expression 2/24 + 15/1440 evaluates to 0.09375 and is compared with EXPECT_DOUBLE_EQ.
    const QStringList out = Run(QStringLiteral(
        "var i: Integer;\n"
        "begin\n"
        "  NextNum(12);\n"
        "  DefaultRacine('vacances ' + IntToStr(CurrentNum));\n"
        "  for i := 1 to 3 do Grab;\n"
        "  Pos(3, 4);\n"
        "  DecalageHoraire(2/24 + 15/1440);\n"
        "  setDecalageAvance(True);\n"
        "  WriteLn('num=', CurrentNum);\n"
        "end."));
    EXPECT_EQ(out, (QStringList{kSucceeded, QStringLiteral("num=12"), kRan}));
    EXPECT_EQ(nextNum->Value(), 12);
    EXPECT_EQ(root->Value(), QStringLiteral("vacances 12"));
    EXPECT_EQ(grabs, 3);
    EXPECT_EQ(pos->Value(), QPoint(3, 4));
    EXPECT_DOUBLE_EQ(offset->Value(), 2.0 / 24 + 15.0 / 1440);
    EXPECT_TRUE(decalage->Checked());
}

TEST_F(HostWithList, CheckProcedureWithoutSetTogglesAndSetFalseUnchecks)
{
    struct TCase {
        bool before;
        const char* macro;
        bool after;
    };
    // A check action's bare name toggles it, while the set-prefixed form assigns the state. Two
    // bare calls in a row therefore leave false unchanged.
    const TCase cases[] = {
        {false, "begin DecalageAvance; end.", true},
        {true, "begin DecalageAvance; end.", false},
        {true, "begin setDecalageAvance(False); end.", false},
        {false, "begin setDecalageAvance(False); end.", false},
        {false, "begin DecalageAvance; DecalageAvance; end.", false},
    };
    for (const TCase& c : cases) {
        // The same fixture serves every case, so each case sets its starting state rather than
        // inherit the previous case's result.
        decalage->SetChecked(c.before);
        const QStringList out = Run(QString::fromUtf8(c.macro));
        EXPECT_EQ(out.last(), kRan) << c.macro;
        EXPECT_EQ(decalage->Checked(), c.after) << c.macro;
    }
}

TEST_F(HostWithList, RecordedMacroReplaysTheSameSettings)
{
    QStringList recorded;
    {
        // While rec lives, each of the five changes below records one line. Joined between begin
        // and end, they form a macro that replays them.
        RecordingOn rec;
        nextNum->SetValue(7);
        decalage->SetChecked(true);
        root->SetValue(QStringLiteral("l'été"));
        grab->Trigger();
        pos->SetValue(5, 6);
        recorded = rec.lines;
    }
    ASSERT_EQ(recorded.size(), 5);
    // A fresh start: everything back to zero.
    nextNum->SetValue(0);
    decalage->SetChecked(false);
    root->SetValue(QString());
    pos->SetValue(0, 0);
    grabs = 0;

    const QString macro = QStringLiteral("begin\n") + recorded.join(u'\n') + QStringLiteral("\nend.");
    EXPECT_EQ(Run(macro).last(), kRan) << macro.toStdString();
    EXPECT_EQ(nextNum->Value(), 7);
    EXPECT_TRUE(decalage->Checked());
    EXPECT_EQ(root->Value(), QStringLiteral("l'été"));
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(pos->Value(), QPoint(5, 6));
}

TEST_F(HostWithList, CompileErrorIsReportedWithItsLineAndNothingRuns)
{
    const QStringList out = Run(QStringLiteral("begin\n  NextNum(5);\n  NextNum('x');\nend."));
    ASSERT_GE(out.size(), 3);
    EXPECT_TRUE(out.at(0).startsWith(QStringLiteral("[Erreur] (3:11): Types incompatibles"))) << out.at(0).toStdString();
    EXPECT_EQ(out.at(1), kFailed);
    EXPECT_EQ(out.at(2), kNotReady);
    EXPECT_EQ(nextNum->Value(), 0);
}

TEST_F(HostWithList, RunTimeErrorStopsTheMacroAndKeepsWhatWasSet)
{
    const QStringList out = Run(QStringLiteral("var z: Integer;\nbegin\n  NextNum(5);\n  NextNum(10 div z);\n  NextNum(6);\nend."));
    EXPECT_EQ(out, (QStringList{kSucceeded, QStringLiteral("### Erreur pendant l'exécution: Division par zéro (ligne 4)")}));
    EXPECT_EQ(nextNum->Value(), 5);
}

TEST_F(HostWithList, AbortFromTheUserStopsButNotFromTheMacroItself)
{
    // Esc pressed while the macro lets the interface run.
    host.OnProcessMessages = [this] { host.Abort(); };
    // The handler aborts each time the macro calls processmessages. The reported line is 3, where
    // that call sits.
    const QStringList out = Run(QStringLiteral("begin\n  while True do\n    processmessages;\nend."));
    EXPECT_EQ(out.last(), QStringLiteral("### Erreur pendant l'exécution: Exécution interrompue (ligne 3)"));

    // A command whose handler aborts, called by the macro, does not stop it.
    grab->InternalApply = [this] {
        ++grabs;
        host.Abort();
    };
    // Here Abort is called from inside an action the macro invoked. Both Grab calls still run and
    // the macro ends with kRan.
    EXPECT_EQ(Run(QStringLiteral("begin Grab; Grab; end.")).last(), kRan);
    EXPECT_EQ(grabs, 2);
}

TEST_F(HostWithList, StandardProcedureNamesStayUsableBesideAnActionOfTheSameName)
{
    auto* copy = new TNopeAction(QStringLiteral("naCopy"), &list);
    copy->ScriptName = QStringLiteral("Copy");
    int copies = 0;
    copy->InternalApply = [&copies] { ++copies; };
    // The bare Copy triggers the action, while Copy with arguments still resolves to the standard
    // function. Three characters from position 2 of 'abcdef' give bcd.
    const QStringList out = Run(QStringLiteral("begin Copy; WriteLn(Copy('abcdef', 2, 3)); end."));
    EXPECT_EQ(out, (QStringList{kSucceeded, QStringLiteral("bcd"), kRan}));
    EXPECT_EQ(copies, 1);
}

TEST(ScriptHostLibrary, LoopsOverTheVideosOfAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files are created in the order b, a, c, d. The macro finds a, b and d: the pattern
    // '*.avi' also matches d.AVI but not c.mp4, and results come back sorted.
    for (const char* name : {"b.avi", "a.avi", "c.mp4", "d.AVI"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TBVScript host;
    QStringList opened;
    host.OnCompile = [&opened](TBVScript* h) {
        h->AddProcedure(QStringLiteral("procedure OpenFile(const aWidestring:widestring);"),
                        [&opened](const QVariantList& a) { opened.append(a.at(0).toString()); });
    };
    host.Script = QStringLiteral(
        "var f, folder: widestring; n: Integer;\n"
        "begin\n"
        "  folder := '%1';\n"
        "  f := findfirst(folder, '*.avi');\n"
        "  while f <> '' do begin\n"
        "    OpenFile(f);\n"
        "    WriteLn(extractfilename(f), ' ', extractfileext(f), ' ', changefileext(extractfilename(f), '.jpg'));\n"
        "    f := findnext;\n"
        "  end;\n"
        "  findclose;\n"
        "  WriteLn(findnext = '', ' ', extractfilepath(folder + '/x.avi') = IncludeTrailingPathDelimiter(folder));\n"
        "  WriteLn(SecsPerDay, ' ', clSkyBlue, ' ', Ord(taCenter));\n"
        "end.").arg(dir.path());
    // Joining the messages into the failure text shows any compile error with its position.
    ASSERT_TRUE(host.Compile()) << host.Messages().join(u'\n').toStdString();
    ASSERT_TRUE(host.Execute()) << host.Messages().join(u'\n').toStdString();
    // findfirst and findnext return the folder path, a slash and the file name, which is the form
    // OpenFile receives.
    const QString folder = dir.path() + u'/';
    EXPECT_EQ(opened, (QStringList{folder + "a.avi", folder + "b.avi", folder + "d.AVI"}));
    // After findclose, findnext returns an empty string, so the first comparison prints TRUE.
    EXPECT_EQ(host.Messages(), (QStringList{QStringLiteral("a.avi .avi a.jpg"), QStringLiteral("b.avi .avi b.jpg"),
                                            QStringLiteral("d.AVI .AVI d.jpg"), QStringLiteral("TRUE TRUE"),
                                            QStringLiteral("86400 15780518 2"), kRan}));
}

TEST(ScriptHostLibrary, HostTypesAreUsable)
{
    TBVScript host;
    // Record fields, an array inside a record and set membership are used together. WriteLn prints
    // them run together without separators.
    host.Script = QStringLiteral(
        "var g: TGUID; r: TRect; p: TPoint; icons: TBorderIcons;\n"
        "begin\n"
        "  g.D4[7] := 255; r.Right := 10; p.x := -1; icons := [biSystemMenu, biHelp];\n"
        "  WriteLn(g.D4[7], r.Right, p.x, biHelp in icons, clRed);\n"
        "end.");
    ASSERT_TRUE(host.Compile()) << host.Messages().join(u'\n').toStdString();
    ASSERT_TRUE(host.Execute());
    EXPECT_EQ(host.Messages().first(), QStringLiteral("25510-1TRUE255"));
}

}  // namespace
