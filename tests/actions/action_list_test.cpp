// Action lists: lookup, loading and saving through the preferences, the
// script-host hand-over and the manager protocol.
#include "actions/ActionTable.h"
#include "actions/actions_support.h"
#include "actions/BVActionList.h"
#include "actions/ScriptHost.h"
#include "prefs/BorvelPreferences.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Preferences in an ini file in a private folder.
struct IniPrefs {
    QTemporaryDir dir;
    TBorvelPreferences gp;
    IniPrefs()
    {
        gp.titre = QStringLiteral("FrameliftActionsTest");
        // The exe folder points at the temporary dir, so in portable mode each test's preferences
        // file stays inside a folder that is deleted along with the struct.
        gp.SetExeFolder(dir.path());
        gp.SetMode(spPortable);
    }
};

}  // namespace

// Lookup is case-sensitive and returns the first typed action with that id. The plain QAction is
// skipped even though its object name matches. Find<T> also returns null when the id matches an
// action of another type.
TEST(ActionList, FindByInternalIdIsExactAndFirstInOrder)
{
    TBVActionList list;
    auto* plain = new QAction(&list);
    plain->setObjectName(QStringLiteral("iaDigits"));
    list.AddAction(plain);
    auto* first = new TIntegerAction(QStringLiteral("iaDigits"), &list);
    auto* second = new TIntegerAction(QStringLiteral("iaDigits"), &list);
    auto* other = new TCheckAction(QStringLiteral("caSliders"), &list);
    EXPECT_EQ(list.FindByInternalId(QStringLiteral("iaDigits")), first);
    EXPECT_EQ(list.FindByInternalId(QStringLiteral("IADIGITS")), nullptr);
    EXPECT_EQ(list.FindByInternalId(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(list.Find<TCheckAction>(QStringLiteral("caSliders")), other);
    EXPECT_EQ(list.Find<TIntegerAction>(QStringLiteral("caSliders")), nullptr);
    // Actions keeps insertion order and includes the plain QAction; TypedActions holds only the
    // three typed ones.
    EXPECT_EQ(list.Actions(), (QList<QAction*>{plain, first, second, other}));
    EXPECT_EQ(list.TypedActions().size(), 3);

    delete first;  // a destroyed action leaves its list
    EXPECT_EQ(list.FindByInternalId(QStringLiteral("iaDigits")), second);
    // The count falls from 4 to 3, and lookup moves on to the next action with the same id.
    EXPECT_EQ(list.ActionCount(), 3);
}

TEST(ActionList, MovingAnActionBetweenLists)
{
    TBVActionList a;
    TBVActionList b;
    auto* act = new TBooleanAction(QStringLiteral("baX"), &a);
    // Adding an action to a second list takes it out of the first and repoints its ActionList.
    b.AddAction(act);
    EXPECT_EQ(act->ActionList(), &b);
    EXPECT_TRUE(a.Actions().isEmpty());
    EXPECT_EQ(b.Actions(), QList<QAction*>{act});
    delete act;
}

// An action with IncludePrefs false is skipped entirely: it is not read, not applied, not given
// its default and not written. The included action is still applied once on load even though
// nothing is stored for it.
TEST(ActionListPrefs, IncludePrefsFalseWithApplyWhenLoadIsNeverAppliedNorSaved)
{
    IniPrefs prefs;
    TBVActionList list;
    auto* excluded = new TIntegerAction(QStringLiteral("a"), &list);
    excluded->ScriptName = QStringLiteral("Excluded");
    excluded->IncludePrefs = false;
    excluded->ApplyWhenLoad = true;
    excluded->DefaultValue = 4;
    int excludedApplies = 0;
    excluded->InternalApply = [&](const int&) { ++excludedApplies; };
    auto* included = new TIntegerAction(QStringLiteral("b"), &list);
    included->ScriptName = QStringLiteral("Included");
    included->ApplyWhenLoad = true;
    int includedApplies = 0;
    included->InternalApply = [&](const int&) { ++includedApplies; };

    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    EXPECT_TRUE(list.LoadFromPrefs(&prefs.gp));
    EXPECT_EQ(excludedApplies, 0);
    EXPECT_EQ(excluded->Value(), 0);  // not even given its default
    EXPECT_EQ(includedApplies, 1);

    excluded->SetValue(99);
    EXPECT_TRUE(list.SaveToPrefs(&prefs.gp));
    // -5 is a sentinel that shows the key is absent.
    EXPECT_EQ(prefs.gp.ReadInteger(QStringLiteral("Excluded"), -5), -5);
    // Written as 0, the default, because nothing ever set a value on the included action.
    EXPECT_EQ(prefs.gp.ReadInteger(QStringLiteral("Included"), -5), 0);
    prefs.gp.CloseSection();
}

TEST(ActionListPrefs, StorageModeNoneYieldsDefaultsAndStillAppliesOnLoad)
{
    TBorvelPreferences gp;  // mode none at creation
    ASSERT_EQ(gp.Mode(), spNone);
    TBVActionList list;
    QStringList applied;

    auto* i = new TIntegerAction(QStringLiteral("i"), &list);
    i->ScriptName = QStringLiteral("I");
    i->DefaultValue = 7;
    i->ApplyWhenLoad = true;
    i->InternalApply = [&](const int& v) { applied << QStringLiteral("i=%1").arg(v); };

    auto* r = new TRectAction(QStringLiteral("r"), &list);
    r->ScriptName = QStringLiteral("R");
    r->ApplyWhenLoad = true;
    // The default computed at load time: OnDefault first, then InternalDefault.
    r->OnDefault = [](TRectValue& v) {
        v = TRectValue{1, 2, 3, 4};
        return true;
    };
    r->InternalDefault = [](TRectValue& v) {
        v.Right += 100;
        return true;
    };
    r->InternalApply = [&](const TRectValue& v) { applied << QStringLiteral("r.Right=%1").arg(v.Right); };

    auto* c = new TCheckAction(QStringLiteral("c"), &list);
    c->ScriptName = QStringLiteral("C");
    c->DefaultValue = true;
    c->ApplyWhenLoad = true;
    c->SetTrueCaption(QStringLiteral("Oui"));
    c->InternalTrueApply = [&] { applied << QStringLiteral("c=true"); };

    auto* b = new TBooleanAction(QStringLiteral("b"), &list);
    b->ScriptName = QStringLiteral("B");
    b->ApplyWhenLoad = true;  // false read over false: applied all the same
    b->InternalApply = [&](const bool& v) { applied << QStringLiteral("b=%1").arg(v); };

    auto* n = new TNopeAction(QStringLiteral("n"), &list);
    n->ScriptName = QStringLiteral("N");
    n->ApplyWhenLoad = true;
    n->InternalApply = [&] { applied << QStringLiteral("n"); };

    // While rec lives, rec.lines collects the macro lines written by applied actions.
    RecordingOn rec;
    EXPECT_TRUE(list.LoadFromPrefs(&gp));
    EXPECT_EQ(i->Value(), 7);
    EXPECT_EQ(r->Value(), (TRectValue{1, 2, 103, 4}));
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->text(), QStringLiteral("Oui"));
    // Actions are applied in list order. The check action runs its true branch because its default
    // is true, and it shows its true caption.
    EXPECT_EQ(applied, (QStringList{"i=7", "r.Right=103", "c=true", "b=0", "n"}));
    // Loading writes no macro line... except a command applied on load,
    // which runs its ordinary apply.
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("    N;")});

    // Saving in mode none writes nothing and reports it.
    EXPECT_FALSE(list.SaveToPrefs(&gp));
}

