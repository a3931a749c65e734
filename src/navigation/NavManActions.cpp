// The navigation manager's 27 actions: creation, look-up, properties and the
// code bound to them.
#include "navigation/NavMan.h"

#include "actions/BVActions.h"

#include <QKeySequence>

#include <algorithm>

namespace {

QKeySequence Key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

const QString kCR = QStringLiteral("\r\n");

}  // namespace

void TNavMan::CreateActions()
{
    caPlay = new TCheckAction(QStringLiteral("caPlay"), this);
    naReculeDebut = new TNopeAction(QStringLiteral("naReculeDebut"), this);
    naReculeTrack = new TNopeAction(QStringLiteral("naReculeTrack"), this);
    naRecule10Minutes = new TNopeAction(QStringLiteral("naRecule10Minutes"), this);
    naReculeMinute = new TNopeAction(QStringLiteral("naReculeMinute"), this);
    naReculeHigh = new TNopeAction(QStringLiteral("naReculeHigh"), this);
    naRecule10Secondes = new TNopeAction(QStringLiteral("naRecule10Secondes"), this);
    naReculeSeconde = new TNopeAction(QStringLiteral("naReculeSeconde"), this);
    naReculeMedium = new TNopeAction(QStringLiteral("naReculeMedium"), this);
    naRecule10Frames = new TNopeAction(QStringLiteral("naRecule10Frames"), this);
    naReculeFrame = new TNopeAction(QStringLiteral("naReculeFrame"), this);
    naReculeLow = new TNopeAction(QStringLiteral("naReculeLow"), this);
    naAvanceFin = new TNopeAction(QStringLiteral("naAvanceFin"), this);
    naAvanceTrack = new TNopeAction(QStringLiteral("naAvanceTrack"), this);
    naAvance10Minutes = new TNopeAction(QStringLiteral("naAvance10Minutes"), this);
    naAvanceMinute = new TNopeAction(QStringLiteral("naAvanceMinute"), this);
    naAvanceHigh = new TNopeAction(QStringLiteral("naAvanceHigh"), this);
    naAvance10Secondes = new TNopeAction(QStringLiteral("naAvance10Secondes"), this);
    naAvanceSeconde = new TNopeAction(QStringLiteral("naAvanceSeconde"), this);
    naAvanceMedium = new TNopeAction(QStringLiteral("naAvanceMedium"), this);
    naAvance10Frames = new TNopeAction(QStringLiteral("naAvance10Frames"), this);
    naAvanceFrame = new TNopeAction(QStringLiteral("naAvanceFrame"), this);
    naAvanceLow = new TNopeAction(QStringLiteral("naAvanceLow"), this);
    caVitesseCompatible = new TCheckAction(QStringLiteral("caVitesseCompatible"), this);
    caSeekPrecision = new TCheckAction(QStringLiteral("caSeekPrecision"), this);
    iaSeekPrepos = new TIntegerAction(QStringLiteral("iaSeekPrepos"), this);
    waStrPosition = new TWidestringAction(QStringLiteral("waStrPosition"), this);
}

void TNavMan::FindActions()
{
    caPlay = Find<TCheckAction>(QStringLiteral("caPlay"));
    naReculeDebut = Find<TNopeAction>(QStringLiteral("naReculeDebut"));
    naReculeTrack = Find<TNopeAction>(QStringLiteral("naReculeTrack"));
    naRecule10Minutes = Find<TNopeAction>(QStringLiteral("naRecule10Minutes"));
    naReculeMinute = Find<TNopeAction>(QStringLiteral("naReculeMinute"));
    naReculeHigh = Find<TNopeAction>(QStringLiteral("naReculeHigh"));
    naRecule10Secondes = Find<TNopeAction>(QStringLiteral("naRecule10Secondes"));
    naReculeSeconde = Find<TNopeAction>(QStringLiteral("naReculeSeconde"));
    naReculeMedium = Find<TNopeAction>(QStringLiteral("naReculeMedium"));
    naRecule10Frames = Find<TNopeAction>(QStringLiteral("naRecule10Frames"));
    naReculeFrame = Find<TNopeAction>(QStringLiteral("naReculeFrame"));
    naReculeLow = Find<TNopeAction>(QStringLiteral("naReculeLow"));
    naAvanceFin = Find<TNopeAction>(QStringLiteral("naAvanceFin"));
    naAvanceTrack = Find<TNopeAction>(QStringLiteral("naAvanceTrack"));
    naAvance10Minutes = Find<TNopeAction>(QStringLiteral("naAvance10Minutes"));
    naAvanceMinute = Find<TNopeAction>(QStringLiteral("naAvanceMinute"));
    naAvanceHigh = Find<TNopeAction>(QStringLiteral("naAvanceHigh"));
    naAvance10Secondes = Find<TNopeAction>(QStringLiteral("naAvance10Secondes"));
    naAvanceSeconde = Find<TNopeAction>(QStringLiteral("naAvanceSeconde"));
    naAvanceMedium = Find<TNopeAction>(QStringLiteral("naAvanceMedium"));
    naAvance10Frames = Find<TNopeAction>(QStringLiteral("naAvance10Frames"));
    naAvanceFrame = Find<TNopeAction>(QStringLiteral("naAvanceFrame"));
    naAvanceLow = Find<TNopeAction>(QStringLiteral("naAvanceLow"));
    caVitesseCompatible = Find<TCheckAction>(QStringLiteral("caVitesseCompatible"));
    caSeekPrecision = Find<TCheckAction>(QStringLiteral("caSeekPrecision"));
    iaSeekPrepos = Find<TIntegerAction>(QStringLiteral("iaSeekPrepos"));
    waStrPosition = Find<TWidestringAction>(QStringLiteral("waStrPosition"));
}

