// Navigation manager on the fake graph: position reset and frame duration,
// clamping of seeks and steps at the start and the end, the precise-seek
// protocol with the frame notifier (arming, pre-positioning, target reached),
// re-entry guards, Shift variants, scenes, the tap's messages around a stop,
// compatible speed.
#include "navman_support.h"

#include "base/MediaTime.h"
#include "messaging/BVMessages.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSlider>

#include <gtest/gtest.h>

#include <limits>

using namespace navtest;

namespace {

// Media time is counted in 100 ns units; kD is one PAL frame.
constexpr TMediaTime kSecond = 10'000'000;
constexpr TMediaTime kMinute = 60 * kSecond;
constexpr TMediaTime kD = kPalFrame;

// Builds the manager directly on the fake platform to read its initial state. The duration and
// frame duration are 0, LastFrameTime is the largest TMediaTime, and Prepos is one second. Every
// guard is off, with DVCodeForwarding the one flag that starts on.
TEST(NavManState, StartsWithItsInitialValues)
{
    FakePlatform platform;
    TNavMan nav(nullptr, [&] { return platform.CreateGraph(); });
    EXPECT_EQ(nav.Duration, 0);
    EXPECT_EQ(nav.FrameDuration, 0);
    EXPECT_EQ(nav.Start, 0);
    EXPECT_EQ(nav.LastFrameTime, std::numeric_limits<TMediaTime>::max());
    EXPECT_EQ(nav.Prepos, 10'000'000);
    EXPECT_TRUE(nav.PositionText.isEmpty());
    EXPECT_EQ(nav.LastShownPosition, 0);
    EXPECT_FALSE(nav.UseScenes);
    EXPECT_FALSE(nav.StepBusy);
    EXPECT_FALSE(nav.SeekBusy);
    EXPECT_FALSE(nav.Quiet);
    EXPECT_TRUE(nav.DVCodeForwarding);
    EXPECT_EQ(nav.FramesTap(), nullptr);
    EXPECT_FALSE(nav.PreciseSeekPending());
}

// ResetPosition reads the duration from the graph, here 90 min 20 s instead of the 100 s given to
// TFakeNav. It sets the frame duration to 1 and LastFrameTime to the duration minus one unit,
// clears EndReached and both busy guards, and reports the duration text to the callback and the
// label.
TEST(NavManReset, TakesTheGraphDurationAndClearsTheEndMarkAndGuards)
{
    TFakeNav f(100 * kSecond, kD);
    QStringList durations;
    f.nav->OnDuration = [&](const QString& text) { durations << text; };
    QLabel label;
    f.nav->SetDurationLabel(&label);
    f.graph->SetDuration(90 * kMinute + 20 * kSecond);
    f.nav->EndReached = true;
    f.nav->StepBusy = true;
    f.nav->SeekBusy = true;

    f.nav->ResetPosition();

    EXPECT_EQ(f.nav->Duration, 90 * kMinute + 20 * kSecond);
    EXPECT_EQ(f.nav->Start, 0);
    EXPECT_EQ(f.nav->FrameDuration, 1);
    EXPECT_EQ(f.nav->LastFrameTime, 90 * kMinute + 20 * kSecond - 1);
    EXPECT_FALSE(f.nav->EndReached);
    EXPECT_FALSE(f.nav->StepBusy);
    EXPECT_FALSE(f.nav->SeekBusy);
    // 90 minutes 20 seconds prints as 1:30:20:00, the minutes rolling over into an hour.
    EXPECT_EQ(durations, QStringList({QStringLiteral("1:30:20:00")}));
    EXPECT_EQ(label.text(), QStringLiteral("1:30:20:00"));
}

// A graph with no duration set leaves the manager with zero duration and the minimal frame
// duration of 1.
TEST(NavManReset, AGraphWithoutDurationGivesZero)
{
    FakePlatform platform;
    TNavMan nav(nullptr, [&] { return platform.CreateGraph(); });
    nav.Duration = 5;
    nav.ResetPosition();
    EXPECT_EQ(nav.Duration, 0);
    EXPECT_EQ(nav.FrameDuration, 1);
}

// SetFrameDuration(0) is ignored: the value stays 1 and no text is sent. A real value is passed on
// to the tap and moves LastFrameTime to one frame before the duration. It also reports the
// duration text and sets the slider maximum to LastFrameTime / 1024.
TEST(NavManFrameDuration, SetsTheLastFrameTheTapTheTextsAndTheSliderRange)
{
    TFakeNav f(100 * kSecond, 1);
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    QSlider slider(Qt::Horizontal);
    f.nav->SetSlider(&slider);
    QStringList durations;
    f.nav->OnDuration = [&](const QString& text) { durations << text; };

    f.nav->SetFrameDuration(0);
    EXPECT_EQ(f.nav->FrameDuration, 1);
    // With no duration change there is no duration text to report.
    EXPECT_TRUE(durations.isEmpty());

    f.nav->SetFrameDuration(kD);
    EXPECT_EQ(f.nav->FrameDuration, kD);
    EXPECT_EQ(loose.tap->FrameDuration(), kD);
    EXPECT_EQ(f.nav->LastFrameTime, 100 * kSecond - kD);
    EXPECT_EQ(durations, QStringList({QStringLiteral("0:01:40:00")}));
    EXPECT_EQ(slider.maximum(), int((100 * kSecond - kD) / 1024));
    EXPECT_EQ(slider.minimum(), 0);
    // Setting the duration never moves the graph.
    EXPECT_TRUE(f.Seeks().isEmpty());
}

// A frame duration arrives in the message's first parameter as its low 32 bits. It is read as
// unsigned, so 0x80000000 becomes 2,147,483,648 rather than a negative value.
TEST(NavManFrameDuration, MessageFromTheTapsSetsItAsAnUnsigned32BitValue)
{
    TFakeNav f(100 * kSecond, 1);
    // Posted by the video stream notifier.
    ASSERT_TRUE(f.nav->PostMessage(BVM_FrameDuration, TapLow32(333667), 0));
    // PostMessage only queues the message, so the test waits for the event loop to deliver it;
    // SendMessage below is handled at once.
    ASSERT_TRUE(WaitUntil([&] { return f.nav->FrameDuration == 333667; }, kEventWaitMs));
    // Sent by the frame notifier; a value with the high bit set stays positive.
    f.nav->SendMessage(BVM_FrameDuration, TapLow32(0x80000000LL), 0);
    EXPECT_EQ(f.nav->FrameDuration, 0x80000000LL);
    // Zero is ignored.
    f.nav->SendMessage(BVM_FrameDuration, 0, 0);
    EXPECT_EQ(f.nav->FrameDuration, 0x80000000LL);
}

// Only the source last given to SetFrameDurationSource notifies frame durations. Changing the
// source switches the old one off and the new one on, and null switches the last one off.
TEST(NavManFrameDuration, FollowsTheFrameDurationSourceItWasGiven)
{
    TFakeNav f;
    RegisterFrameliftElements();
    // gst_object_ref_sink takes the floating reference, so each element lives until the matching
    // unref at the end.
    GstElement* first = GST_ELEMENT(gst_object_ref_sink(TVideoNotifier::CreateElement()));
    GstElement* second = GST_ELEMENT(gst_object_ref_sink(TVideoNotifier::CreateElement()));
    TVideoNotifier* a = TVideoNotifier::FromElement(first);
    TVideoNotifier* b = TVideoNotifier::FromElement(second);

    f.nav->SetFrameDurationSource(a);
    EXPECT_EQ(f.nav->FrameDurationSource(), a);
    EXPECT_TRUE(a->NotifyFrameDuration());
    f.nav->SetFrameDurationSource(b);
    EXPECT_FALSE(a->NotifyFrameDuration());
    EXPECT_TRUE(b->NotifyFrameDuration());
    f.nav->SetFrameDurationSource(nullptr);
    EXPECT_FALSE(b->NotifyFrameDuration());

    gst_object_unref(first);
    gst_object_unref(second);
}

// --- Plain seeks ------------------------------------------------------------

struct ClampCase {
    const char* name;
    TMediaTime start;
    TMediaTime target;
    TMediaTime expected;
};

void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class NavManSeekClamp : public ::testing::TestWithParam<ClampCase> {};

// A seek is clamped to the range from Start to duration − 2 frames. A target on the last frame, or
// past it, lands on 100 s − 2 × kD. A negative target lands on Start, which may be later than 0.
TEST_P(NavManSeekClamp, LandsBetweenStartAndTheFrameBeforeTheLast)
{
    const ClampCase c = GetParam();
    TFakeNav f(100 * kSecond, kD);
    f.nav->Start = c.start;
    QList<TMediaTime> announced;
    // onAbsolutePosition announces the clamped position, not the one requested.
    f.nav->onAbsolutePosition = [&](TMediaTime t) { announced << t; };
    f.nav->SeekTo(c.target);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({c.expected}));
    EXPECT_EQ(announced, QList<TMediaTime>({c.expected}));
    // A seek leaves the graph paused.
    EXPECT_EQ(f.graph->State(), TGraphState::Paused);
    EXPECT_FALSE(f.nav->SeekBusy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavManSeekClamp,
    ::testing::Values(ClampCase{"inside", 0, 37 * kSecond, 37 * kSecond},
                      ClampCase{"frameBeforeLast", 0, 100 * kSecond - 2 * kD, 100 * kSecond - 2 * kD},
                      ClampCase{"lastFrame", 0, 100 * kSecond - kD, 100 * kSecond - 2 * kD},
                      ClampCase{"pastTheEnd", 0, 500 * kSecond, 100 * kSecond - 2 * kD},
                      ClampCase{"hugeTarget", 0, std::numeric_limits<TMediaTime>::max(), 100 * kSecond - 2 * kD},
                      ClampCase{"negative", 0, -5 * kSecond, 0},
                      ClampCase{"belowALaterStart", 3 * kSecond, 1 * kSecond, 3 * kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeking a playing graph pauses it first, then sets the position. The tap's position notices are
// switched back on afterwards only if they were on when the seek began.
TEST(NavManSeek, APlayingGraphIsPausedAndTheTapsTimeTextsComeBackAfterTheSeek)
{
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    loose.tap->SetNotifyPosition(true);
    ASSERT_TRUE(f.nav->Play());
    // Clears the log after Play so that only the seek's own calls remain.
    f.graph->Log.clear();

    f.nav->SeekTo(20 * kSecond);

    EXPECT_EQ(f.graph->Log, QStringList({QStringLiteral("Pause"), QStringLiteral("SetPosition 200000000")}));
    EXPECT_EQ(f.graph->State(), TGraphState::Paused);
    // On again for the frames of the new position.
    EXPECT_TRUE(loose.tap->NotifyPosition());

    // Switched off by someone else, they stay off.
    loose.tap->SetNotifyPosition(false);
    f.nav->Play();
    // A second seek from a playing graph checks that notices switched off beforehand are not
    // forced back on.
    f.nav->SeekTo(30 * kSecond);
    EXPECT_FALSE(loose.tap->NotifyPosition());
}

// During a seek the edit box turns italic with silver text and OnDisplaySeek fires; afterwards
// both are undone and OnDisplayNormal fires. With Quiet set, neither the styling nor the callbacks
// happen, but the seek itself still runs.
TEST(NavManSeek, EditBoxIsItalicAndSilverWhileTheSeekRunsUnlessQuiet)
{
    TFakeNav f;
    QLineEdit edit;
    f.nav->SetPositionEdit(&edit);
    QStringList display;
    f.nav->OnDisplaySeek = [&] { display << QStringLiteral("seek"); };
    f.nav->OnDisplayNormal = [&] { display << QStringLiteral("normal"); };
    bool italicDuring = false;
    QColor colourDuring;
    f.nav->onAbsolutePosition = [&](TMediaTime) {
        italicDuring = edit.font().italic();
        colourDuring = edit.palette().color(QPalette::Text);
    };

    f.nav->SeekTo(10 * kSecond);
    EXPECT_TRUE(italicDuring);
    EXPECT_EQ(colourDuring, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_FALSE(edit.font().italic());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(display, QStringList({QStringLiteral("seek"), QStringLiteral("normal")}));

    display.clear();
    f.nav->Quiet = true;
    f.nav->SeekTo(20 * kSecond);
    EXPECT_FALSE(italicDuring);
    EXPECT_TRUE(display.isEmpty());
    EXPECT_EQ(f.Seeks().last(), 20 * kSecond);
}

// OnDisplaySeek calls SeekTo again from inside a running seek. That inner call is dropped, so only
// the 10 s seek is logged.
TEST(NavManSeek, ASeekStartedWhileOneRunsIsIgnored)
{
    TFakeNav f;
    f.nav->OnDisplaySeek = [&] { f.nav->SeekTo(50 * kSecond); };
    f.nav->SeekTo(10 * kSecond);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({10 * kSecond}));
}

// --- Steps --------------------------------------------------------------------

TEST(NavManSteps, ASecondStepWhileTheFirstIsHandledIsIgnored)
{
    // Runs in both plain and precise mode. A step triggered from onAbsolutePosition during another
    // step is dropped. StepBusy is cleared once the first step ends, so the next frame step goes
    // through from 11 s.
    for (const bool precise : {false, true}) {
        TFakeNav f;
        f.nav->caSeekPrecision->SetChecked(precise);
        f.StandAt(10 * kSecond);
        int nested = 0;
        f.nav->onAbsolutePosition = [&](TMediaTime) {
            if (nested++ == 0)
                f.nav->naAvanceFrame->Trigger();
        };
        f.nav->naAvanceSeconde->Trigger();
        EXPECT_EQ(f.Seeks(), QList<TMediaTime>({11 * kSecond})) << "precise " << precise;
        EXPECT_FALSE(f.nav->StepBusy);
        // Once handled, the next step runs.
        f.graph->Log.clear();
        f.nav->naAvanceFrame->Trigger();
        EXPECT_EQ(f.Seeks(), QList<TMediaTime>({11 * kSecond + kD})) << "precise " << precise;
    }
}

// precise and withTap together choose the path: only when both hold does a step end in a
// pre-positioned, armed seek.
struct EndCase {
    const char* name;
    bool precise;
    bool withTap;
    TMediaTime from;
    TMediaTime step;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class NavManStepNearTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(NavManStepNearTheEnd, LandsOnTheFrameBeforeTheLast)
{
    const EndCase c = GetParam();
    const TMediaTime duration = 2 * 3600 * kSecond;
    TFakeNav f(duration, kD);
    TLooseFramesTap loose;
    if (c.withTap)
        f.nav->SetFramesTap(loose.tap);
    f.nav->caSeekPrecision->SetChecked(c.precise);
    f.StandAt(c.from);
    if (c.withTap)
        loose.StandAt(c.from);
    // Every case reaches or passes the end. For example, 2 h − 2 × kD plus one frame is 2 h − kD,
    // the last frame, which clamps to the frame before it.
    f.nav->StepForward(c.step);
    // The end is the frame before the last: 2 h − 2 × kD.
    const TMediaTime end = duration - 2 * kD;
    if (c.precise && c.withTap) {
        // Precise navigation shows the end frame itself: pre-positioned, held back up to it.
        EXPECT_EQ(f.Seeks(), QList<TMediaTime>({end - kSecond}));
        EXPECT_TRUE(loose.tap->TargetArmed(0));
        EXPECT_EQ(loose.tap->Target(0), end);
        EXPECT_TRUE(f.nav->PreciseSeekPending());
    } else {
        EXPECT_EQ(f.Seeks(), QList<TMediaTime>({end}));
        EXPECT_TRUE(loose.tap->PassSamples());
        EXPECT_FALSE(loose.tap->TargetArmed(0));
        EXPECT_FALSE(f.nav->PreciseSeekPending());
    }
}

constexpr TMediaTime kTwoHours = 2 * 3600 * kSecond;

// preciseWithoutTap asks for precise navigation but has no frame notifier, so it takes the plain
// branch.
INSTANTIATE_TEST_SUITE_P(
    Table, NavManStepNearTheEnd,
    ::testing::Values(EndCase{"plainTenMinutes", false, false, kTwoHours - 5 * kMinute, 10 * kMinute},
                      EndCase{"plainOneFrameFromTheLastButOne", false, false, kTwoHours - 2 * kD, kD},
                      EndCase{"plainOneFrameFromTheLast", false, false, kTwoHours - kD, kD},
                      EndCase{"preciseOneMinute", true, true, kTwoHours - 30 * kSecond, kMinute},
                      EndCase{"preciseOneFrame", true, true, kTwoHours - 2 * kD, kD},
                      EndCase{"preciseWithoutTap", true, false, kTwoHours - 3 * kSecond, 10 * kSecond}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavManSteps, AvanceFinLandsOnTheFrameBeforeTheLast)
{
    TFakeNav f(kTwoHours, kD);
    f.nav->naAvanceFin->Trigger();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({kTwoHours - 2 * kD}));
}

// From three frames in, a one-second step back passes Start (0 or two frames). In both modes the
// single seek goes straight to Start with no lead before it.
TEST(NavManSteps, StepBackCloserThanOneStepToTheStartLandsOnStart)
{
    for (const bool precise : {false, true}) {
        for (const TMediaTime start : {TMediaTime(0), 2 * kD}) {
            TFakeNav f;
            TLooseFramesTap loose;
            f.nav->SetFramesTap(loose.tap);
            f.nav->caSeekPrecision->SetChecked(precise);
            f.nav->Start = start;
            loose.StandAt(3 * kD);
            f.StandAt(3 * kD);
            // The tap stands where the graph does because, once a tap is attached, GetPosition
            // reads from the tap.
            ASSERT_EQ(f.nav->GetPosition(), 3 * kD);
            f.nav->StepBack(kSecond);
            EXPECT_EQ(f.Seeks(), QList<TMediaTime>({start})) << "precise " << precise << " start " << start;
        }
    }
}

// --- Precise seeks ------------------------------------------------------------

TEST(NavManPrecise, ArmsTheTapPrePositionsAndEndsOnTheTargetReport)
{
    // PreciseSeek switches off position notices and sample passing, arms the tap on the target,
    // and seeks Prepos (one second) earlier, leaving the graph paused. Frames pass again only when
    // BVM_SeekReached names this very target.
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    loose.tap->SetNotifyPosition(true);
    const TMediaTime target = 37 * kSecond + 7 * kD;
    bool offWhileSeeking = false;
    f.nav->onAbsolutePosition = [&](TMediaTime) {
        // Captured when the position is announced, while the graph is moving: notices and sample
        // passing are off and the target is armed.
        offWhileSeeking = !loose.tap->NotifyPosition() && !loose.tap->PassSamples() && loose.tap->TargetArmed(0);
    };

    f.nav->PreciseSeek(target);

    EXPECT_TRUE(offWhileSeeking);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({target - kSecond}));
    EXPECT_TRUE(loose.tap->TargetArmed(0));
    EXPECT_EQ(loose.tap->Target(0), target);
    EXPECT_FALSE(loose.tap->PassSamples());
    EXPECT_TRUE(loose.tap->NotifyPosition());
    EXPECT_TRUE(f.nav->PreciseSeekPending());
    EXPECT_EQ(f.graph->State(), TGraphState::Paused);
    // The codes of the frames held back are not shown.
    EXPECT_FALSE(f.nav->DVCodeForwarding);

    // A report for another target changes nothing.
    f.nav->SendMessage(BVM_SeekReached, TapLow32(target + kD), TapLow32(target + kD));
    EXPECT_FALSE(loose.tap->PassSamples());
    EXPECT_TRUE(f.nav->PreciseSeekPending());

    // Both parameters carry the low 32 bits of the reached time. Only a match with the armed
    // target ends the wait: samples pass again, and notices and DVCodeForwarding come back on.
    f.nav->SendMessage(BVM_SeekReached, TapLow32(target), TapLow32(target));
    EXPECT_TRUE(loose.tap->PassSamples());
    EXPECT_TRUE(loose.tap->NotifyPosition());
    EXPECT_TRUE(f.nav->DVCodeForwarding);
    EXPECT_FALSE(f.nav->PreciseSeekPending());
}

// A playing graph is paused before the tap is armed, so the first gmPaused notice sees it unarmed.
// After the seek to 20 s − 1 s = 19 s the graph runs again, and SavedState records Running.
TEST(NavManPrecise, APlayingGraphIsPausedBeforeTheTargetIsArmedAndPlaysAgain)
{
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    ASSERT_TRUE(f.nav->Play());
    f.graph->Log.clear();
    QList<bool> armedAtPause;
    f.nav->OnStateChange = [&](TGrapheManState s) {
        if (s == gmPaused)
            armedAtPause << loose.tap->TargetArmed(0);
    };
    f.nav->PreciseSeek(20 * kSecond);
    // The first pause comes before the arming; the others find it armed.
    ASSERT_FALSE(armedAtPause.isEmpty());
    EXPECT_FALSE(armedAtPause.first());
    // The filter keeps only the run, pause and position calls from the fake's log.
    EXPECT_EQ(f.graph->Log.filter(QRegularExpression(QStringLiteral("^(Run|Pause|SetPosition)"))),
              QStringList({QStringLiteral("Pause"), QStringLiteral("Pause"), QStringLiteral("SetPosition 190000000"),
                           QStringLiteral("Run")}));
    EXPECT_EQ(f.graph->State(), TGraphState::Running);
    EXPECT_EQ(f.nav->SavedState, TGrapheState::Running);
}

// ms is the SeekPrepos setting. expectedSeek is the target minus ms × 10,000, kept between Start
// and the target.
struct PreposCase {
    int ms;
    TMediaTime target;
    TMediaTime expectedSeek;
};

class NavManPrepos : public ::testing::TestWithParam<PreposCase> {};

TEST_P(NavManPrepos, PrePositionsByTheSettingInMilliseconds)
{
    const PreposCase c = GetParam();
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    f.nav->iaSeekPrepos->SetValue(c.ms);
    f.nav->PreciseSeek(c.target);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({c.expectedSeek}));
    EXPECT_EQ(loose.tap->Target(0), c.target);
    EXPECT_FALSE(loose.tap->PassSamples());
}

// 250 ms is 2,500,000 units, giving 50 s − 2,500,000. A one-second lead from three frames would go
// below 0 and stops at Start. −500 ms counts as 0, so the seek starts at the target itself.
INSTANTIATE_TEST_SUITE_P(Table, NavManPrepos,
                         ::testing::Values(PreposCase{1000, 50 * kSecond, 49 * kSecond},
                                           PreposCase{0, 50 * kSecond, 50 * kSecond},  // discarding starts at the target
                                           PreposCase{250, 50 * kSecond, 50 * kSecond - 2'500'000},
                                           PreposCase{1000, 3 * kD, 0},              // clamped at Start
                                           PreposCase{-500, 50 * kSecond, 50 * kSecond}));  // never past the target

// A precise seek to 0 acts as a go-to-start: nothing is armed and samples pass. A target on the
// last frame or beyond is clamped to the end frame, duration − 2 frames, and is sought precisely
// from one second before it.
TEST(NavManPrecise, ZeroIsGoToStartAndTheLastFrameOrBeyondIsTheEndFrameExactly)
{
    const TMediaTime end = 100 * kSecond - 2 * kD;
    for (const TMediaTime target : {TMediaTime(0), 100 * kSecond - kD, 100 * kSecond, 400 * kSecond}) {
        TFakeNav f(100 * kSecond, kD);
        TLooseFramesTap loose;
        f.nav->SetFramesTap(loose.tap);
        f.StandAt(50 * kSecond);
        f.nav->PreciseSeek(target);
        if (target == 0) {
            EXPECT_EQ(f.Seeks(), QList<TMediaTime>({0}));
            EXPECT_FALSE(loose.tap->TargetArmed(0));
            EXPECT_TRUE(loose.tap->PassSamples());
            EXPECT_FALSE(f.nav->PreciseSeekPending());
        } else {
            // Pre-positioned before the frame before the last, held back up to it.
            EXPECT_EQ(f.Seeks(), QList<TMediaTime>({end - kSecond})) << "target " << target;
            EXPECT_TRUE(loose.tap->TargetArmed(0)) << "target " << target;
            EXPECT_EQ(loose.tap->Target(0), end) << "target " << target;
            EXPECT_TRUE(f.nav->PreciseSeekPending());
        }
    }
}

TEST(NavManPrecise, WithoutAFrameNotifierAPlainSeekTakesItsPlace)
{
    // An audio-only file: precise steps and typed positions still move.
    TFakeNav f;
    // With no frames tap, the precise frame step, the typed position and PreciseSeek each become a
    // plain seek to their exact time: 20 s + kD, 42 s + 10 × kD, and 33 s.
    f.nav->caSeekPrecision->SetChecked(true);
    f.StandAt(20 * kSecond);
    f.nav->naAvanceFrame->Trigger();
    f.nav->waStrPosition->SetValue(QStringLiteral("0:00:42:10"));
    f.nav->PreciseSeek(33 * kSecond);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({20 * kSecond + kD, 42 * kSecond + 10 * kD, 33 * kSecond}));
}

// A plain seek, here GoToStart, made while a precise seek waits disarms the tap, lets samples pass
// and turns DVCodeForwarding back on.
TEST(NavManPrecise, APlainSeekEndsAPreciseSeekStillWaitingForItsFrame)
{
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    f.nav->PreciseSeek(30 * kSecond);
    ASSERT_TRUE(f.nav->PreciseSeekPending());
    f.nav->GoToStart();
    EXPECT_FALSE(f.nav->PreciseSeekPending());
    EXPECT_FALSE(loose.tap->TargetArmed(0));
    EXPECT_TRUE(loose.tap->PassSamples());
    EXPECT_TRUE(f.nav->DVCodeForwarding);
}

// If pausing the playing graph fails, PreciseSeek leaves the tap as it was: samples pass, notices
// stay on, and nothing is pending.
TEST(NavManPrecise, AFailedPauseDoesNotLeaveFramesHeldBack)
{
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    ASSERT_TRUE(f.nav->Play());
    f.graph->FailPause(true);
    f.nav->PreciseSeek(30 * kSecond);
    EXPECT_TRUE(loose.tap->PassSamples());
    EXPECT_FALSE(loose.tap->TargetArmed(0));
    EXPECT_TRUE(loose.tap->NotifyPosition());
    EXPECT_TRUE(f.nav->DVCodeForwarding);
    EXPECT_FALSE(f.nav->PreciseSeekPending());
}

// --- Graph failures ----------------------------------------------------------------

TEST(NavManGraphFailure, APositionTheGraphCannotGiveIsZeroAndMovesNoControl)
{
    // When the graph cannot report its position, GetPosition gives 0 and its text reads zero. The
    // slider, OnKPosition and PositionText keep their last values.
    TFakeNav f(100 * kSecond, kD);
    QSlider slider(Qt::Horizontal);
    f.nav->SetSlider(&slider);
    QList<int> k;
    f.nav->OnKPosition = [&](int pos) { k << pos; };
    f.StandAt(25 * kSecond);
    ASSERT_EQ(f.nav->GetPosition(), 25 * kSecond);
    const int sliderBefore = slider.value();
    const QList<int> kBefore = k;

    f.graph->FailGetPosition(true);
    EXPECT_EQ(f.nav->GetPosition(), 0);
    EXPECT_EQ(f.nav->GetPositionText(), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(slider.value(), sliderBefore);
    EXPECT_EQ(k, kBefore);
    EXPECT_EQ(f.nav->PositionText, QStringLiteral("0:00:25:00"));
    // A step from the unknown position starts from zero and frees its guard.
    f.nav->naAvanceSeconde->Trigger();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({kSecond}));
    EXPECT_FALSE(f.nav->StepBusy);
    EXPECT_FALSE(f.nav->SeekBusy);

    f.graph->FailGetPosition(false);
    // Once the graph answers again, the slider moves to the position reported, 1 s / 1024.
    EXPECT_EQ(f.nav->GetPosition(), kSecond);
    EXPECT_EQ(slider.value(), int(kSecond / 1024));
}

// Runs in both plain and precise mode. When the graph refuses SetPosition, everything the seek set
// up is undone: the busy guards, the box's font and colour, and the seek and normal display
// callbacks as a pair. In precise mode the tap's arming, held samples and notices are undone too.
TEST(NavManGraphFailure, ARefusedSeekRestoresTheBoxAndFreesTheGuards)
{
    for (const bool precise : {false, true}) {
        SCOPED_TRACE(precise ? "precise" : "plain");
        TFakeNav f;
        TLooseFramesTap loose;
        if (precise)
            f.nav->SetFramesTap(loose.tap);
        f.nav->caSeekPrecision->SetChecked(precise);
        QLineEdit edit;
        f.nav->SetPositionEdit(&edit);
        const QFont font = edit.font();
        QStringList display;
        f.nav->OnDisplaySeek = [&] { display << QStringLiteral("seek"); };
        f.nav->OnDisplayNormal = [&] { display << QStringLiteral("normal"); };
        f.StandAt(10 * kSecond);
        loose.StandAt(10 * kSecond);

        f.graph->FailSetPosition(true);
        f.nav->naAvanceSeconde->Trigger();
        // The refused position is 11 s for a plain step, or 11 s minus Prepos for a precise one.
        // The fake logs it with "-> failed", while Seeks stays empty.
        EXPECT_TRUE(f.graph->Log.contains(QStringLiteral("SetPosition %1 -> failed")
                                              .arg(precise ? 11 * kSecond - f.nav->Prepos : 11 * kSecond)))
            << f.graph->Log.join(u'\n').toStdString();
        EXPECT_TRUE(f.Seeks().isEmpty());
        EXPECT_FALSE(f.nav->StepBusy);
        EXPECT_FALSE(f.nav->SeekBusy);
        EXPECT_EQ(edit.font(), font);
        EXPECT_FALSE(edit.font().italic());
        EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(display, QStringList({QStringLiteral("seek"), QStringLiteral("normal")}));
        // Nothing waits for a frame the graph was never asked for.
        EXPECT_FALSE(f.nav->PreciseSeekPending());
        EXPECT_TRUE(f.nav->DVCodeForwarding);
        if (precise) {
            EXPECT_TRUE(loose.tap->PassSamples());
            EXPECT_FALSE(loose.tap->TargetArmed(0));
            EXPECT_TRUE(loose.tap->NotifyPosition());
        }

        // The graph takes seeks again: the next one goes through.
        f.graph->FailSetPosition(false);
        f.graph->Log.clear();
        f.nav->SeekTo(20 * kSecond);
        EXPECT_EQ(f.Seeks(), QList<TMediaTime>({20 * kSecond}));
    }
}

// --- Shift variants and every move action ---------------------------------------

struct MoveCase {
    const char* action;
    bool shift;
    TMediaTime expected;  // position sought from 20 minutes into a two-hour graph
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.action << (c.shift ? "+Shift" : "");
}

class NavManMoveActions : public ::testing::TestWithParam<MoveCase> {};

// Each action is looked up by name and triggered from 20 minutes into a two-hour graph. Shift
// changes only the Low, Medium and High actions, which then move ten frames, ten seconds or ten
// minutes instead of one.
TEST_P(NavManMoveActions, MoveByTheirStep)
{
    const MoveCase c = GetParam();
    TFakeNav f(kTwoHours, kD);
    f.nav->Shift = c.shift;
    f.StandAt(20 * kMinute);
    // Find<TNopeAction> also requires the action to be a command; a null result fails the case.
    auto* action = f.nav->Find<TNopeAction>(QString::fromLatin1(c.action));
    ASSERT_NE(action, nullptr);
    action->Trigger();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({c.expected}));
}

constexpr TMediaTime kFrom = 20 * kMinute;
// Every forward jump to the end lands two frames before the duration.
constexpr TMediaTime kEnd = kTwoHours - 2 * kD;

// With no scenes set, the Track actions go to the start or the end with or without Shift, as
// ReculeDebut and AvanceFin do.
INSTANTIATE_TEST_SUITE_P(
    Table, NavManMoveActions,
    ::testing::Values(MoveCase{"naReculeDebut", false, 0}, MoveCase{"naReculeTrack", false, 0},
                      MoveCase{"naReculeTrack", true, 0}, MoveCase{"naRecule10Minutes", false, kFrom - 10 * kMinute},
                      MoveCase{"naReculeMinute", false, kFrom - kMinute},
                      MoveCase{"naReculeHigh", false, kFrom - kMinute},
                      MoveCase{"naReculeHigh", true, kFrom - 10 * kMinute},
                      MoveCase{"naRecule10Secondes", false, kFrom - 10 * kSecond},
                      MoveCase{"naReculeSeconde", false, kFrom - kSecond},
                      MoveCase{"naReculeMedium", false, kFrom - kSecond},
                      MoveCase{"naReculeMedium", true, kFrom - 10 * kSecond},
                      MoveCase{"naRecule10Frames", false, kFrom - 10 * kD},
                      MoveCase{"naReculeFrame", false, kFrom - kD}, MoveCase{"naReculeLow", false, kFrom - kD},
                      MoveCase{"naReculeLow", true, kFrom - 10 * kD}, MoveCase{"naAvanceFin", false, kEnd},
                      MoveCase{"naAvanceTrack", false, kEnd}, MoveCase{"naAvanceTrack", true, kEnd},
                      MoveCase{"naAvance10Minutes", false, kFrom + 10 * kMinute},
                      MoveCase{"naAvanceMinute", false, kFrom + kMinute},
                      MoveCase{"naAvanceHigh", false, kFrom + kMinute},
                      MoveCase{"naAvanceHigh", true, kFrom + 10 * kMinute},
                      MoveCase{"naAvance10Secondes", false, kFrom + 10 * kSecond},
                      MoveCase{"naAvanceSeconde", false, kFrom + kSecond},
                      MoveCase{"naAvanceMedium", false, kFrom + kSecond},
                      MoveCase{"naAvanceMedium", true, kFrom + 10 * kSecond},
                      MoveCase{"naAvance10Frames", false, kFrom + 10 * kD},
                      MoveCase{"naAvanceFrame", false, kFrom + kD}, MoveCase{"naAvanceLow", false, kFrom + kD},
                      MoveCase{"naAvanceLow", true, kFrom + 10 * kD}));

// --- Scenes -----------------------------------------------------------------------

TScenesList ScenesAt(std::initializer_list<int32_t> frames)
{
    // Builds a scene list from frame numbers, each scene with the same file name and 0 as its last
    // field.
    TScenesList list;
    for (int32_t f : frames)
        list.Add(TScene{QStringLiteral("clip.scn"), f, 0});
    return list;
}

struct SceneCase {
    const char* name;
    int frame;     // where the graph stands
    bool next;
    TMediaTime expected;
};

void PrintTo(const SceneCase& c, std::ostream* os)
{
    *os << c.name;
}

class NavManScenes : public ::testing::TestWithParam<SceneCase> {};

// Scenes start at frames 0, 250 and 900 of a 2500-frame graph. The Track actions move to the
// previous or next scene start relative to the current frame. The tap is created but never
// attached, so each seek lands exactly on the scene start.
TEST_P(NavManScenes, MovePreciselyToTheSceneStart)
{
    const SceneCase c = GetParam();
    TFakeNav f(100 * kSecond, kD);  // 2500 frames
    TLooseFramesTap loose;
    f.nav->SetScenes(ScenesAt({0, 250, 900}));
    EXPECT_TRUE(f.nav->UseScenes);
    f.StandAt(c.frame * kD);
    (c.next ? f.nav->naAvanceTrack : f.nav->naReculeTrack)->Trigger();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({c.expected}));
}

