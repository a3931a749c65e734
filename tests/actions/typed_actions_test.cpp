// Typed actions: apply protocol, macro recording, texts per kind, value texts.
#include "actions/BVActionList.h"
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"
#include "actions/actions_support.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds an 8×8 icon filled with one colour, so that a test can tell from a single pixel which
// image an action is showing.
QIcon ColouredIcon(Qt::GlobalColor c)
{
    QPixmap pm(8, 8);
    pm.fill(c);
    return QIcon(pm);
}

}  // namespace

// ---------------------------------------------------------------------------
// SetValue and apply

TEST(TypedAction, BooleanSetToItsOwnValueDoesNothingWhileIntegerAppliesAgain)
{
    // rec.lines collects the macro lines written while rec is in scope.
    RecordingOn rec;
    TBooleanAction b;
    b.ScriptName = QStringLiteral("Flag");
    int bApplies = 0;
    b.InternalApply = [&](const bool&) { ++bApplies; };

    // The boolean action compares with its current value. Setting false when it is already false,
    // or true a second time, neither applies nor records. The integer action below does not
    // compare, so each SetValue(0) applies and records.
    b.SetValue(false);  // the initial value
    EXPECT_EQ(bApplies, 0);
    EXPECT_TRUE(rec.lines.isEmpty());
    b.SetValue(true);
    b.SetValue(true);
    EXPECT_EQ(bApplies, 1);
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    Flag(True);")});

    rec.lines.clear();
    TIntegerAction i;
    i.ScriptName = QStringLiteral("NextNum");
    std::vector<int> applied;
    i.InternalApply = [&](const int& v) { applied.push_back(v); };
    i.SetValue(0);
    i.SetValue(0);
    EXPECT_EQ(applied, (std::vector<int>{0, 0}));
    EXPECT_EQ(rec.lines, (QStringList{QStringLiteral("    NextNum(0);"), QStringLiteral("    NextNum(0);")}));
}

// Before, internal and after handlers run in that order, each given the new value.
TEST(TypedAction, ApplyRunsBeforeInternalAfterInOrder)
{
    TWidestringAction w;
    QStringList calls;
    w.OnBeforeApply = [&](const QString& v) { calls << QStringLiteral("before:") + v; };
    w.InternalApply = [&](const QString& v) { calls << QStringLiteral("internal:") + v; };
    w.OnAfterApply = [&](const QString& v) { calls << QStringLiteral("after:") + v; };
    w.SetValue(QStringLiteral("x"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before:x"), QStringLiteral("internal:x"),
                                  QStringLiteral("after:x")}));
}

// While an action applies, the actions its handler sets are not recorded. RecordingGuard is set
// for the outer apply and cleared when it ends, so only the outer action's line appears.
TEST(TypedAction, ApplySettingThreeOtherActionsRecordsOneLine)
{
    RecordingOn rec;
    TIntegerAction num;
    num.ScriptName = QStringLiteral("NextNum");
    TBooleanAction flag;
    flag.ScriptName = QStringLiteral("Flag");
    TCheckAction check;
    check.ScriptName = QStringLiteral("DecalageAvance");
    TNopeAction grab;
    grab.ScriptName = QStringLiteral("Grab");
    grab.InternalApply = [&] {
        num.SetValue(12);
        flag.SetValue(true);
        check.SetChecked(true);
    };

    // Runs grab's apply, whose handler sets the three other actions.
    grab.Trigger();
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    Grab;")});
    EXPECT_EQ(num.Value(), 12);
    EXPECT_TRUE(flag.Value());
    EXPECT_TRUE(check.Checked());
    // The guard is cleared once the outer apply returns.
    EXPECT_FALSE(TCustomAbstractAction::RecordingGuard());

    // A value action whose handler sets others: one line as well, and the
    // guard is clear again afterwards so the next change is recorded.
    TIntegerAction digits;
    digits.ScriptName = QStringLiteral("Digits");
    digits.InternalApply = [&](const int& v) {
        num.SetValue(v + 1);
        flag.SetValue(false);
        check.SetChecked(false);
    };
    rec.lines.clear();
    digits.SetValue(4);
    // Set after digits has finished, so the guard is clear again and this change records its own
    // line.
    num.SetValue(7);
    EXPECT_EQ(rec.lines, (QStringList{QStringLiteral("    Digits(4);"), QStringLiteral("    NextNum(7);")}));
}

TEST(TypedAction, NothingRecordedWithoutTarget)
{
    // The recording target is static on the action class, so clearing it turns recording off for
    // every action.
    TCustomAbstractAction::SetRecordingTarget(nullptr);
    TIntegerAction i;
    i.ScriptName = QStringLiteral("N");
    int applies = 0;
    i.InternalApply = [&](const int&) { ++applies; };
    // Without a target the value is still applied, and the guard is not left set.
    i.SetValue(3);
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(TCustomAbstractAction::RecordingGuard());
}

// A nope action with no ScriptName applies but writes no line. SetValueFromText on a nope action
// ignores the text and applies, recording the bare name.
TEST(TypedAction, NopeActionRecordsOnlyWithScriptName)
{
    RecordingOn rec;
    TNopeAction anonymous;
    int applies = 0;
    anonymous.InternalApply = [&] { ++applies; };
    anonymous.Apply();
    EXPECT_EQ(applies, 1);
    EXPECT_TRUE(rec.lines.isEmpty());

    TNopeAction named;
    named.ScriptName = QStringLiteral("Copy");
    named.SetValueFromText(QStringLiteral("ignored"));
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    Copy;")});
}

