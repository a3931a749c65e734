#pragma once
// The intervallometer: a series of stills at a fixed spacing (frames, seconds
// or minutes) from the current position to the end, each the exact frame of
// its position, saved by the grab sequence; and its panel laid over the
// navigation bar (delay, unit, on/off switch, the count of stills to take).
#include "base/MediaTime.h"

#include <QFrame>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TAudioMan;
class TMainActionList;
class TNavMan;

class TIntervallometer : public QFrame {
    Q_OBJECT
public:
    TIntervallometer(TMainActionList* gpal, TNavMan* nav, TAudioMan* audio, QWidget* parent = nullptr);

    // The grab sequence of the window (thumbnail in front, grab, overwrite
    // question, save, number + 1) and the window's abort flag.
    std::function<void()> GrabSequence;
    // Moves to the exact frame at `t` and returns once it is on screen
    // (bounded); a plain precise seek when unset.
    std::function<void(TMediaTime t)> SeekAndShow;
    bool* AbortRequested = nullptr;

    QSpinBox* seIntervallo = nullptr;
    QComboBox* cboxIntervallo = nullptr;
    QPushButton* RxSwitch1 = nullptr;
    QLabel* chronolab = nullptr;

    // The step from the delay and the unit, the start from the current
    // position and the count of stills to the end; false (nothing changed)
    // for a step of 0 or a unit that is none of frames, seconds, minutes.
    bool computeInterval();
    // Runs a series to its end, an abort or an "Annuler"; the end's handling
    // follows once the command has returned. Refused (no still, the counter
    // at 0) when there is no step.
    void Start();
    bool Running() const { return running_; }

    TMediaTime IntervalStep = 0;
    TMediaTime IntervalStart = 0;
    qint64 IntervalRemaining = 0;

private:
    void EndOfSeries();
    void ShowCount();

    TMainActionList* gpal_;
    TNavMan* nav_;
    TAudioMan* audio_;
    bool running_ = false;
};
