// The navigation manager's 27 actions: order, kinds, names, shortcuts,
// defaults, captions, hints and images; persistence flags; found again by
// their identifiers; the settings they apply.
#include "navman_support.h"

#include "actions/BVActions.h"

#include <gtest/gtest.h>

using namespace navtest;

namespace {

// The concrete action class each row expects, checked with dynamic_cast in the parameterised test.
enum class Kind { Check, Command, Integer, WideString };

// One expected action. It holds the internal identifier, which must also be its Name, the script
// name, the shortcut as portable text, whether the setting is applied on load, and the texts and
// image index it shows.
struct ActionRow {
    const char* name;
    Kind kind;
    const char* script;
    const char* shortcut;  // portable text, "" for none
    bool applyWhenLoad;
    // Commands and value actions: caption, hint, image. Two-state actions:
    // the checked texts here and the unchecked ones below.
    const char* caption;
    const char* hint;
    int image;
    // These defaults let command and value rows leave out the unchecked texts; only Check rows
    // read these three fields.
    const char* falseCaption = "";
    const char* falseHint = "";
    int falseImage = -1;
};

// Lets gtest print a failing row by its action name instead of a byte dump of the struct.
void PrintTo(const ActionRow& r, std::ostream* os)
{
    *os << r.name;
}

// The table order is the order TypedActions must return. The play switch comes first, then the
// twelve backward moves, the eleven forward moves, the speed and precision switches, and the two
// value actions last. Only the three Check rows carry unchecked texts. Each Low, Medium and High
// row shares its image index with the single-step action it performs without Shift.
const ActionRow kRows[] = {
    {"caPlay", Kind::Check, "Play", "Ctrl+Space", false, "Pause", "Mettre en pause", 8, "Play",
     "Jouer le flux vidéo et/ou audio", 9},
    {"naReculeDebut", Kind::Command, "ReculeDebut", "Ctrl+Shift+Home", false, "Début", "Reculer au début", 7},
    {"naReculeTrack", Kind::Command, "ReculeTrack", "Ctrl+Home", false, "",
     "Reculer à la scène précédente\r\nou tenez Shift pour Reculer au Début", 7},
    {"naRecule10Minutes", Kind::Command, "Recule10Minutes", "Ctrl+Shift+PgDown", false, "", "Reculer de dix minutes", -1},
    {"naReculeMinute", Kind::Command, "ReculeMinute", "Ctrl+PgDown", false, "", "Reculer d'une minute", 0},
    {"naReculeHigh", Kind::Command, "ReculeHigh", "", false, "",
     "Reculer d'une minute\r\nou tenez Shift pour Reculer de 10 minutes", 0},
    {"naRecule10Secondes", Kind::Command, "Recule10Secondes", "Ctrl+Shift+Down", false, "", "Reculer de dix secondes",
     -1},
    {"naReculeSeconde", Kind::Command, "ReculeSeconde", "Ctrl+Down", false, "", "Reculer d'une seconde", 1},
    {"naReculeMedium", Kind::Command, "ReculeMedium", "", false, "",
     "Reculer d'une seconde\r\nou tenez Shift pour Reculer de 10 secondes", 1},
    {"naRecule10Frames", Kind::Command, "Recule10Frames", "Ctrl+Shift+Left", false, "", "Reculer de dix frames", -1},
    {"naReculeFrame", Kind::Command, "ReculeFrame", "Ctrl+Left", false, "", "Reculer d'une frame", 2},
    {"naReculeLow", Kind::Command, "ReculeLow", "", false, "",
     "Reculer d'une frame\r\nou tenez Shift pour Reculer de 10 frames", 2},
    {"naAvanceFin", Kind::Command, "AvanceFin", "Ctrl+Shift+End", false, "Fin", "Cliquez pour aller à la fin", 6},
    {"naAvanceTrack", Kind::Command, "AvanceTrack", "Ctrl+End", false, "Scène suivante",
     "Cliquez pour avancer à la Scène suivante.\r\nSi vous pressez Shift vous avancerez à la Fin", 6},
    {"naAvance10Minutes", Kind::Command, "Avance10Minutes", "Ctrl+Shift+PgUp", false, "Avancer de dix minutes",
     "Cliquez pour avancer de dix minutes", -1},
    {"naAvanceMinute", Kind::Command, "AvanceMinute", "Ctrl+PgUp", false, "Avancer d'une minute",
     "Cliquez pour avancer d'une minute", 5},
    {"naAvanceHigh", Kind::Command, "AvanceHigh", "", false, "Avancer d'une ou dix minutes",
     "Cliquez pour avancer d'une minute.\r\nSi vous pressez Shift vous avancerez de dix minutes", 5},
    {"naAvance10Secondes", Kind::Command, "Avance10Secondes", "Ctrl+Shift+Up", false, "Avancer de dix secondes",
     "Cliquez pour avancer de dix secondes", -1},
    {"naAvanceSeconde", Kind::Command, "AvanceSeconde", "Ctrl+Up", false, "Avancer d'une seconde",
     "Cliquez pour avancer d'une seconde", 4},
    {"naAvanceMedium", Kind::Command, "AvanceMedium", "", false, "Avancer d'une ou dix secondes",
     "Cliquez pour avancer d'une seconde.\r\nSi vous pressez Shift vous avancerez de dix secondes", 4},
    {"naAvance10Frames", Kind::Command, "Avance10Frames", "Ctrl+Shift+Right", false, "Avancer de dix frames",
     "Cliquez pour avancer de dix frames", -1},
    {"naAvanceFrame", Kind::Command, "AvanceFrame", "Ctrl+Right", false, "Avancer d'une frame",
     "Cliquez pour avancer d'une frame", 3},
    {"naAvanceLow", Kind::Command, "AvanceLow", "", false, "Avancer d'une ou dix frames",
     "Cliquez pour avancer d'une frame.\r\nSi vous pressez Shift vous avancerez de dix frames", 3},
    {"caVitesseCompatible", Kind::Check, "VitesseCompatible", "Ctrl+B", true, "Vitesse Compatible",
     "Jouer la vidéo à la plus grande vitesse compatible avec les ressources du CPU", -1, "Vitesse Normale",
     "Jouer la vidéo à la vitesse normale", -1},
    {"caSeekPrecision", Kind::Check, "SeekPrecision", "", true, "Navigation normale",
     "Cliquez pour enlever la navigation précise", -1, "Navigation Précise",
     "Cliquez pour activer la navigation précise", -1},
    {"iaSeekPrepos", Kind::Integer, "SeekPrepos", "", true, "SeekPrepos", "", -1},
    {"waStrPosition", Kind::WideString, "Position", "", false, "StrPosition",
     "Sélectionnez la position en hh:mm:ss:ff et tapez Entrée", -1},
};

// Compares identifiers position by position, so a reordered list fails at the first moved action
// and reports its index.
TEST(NavManActionList, HoldsTheTwentySevenActionsInOrder)
{
    TFakeNav f;
    const QList<TCustomAbstractAction*> actions = f.nav->TypedActions();
    // ASSERT rather than EXPECT because the loop below indexes kRows with the action index; a
    // longer list would read past the table.
    ASSERT_EQ(actions.size(), int(std::size(kRows)));
    for (int i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i]->InternalId, QString::fromUtf8(kRows[i].name)) << "position " << i;
}