// Lowercase trigger on a nope action applies at once when no prepare handler is set. Once handlers
// are set, it applies only if InternalPrepare also returns true.
TEST(TypedAction, NopeTriggerStopsWhenAPrepareRefuses)
{
    TNopeAction cmd;
    int applies = 0;
    cmd.InternalApply = [&] { ++applies; };
    cmd.trigger();  // no prepare handler: the command applies
    EXPECT_EQ(applies, 1);
    cmd.OnPrepare = [] { return true; };
    cmd.InternalPrepare = [] { return false; };
    cmd.trigger();
    EXPECT_EQ(applies, 1);
    cmd.InternalPrepare = [] { return true; };
    cmd.trigger();
    EXPECT_EQ(applies, 2);
}

// A value action's trigger does nothing unless a prepare handler supplies the value. OnPrepare
// fills a fresh value, InternalPrepare sees what OnPrepare wrote, and then the value is applied
// and recorded. A refusal keeps the old value even if the handler wrote to its argument.
TEST(TypedAction, ValueTriggerNeedsAPrepareHandler)
{
    RecordingOn rec;
    TWidestringAction folder;
    folder.ScriptName = QStringLiteral("DossierSave");
    folder.SetValue(QStringLiteral("/old"));
    // Clears the line that SetValue("/old") recorded, so that only the trigger's line is checked.
    rec.lines.clear();
    int applies = 0;
    folder.InternalApply = [&](const QString&) { ++applies; };

    folder.trigger();  // neither prepare handler: nothing at all
    EXPECT_EQ(applies, 0);
    EXPECT_EQ(folder.Value(), QStringLiteral("/old"));

    QString seenByInternal = QStringLiteral("unset");
    folder.OnPrepare = [](QString& v) {
        EXPECT_TRUE(v.isEmpty());  // a fresh value, not the current one
        v = QStringLiteral("/new");
        return true;
    };
    folder.InternalPrepare = [&](QString& v) {
        seenByInternal = v;
        return true;
    };
    folder.trigger();
    EXPECT_EQ(seenByInternal, QStringLiteral("/new"));
    EXPECT_EQ(folder.Value(), QStringLiteral("/new"));
    EXPECT_EQ(applies, 1);
    // A widestring value is written between single quotes.
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    DossierSave('/new');")});

    folder.OnPrepare = [](QString& v) {
        v = QStringLiteral("/cancelled");
        return false;
    };
    // OnPrepare returns false after writing "/cancelled", so the value stays "/new" and nothing is
    // applied.
    folder.trigger();
    EXPECT_EQ(folder.Value(), QStringLiteral("/new"));
    EXPECT_EQ(applies, 1);
}

// ---------------------------------------------------------------------------
// Texts per kind

struct KindTexts {
    // kind names the test instance, make returns a new action for the test to own, and declaration
    // and usage are the texts expected from ScriptDeclaration and SwitchUsage.
    const char* kind;
    std::function<TCustomAbstractAction*()> make;
    const char* declaration;
    const char* usage;
};

class KindTextTest : public ::testing::TestWithParam<KindTexts> {};

TEST_P(KindTextTest, DeclarationAndUsageWithDefaultVariables)
{
    // The action has no list or parent, so the test owns it and deletes it at the end.
    std::unique_ptr<TCustomAbstractAction> a(GetParam().make());
    a->ScriptName = QStringLiteral("S");
    a->Switch = QStringLiteral("w");
    // The declaration is built before the usage. With Variables empty, the rectangle case depends
    // on this order, as GivenVariablesAreUsedAndEmptyOnesFilledOnce shows.
    EXPECT_EQ(a->ScriptDeclaration(), QString::fromUtf8(GetParam().declaration));
    EXPECT_EQ(a->SwitchUsage(), QString::fromUtf8(GetParam().usage));
}

// A check action declares two procedures joined by CR LF: a set procedure taking a Boolean and a
// bare toggle procedure. Its usage lists the '/', '+' and '-' forms the switch parser accepts.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, KindTextTest,
    ::testing::Values(
        KindTexts{"Nope", [] { return new TNopeAction; }, "procedure S;", "/w"},
        KindTexts{"Widestring", [] { return new TWidestringAction; },
                  "procedure S(const aWidestring:widestring);", "/w=aWidestring"},
        KindTexts{"Integer", [] { return new TIntegerAction; }, "procedure S(const aInteger:integer);",
                  "/w=aInteger"},
        KindTexts{"Color", [] { return new TColorAction; }, "procedure S(const aColor:TColor);",
                  "/w=aColor"},
        KindTexts{"Double", [] { return new TDoubleAction; }, "procedure S(const aDouble:Double);",
                  "/w=aDouble"},
        KindTexts{"Boolean", [] { return new TBooleanAction; }, "procedure S(const aBoolean:Boolean);",
                  "/w=aBoolean"},
        KindTexts{"Point", [] { return new TPointAction; }, "procedure S(const x,y:integer);", "/w=x,y"},
        // The declaration fills Variables first; the usage then shows it.
        KindTexts{"Rect", [] { return new TRectAction; },
                  "procedure S(const left,right,top,bottom:integer);", "/w=left,right,top,bottom"},
        KindTexts{"Font", [] { return new TFontAction; },
                  "procedure S(aName:widestring;aSize:integer;aColor:TColor;isBold:Boolean;"
                  "isItalic:Boolean;isUnderline:Boolean;isStrikeOut:Boolean);",
                  "/w=aFont"},
        KindTexts{"Check", [] { return new TCheckAction; },
                  "procedure setS(const fisTrue:Boolean);\r\nprocedure S;", "/w +w -w"}),
    [](const ::testing::TestParamInfo<KindTexts>& info) { return std::string(info.param.kind); });

