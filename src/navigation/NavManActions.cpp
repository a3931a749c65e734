// The navigation manager's 27 actions, one row each: identifier, properties
// and the code bound to them.
#include "navigation/NavMan.h"

#include "actions/ActionTable.h"

#include <QKeySequence>

#include <algorithm>

namespace {

// Wraps a modifier-and-key combination, such as Qt::CTRL | Qt::Key_Space, into the key sequence
// that a row's .key field takes.
QKeySequence Key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

}  // namespace

// Built once, on the first call, as a function-local static that every TNavMan shares. Rows hold
// member pointers and lambdas that take the manager as a parameter, so the same rows serve each
// instance. Check rows carry two handlers and a second caption, hint and image for the false
// state. Command rows carry one handler. Value rows carry a default and a setup lambda that
// receives the action.
const TActionTable<TNavMan>& TNavMan::ActionTable()
{
    // "High", "Medium" and "Low" take the larger step with Shift down, the
    // smaller without; "Track" goes to the start or the end with Shift down.
    using T = TActionTable<TNavMan>;
    // There are 27 rows in the header's member order, from caPlay to waStrPosition. Fixed steps
    // are constants in 100-ns units; kOneMinute is 600,000,000, or sixty seconds. Each Recule row
    // steps back by the same amount that its Avance counterpart steps forward. Single steps use
    // Ctrl shortcuts and tenfold steps use Ctrl+Shift, while the High, Medium and Low rows have no
    // .key. Frame steps read FrameDuration when they run: at 25 frames a second it is 400,000, so
    // ten frames move 4,000,000, or 0.4 s.
    static const T table{
        T::Check(&TNavMan::caPlay, "caPlay",
                 {.script = "Play", .key = Key(Qt::CTRL | Qt::Key_Space), .caption = "Pause",
                  .hint = "Mettre en pause", .image = 8, .falseCaption = "Play",
                  .falseHint = "Jouer le flux vidéo et/ou audio", .falseImage = 9},
                 [](TNavMan& m) { m.Play(); }, [](TNavMan& m) { m.Pause(); }),
        T::Command(&TNavMan::naReculeDebut, "naReculeDebut",
                   {.script = "ReculeDebut", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Home), .caption = "Début",
                    .hint = "Reculer au début", .image = 7},
                   [](TNavMan& m) { m.GoToStart(); }),
        T::Command(&TNavMan::naReculeTrack, "naReculeTrack",
                   {.script = "ReculeTrack", .key = Key(Qt::CTRL | Qt::Key_Home),
                    .hint = "Reculer à la scène précédente\r\nou tenez Shift pour Reculer au Début", .image = 7},
                   [](TNavMan& m) {
                       // ShiftDown is virtual and is asked when the action runs, not when the
                       // table is built. Ctrl+Shift+Home, which is Shift plus this row's shortcut,
                       // is naReculeDebut's key, and it also goes to the start.
                       if (m.ShiftDown())
                           m.GoToStart();
                       else
                           m.PreviousScene();
                   }),
        T::Command(&TNavMan::naRecule10Minutes, "naRecule10Minutes",
                   {.script = "Recule10Minutes", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown),
                    .hint = "Reculer de dix minutes"},
                   [](TNavMan& m) { m.StepBack(kTenMinutes); }),
        T::Command(&TNavMan::naReculeMinute, "naReculeMinute",
                   {.script = "ReculeMinute", .key = Key(Qt::CTRL | Qt::Key_PageDown),
                    .hint = "Reculer d'une minute", .image = 0},
                   [](TNavMan& m) { m.StepBack(kOneMinute); }),
        T::Command(&TNavMan::naReculeHigh, "naReculeHigh",
                   {.script = "ReculeHigh",
                    .hint = "Reculer d'une minute\r\nou tenez Shift pour Reculer de 10 minutes", .image = 0},
                   [](TNavMan& m) { m.StepBack(m.ShiftDown() ? kTenMinutes : kOneMinute); }),
        T::Command(&TNavMan::naRecule10Secondes, "naRecule10Secondes",
                   {.script = "Recule10Secondes", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
                    .hint = "Reculer de dix secondes"},
                   [](TNavMan& m) { m.StepBack(kTenSeconds); }),
        T::Command(&TNavMan::naReculeSeconde, "naReculeSeconde",
                   {.script = "ReculeSeconde", .key = Key(Qt::CTRL | Qt::Key_Down),
                    .hint = "Reculer d'une seconde", .image = 1},
                   [](TNavMan& m) { m.StepBack(kOneSecond); }),
        T::Command(&TNavMan::naReculeMedium, "naReculeMedium",
                   {.script = "ReculeMedium",
                    .hint = "Reculer d'une seconde\r\nou tenez Shift pour Reculer de 10 secondes", .image = 1},
                   [](TNavMan& m) { m.StepBack(m.ShiftDown() ? kTenSeconds : kOneSecond); }),
        T::Command(&TNavMan::naRecule10Frames, "naRecule10Frames",
                   {.script = "Recule10Frames", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Left),
                    .hint = "Reculer de dix frames"},
                   [](TNavMan& m) { m.StepBack(10 * m.FrameDuration); }),
        T::Command(&TNavMan::naReculeFrame, "naReculeFrame",
                   {.script = "ReculeFrame", .key = Key(Qt::CTRL | Qt::Key_Left), .hint = "Reculer d'une frame",
                    .image = 2},
                   [](TNavMan& m) { m.StepBack(m.FrameDuration); }),
        T::Command(&TNavMan::naReculeLow, "naReculeLow",
                   {.script = "ReculeLow",
                    .hint = "Reculer d'une frame\r\nou tenez Shift pour Reculer de 10 frames", .image = 2},
                   [](TNavMan& m) { m.StepBack(m.ShiftDown() ? 10 * m.FrameDuration : m.FrameDuration); }),
        T::Command(&TNavMan::naAvanceFin, "naAvanceFin",
                   {.script = "AvanceFin", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_End), .caption = "Fin",
                    .hint = "Cliquez pour aller à la fin", .image = 6},
                   [](TNavMan& m) { m.GoToEnd(); }),
        T::Command(&TNavMan::naAvanceTrack, "naAvanceTrack",
                   {.script = "AvanceTrack", .key = Key(Qt::CTRL | Qt::Key_End), .caption = "Scène suivante",
                    .hint = "Cliquez pour avancer à la Scène suivante.\r\n"
                            "Si vous pressez Shift vous avancerez à la Fin",
                    .image = 6},
                   [](TNavMan& m) {
                       // Mirrors naReculeTrack. Ctrl+Shift+End, which is Shift plus this row's
                       // shortcut, is naAvanceFin's own key, so it reaches the end as well.
                       if (m.ShiftDown())
                           m.GoToEnd();
                       else
                           m.NextScene();
                   }),
        T::Command(&TNavMan::naAvance10Minutes, "naAvance10Minutes",
                   {.script = "Avance10Minutes", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp),
                    .caption = "Avancer de dix minutes", .hint = "Cliquez pour avancer de dix minutes"},
                   [](TNavMan& m) { m.StepForward(kTenMinutes); }),
        T::Command(&TNavMan::naAvanceMinute, "naAvanceMinute",
                   {.script = "AvanceMinute", .key = Key(Qt::CTRL | Qt::Key_PageUp),
                    .caption = "Avancer d'une minute", .hint = "Cliquez pour avancer d'une minute", .image = 5},
                   [](TNavMan& m) { m.StepForward(kOneMinute); }),
        T::Command(&TNavMan::naAvanceHigh, "naAvanceHigh",
                   {.script = "AvanceHigh", .caption = "Avancer d'une ou dix minutes",
                    .hint = "Cliquez pour avancer d'une minute.\r\n"
                            "Si vous pressez Shift vous avancerez de dix minutes",
                    .image = 5},
                   [](TNavMan& m) { m.StepForward(m.ShiftDown() ? kTenMinutes : kOneMinute); }),
        T::Command(&TNavMan::naAvance10Secondes, "naAvance10Secondes",
                   {.script = "Avance10Secondes", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
                    .caption = "Avancer de dix secondes", .hint = "Cliquez pour avancer de dix secondes"},
                   [](TNavMan& m) { m.StepForward(kTenSeconds); }),
        T::Command(&TNavMan::naAvanceSeconde, "naAvanceSeconde",
                   {.script = "AvanceSeconde", .key = Key(Qt::CTRL | Qt::Key_Up),
                    .caption = "Avancer d'une seconde", .hint = "Cliquez pour avancer d'une seconde", .image = 4},
                   [](TNavMan& m) { m.StepForward(kOneSecond); }),
        T::Command(&TNavMan::naAvanceMedium, "naAvanceMedium",
                   {.script = "AvanceMedium", .caption = "Avancer d'une ou dix secondes",
                    .hint = "Cliquez pour avancer d'une seconde.\r\n"
                            "Si vous pressez Shift vous avancerez de dix secondes",
                    .image = 4},
                   [](TNavMan& m) { m.StepForward(m.ShiftDown() ? kTenSeconds : kOneSecond); }),
        T::Command(&TNavMan::naAvance10Frames, "naAvance10Frames",
                   {.script = "Avance10Frames", .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
                    .caption = "Avancer de dix frames", .hint = "Cliquez pour avancer de dix frames"},
                   [](TNavMan& m) { m.StepForward(10 * m.FrameDuration); }),
        T::Command(&TNavMan::naAvanceFrame, "naAvanceFrame",
                   {.script = "AvanceFrame", .key = Key(Qt::CTRL | Qt::Key_Right),
                    .caption = "Avancer d'une frame", .hint = "Cliquez pour avancer d'une frame", .image = 3},
                   [](TNavMan& m) { m.StepForward(m.FrameDuration); }),
        T::Command(&TNavMan::naAvanceLow, "naAvanceLow",
                   {.script = "AvanceLow", .caption = "Avancer d'une ou dix frames",
                    .hint = "Cliquez pour avancer d'une frame.\r\n"
                            "Si vous pressez Shift vous avancerez de dix frames",
                    .image = 3},
                   [](TNavMan& m) { m.StepForward(m.ShiftDown() ? 10 * m.FrameDuration : m.FrameDuration); }),
        T::Check(&TNavMan::caVitesseCompatible, "caVitesseCompatible",
                 {.script = "VitesseCompatible", .key = Key(Qt::CTRL | Qt::Key_B), .caption = "Vitesse Compatible",
                  .hint = "Jouer la vidéo à la plus grande vitesse compatible avec les ressources du CPU",
                  .falseCaption = "Vitesse Normale", .falseHint = "Jouer la vidéo à la vitesse normale",
                  .applyWhenLoad = true},
                 [](TNavMan& m) { m.SetCompatibleSpeed(true); }, [](TNavMan& m) { m.SetCompatibleSpeed(false); }),
        // Read when a move runs.
        T::Check(&TNavMan::caSeekPrecision, "caSeekPrecision",
                 {.script = "SeekPrecision", .caption = "Navigation normale",
                  .hint = "Cliquez pour enlever la navigation précise", .falseCaption = "Navigation Précise",
                  .falseHint = "Cliquez pour activer la navigation précise", .applyWhenLoad = true}),
        T::Value(&TNavMan::iaSeekPrepos, "iaSeekPrepos",
                 {.script = "SeekPrepos", .caption = "SeekPrepos", .applyWhenLoad = true}, 1000,
                 [](TNavMan& m, TIntegerAction& a) {
                     // Installed on the action so that each applied value, in milliseconds,
                     // becomes Prepos in media time. With 100-ns units a millisecond is 10,000, so
                     // the default 1000 gives 10,000,000, which is Prepos's initial value; -200
                     // becomes 0. The lambda holds m by reference, so this manager must outlive
                     // the action's applies.
                     a.InternalApply = [&m](const int& ms) {
                         // A negative distance would seek past the target.
                         m.Prepos = std::max<TMediaTime>(TMediaTime(ms) * kMediaTimePerMillisecond, 0);
                     };
                 }),
        T::Value(&TNavMan::waStrPosition, "waStrPosition",
                 {.script = "Position", .caption = "StrPosition",
                  .hint = "Sélectionnez la position en hh:mm:ss:ff et tapez Entrée"},
                 "0:00:00:00",
                 [](TNavMan& m, TWidestringAction& a) {
                     // Any text applied to the action, whether the default "0:00:00:00" or a typed
                     // position, goes straight to SetPositionText. As above, m is held by
                     // reference.
                     a.InternalApply = [&m](const QString& text) { m.SetPositionText(text); };
                 }),
    };
    // Every call returns the same object, and its rows last until the program exits.
    return table;
}

// CreateActions, FindActions, InitActions and BindActions all defer to the shared table. Each
// passes this manager, so the member-pointer rows resolve to this instance's action fields.
void TNavMan::CreateActions()
{
    ActionTable().Create(*this);
}

void TNavMan::FindActions()
{
    ActionTable().Find(*this);
}

void TNavMan::InitActions()
{
    ActionTable().Init(*this);
}

// The handlers bound here receive *this, so a row's lambda acts on the manager whose action fired.
void TNavMan::BindActions()
{
    ActionTable().Bind(*this);
}
