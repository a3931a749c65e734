// The overlay: outlined text, layout on the anchor, key colour and opacity,
// checked on real pixels against pictures drawn independently.
#include "video/Overlay.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Opaque ARGB values for reading pixels back. kRedColor and kBlueColor are the same two colours in
// the overlay's colour type, and the tests compare pixels drawn with them against kRed and kBlue.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr TColor kRedColor = BVColors::clRed;
constexpr TColor kBlueColor = BVColors::clBlue;

// Format_RGB32 reads back with alpha 0xFF, so every pixel of these backgrounds is opaque.
QImage Filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A picture with a different colour at every pixel of a row.
QImage Pattern(QSize size)
{
    // Red steps by 7 per column and green by 5 per row, each kept to 8 bits, so neighbouring
    // pixels differ and an overlay pixel blended one place off lands on another colour.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF));
    return image;
}

// Labels for failure messages only.
std::string Text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

std::string Text(const QRect& rect)
{
    return testing::PrintToString(rect);
}

// A size mismatch returns INT_MAX, so every check against 0 fails. ORing in 0xFF000000 compares
// colour only: 0x00FF0000 and 0xFFFF0000 count as equal, which lets premultiplied results be set
// against RGB32 references.
int Differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return INT_MAX;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) | 0xFF000000) != (b.pixel(x, y) | 0xFF000000);
    return n;
}

// Keeps the exact ARGB values, alpha included. Keyed-out overlay pixels read back as 0, which the
// tests below erase or count.
std::set<QRgb> Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

// Text in red with a blue outline on white, with DrawOutlinedText.
QImage Outlined(const QFont& font, QSize size, QPoint at, bool antialias, int borderWidth, const QString& text)
{
    // With borderWidth 0 and no anti-aliasing this gives the bare glyphs in pure red, the mask
    // that ShiftedCopies builds the expected outline from.
    QImage image = Filled(size, kWhite);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(kRed));
    DrawOutlinedText(painter, at.x(), at.y(), antialias, borderWidth, kBlueColor, text);
    return image;
}

// The glyphs `mask` (red) over copies of them shifted by every offset `ring`
// accepts (blue), on white.
template <typename Ring>
QImage ShiftedCopies(const QImage& mask, int borderWidth, Ring ring)
{
    // Glyph pixels stay red. Any other pixel turns blue if a glyph pixel lies at an offset the
    // ring accepts, within ±borderWidth. With the designed ring |dx|+|dy| > bw, border 1 keeps
    // only the four diagonals (±1,±1). Border 2 keeps 12 offsets: (±1,±2), (±2,±1) and (±2,±2).
    QImage out = Filled(mask.size(), kWhite);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.pixel(x, y) == kRed) {
                out.setPixel(x, y, kRed);
                continue;
            }
            for (int dy = -borderWidth; dy <= borderWidth; ++dy)
                for (int dx = -borderWidth; dx <= borderWidth; ++dx) {
                    // A glyph pixel at `from`, copied by (dx, dy), lands on (x, y).
                    const QPoint from(x - dx, y - dy);
                    // valid() drops offsets that reach past the mask's edge instead of reading
                    // outside it.
                    if (ring(dx, dy) && mask.valid(from) && mask.pixel(from) == kRed)
                        out.setPixel(x, y, kBlue);
                }
        }
    return out;
}

// One line as DrawOutlinedText receives it: the text and the corner it is drawn at.
struct Placement {
    QString text;
    int x;
    int y;
};

// What the overlay must give over `background`: the lines drawn at the given
// top-left corners on the key colour, the key colour showing the background.
QImage Reference(const TOverlay& overlay, int points, const std::vector<Placement>& lines, const QImage& background)
{
    // Draws the lines with DrawOutlinedText on a canvas of the key colour. Every pixel that is not
    // exactly the key then replaces the background. No opacity is applied, so this reference fits
    // only overlays left at Transparency 1.0.
    const QRgb key = ToQColor(overlay.TransparentColor).rgb();
    QImage canvas = Filled(background.size(), key);
    {
        QPainter painter(&canvas);
        painter.setFont(OverlayCanvasFont(overlay.Font, points));
        painter.setPen(ToQColor(overlay.Font.Color));
        for (const Placement& line : lines)
            DrawOutlinedText(painter, line.x, line.y, overlay.AntiAliasing, overlay.BorderWidth, overlay.BorderColor,
                             line.text);
    }
    // Works on a copy so the caller's background stays usable for the blended side of the
    // comparison.
    QImage out = background.copy();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (canvas.pixel(x, y) != key)
                out.setPixel(x, y, canvas.pixel(x, y));
    return out;
}

