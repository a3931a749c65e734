// Toolbar controls on real widgets (offscreen platform): the bar's row
// layout, its order by left edge, and image buttons that follow a plain
// QAction and trigger it when clicked with real mouse events.
#include "widgets/BVBar.h"
#include "widgets/BVButtons.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One child of a bar in a layout case: a button of a width, or a separator.
struct TChild {
    bool Separator = false;
    int Width = 30;
    // A hidden child is hidden before the bar is shown and laid out.
    bool Hidden = false;
};

struct TPlace {
    int X;
    int Width;
};

struct TLayoutCase {
    const char* Name;
    int BarWidth;
    int Margin;
    int Spacing;
    int MinWidth;
    TBVBar::TBarAlignment Alignment;
    bool AutoSeparation;
    bool Autosize;
    std::vector<TChild> Children;
    std::vector<TPlace> Expected; // per child, in the order given
    // The default QSize is invalid, so most cases skip the bar size check.
    QSize ExpectedBarSize;        // checked when valid
};

// Buttons default to 30 wide and separators to 8 wide; only a button can start hidden.
TChild B(int width, bool hidden = false) { return {false, width, hidden}; }
TChild S(int width = 8) { return {true, width, false}; }

// gtest prints a case through this, so failures name the case instead of dumping bytes.
void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

// Children are created left to right, 50 pixels apart, before any layout.
std::vector<QWidget*> Populate(TBVBar& bar, const std::vector<TChild>& children)
{
    std::vector<QWidget*> made;
    int x = 0;
    for (const TChild& c : children) {
        // The cast gives both branches of the conditional the same pointer type.
        QWidget* w = c.Separator ? static_cast<QWidget*>(new TBVSeparator(&bar)) : new TBVImgSpeedButton(&bar);
        // Left edges 50 apart fix the row order from creation order. The 20-pixel height is one
        // the layout must replace with 26.
        w->setGeometry(x, 0, c.Width, 20);
        if (c.Hidden)
            w->hide();
        x += 50;
        made.push_back(w);
    }
    return made;
}

void Flush() { QApplication::processEvents(); }

} // namespace

// ---------------------------------------------------------------- layout

class BarLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(BarLayout, PlacesChildrenInRow)
{
    const TLayoutCase& c = GetParam();
    auto bar = std::make_unique<TBVBar>();
    bar->resize(c.BarWidth, 40);
    bar->SetButtonMargin(c.Margin);
    bar->SetButtonSpacing(c.Spacing);
    bar->SetButtonMinWidth(c.MinWidth);
    // Every visible child is checked against this top of 3 and height of 26.
    bar->SetButtonTop(3);
    bar->SetButtonHeight(26);
    bar->SetAlignment(c.Alignment);
    bar->SetAutoSeparation(c.AutoSeparation);
    bar->SetAutosize(c.Autosize);
    const std::vector<QWidget*> children = Populate(*bar, c.Children);
    bar->show();
    // Processing events lets the show and any queued layout run before positions are read.
    Flush();

    ASSERT_EQ(children.size(), c.Expected.size());
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "child " << i);
        EXPECT_EQ(children[i]->x(), c.Expected[i].X);
        // A hidden child takes no room, so only its x is checked.
        if (c.Children[i].Hidden)
            continue;
        EXPECT_EQ(children[i]->width(), c.Expected[i].Width);
        EXPECT_EQ(children[i]->y(), 3);
        EXPECT_EQ(children[i]->height(), 26);
    }
    // Controls() gives the row order; because children are made left to right, it must equal the
    // creation order.
    const QList<QWidget*> row = bar->Controls();
    EXPECT_EQ(std::vector<QWidget*>(row.begin(), row.end()), children) << "row order";
    if (c.ExpectedBarSize.isValid()) {
        EXPECT_EQ(bar->size(), c.ExpectedBarSize);
    }
}