void TNavMan::InitActions()
{
    struct TCommand {
        TNopeAction* action;
        const char* name;
        const char* script;
        QKeySequence key;
        QString caption;
        QString hint;
        int image;
    };
    const QKeySequence none;
    const TCommand commands[] = {
        {naReculeDebut, "naReculeDebut", "ReculeDebut", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Home),
         QStringLiteral("Début"), QStringLiteral("Reculer au début"), 7},
        {naReculeTrack, "naReculeTrack", "ReculeTrack", Key(Qt::CTRL | Qt::Key_Home), QString(),
         QStringLiteral("Reculer à la scène précédente") + kCR + QStringLiteral("ou tenez Shift pour Reculer au Début"), 7},
        {naRecule10Minutes, "naRecule10Minutes", "Recule10Minutes", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown),
         QString(), QStringLiteral("Reculer de dix minutes"), -1},
        {naReculeMinute, "naReculeMinute", "ReculeMinute", Key(Qt::CTRL | Qt::Key_PageDown), QString(),
         QStringLiteral("Reculer d'une minute"), 0},
        {naReculeHigh, "naReculeHigh", "ReculeHigh", none, QString(),
         QStringLiteral("Reculer d'une minute") + kCR + QStringLiteral("ou tenez Shift pour Reculer de 10 minutes"), 0},
        {naRecule10Secondes, "naRecule10Secondes", "Recule10Secondes", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
         QString(), QStringLiteral("Reculer de dix secondes"), -1},
        {naReculeSeconde, "naReculeSeconde", "ReculeSeconde", Key(Qt::CTRL | Qt::Key_Down), QString(),
         QStringLiteral("Reculer d'une seconde"), 1},
        {naReculeMedium, "naReculeMedium", "ReculeMedium", none, QString(),
         QStringLiteral("Reculer d'une seconde") + kCR + QStringLiteral("ou tenez Shift pour Reculer de 10 secondes"), 1},
        {naRecule10Frames, "naRecule10Frames", "Recule10Frames", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), QString(),
         QStringLiteral("Reculer de dix frames"), -1},
        {naReculeFrame, "naReculeFrame", "ReculeFrame", Key(Qt::CTRL | Qt::Key_Left), QString(),
         QStringLiteral("Reculer d'une frame"), 2},
        {naReculeLow, "naReculeLow", "ReculeLow", none, QString(),
         QStringLiteral("Reculer d'une frame") + kCR + QStringLiteral("ou tenez Shift pour Reculer de 10 frames"), 2},
        {naAvanceFin, "naAvanceFin", "AvanceFin", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_End), QStringLiteral("Fin"),
         QStringLiteral("Cliquez pour aller à la fin"), 6},
        {naAvanceTrack, "naAvanceTrack", "AvanceTrack", Key(Qt::CTRL | Qt::Key_End), QStringLiteral("Scène suivante"),
         QStringLiteral("Cliquez pour avancer à la Scène suivante.") + kCR
             + QStringLiteral("Si vous pressez Shift vous avancerez à la Fin"),
         6},
        {naAvance10Minutes, "naAvance10Minutes", "Avance10Minutes", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp),
         QStringLiteral("Avancer de dix minutes"), QStringLiteral("Cliquez pour avancer de dix minutes"), -1},
        {naAvanceMinute, "naAvanceMinute", "AvanceMinute", Key(Qt::CTRL | Qt::Key_PageUp),
         QStringLiteral("Avancer d'une minute"), QStringLiteral("Cliquez pour avancer d'une minute"), 5},
        {naAvanceHigh, "naAvanceHigh", "AvanceHigh", none, QStringLiteral("Avancer d'une ou dix minutes"),
         QStringLiteral("Cliquez pour avancer d'une minute.") + kCR
             + QStringLiteral("Si vous pressez Shift vous avancerez de dix minutes"),
         5},
        {naAvance10Secondes, "naAvance10Secondes", "Avance10Secondes", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
         QStringLiteral("Avancer de dix secondes"), QStringLiteral("Cliquez pour avancer de dix secondes"), -1},
        {naAvanceSeconde, "naAvanceSeconde", "AvanceSeconde", Key(Qt::CTRL | Qt::Key_Up),
         QStringLiteral("Avancer d'une seconde"), QStringLiteral("Cliquez pour avancer d'une seconde"), 4},
        {naAvanceMedium, "naAvanceMedium", "AvanceMedium", none, QStringLiteral("Avancer d'une ou dix secondes"),
         QStringLiteral("Cliquez pour avancer d'une seconde.") + kCR
             + QStringLiteral("Si vous pressez Shift vous avancerez de dix secondes"),
         4},
        {naAvance10Frames, "naAvance10Frames", "Avance10Frames", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Right),
         QStringLiteral("Avancer de dix frames"), QStringLiteral("Cliquez pour avancer de dix frames"), -1},
        {naAvanceFrame, "naAvanceFrame", "AvanceFrame", Key(Qt::CTRL | Qt::Key_Right),
         QStringLiteral("Avancer d'une frame"), QStringLiteral("Cliquez pour avancer d'une frame"), 3},
        {naAvanceLow, "naAvanceLow", "AvanceLow", none, QStringLiteral("Avancer d'une ou dix frames"),
         QStringLiteral("Cliquez pour avancer d'une frame.") + kCR
             + QStringLiteral("Si vous pressez Shift vous avancerez de dix frames"),
         3},
    };

    if (caPlay) {
        caPlay->SetName(QStringLiteral("caPlay"));
        caPlay->ScriptName = QStringLiteral("Play");
        caPlay->SetShortCut(Key(Qt::CTRL | Qt::Key_Space));
        caPlay->SetTrueCaption(QStringLiteral("Pause"));
        caPlay->SetFalseCaption(QStringLiteral("Play"));
        caPlay->SetTrueHint(QStringLiteral("Mettre en pause"));
        caPlay->SetFalseHint(QStringLiteral("Jouer le flux vidéo et/ou audio"));
        caPlay->SetTrueImageIndex(8);
        caPlay->SetFalseImageIndex(9);
        caPlay->DefaultValue = false;
        caPlay->IncludePrefs = true;
        caPlay->ApplyWhenLoad = false;
    }
    for (const TCommand& c : commands) {
        if (!c.action)
            continue;
        c.action->SetName(QLatin1String(c.name));
        c.action->ScriptName = QLatin1String(c.script);
        c.action->SetShortCut(c.key);
        c.action->SetCaption(c.caption);
        c.action->SetHint(c.hint);
        c.action->SetImageIndex(c.image);
        c.action->IncludePrefs = true;
        c.action->ApplyWhenLoad = false;
    }
    if (caVitesseCompatible) {
        caVitesseCompatible->SetName(QStringLiteral("caVitesseCompatible"));
        caVitesseCompatible->ScriptName = QStringLiteral("VitesseCompatible");
        caVitesseCompatible->SetShortCut(Key(Qt::CTRL | Qt::Key_B));
        caVitesseCompatible->SetTrueCaption(QStringLiteral("Vitesse Compatible"));
        caVitesseCompatible->SetFalseCaption(QStringLiteral("Vitesse Normale"));
        caVitesseCompatible->SetTrueHint(
            QStringLiteral("Jouer la vidéo à la plus grande vitesse compatible avec les ressources du CPU"));
        caVitesseCompatible->SetFalseHint(QStringLiteral("Jouer la vidéo à la vitesse normale"));
        caVitesseCompatible->DefaultValue = false;
        caVitesseCompatible->IncludePrefs = true;
        caVitesseCompatible->ApplyWhenLoad = true;
    }
    if (caSeekPrecision) {
        caSeekPrecision->SetName(QStringLiteral("caSeekPrecision"));
        caSeekPrecision->ScriptName = QStringLiteral("SeekPrecision");
        caSeekPrecision->SetTrueCaption(QStringLiteral("Navigation normale"));
        caSeekPrecision->SetFalseCaption(QStringLiteral("Navigation Précise"));
        caSeekPrecision->SetTrueHint(QStringLiteral("Cliquez pour enlever la navigation précise"));
        caSeekPrecision->SetFalseHint(QStringLiteral("Cliquez pour activer la navigation précise"));
        caSeekPrecision->DefaultValue = false;
        caSeekPrecision->IncludePrefs = true;
        caSeekPrecision->ApplyWhenLoad = true;
    }
    if (iaSeekPrepos) {
        iaSeekPrepos->SetName(QStringLiteral("iaSeekPrepos"));
        iaSeekPrepos->ScriptName = QStringLiteral("SeekPrepos");
        iaSeekPrepos->SetCaption(QStringLiteral("SeekPrepos"));
        iaSeekPrepos->DefaultValue = 1000;
        iaSeekPrepos->IncludePrefs = true;
        iaSeekPrepos->ApplyWhenLoad = true;
    }
    if (waStrPosition) {
        waStrPosition->SetName(QStringLiteral("waStrPosition"));
        waStrPosition->ScriptName = QStringLiteral("Position");
        waStrPosition->SetCaption(QStringLiteral("StrPosition"));
        waStrPosition->SetHint(QStringLiteral("Sélectionnez la position en hh:mm:ss:ff et tapez Entrée"));
        waStrPosition->DefaultValue = QStringLiteral("0:00:00:00");
        waStrPosition->IncludePrefs = true;
        waStrPosition->ApplyWhenLoad = false;
    }
}