// Takes the background by value so BlendInto changes a copy and the caller's picture can still
// feed Reference.
QImage Blended(const TOverlay& overlay, QImage background)
{
    overlay.BlendInto(background);
    return background;
}

TOverlay OneLine(const QString& text)
{
    TOverlay overlay;
    overlay.Lines[0].Text = text;
    return overlay;
}

// Pins the defaults the other tests start from. The image stays null until Redraw is called.
TEST(Overlay, StartsWithOneSampleLine)
{
    const TOverlay overlay;
    EXPECT_EQ(overlay.Lines[0].Text, QStringLiteral("Ecrivez une incrustation"));
    EXPECT_TRUE(overlay.Lines[0].Visible);
    EXPECT_FALSE(overlay.Lines[0].Stacked);
    for (size_t i = 1; i < overlay.Lines.size(); ++i) {
        EXPECT_FALSE(overlay.Lines[i].Visible) << i;
        EXPECT_TRUE(overlay.Lines[i].Stacked) << i;
    }
    EXPECT_EQ(overlay.Font.Name, QStringLiteral("Arial"));
    EXPECT_EQ(overlay.Font.Size, 16);
    EXPECT_EQ(ToQColor(overlay.Font.Color), QColor(0x00, 0x00, 0x80));
    EXPECT_FALSE(overlay.Font.Bold || overlay.Font.Italic || overlay.Font.Underline || overlay.Font.StrikeOut);
    EXPECT_EQ(overlay.BorderWidth, 2);
    EXPECT_EQ(ToQColor(overlay.BorderColor), QColor(Qt::black));
    EXPECT_EQ(overlay.Transparency, 1.0);
    EXPECT_EQ(ToQColor(overlay.TransparentColor), QColor(0xFF, 0x00, 0xFF));
    EXPECT_TRUE(overlay.AntiAliasing);
    EXPECT_EQ(overlay.Position, QPoint(0, 0));
    EXPECT_FALSE(overlay.AutoSize);
    EXPECT_EQ(overlay.AlignLines(), 0);
    EXPECT_TRUE(overlay.Image().isNull());
}

// Ends on 0, the default, after 2 and 1. Each value must reach every line, hidden ones included.
TEST(Overlay, AligningLinesAlignsEveryLine)
{
    TOverlay overlay;
    for (int align : {2, 1, 0}) {
        overlay.SetAlignLines(align);
        EXPECT_EQ(overlay.AlignLines(), align);
        for (const TOverlayLine& line : overlay.Lines)
            EXPECT_EQ(line.Align, align);
    }
}

// The table pins the auto sizes for sample pictures, down to 0 points for a 35×27 picture. With
// AutoSize off the set size of 12 comes back whatever the picture.
TEST(OverlayFont, AutoSizeFollowsThePicture)
{
    const struct {
        QSize native;
        int points;
    } cases[] = {
        {{720, 576}, 20}, {{1920, 1080}, 53}, {{640, 480}, 17}, {{352, 288}, 10},
        {{100, 1000}, 35}, {{3840, 2160}, 106}, {{35, 27}, 0},
    };
    TOverlay overlay;
    overlay.Font.Size = 12;
    for (const auto& c : cases) {
        overlay.AutoSize = true;
        EXPECT_EQ(overlay.PointSize(c.native), c.points) << Text(c.native);
        overlay.AutoSize = false;
        EXPECT_EQ(overlay.PointSize(c.native), 12) << Text(c.native);
    }
}