// Worked cases: 400 − 30 − 30 leaves 340 for the single separator; 300 − 60 = 240 is split as 120
// per separator; a 50-wide bar leaves no room, so the separator gets 0 width. With margin 5 and
// spacing 3, the children sit at 5, 5+30+3 = 38 and 38+20+3 = 61. Centred: (400 − 70) / 2 = 165.
// Right aligned with margin 5: 400 − (30 + 2×5) = 360. A minimum width of 32 widens the 30-wide
// button but leaves the 40-wide one alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarLayout,
    ::testing::Values(
        // Two 30-wide buttons and one stretched separator on a 400-wide bar.
        TLayoutCase{"AutoSeparationFillsTheBar", 400, 0, 0, 0, TBVBar::baLeft, true, false,
                    {B(30), S(), B(30)}, {{0, 30}, {30, 340}, {370, 30}}, {}},
        TLayoutCase{"SeparatorsShareTheFreeWidth", 300, 0, 0, 0, TBVBar::baLeft, true, false,
                    {B(20), S(), B(20), S(), B(20)}, {{0, 20}, {20, 120}, {140, 20}, {160, 120}, {280, 20}}, {}},
        TLayoutCase{"TooNarrowLeavesSeparatorsEmpty", 50, 0, 0, 0, TBVBar::baLeft, true, false,
                    {B(30), S(), B(30)}, {{0, 30}, {30, 0}, {30, 30}}, {}},
        TLayoutCase{"SeparatorKeepsItsWidthWithoutAutoSeparation", 400, 0, 0, 0, TBVBar::baLeft, false, false,
                    {B(30), S(12), B(30)}, {{0, 30}, {30, 12}, {42, 30}}, {}},
        // A hidden button keeps its place in the row but takes no room.
        TLayoutCase{"HiddenChildTakesNoRoom", 400, 4, 2, 0, TBVBar::baLeft, false, false,
                    {B(30), B(30, true), B(30)}, {{4, 30}, {36, 30}, {36, 30}}, {}},
        TLayoutCase{"MarginAndSpacing", 400, 5, 3, 0, TBVBar::baLeft, false, false,
                    {B(30), B(20), B(30)}, {{5, 30}, {38, 20}, {61, 30}}, {}},
        TLayoutCase{"RightAligned", 400, 0, 0, 0, TBVBar::baRight, false, false,
                    {B(30), B(30)}, {{340, 30}, {370, 30}}, {}},
        // Right alignment starts at bar width - total, the total counting both margins.
        TLayoutCase{"RightAlignedWithMargin", 400, 5, 0, 0, TBVBar::baRight, false, false,
                    {B(30)}, {{360, 30}}, {}},
        TLayoutCase{"Centred", 400, 0, 0, 0, TBVBar::baCenter, false, false,
                    {B(30), B(40)}, {{165, 30}, {195, 40}}, {}},
        TLayoutCase{"MinimumWidth", 400, 0, 0, 32, TBVBar::baLeft, false, false,
                    {B(30), B(40)}, {{0, 32}, {32, 40}}, {}},
        TLayoutCase{"AutosizeFitsTheRow", 400, 2, 1, 0, TBVBar::baLeft, false, true,
                    {B(30), B(20)}, {{2, 30}, {33, 20}}, QSize(56, 32)}),
    [](const ::testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.Name); });

TEST(Bar, RowFollowsTheLeftEdges)
{
    TBVBar bar;
    bar.resize(300, 40);
    const std::vector<QWidget*> c = Populate(bar, {B(30), B(30), B(30)});
    bar.show();
    Flush();
    // With no margin or spacing, the three 30-wide buttons sit at 0, 30 and 60.
    ASSERT_EQ(c[2]->x(), 60);

    // Moved left of the first, the last button leads the row.
    c[2]->move(-5, 0);
    // Checked straight after move() with no event processing, so the bar must re-sort and lay out
    // inside the move itself.
    EXPECT_EQ(bar.Controls(), (QList<QWidget*>{c[2], c[0], c[1]}));
    EXPECT_EQ(c[2]->x(), 0);
    EXPECT_EQ(c[0]->x(), 30);
    EXPECT_EQ(c[1]->x(), 60);

    // Dropped between the other two, it takes the middle.
    c[2]->move(45, 0);
    // After the first move, c[0] is at 30 and c[1] at 60; x = 45 falls between them, so c[2] goes
    // in the middle and lands at 30.
    EXPECT_EQ(bar.Controls(), (QList<QWidget*>{c[0], c[2], c[1]}));
    EXPECT_EQ(c[2]->x(), 30);
}

