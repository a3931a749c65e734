// The audio manager's five actions, one row each.
#include "audio/AudioMan.h"

#include "actions/ActionTable.h"

#include <QKeySequence>

// The table is a function-local static, built once on the first call and then shared by the four
// action steps below. Each row pairs a member pointer and an object name with its settings and
// handlers.
const TActionTable<TAudioMan>& TAudioMan::ActionTable()
{
    using T = TActionTable<TAudioMan>;
    using M = TAudioMan;
    static const T table{
        T::Check(&M::caMute, "caMute",
                 {.script = "Mute", .key = QKeySequence(Qt::CTRL | Qt::Key_M), .caption = "Remettre le son",
                  .hint = "Cliquez pour remettre le Son", .image = 10, .falseCaption = "Couper le Son",
                  .falseHint = "Cliquez pour couper le Son", .falseImage = 16, .applyWhenLoad = true},
                 [](M& m) { m.Mute(true); }, [](M& m) { m.Mute(false); }),
        T::Command(&M::naNextDecoderAudio, "naNextDecoderAudio",
                   {.script = "NextDecoderAudio", .key = QKeySequence(Qt::CTRL | Qt::Key_F9),
                    .caption = "Décodeur Audio suivant", .hint = "Cliquez pour passer au décodeur Audio suivant"},
                   [](M& m) { m.NextDecoder(); }),
        T::Command(&M::naIncVolume, "naIncVolume",
                   {.script = "IncVolume", .key = QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                    .caption = "Augmenter le Volume", .hint = "Cliquez pour Augmenter le Volume de 1000/10000"},
                   [](M& m) { m.IncVolume(); }),
        T::Command(&M::naDecVolume, "naDecVolume",
                   {.script = "DecVolume", .key = QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
                    .caption = "Diminuer le Volume", .hint = "Cliquez pour Diminuer le Volume de 1000/10000"},
                   [](M& m) { m.DecVolume(); }),
        T::Value(&M::iaVolume, "iaVolume", {.script = "Volume", .caption = "Volume", .applyWhenLoad = true}, 5000,
                 [](M& m, TIntegerAction& a) {
                     // Any applied or loaded value goes through SetVolume. The lambda holds the
                     // manager by reference, not a copy.
                     a.InternalApply = [&m](const int& v) { m.SetVolume(v); };
                     // Before a save, the stored value is replaced by GetVolume(), so the saved
                     // volume is the one read back from the graph while it plays unmuted, not only
                     // the last value set.
                     a.InternalBeforeSave = [&m](int& v) {
                         v = m.GetVolume();
                         return true;
                     };
                 }),
    };
    return table;
}

void TAudioMan::CreateActions()
{
    // Each of the four steps just forwards to the shared table, which walks the same five rows.
    ActionTable().Create(*this);
}

void TAudioMan::FindActions()
{
    ActionTable().Find(*this);
}

void TAudioMan::InitActions()
{
    ActionTable().Init(*this);
}

void TAudioMan::BindActions()
{
    ActionTable().Bind(*this);
}
