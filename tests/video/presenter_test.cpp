// The presenter on real widgets (offscreen): where the picture goes, the
// borders and flips as painted, full screen and the external window, its
// actions, and the picture it hands out.
#include "base/FormatDescriptions.h"
#include "platform/FilterGraph.h"
#include "support/EventLoop.h"
#include "taps/ElementRegistry.h"
#include "video/FullScreenPlate.h"
#include "video/PreviewForm.h"
#include "video/VideoCanvas.h"
#include "video/WindowLessMan.h"

#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_print.h"

namespace {

// Fixture: an 800x400 control with a presenter attached to it and shown, so that posted layout and
// paint work happens on real widgets.
struct TPresenter {
    TPresenter()
    {
        // The elements are registered before the presenter is built on the graph platform.
        RegisterFrameliftElements();
        control = std::make_unique<QWidget>();
        control->resize(800, 400);
        // This takes the graph platform, unlike the inert test at the end, which passes nullptr
        // and so gets no renderer.
        man = std::make_unique<TWindowLessMan>(nullptr, &GraphPlatform());
        man->SetWindow(control.get());
        // The control is shown only after SetWindow, so the presenter is already attached when the
        // first show and resize events arrive.
        control->show();
    }
    ~TPresenter()
    {
        // The presenter goes before the control it was given by SetWindow; member destruction
        // would give the same order, but here it is explicit.
        man.reset();
        control.reset();
    }
    std::unique_ptr<QWidget> control;
    std::unique_ptr<TWindowLessMan> man;
};

// A picture whose left half is red and right half blue, top row green.
QImage HalvesPicture(int w, int h)
{
    // The top quarter is green, which makes a vertical flip visible; the red and blue halves make
    // a horizontal flip visible.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 4 ? qRgb(0, 255, 0) : x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// One geometry case: the control size, the aspect pair and the border width, with the video
// rectangle the presenter should settle on.
struct GeometryCase {
    const char* name;
    QSize control;
    int aspectX, aspectY, border;
    QRect expected;  // from its left, top, right and bottom edges
};

// gtest prints only the name, so a failing case is reported by that name.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Converts exclusive right and bottom edges to QRect's inclusive corners; Ltrb(144, 8, 656, 392)
// has right() 655, bottom() 391 and width 512.
QRect Ltrb(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

class PresenterGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PresenterGeometry, VideoRectangleFitsTheAspectInsideTheBorder)
{
    const GeometryCase& c = GetParam();
    TPresenter p;
    p.control->resize(c.control);
    p.man->SetWinBorderWidth(c.border);
    p.man->SetAspect(c.aspectX, c.aspectY);
    // Resize, border and aspect changes reach the presenter through the event loop, so the
    // rectangles are read only after the posted events have run.
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(p.man->WindowVideoRect(), c.expected);
    EXPECT_EQ(p.man->Canvas()->VideoRect(), c.expected);
    // The canvas always spans the whole control; only the video rectangle inside it shrinks for
    // the border and the aspect.
    EXPECT_EQ(p.man->Canvas()->geometry(), p.control->rect()) << "the canvas covers the control";
}

// For 4:3 in 800x400 with border 8, the inner area is 784x384, and its height limits the picture
// to 512x384, centred at (784 - 512) / 2 + 8 = 144. For 16:9 in 400x400 the height is 225, with
// top (400 - 225) / 2 = 87. Aspect 0:0 fills the area inside the border. For 720:576 in 720x700,
// (700 - 576) / 2 = 62.
INSTANTIATE_TEST_SUITE_P(Cases, PresenterGeometry,
                         ::testing::Values(
                             GeometryCase{"FourThreeIn800x400Border8", {800, 400}, 4, 3, 8, Ltrb(144, 8, 656, 392)},
                             GeometryCase{"SixteenNineIn400x400", {400, 400}, 16, 9, 0, Ltrb(0, 87, 400, 312)},
                             GeometryCase{"AspectZeroFillsTheArea", {640, 360}, 0, 0, 8, Ltrb(8, 8, 632, 352)},
                             GeometryCase{"NativeSizeAspect", {720, 700}, 720, 576, 0, Ltrb(0, 62, 720, 638)}),
                         [](const auto& info) { return std::string(info.param.name); });

// OutputRect is normalised to 0..1. A flip swaps the matching pair of edges, so a mirrored
// rectangle has a negative width or height rather than moved edges.
TEST(Presenter, FlipsMirrorTheOutputRectangle)
{
    TPresenter p;
    struct Case {
        bool h, v;
        qreal left, top, right, bottom;
    } cases[] = {{false, false, 0, 0, 1, 1}, {true, false, 1, 0, 0, 1}, {false, true, 0, 1, 1, 0},
                 {true, true, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        // The flips are set through the checkable actions here; the next test sets them through
        // the setters.
        p.man->caFlipHorizontal->SetChecked(c.h);
        p.man->caFlipVertical->SetChecked(c.v);
        const QRectF r = p.man->OutputRect();
        EXPECT_EQ(r.left(), c.left) << c.h << c.v;
        EXPECT_EQ(r.top(), c.top) << c.h << c.v;
        EXPECT_EQ(r.right(), c.right) << c.h << c.v;
        EXPECT_EQ(r.bottom(), c.bottom) << c.h << c.v;
    }
}

TEST(Presenter, PaintsBordersAroundTheMirroredPicture)
{
    TPresenter p;
    QPalette palette = p.control->palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    p.control->setPalette(palette);
    // The colour keeps red in the low byte, so 0x00FFFF paints as qRgb(255, 255, 0), as the ring
    // checks below expect.
    p.man->SetBorderColor(0x00FFFF);  // yellow
    p.man->SetWinBorderWidth(8);
    p.man->SetAspect(4, 3);
    TVideoCanvas* canvas = p.man->Canvas();
    // A 64x48 picture scaled into the 512x384 rectangle is 8 pixels per source pixel, and its
    // green band covers the top 96 rows.
    canvas->SetFrame(HalvesPicture(64, 48), 1);
    struct Case {
        bool h, v;
        QRgb leftSide, topRow;
    } cases[] = {{false, false, qRgb(255, 0, 0), qRgb(0, 255, 0)},
                 {true, false, qRgb(0, 0, 255), qRgb(0, 255, 0)},
                 {false, true, qRgb(255, 0, 0), qRgb(255, 0, 0)},
                 {true, true, qRgb(0, 0, 255), qRgb(0, 0, 255)}};
    // The point 20 pixels right of the rectangle's left edge and 40 below its centre maps to
    // source row about 29, below the green band. It therefore reads red, or blue when flipped
    // horizontally. Ten rows under the top is green unflipped, but flipped vertically it shows the
    // bottom of the picture.
    for (const Case& c : cases) {
        p.man->SetFlipHorizontal(c.h);
        p.man->SetFlipVertical(c.v);
        // The grab is converted to RGB32 so that pixel() returns opaque values that compare equal
        // to qRgb.
        const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = p.man->WindowVideoRect();  // (144, 8) - (655, 391)
        // Column 20 is far left of the ring, which spans only the 8 pixels around the video
        // rectangle, so there the control's palette shows through.
        EXPECT_EQ(shot.pixel(20, 200), qRgb(10, 20, 30)) << "outside the border: the control's colour";
        EXPECT_EQ(shot.pixel(r.left() - 4, 200), qRgb(255, 255, 0)) << "the border ring";
        EXPECT_EQ(shot.pixel(r.center().x(), 4), qRgb(255, 255, 0)) << "the ring above the picture";
        EXPECT_EQ(shot.pixel(r.left() + 20, r.center().y() + 40), c.leftSide) << c.h << c.v;
        EXPECT_EQ(shot.pixel(r.left() + 20, r.top() + 10), c.topRow) << c.h << c.v;
    }
}

TEST(Presenter, ClearWindowShowsOnlyTheControlColour)
{
    TPresenter p;
    QPalette palette = p.control->palette();
    palette.setColor(QPalette::Window, QColor(200, 100, 50));
    p.control->setPalette(palette);
    TVideoCanvas* canvas = p.man->Canvas();
    canvas->SetFrame(HalvesPicture(64, 48), 1);
    // A frame was set just before, so this shows that ClearWindow hides a picture that is already
    // present, not merely an empty canvas.
    p.man->ClearWindow();
    const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = p.man->WindowVideoRect();
    EXPECT_EQ(shot.pixel(r.center()), qRgb(200, 100, 50));
    EXPECT_EQ(shot.pixel(2, 2), qRgb(200, 100, 50));
}

TEST(Presenter, FullScreenPlateAndItsQuitPanel)
{
    TPresenter p;
    p.man->SetFullBorderWidth(8);
    p.man->SetAspect(4, 3);

    // An interval of 0 keeps the quit panel from showing when full screen opens.
    p.man->iaTimerInterval->SetValue(0);
    p.man->caFullscreen->SetChecked(true);
    ASSERT_TRUE(p.man->Plate()->isVisible());
    EXPECT_EQ(p.man->Canvas()->parentWidget(), p.man->Plate()) << "the picture moves onto the plate";
    EXPECT_FALSE(p.man->Plate()->PanelQuit()->isVisible()) << "an interval of 0 never shows the panel";
    const QSize screen = p.man->Plate()->screen()->geometry().size();
    // The full-screen rectangle uses the full-screen border width (8) and the plate's screen at
    // origin (0, 0), not the window border.
    EXPECT_EQ(p.man->FullScreenVideoRect(), FitAspectRect(4, 3, QRect(QPoint(0, 0), screen), 8, true));
    p.man->caFullscreen->SetChecked(false);
    EXPECT_FALSE(p.man->Plate()->isVisible());
    EXPECT_EQ(p.man->Canvas()->parentWidget(), p.control.get()) << "back in the control";

    // With an interval of 50 the panel shows on entering full screen and its timer hides it well
    // within kEventWaitMs.
    p.man->iaTimerInterval->SetValue(50);
    p.man->caFullscreen->SetChecked(true);
    TPanelQuit* panel = p.man->Plate()->PanelQuit();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->text(), QStringLiteral("Alt+Entrée pour quitter le mode Plein Ecran"));
    EXPECT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, kEventWaitMs)) << "the timer hides it";
    p.man->Plate()->close();
    EXPECT_FALSE(p.man->Plate()->isVisible()) << "closing the plate only hides it";
    // Full screen is left through the action, after closing the plate has only hidden it.
    p.man->caFullscreen->SetChecked(false);
}