// Given Variables are used by both texts. When Variables is empty, whichever text is built first
// stores its default there, and the other text then reuses it.
TEST(TypedAction, GivenVariablesAreUsedAndEmptyOnesFilledOnce)
{
    TIntegerAction i;
    i.ScriptName = QStringLiteral("JpegCompressionQuality");
    i.Switch = QStringLiteral("qual");
    i.Variables = QStringLiteral("qualite");
    EXPECT_EQ(i.ScriptDeclaration(), QStringLiteral("procedure JpegCompressionQuality(const qualite:integer);"));
    EXPECT_EQ(i.SwitchUsage(), QStringLiteral("/qual=qualite"));

    // Usage built first: the rectangle takes its usage default everywhere.
    TRectAction r;
    r.ScriptName = QStringLiteral("Fenetre");
    r.Switch = QStringLiteral("win");
    // Usage built first stores "aRect" in Variables, so the declaration then names one parameter,
    // "aRect", instead of four. The kind table above gets four because it builds the declaration
    // first.
    EXPECT_EQ(r.SwitchUsage(), QStringLiteral("/win=aRect"));
    EXPECT_EQ(r.Variables, QStringLiteral("aRect"));
    EXPECT_EQ(r.ScriptDeclaration(), QStringLiteral("procedure Fenetre(const aRect:integer);"));

    // A font declaration never fills Variables.
    TFontAction f;
    f.ScriptName = QStringLiteral("F");
    f.ScriptDeclaration();
    EXPECT_TRUE(f.Variables.isEmpty());
    // A check usage neither.
    TCheckAction c;
    c.Switch = QStringLiteral("da");
    c.SwitchUsage();
    EXPECT_TRUE(c.Variables.isEmpty());
}

// ---------------------------------------------------------------------------
// Macro lines per kind

struct MacroCase {
    // name labels the test instance, run performs the change while recording is on, and line is
    // the one macro line it must produce.
    const char* name;
    std::function<void(RecordingOn&)> run;
    const char* line;
};

class MacroLineTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroLineTest, SetValueWritesTheKindsLine)
{
    RecordingOn rec;
    GetParam().run(rec);
    // Exactly one line is expected, so an extra line from a nested change would also fail.
    ASSERT_EQ(rec.lines.size(), 1);
    EXPECT_EQ(rec.lines.first(), QString::fromUtf8(GetParam().line));
}

// Builds a run function that makes a fresh action of type A, gives it the script name and passes
// it to f. The action lives only during that call, and the RecordingOn argument is not used.
template <typename A, typename F>
std::function<void(RecordingOn&)> With(const char* scriptName, F f)
{
    return [scriptName, f](RecordingOn&) {
        A a;
        a.ScriptName = QString::fromUtf8(scriptName);
        f(a);
    };
}

// Colours are written as '$' and hex digits, six for 0xFF ("$0000FF") and eight when the high byte
// is set. A point uses bare commas and a font uses ", ". A rectangle stored as {1,2,3,4} is
// written as R(1,3,2,4). Toggling a check action records the resulting state through its set
// procedure, not through the bare toggle name.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, MacroLineTest,
    ::testing::Values(
        MacroCase{"Nope", With<TNopeAction>("Grab", [](TNopeAction& a) { a.Apply(); }), "    Grab;"},
        MacroCase{"Widestring",
                  With<TWidestringAction>("DefaultRacine",
                                          [](TWidestringAction& a) { a.SetValue(QStringLiteral("img")); }),
                  "    DefaultRacine('img');"},
        // A quote inside the value is doubled so that the line stays a valid literal.
        MacroCase{"WidestringQuote",
                  With<TWidestringAction>("OpenFile",
                                          [](TWidestringAction& a) {
                                              a.SetValue(QStringLiteral("/v/l'été.avi"));
                                          }),
                  "    OpenFile('/v/l''été.avi');"},
        MacroCase{"Integer", With<TIntegerAction>("NextNum", [](TIntegerAction& a) { a.SetValue(-12); }),
                  "    NextNum(-12);"},
        MacroCase{"Color", With<TColorAction>("InsertFontColor", [](TColorAction& a) { a.SetValue(0xFF); }),
                  "    InsertFontColor($0000FF);"},
        MacroCase{"SystemColor",
                  With<TColorAction>("C", [](TColorAction& a) { a.SetValue(BVColors::clBtnFace); }),
                  "    C($FF00000F);"},
        MacroCase{"Boolean", With<TBooleanAction>("B", [](TBooleanAction& a) { a.SetValue(true); }),
                  "    B(True);"},
        MacroCase{"Point", With<TPointAction>("P", [](TPointAction& a) { a.SetValue(-3, 7); }),
                  "    P(-3,7);"},
        // Left, right, top, bottom: the order of the procedure's parameters.
        MacroCase{"Rect",
                  With<TRectAction>("R", [](TRectAction& a) { a.SetValue(TRectValue{1, 2, 3, 4}); }),
                  "    R(1,3,2,4);"},
        MacroCase{"Font",
                  With<TFontAction>("InsertFont",
                                    [](TFontAction& a) {
                                        a.SetValue(QStringLiteral("Liberation Sans"), 14, 0x00FF00, true,
                                                   false, true, false);
                                    }),
                  "    InsertFont('Liberation Sans', 14, $00FF00, True, False, True, False);"},
        MacroCase{"CheckTrue",
                  With<TCheckAction>("DecalageAvance", [](TCheckAction& a) { a.SetChecked(true); }),
                  "    setDecalageAvance(True);"},
        MacroCase{"CheckToggleFromTrue",
                  With<TCheckAction>("DecalageAvance",
                                     [](TCheckAction& a) {
                                         // The silent set writes no line, so the only line checked
                                         // comes from Toggle, which turns true into false.
                                         a.SetCheckedSilently(true);
                                         a.Toggle();
                                     }),
                  "    setDecalageAvance(False);"}),
    [](const ::testing::TestParamInfo<MacroCase>& info) { return std::string(info.param.name); });