// kind is the suffix of each test name, so it must be unique and hold only letters, digits or
// underscores, as gtest requires.
struct RoundTrip {
    const char* kind;
    // Creates the action in the list, holding the value when `set`.
    std::function<TCustomAbstractAction*(TCustomBVActionList*, bool set)> make;
    std::function<bool(TCustomAbstractAction*)> matches;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, SavedValueLoadsBack)
{
    IniPrefs prefs;
    TBVActionList saving;
    TCustomAbstractAction* a = GetParam().make(&saving, true);
    a->ScriptName = QStringLiteral("Value");
    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    EXPECT_TRUE(saving.SaveToPrefs(&prefs.gp));
    prefs.gp.CloseSection();

    TBVActionList loading;
    TCustomAbstractAction* b = GetParam().make(&loading, false);
    // Guards against a vacuous pass: the fresh action must not already hold the saved value before
    // loading.
    EXPECT_FALSE(GetParam().matches(b));
    b->ScriptName = QStringLiteral("Value");
    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    // Only ScriptName links the two actions, since the saving and loading lists are separate.
    EXPECT_TRUE(loading.LoadFromPrefs(&prefs.gp));
    prefs.gp.CloseSection();
    EXPECT_TRUE(GetParam().matches(b));
}

template <typename A, typename T>
RoundTrip Trip(const char* kind, T value)
{
    // Both lambdas capture value by copy, so each parameter carries its own expected value.
    return RoundTrip{kind,
                     [value](TCustomBVActionList* list, bool set) -> TCustomAbstractAction* {
                         auto* a = new A(QStringLiteral("id"), list);
                         if (set)
                             a->SetValue(value);
                         return a;
                     },
                     [value](TCustomAbstractAction* a) { return static_cast<A*>(a)->Value() == value; }};
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, RoundTripTest,
    ::testing::Values(Trip<TWidestringAction>("Widestring", QStringLiteral("C:\\images\\été 'x'")),
                      Trip<TIntegerAction>("Integer", -123456),
                      Trip<TColorAction>("Color", TColor(BVColors::clBtnFace)),
                      Trip<TDoubleAction>("Double", 0.125), Trip<TBooleanAction>("Boolean", true),
                      Trip<TPointAction>("Point", QPoint(-4, 9)),
                      Trip<TRectAction>("Rect", TRectValue{10, 20, 300, 400}),
                      Trip<TFontAction>("Font",
                                        [] {
                                            TFontValue f;
                                            f.Name = QStringLiteral("Liberation Serif");
                                            f.Size = 17;
                                            f.Color = 0x00FF00;
                                            f.Bold = true;
                                            f.StrikeOut = true;
                                            return f;
                                        }()),
                      RoundTrip{"Check",
                                [](TCustomBVActionList* list, bool set) -> TCustomAbstractAction* {
                                    auto* a = new TCheckAction(QStringLiteral("id"), list);
                                    if (set)
                                        a->SetChecked(true);
                                    return a;
                                },
                                [](TCustomAbstractAction* a) {
                                    return static_cast<TCheckAction*>(a)->Checked();
                                }}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.kind); });