TEST(Bar, RelaysOutWhenChildrenComeGoOrChange)
{
    TBVBar bar;
    bar.resize(300, 40);
    const std::vector<QWidget*> c = Populate(bar, {B(30), B(30), B(30)});
    bar.show();
    Flush();

    // The deleted child's slot closes up once events are processed, and c[2] moves from 60 to 30.
    delete c[1];
    Flush();
    EXPECT_EQ(c[2]->x(), 30);

    // Hiding and showing relay out at once, without processing events.
    c[0]->hide();
    EXPECT_EQ(c[2]->x(), 0);
    c[0]->show();
    EXPECT_EQ(c[2]->x(), 30);

    // The new width of 50 pushes c[2] to 50; the requested height of 10 has no effect on the row.
    c[0]->resize(50, 10);
    EXPECT_EQ(c[2]->x(), 50);

    // A margin of 7 shifts the whole row: c[0] to 7 and c[2] to 7 + 50 = 57.
    bar.SetButtonMargin(7);
    EXPECT_EQ(c[0]->x(), 7);
    EXPECT_EQ(c[2]->x(), 57);

    auto* added = new TBVImgSpeedButton(&bar);
    added->setGeometry(200, 0, 30, 30);
    added->show();
    Flush();
    // The new button's x of 200 puts it last: 7 + 50 + 30 = 87. The row holds c[0], c[2] and the
    // new button, because c[1] was deleted.
    EXPECT_EQ(added->x(), 87);
    EXPECT_EQ(bar.Controls().size(), 3);
}

TEST(Bar, SeparatorsFollowTheBarWidth)
{
    TBVBar bar;
    bar.SetAutoSeparation(true);
    bar.resize(400, 40);
    const std::vector<QWidget*> c = Populate(bar, {B(30), S(), B(30)});
    bar.show();
    Flush();
    // After shrinking, the separator takes 200 − 60 = 140, and the last button sits at 30 + 140 =
    // 170.
    bar.resize(200, 40);
    EXPECT_EQ(c[1]->width(), 140);
    EXPECT_EQ(c[2]->x(), 170);
}

// ---------------------------------------------------------------- action binding

