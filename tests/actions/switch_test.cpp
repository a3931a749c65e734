// Command-line switches: table, parsing, carrying out, quit, activation.
#include "actions/BVActionList.h"
#include "actions/BVSwitch.h"
#include "actions/actions_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A main window's list with a few switches, as the application declares them.
struct SwitchFixture {
    // Owns every action the fixture creates. The constructor's SetSwitch call copies its actions
    // into the parser's table.
    TBVActionList list;
    TBVSwitch parser;
    TCheckAction* da;
    TIntegerAction* qual;
    TIntegerAction* n;
    TWidestringAction* root;
    TNopeAction* grab;
    // Each handler appends one entry here. The order of entries is the order in which the parser
    // carried out switches, the quit request and the empty-command-line case.
    QStringList log;

    // Each action gets the list as owner, a ScriptName for macro lines, a Switch name and a
    // handler that writes to log. SetSwitch comes last because it fills the table from the actions
    // already in the list.
    SwitchFixture()
    {
        da = new TCheckAction(QStringLiteral("caDecalageAvance"), &list);
        da->ScriptName = QStringLiteral("DecalageAvance");
        da->Switch = QStringLiteral("da");
        // A two-state action has one handler per state, so log shows whether the true or the false
        // state was applied.
        da->InternalTrueApply = [this] { log << QStringLiteral("da=true"); };
        da->InternalFalseApply = [this] { log << QStringLiteral("da=false"); };

        qual = new TIntegerAction(QStringLiteral("iaJpegCompressionQuality"), &list);
        qual->ScriptName = QStringLiteral("JpegCompressionQuality");
        qual->Switch = QStringLiteral("qual");
        qual->InternalApply = [this](const int& v) { log << QStringLiteral("qual=%1").arg(v); };

        n = new TIntegerAction(QStringLiteral("iaNextNum"), &list);
        n->ScriptName = QStringLiteral("NextNum");
        n->Switch = QStringLiteral("n");
        n->InternalApply = [this](const int& v) { log << QStringLiteral("n=%1").arg(v); };

        root = new TWidestringAction(QStringLiteral("waDefaultRacine"), &list);
        root->ScriptName = QStringLiteral("DefaultRacine");
        root->Switch = QStringLiteral("root");
        root->InternalApply = [this](const QString& v) { log << QStringLiteral("root=") + v; };

        grab = new TNopeAction(QStringLiteral("naGrab"), &list);
        grab->ScriptName = QStringLiteral("Grab");
        grab->Switch = QStringLiteral("g");
        grab->InternalApply = [this] { log << QStringLiteral("grab"); };

        parser.OnQuit = [this] { log << QStringLiteral("quit"); };
        parser.OnNoCommandLine = [this] { log << QStringLiteral("no command line"); };
        // SetSwitch is called only after all five actions exist, so that each of them gets a table
        // entry.
        list.SetSwitch(&parser);
    }

    // Prepends a program name as argument zero, as on a real command line, so that the switches
    // start at index one. ProcessCommandLine then runs at once rather than waiting for an
    // activation.
    void Run(const QStringList& args)
    {
        parser.SetArguments(QStringList{QStringLiteral("framelift")} + args);
        parser.ProcessCommandLine();
    }
};

}  // namespace

// SetSwitch appends a list's actions to the parser's table in list order. A typed action with no
// switch still gets an entry, and moving a list to another parser takes its entries out of the old
// one.
TEST(Switch, ListsFillTheTableInOrderAndLeaveTheOldParser)
{
    TBVActionList list;
    auto* a = new TIntegerAction(QStringLiteral("a"), &list);
    a->Switch = QStringLiteral("x");
    auto* b = new TBooleanAction(QStringLiteral("b"), &list);  // no switch: still an entry
    auto* c = new TCheckAction(QStringLiteral("c"), &list);
    c->Switch = QStringLiteral("x");  // duplicate kept
    // A plain QAction gets no table entry, so the table holds o, a, b and c: four entries.
    list.AddAction(new QAction(&list));
    TBVActionList other;
    auto* o = new TNopeAction(QStringLiteral("o"), &other);
    o->Switch = QStringLiteral("o");

    TBVSwitch first;
    // other is attached first, so o takes index 0 and the actions of list follow it.
    other.SetSwitch(&first);
    list.SetSwitch(&first);
    ASSERT_EQ(first.Table().size(), 4);
    EXPECT_EQ(first.Table()[0].Action, o);
    EXPECT_EQ(first.Table()[1].Action, a);
    EXPECT_EQ(first.Table()[2].Action, b);
    EXPECT_TRUE(first.Table()[2].Text.isEmpty());
    EXPECT_EQ(first.Table()[3].Action, c);
    // Switch names match without regard to case, so "X" finds "x". Of the two entries named x, the
    // lookup returns a, the one at the lower index.
    EXPECT_EQ(first.FindSwitch(QStringLiteral("X")), a);  // the first entry wins

    TBVSwitch second;
    // Moving list to second removes its three entries from first, leaving only o there.
    list.SetSwitch(&second);
    EXPECT_EQ(first.Table().size(), 1);
    EXPECT_EQ(second.Table().size(), 3);
    EXPECT_EQ(list.Switch(), &second);

    // Deleting a drops its entry, so the same lookup now reaches c.
    delete a;  // an action that goes is never found again
    EXPECT_EQ(second.FindSwitch(QStringLiteral("x")), c);
}