// Parameterised over kRows, so each row runs as its own test.
class NavManAction : public ::testing::TestWithParam<ActionRow> {};

TEST_P(NavManAction, HasItsNameShortcutsAndTexts)
{
    // Each row builds its own TFakeNav, so no action state carries over from one row to the next.
    const ActionRow r = GetParam();
    TFakeNav f;
    TCustomAbstractAction* a = f.nav->FindByInternalId(QString::fromUtf8(r.name));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), QString::fromUtf8(r.name));
    EXPECT_EQ(a->ScriptName, QString::fromUtf8(r.script));
    // Portable text does not depend on the platform's native key names. An empty table entry means
    // an empty key sequence.
    EXPECT_EQ(a->ShortCut().toString(QKeySequence::PortableText), QString::fromUtf8(r.shortcut));
    // Properties shared by all 27 actions: category "internal", included in preferences, and an
    // empty Switch.
    EXPECT_EQ(a->Category, QStringLiteral("internal"));
    EXPECT_TRUE(a->IncludePrefs);
    EXPECT_EQ(a->ApplyWhenLoad, r.applyWhenLoad);
    EXPECT_TRUE(a->Switch.isEmpty());

    switch (r.kind) {
    // For two-state actions, the checked and unchecked texts are compared separately. The current
    // caption and hint come last; they must be the unchecked ones because DefaultValue is false.
    case Kind::Check: {
        auto* c = dynamic_cast<TCheckAction*>(a);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->DefaultValue);
        EXPECT_EQ(c->TrueCaption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(c->TrueHint(), QString::fromUtf8(r.hint));
        EXPECT_EQ(c->TrueImageIndex(), r.image);
        EXPECT_EQ(c->FalseCaption(), QString::fromUtf8(r.falseCaption));
        EXPECT_EQ(c->FalseHint(), QString::fromUtf8(r.falseHint));
        EXPECT_EQ(c->FalseImageIndex(), r.falseImage);
        // Unchecked after creation: the action shows the unchecked texts.
        EXPECT_EQ(c->Caption(), QString::fromUtf8(r.falseCaption));
        EXPECT_EQ(c->Hint(), QString::fromUtf8(r.falseHint));
        break;
    }
    // Plain commands show a fixed caption, hint and image index whatever the state.
    case Kind::Command:
        ASSERT_NE(dynamic_cast<TNopeAction*>(a), nullptr);
        EXPECT_EQ(a->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->Hint(), QString::fromUtf8(r.hint));
        EXPECT_EQ(a->ImageIndex(), r.image);
        break;
    case Kind::Integer: {
        auto* i = dynamic_cast<TIntegerAction*>(a);
        ASSERT_NE(i, nullptr);
        // The one integer action defaults to 1000. This matches the manager's initial Prepos of
        // 10,000,000 time units, at 10,000 units per millisecond.
        EXPECT_EQ(i->DefaultValue, 1000);
        EXPECT_EQ(a->Caption(), QString::fromUtf8(r.caption));
        break;
    }
    case Kind::WideString: {
        auto* w = dynamic_cast<TWidestringAction*>(a);
        ASSERT_NE(w, nullptr);
        // The position text starts at zero in h:mm:ss:ff form.
        EXPECT_EQ(w->DefaultValue, QStringLiteral("0:00:00:00"));
        EXPECT_EQ(a->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->Hint(), QString::fromUtf8(r.hint));
        break;
    }
    }
}