TEST(Presenter, ExternalWindowTakesThePictureAndKeepsItsBounds)
{
    TPresenter p;
    EXPECT_EQ(p.man->PreviewBounds(), QRect(0, 0, 640, 480)) << "initial bounds";
    // TRectValue holds left, top, right and bottom, so this opens the window at 500x300.
    p.man->raPreviewSave->SetValue(TRectValue{30, 40, 30 + 500, 40 + 300});
    p.man->caExternalPreview->SetChecked(true);
    TPreviewForm* form = p.man->PreviewForm();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry().size(), QSize(500, 300));
    EXPECT_EQ(p.man->Target(), form);
    EXPECT_EQ(p.man->Canvas()->parentWidget(), form);
    p.man->SetAspect(4, 3);
    // In the external window the video rectangle is fitted to the form's own rect with the window
    // border width.
    EXPECT_EQ(p.man->WindowVideoRect(), FitAspectRect(4, 3, form->rect(), p.man->WinBorderWidth(), true));

    form->resize(420, 260);
    TRectValue saved;
    // Saving reads the form's current size (420x260 after the resize), not the value set before it
    // opened.
    ASSERT_TRUE(p.man->raPreviewSave->InternalBeforeSave(saved));
    EXPECT_EQ(saved.Right - saved.Left, 420) << "reading the action reads the window's bounds";
    EXPECT_EQ(saved.Bottom - saved.Top, 260);

    // A close by the user unchecks the action, sends the picture back to the control and keeps the
    // last bounds.
    form->close();  // by the user
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(p.man->caExternalPreview->Checked()) << "the action follows the user's close";
    EXPECT_EQ(p.man->Target(), p.control.get());
    EXPECT_EQ(p.man->Canvas()->parentWidget(), p.control.get());
    EXPECT_EQ(p.man->PreviewBounds().size(), QSize(420, 260)) << "the bounds are kept for the next opening";
}