// For a two-state switch, '+' sets true, '-' sets false, '/' toggles and a bare name does nothing.
// Each applied case runs exactly one state handler, even when the state does not change.
TEST(Switch, PrefixesOnATwoStateAction)
{
    struct Case {
        bool start;
        const char* arg;
        bool expected;
        int applies;
    };
    // Each row is start state, argument, expected state and handler count. For example, {true,
    // "/da", false, 1}: the toggle turns true into false and runs the false handler once. "-Da=1"
    // shows that the name matches in any case and that the '-' prefix decides the state whatever
    // value follows.
    const Case cases[] = {
        {false, "+da", true, 1}, {true, "+da", true, 1},  {true, "-da", false, 1}, {false, "-da", false, 1},
        {false, "/da", true, 1}, {true, "/da", false, 1}, {true, "da", true, 0},   {false, "da", false, 0},
        {false, "+DA", true, 1}, {true, "-Da=1", false, 1},
    };
    for (const Case& c : cases) {
        SwitchFixture f;
        // SetCheckedSilently can itself run a state handler, so log is cleared afterwards so that
        // only the switch's own applies are counted.
        f.da->SetCheckedSilently(c.start);
        f.log.clear();
        f.Run({QString::fromUtf8(c.arg)});
        EXPECT_EQ(f.da->Checked(), c.expected) << c.arg;
        // The true and false entries are counted together, so the count checks how many handlers
        // ran, whichever state they belong to.
        EXPECT_EQ(f.log.count(QStringLiteral("da=true")) + f.log.count(QStringLiteral("da=false")), c.applies)
            << c.arg;
    }
}

// Names match in any case, but values keep theirs. Only the first '=' separates name from value,
// so "/n=12=3" passes "12=3", which is not an integer and is applied as -1. Two qual switches are
// applied in order, leaving the last value, 90.
TEST(Switch, ValuesKeepTheirCaseAndOnlyTheFirstEqualsSeparates)
{
    SwitchFixture f;
    f.Run({QStringLiteral("/QUAL=5"), QStringLiteral("/qual=90"), QStringLiteral("/Root=Vacances Été"),
           QStringLiteral("/n=12=3"), QStringLiteral("-root=C:\\Vidéos\\A.avi")});
    EXPECT_EQ(f.log, (QStringList{"qual=5", "qual=90", QStringLiteral("root=Vacances Été"), "n=-1",
                                  QStringLiteral("root=C:\\Vidéos\\A.avi")}));
    EXPECT_EQ(f.qual->Value(), 90);
    EXPECT_EQ(f.n->Value(), -1);
}

// Every argument here is dropped. "qual=5" has no prefix and there is no default action, "unknown"
// names no entry, "/=4" has an empty name, "+" has no name, and the path has no prefix.
TEST(Switch, UnknownPrefixlessAndBareArgumentsAreIgnored)
{
    SwitchFixture f;
    f.Run({QStringLiteral("qual=5"), QStringLiteral("/unknown=3"), QStringLiteral("/=4"), QStringLiteral("+"),
           QStringLiteral(""), QStringLiteral("C:\\video.avi")});
    // Queue holds the switches gathered before any is carried out; an empty queue is what makes
    // the parser report an empty command line.
    EXPECT_TRUE(f.parser.Queue().isEmpty());
    // Nothing was queued: the command line counts as empty.
    EXPECT_EQ(f.log, QStringList{QStringLiteral("no command line")});
    // The integer action was never applied, so it keeps its starting value 0.
    EXPECT_EQ(f.qual->Value(), 0);
}

