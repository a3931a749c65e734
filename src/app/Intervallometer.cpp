/*
 * Builds the intervallometer panel and runs series of stills. computeInterval turns the delay and
 * unit into a step of media time, takes the current position as the start and counts the stills up
 * to the duration. Start seeks to each position in turn, calls GrabSequence and counts down. The
 * on/off switch leads to Start through the naIntervalloStart and naIntervalloBreak actions, and
 * the loop watches the shared AbortRequested flag. EndOfSeries is queued to run after Start
 * returns: it rewinds, restores the volume, re-enables the controls and recounts for the next run.
 */
#include "app/Intervallometer.h"

#include "app/ActionBindings.h"
#include "app/MainActions.h"
#include "audio/AudioMan.h"
#include "navigation/NavMan.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

TIntervallometer::TIntervallometer(TMainActionList* gpal, TNavMan* nav, TAudioMan* audio, QWidget* parent)
    : QFrame(parent), gpal_(gpal), nav_(nav), audio_(audio)
{
    setObjectName(QStringLiteral("intervalloframe"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Intervallomètre"), this);
    auto* grid = new QGridLayout(box);
    seIntervallo = new QSpinBox(box);
    seIntervallo->setObjectName(QStringLiteral("seIntervallo"));
    seIntervallo->setRange(1, 999999);
    seIntervallo->setValue(10);
    seIntervallo->setToolTip(QStringLiteral("Délai entre deux images de l'intervallomètre"));
    cboxIntervallo = new QComboBox(box);
    cboxIntervallo->setObjectName(QStringLiteral("cboxIntervallo"));
    // The fourth, empty item stands for any unit outside 0..2, which computeInterval treats as
    // giving no step.
    cboxIntervallo->addItems({QStringLiteral("Frames"), QStringLiteral("Secondes"), QStringLiteral("Minutes"), QString()});
    cboxIntervallo->setToolTip(QStringLiteral("Unité pour calculer le délai de l'intervallomètre"));
    RxSwitch1 = new QPushButton(QStringLiteral("Off"), box);
    RxSwitch1->setObjectName(QStringLiteral("RxSwitch1"));
    RxSwitch1->setCheckable(true);
    RxSwitch1->setToolTip(QStringLiteral("Basculer l'intervallomètre"));
    chronolab = new QLabel(QStringLiteral("0"), box);
    chronolab->setObjectName(QStringLiteral("chronolab"));
    chronolab->setToolTip(QStringLiteral("Nombre d'images restant à saisir"));
    QFont big = chronolab->font();
    big.setPixelSize(36);
    big.setBold(true);
    chronolab->setFont(big);
    QPalette palette = chronolab->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 128));
    chronolab->setPalette(palette);
    chronolab->setAlignment(Qt::AlignCenter);
    grid->addWidget(seIntervallo, 0, 0);
    grid->addWidget(cboxIntervallo, 0, 1);
    grid->addWidget(RxSwitch1, 1, 0);
    grid->addWidget(chronolab, 1, 1);
    column->addWidget(box);
    resize(394, 115);

    // The settings and their controls, both ways.
    ChainAfterApply(gpal_->iaIntervalloDelai, [this](int delay) {
        // Blocked so that showing the stored delay does not come back through valueChanged as a
        // new SetValue and recount.
        const QSignalBlocker blocker(seIntervallo);
        seIntervallo->setValue(delay);
    });
    ChainAfterApply(gpal_->iaIntervalloUnit, [this](int unit) {
        const QSignalBlocker blocker(cboxIntervallo);
        // Units 0, 1 and 2 map to Frames, Secondes and Minutes; any other value selects the empty
        // item.
        cboxIntervallo->setCurrentIndex(unit >= 0 && unit < 3 ? unit : 3);
    });
    connect(seIntervallo, &QSpinBox::valueChanged, this, [this](int value) {
        gpal_->iaIntervalloDelai->SetValue(value);
        computeInterval();
    });
    connect(cboxIntervallo, &QComboBox::activated, this, [this](int index) {
        gpal_->iaIntervalloUnit->SetValue(index);
        computeInterval();
    });
    // The switch goes through the two commands, so a click and the Ctrl+J shortcuts take the same
    // path.
    connect(RxSwitch1, &QPushButton::clicked, this, [this](bool on) {
        if (on)
            gpal_->naIntervalloStart->Trigger();
        else
            gpal_->naIntervalloBreak->Trigger();
    });
    gpal_->naIntervalloStart->InternalApply = [this] { Start(); };
    // Break only raises the shared abort flag; Start's loop reads it at its next test and stops.
    gpal_->naIntervalloBreak->InternalApply = [this] {
        if (AbortRequested)
            *AbortRequested = true;
    };
}