TEST(TypedAction, DoubleTextsFollowTheLocale)
{
    struct Case {
        QLocale locale;
        const char* text;
        double value;
        const char* line;
    };
    const Case cases[] = {
        {QLocale::c(), "1.5", 1.5, "    DecalageHoraire(1.5);"},
        {QLocale(QLocale::French, QLocale::France), "1,5", 1.5, "    DecalageHoraire(1,5);"},
        {QLocale(QLocale::French, QLocale::France), "12345,25", 12345.25, "    DecalageHoraire(12345,25);"},
        {QLocale::c(), "0.1", 0.1, "    DecalageHoraire(0.1);"},
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        RecordingOn rec;
        TDoubleAction d;
        d.ScriptName = QStringLiteral("DecalageHoraire");
        d.SetValueFromText(QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(d.Value(), c.value) << c.text;
        EXPECT_EQ(rec.lines, QStringList{QString::fromUtf8(c.line)}) << c.text;
    }
    // With a comma as separator a dot text is not a number.
    LocaleScope french(QLocale(QLocale::French, QLocale::France));
    TDoubleAction d;
    d.SetValueFromText(QStringLiteral("1.5"));
    // Under the French locale "1.5" is not a number, and an unreadable text sets the value to
    // -1.0, as "abc" does too.
    EXPECT_DOUBLE_EQ(d.Value(), -1.0);
    d.SetValueFromText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(d.Value(), -1.0);
}

// ---------------------------------------------------------------------------
// Value texts

TEST(TypedAction, BooleanReadingOfTexts)
{
    // The cases show the rules. After trimming, "vrai", "v", "true" and "t" in any case, or a
    // nonzero integer, read as true. Everything else reads as false, including "yes", "1.5" and
    // "tv", because the whole text must match.
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"VRAI", true}, {" v ", true},   {"1", true},      {"-3", true},     {"True", true},
        {"t", true},    {"faux", false}, {"no", false},    {"", false},      {"0", false},
        {"false", false}, {"yes", false}, {"1.5", false},  {" 0 ", false},   {"tv", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(BVTextToBool(text), c.expected) << '"' << c.text << '"';
        TBooleanAction b;
        // Starts from true so that each false case has to change the value.
        b.SetValueFromText(QStringLiteral("1"));  // start from true
        b.SetValueFromText(text);
        EXPECT_EQ(b.Value(), c.expected) << '"' << c.text << '"';
        TCheckAction check;
        // A check action reads text through the same rules as BVTextToBool and the boolean action.
        check.SetValueFromText(text);
        EXPECT_EQ(check.Checked(), c.expected) << '"' << c.text << '"';
    }
}

// Surrounding spaces are accepted. Any text that is not a whole integer in range sets -1,
// including "99999999999", which does not fit in 32 bits. SetValue(5) first shows that -1 is not a
// leftover.
TEST(TypedAction, IntegerTexts)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"42", 42}, {" 42 ", 42}, {"-7", -7}, {"abc", -1}, {"12=3", -1},
                          {"", -1},   {"4x", -1},   {"99999999999", -1}};
    for (const Case& c : cases) {
        TIntegerAction i;
        i.SetValue(5);
        i.SetValueFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(i.Value(), c.expected) << c.text;
    }
}

// Colour names start with "cl", match in any case and are trimmed. Numbers are decimal or '$'
// followed by hex, and "-1" becomes 0xFFFFFFFF. Each readable text applies once.
TEST(TypedAction, ColourNamesAndNumbers)
{
    struct Case {
        const char* text;
        TColor expected;
    };
    const Case cases[] = {
        {"clRed", 0x0000FF},
        {"CLRED", 0x0000FF},
        {"clblue", 0xFF0000},
        {"clMoneyGreen", 12639424},
        {"clSkyBlue", 15780518},
        {"clCream", 15793151},
        {"clMedGray", 0xA4A0A0},
        {"clBtnFace", 0xFF00000F},
        {"clScrollBar", 0xFF000000},
        {"cl3DDkShadow", 0xFF000015},
        {"clInfoBk", 0xFF000018},
        {"clHotLight", 0xFF00001A},
        {"clMenuBar", 0xFF00001E},
        {"clNone", 0x1FFFFFFF},
        {"clDefault", 0x20000000},
        {"255", 255},
        {"$FF", 0xFF},
        {"$ff00000f", 0xFF00000F},
        {"-1", 0xFFFFFFFF},
        {" clWhite ", 0xFFFFFF},
    };
    for (const Case& c : cases) {
        TColorAction a;
        int applies = 0;
        a.InternalApply = [&](const TColor&) { ++applies; };
        a.SetValueFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(a.Value(), c.expected) << c.text;
        EXPECT_EQ(applies, 1) << c.text;
    }
    // Unreadable colours leave the old value and apply nothing, unlike integers and doubles, which
    // fall back to -1. The bad texts include an unknown name, a name without "cl", trailing
    // letters, a lone '$', nine hex digits, non-hex digits, an empty text and 4294967296, which is
    // 2^32 and one past the 32-bit range.
    for (const char* bad : {"clPink", "red", "12abc", "$", "$123456789", "$GG", "", "4294967296"}) {
        TColorAction a;
        a.SetValue(0x123456);
        int applies = 0;
        a.InternalApply = [&](const TColor&) { ++applies; };
        a.SetValueFromText(QString::fromUtf8(bad));
        EXPECT_EQ(a.Value(), 0x123456u) << bad;
        EXPECT_EQ(applies, 0) << bad;
    }
}