// From a scene start such as 250, the previous scene is the one before it, at 0. Past the last
// scene start, the next move goes to the end frame, 100 s − 2 × kD.
INSTANTIATE_TEST_SUITE_P(
    Table, NavManScenes,
    ::testing::Values(SceneCase{"previousFrom300", 300, false, 250 * kD}, SceneCase{"nextFrom300", 300, true, 900 * kD},
                      SceneCase{"previousFromASceneStart", 250, false, 0},
                      SceneCase{"previousFrom950", 950, false, 900 * kD},
                      SceneCase{"nextFrom950IsTheEnd", 950, true, 100 * kSecond - 2 * kD},
                      SceneCase{"previousFrom0", 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With a tap attached, scene moves are precise even though caSeekPrecision is unchecked. From 0
// the next scene is at frame 250, so the tap is armed there and the seek starts one second
// earlier.
TEST(NavManScenes, AreAlwaysPreciseWhenThereIsATap)
{
    TFakeNav f(100 * kSecond, kD);
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    f.nav->SetScenes(ScenesAt({0, 250, 900}));
    ASSERT_FALSE(f.nav->caSeekPrecision->Checked());
    f.nav->NextScene();
    EXPECT_TRUE(loose.tap->TargetArmed(0));
    EXPECT_EQ(loose.tap->Target(0), 250 * kD);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({250 * kD - kSecond}));
}

// ClearScenes turns UseScenes off, so the scene moves fall back to the start and the end.
TEST(NavManScenes, WithoutAListTheTrackActionsGoToTheStartAndTheEnd)
{
    TFakeNav f(100 * kSecond, kD);
    f.nav->SetScenes(ScenesAt({250}));
    f.nav->ClearScenes();
    EXPECT_FALSE(f.nav->UseScenes);
    f.StandAt(300 * kD);
    f.nav->PreviousScene();
    f.nav->NextScene();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({0, 100 * kSecond - 2 * kD}));
}

// --- Position and its display ---------------------------------------------------

TEST(NavManPosition, ComesFromTheFrameNotifierWhenThereIsOne)
{
    // Without a tap, GetPosition reads the graph. Once a tap is attached it reads the tap, which
    // stands at 0 until it has seen a frame. 13 s and 3 frames prints as 0:00:13:03.
    TFakeNav f;
    f.StandAt(42 * kSecond);
    EXPECT_EQ(f.nav->GetPosition(), 42 * kSecond);
    EXPECT_EQ(f.nav->GetPositionText(), QStringLiteral("0:00:42:00"));
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    // A tap that saw no frame yet stands at 0.
    EXPECT_EQ(f.nav->GetPosition(), 0);
    loose.StandAt(13 * kSecond + 3 * kD);
    EXPECT_EQ(f.nav->GetPosition(), 13 * kSecond + 3 * kD);
    EXPECT_EQ(f.nav->GetPositionText(), QStringLiteral("0:00:13:03"));
}

// RefreshFrame seeks precisely onto the frame the tap stands on, but only while paused. It runs
// quietly: OnDisplaySeek does not fire and Quiet is false again afterwards. If Quiet is already
// set, it returns at once.
TEST(NavManPosition, RefreshFrameSeeksPreciselyOntoTheShownFrameQuietly)
{
    TFakeNav f;
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    loose.StandAt(13 * kSecond + 3 * kD);
    int seekDisplays = 0;
    f.nav->OnDisplaySeek = [&] { ++seekDisplays; };

    // Not paused: nothing to redraw.
    f.nav->RefreshFrame();
    EXPECT_TRUE(f.Seeks().isEmpty());

    // Pausing puts the graph in the one state in which RefreshFrame acts.
    f.nav->Pause();
    f.graph->Log.clear();
    f.nav->RefreshFrame();
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({13 * kSecond + 3 * kD - kSecond}));
    EXPECT_TRUE(loose.tap->TargetArmed(0));
    EXPECT_EQ(loose.tap->Target(0), 13 * kSecond + 3 * kD);
    EXPECT_EQ(seekDisplays, 0);
    EXPECT_FALSE(f.nav->Quiet);

    // Already quiet: returns at once.
    f.graph->Log.clear();
    f.nav->Quiet = true;
    f.nav->RefreshFrame();
    EXPECT_TRUE(f.Seeks().isEmpty());
}

