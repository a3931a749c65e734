#include "navigation/NavMan.h"

#include "widgets/ImageLists.h"

#include "actions/BVActions.h"
#include "messaging/BVMessages.h"
#include "taps/FramesNotifier.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"

#include <QColor>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSlider>
#include <QThread>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

int SliderInt(TMediaTime t)
{
    const TMediaTime v = t / TNavMan::kSliderUnit;
    return int(std::clamp<TMediaTime>(v, INT_MIN, INT_MAX));
}

QColor ColorOf(unsigned bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

}  // namespace

TNavMan::TNavMan(QObject* owner, TGraphFactory factory)
    : TDVMan(owner, std::move(factory))
{
    // The shared pictures of the navigation, presenter and audio actions.
    SetImages(PackImages());
    Initialize();
}

TNavMan::~TNavMan()
{
    // No tap message may reach a half-destroyed manager.
    CloseMessagePort();
    if (navBar_)
        for (TBVImgSpeedButton* b : navBar_->findChildren<TBVImgSpeedButton*>())
            b->SetAction(nullptr);
    SetPositionEdit(nullptr);
    SetSlider(nullptr);
    SetFrameDurationSource(nullptr);
    SetFramesTap(nullptr);
}

// ---------------------------------------------------------------------------
// Taps

void TNavMan::SetFramesTap(TFramesNotifier* tap)
{
    if (tap == framesTap_)
        return;
    if (framesTap_) {
        if (preciseTarget_ >= 0)
            CancelPreciseSeek();
        framesTap_->SetNavManWindow(nullptr);
        framesTap_->SetTargetWindow(0, nullptr);
    }
    preciseTarget_ = -1;
    framesTap_.Reset(tap);
    if (framesTap_) {
        framesTap_->SetNavManWindow(MessagePort());
        if (FrameDuration > 0)
            framesTap_->SetFrameDuration(FrameDuration);
    }
}

void TNavMan::SetFrameDurationSource(TVideoNotifier* source)
{
    if (source == durationSource_)
        return;
    if (durationSource_)
        durationSource_->StopNotifyFrameDuration();
    durationSource_.Reset(source);
    if (durationSource_)
        durationSource_->SetNotifyFrameDuration(MessagePort());
}

// ---------------------------------------------------------------------------
// Scenes

void TNavMan::SetScenes(const TScenesList& list)
{
    scenes_ = list;
    UseScenes = true;
}

void TNavMan::ClearScenes()
{
    scenes_.Clear();
    UseScenes = false;
}

// ---------------------------------------------------------------------------
// Controls

void TNavMan::SetPositionEdit(QLineEdit* edit)
{
    if (edit == edit_)
        return;
    if (edit_)
        edit_->removeEventFilter(this);
    edit_ = edit;
    if (edit_) {
        edit_->installEventFilter(this);
        UpdateEdit = !edit_->hasFocus();
    }
}

void TNavMan::SetSlider(QSlider* slider)
{
    if (slider == slider_)
        return;
    if (slider_)
        QObject::disconnect(slider_, nullptr, this, nullptr);
    slider_ = slider;
    if (!slider_)
        return;
    SetSliderRange();
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!settingSlider_)
            SeekTo(TMediaTime(value) * kSliderUnit);
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { SliderFollows = false; });
    connect(slider_, &QSlider::sliderReleased, this, [this] { SliderFollows = true; });
    SliderFollows = !slider_->isSliderDown();
}

void TNavMan::SetDurationLabel(QLabel* label)
{
    durationLabel_ = label;
}