bool TIntervallometer::computeInterval()
{
    TMediaTime unit = 0;
    switch (gpal_->iaIntervalloUnit->Value()) {
    // Steps are in media-time units: a frame is nav_'s FrameDuration (taken as 0 if it is 1 or
    // less), a second is 10,000,000 units and a minute is 600,000,000.
    case 0: unit = nav_->FrameDuration > 1 ? nav_->FrameDuration : 0; break;
    case 1: unit = 10'000'000; break;
    case 2: unit = 600'000'000; break;
    default: unit = 0; break;
    }
    const TMediaTime step = TMediaTime(gpal_->iaIntervalloDelai->Value()) * unit;
    // No step: a series would take one position again and again.
    if (step <= 0)
        return false;
    IntervalStep = step;
    IntervalStart = nav_->GetPosition();
    // Positions before the end only: a video of exactly 6 s has no frame at 6 s.
    IntervalRemaining = nav_->Duration > IntervalStart ? (nav_->Duration - IntervalStart - 1) / IntervalStep + 1 : 1;
    ShowCount();
    return true;
}

void TIntervallometer::ShowCount()
{
    chronolab->setText(QString::number(IntervalRemaining));
    chronolab->show();
}

void TIntervallometer::Start()
{
    if (running_)
        return;
    const int unit = gpal_->iaIntervalloUnit->Value();
    // Refused unless computeInterval has set a step and the delay and unit are still valid. When
    // refused, the counter shows 0 and the switch is unchecked.
    if (IntervalStep <= 0 || gpal_->iaIntervalloDelai->Value() <= 0 || unit < 0 || unit > 2) {
        IntervalRemaining = 0;
        ShowCount();
        RxSwitch1->setChecked(false);
        return;
    }
    running_ = true;
    RxSwitch1->setChecked(true);
    RxSwitch1->setText(QStringLiteral("On"));
    seIntervallo->setEnabled(false);
    cboxIntervallo->setEnabled(false);
    // Playback is stopped and the sound muted for the series; EndOfSeries restores the volume from
    // iaVolume.
    if (nav_->caPlay && nav_->caPlay->Checked())
        nav_->caPlay->SetChecked(false);
    nav_->Pause();
    audio_->SetVolume(0);
    if (AbortRequested)
        *AbortRequested = false;
    // The bound is copied because IntervalRemaining counts down inside the loop.
    const qint64 count = IntervalRemaining;
    for (qint64 i = 0; i < count && !(AbortRequested && *AbortRequested); ++i) {
        const TMediaTime t = IntervalStart + TMediaTime(i) * IntervalStep;
        if (SeekAndShow)
            SeekAndShow(t);
        else
            nav_->PreciseMoveAhead(t);
        // While this still is taken, the decoder goes on toward the next.
        if (i + 1 < count)
            nav_->ExpectMoveAhead(t + IntervalStep);
        // Lets repaints, the switch and the break command run between stills; an abort raised here
        // ends the loop at its next test.
        QCoreApplication::processEvents();
        if (GrabSequence)
            GrabSequence();
        --IntervalRemaining;
        ShowCount();
    }
    // The end is handled once the command has returned.
    QTimer::singleShot(0, this, [this] { EndOfSeries(); });
}

void TIntervallometer::EndOfSeries()
{
    nav_->Pause();
    nav_->GoToStart();
    if (AbortRequested)
        *AbortRequested = true;
    nav_->Stop();
    if (audio_->iaVolume)
        audio_->SetVolume(audio_->iaVolume->Value());
    nav_->Pause();
    running_ = false;
    RxSwitch1->setChecked(false);
    RxSwitch1->setText(QStringLiteral("Off"));
    seIntervallo->setEnabled(true);
    cboxIntervallo->setEnabled(true);
    // Recounted from the position after GoToStart, so the counter shows what the next series would
    // take.
    computeInterval();
}