// Each kind is stored under its ScriptName with the preferences' own reading
// and writing operation of its type.
struct Storage {
    const char* kind;
    std::function<void(IniPrefs&)> run;
};

class StorageTest : public ::testing::TestWithParam<Storage> {};

TEST_P(StorageTest, KeyAndOperationOfTheKind)
{
    IniPrefs prefs;
    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    // The section is opened before each run, so every key the run reads or writes falls in
    // "MainForm".
    GetParam().run(prefs);
}

template <typename A, typename T>
void Put(A* a, const T& v)
{
    a->SetValue(v);
}
// A non-template overload is preferred over the template, so a check action goes through
// SetChecked and Checked instead of SetValue and Value.
void Put(TCheckAction* a, bool v)
{
    a->SetChecked(v);
}
template <typename A>
auto Got(A* a)
{
    return a->Value();
}
bool Got(TCheckAction* a)
{
    return a->Checked();
}

// `read` and `write` use the operation the kind is stored with; `first` and
// `second` differ from each other and from the kind's zero value.
template <typename A, typename T, typename R, typename W>
Storage Stored(const char* kind, T first, T second, R read, W write)
{
    // Three phases: save through the list and read the raw key, write the raw key and load through
    // the list, then load a key that was never written.
    return Storage{kind, [=](IniPrefs& prefs) {
                       TBVActionList list;
                       auto* a = new A(QStringLiteral("id"), &list);
                       a->ScriptName = QStringLiteral("Key");
                       Put(a, first);
                       EXPECT_TRUE(list.SaveToPrefs(&prefs.gp));
                       // The kind's own read operation must see exactly what SaveToPrefs wrote.
                       EXPECT_TRUE(read(prefs.gp, QStringLiteral("Key")) == first);

                       // The raw write uses the kind's write operation, so LoadFromPrefs must
                       // parse that format back.
                       EXPECT_TRUE(write(prefs.gp, QStringLiteral("Key"), second));
                       EXPECT_TRUE(list.LoadFromPrefs(&prefs.gp));
                       EXPECT_TRUE(Got(a) == second);

                       // A key never written: the default.
                       TBVActionList other;
                       auto* b = new A(QStringLiteral("id"), &other);
                       b->ScriptName = QStringLiteral("Absent");
                       // Setting the default to first shows the absent key gives back the default
                       // and not the kind's zero value.
                       b->DefaultValue = first;
                       EXPECT_TRUE(other.LoadFromPrefs(&prefs.gp));
                       EXPECT_TRUE(Got(b) == first);
                   }};
}

