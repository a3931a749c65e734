#pragma once
// The navigation manager: play and pause, steps of frames, seconds and
// minutes in either direction, start and end, previous and next scene, a
// typed position and the position slider. With precise navigation every move
// lands on exactly the requested frame: the graph is sought a little before
// the target and the frame notifier before the renderer holds every frame
// back until the target frame arrives (message 9250).
//
// It is also the program's graph manager (through TDVMan): the video and
// audio managers connect their sources into its graph.
//
// Messages received from the stream taps:
//   9248  position text of the presented frame (sent; address of the text in
//         wParam): OnDisplayTime, the edit box, LastShownPosition.
//   9249  frame duration (low 32 bits in wParam): SetFrameDuration.
//   9250  precise-seek target reached (sent; target and frame time, low 32
//         bits): frames pass again.
//
// Everything runs on the user-interface thread; times are 64-bit counts of
// 100-ns units.
#include "actions/BVActions.h"
#include "base/MediaTime.h"
#include "media/DVMan.h"
#include "navigation/NavBar.h"
#include "navigation/Scenes.h"
#include "taps/TapHold.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QString>

#include <functional>
#include <limits>

class TFramesNotifier;
class TVideoNotifier;
template <typename M>
class TActionTable;

class TNavMan : public TDVMan {
    Q_OBJECT
public:
    // Step sizes in media time.
    static constexpr TMediaTime kOneSecond = 10'000'000;
    static constexpr TMediaTime kTenSeconds = 100'000'000;
    static constexpr TMediaTime kOneMinute = 600'000'000;
    static constexpr TMediaTime kTenMinutes = 6'000'000'000;
    // The slider works in units of 1024 media-time units.
    static constexpr TMediaTime kSliderUnit = 1024;
    // A precise forward move of at most this many frames while paused
    // decodes on from the shown frame instead of seeking.
    static constexpr int kStepAheadFrames = 10;
    // Colours of the edit box while a seek runs and after it (0xBBGGRR).
    static constexpr unsigned kSeekColor = 0xC0C0C0;
    static constexpr unsigned kNormalColor = 0x000000;

    explicit TNavMan(QObject* owner = nullptr, TGraphFactory factory = {});
    ~TNavMan() override;

    // --- State ---
    TMediaTime Duration = 0;        // length of the graph
    TMediaTime FrameDuration = 0;   // one frame; 1 after a reset until the tap reports it
    TMediaTime Start = 0;           // first position
    TMediaTime LastFrameTime = std::numeric_limits<TMediaTime>::max();  // Duration - FrameDuration
    TMediaTime Prepos = 10'000'000; // pre-positioning distance of a precise seek
    QString PositionText;           // last position text computed by GetPosition
    TMediaTime LastShownPosition = 0;
    TGrapheState SavedState = TGrapheState::Stopped;  // graph state across a precise seek
    bool UseScenes = false;
    bool StepBusy = false;
    bool SeekBusy = false;
    bool Quiet = false;          // no seek display (italic edit box, OnDisplaySeek/OnDisplayNormal)
    bool UpdateEdit = false;     // the edit box shows the live position (true once one is set)
    bool SliderFollows = false;  // the slider shows the live position (true once one is set)

    // --- Events ---
    std::function<void(TMediaTime rt)> onAbsolutePosition;
    std::function<void(int pos)> OnKPosition;                     // position on a 0..1024 scale
    std::function<void(const QString& atimeStr)> OnDisplayTime;
    std::function<void(const QString& aDurationStr)> OnDuration;
    std::function<void()> OnDisplaySeek;
    std::function<void()> OnDisplayNormal;
    std::function<void(bool isVitesseMaxi)> OnVitesse;

    // --- The stream taps ---
    // The frame notifier before the video renderer (given by the video
    // manager). Its position texts and frame duration are sent to this
    // manager; the element is kept alive while it is set.
    TFramesNotifier* FramesTap() const { return framesTap_; }
    void SetFramesTap(TFramesNotifier* tap);
    // The previous source stops notifying frame-duration changes; the new one
    // posts them to this manager.
    TVideoNotifier* FrameDurationSource() const { return durationSource_; }
    void SetFrameDurationSource(TVideoNotifier* source);

    // --- Scenes ---
    // Scene navigation works on a copy of `list`; UseScenes := true.
    void SetScenes(const TScenesList& list);
    // Forgets the list; UseScenes := false.
    void ClearScenes();
    const TScenesList& SceneList() const { return scenes_; }

    // --- Controls ---
    QLineEdit* PositionEdit() const { return edit_; }
    void SetPositionEdit(QLineEdit* edit);
    QSlider* Slider() const { return slider_; }
    void SetSlider(QSlider* slider);
    // Receives the duration text (the navigation bar's duration label).
    QLabel* DurationLabel() const { return durationLabel_; }
    void SetDurationLabel(QLabel* label);
    // Binds the bar: its buttons to the actions (those with two steps run the
    // larger with Shift down), its position box, slider and duration label.
    TNavBar* NavBar() const { return navBar_; }
    void SetNavBar(TNavBar* bar);