TEST(Presenter, ActionsCarryTheirNamesKeysAndDefaults)
{
    TPresenter p;
    struct Case {
        QAction* action;
        const char* script;
        QKeySequence key;
    } cases[] = {
        {p.man->caFullscreen, "FullScreen", QKeySequence(Qt::ALT | Qt::Key_Return)},
        {p.man->caFlipVertical, "FlipVertical", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)},
        {p.man->caFlipHorizontal, "FlipHorizontal", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H)},
        {p.man->caExternalPreview, "ExternalPreview", QKeySequence(Qt::ALT | Qt::Key_Backspace)},
        {p.man->caKeepAspectratio, "KeepAspectRatio", QKeySequence(Qt::ALT | Qt::Key_R)},
        {p.man->caInsertTextOn, "InsertTextOn", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {p.man->caInsertAntiAliasing, "InsertAntiAliasing", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {p.man->naNextDecoderVideo, "NextDecoderVideo", QKeySequence(Qt::CTRL | Qt::Key_F8)},
        {p.man->iaInsertAlignLines, "AlignLines", QKeySequence()},
        {p.man->raPreviewSave, "PreviewSave", QKeySequence()},
    };
    // Each entry must be a TCustomAbstractAction; an empty QKeySequence means the action has no
    // shortcut.
    for (const Case& c : cases) {
        auto* a = dynamic_cast<TCustomAbstractAction*>(c.action);
        ASSERT_NE(a, nullptr) << c.script;
        EXPECT_EQ(a->ScriptName, QString::fromLatin1(c.script));
        EXPECT_EQ(a->ShortCut(), c.key) << c.script;
    }
    EXPECT_TRUE(p.man->caKeepAspectratio->DefaultValue);
    EXPECT_TRUE(p.man->caInsertTextOn->DefaultValue);
    EXPECT_FALSE(p.man->caFullscreen->IncludePrefs);
    EXPECT_TRUE(p.man->caExternalPreview->ApplyWhenLoad);
    EXPECT_EQ(p.man->iaBorderColor->DefaultValue, BVColors::clRed);
    EXPECT_EQ(p.man->iaInsertTransparentColor->DefaultValue, BVColors::clWhite);
    EXPECT_EQ(p.man->paInsertPosition->DefaultValue, QPoint(5000, 8200));
    EXPECT_EQ(p.man->faInsertFont->DefaultValue.Color, BVColors::clYellow);
    EXPECT_TRUE(p.man->faInsertFont->DefaultValue.Bold);
    EXPECT_EQ(p.man->iaTimerInterval->DefaultValue, 3000);
    // The captions are compared with full screen off.
    p.man->caFullscreen->SetChecked(false);
    EXPECT_EQ(p.man->caFullscreen->Caption(), QStringLiteral("Plein écran"));
    EXPECT_EQ(p.man->caExternalPreview->Caption(), QStringLiteral("Ouvrir l'écran séparé"));
}

TEST(Presenter, WithoutARendererEverythingIsInert)
{
    QWidget control;
    control.resize(320, 240);
    // With a null platform the presenter has no renderer. Each call below must simply return, and
    // GetCurrentImage must report failure and leave the white image unchanged.
    TWindowLessMan man(nullptr, nullptr);
    man.SetWindow(&control);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(man.GetCurrentImage(image));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << "untouched";
    EXPECT_EQ(man.GetFramesDrawn(), 0);
    man.ShowInsert(true);
    man.RedrawInsert();
    man.AttachToGraph(nullptr);
    man.SetAspect(4, 3);
    EXPECT_FALSE(man.HasRenderer());
}

}  // namespace