TFontValue StoredFont(const QString& name, bool bold)
{
    TFontValue f;
    f.Name = name;
    f.Size = bold ? 13 : 8;
    // The two fonts differ in every field set here. The non-bold colour has its top byte set, so
    // as an unsigned value it is above the largest signed 32-bit integer.
    f.Color = bold ? 0x0000FFu : 0xFF000008u;
    f.Bold = bold;
    f.Underline = !bold;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, StorageTest,
    ::testing::Values(
        Stored<TWidestringAction>(
            "Widestring", QStringLiteral("/a b/l'été"), QStringLiteral("x=y;z"),
            [](TBorvelPreferences& gp, const QString& k) { return gp.ReadString(k, {}); },
            [](TBorvelPreferences& gp, const QString& k, const QString& v) { return gp.WriteString(k, v); }),
        Stored<TIntegerAction>(
            "Integer", -17, 4096, [](TBorvelPreferences& gp, const QString& k) { return gp.ReadInteger(k, 0); },
            [](TBorvelPreferences& gp, const QString& k, int v) { return gp.WriteInteger(k, v); }),
        // A colour is stored as the signed 32-bit integer of its bits.
        Stored<TColorAction>(
            "Color", TColor(BVColors::clBtnFace), TColor(0x00A0B0C0),
            [](TBorvelPreferences& gp, const QString& k) { return TColor(gp.ReadInteger(k, 0)); },
            [](TBorvelPreferences& gp, const QString& k, TColor v) { return gp.WriteInteger(k, int(v)); }),
        Stored<TDoubleAction>(
            "Double", 0.125, -2.5, [](TBorvelPreferences& gp, const QString& k) { return gp.ReadFloat(k, 0.0); },
            [](TBorvelPreferences& gp, const QString& k, double v) { return gp.WriteFloat(k, v); }),
        Stored<TBooleanAction>(
            "Boolean", true, false, [](TBorvelPreferences& gp, const QString& k) { return gp.ReadBool(k, false); },
            [](TBorvelPreferences& gp, const QString& k, bool v) { return gp.WriteBool(k, v); }),
        Stored<TPointAction>(
            "Point", QPoint(-4, 9), QPoint(30, 0),
            [](TBorvelPreferences& gp, const QString& k) { return gp.ReadPoint(k, {}); },
            [](TBorvelPreferences& gp, const QString& k, const QPoint& v) { return gp.WritePoint(k, v); }),
        Stored<TRectAction>(
            "Rect", TRectValue{10, 20, 300, 400}, TRectValue{-1, -2, 5, 6},
            [](TBorvelPreferences& gp, const QString& k) { return gp.ReadRect(k, {}); },
            [](TBorvelPreferences& gp, const QString& k, const TRectValue& v) { return gp.WriteRect(k, v); }),
        Stored<TFontAction>(
            "Font", StoredFont(QStringLiteral("Liberation Serif"), true),
            StoredFont(QStringLiteral("DejaVu Sans"), false),
            [](TBorvelPreferences& gp, const QString& k) {
                TFontValue f;
                // ReadFont fills its output argument instead of returning the font.
                gp.ReadFont(k, TFontValue{}, f);
                return f;
            },
            [](TBorvelPreferences& gp, const QString& k, const TFontValue& v) { return gp.WriteFont(k, v); }),
        Stored<TCheckAction>(
            "Check", true, false, [](TBorvelPreferences& gp, const QString& k) { return gp.ReadBool(k, false); },
            [](TBorvelPreferences& gp, const QString& k, bool v) { return gp.WriteBool(k, v); })),
    [](const ::testing::TestParamInfo<Storage>& info) { return std::string(info.param.kind); });

// BeforeSave runs before InternalBeforeSave on the same copy, and only that copy is written.
TEST(ActionListPrefs, BeforeSaveUpdatesTheWrittenValue)
{
    IniPrefs prefs;
    TBVActionList list;
    auto* r = new TRectAction(QStringLiteral("r"), &list);
    r->ScriptName = QStringLiteral("Fenetre");
    r->BeforeSave = [](TRectValue& v) {
        v.Left = 5;
        return true;
    };
    r->InternalBeforeSave = [](TRectValue& v) {
        v.Bottom = v.Left * 10;
        return true;
    };
    auto* c = new TCheckAction(QStringLiteral("c"), &list);
    c->ScriptName = QStringLiteral("Coche");
    c->InternalBeforeSave = [](bool& v) {
        v = true;
        return true;
    };
    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    EXPECT_TRUE(list.SaveToPrefs(&prefs.gp));
    // Trace from the default {0,0,0,0}: BeforeSave sets Left to 5, then InternalBeforeSave sets
    // Bottom to 5 * 10 = 50. A Bottom of 50 proves the order.
    EXPECT_EQ(prefs.gp.ReadRect(QStringLiteral("Fenetre"), {}), (TRectValue{5, 0, 0, 50}));
    EXPECT_TRUE(prefs.gp.ReadBool(QStringLiteral("Coche"), false));
    EXPECT_FALSE(c->Checked());  // the check action's own state is not changed
}