TEST(TypedAction, PointTexts)
{
    struct Case {
        const char* text;
        bool applied;
        QPoint expected;
    };
    // A point text needs parentheses with a comma between two parts, and spaces around them are
    // allowed. A part that is not a number becomes 0, as in "(-5,x)" giving (-5,0). Without the
    // parentheses, the comma or the closing ')', nothing is applied and (1,1) stays.
    const Case cases[] = {
        {"(10,20)", true, {10, 20}},     {" ( 10 , 20 ) ", true, {10, 20}}, {"(-5,x)", true, {-5, 0}},
        {"(a,5)", true, {0, 5}},         {"10,20", false, {1, 1}},          {"(10 20)", false, {1, 1}},
        {"(10,20", false, {1, 1}},       {"", false, {1, 1}},
    };
    for (const Case& c : cases) {
        TPointAction p;
        p.SetValue(1, 1);
        int applies = 0;
        p.InternalApply = [&](const QPoint&) { ++applies; };
        p.SetValueFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(p.Value(), c.expected) << c.text;
        EXPECT_EQ(applies, c.applied ? 1 : 0) << c.text;
    }
}

TEST(TypedAction, RectTexts)
{
    struct Case {
        const char* text;
        bool applied;
        TRectValue expected;
    };
    const TRectValue untouched{9, 9, 9, 9};
    // Four comma-separated parts inside parentheses are required. An empty or unreadable part
    // becomes 0, so "(1,,3,z)" gives {1,0,3,0}. Three parts, missing parentheses or square
    // brackets leave the rectangle untouched and apply nothing.
    const Case cases[] = {
        // Text order: left, top, right, bottom.
        {"(1,2,3,4)", true, {1, 2, 3, 4}},
        {" ( 1 , 2 , 3 , 4 ) ", true, {1, 2, 3, 4}},
        {"(1,,3,z)", true, {1, 0, 3, 0}},
        {"(1,2,3)", false, untouched},
        {"1,2,3,4", false, untouched},
        {"[1,2,3,4]", false, untouched},
    };
    for (const Case& c : cases) {
        TRectAction r;
        r.SetValue(untouched);
        int applies = 0;
        r.InternalApply = [&](const TRectValue&) { ++applies; };
        r.SetValueFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(r.Value(), c.expected) << c.text;
        EXPECT_EQ(applies, c.applied ? 1 : 0) << c.text;
    }
    RecordingOn rec;
    TRectAction r;
    r.ScriptName = QStringLiteral("R");
    r.SetValueFromText(QStringLiteral("(10,20,30,40)"));
    // The text (10,20,30,40), read as left, top, right and bottom, is recorded in procedure order
    // left, right, top, bottom: R(10,30,20,40).
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    R(10,30,20,40);")});
}

TEST(TypedAction, WidestringAndFontTexts)
{
    TWidestringAction w;
    // A widestring keeps its text as given, including the leading and trailing spaces.
    w.SetValueFromText(QStringLiteral("  C:\\Vidéo Été.avi "));
    EXPECT_EQ(w.Value(), QStringLiteral("  C:\\Vidéo Été.avi "));

    TFontAction f;
    const TFontValue before = f.Value();
    int applies = 0;
    f.InternalApply = [&](const TFontValue&) { ++applies; };
    // A font is not read from text: the value stays as it was and nothing is applied.
    f.SetValueFromText(QStringLiteral("Arial,12"));
    EXPECT_EQ(f.Value(), before);
    EXPECT_EQ(applies, 0);
}

TEST(TypedAction, FontSetValueKeepsTheOtherParts)
{
    TFontAction f;
    TFontValue start;
    start.Charset = 0;
    start.Pitch = TFontValue::fpFixed;
    start.PixelsPerInch = 120;
    f.SetValue(start);
    // The seven-argument SetValue replaces the name, size, colour and four styles. Charset, Pitch
    // and PixelsPerInch keep the values set from start.
    f.SetValue(QStringLiteral("Courier"), 9, 0x00FFFF, false, true, false, true);
    EXPECT_EQ(f.Value().Name, QStringLiteral("Courier"));
    EXPECT_EQ(f.Value().Size, 9);
    EXPECT_EQ(f.Value().Color, 0x00FFFFu);
    EXPECT_TRUE(f.Value().Italic);
    EXPECT_TRUE(f.Value().StrikeOut);
    EXPECT_FALSE(f.Value().Bold);
    EXPECT_EQ(f.Value().Charset, 0);
    EXPECT_EQ(f.Value().Pitch, TFontValue::fpFixed);
    EXPECT_EQ(f.Value().PixelsPerInch, 120);
}

// ---------------------------------------------------------------------------
// Macro procedures per kind

struct ProcedureCase {
    const char* name;
    std::function<TCustomAbstractAction*()> make;
    // Each case gives a factory, the declarations the action registers, the procedure to call with
    // args, the line that call records, and a check on the resulting state.
    const char* declarations;  // as registered, joined by '|'
    const char* procedure;     // the one called
    QVariantList args;
    const char* line;          // what the call records
    std::function<bool(TCustomAbstractAction*)> holds;
};