void TNavMan::BindActions()
{
    auto bind = [](TNopeAction* action, std::function<void()> apply) {
        if (action)
            action->InternalApply = std::move(apply);
    };
    // The larger step with Shift down, the smaller without.
    auto shifted = [this](TMediaTime large, TMediaTime small) { return ShiftDown() ? large : small; };

    if (caPlay) {
        caPlay->InternalTrueApply = [this] { Play(); };
        caPlay->InternalFalseApply = [this] { Pause(); };
    }
    bind(naReculeDebut, [this] { GoToStart(); });
    bind(naReculeTrack, [this] {
        if (ShiftDown())
            GoToStart();
        else
            PreviousScene();
    });
    bind(naRecule10Minutes, [this] { StepBack(kTenMinutes); });
    bind(naReculeMinute, [this] { StepBack(kOneMinute); });
    bind(naReculeHigh, [this, shifted] { StepBack(shifted(kTenMinutes, kOneMinute)); });
    bind(naRecule10Secondes, [this] { StepBack(kTenSeconds); });
    bind(naReculeSeconde, [this] { StepBack(kOneSecond); });
    bind(naReculeMedium, [this, shifted] { StepBack(shifted(kTenSeconds, kOneSecond)); });
    bind(naRecule10Frames, [this] { StepBack(10 * FrameDuration); });
    bind(naReculeFrame, [this] { StepBack(FrameDuration); });
    bind(naReculeLow, [this, shifted] { StepBack(shifted(10 * FrameDuration, FrameDuration)); });
    bind(naAvanceFin, [this] { GoToEnd(); });
    bind(naAvanceTrack, [this] {
        if (ShiftDown())
            GoToEnd();
        else
            NextScene();
    });
    bind(naAvance10Minutes, [this] { StepForward(kTenMinutes); });
    bind(naAvanceMinute, [this] { StepForward(kOneMinute); });
    bind(naAvanceHigh, [this, shifted] { StepForward(shifted(kTenMinutes, kOneMinute)); });
    bind(naAvance10Secondes, [this] { StepForward(kTenSeconds); });
    bind(naAvanceSeconde, [this] { StepForward(kOneSecond); });
    bind(naAvanceMedium, [this, shifted] { StepForward(shifted(kTenSeconds, kOneSecond)); });
    bind(naAvance10Frames, [this] { StepForward(10 * FrameDuration); });
    bind(naAvanceFrame, [this] { StepForward(FrameDuration); });
    bind(naAvanceLow, [this, shifted] { StepForward(shifted(10 * FrameDuration, FrameDuration)); });
    if (caVitesseCompatible) {
        caVitesseCompatible->InternalTrueApply = [this] { SetCompatibleSpeed(true); };
        caVitesseCompatible->InternalFalseApply = [this] { SetCompatibleSpeed(false); };
    }
    // caSeekPrecision is read when a move runs.
    if (iaSeekPrepos)
        iaSeekPrepos->InternalApply = [this](const int& ms) {
            // A negative distance would seek past the target.
            Prepos = std::max<TMediaTime>(TMediaTime(ms) * kMediaTimePerMillisecond, 0);
        };
    if (waStrPosition)
        waStrPosition->InternalApply = [this](const QString& text) { SetPositionText(text); };
}