// The slider and OnKPosition move only when the position text changes, so a second identical read
// adds nothing. OnKPosition receives position × 1024 / LastFrameTime: 25 s of nearly 100 s gives
// about a quarter of 1024, and exactly 1024 on the last frame.
TEST(NavManPosition, SliderAndKPositionFollowOnlyWhenTheTextChanges)
{
    TFakeNav f(100 * kSecond, kD);
    QSlider slider(Qt::Horizontal);
    f.nav->SetSlider(&slider);
    QList<int> k;
    f.nav->OnKPosition = [&](int pos) { k << pos; };

    f.StandAt(25 * kSecond);
    EXPECT_EQ(f.nav->GetPosition(), 25 * kSecond);
    EXPECT_EQ(f.nav->GetPosition(), 25 * kSecond);
    EXPECT_EQ(slider.value(), int(25 * kSecond / 1024));
    const TMediaTime last = 100 * kSecond - kD;
    EXPECT_EQ(k, QList<int>({int(25 * kSecond * 1024 / last)}));
    EXPECT_EQ(f.nav->PositionText, QStringLiteral("0:00:25:00"));

    // Mouse down on the slider: it stops following, the position still counts.
    slider.setSliderDown(true);
    // While the slider is held down it keeps its value, but OnKPosition still follows the
    // position.
    f.StandAt(50 * kSecond);
    f.nav->GetPosition();
    EXPECT_EQ(slider.value(), int(25 * kSecond / 1024));
    EXPECT_EQ(k.last(), int(50 * kSecond * 1024 / last));
    slider.setSliderDown(false);
    f.StandAt(last);
    f.nav->GetPosition();
    EXPECT_EQ(slider.value(), int(last / 1024));
    EXPECT_EQ(k.last(), 1024);
    // The manager's own slider moves never seek.
    EXPECT_TRUE(f.Seeks().isEmpty());
}