void TNavMan::SetNavBar(TNavBar* bar)
{
    navBar_ = bar;
    if (!bar)
        return;
    // A button shows its action; a click with an override runs one of two
    // actions by the Shift key, so that their own handlers and recording apply.
    auto bind = [this](TBVImgSpeedButton* button, QAction* shown, QPointer<TNopeAction> withShift,
                       QPointer<TNopeAction> without) {
        button->SetAction(shown);
        if (!withShift && !without)
            return;
        button->OnClick = [this, withShift, without](TBVImgSpeedButton*) {
            if (TNopeAction* a = ShiftDown() ? withShift.data() : without.data())
                a->Trigger();
        };
    };
    bind(bar->PlayBtn, caPlay, nullptr, nullptr);
    bind(bar->ReculeTrackBtn, naReculeDebut, nullptr, nullptr);
    bind(bar->ReculeHighBtn, naReculeHigh, naRecule10Minutes, naReculeMinute);
    bind(bar->ReculeMediumBtn, naReculeMedium, naRecule10Secondes, naReculeSeconde);
    bind(bar->ReculeLowBtn, naReculeLow, naRecule10Frames, naReculeFrame);
    bind(bar->AvanceLowBtn, naAvanceLow, naAvance10Frames, naAvanceFrame);
    bind(bar->AvanceMediumBtn, naAvanceMedium, naAvance10Secondes, naAvanceSeconde);
    bind(bar->AvanceHighBtn, naAvanceHigh, naAvance10Minutes, naAvanceMinute);
    bind(bar->AvanceTrackBtn, naAvanceFin, nullptr, nullptr);
    SetPositionEdit(bar->CurrentEdit);
    SetSlider(bar->tb);
    SetDurationLabel(bar->DureeLab);
}

void TNavMan::SetSliderRange()
{
    if (!slider_)
        return;
    settingSlider_ = true;
    slider_->setMinimum(SliderInt(Start));
    slider_->setMaximum(SliderInt(LastFrameTime));
    settingSlider_ = false;
}

void TNavMan::SetSliderValue(TMediaTime t)
{
    if (!slider_)
        return;
    settingSlider_ = true;
    slider_->setValue(SliderInt(t));
    settingSlider_ = false;
}

void TNavMan::ShowSeeking(bool seeking)
{
    if (edit_) {
        QFont font = edit_->font();
        font.setItalic(seeking);
        edit_->setFont(font);
        QPalette palette = edit_->palette();
        palette.setColor(QPalette::Text, ColorOf(seeking ? kSeekColor : kNormalColor));
        edit_->setPalette(palette);
    }
    if (seeking) {
        if (OnDisplaySeek)
            OnDisplaySeek();
    } else if (OnDisplayNormal) {
        OnDisplayNormal();
    }
}

bool TNavMan::eventFilter(QObject* watched, QEvent* event)
{
    if (edit_ && watched == edit_.data()) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EditReturnPressed();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            UpdateEdit = false;
            break;
        case QEvent::FocusOut:
            UpdateEdit = true;
            break;
        default:
            break;
        }
    }
    return TDVMan::eventFilter(watched, event);
}