// The table matches points × 4/3 rounded, with anything below 1 raised to 1: 20 → 26.67 → 27, 53 →
// 70.67 → 71, -5 → 1. The size is given in pixels, so screen resolution plays no part.
TEST(OverlayFont, CanvasFontSizeDoesNotDependOnTheScreen)
{
    const struct {
        int points;
        int pixels;
    } cases[] = {{16, 21}, {20, 27}, {53, 71}, {12, 16}, {0, 1}, {-5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlayCanvasFont(TFontValue{}, c.points).pixelSize(), c.pixels) << c.points;

    TFontValue styled;
    styled.Bold = styled.Italic = styled.Underline = styled.StrikeOut = true;
    const QFont font = OverlayCanvasFont(styled, 16);
    EXPECT_TRUE(font.bold() && font.italic() && font.underline() && font.strikeOut());
    // The default face is expected to resolve to Liberation Sans, so the pixel comparisons below
    // depend on that font being installed.
    EXPECT_EQ(QFontInfo(OverlayCanvasFont(TFontValue{}, 16)).family(), QStringLiteral("Liberation Sans"));
}

// An unknown face name must still resolve to some family and draw red glyphs. It must not leave
// the bitmap empty.
TEST(OverlayFont, MissingFaceFallsBackAndDraws)
{
    TOverlay overlay = OneLine(QStringLiteral("Fallback"));
    overlay.Font.Name = QStringLiteral("No Such Face Framelift");
    overlay.Font.Color = kRedColor;
    overlay.BorderWidth = 0;
    overlay.AntiAliasing = false;
    overlay.Redraw({320, 240});
    ASSERT_FALSE(overlay.Image().isNull());
    EXPECT_TRUE(Colours(overlay.Image()).count(kRed)) << "no glyph drawn";
    EXPECT_NE(QFontInfo(OverlayCanvasFont(overlay.Font, 16)).family(), QString());
}

// The outline is the glyphs copied at every offset of Manhattan distance above
// the border width, aliased, under the glyphs themselves.
TEST(OverlayOutline, CopiesSitAtTheDesignedOffsets)
{
    // Large single glyphs give solid areas and small ones thin strokes. Widths 1 to 3 cover the
    // diagonal-only ring and wider ones.
    const struct {
        const char* text;
        int points;
        int borderWidth;
    } cases[] = {
        {".", 60, 1}, {".", 60, 2}, {"I", 60, 1}, {"I", 60, 2}, {"o", 60, 2},
        {"x", 8, 1},  {"x", 8, 2},  {"v", 8, 2},  {"W", 12, 3},
    };
    // Offsets strictly beyond the border width in Manhattan distance, still inside the ±bw square
    // that ShiftedCopies scans.
    const auto designed = [](int bw) { return [bw](int dx, int dy) { return std::abs(dx) + std::abs(dy) > bw; }; };
    // Every offset of the square but (0, 0), the alternative the designed ring must be told from.
    const auto square = [](int dx, int dy) { return dx != 0 || dy != 0; };
    bool toldFromSquare = false;
    for (const auto& c : cases) {
        const QFont font = OverlayCanvasFont(TFontValue{}, c.points);
        const QString text = QString::fromLatin1(c.text);
        const QFontMetrics metrics(font);
        // A 10-pixel margin on each side leaves room for outlines up to 3 pixels without clipping.
        const QSize size(metrics.horizontalAdvance(text) + 20, metrics.height() + 20);
        const QImage glyphs = Outlined(font, size, {10, 10}, false, 0, text);
        // The aliased bare glyphs must hold only white and red, or the mask would be ambiguous.
        ASSERT_EQ(Colours(glyphs), (std::set<QRgb>{kWhite, kRed})) << c.text;

        const QImage drawn = Outlined(font, size, {10, 10}, false, c.borderWidth, text);
        const QImage expected = ShiftedCopies(glyphs, c.borderWidth, designed(c.borderWidth));
        EXPECT_EQ(Differences(drawn, expected), 0) << c.text << " at " << c.points << " pt, border " << c.borderWidth;
        EXPECT_TRUE(Colours(drawn).count(kBlue)) << c.text;
        // For a solid glyph such as a square dot, the diagonal copies can cover the same pixels as
        // the full square. This records whether some case does tell them apart.
        toldFromSquare |= Differences(expected, ShiftedCopies(glyphs, c.borderWidth, square)) > 0;
    }
    EXPECT_TRUE(toldFromSquare) << "no case tells the designed offsets from a full square";
}

// Colours other than key, text and border appear only when anti-aliasing is on and there is an
// outline. With border 0, anti-aliasing on still leaves the glyphs aliased.
TEST(OverlayOutline, GlyphsAreSmoothOnlyWithAnOutlineAndAntiAliasing)
{
    const struct {
        int borderWidth;
        bool antialias;
        bool smooth;
    } cases[] = {{0, true, false}, {0, false, false}, {2, false, false}, {1, true, true}, {2, true, true}};
    for (const auto& c : cases) {
        TOverlay overlay = OneLine(QStringLiteral("Ecrivez une incrustation"));
        overlay.Font.Color = kRedColor;
        overlay.BorderColor = kBlueColor;
        overlay.BorderWidth = c.borderWidth;
        overlay.AntiAliasing = c.antialias;
        overlay.Font.Size = 40;
        overlay.Redraw({1280, 720});
        ASSERT_FALSE(overlay.Image().isNull());
        std::set<QRgb> colours = Colours(overlay.Image());
        // Keyed pixels of the premultiplied bitmap read back as 0.
        colours.erase(0);  // keyed out
        colours.erase(kRed);
        colours.erase(kBlue);
        EXPECT_EQ(!colours.empty(), c.smooth) << "border " << c.borderWidth << ", anti-aliasing " << c.antialias
                                              << ": " << colours.size() << " other colours";
    }
}

// Lines laid out on the anchor, compared with the same lines drawn at the
// expected corners on a whole picture.
TEST(OverlayLayout, LinesStackUnderTheAnchor)
{
    struct Case {
        const char* name;
        QSize native;
        QPoint position;
        int align;
        std::vector<int> visible;
        // With this flag false, each line starts at the anchor, so lines overlap one another.
        bool stacked = true;  // false: every line replaces the running position with 0
        int borderWidth = 2;
        bool antialias = true;
    };
    const Case cases[] = {
        {"top left", {720, 576}, {0, 0}, 0, {0}},
        {"left", {720, 576}, {5000, 5000}, 0, {0}},
        {"right", {720, 576}, {5000, 5000}, 1, {0}},
        {"centre", {720, 576}, {5000, 5000}, 2, {0}},
        {"lines 0 and 3", {720, 576}, {1000, 2000}, 0, {0, 3}},
        {"three lines centred", {1920, 1080}, {5000, 8200}, 2, {1, 2, 7}},
        {"clipped at the right", {720, 576}, {9500, 1000}, 0, {0, 1}},
        {"clipped at the top", {720, 576}, {-100, -50}, 0, {0, 1}},
        {"lines drawn over one another", {720, 576}, {2000, 3000}, 0, {0, 1, 3, 7}, false},
        {"descenders over accents", {720, 576}, {2000, 3000}, 0, {3, 7}},
        {"thin aliased outline", {720, 576}, {1000, 1000}, 0, {0, 1, 2}, true, 1, false},
        {"wide smooth outline", {1920, 1080}, {1000, 1000}, 2, {0, 1, 2}, true, 3, true},
        {"aliased, no outline", {720, 576}, {1000, 1000}, 1, {0, 1, 2}, true, 0, true},
    };
    const QString texts[8] = {
        QStringLiteral("Ecrivez une incrustation"), QStringLiteral("14/06/2015 10:30:45"), QStringLiteral("0:00:12:07"),
        QStringLiteral("Ligne 3 gjpq"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
        QStringLiteral("ÉÈÊ Dernière"),
    };
    for (const Case& c : cases) {
        TOverlay overlay;
        overlay.AutoSize = true;
        overlay.Position = c.position;
        overlay.SetAlignLines(c.align);
        overlay.BorderWidth = c.borderWidth;
        overlay.AntiAliasing = c.antialias;
        // The loop runs over indices 0 to 7, so it assumes Lines holds at least eight entries.
        // Each line is hidden first, so only the case's list shows.
        for (int i = 0; i < 8; ++i) {
            overlay.Lines[i].Text = texts[i];
            overlay.Lines[i].Visible = false;
        }
        for (int i : c.visible) {
            overlay.Lines[i].Visible = true;
            overlay.Lines[i].Stacked = c.stacked;
        }
        overlay.Redraw(c.native);

        // The expected corner is the anchor, moved left by the full or half advance for right or
        // centre alignment, then inset by the border width. Stacked lines move down by the font
        // height each time; unstacked ones all share the anchor's row.
        const int points = overlay.PointSize(c.native);
        const QFontMetrics metrics(OverlayCanvasFont(overlay.Font, points));
        const int ax = c.position.x() * c.native.width() / 10000;
        const int ay = c.position.y() * c.native.height() / 10000;
        std::vector<Placement> expected;
        int top = ay + overlay.BorderWidth;
        for (int i : c.visible) {
            const int width = metrics.horizontalAdvance(texts[i]);
            const int shift = c.align == 1 ? width : c.align == 2 ? width / 2 : 0;
            expected.push_back({texts[i], ax - shift + overlay.BorderWidth, top});
            if (c.stacked)
                top += metrics.height();
        }
        const QImage background = Pattern(c.native);
        EXPECT_EQ(Differences(Blended(overlay, background), Reference(overlay, points, expected, background)), 0)
            << c.name;
        // Whatever the placement, the bitmap must be clipped to lie wholly inside the picture.
        const QRect drawn(overlay.Origin(), overlay.Image().size());
        EXPECT_TRUE(QRect(QPoint(), c.native).contains(drawn)) << c.name << ": " << Text(drawn);
    }
}

// With one line, the bitmap is exactly the text's advance and height plus the border on each side.
// The origin is the bare anchor: 2500 and 4000 on 720×576 give (180, 230), since 230.4 truncates.
TEST(OverlayLayout, OneLineCoversOnlyItsBox)
{
    const TOverlay reference;
    for (const QPoint position : {QPoint(0, 0), QPoint(2500, 4000)}) {
        TOverlay overlay;
        overlay.Position = position;
        overlay.Redraw({720, 576});
        const QFontMetrics metrics(OverlayCanvasFont(overlay.Font, 16));
        const int bw = overlay.BorderWidth;
        EXPECT_EQ(overlay.Origin(), QPoint(position.x() * 720 / 10000, position.y() * 576 / 10000));
        EXPECT_EQ(overlay.Image().size(),
                  QSize(metrics.horizontalAdvance(reference.Lines[0].Text) + 2 * bw, metrics.height() + 2 * bw));
        EXPECT_EQ(overlay.Image().format(), QImage::Format_ARGB32_Premultiplied);
    }
}

// The expected corners encode the rule. A line's x is only its own offset. Its y adds its offset
// to a running position. L0, not stacked, starts from 0 and lands at 12. L1, stacked, starts below
// L0 at 12 + height and adds 38. L2, not stacked, lands at 0 + 50.
TEST(OverlayLayout, OffsetsRoundHalvesToEven)
{
    TOverlay overlay;
    overlay.BorderWidth = 0;
    overlay.Font.Size = 6;
    const struct {
        float x, y;
        bool stacked;
    } lines[] = {{0.0625f, 0.125f, false}, {0.1875f, 0.375f, true}, {0.5f, 0.5f, false}};
    for (int i = 0; i < 3; ++i) {
        // Fields in order: text, x and y as fractions of the picture, visible, stacked, alignment.
        overlay.Lines[i] = {QStringLiteral("L%1").arg(i), lines[i].x, lines[i].y, true, lines[i].stacked, 0};
    }
    overlay.Redraw({200, 100});
    const int height = QFontMetrics(OverlayCanvasFont(overlay.Font, 6)).height();
    // 200 × 0.0625 = 12.5 -> 12, 100 × 0.125 = 12.5 -> 12; 37.5 -> 38; 100 and 50 exact.
    const std::vector<Placement> expected = {
        {QStringLiteral("L0"), 12, 12}, {QStringLiteral("L1"), 38, 12 + height + 38}, {QStringLiteral("L2"), 100, 50}};
    const QImage background = Pattern({200, 100});
    EXPECT_EQ(Differences(Blended(overlay, background), Reference(overlay, 6, expected, background)), 0);
}

// Each case leaves no pixel of the text inside the picture. The anchor sits on the bottom or right
// edge, right alignment ends the text at x = 0 with no border, or the opacity is 0. Text can also
// be empty or blank. The bitmap must stay null and blending must leave the background untouched.
TEST(OverlayLayout, NothingInsideThePictureDrawsNothing)
{
    const struct {
        const char* name;
        QPoint position;
        int align;
        int borderWidth;
        double transparency;
        QString text;
    } cases[] = {
        {"block starting at the bottom edge", {5000, 10000}, 0, 2, 1.0, QStringLiteral("Ecrivez")},
        {"block starting at the right edge", {10000, 5000}, 0, 2, 1.0, QStringLiteral("Ecrivez")},
        {"right-aligned on the left edge", {0, 5000}, 1, 0, 1.0, QStringLiteral("Ecrivez")},
        {"far outside", {-40000, 90000}, 2, 2, 1.0, QStringLiteral("Ecrivez")},
        {"invisible", {5000, 5000}, 0, 2, 0.0, QStringLiteral("Ecrivez")},
        {"empty text", {5000, 5000}, 0, 2, 1.0, QString()},
        {"spaces", {5000, 5000}, 0, 2, 1.0, QStringLiteral("   ")},
    };
    for (const auto& c : cases) {
        TOverlay overlay = OneLine(c.text);
        overlay.Position = c.position;
        overlay.SetAlignLines(c.align);
        overlay.BorderWidth = c.borderWidth;
        overlay.Transparency = c.transparency;
        overlay.Redraw({720, 576});
        EXPECT_TRUE(overlay.Image().isNull()) << c.name;
        const QImage background = Pattern({720, 576});
        EXPECT_EQ(Differences(Blended(overlay, background), background), 0) << c.name;
    }
}

// The two texts differ in one digit and the box is expected to stay the same size. Redrawing then
// reuses the same pixel buffer, and the comparison below shows the new digit was still drawn into
// it.
TEST(OverlayLayout, RedrawingTheSameBoxKeepsTheBitmap)
{
    TOverlay overlay = OneLine(QStringLiteral("0:00:12:07"));
    overlay.Redraw({720, 576});
    const uchar* bits = overlay.Image().constBits();
    overlay.Lines[0].Text = QStringLiteral("0:00:12:08");
    overlay.Redraw({720, 576});
    EXPECT_EQ(overlay.Image().constBits(), bits);
    const QImage background = Pattern({720, 576});
    const int bw = overlay.BorderWidth;
    EXPECT_EQ(Differences(Blended(overlay, background),
                          Reference(overlay, 16, {{overlay.Lines[0].Text, bw, bw}}, background)),
              0);
}

// Redrawing after any change gives what a new overlay with the same settings draws.
TEST(OverlayLayout, RedrawShowsEveryChange)
{
    const std::vector<std::pair<const char*, void (*)(TOverlay&)>> changes = {
        {"second line", [](TOverlay& o) { o.Lines[1] = {QStringLiteral("0:00:12:07"), 0, 0, true, true, 0}; }},
        {"its text", [](TOverlay& o) { o.Lines[1].Text = QStringLiteral("0:00:12:08"); }},
        {"first line's text", [](TOverlay& o) { o.Lines[0].Text = QStringLiteral("14/06/2015 10:30:45"); }},
        {"position", [](TOverlay& o) { o.Position = {5000, 8200}; }},
        {"alignment", [](TOverlay& o) { o.SetAlignLines(2); }},
        {"text colour", [](TOverlay& o) { o.Font.Color = BVColors::clYellow; }},
        {"border colour", [](TOverlay& o) { o.BorderColor = BVColors::clRed; }},
        {"border width", [](TOverlay& o) { o.BorderWidth = 3; }},
        {"no anti-aliasing", [](TOverlay& o) { o.AntiAliasing = false; }},
        {"anti-aliasing", [](TOverlay& o) { o.AntiAliasing = true; }},
        {"key colour", [](TOverlay& o) { o.TransparentColor = BVColors::clWhite; }},
        {"underline", [](TOverlay& o) { o.Font.Underline = true; }},
        {"strike-out", [](TOverlay& o) { o.Font.StrikeOut = true; }},
        {"bold", [](TOverlay& o) { o.Font.Bold = true; }},
        {"face", [](TOverlay& o) { o.Font.Name = QStringLiteral("DejaVu Serif"); }},
        {"size", [](TOverlay& o) { o.Font.Size = 30; }},
        {"auto size", [](TOverlay& o) { o.AutoSize = true; }},
        {"opacity", [](TOverlay& o) { o.Transparency = 0.5; }},
        {"first line hidden", [](TOverlay& o) { o.Lines[0].Visible = false; }},
        {"first line shown", [](TOverlay& o) { o.Lines[0].Visible = true; }},
        {"no border", [](TOverlay& o) { o.BorderWidth = 0; }},
        {"lines over one another", [](TOverlay& o) { o.Lines[1].Stacked = false; }},
        {"lines apart", [](TOverlay& o) { o.Lines[1].Stacked = true; }},
    };
    TOverlay overlay;
    const QSize native(720, 576);
    overlay.Redraw(native);
    for (const auto& [name, change] : changes) {
        change(overlay);
        overlay.Redraw(native);
        TOverlay fresh;
        // Alignment is set before Lines is copied so the copied per-line Align values are the ones
        // kept.
        fresh.SetAlignLines(overlay.AlignLines());
        fresh.Lines = overlay.Lines;
        fresh.Font = overlay.Font;
        fresh.BorderWidth = overlay.BorderWidth;
        fresh.BorderColor = overlay.BorderColor;
        fresh.Transparency = overlay.Transparency;
        fresh.TransparentColor = overlay.TransparentColor;
        fresh.AntiAliasing = overlay.AntiAliasing;
        fresh.Position = overlay.Position;
        fresh.AutoSize = overlay.AutoSize;
        fresh.Redraw(native);
        ASSERT_FALSE(overlay.Image().isNull()) << name;
        EXPECT_EQ(overlay.Origin(), fresh.Origin()) << name;
        // QImage equality compares format and every pixel, not only size.
        EXPECT_EQ(overlay.Image(), fresh.Image()) << name;
    }
}

// Over a known background: keyed pixels show it unchanged, the others are the
// overlay's colour mixed with it at the global opacity.
TEST(OverlayBlend, KeyColourIsClearAndTheRestAtTheOpacity)
{
    // Alpha is the opacity × 255, rounded: 0.5 → 127.5 → 128, 0.25 → 63.75 → 64. 2.0 is held at
    // 255.
    const struct {
        double transparency;
        int alpha;
    } cases[] = {{1.0, 255}, {0.5, 128}, {0.25, 64}, {2.0, 255}};
    const QSize native(640, 360);
    const QImage background = Pattern(native);
    TOverlay opaque = OneLine(QStringLiteral("Ecrivez une incrustation"));
    opaque.Font.Color = BVColors::clYellow;
    opaque.Font.Size = 30;
    opaque.Position = {500, 3000};
    opaque.Redraw(native);
    const QImage full = Blended(opaque, background);
    for (const auto& c : cases) {
        TOverlay overlay = opaque;
        overlay.Transparency = c.transparency;
        overlay.Redraw(native);
        const QImage mixed = Blended(overlay, background);
        int keyed = 0, drawn = 0, wrong = 0;
        for (int y = 0; y < native.height(); ++y)
            for (int x = 0; x < native.width(); ++x) {
                const QRgb under = background.pixel(x, y);
                const QRgb over = full.pixel(x, y);
                const QRgb got = mixed.pixel(x, y);
                // Pixels that the full-opacity blend left unchanged count as keyed, and must stay
                // exactly as the background at any opacity.
                if (over == under) {
                    ++keyed;
                    wrong += got != under;
                    continue;
                }
                ++drawn;
                // The expected channel is a rounded weighted mean. For o = 255, u = 0 and alpha
                // 128 it gives (32640 + 127) / 255 = 128. One unit of difference is allowed for
                // premultiplied rounding.
                const auto mix = [&](int o, int u) { return (o * c.alpha + u * (255 - c.alpha) + 127) / 255; };
                wrong += std::abs(qRed(got) - mix(qRed(over), qRed(under))) > 1
                         || std::abs(qGreen(got) - mix(qGreen(over), qGreen(under))) > 1
                         || std::abs(qBlue(got) - mix(qBlue(over), qBlue(under))) > 1;
            }
        EXPECT_EQ(wrong, 0) << c.transparency;
        // These bounds show that text was really drawn and that most of the picture stayed keyed.
        EXPECT_GT(drawn, 500) << c.transparency;
        EXPECT_GT(keyed, drawn) << c.transparency;
        // The opacity is stored in the bitmap itself: each pixel is either fully clear or at the
        // case's alpha.
        for (QRgb p : Colours(overlay.Image()))
            EXPECT_TRUE(qAlpha(p) == 0 || qAlpha(p) == c.alpha) << c.transparency << ": " << std::hex << p;
    }
    // Text and outline both show at full opacity.
    const std::set<QRgb> colours = Colours(full);
    // The yellow text and the default black outline must both survive keying at full opacity.
    EXPECT_TRUE(colours.count(0xFFFFFF00) && colours.count(0xFF000000));
}

// With anti-aliasing off the bitmap holds exactly clear, border and text colours. Only text equal
// to the key value vanishes, leaving two colours. The third case's text is not the key value, so
// it must show.
TEST(OverlayBlend, OnlyTheExactKeyColourIsClear)
{
    const struct {
        TColor key;
        TColor text;
        TColor border;
        bool textShows;
    } cases[] = {
        {BVColors::clFuchsia, BVColors::clNavy, BVColors::clBlack, true},
        {BVColors::clWhite, BVColors::clYellow, BVColors::clBlack, true},
        {BVColors::clFuchsia, 0xFF00FE, BVColors::clBlack, true},
        {BVColors::clFuchsia, BVColors::clFuchsia, BVColors::clBlack, false},
    };
    for (const auto& c : cases) {
        TOverlay overlay = OneLine(QStringLiteral("Ecrivez"));
        overlay.TransparentColor = c.key;
        overlay.Font.Color = c.text;
        overlay.BorderColor = c.border;
        overlay.Font.Size = 40;
        overlay.AntiAliasing = false;
        overlay.Redraw({400, 200});
        ASSERT_FALSE(overlay.Image().isNull());
        const std::set<QRgb> colours = Colours(overlay.Image());
        EXPECT_TRUE(colours.count(0)) << std::hex << c.key;
        EXPECT_TRUE(colours.count(ToQColor(c.border).rgb())) << std::hex << c.key;
        EXPECT_EQ(colours.count(ToQColor(c.text).rgb()) == 1, c.textShows) << std::hex << c.key << " " << c.text;
        EXPECT_EQ(colours.size(), c.textShows ? 3u : 2u) << std::hex << c.key;
    }
}

// Paint scales the native-size overlay into the target rectangle. At 2×3, each bitmap pixel must
// fill a 2×3 block exactly, with no smoothing. Pixels outside the rectangle keep the fill.
TEST(OverlayBlend, PaintMapsTheOverlayOntoTheTarget)
{
    TOverlay overlay = OneLine(QStringLiteral("Ecrivez une incrustation"));
    overlay.Position = {1000, 4000};
    const QSize native(360, 288);
    overlay.Redraw(native);
    const QImage background = Filled(native, 0xFF336699);
    const QImage expected = Blended(overlay, background);
    for (const QSize scale : {QSize(1, 1), QSize(2, 3)}) {
        QImage screen = Filled({native.width() * scale.width() + 30, native.height() * scale.height() + 40}, 0xFF336699);
        {
            QPainter painter(&screen);
            overlay.Paint(painter, QRectF(10, 20, native.width() * scale.width(), native.height() * scale.height()));
        }
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QPoint source((x - 10) / scale.width(), (y - 20) / scale.height());
                // x >= 10 and y >= 20 are checked first: the division truncates toward zero, so −1
                // / 2 would otherwise map to source column 0.
                const bool inside = x >= 10 && y >= 20 && expected.valid(source);
                wrong += screen.pixel(x, y) != (inside ? expected.pixel(source) : 0xFF336699);
            }
        EXPECT_EQ(wrong, 0) << Text(scale);
    }
}

// Any text, size or setting is drawn or clipped, inside the picture.
TEST(OverlayRobustness, OddInputsAreDrawnOrClipped)
{
    // Cases marked Either only have to keep the invariants checked below, whether or not anything
    // is drawn.
    const QString longText(5000, QLatin1Char('W'));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum Drawn { No, Yes, Either };
    struct Case {
        const char* name;
        Drawn drawn;
        QSize native;
        QString text;
        QPoint position = {};
        int align = 0;
        int borderWidth = 2;
        int points = 16;
        double transparency = 1.0;
        float x = 0, y = 0;
    };
    const Case cases[] = {
        {"empty", No, {720, 576}, QString()},
        {"lone percent", Yes, {720, 576}, QStringLiteral("%")},
        {"5000 characters", Yes, {720, 576}, longText},
        {"5000 characters right-aligned", Yes, {720, 576}, longText, {5000, 0}, 1},
        {"5000 characters centred", Yes, {1920, 1080}, longText, {5000, 5000}, 2},
        {"control characters", Yes, {720, 576}, QStringLiteral("a\tb\nc\rd\x01")},
        {"mixed scripts", Yes, {720, 576}, QStringLiteral("é̃ 日本 مرحبا 🙂")},
        {"right-aligned at x = 0", Either, {720, 576}, QStringLiteral("Ecrivez"), {0, 0}, 1},
        {"largest position", No, {720, 576}, QStringLiteral("Ecrivez"), {INT_MAX, INT_MAX}},
        {"smallest position", No, {720, 576}, QStringLiteral("Ecrivez"), {INT_MIN, INT_MIN}, 1},
        {"unknown alignment", Yes, {720, 576}, QStringLiteral("Ecrivez"), {5000, 5000}, 7},
        {"one pixel", Either, {1, 1}, QStringLiteral("Ecrivez")},
        {"no picture", No, {0, 0}, QStringLiteral("Ecrivez")},
        {"negative picture", No, {-5, -5}, QStringLiteral("Ecrivez")},
        {"huge border", Yes, {720, 576}, QStringLiteral("Ec"), {}, 0, 1000},
        {"negative border", Yes, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, -3},
        {"zero points", Either, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, 0},
        {"negative points", Either, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, -20},
        {"huge points", Either, {720, 576}, QStringLiteral("Ec"), {}, 0, 2, 100000},
        {"NaN opacity", No, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, 16, nan},
        {"negative opacity", No, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, 16, -1.0},
        {"NaN offsets", Yes, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, 16, 1.0, float(nan), float(nan)},
        {"huge offsets", No, {720, 576}, QStringLiteral("Ecrivez"), {}, 0, 2, 16, 1.0, 1e30f, -1e30f},
    };
    for (const Case& c : cases) {
        TOverlay overlay;
        // Every line gets the same text and settings, and all are visible and stacked, so eight
        // lines are laid out at once.
        for (TOverlayLine& line : overlay.Lines) {
            line = {c.text, c.x, c.y, true, true, c.align};
        }
        overlay.Position = c.position;
        overlay.BorderWidth = c.borderWidth;
        overlay.Font.Size = c.points;
        overlay.Transparency = c.transparency;
        overlay.Redraw(c.native);
        const QImage& image = overlay.Image();
        if (c.drawn != Either) {
            EXPECT_EQ(!image.isNull(), c.drawn == Yes) << c.name;
        }
        // Any bitmap produced must lie inside the picture and stay premultiplied ARGB.
        if (!image.isNull()) {
            EXPECT_TRUE(QRect(QPoint(), c.native).contains(QRect(overlay.Origin(), image.size())))
                << c.name << ": " << Text(QRect(overlay.Origin(), image.size()));
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        }
        // An empty or negative picture has nothing to blend into, so the Paint and BlendInto calls
        // are skipped.
        if (c.native.isEmpty())
            continue;
        QImage picture = Filled(c.native, 0xFF336699);
        overlay.BlendInto(picture);
        // Paint targets a fixed 100×100 square, so the overlay is scaled down for most pictures
        // and up for the one-pixel picture.
        QImage screen = Filled({100, 100}, 0xFF336699);
        QPainter painter(&screen);
        overlay.Paint(painter, QRectF(0, 0, 100, 100));
    }
}

}  // namespace