// A failing step only makes LoadFromPrefs return false; the other actions are still loaded.
TEST(ActionListPrefs, AFailingStepMakesTheListFalseButOthersStillLoad)
{
    IniPrefs prefs;
    TBVActionList list;
    auto* i = new TIntegerAction(QStringLiteral("i"), &list);
    i->ScriptName = QStringLiteral("I");
    i->DefaultValue = 3;
    int handlerCalls = 0;
    // The list handler receives the same preferences object and is called once per load; returning
    // false fails the load.
    list.OnLoadFromPrefs = [&](TBorvelPreferences* gp) {
        ++handlerCalls;
        EXPECT_EQ(gp, &prefs.gp);
        return false;
    };
    ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
    EXPECT_FALSE(list.LoadFromPrefs(&prefs.gp));
    // The action still gets its default even though the list reports failure.
    EXPECT_EQ(i->Value(), 3);
    EXPECT_EQ(handlerCalls, 1);

    // A handler that throws during load makes that action fail, not the program.
    auto* t = new TIntegerAction(QStringLiteral("t"), &list);
    t->ScriptName = QStringLiteral("T");
    t->ApplyWhenLoad = true;
    t->InternalApply = [](const int&) { throw std::runtime_error("handler failed"); };
    auto* after = new TIntegerAction(QStringLiteral("after"), &list);
    after->ScriptName = QStringLiteral("After");
    after->DefaultValue = 8;
    // With the handler removed, only the throwing apply can make the second load fail.
    list.OnLoadFromPrefs = nullptr;
    EXPECT_FALSE(list.LoadFromPrefs(&prefs.gp));
    // after comes later in the list than the throwing action t, and it is still loaded with its
    // default.
    EXPECT_EQ(after->Value(), 8);
}

// Two lists with an action of the same ScriptName share one key of the
// section; the list saved last decides the stored value.
TEST(ActionListPrefs, TwoListsSharingAScriptNameInOneSection)
{
    IniPrefs prefs;
    TBVActionList mainList;
    auto* keep = new TCheckAction(QStringLiteral("caConserverScript"), &mainList);
    keep->ScriptName = QStringLiteral("ConserverScript");
    keep->DefaultValue = true;
    TBVActionComponent appliMan;
    auto* keep2 = new TBooleanAction(QStringLiteral("baConserverScript"), &appliMan);
    keep2->ScriptName = QStringLiteral("ConserverScript");
    keep2->DefaultValue = false;

    // Loading order differs from saving order, so each phase shows which list's value reaches the
    // other.
    auto loadAll = [&] {
        ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
        appliMan.LoadFromPrefs(&prefs.gp);
        mainList.LoadFromPrefs(&prefs.gp);
        prefs.gp.CloseSection();
    };
    auto saveAll = [&] {
        ASSERT_TRUE(prefs.gp.OpenSection(QStringLiteral("MainForm")));
        mainList.SaveToPrefs(&prefs.gp);
        appliMan.SaveToPrefs(&prefs.gp);
        prefs.gp.CloseSection();
    };

    loadAll();  // nothing stored: each its own default
    EXPECT_TRUE(keep->Checked());
    EXPECT_FALSE(keep2->Value());

    saveAll();  // the application manager, saved last, wins: false
    loadAll();
    EXPECT_FALSE(keep->Checked());
    EXPECT_FALSE(keep2->Value());

    // The values are swapped: appliMan, still saved last, now writes true, so both load true.
    keep2->SetValue(true);
    keep->SetChecked(false);
    saveAll();
    loadAll();
    EXPECT_TRUE(keep->Checked());
    EXPECT_TRUE(keep2->Value());
}

// ---------------------------------------------------------------------------
// Script host hand-over