// gtest uses this overload to print a parameter. Only the name is printed, since the std::function
// members have no printable form.
void PrintTo(const ProcedureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProcedureTest : public ::testing::TestWithParam<ProcedureCase> {};

TEST_P(ProcedureTest, RegistersItsDeclarationAndTheCallSetsTheValue)
{
    const ProcedureCase& c = GetParam();
    // The C locale makes the Double case record "0.25" with a dot.
    LocaleScope locale(QLocale::c());
    std::unique_ptr<TCustomAbstractAction> a(c.make());
    a->ScriptName = QStringLiteral("S");
    TBVScript host;
    // RegisterInScript adds the action's procedures to the host. A check action adds two: the set
    // procedure and the bare toggle procedure.
    EXPECT_TRUE(a->RegisterInScript(&host));
    EXPECT_EQ(host.Declarations().join(u'|'), QString::fromUtf8(c.declarations));

    RecordingOn rec;
    const TBVScript::TProcedure* p = host.FindProcedure(QString::fromUtf8(c.procedure));
    ASSERT_NE(p, nullptr);
    p->Call(c.args);
    EXPECT_EQ(rec.lines, QStringList{QString::fromUtf8(c.line)});
    EXPECT_TRUE(c.holds(a.get()));
}

// The procedures that take arguments.
class ProcedureArgsTest : public ProcedureTest {};

TEST_P(ProcedureArgsTest, ACallWithTooFewArgumentsDoesNothing)
{
    const ProcedureCase& c = GetParam();
    std::unique_ptr<TCustomAbstractAction> a(c.make());
    a->ScriptName = QStringLiteral("S");
    TBVScript host;
    a->RegisterInScript(&host);
    RecordingOn rec;
    // Drops the last argument; for example the rectangle gets three of its four. The call must
    // neither record nor change the value.
    host.FindProcedure(QString::fromUtf8(c.procedure))->Call(c.args.mid(0, c.args.size() - 1));
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_FALSE(c.holds(a.get()));
}

// The procedure stays registered in the host after the action is deleted. Calling it must then do
// nothing and record nothing.
TEST_P(ProcedureTest, ACallAfterTheActionIsGoneDoesNothing)
{
    const ProcedureCase& c = GetParam();
    std::unique_ptr<TCustomAbstractAction> a(c.make());
    a->ScriptName = QStringLiteral("S");
    TBVScript host;
    a->RegisterInScript(&host);
    a.reset();
    RecordingOn rec;
    host.FindProcedure(QString::fromUtf8(c.procedure))->Call(c.args);
    EXPECT_TRUE(rec.lines.isEmpty());
}

// Registration fails when there is no host and when ScriptName is empty.
TEST_P(ProcedureTest, NothingIsRegisteredWithoutAHostOrAName)
{
    std::unique_ptr<TCustomAbstractAction> a(GetParam().make());
    a->ScriptName = QStringLiteral("S");
    EXPECT_FALSE(a->RegisterInScript(nullptr));
    a->ScriptName.clear();
    TBVScript host;
    EXPECT_FALSE(a->RegisterInScript(&host));
}

// Returns a check that casts the action to A and compares its Value with the captured value. The
// cast assumes the case's factory creates an A.
template <typename A, typename T>
std::function<bool(TCustomAbstractAction*)> Holds(T value)
{
    return [value](TCustomAbstractAction* a) { return static_cast<A*>(a)->Value() == value; };
}

// The value the font procedure call must produce. The fields not set here keep their TFontValue
// defaults, and the comparison covers those as well.
TFontValue SampleFont()
{
    TFontValue f;
    f.Name = QStringLiteral("Liberation Mono");
    f.Size = 11;
    f.Color = 0xFF000005;
    f.Italic = true;
    f.Underline = true;
    return f;
}

// CheckSet registers its set procedure with a parameter named aBoolean, while ScriptDeclaration
// names it fisTrue. CheckToggle calls the bare procedure on an unchecked action, which checks it
// and records the result as setS(True).
const ProcedureCase kProcedures[] = {
    ProcedureCase{"Nope", [] { return new TNopeAction; }, "procedure S;", "S", {}, "    S;",
                  [](TCustomAbstractAction*) { return true; }},
    ProcedureCase{"Widestring", [] { return new TWidestringAction; },
                  "procedure S(const aWidestring:widestring);", "S", {QStringLiteral("l'été")},
                  "    S('l''été');", Holds<TWidestringAction>(QStringLiteral("l'été"))},
    ProcedureCase{"Integer", [] { return new TIntegerAction; }, "procedure S(const aInteger:integer);",
                  "S", {QStringLiteral("-42")}, "    S(-42);", Holds<TIntegerAction>(-42)},
    // The colour argument is taken as a 64-bit integer and cut to 32 bits.
    ProcedureCase{"Color", [] { return new TColorAction; }, "procedure S(const aColor:TColor);", "S",
                  {qlonglong(-1)}, "    S($FFFFFFFF);", Holds<TColorAction>(TColor(0xFFFFFFFF))},
    ProcedureCase{"Double", [] { return new TDoubleAction; }, "procedure S(const aDouble:Double);", "S",
                  {0.25}, "    S(0.25);", Holds<TDoubleAction>(0.25)},
    ProcedureCase{"Boolean", [] { return new TBooleanAction; }, "procedure S(const aBoolean:Boolean);",
                  "S", {true}, "    S(True);", Holds<TBooleanAction>(true)},
    ProcedureCase{"Point", [] { return new TPointAction; }, "procedure S(const x,y:integer);", "S",
                  {3, -4}, "    S(3,-4);", Holds<TPointAction>(QPoint(3, -4))},
    // Arguments in the order left, right, top, bottom.
    ProcedureCase{"Rect", [] { return new TRectAction; },
                  "procedure S(const left,right,top,bottom:integer);", "S", {1, 2, 3, 4},
                  "    S(1,2,3,4);", Holds<TRectAction>(TRectValue{1, 3, 2, 4})},
    ProcedureCase{"Font", [] { return new TFontAction; },
                  "procedure S(aName:widestring;aSize:integer;aColor:TColor;isBold:Boolean;"
                  "isItalic:Boolean;isUnderline:Boolean;isStrikeOut:Boolean);",
                  "S",
                  {QStringLiteral("Liberation Mono"), 11, qlonglong(0xFF000005), false, true, true, false},
                  "    S('Liberation Mono', 11, $FF000005, False, True, True, False);",
                  Holds<TFontAction>(SampleFont())},
    ProcedureCase{"CheckSet", [] { return new TCheckAction; },
                  "procedure setS(const aBoolean:Boolean);|procedure S;", "setS", {true}, "    setS(True);",
                  [](TCustomAbstractAction* a) { return static_cast<TCheckAction*>(a)->Checked(); }},
    ProcedureCase{"CheckToggle", [] { return new TCheckAction; },
                  "procedure setS(const aBoolean:Boolean);|procedure S;", "S", {}, "    setS(True);",
                  [](TCustomAbstractAction* a) { return static_cast<TCheckAction*>(a)->Checked(); }},
};

// Keeps only the cases that pass arguments; Nope and CheckToggle pass none, so there is no last
// argument to drop.
std::vector<ProcedureCase> WithArguments()
{
    std::vector<ProcedureCase> out;
    for (const ProcedureCase& c : kProcedures)
        if (!c.args.isEmpty())
            out.push_back(c);
    return out;
}

std::string ProcedureName(const ::testing::TestParamInfo<ProcedureCase>& info)
{
    return info.param.name;
}

// Both suites share ProcedureName, so each instance is labelled by its case name.
INSTANTIATE_TEST_SUITE_P(AllKinds, ProcedureTest, ::testing::ValuesIn(kProcedures), ProcedureName);
INSTANTIATE_TEST_SUITE_P(AllKinds, ProcedureArgsTest, ::testing::ValuesIn(WithArguments()), ProcedureName);

// ---------------------------------------------------------------------------
// Two-state actions

TEST(CheckAction, CaptionHintAndImageFollowTheState)
{
    // Three images, so that indices 1 and 2 can be told apart by colour.
    TBVActionList list;
    list.SetImages({ColouredIcon(Qt::red), ColouredIcon(Qt::green), ColouredIcon(Qt::blue)});
    auto* a = new TCheckAction(QStringLiteral("caSliders"), &list);
    std::vector<int> imageEvents;
    // Receives the list's images and the new index. It fires when the index of the shown state
    // changes, and not for the index of the hidden state.
    a->OnImageChanged = [&](const QList<QIcon>& images, int index) {
        EXPECT_EQ(images.size(), 3);
        imageEvents.push_back(index);
    };
    a->SetTrueCaption(QStringLiteral("Masquer"));
    a->SetFalseCaption(QStringLiteral("Afficher"));
    // A hint split by '|' gives its first part to the tool tip and the rest to the status tip. A
    // hint with no '|' goes whole to both.
    a->SetTrueHint(QStringLiteral("Masquer les curseurs|Masque les curseurs de réglage"));
    a->SetFalseHint(QStringLiteral("Afficher les curseurs"));
    a->SetTrueImageIndex(2);
    a->SetFalseImageIndex(1);
    EXPECT_EQ(a->text(), QStringLiteral("Afficher"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("Afficher les curseurs"));
    EXPECT_EQ(a->statusTip(), QStringLiteral("Afficher les curseurs"));
    EXPECT_EQ(a->ImageIndex(), 1);
    EXPECT_EQ(imageEvents, std::vector<int>{1});
    EXPECT_FALSE(a->icon().isNull());

    // Handlers run before the new state is shown.
    QString captionDuringApply;
    // Records the caption during the true handler, to show that the handlers run before the new
    // state's caption is shown.
    a->InternalTrueApply = [&] { captionDuringApply = a->text(); };
    a->trigger();  // a menu click
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(captionDuringApply, QStringLiteral("Afficher"));
    EXPECT_EQ(a->text(), QStringLiteral("Masquer"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("Masquer les curseurs"));
    EXPECT_EQ(a->statusTip(), QStringLiteral("Masque les curseurs de réglage"));
    EXPECT_EQ(a->ImageIndex(), 2);
    EXPECT_EQ(a->icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(imageEvents, (std::vector<int>{1, 2}));

    // Changing a property of the shown state shows it at once; the other not.
    a->SetTrueCaption(QStringLiteral("Cacher"));
    a->SetFalseCaption(QStringLiteral("Montrer"));
    EXPECT_EQ(a->text(), QStringLiteral("Cacher"));

    a->trigger();
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(a->text(), QStringLiteral("Montrer"));
    EXPECT_EQ(a->ImageIndex(), 1);
}

// A refused OnPrepare leaves both the action's state and the check mark unchanged. Once both
// prepare handlers return true, the trigger applies and checks it.
TEST(CheckAction, RefusedPrepareLeavesStateAndCheckMark)
{
    TCheckAction a;
    int applies = 0;
    a.InternalTrueApply = [&] { ++applies; };
    a.InternalFalseApply = [&] { ++applies; };
    a.OnPrepare = [] { return false; };
    a.trigger();
    EXPECT_FALSE(a.Checked());
    EXPECT_FALSE(a.isChecked());
    EXPECT_EQ(applies, 0);
    a.OnPrepare = [] { return true; };
    a.InternalPrepare = [] { return true; };
    a.trigger();
    EXPECT_TRUE(a.Checked());
    EXPECT_EQ(applies, 1);
}

// SetChecked does not compare with the current state, so setting true twice runs the true trio
// twice. Toggle from true then runs the false trio.
TEST(CheckAction, ApplyRunsTheHandlersOfTheState)
{
    TCheckAction a;
    QStringList calls;
    a.OnBeforeTrueApply = [&] { calls << QStringLiteral("bt"); };
    a.InternalTrueApply = [&] { calls << QStringLiteral("it"); };
    a.OnAfterTrueApply = [&] { calls << QStringLiteral("at"); };
    a.OnBeforeFalseApply = [&] { calls << QStringLiteral("bf"); };
    a.InternalFalseApply = [&] { calls << QStringLiteral("if"); };
    a.OnAfterFalseApply = [&] { calls << QStringLiteral("af"); };
    a.SetChecked(true);
    a.SetChecked(true);  // no comparison: applies again
    a.Toggle();
    EXPECT_EQ(calls, (QStringList{"bt", "it", "at", "bt", "it", "at", "bf", "if", "af"}));
}

TEST(CheckAction, StopMacroAndScriptActionsRecordNothing)
{
    RecordingOn rec;
    TIntegerAction other;
    other.ScriptName = QStringLiteral("NextNum");

    // The stop command neither writes nor guards: what its handler sets is recorded.
    TCheckAction stop(QStringLiteral("naStopMacro"), nullptr);
    stop.ScriptName = QStringLiteral("StopMacro");
    stop.InternalTrueApply = [&] { other.SetValue(1); };
    stop.SetChecked(true);
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    NextNum(1);")});

    // The "Script" action writes nothing but guards its handlers.
    rec.lines.clear();
    // An action with ScriptName "Script" writes no line of its own but guards its handlers, so the
    // nested change is not recorded either. The guard is cleared afterwards.
    TCheckAction script;
    script.ScriptName = QStringLiteral("Script");
    script.InternalTrueApply = [&] { other.SetValue(2); };
    script.SetChecked(true);
    EXPECT_TRUE(rec.lines.isEmpty());
    EXPECT_FALSE(TCustomAbstractAction::RecordingGuard());
}

TEST(CheckAction, SetCheckedSilentlyWritesNoLineAndLeavesTheGuard)
{
    RecordingOn rec;
    TIntegerAction other;
    other.ScriptName = QStringLiteral("NextNum");
    TCheckAction page;
    page.ScriptName = QStringLiteral("Page");
    int applies = 0;
    page.InternalFalseApply = [&] {
        ++applies;
        other.SetValue(3);
    };
    // No line is written for page. The false handler runs when the state becomes false, and the
    // change it makes is recorded because no guard is set.
    page.SetCheckedSilently(true);
    page.SetCheckedSilently(false);
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(page.Checked());
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    NextNum(3);")});
}

// ---------------------------------------------------------------------------
// Construction, bindings, images

TEST(TypedAction, SecondConstructorInsertsIntoTheListAsInternal)
{
    // The constructor taking an id and a list stores the id as InternalId, sets the category to
    // "internal" and adds the action to the list. It makes the list's owner window the action's
    // parent, with IncludePrefs true, ApplyWhenLoad false and no image.
    QWidget window;
    auto* list = new TBVActionList(&window);
    auto* a = new TIntegerAction(QStringLiteral("iaDigits"), list);
    EXPECT_EQ(a->InternalId, QStringLiteral("iaDigits"));
    EXPECT_EQ(a->Category, QStringLiteral("internal"));
    EXPECT_EQ(a->ActionList(), list);
    EXPECT_EQ(list->Actions(), QList<QAction*>{a});
    // The owner is the window holding the list.
    EXPECT_EQ(a->parent(), &window);
    EXPECT_TRUE(a->IncludePrefs);
    EXPECT_FALSE(a->ApplyWhenLoad);
    EXPECT_EQ(a->ImageIndex(), -1);
}

TEST(TypedAction, ResetBindingsClearsNamesShortcutsAndCodeHandlers)
{
    TBVActionList list;
    auto* a = new TIntegerAction(QStringLiteral("x"), &list);
    a->ScriptName = QStringLiteral("X");
    a->SetShortCut(QKeySequence(QStringLiteral("Ctrl+G")));
    a->SetSecondaryShortcuts({QStringLiteral("Alt+P"), QStringLiteral("F5")});
    // Three shortcuts: the primary one and the two secondary ones.
    EXPECT_EQ(a->shortcuts().size(), 3);
    int internal = 0;
    int published = 0;
    a->InternalApply = [&](const int&) { ++internal; };
    a->InternalPrepare = [](int&) { return true; };
    a->OnAfterApply = [&](const int&) { ++published; };
    // Clears the category, the script name, all shortcuts and the Internal handlers. Published
    // handlers such as OnAfterApply stay, as the following SetValue shows.
    a->ResetBindings();
    EXPECT_TRUE(a->Category.isEmpty());
    EXPECT_TRUE(a->ScriptName.isEmpty());
    EXPECT_TRUE(a->shortcuts().isEmpty());
    EXPECT_TRUE(a->SecondaryShortcuts().isEmpty());
    EXPECT_FALSE(a->InternalPrepare);
    a->SetValue(1);
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(published, 1);  // published events are not code-assigned

    TCheckAction c;
    c.InternalTrueApply = [&] { ++internal; };
    // On a check action this also clears the per-state internal handlers.
    c.ResetBindings();
    c.SetChecked(true);
    EXPECT_EQ(internal, 0);
}

TEST(TypedAction, ImageChangedFiresOnlyInAListAndOnChange)
{
    // Outside a list the index is stored but no event fires.
    TNopeAction loose;
    int events = 0;
    loose.OnImageChanged = [&](const QList<QIcon>&, int) { ++events; };
    loose.SetImageIndex(3);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(loose.ImageIndex(), 3);

    TBVActionList list;
    list.SetImages({ColouredIcon(Qt::red)});
    list.AddAction(&loose);
    // In a list, setting the index it already has fires nothing. A new index fires even beyond the
    // list's one image, but no icon is set for it.
    loose.SetImageIndex(3);
    EXPECT_EQ(events, 0);
    loose.SetImageIndex(0);
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(loose.icon().isNull());
    loose.SetImageIndex(5);  // beyond the image list: no icon
    EXPECT_EQ(events, 2);
    EXPECT_TRUE(loose.icon().isNull());
    // loose is a local declared before the list, so it is taken out of the list before both go out
    // of scope.
    list.RemoveAction(&loose);
}