// With a default action set, an absolute path such as "/home/…/clip.avi" goes to it instead of
// being read as a switch. "/root=/tmp/a/b.avi" still matches the root switch, with a path as its
// value, and the prefixless "clip2.avi" also goes to the default action.
TEST(Switch, AbsolutePathsGoToTheDefaultActionNotToASwitch)
{
    SwitchFixture f;
    f.parser.DefaultAction = f.root;
    f.Run({QStringLiteral("/home/ann/Vidéos/clip.avi"), QStringLiteral("/root=/tmp/a/b.avi"),
           QStringLiteral("/qual=7"), QStringLiteral("clip2.avi")});
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("root=/home/ann/Vidéos/clip.avi"), QStringLiteral("root=/tmp/a/b.avi"),
                                  QStringLiteral("qual=7"), QStringLiteral("root=clip2.avi")}));
}

// An empty argument list calls OnNoCommandLine. Afterwards the parser is not executing and no quit
// is pending.
TEST(Switch, NoArgumentsRaiseOnNoCommandLine)
{
    SwitchFixture f;
    f.Run({});
    EXPECT_EQ(f.log, QStringList{QStringLiteral("no command line")});
    EXPECT_FALSE(f.parser.Executing());
    EXPECT_FALSE(f.parser.QuitRequested());
}

// A quit given first does not stop the parser. The other switches run in command-line order while
// Executing is true, and the quit handler runs last, after Executing is cleared.
TEST(Switch, QuitGivenFirstStillRunsTheOthersThenCloses)
{
    SwitchFixture f;
    bool executingDuringGrab = false;
    // Records Executing from inside a switch's handler, to show that the flag is set while the
    // queue runs.
    f.grab->OnAfterApply = [&] { executingDuringGrab = f.parser.Executing(); };
    f.Run({QStringLiteral("/quit"), QStringLiteral("/qual=90"), QStringLiteral("/g")});
    EXPECT_EQ(f.log, (QStringList{"qual=90", "grab", "quit"}));
    EXPECT_TRUE(executingDuringGrab);
    EXPECT_FALSE(f.parser.Executing());
    EXPECT_TRUE(f.parser.QuitRequested());
}

// When quit is the only switch, the queue is otherwise empty, so "no command line" is reported
// before the quit handler runs.
TEST(Switch, QuitAloneStillCloses)
{
    SwitchFixture f;
    f.Run({QStringLiteral("/quit")});
    EXPECT_EQ(f.log, (QStringList{"no command line", "quit"}));
    EXPECT_TRUE(f.parser.QuitRequested());
}

// With OnQuit cleared, the quit switch hides the window given as MainWindow. "/QUIT" in capitals
// still counts as quit.
TEST(Switch, QuitClosesTheMainWindowWhenNoHandlerIsSet)
{
    SwitchFixture f;
    f.parser.OnQuit = nullptr;
    QWidget window;
    window.show();
    f.parser.MainWindow = &window;
    f.Run({QStringLiteral("/g"), QStringLiteral("/QUIT")});
    EXPECT_FALSE(window.isVisible());
}

// A disabled action's switch is skipped without applying it, while the enabled da switch that
// follows still runs.
TEST(Switch, DisabledActionIsSkipped)
{
    SwitchFixture f;
    f.qual->setEnabled(false);
    f.Run({QStringLiteral("/qual=5"), QStringLiteral("+da")});
    EXPECT_EQ(f.log, QStringList{QStringLiteral("da=true")});
    EXPECT_EQ(f.qual->Value(), 0);
}

// The parser lets queued events run between two switches. Root's handler only schedules a
// zero-delay timer, and grab sees its effect, so grab must run after that timer has fired.
TEST(Switch, PendingEventsAreHandledBetweenTwoSwitches)
{
    SwitchFixture f;
    bool opened = false;
    // Opening a file finishes from the event loop.
    f.root->InternalApply = [&](const QString&) { QTimer::singleShot(0, [&] { opened = true; }); };
    bool openedWhenGrabbing = false;
    f.grab->InternalApply = [&] { openedWhenGrabbing = opened; };
    f.Run({QStringLiteral("/root=a.avi"), QStringLiteral("/g")});
    EXPECT_TRUE(openedWhenGrabbing);
}

TEST(Switch, SwitchesAreRecordedLikeUserChanges)
{
    SwitchFixture f;
    RecordingOn rec;
    f.Run({QStringLiteral("+da"), QStringLiteral("/n=12"), QStringLiteral("/g")});
    EXPECT_EQ(rec.lines, (QStringList{"    setDecalageAvance(True);", "    NextNum(12);", "    Grab;"}));
}

