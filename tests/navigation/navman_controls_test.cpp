// The position edit box and the slider wired to the navigation manager, on
// real widgets: Enter applies the typed position and moves the focus on,
// frame times stay out of the box while it has the focus, the user's slider
// moves seek, the manager's own do not.
#include "navman_support.h"

#include "messaging/BVMessages.h"
#include "taps/FramesNotifier.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace navtest;

namespace {

// Media times are in 100 ns units, ten million per second.
constexpr TMediaTime kSecond = 10'000'000;
constexpr TMediaTime kMinute = 60 * kSecond;

// A real top-level window holding the three controls the manager can be wired to: the edit box, a
// button to receive the focus next, and a slider. The focus checks need an active window, so the
// constructor waits up to two seconds for activation.
struct Window {
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        next = new QPushButton(QStringLiteral("suivant"), &window);
        // StrongFocus lets the button take keyboard focus, so it can be the widget the focus moves
        // to after Enter.
        next->setFocusPolicy(Qt::StrongFocus);
        slider = new QSlider(Qt::Horizontal, &window);
        layout->addWidget(edit);
        layout->addWidget(next);
        layout->addWidget(slider);
        window.show();
        window.activateWindow();
        WaitUntil([&] { return window.isActiveWindow(); }, 2000);
    }
    // Waits until hasFocus reports the change, so the focus events have been handled before the
    // test goes on.
    void Focus(QWidget* w)
    {
        w->setFocus(Qt::OtherFocusReason);
        WaitUntil([&] { return w->hasFocus(); }, 2000);
    }
    // Sends Return with the text "\r" to the edit box as a press and then a release, both
    // synchronously.
    void PressEnter()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(edit, &release);
    }

    QWidget window;
    QLineEdit* edit = nullptr;
    QPushButton* next = nullptr;
    QSlider* slider = nullptr;
};

// target is the exact position the text asks for. seek is where the graph is actually sent, which
// is one second earlier when a precise seek pre-positions with the default setting.
struct TypedCase {
    const char* text;
    bool precise;
    TMediaTime target;   // position asked for
    TMediaTime seek;     // where the graph is sent
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.text << (c.precise ? " precise" : " plain");
}

class NavManTypedPosition : public ::testing::TestWithParam<TypedCase> {};

// Checks the effects of Enter on a focused box: a single seek, the typed text stored in
// waStrPosition, no returnPressed signal, and the focus moved on to the next widget.
TEST_P(NavManTypedPosition, EnterSeeksSwallowsTheKeyAndMovesTheFocusOn)
{
    const TypedCase c = GetParam();
    TFakeNav f(2 * 3600 * kSecond, kPalFrame);
    TLooseFramesTap loose;
    f.nav->SetFramesTap(loose.tap);
    f.nav->caSeekPrecision->SetChecked(c.precise);
    Window w;
    f.nav->SetPositionEdit(w.edit);
    int returnPressed = 0;
    QObject::connect(w.edit, &QLineEdit::returnPressed, [&] { ++returnPressed; });
    w.Focus(w.edit);
    ASSERT_TRUE(w.edit->hasFocus());
    w.edit->setText(QString::fromLatin1(c.text));

    w.PressEnter();

    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({c.seek}));
    EXPECT_EQ(f.nav->waStrPosition->Value(), QString::fromLatin1(c.text));
    // No returnPressed signal shows the manager consumed the Return key before the line edit could
    // act on it.
    EXPECT_EQ(returnPressed, 0);
    EXPECT_TRUE(w.next->hasFocus());
    // The tap's target is armed only for a precise seek to a positive time. A plain seek, or a
    // text that reads as 0, leaves it unarmed.
    if (c.precise && c.target > 0) {
        EXPECT_TRUE(loose.tap->TargetArmed(0));
        EXPECT_EQ(loose.tap->Target(0), c.target);
    } else {
        EXPECT_FALSE(loose.tap->TargetArmed(0));
    }
}

// The precise one-minute case is sent to 59 s, one second early under the default 1000 ms lead.
// 1:23:45:12 is 3600 + 1380 + 45 = 5025 s plus 12 frames. An unreadable text reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NavManTypedPosition,
    ::testing::Values(TypedCase{"0:01:00:00", false, kMinute, kMinute},
                      TypedCase{"0:01:00:00", true, kMinute, kMinute - kSecond},
                      TypedCase{"1:23:45:12", false, 5025 * kSecond + 12 * kPalFrame, 5025 * kSecond + 12 * kPalFrame},
                      // A shorter text is cut at the same places from its end: every part reads 0.
                      TypedCase{"1:00:00", false, 0, 0}, TypedCase{"1:00:00", true, 0, 0},
                      TypedCase{"n'importe quoi", false, 0, 0}));