namespace {

QIcon SolidIcon(const QColor& colour)
{
    // 22 x 22 is the size IconCentre reads back, so the centre pixel is the fill colour.
    QPixmap pm(22, 22);
    pm.fill(colour);
    return QIcon(pm);
}

// The centre pixel of the icon's 22 x 22 picture; 0 for a null icon.
QRgb IconCentre(const QIcon& icon)
{
    const QImage image = icon.pixmap(22, 22).toImage();
    // A null icon gives a null image; 0 then never equals an opaque colour's rgb().
    return image.isNull() ? 0 : image.pixel(11, 11);
}

// One kind of button under test, seen through QAbstractButton.
struct TButtonKind {
    const char* Name;
    std::function<QAbstractButton*(QWidget* parent, QAction* action)> Make;
};

// Each binding and click test runs once for each of these button types. The casts give the lambdas
// a QAbstractButton* return type.
const TButtonKind kKinds[] = {
    {"TBVImgSpeedButton",
     [](QWidget* parent, QAction* action) {
         auto* b = new TBVImgSpeedButton(parent);
         b->SetAction(action);
         return static_cast<QAbstractButton*>(b);
     }},
    {"TBVButton",
     [](QWidget* parent, QAction* action) {
         auto* b = new TBVButton(parent);
         b->SetAction(action);
         return static_cast<QAbstractButton*>(b);
     }},
};

// Change acts on the action only; Shows must be false before it and true after, so a pass means
// the button followed the action.
struct TFollowCase {
    const char* Name;
    std::function<void(QAction&)> Change;
    std::function<bool(const QAbstractButton&)> Shows;
};

void PrintTo(const TFollowCase& c, std::ostream* os) { *os << c.Name; }

void SendClick(QWidget& w, const QPoint& pos)
{
    // The release carries NoButton because the left button is no longer held. sendEvent delivers
    // both events at once, without the event loop.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(w.mapToGlobal(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(w.mapToGlobal(pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

void Click(QWidget& w) { SendClick(w, w.rect().center()); }

} // namespace

class ButtonFollowsAction : public ::testing::TestWithParam<TFollowCase> {};

TEST_P(ButtonFollowsAction, LiveChange)
{
    for (const TButtonKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TBVBar bar;
        // The action is checkable so that the Checked case can take effect.
        QAction action(QStringLiteral("Play"));
        action.setCheckable(true);
        QAbstractButton* button = kind.Make(&bar, &action);
        bar.show();
        Flush();
        // Asserting first rules out a predicate that was already true before the change.
        ASSERT_FALSE(GetParam().Shows(*button)) << "before the change";
        GetParam().Change(action);
        Flush();
        EXPECT_TRUE(GetParam().Shows(*button)) << "after the change";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Properties, ButtonFollowsAction,
    ::testing::Values(
        TFollowCase{"Disabled", [](QAction& a) { a.setEnabled(false); },
                    [](const QAbstractButton& b) { return !b.isEnabled(); }},
        TFollowCase{"Checked", [](QAction& a) { a.setChecked(true); },
                    [](const QAbstractButton& b) { return b.isChecked(); }},
        TFollowCase{"Hint",
                    [](QAction& a) {
                        a.setToolTip(QStringLiteral("Mettre en pause"));
                        a.setStatusTip(QStringLiteral("Met la vidéo en pause"));
                    },
                    [](const QAbstractButton& b) {
                        return b.toolTip() == QStringLiteral("Mettre en pause")
                               && b.statusTip() == QStringLiteral("Met la vidéo en pause");
                    }},
        TFollowCase{"Image", [](QAction& a) { a.setIcon(SolidIcon(Qt::red)); },
                    [](const QAbstractButton& b) { return IconCentre(b.icon()) == QColor(Qt::red).rgb(); }},
        TFollowCase{"Hidden", [](QAction& a) { a.setVisible(false); },
                    [](const QAbstractButton& b) { return b.isHidden(); }}),
    [](const ::testing::TestParamInfo<TFollowCase>& info) { return std::string(info.param.Name); });

TEST(ImgSpeedButton, ShownAgainWhenTheActionIsVisibleAgain)
{
    TBVBar bar;
    QAction action;
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetAction(&action);
    bar.show();
    Flush();
    // Visibility is checked without processing events, so the button must follow setVisible at
    // once.
    action.setVisible(false);
    EXPECT_TRUE(button->isHidden());
    action.setVisible(true);
    EXPECT_FALSE(button->isHidden());
}

TEST(ImgSpeedButton, ButtonHiddenByItsActionKeepsItsPlaceInTheBar)
{
    TBVBar bar;
    bar.resize(400, 40);
    QAction a, b, c;
    std::vector<TBVImgSpeedButton*> buttons;
    for (QAction* action : {&a, &b, &c}) {
        auto* button = new TBVImgSpeedButton(&bar);
        // Buttons start at 0, 50 and 100; layout packs them to 0, 30 and 60.
        button->setGeometry(int(buttons.size()) * 50, 0, 30, 30);
        button->SetAction(action);
        buttons.push_back(button);
    }
    bar.show();
    Flush();
    ASSERT_EQ(buttons[2]->x(), 60);
    b.setVisible(false);
    // The hidden middle button gives up its room: the last button moves to 30, and the hidden one
    // keeps its row place at the same x.
    EXPECT_EQ(buttons[2]->x(), 30);
    EXPECT_EQ(buttons[1]->x(), 30);
    b.setVisible(true);
    EXPECT_EQ(buttons[1]->x(), 30);
    EXPECT_EQ(buttons[2]->x(), 60);
}

TEST(ImgSpeedButton, LinkCaption)
{
    TBVBar bar;
    QAction action(QStringLiteral("Play"));
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetCaption(QStringLiteral("Lire"));
    button->SetAction(&action);
    // Not linked: the caption it had before the action stays.
    EXPECT_EQ(button->Caption(), QStringLiteral("Lire"));
    action.setText(QStringLiteral("Pause"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Lire"));

    // Linking switches the button to the action's current text, shown beside the icon.
    button->SetLinkCaption(true);
    EXPECT_EQ(button->Caption(), QStringLiteral("Pause"));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    action.setText(QStringLiteral("Play"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Play"));

    button->SetLinkCaption(false);
    // Unlinking brings back the caption the button had before, not the action's text.
    EXPECT_EQ(button->Caption(), QStringLiteral("Lire"));

    // A second action attached over the first remembers the button's own caption, not the first action's.
    button->SetLinkCaption(true);
    QAction other(QStringLiteral("Stop"));
    // "Stop" replaces the text. Detaching then restores "Lire", so the saved caption must be the
    // button's own and never a previous action's "Pause" or "Play".
    button->SetAction(&other);
    EXPECT_EQ(button->Caption(), QStringLiteral("Stop"));
    button->SetAction(nullptr);
    EXPECT_EQ(button->Caption(), QStringLiteral("Lire"));
}

TEST(ImgSpeedButton, WithoutCaptionShowsTheImageOnly)
{
    TBVBar bar;
    QAction action(QStringLiteral("Début"));
    action.setIcon(SolidIcon(Qt::blue));
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetAction(&action);
    // The action's text does not become the caption unless linked, so only the image shows.
    EXPECT_TRUE(button->Caption().isEmpty());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(button->iconSize(), QSize(22, 22));
}

TEST(Button, ShowCaptionRefreshesThroughTheEventQueue)
{
    TBVBar bar;
    QAction action(QStringLiteral("Grab"));
    auto* button = new TBVButton(&bar);
    button->SetAction(&action);
    Flush();
    EXPECT_EQ(button->text(), QStringLiteral("Grab"));

    button->SetShowCaption(false);
    // Hiding the caption is queued: text() keeps "Grab" until events are processed.
    EXPECT_EQ(button->text(), QStringLiteral("Grab")) << "refreshed later, not at once";
    Flush();
    EXPECT_TRUE(button->text().isEmpty());
    // Caption() keeps its value while the shown text is empty.
    EXPECT_EQ(button->Caption(), QStringLiteral("Grab"));

    action.setText(QStringLiteral("Copy"));
    Flush();
    // A text change on the action while the caption is hidden must not bring the text back;
    // showing it again picks up the latest text, "Copy".
    EXPECT_TRUE(button->text().isEmpty());
    button->SetShowCaption(true);
    Flush();
    EXPECT_EQ(button->text(), QStringLiteral("Copy"));
}

// With no action bound, the button's own caption is shown and hidden the same way.
TEST(Button, OwnCaptionWithoutAction)
{
    TBVButton button;
    button.SetCaption(QStringLiteral("Parcourir"));
    Flush();
    EXPECT_EQ(button.text(), QStringLiteral("Parcourir"));
    button.SetShowCaption(false);
    Flush();
    EXPECT_TRUE(button.text().isEmpty());
}

// ---------------------------------------------------------------- clicks

TEST(ButtonClick, TriggersTheActionOnce)
{
    for (const TButtonKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TBVBar bar;
        bar.resize(200, 40);
        QAction action(QStringLiteral("Grab"));
        int triggered = 0;
        QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
        QAbstractButton* button = kind.Make(&bar, &action);
        bar.show();
        Flush();
        Click(*button);
        Flush();
        EXPECT_EQ(triggered, 1);

        // A disabled action disables the button, so the second click must not trigger it again.
        action.setEnabled(false);
        Click(*button);
        Flush();
        EXPECT_EQ(triggered, 1) << "a disabled action's button does nothing";
    }
}

TEST(ButtonClick, CheckableActionTogglesOnceAndButtonFollows)
{
    for (const TButtonKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TBVBar bar;
        bar.resize(200, 40);
        QAction action(QStringLiteral("Play"));
        action.setCheckable(true);
        int toggled = 0;
        QObject::connect(&action, &QAction::toggled, [&] { ++toggled; });
        QAbstractButton* button = kind.Make(&bar, &action);
        bar.show();
        Flush();
        // No events are processed between the click and the checks, so the toggle and the button's
        // checked state must follow within the click.
        Click(*button);
        EXPECT_EQ(toggled, 1);
        EXPECT_TRUE(action.isChecked());
        EXPECT_TRUE(button->isChecked());
        Click(*button);
        EXPECT_EQ(toggled, 2);
        EXPECT_FALSE(action.isChecked());
        EXPECT_FALSE(button->isChecked());
    }
}

TEST(ButtonClick, ActionThatRefusesTheToggleKeepsTheButtonUnchecked)
{
    TBVBar bar;
    QAction action;
    action.setCheckable(true);
    // The action's own handler puts the state back.
    QObject::connect(&action, &QAction::triggered, [&] { action.setChecked(false); });
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetAction(&action);
    bar.show();
    Flush();
    Click(*button);
    EXPECT_FALSE(action.isChecked());
    EXPECT_FALSE(button->isChecked());
}

TEST(ButtonClick, OnClickReplacesTheAction)
{
    TBVBar bar;
    QAction action;
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetAction(&action);
    int clicks = 0;
    TBVImgSpeedButton* sender = nullptr;
    // Once OnClick is set, a click calls it with the button as the argument and leaves the action
    // untriggered.
    button->OnClick = [&](TBVImgSpeedButton* b) {
        ++clicks;
        sender = b;
    };
    bar.show();
    Flush();
    Click(*button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, button);
    EXPECT_EQ(triggered, 0);
}

TEST(ButtonClick, DestroyedActionLeavesAWorkingButton)
{
    TBVBar bar;
    auto action = std::make_unique<QAction>(QStringLiteral("Grab"));
    auto* button = new TBVImgSpeedButton(&bar);
    button->SetAction(action.get());
    bar.show();
    Flush();
    // Destroying the action must clear the button's binding to null. The click afterwards has no
    // expectation; it must simply run without touching the deleted action.
    action.reset();
    EXPECT_EQ(button->Action(), nullptr);
    Click(*button);
    Flush();
}