// ProcessCommandLine runs once, from the event loop, after the first activation. Later activations
// still call OnActivate but do not process the arguments again.
TEST(Switch, CommandLineIsProcessedOnceAtFirstActivation)
{
    SwitchFixture f;
    int activations = 0;
    f.parser.OnActivate = [&] { ++activations; };
    // SetArguments only stores the arguments; nothing is processed until an activation.
    f.parser.SetArguments({QStringLiteral("framelift"), QStringLiteral("/da")});

    // The application's activation reaches the parser through its event filter.
    QEvent activate(QEvent::ApplicationActivate);
    // sendEvent delivers the event synchronously, but processing is only scheduled, so
    // CommandLineProcessed stays false until processEvents runs.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &activate);
    EXPECT_FALSE(f.parser.CommandLineProcessed());  // runs from the event loop
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.parser.CommandLineProcessed());
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(f.da->Checked());

    QCoreApplication::sendEvent(QCoreApplication::instance(), &activate);
    QCoreApplication::processEvents();
    // Activate called directly makes the third activation: two events plus this call give
    // activations == 3.
    f.parser.Activate();
    EXPECT_EQ(activations, 3);
    // "/da" toggles, so a second processing would have cleared the state again and added a second
    // log entry.
    EXPECT_TRUE(f.da->Checked());  // not toggled again
    EXPECT_EQ(f.log, QStringList{QStringLiteral("da=true")});
}

// With a default action set, a switch whose name matches no entry passes its value to the default
// action: "/nope=1" gives root=1. Without a default action the same kind of switch is dropped.
TEST(Switch, DefaultActionReceivesPrefixlessArguments)
{
    SwitchFixture f;
    f.parser.DefaultAction = f.root;
    f.Run({QStringLiteral("C:\\video.avi"), QStringLiteral("/nope=1")});
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("root=C:\\video.avi"), QStringLiteral("root=1")}));
}

// Quit is looked up in the table like any other name, so a parser with no entries finds nothing
// for "quit".
TEST(Switch, EmptyTableFindsNothingNotEvenQuit)
{
    TBVSwitch parser;
    EXPECT_EQ(parser.FindSwitch(QStringLiteral("quit")), nullptr);
    EXPECT_FALSE(parser.QuitRequested());
}

// Runs in a child process started by the test below, with switches on the
// real command line: prints the states the parser produced.
TEST(SwitchChildProcess, DISABLED_ProcessesTheApplicationsArguments)
{
    // Disabled, so it runs only when the parent passes --gtest_also_run_disabled_tests. It
    // processes the real process arguments instead of a list built here.
    SwitchFixture f;
    f.parser.SetArguments(QCoreApplication::arguments());
    f.parser.ProcessCommandLine();
    // The SWITCHLOG marker lets the parent find the log in the child's standard output.
    std::printf("SWITCHLOG:%s\n", qPrintable(f.log.join(u',')));
    // Also prints every argument after the program name as the application reports them, for
    // reading when the parent's check fails.
    std::printf("SWITCHARGS:%s\n", qPrintable(QCoreApplication::arguments().mid(1).join(u' ')));
    // Flushes so that the lines reach the pipe before the child process exits.
    std::fflush(stdout);
}

// Starts this same test binary as a child, filtered to the child test, with the Qt platform set to
// offscreen so that no display is needed. Qt and gtest options are passed together with switches
// of both '-' and '+' forms.
TEST(Switch, MinusAndPlusSwitchesSurviveQApplication)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SwitchChildProcess.*"), QStringLiteral("-reverse"),
                 QStringLiteral("-da"), QStringLiteral("/qual=7"), QStringLiteral("+da"), QStringLiteral("-qual=8")});
    // Waits at most 60000 ms, that is 60 seconds, for the child to finish.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // The verdict of the child's test itself (a leak checker may still set
    // the exit code for allocations made outside this test).
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << qPrintable(out);
    // The child's output is streamed into the failure message so that a failed run can be read.
    ASSERT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << qPrintable(out);
    // The expected log has one entry for each of the four switches, in command-line order: -da
    // gives false, +da gives true, and -qual=8 is still read as a value switch. "-reverse" adds no
    // entry.
    EXPECT_TRUE(out.contains(QStringLiteral("SWITCHLOG:da=false,qual=7,da=true,qual=8\n"))) << qPrintable(out);
}