// With no duration, LastFrameTime is below Start and the proportional position is reported as 0.
TEST(NavManPosition, KPositionIsZeroWhileTheLengthIsUnknown)
{
    FakePlatform platform;
    TNavMan nav(nullptr, [&] { return platform.CreateGraph(); });
    nav.ResetPosition();  // no duration: LastFrameTime below Start
    QList<int> k;
    nav.OnKPosition = [&](int pos) { k << pos; };
    // Moves the graph directly, without going through the manager's seek.
    nav.FilterGraph()->SetPosition(7 * kSecond);
    nav.GetPosition();
    EXPECT_EQ(k, QList<int>({0}));
}

// BVM_NavPosition carries a pointer to the text in its first parameter. The text goes to
// OnDisplayTime and the edit box, and LastShownPosition takes the current position, 3 s.
TEST(NavManPosition, TimeTextMessageReachesTheDisplayAndTheEditBox)
{
    TFakeNav f;
    QLineEdit edit;
    f.nav->SetPositionEdit(&edit);
    QStringList shown;
    f.nav->OnDisplayTime = [&](const QString& text) { shown << text; };
    f.StandAt(3 * kSecond);
    const QString text = QStringLiteral("0:00:03:00");
    f.nav->SendMessage(BVM_NavPosition, reinterpret_cast<intptr_t>(&text), 0);
    EXPECT_EQ(shown, QStringList({text}));
    EXPECT_EQ(edit.text(), text);
    EXPECT_EQ(f.nav->LastShownPosition, 3 * kSecond);
}