TEST(ActionListScript, DeclarationsArriveInListOrderAfterTheKeptHandler)
{
    TBVScript host;
    host.OnCompile = [](TBVScript* h) { h->AddProcedure(QStringLiteral("procedure Library;")); };

    TBVActionList mainList;
    auto* grab = new TNopeAction(QStringLiteral("naGrab"), &mainList);
    grab->ScriptName = QStringLiteral("Grab");
    auto* unnamed = new TNopeAction(QStringLiteral("naUnnamed"), &mainList);  // not registered
    (void)unnamed;
    mainList.AddAction(new QAction(&mainList));  // plain actions take no part
    auto* dec = new TCheckAction(QStringLiteral("caDecalageAvance"), &mainList);
    dec->ScriptName = QStringLiteral("DecalageAvance");

    TBVActionComponent videoMan;
    auto* num = new TIntegerAction(QStringLiteral("iaNextNum"), &videoMan);
    num->ScriptName = QStringLiteral("NextNum");
    num->Variables = QStringLiteral("n");
    auto* pos = new TPointAction(QStringLiteral("paPos"), &videoMan);
    pos->ScriptName = QStringLiteral("Pos");

    mainList.SetPascalScript(&host);
    videoMan.SetPascalScript(&host);
    EXPECT_EQ(mainList.PascalScript(), &host);

    host.RegisterProcedures();
    // A check action adds a setter and a toggle. An integer with Variables uses that text as its
    // parameter name. A point takes x and y.
    EXPECT_EQ(host.Declarations(),
              (QStringList{QStringLiteral("procedure Library;"), QStringLiteral("procedure Grab;"),
                           QStringLiteral("procedure setDecalageAvance(const aBoolean:Boolean);"),
                           QStringLiteral("procedure DecalageAvance;"),
                           QStringLiteral("procedure NextNum(const n:integer);"),
                           QStringLiteral("procedure Pos(const x,y:integer);")}));

    // The bound procedures run the actions' own protocol.
    RecordingOn rec;
    // Procedure lookup ignores case, as "nextnum" finds NextNum.
    host.FindProcedure(QStringLiteral("nextnum"))->Call({12});
    // Calling the toggle checks the action, and it is recorded in setter form with True.
    host.FindProcedure(QStringLiteral("DecalageAvance"))->Call({});
    host.FindProcedure(QStringLiteral("setDecalageAvance"))->Call({false});
    host.FindProcedure(QStringLiteral("Pos"))->Call({3, 4});
    EXPECT_EQ(num->Value(), 12);
    EXPECT_FALSE(dec->Checked());
    EXPECT_EQ(pos->Value(), QPoint(3, 4));
    EXPECT_EQ(rec.lines, (QStringList{"    NextNum(12);", "    setDecalageAvance(True);",
                                      "    setDecalageAvance(False);", "    Pos(3,4);"}));

    // Taking the host back from the last list restores the kept handler.
    videoMan.SetPascalScript(nullptr);
    // mainList is still attached, so its three procedures follow the kept Library declaration.
    host.RegisterProcedures();
    EXPECT_EQ(host.Declarations().size(), 4);
    EXPECT_EQ(host.Declarations().last(), QStringLiteral("procedure DecalageAvance;"));
}

// Destroying a list removes its procedures from the host; destroying the host clears every list's
// PascalScript.
TEST(ActionListScript, DestroyedHostOrListIsForgotten)
{
    auto host = std::make_unique<TBVScript>();
    auto list = std::make_unique<TBVActionList>();
    auto* a = new TBooleanAction(QStringLiteral("b"), list.get());
    a->ScriptName = QStringLiteral("B");
    TBVActionList survivor;
    auto* s = new TIntegerAction(QStringLiteral("s"), &survivor);
    s->ScriptName = QStringLiteral("S");
    survivor.SetPascalScript(host.get());
    list->SetPascalScript(host.get());

    list.reset();  // the host keeps running the handlers of the others
    host->RegisterProcedures();
    // With no Variables set, the integer parameter is named aInteger.
    EXPECT_EQ(host->Declarations(), QStringList{QStringLiteral("procedure S(const aInteger:integer);")});

    host.reset();
    EXPECT_EQ(survivor.PascalScript(), nullptr);
}

// DeclarationName lowercases the name found after "procedure " or "function ", and it returns
// empty when no name follows. AddProcedure refuses text that is not such a declaration or that
// lacks the closing ";".
TEST(ScriptHost, DeclarationNames)
{
    TBVScript host;
    EXPECT_EQ(TBVScript::DeclarationName(QStringLiteral("procedure Grab;")), QStringLiteral("grab"));
    EXPECT_EQ(TBVScript::DeclarationName(QStringLiteral("function findnext:widestring;")),
              QStringLiteral("findnext"));
    EXPECT_EQ(TBVScript::DeclarationName(QStringLiteral("procedure setX(const a:Boolean);")),
              QStringLiteral("setx"));
    EXPECT_TRUE(TBVScript::DeclarationName(QStringLiteral("procedure ;")).isEmpty());
    EXPECT_TRUE(TBVScript::DeclarationName(QStringLiteral("procedureX;")).isEmpty());
    EXPECT_FALSE(host.AddProcedure(QStringLiteral("begin end.")));
    EXPECT_FALSE(host.AddProcedure(QStringLiteral("procedure Grab")));
    EXPECT_TRUE(host.AddProcedure(QStringLiteral("procedure Grab;")));
}