void TNavMan::EditReturnPressed()
{
    QPointer<QLineEdit> edit = edit_;
    const QString text = edit->text();
    if (waStrPosition)
        waStrPosition->SetValue(text);
    else
        SetPositionText(text);
    if (!edit)
        return;
    // On to the next control of the window that takes the focus by tabbing.
    for (QWidget* w = edit->nextInFocusChain(); w && w != edit; w = w->nextInFocusChain()) {
        if (w->window() == edit->window() && w->isEnabled() && w->isVisible()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

bool TNavMan::ShiftDown() const
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// ---------------------------------------------------------------------------
// Position

TMediaTime TNavMan::GetPosition()
{
    TMediaTime t = 0;
    if (framesTap_)
        t = framesTap_->Position();
    else if (!FilterGraph() || !FilterGraph()->GetPosition(t))
        return 0;
    const QString text = FormatFrameTime(FrameDuration, t);
    if (text != PositionText) {
        PositionText = text;
        if (edit_ || slider_ || OnDisplayTime || OnKPosition) {
            if (SliderFollows)
                SetSliderValue(t);
            if (OnKPosition) {
                // 0..1024 over Start .. LastFrameTime; 0 while that length is unknown.
                const TMediaTime span = LastFrameTime - Start;
                TMediaTime k = 0;
                const TMediaTime offset = t - Start;
                if (span > 0 && span < std::numeric_limits<TMediaTime>::max() / 2) {
                    if (offset >= span)
                        k = 1024;
                    else if (offset > 0)
                        k = offset <= std::numeric_limits<TMediaTime>::max() / 1024 ? offset * 1024 / span
                                                                                       : offset / (span / 1024);
                }
                OnKPosition(int(k));
            }
        }
    }
    return t;
}

QString TNavMan::GetPositionText()
{
    return FormatFrameTime(FrameDuration, GetPosition());
}

void TNavMan::SetPositionText(const QString& text)
{
    const TMediaTime t = ParseFrameTime(text, FrameDuration);
    // A position a little ahead is reached by decoding on from the frame
    // shown rather than from the key frame before it.
    if (PreciseOn())
        PreciseMoveAhead(t);
    else
        SeekTo(t);
}

void TNavMan::SetFrameDuration(TMediaTime d)
{
    if (d <= 0)
        return;
    FrameDuration = d;
    if (framesTap_)
        framesTap_->SetFrameDuration(d);
    LastFrameTime = Duration - d;
    const QString text = FormatFrameTime(d, Duration);
    if (durationLabel_) {
        durationLabel_->setText(text);
        // The label grows with its text, as wide as the text needs.
        durationLabel_->resize(std::max(durationLabel_->width(), durationLabel_->sizeHint().width()),
                               durationLabel_->height());
    }
    if (OnDuration)
        OnDuration(text);
    SetSliderRange();
}

void TNavMan::ResetPosition()
{
    TMediaTime d = 0;
    if (!FilterGraph() || !FilterGraph()->GetDuration(d) || d < 0)
        d = 0;
    Duration = d;
    Start = 0;
    SetFrameDuration(1);
    EndReached = false;
    StepBusy = false;
    SeekBusy = false;
}

// ---------------------------------------------------------------------------
// Seeking

void TNavMan::SeekTo(TMediaTime t)
{
    SeekWith(t, SeekDefault);
}

bool TNavMan::SeekWith(TMediaTime t, unsigned flags)
{
    if (SeekBusy)
        return false;
    SeekBusy = true;
    // A plain seek of its own ends a precise seek still waiting for its
    // frame, and shows every picture again.
    if (!inPreciseSeek_ && preciseTarget_ >= 0)
        CancelPreciseSeek();
    if (!inPreciseSeek_ && framesTap_)
        framesTap_->SkipNothing();
    if (!Quiet)
        ShowSeeking(true);

    // The furthest position is the start of the frame before the last one.
    const TMediaTime furthest = LastFrameTime - FrameDuration;
    if (t >= furthest)
        t = furthest;
    if (t < Start)
        t = Start;

    const TGrapheState state = State();
    Pause();
    steppedAhead_ = false;
    if (onAbsolutePosition)
        onAbsolutePosition(t);
    // Texts of frames still on their way from before the seek stay out.
    const bool textsOff = framesTap_ && state == TGrapheState::Running && framesTap_->NotifyPosition();
    if (textsOff)
        framesTap_->SetNotifyPosition(false);
    // A refused seek leaves the position where it was.
    const bool accepted = FilterGraph() && FilterGraph()->SetPosition(t, flags);
    // The seek flushed them: the frames of the new position show their texts
    // (a precise seek switches them on itself once it is launched).
    if (textsOff && !inPreciseSeek_)
        framesTap_->SetNotifyPosition(true);

    if (!Quiet)
        ShowSeeking(false);
    SeekBusy = false;
    return accepted;
}

void TNavMan::PreciseSeek(TMediaTime t)
{
    if (!framesTap_) {
        // No frame notifier (no video): as close as a plain seek gets.
        SeekTo(t);
        return;
    }
    // The last frame or beyond: the end, the frame before the last, shown
    // exactly as any other target (the start of its frame: the duration
    // need not be a whole number of frames).
    if (t >= Duration - FrameDuration)
        t = std::max(EndFrameTime(), Start);
    if (t <= 0) {
        GoToStart();
        return;
    }
    if (SeekBusy)
        return;

    TFramesNotifier* tap = framesTap_;
    SavedState = State();
    // The graph stands still before the target is armed, so that no frame
    // still on its way meets the target before the seek.
    bool ok = SavedState == TGrapheState::Paused || Pause();

    tap->SetNotifyPosition(false);
    if (ok) {
        tap->SetTargetWindow(0, MessagePort());
        preciseTarget_ = t;
        // The codes of the frames held back are not shown; forwarding
        // resumes with the target frame.
        DVCodeForwarding = false;
        tap->SetTarget(0, t);
        tap->SetPassSamples(false);
        tap->SkipUnreferencedBefore(t);

        inPreciseSeek_ = true;
        // Decoding starts at a key frame before the pre-position, so that
        // every frame from there on reaches the frame notifier. A graph whose
        // accurate seeks land at or before their position needs none: its
        // decoding starts at the key frame of the target itself.
        const bool lands = FilterGraph() && FilterGraph()->AccurateSeeksLand();
        const bool sought = SeekWith(t - (lands ? 0 : std::max<TMediaTime>(Prepos, 0)), SeekAccurate);
        // The graph streams until a frame reaches the renderer: the target's.
        ok = SavedState == TGrapheState::Running ? Play() : Pause();
        // Without the seek no frame comes to end the wait for the target.
        ok = ok && sought;
        inPreciseSeek_ = false;
    }
    tap->SetNotifyPosition(true);
    if (!ok && preciseTarget_ >= 0)
        CancelPreciseSeek();
}

void TNavMan::CancelPreciseSeek()
{
    preciseTarget_ = -1;
    if (framesTap_) {
        framesTap_->DisarmTarget(0);
        framesTap_->SetPassSamples(true);
        framesTap_->SetNotifyPosition(true);
    }
    DVCodeForwarding = true;
}

void TNavMan::TargetReached(intptr_t target)
{
    // Only the report of the target awaited now ends the seek.
    if (preciseTarget_ < 0 || target != TapLow32(preciseTarget_))
        return;
    preciseTarget_ = -1;
    if (framesTap_) {
        framesTap_->SetPassSamples(true);
        framesTap_->SetNotifyPosition(true);
    }
    DVCodeForwarding = true;
}

void TNavMan::PreciseMoveAhead(TMediaTime t)
{
    const TMediaTime steps = kStepAheadFrames * StepFrame();
    TVideoNotifier* source = durationSource_.Get();
    // Half the longest group seen, or what was seen of the current one.
    const TMediaTime group = source ? std::max(source->KeyFrameInterval() / 2, source->SinceKeyFrame()) : 0;
    if (!StepAhead(t, std::max(steps, group)))
        PreciseSeek(t);
}

void TNavMan::ExpectMoveAhead(TMediaTime t)
{
    if (framesTap_ && preciseTarget_ < 0 && t > framesTap_->Position())
        framesTap_->SkipUnreferencedBefore(t);
}

bool TNavMan::StepAhead(TMediaTime t, TMediaTime reach)
{
    TFramesNotifier* tap = framesTap_;
    IFilterGraph* graph = FilterGraph();
    if (!tap || !graph || SeekBusy || preciseTarget_ >= 0 || EndReached)
        return false;
    const TMediaTime from = tap->Position();
    if (t <= from || t - from > reach || t >= Duration - FrameDuration)
        return false;
    // The sink must hold the frame shown, the graph stand still.
    if (State() != TGrapheState::Paused || graph->GetState(0).Intermediate || !tap->PassSamples()
        || !tap->FramePassed() || tap->StreamEnded())
        return false;

    if (!Quiet)
        ShowSeeking(true);
    // As a precise seek: the frames before the target are held back without
    // their texts and codes; the target's report lets it through.
    tap->SetNotifyPosition(false);
    tap->SetTargetWindow(0, MessagePort());
    preciseTarget_ = t;
    DVCodeForwarding = false;
    tap->SetTarget(0, t);
    tap->SetPassSamples(false);
    tap->SkipUnreferencedBefore(t);
    bool ok = tap->StepSink(1);
    if (ok) {
        if (onAbsolutePosition)
            onAbsolutePosition(t);
        // Bounded by progress: a slow decoder going far ahead is not given
        // up on while its frames keep coming.
        QElapsedTimer waited;
        waited.start();
        std::int64_t samples = tap->SampleCount();
        while (preciseTarget_ >= 0 && !tap->StreamEnded() && waited.elapsed() < kStateWaitBoundMs) {
            ProcessPendingMessages();
            if (preciseTarget_ >= 0)
                QThread::usleep(200);
            if (const std::int64_t now = tap->SampleCount(); now != samples) {
                samples = now;
                waited.restart();
            }
        }
        ok = preciseTarget_ < 0;
        // The sink pauses on the target.
        if (ok)
            WaitForState();
    }
    if (!ok)
        CancelPreciseSeek();
    else
        steppedAhead_ = true;
    if (!Quiet)
        ShowSeeking(false);
    return ok;
}

void TNavMan::StepForward(TMediaTime delta)
{
    if (StepBusy)
        return;
    StepBusy = true;
    TMediaTime t = GetPosition() + delta;
    if (t >= LastFrameTime)
        t = LastFrameTime;
    if (t < Start)
        t = Start;
    if (PreciseOn()) {
        // A seek where the frames cannot simply be decoded on (the step
        // failing leaves the sink to the seek's flush).
        if (!StepAhead(t, kStepAheadFrames * StepFrame()))
            PreciseSeek(t);
    } else {
        SeekTo(t);
    }
    StepBusy = false;
}

void TNavMan::StepBack(TMediaTime delta)
{
    if (StepBusy)
        return;
    StepBusy = true;
    TMediaTime t = GetPosition() - delta;
    if (t < Start)
        t = Start;
    if (PreciseOn())
        PreciseSeek(t);
    else
        SeekTo(t);
    StepBusy = false;
}

void TNavMan::GoToStart()
{
    SeekTo(Start);
}

void TNavMan::GoToEnd()
{
    // A plain seek lands where the splitter can: a key frame, or past the
    // end frame; precise navigation shows that frame itself.
    if (framesTap_ && PreciseOn())
        PreciseSeek(EndFrameTime());
    else
        SeekTo(LastFrameTime - FrameDuration);
}

void TNavMan::PreviousScene()
{
    if (!UseScenes || scenes_.IsEmpty()) {
        GoToStart();
        return;
    }
    const TMediaTime d = StepFrame();
    const int64_t f = GetPosition() / d;
    PreciseSeek(PreviousSceneStart(scenes_, f) * d);
}

void TNavMan::NextScene()
{
    if (!UseScenes || scenes_.IsEmpty()) {
        GoToEnd();
        return;
    }
    const TMediaTime d = StepFrame();
    const int64_t f = GetPosition() / d;
    PreciseMoveAhead(NextSceneStart(scenes_, f, Duration / d) * d);
}

bool TNavMan::PreciseOn() const
{
    return caSeekPrecision && caSeekPrecision->Checked();
}

void TNavMan::RefreshFrame()
{
    if (Quiet)
        return;
    Quiet = true;
    if (State() == TGrapheState::Paused && framesTap_)
        PreciseSeek(framesTap_->Position());
    Quiet = false;
}

// ---------------------------------------------------------------------------
// Graph control

bool TNavMan::Play()
{
    // Steps ahead moved the picture alone: the sound starts again with it.
    if (steppedAhead_ && !AudioSources.isEmpty() && framesTap_ && State() == TGrapheState::Paused && !EndReached)
        PreciseSeek(framesTap_->Position());
    steppedAhead_ = false;
    // Every picture plays (a series' next move may have been announced).
    if (framesTap_ && preciseTarget_ < 0 && !inPreciseSeek_)
        framesTap_->SkipNothing();
    return TDVMan::Play();
}

bool TNavMan::Pause()
{
    return TDVMan::Pause();
}

bool TNavMan::Stop()
{
    if (!framesTap_)
        return TDVMan::Stop();
    TFramesNotifier* tap = framesTap_;
    const bool notify = tap->NotifyPosition();
    const bool forwarding = DVCodeForwarding;
    tap->SetNotifyPosition(false);
    DVCodeForwarding = false;
    ProcessPendingMessages();
    const bool ok = TDVMan::Stop();
    tap->SetNotifyPosition(notify);
    DVCodeForwarding = forwarding;
    return ok;
}

void TNavMan::SetCompatibleSpeed(bool on)
{
    const TGrapheState state = State();
    Stop();
    if (OnVitesse)
        OnVitesse(on);
    if (FilterGraph())
        FilterGraph()->SetSynchronised(!on);
    Play();
    if (state != TGrapheState::Running)
        Pause();
}

// ---------------------------------------------------------------------------
// Messages

void TNavMan::WndProc(TBVMessage& message)
{
    switch (message.Msg) {
    case BVM_NavPosition: {
        message.Result = 0;
        // The text lives in the tap's history; the streaming thread waits
        // until this handler returns.
        const auto* slot = reinterpret_cast<const QString*>(message.WParam);
        const QString text = slot ? *slot : QString();
        if (OnDisplayTime)
            OnDisplayTime(text);
        if (UpdateEdit && edit_)
            edit_->setText(text);
        LastShownPosition = GetPosition();
        return;
    }
    case BVM_FrameDuration:
        message.Result = 0;
        SetFrameDuration(TMediaTime(static_cast<uint32_t>(message.WParam)));
        return;
    case BVM_SeekReached:
        message.Result = 0;
        TargetReached(message.WParam);
        return;
    default:
        TDVMan::WndProc(message);
    }
}