// --- Stop, speed, play -------------------------------------------------------------

TEST(NavManStop, SwitchesTheTapsMessagesAndForwardingOffWhileStoppingAndRestoresThem)
{
    // Runs with notices and forwarding either on or off beforehand. Stop switches off the tap's
    // position notices and DVCodeForwarding while the graph stops, then restores each one to its
    // earlier value.
    for (const bool before : {true, false}) {
        TFakeNav f;
        TLooseFramesTap loose;
        f.nav->SetFramesTap(loose.tap);
        loose.tap->SetNotifyPosition(before);
        f.nav->DVCodeForwarding = before;
        ASSERT_TRUE(f.nav->Play());
        bool quietDuringStop = false;
        f.nav->OnStateChange = [&](TGrapheManState s) {
            if (s == gmStopped)
                quietDuringStop = !loose.tap->NotifyPosition() && !f.nav->DVCodeForwarding;
        };
        ASSERT_TRUE(f.nav->Stop());
        EXPECT_TRUE(quietDuringStop);
        EXPECT_EQ(loose.tap->NotifyPosition(), before);
        EXPECT_EQ(f.nav->DVCodeForwarding, before);
        EXPECT_EQ(f.graph->State(), TGraphState::Stopped);
    }
}

// Changing compatible speed restarts the graph in a fixed order: stop, set synchronisation to the
// opposite of the setting, set rate 1, run, and pause again if it was paused. The play state is
// thus kept, and OnVitesse reports the new setting.
TEST(NavManSpeed, CompatibleSpeedRunsWithoutTheClockAndKeepsTheState)
{
    struct Case {
        bool on;
        bool playing;
        QStringList log;
    };
    const Case cases[] = {
        {true, true, {"Stop", "SetSynchronised 0", "SetRate 1", "Run"}},
        {true, false, {"Stop", "SetSynchronised 0", "SetRate 1", "Run", "Pause"}},
        {false, false, {"Stop", "SetSynchronised 1", "SetRate 1", "Run", "Pause"}},
    };
    for (const Case& c : cases) {
        TFakeNav f;
        if (c.playing)
            f.nav->Play();
        else
            f.nav->Pause();
        f.graph->Log.clear();
        QList<bool> vitesse;
        f.nav->OnVitesse = [&](bool on) { vitesse << on; };
        f.nav->caVitesseCompatible->SetChecked(c.on);
        EXPECT_EQ(f.graph->Log, c.log) << "on " << c.on << " playing " << c.playing;
        EXPECT_EQ(vitesse, QList<bool>({c.on}));
        EXPECT_EQ(f.graph->Synchronised(), !c.on);
        EXPECT_EQ(f.graph->State(), c.playing ? TGraphState::Running : TGraphState::Paused);
    }
}

// Checking caPlay runs the graph and shows the caption "Pause". Triggering it again pauses the
// graph, unchecks the action and shows "Play". The state notices arrive as gmPlaying then
// gmPaused.
TEST(NavManPlay, PlayActionRunsAndPausesTheGraph)
{
    TFakeNav f;
    QList<TGrapheManState> states;
    f.nav->OnStateChange = [&](TGrapheManState s) { states << s; };
    f.nav->caPlay->SetChecked(true);
    EXPECT_EQ(f.graph->State(), TGraphState::Running);
    EXPECT_EQ(f.nav->caPlay->Caption(), QStringLiteral("Pause"));
    f.nav->caPlay->Trigger();
    EXPECT_EQ(f.graph->State(), TGraphState::Paused);
    EXPECT_FALSE(f.nav->caPlay->Checked());
    EXPECT_EQ(f.nav->caPlay->Caption(), QStringLiteral("Play"));
    EXPECT_EQ(states, QList<TGrapheManState>({gmPlaying, gmPaused}));
}

}  // namespace