// RecordingGuard is set while an action applies. Creating a host inside that apply clears it at
// once.
TEST(ScriptHost, NewHostClearsTheRecordingGuard)
{
    RecordingOn rec;
    TNopeAction cmd;
    cmd.ScriptName = QStringLiteral("Cmd");
    bool guardInside = false;
    std::unique_ptr<TBVScript> host;
    cmd.InternalApply = [&] {
        guardInside = TCustomAbstractAction::RecordingGuard();
        host = std::make_unique<TBVScript>();
        EXPECT_FALSE(TCustomAbstractAction::RecordingGuard());
    };
    cmd.Apply();
    EXPECT_TRUE(guardInside);
}

// ---------------------------------------------------------------------------
// Manager protocol

namespace {

// Initialize is called from the derived constructor so that the overrides below run; from a base
// constructor, virtual calls would not reach them.
class TestMan : public TBVActionComponent {
public:
    explicit TestMan(QObject* owner = nullptr)
        : TBVActionComponent(owner)
    {
        Initialize();
    }

    QStringList steps;
    TIntegerAction* iaLevel = nullptr;
    TCheckAction* caMute = nullptr;
    int levelApplied = -1;

    void CreateActions() override
    {
        steps << QStringLiteral("create");
        iaLevel = new TIntegerAction(QStringLiteral("iaLevel"), this);
        caMute = new TCheckAction(QStringLiteral("caMute"), this);
    }
    void InitActions() override
    {
        steps << QStringLiteral("init");
        iaLevel->SetName(QStringLiteral("iaLevel"));
        iaLevel->ScriptName = QStringLiteral("Level");
        iaLevel->Switch = QStringLiteral("lvl");
        iaLevel->DefaultValue = 50;
        iaLevel->ApplyWhenLoad = true;
        caMute->ScriptName = QStringLiteral("Mute");
    }
    void BindActions() override
    {
        steps << QStringLiteral("bind");
        // The null check matters when BindActions runs after FindActions has left the pointer
        // null.
        if (iaLevel)
            iaLevel->InternalApply = [this](const int& v) { levelApplied = v; };
    }
    void FindActions() override
    {
        steps << QStringLiteral("find");
        iaLevel = Find<TIntegerAction>(QStringLiteral("iaLevel"));
        caMute = Find<TCheckAction>(QStringLiteral("caMute"));
    }
};

}  // namespace

TEST(Manager, InitializeCreatesInitialisesAndBindsInOrder)
{
    TestMan man;
    EXPECT_EQ(man.steps, (QStringList{"create", "init", "bind"}));
    ASSERT_NE(man.iaLevel, nullptr);
    // "internal" is the category the manager gives; the code here never sets it.
    EXPECT_EQ(man.iaLevel->Category, QStringLiteral("internal"));
    TBorvelPreferences none;
    // Preferences in mode none give every action its default, and ApplyWhenLoad then applies 50.
    EXPECT_TRUE(man.LoadFromPrefs(&none));
    EXPECT_EQ(man.levelApplied, 50);

    // Finding again after the actions were rebuilt elsewhere: a missing one is null.
    delete man.caMute;
    // FindActions looks the actions up again by id, so the deleted check action comes back as
    // null.
    man.FindActions();
    EXPECT_NE(man.iaLevel, nullptr);
    EXPECT_EQ(man.caMute, nullptr);
}

// ---------------------------------------------------------------------------
// Action tables

namespace {

// Read by the folder row's default function each time InitActions runs, so a test can change the
// default between runs.
QString gFolderDefault;

class TableMan : public TBVActionComponent {
public:
    TableMan()
    {
        Initialize();
    }

    // QPointer turns null when its action is deleted, which the find test below relies on.
    QPointer<TNopeAction> naGo;
    QPointer<TCheckAction> caMute;
    QPointer<TIntegerAction> iaLevel;
    QPointer<TWidestringAction> waFolder;
    QStringList calls;
    int defaultsComputed = 0;

    // The function-local static is built once and shared by every TableMan. Its row order is the
    // order in which actions are created.
    static const TActionTable<TableMan>& Table()
    {
        using T = TActionTable<TableMan>;
        static const T table{
            T::Command(&TableMan::naGo, "naGo",
                       {.script = "Go", .key = QKeySequence(Qt::CTRL | Qt::Key_G), .caption = "Aller",
                        .hint = "Aller|Aller plus loin", .image = 2},
                       [](TableMan& m) { m.calls << QStringLiteral("go"); }),
            T::Check(&TableMan::caMute, "caMute",
                     {.script = "Mute", .caption = "Son coupé", .hint = "Rétablir", .image = 1,
                      .falseCaption = "Son", .falseHint = "Couper", .falseImage = 0, .applyWhenLoad = true},
                     [](TableMan& m) { m.calls << QStringLiteral("mute on"); },
                     [](TableMan& m) { m.calls << QStringLiteral("mute off"); }),
            T::Value(&TableMan::iaLevel, "iaLevel", {.script = "Level", .caption = "Niveau", .includePrefs = false},
                     50,
                     [](TableMan& m, TIntegerAction& a) {
                         // The captured manager reference lives as long as the action, since the
                         // action belongs to that manager.
                         a.InternalApply = [&m](const int& v) { m.calls << QStringLiteral("level %1").arg(v); };
                     }),
            // A default computed each time the properties are given.
            T::Value(&TableMan::waFolder, "waFolder", {.script = "Folder"}, [] { return gFolderDefault; }),
        };
        return table;
    }