// The fourth argument names each instance after its action, so a failure reads, for example,
// Table/NavManAction.HasItsNameShortcutsAndTexts/caPlay.
INSTANTIATE_TEST_SUITE_P(Table, NavManAction, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavManActionList, FindActionsFindsEveryActionAgain)
{
    TFakeNav f;
    // Forget the references, then look them up by identifier.
    f.nav->caPlay = nullptr;
    f.nav->naAvanceLow = nullptr;
    f.nav->waStrPosition = nullptr;
    // FindActions must refill all three pointers from the action list, giving the very objects
    // that FindByInternalId returns.
    f.nav->FindActions();
    EXPECT_EQ(f.nav->caPlay, f.nav->FindByInternalId(QStringLiteral("caPlay")));
    EXPECT_EQ(f.nav->naAvanceLow, f.nav->FindByInternalId(QStringLiteral("naAvanceLow")));
    EXPECT_EQ(f.nav->waStrPosition, f.nav->FindByInternalId(QStringLiteral("waStrPosition")));
    // Rules out both sides being null, a case that would also pass the equalities above.
    EXPECT_NE(f.nav->caPlay, nullptr);
}

TEST(NavManActionList, SeekPreposSetsThePrePositioningInMilliseconds)
{
    TFakeNav f;
    // The setting is in milliseconds and Prepos is in 100 ns units: 2500 × 10,000 = 25,000,000.
    f.nav->iaSeekPrepos->SetValue(2500);
    EXPECT_EQ(f.nav->Prepos, 25'000'000);
    f.nav->iaSeekPrepos->SetValue(0);
    EXPECT_EQ(f.nav->Prepos, 0);
    // A negative setting gives a pre-positioning of zero, not a negative one.
    f.nav->iaSeekPrepos->SetValue(-40);
    EXPECT_EQ(f.nav->Prepos, 0);
}

TEST(NavManActionList, StrPositionSeeksToTheTypedPosition)
{
    // Uses a three-hour graph with PAL frames. The text 1:02:03:04 is 3600 + 120 + 3 = 3723
    // seconds plus 4 frames. Precision is unchecked by default, so the seek goes straight to that
    // time with no lead.
    TFakeNav f(3 * 3600 * 10'000'000LL, kPalFrame);
    f.nav->waStrPosition->SetValue(QStringLiteral("1:02:03:04"));
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({(3723LL * 10'000'000) + 4 * kPalFrame}));
}

}  // namespace