    // --- Operations ---
    // Time of the presented frame (the frame notifier's, else the graph's);
    // 0 without effect when neither is known. Keeps the slider and
    // OnKPosition in step when the position text changed.
    TMediaTime GetPosition();
    // Plain seek, clamped to Start .. LastFrameTime - FrameDuration; leaves
    // the graph paused.
    void SeekTo(TMediaTime t);
    // Frame-accurate seek through the frame notifier; a plain seek when there
    // is none. A paused graph stops on the target frame, a playing one goes
    // on from it.
    void PreciseSeek(TMediaTime t);
    // A precise move to t (a series' next still, a typed position, the next
    // scene): a paused graph decodes on from the frame shown when t lies
    // within reach ahead (half the longest group of pictures seen, or as far
    // as the current group was seen to go, at least ten frames), where going
    // on costs less than starting again from a key frame; else a precise
    // seek.
    void PreciseMoveAhead(TMediaTime t);
    // The next move is a PreciseMoveAhead to t: meanwhile the decoder need
    // not decode the pictures before t that nothing refers to. Until that
    // move, a seek or playing.
    void ExpectMoveAhead(TMediaTime t);
    void StepForward(TMediaTime delta);
    void StepBack(TMediaTime delta);
    void GoToStart();
    void GoToEnd();
    void PreviousScene();
    void NextScene();
    void SetPositionText(const QString& text);
    QString GetPositionText();
    void SetFrameDuration(TMediaTime d);
    // After each connection change: duration from the graph, Start 0, frame
    // duration 1, end mark and busy guards cleared.
    void ResetPosition();
    // Redraws the shown frame of a paused graph (a precise seek onto it).
    void RefreshFrame();
    // With on, the graph runs without its clock (as fast as decoding allows).
    void SetCompatibleSpeed(bool on);
    // True while a precise seek waits for its target frame.
    bool PreciseSeekPending() const { return preciseTarget_ >= 0; }

    // Graph control (Play and Pause as in the graph manager).
    bool Play() override;
    bool Pause() override;
    // Stops with the frame notifier's messages and the DV code forwarding
    // switched off (so no stale position arrives after the stop), then
    // restores them.
    bool Stop() override;

    void WndProc(TBVMessage& message) override;

    // --- Actions (none when missing) ---
    QPointer<TCheckAction> caPlay;
    QPointer<TNopeAction> naReculeDebut;
    QPointer<TNopeAction> naReculeTrack;
    QPointer<TNopeAction> naRecule10Minutes;
    QPointer<TNopeAction> naReculeMinute;
    QPointer<TNopeAction> naReculeHigh;
    QPointer<TNopeAction> naRecule10Secondes;
    QPointer<TNopeAction> naReculeSeconde;
    QPointer<TNopeAction> naReculeMedium;
    QPointer<TNopeAction> naRecule10Frames;
    QPointer<TNopeAction> naReculeFrame;
    QPointer<TNopeAction> naReculeLow;
    QPointer<TNopeAction> naAvanceFin;
    QPointer<TNopeAction> naAvanceTrack;
    QPointer<TNopeAction> naAvance10Minutes;
    QPointer<TNopeAction> naAvanceMinute;
    QPointer<TNopeAction> naAvanceHigh;
    QPointer<TNopeAction> naAvance10Secondes;
    QPointer<TNopeAction> naAvanceSeconde;
    QPointer<TNopeAction> naAvanceMedium;
    QPointer<TNopeAction> naAvance10Frames;
    QPointer<TNopeAction> naAvanceFrame;
    QPointer<TNopeAction> naAvanceLow;
    QPointer<TCheckAction> caVitesseCompatible;
    QPointer<TCheckAction> caSeekPrecision;
    QPointer<TIntegerAction> iaSeekPrepos;
    QPointer<TWidestringAction> waStrPosition;

    void CreateActions() override;
    void FindActions() override;
    void InitActions() override;
    void BindActions() override;

protected:
    // State of the Shift key when a "High", "Medium", "Low" or "Track" action
    // runs.
    virtual bool ShiftDown() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The actions, one row each, in list order.
    static const TActionTable<TNavMan>& ActionTable();

    bool PreciseOn() const;
    // SeekTo with the graph layer's seek flags. False when the seek was not
    // made (one already running) or the graph refused it.
    bool SeekWith(TMediaTime t, unsigned flags);
    // A precise move of a paused graph to a frame a little ahead, without a
    // seek: the video sink lets the frames after the shown one through and
    // the frame notifier holds them back until the target. False when it
    // cannot be made so (nothing shown, a move or a seek under way, the end
    // of the stream, further than `reach`); nothing then changed.
    bool StepAhead(TMediaTime t, TMediaTime reach);
    TMediaTime StepFrame() const { return FrameDuration > 0 ? FrameDuration : 1; }
    // The start of the frame at the furthest position a seek reaches.
    TMediaTime EndFrameTime() const { return (LastFrameTime - FrameDuration) / StepFrame() * StepFrame(); }
    void SetSliderValue(TMediaTime t);
    void SetSliderRange();
    void ShowSeeking(bool seeking);
    // Ends a precise seek that waits for its target: target disarmed, frames
    // pass, messages and forwarding on.
    void CancelPreciseSeek();
    void TargetReached(intptr_t target);
    void EditReturnPressed();

    TTapHold<TFramesNotifier> framesTap_;
    TTapHold<TVideoNotifier> durationSource_;
    TScenesList scenes_;
    QPointer<QLineEdit> edit_;
    QPointer<QSlider> slider_;
    QPointer<QLabel> durationLabel_;
    QPointer<TNavBar> navBar_;
    bool settingSlider_ = false;
    bool inPreciseSeek_ = false;
    TMediaTime preciseTarget_ = -1;  // awaited target, -1 when none
    // The picture moved without the sound since the last seek.
    bool steppedAhead_ = false;
};