    void CreateActions() override { Table().Create(*this); }
    void FindActions() override { Table().Find(*this); }
    void InitActions() override { Table().Init(*this); }
    void BindActions() override { Table().Bind(*this); }
};

}  // namespace

TEST(ActionTable, CreatesInitialisesAndBindsEveryRowInOrder)
{
    gFolderDefault = QStringLiteral("/f1");
    TableMan man;
    const QList<TCustomAbstractAction*> actions = man.TypedActions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0], man.naGo.data());
    EXPECT_EQ(actions[1], man.caMute.data());
    EXPECT_EQ(actions[2], man.iaLevel.data());
    EXPECT_EQ(actions[3], man.waFolder.data());
    for (TCustomAbstractAction* a : actions) {
        EXPECT_EQ(a->Name(), a->InternalId);
        EXPECT_EQ(a->Category, QStringLiteral("internal"));
        // Switch stays empty because no row gives one.
        EXPECT_TRUE(a->Switch.isEmpty());
    }

    EXPECT_EQ(man.naGo->InternalId, QStringLiteral("naGo"));
    EXPECT_EQ(man.naGo->ScriptName, QStringLiteral("Go"));
    EXPECT_EQ(man.naGo->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    EXPECT_EQ(man.naGo->Caption(), QStringLiteral("Aller"));
    EXPECT_EQ(man.naGo->toolTip(), QStringLiteral("Aller"));
    EXPECT_EQ(man.naGo->statusTip(), QStringLiteral("Aller plus loin"));
    EXPECT_EQ(man.naGo->ImageIndex(), 2);
    EXPECT_TRUE(man.naGo->IncludePrefs);
    EXPECT_FALSE(man.naGo->ApplyWhenLoad);

    EXPECT_EQ(man.caMute->TrueCaption(), QStringLiteral("Son coupé"));
    EXPECT_EQ(man.caMute->TrueHint(), QStringLiteral("Rétablir"));
    EXPECT_EQ(man.caMute->TrueImageIndex(), 1);
    EXPECT_EQ(man.caMute->Caption(), QStringLiteral("Son"));
    EXPECT_EQ(man.caMute->Hint(), QStringLiteral("Couper"));
    EXPECT_EQ(man.caMute->ImageIndex(), 0);
    EXPECT_FALSE(man.caMute->DefaultValue);
    EXPECT_TRUE(man.caMute->ApplyWhenLoad);

    EXPECT_EQ(man.iaLevel->Caption(), QStringLiteral("Niveau"));
    EXPECT_EQ(man.iaLevel->DefaultValue, 50);
    EXPECT_FALSE(man.iaLevel->IncludePrefs);
    EXPECT_EQ(man.waFolder->DefaultValue, QStringLiteral("/f1"));
    gFolderDefault = QStringLiteral("/f2");
    // InitActions calls the default function again, so the new global value becomes the default.
    man.InitActions();
    EXPECT_EQ(man.waFolder->DefaultValue, QStringLiteral("/f2"));

    man.naGo->Trigger();
    // Two toggles run the true branch and then the false branch.
    man.caMute->Toggle();
    man.caMute->Toggle();
    man.iaLevel->SetValue(7);
    man.waFolder->SetValue(QStringLiteral("/x"));  // no code bound
    EXPECT_EQ(man.calls, (QStringList{"go", "mute on", "mute off", "level 7"}));
}

TEST(ActionTable, FindsAgainAndSkipsMissingActions)
{
    TableMan man;
    QPointer<TNopeAction> go = man.naGo;
    // After caMute is deleted, the QPointer is null, and naGo is cleared by hand to show that Find
    // restores it.
    delete man.caMute.data();
    man.naGo = nullptr;
    man.FindActions();
    EXPECT_EQ(man.naGo, go);
    EXPECT_EQ(man.caMute, nullptr);
    // Init and Bind skip the row whose action is missing instead of failing.
    man.InitActions();
    man.BindActions();
    // Three typed actions are left after one of the four was deleted.
    EXPECT_EQ(man.TypedActions().size(), 3);
}