// While the box has the focus, UpdateEdit is false. Position messages still reach OnDisplayTime
// but leave the half-typed text alone. Once the focus leaves, the next message writes the box.
TEST(NavManEditBox, FrameTimesStayOutWhileItHasTheFocus)
{
    TFakeNav f;
    Window w;
    w.Focus(w.next);
    f.nav->SetPositionEdit(w.edit);
    EXPECT_TRUE(f.nav->UpdateEdit);
    QStringList shown;
    // Collects every text passed to the display callback, including the one kept out of the
    // focused box.
    f.nav->OnDisplayTime = [&](const QString& text) { shown << text; };

    w.Focus(w.edit);
    EXPECT_FALSE(f.nav->UpdateEdit);
    w.edit->setText(QStringLiteral("0:00:0"));
    const QString first = QStringLiteral("0:00:01:00");
    f.nav->SendMessage(BVM_NavPosition, reinterpret_cast<intptr_t>(&first), 0);
    EXPECT_EQ(w.edit->text(), QStringLiteral("0:00:0"));

    w.Focus(w.next);
    EXPECT_TRUE(f.nav->UpdateEdit);
    const QString second = QStringLiteral("0:00:01:01");
    f.nav->SendMessage(BVM_NavPosition, reinterpret_cast<intptr_t>(&second), 0);
    EXPECT_EQ(w.edit->text(), second);
    EXPECT_EQ(shown, QStringList({first, second}));

    // Cleared: the box is left alone.
    f.nav->SetPositionEdit(nullptr);
    const QString third = QStringLiteral("0:00:01:02");
    f.nav->SendMessage(BVM_NavPosition, reinterpret_cast<intptr_t>(&third), 0);
    EXPECT_EQ(w.edit->text(), second);
    w.Focus(w.edit);
    w.edit->setText(QStringLiteral("0:00:05:00"));
    // Enter in a box that is no longer wired seeks nothing either.
    w.PressEnter();
    EXPECT_TRUE(f.Seeks().isEmpty());
}

// Slider values are media time divided by 1024, which keeps long graphs within int. The minimum
// comes from Start, 2 s / 1024 = 19531. The maximum comes from the last frame time, the duration
// minus one frame. Wiring the slider does not seek.
TEST(NavManSlider, TakesTheRangeAndSeeksOnTheUsersMoves)
{
    TFakeNav f(100 * kSecond, kPalFrame);
    Window w;
    f.nav->Start = 2 * kSecond;
    f.nav->SetSlider(w.slider);
    EXPECT_EQ(w.slider->minimum(), int(2 * kSecond / 1024));
    EXPECT_EQ(w.slider->maximum(), int((100 * kSecond - kPalFrame) / 1024));
    EXPECT_TRUE(f.Seeks().isEmpty());

    // A page step by the user.
    w.slider->setPageStep(10000);
    // A page step through triggerAction counts as a user move, so the manager seeks to the new
    // value times 1024: (before + 10000) × 1024.
    const int before = w.slider->value();
    w.slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({TMediaTime(before + 10000) * 1024}));

    // A drag: mouse down, moves, mouse up.
    f.graph->Log.clear();
    // While the slider is held down, SliderFollows is false and the manager does not move it. The
    // drag ends with a single seek to the dropped value times 1024.
    w.slider->setSliderDown(true);
    EXPECT_FALSE(f.nav->SliderFollows);
    w.slider->setSliderPosition(500000);
    w.slider->setSliderDown(false);
    EXPECT_TRUE(f.nav->SliderFollows);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({TMediaTime(500000) * 1024}));

    // Cleared: the slider no longer drives the graph.
    f.graph->Log.clear();
    f.nav->SetSlider(nullptr);
    w.slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(f.Seeks().isEmpty());
}

// The controls are destroyed at the end of the inner scope, after which the manager's getters
// return null. Later position messages still run, and the seek still reaches the graph.
TEST(NavManControls, ForgetsDestroyedControls)
{
    TFakeNav f;
    {
        Window w;
        f.nav->SetPositionEdit(w.edit);
        f.nav->SetSlider(w.slider);
    }
    EXPECT_EQ(f.nav->PositionEdit(), nullptr);
    EXPECT_EQ(f.nav->Slider(), nullptr);
    f.StandAt(5 * kSecond);
    const QString text = QStringLiteral("0:00:05:00");
    f.nav->SendMessage(BVM_NavPosition, reinterpret_cast<intptr_t>(&text), 0);
    f.nav->SeekTo(7 * kSecond);
    EXPECT_EQ(f.Seeks(), QList<TMediaTime>({7 * kSecond}));
}

}  // namespace
