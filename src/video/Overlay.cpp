/*
 * Renders the visible text lines of an overlay into a premultiplied ARGB image cut to the lines'
 * joint box on the picture, and draws that image onto frames or onto a scaled view. Redraw lays
 * the lines out in the picture's native pixels and caches the canvas font. It draws each line into
 * its own cached RGB layer filled with the transparent key colour, with an outline built from a
 * shifted aliased mask. KeyOut then clears key-coloured pixels and applies the opacity. Image,
 * Origin, BlendInto and Paint use only what the last Redraw left.
 */
#include "video/Overlay.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxPixelSize = 4096;

// Nearest integer, halves to the even neighbour; NaN gives 0 and the result
// stays far inside the int64 range.
int64_t RoundHalfEven(double v)
{
    // NaN is the only value unequal to itself.
    if (!(v == v))
        return 0;
    v = std::clamp(v, -1e15, 1e15);
    const double r = std::round(v);
    // Exact halves go to the even neighbour: 2.5 gives 2 × round(1.25) = 2, and 3.5 gives 2 ×
    // round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        return int64_t(2.0 * std::round(v / 2.0));
    return int64_t(r);
}

int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

QFont WithStrategy(QFont font, bool antialias)
{
    // Both antialias flags are cleared before one is set, so turning smoothing off also drops an
    // earlier PreferAntialias.
    int strategy = font.styleStrategy() & ~(QFont::PreferAntialias | QFont::NoAntialias);
    strategy |= antialias ? (QFont::PreferAntialias | QFont::NoSubpixelAntialias) : QFont::NoAntialias;
    font.setStyleStrategy(QFont::StyleStrategy(strategy));
    return font;
}

// a × b / 255 for two bytes, rounded.
inline uint32_t MulDiv255(uint32_t a, uint32_t b)
{
    // Adding t >> 8 before the shift stands in for division by 255: a = b = 255 gives t = 65153
    // and (65153 + 254) >> 8 = 255.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// ring |= before | after, byte by byte.
void OrShifted(uint8_t* __restrict ring, const uint8_t* __restrict before, const uint8_t* __restrict after,
               size_t width)
{
    for (size_t k = 0; k < width; ++k)
        ring[k] |= before[k] | after[k];
}

// The text with its box's top-left at (x, y), smoothed or aliased, in the
// painter's pen; the painter's font, hints and background mode are restored.
void DrawText(QPainter& painter, int x, int y, bool smooth, const QString& text)
{
    // Saved so the painter leaves as it came, since the setters below change all three.
    const QFont canvas = painter.font();
    const QPainter::RenderHints hints = painter.renderHints();
    const Qt::BGMode background = painter.backgroundMode();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(WithStrategy(canvas, smooth));
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    if (!smooth)
        painter.setRenderHint(QPainter::Antialiasing, false);  // large glyphs are filled as paths
    // The pen point is the baseline, so the ascent of the unmodified font moves it down from the
    // box's top.
    painter.drawText(QPoint(x, y + QFontMetrics(canvas).ascent()), text);
    painter.setFont(canvas);
    // Turning the saved hints on and all others off restores the hint set exactly.
    painter.setRenderHints(hints, true);
    painter.setRenderHints(~hints, false);
    painter.setBackgroundMode(background);
}

}  // namespace

QColor ToQColor(TColor color)
{
    // A high byte equal to clSystemColor picks a palette entry by the low byte; other values hold
    // red in the low byte, then green, then blue, so 0x00800000 gives blue 128.
    if ((color & 0xFF000000u) == BVColors::clSystemColor) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFF) {
        case 5:  // clWindow
            return palette.color(QPalette::Base);
        case 8:   // clWindowText
        case 18:  // clBtnText
            return palette.color(QPalette::WindowText);
        case 13:  // clHighlight
            return palette.color(QPalette::Highlight);
        case 14:  // clHighlightText
            return palette.color(QPalette::HighlightedText);
        default:  // clBtnFace and the other faces
            return palette.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QFont OverlayCanvasFont(const TFontValue& font, int points)
{
    QFont f(font.Name);
    // Points become pixels at 96 per 72: 16 points give 21.33, rounded to 21 pixels, kept between
    // 1 and kMaxPixelSize.
    f.setPixelSize(ClampToInt(std::clamp<int64_t>(RoundHalfEven(points * 96.0 / 72.0), 1, kMaxPixelSize)));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    if (font.Pitch == TFontValue::fpFixed)
        f.setFixedPitch(true);
    // Text is laid out glyph after glyph, without kerning pairs.
    f.setKerning(false);
    return WithStrategy(f, true);
}

void DrawOutlinedText(QPainter& painter, int x, int y, bool antialias, int borderWidth, TColor borderColor,
                      const QString& text)
{
    if (text.isEmpty())
        return;
    const int bw = std::clamp(borderWidth, 0, kMaxOverlayBorderWidth);
    if (bw > 0) {
        const QPen pen = painter.pen();
        painter.setPen(ToQColor(borderColor));
        // Outline copies, always aliased, go at each offset in the square with |dx| + |dy| > bw:
        // bw = 1 gives the four diagonals, bw = 2 twelve copies.
        for (int dy = -bw; dy <= bw; ++dy)
            for (int dx = -bw; dx <= bw; ++dx)
                if (std::abs(dx) + std::abs(dy) > bw)
                    DrawText(painter, x + dx, y + dy, false, text);
        painter.setPen(pen);
    }
    // Without an outline the text itself is aliased, whatever antialias says.
    DrawText(painter, x, y, antialias && bw > 0, text);
}

TOverlay::TOverlay()
{
    Lines[0].Text = QStringLiteral("Ecrivez une incrustation");
    Lines[0].Visible = true;
    Lines[0].Stacked = false;
    Font.Name = QStringLiteral("Arial");
    Font.Size = 16;
    Font.Color = BVColors::clNavy;
}

int TOverlay::AlignLines() const
{
    return m_alignLines;
}

void TOverlay::SetAlignLines(int align)
{
    // Setting the value overwrites every line's own Align.
    m_alignLines = align;
    for (TOverlayLine& line : Lines)
        line.Align = align;
}

int TOverlay::PointSize(QSize native) const
{
    // Auto size follows the picture: 1920 × 1080 gives max(53, 38) = 53 points.
    if (AutoSize)
        return std::max(native.width() / 36, native.height() / 28);
    return Font.Size;
}

const QImage& TOverlay::Image() const
{
    static const QImage none;
    return m_visible ? m_image : none;
}

QPoint TOverlay::Origin() const
{
    return m_visible ? m_origin : QPoint();
}

QSize TOverlay::NativeSize() const
{
    return m_native;
}

void TOverlay::Redraw(QSize native)
{
    m_native = native;
    // Every early return below leaves the overlay hidden, with the native size recorded.
    m_visible = false;
    const int w = native.width();
    const int h = native.height();
    if (w <= 0 || h <= 0)
        return;

    const int points = PointSize(native);
    // The font is rebuilt and m_fontSerial bumped only when the size or font value changes; the
    // new serial invalidates every cached layer.
    if (points != m_canvasPoints || !(Font == m_canvasFontValue)) {
        m_canvasFont = OverlayCanvasFont(Font, points);
        m_canvasFontValue = Font;
        m_canvasPoints = points;
        ++m_fontSerial;
    }
    const QFontMetrics metrics(m_canvasFont);
    const int textHeight = metrics.height();
    const int bw = std::clamp(BorderWidth, 0, kMaxOverlayBorderWidth);
    // Position is in ten-thousandths of the picture: x = 5000 on a 1920-wide picture anchors at
    // 960.
    const int64_t ax = int64_t(Position.x()) * w / 10000;
    const int64_t ay = int64_t(Position.y()) * h / 10000;

    // Place the visible lines; keep those whose box meets the picture.
    std::array<TPlacedLine, 8> placed;
    std::array<TLineLayer*, 8> layers;
    int count = 0;
    QRect box;
    int64_t a = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        const TOverlayLine& line = Lines[i];
        if (!line.Visible)
            continue;
        const int64_t dy = RoundHalfEven(double(h) * double(line.Y));
        // A stacked line adds its offset to the running position, which grows by one text height
        // after each visible line, so stacked lines with Y = 0 sit one under another; empty lines
        // still take a row.
        a = line.Stacked ? a + dy : dy;
        const int textWidth = line.Text.isEmpty() ? 0 : metrics.horizontalAdvance(line.Text);
        int64_t x = RoundHalfEven(double(w) * double(line.X));
        // Align 1 puts X at the text's right end, 2 at its centre.
        if (line.Align == 1)
            x -= textWidth;
        else if (line.Align == 2)
            x -= textWidth / 2;
        // The text corner is moved by bw so the outline copy at −bw starts at the anchor.
        const int64_t px = ax + x + bw;
        const int64_t py = ay + a + bw;
        a += textHeight;
        if (line.Text.isEmpty())
            continue;

        // The text box, the ink that may stray out of it, and the outline.
        QRect ink = QRect(0, 0, textWidth, textHeight) | metrics.boundingRect(line.Text).translated(0, metrics.ascent());
        ink.adjust(-bw, -bw, bw, bw);
        const int64_t left = std::max<int64_t>(px + ink.left(), 0);
        const int64_t top = std::max<int64_t>(py + ink.top(), 0);
        const int64_t right = std::min<int64_t>(px + ink.left() + ink.width(), w);
        const int64_t bottom = std::min<int64_t>(py + ink.top() + ink.height(), h);
        // Lines wholly outside the picture are dropped; box gathers the clipped areas of the rest.
        if (left >= right || top >= bottom)
            continue;
        const QRect area(int(left), int(top), int(right - left), int(bottom - top));
        box |= area;
        // The area meets the picture, so the text box's corner fits in an int.
        placed[count] = {&line.Text, int(px), int(py), area};
        // Layers are indexed by the line's place in Lines, so each line keeps its own cache.
        layers[count++] = &m_layers[i];
    }
    if (box.isEmpty())
        return;
    // NaN fails the self-comparison and counts as 0; the value acts as an opacity: 0.5 gives
    // 127.5, rounded to the even 128, and 0 leaves the overlay hidden.
    const double opacity = std::clamp(Transparency == Transparency ? Transparency : 0.0, 0.0, 1.0);
    const int alpha = int(RoundHalfEven(opacity * 255));
    if (alpha == 0)
        return;

    // Lines whose pixels stay apart are drawn alone and kept until they change;
    // lines that meet are drawn in turn over one another.
    bool apart = true;
    std::array<QRect, 8> touched;
    for (int i = 0; i < count; ++i) {
        // Each layer is refreshed even when lines meet, since its Touched rectangle decides which
        // path below is taken.
        DrawLayer(*layers[i], placed[i], bw);
        touched[i] = layers[i]->Touched.translated(placed[i].Area.topLeft());
        for (int j = 0; j < i; ++j)
            apart = apart && !touched[i].intersects(touched[j]);
    }
    if (m_image.size() != box.size())
        m_image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    // Cleared every time, as the copies below only write inside the rectangles they cover.
    m_image.fill(0);
    bool any = false;
    if (apart) {
        for (int i = 0; i < count; ++i)
            any |= KeyOut(layers[i]->Pixels, layers[i]->Touched, touched[i].topLeft() - box.topLeft(), alpha);
    } else {
        if (m_scratch.size() != box.size())
            m_scratch = QImage(box.size(), QImage::Format_RGB32);
        // The scratch canvas starts in the key colour so untouched pixels key out clear; later
        // lines overwrite earlier ones where they overlap.
        m_scratch.fill(ToQColor(TransparentColor).rgb());
        QPainter painter(&m_scratch);
        painter.setFont(m_canvasFont);
        painter.setPen(ToQColor(Font.Color));
        for (int i = 0; i < count; ++i)
            DrawLine(m_scratch, painter, QPoint(placed[i].X, placed[i].Y) - box.topLeft(),
                     placed[i].Area.translated(-box.topLeft()), bw, *placed[i].Text);
        painter.end();
        any = KeyOut(m_scratch, m_scratch.rect(), QPoint(0, 0), alpha);
    }
    m_origin = box.topLeft();
    m_visible = any;
}

// Draws one line as DrawOutlinedText does, with its text box's top-left at
// `at`; `area` holds everything it may cover. The outline copies are one
// aliased mask of the line shifted by the ring's offsets: drawing at
// whole-pixel offsets rasterises the same glyphs.
void TOverlay::DrawLine(QImage& canvas, QPainter& painter, QPoint at, const QRect& area, int bw, const QString& text)
{
    if (bw == 0) {
        DrawText(painter, at.x(), at.y(), false, text);
        return;
    }
    const QSize reach = area.size() + QSize(2 * bw, 2 * bw);
    if (m_mask.width() < reach.width() || m_mask.height() < reach.height())
        m_mask = QImage(reach.expandedTo(m_mask.size()), QImage::Format_Grayscale8);
    if (m_ring.size() < size_t(area.width()))
        m_ring.resize(size_t(area.width()));
    // Mask pixel (0, 0) lies at the canvas's (area.left() - bw, area.top() - bw).
    for (int y = 0; y < reach.height(); ++y)
        std::memset(m_mask.scanLine(y), 0, size_t(reach.width()));
    {
        QPainter masker(&m_mask);
        masker.setClipRect(QRect(QPoint(0, 0), reach));
        masker.setFont(m_canvasFont);
        masker.setPen(Qt::white);
        const QPoint toMask = QPoint(bw, bw) - area.topLeft();
        // The shift to mask coordinates is whole pixels, so the glyph pixels match what the canvas
        // would get.
        DrawText(masker, at.x() + toMask.x(), at.y() + toMask.y(), false, text);
    }

    // Row by row: the union of the mask's copies at |dx| + |dy| > bw.
    const QRgb border = ToQColor(BorderColor).rgb();
    const QRgb ink = ToQColor(Font.Color).rgb();
    const bool smooth = AntiAliasing;
    const size_t width = size_t(area.width());
    uint8_t* ring = m_ring.data();
    for (int y = 0; y < area.height(); ++y) {
        std::memset(ring, 0, width);
        for (int dy = -bw; dy <= bw; ++dy) {
            // Mask row y − dy + bw holds canvas row y moved by dy; the inner loop ORs the copies
            // at +dx and −dx together for dx > bw − |dy|.
            const uchar* source = m_mask.constScanLine(y - dy + bw) + bw;
            for (int dx = bw - std::abs(dy) + 1; dx <= bw; ++dx)
                OrShifted(ring, source - dx, source + dx, width);
        }
        const uchar* glyphs = m_mask.constScanLine(y + bw) + bw;
        QRgb* out = reinterpret_cast<QRgb*>(canvas.scanLine(area.top() + y)) + area.left();
        for (size_t k = 0; k < width; ++k) {
            // Aliased text wins over the outline where both cover a pixel; with smoothing only the
            // outline is written here and the antialiased text is drawn over it afterwards.
            if (!smooth && glyphs[k])
                out[k] = ink;
            else if (ring[k])
                out[k] = border;
        }
    }
    if (smooth)
        DrawText(painter, at.x(), at.y(), true, text);
}

// Redraws the layer when the line or the drawing settings have changed.
void TOverlay::DrawLayer(TLineLayer& layer, const TPlacedLine& line, int bw)
{
    // Taken relative to the text corner, so a line that only moves while keeping the same clipping
    // keeps its cached pixels.
    const QRect clip = line.Area.translated(-line.X, -line.Y);
    if (layer.Text == *line.Text && layer.Clip == clip && layer.BorderWidth == bw
        && layer.AntiAliasing == AntiAliasing && layer.TextColor == Font.Color && layer.BorderColor == BorderColor
        && layer.Key == TransparentColor && layer.FontSerial == m_fontSerial)
        return;
    layer.Text = *line.Text;
    layer.Clip = clip;
    layer.BorderWidth = bw;
    layer.AntiAliasing = AntiAliasing;
    layer.TextColor = Font.Color;
    layer.BorderColor = BorderColor;
    layer.Key = TransparentColor;
    layer.FontSerial = m_fontSerial;

    if (layer.Pixels.size() != clip.size())
        layer.Pixels = QImage(clip.size(), QImage::Format_RGB32);
    const QRgb key = ToQColor(TransparentColor).rgb();
    layer.Pixels.fill(key);
    {
        QPainter painter(&layer.Pixels);
        painter.setFont(m_canvasFont);
        painter.setPen(ToQColor(Font.Color));
        // The text corner lies at −clip.topLeft() in layer coordinates.
        DrawLine(layer.Pixels, painter, -clip.topLeft(), layer.Pixels.rect(), bw, layer.Text);
    }

    // Touched becomes the bounding box of non-key pixels, alpha ignored; a layer without any gets
    // an empty rectangle, which copies nothing and meets no other line.
    int left = clip.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < clip.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(layer.Pixels.constScanLine(y));
        int first = 0;
        while (first < clip.width() && (row[first] | 0xFF000000u) == key)
            ++first;
        if (first == clip.width())
            continue;
        int last = clip.width() - 1;
        // Stops at or before first, as row[first] is known not to be the key.
        while ((row[last] | 0xFF000000u) == key)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    layer.Touched = top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Copies `from` of an RGB32 drawing into the image at `to`: the key colour
// clear, everything else at the opacity. False when all of it was the key colour.
bool TOverlay::KeyOut(const QImage& source, const QRect& from, QPoint to, int alpha)
{
    const QRgb key = ToQColor(TransparentColor).rgb();
    const uint32_t a8 = uint32_t(alpha);
    const int width = from.width();
    bool any = false;
    for (int y = 0; y < from.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(from.top() + y)) + from.left();
        QRgb* d = reinterpret_cast<QRgb*>(m_image.scanLine(to.y() + y)) + to.x();
        for (int x = 0; x < width; ++x) {
            // Alpha is forced opaque so only the colour is compared with the key.
            const QRgb p = s[x] | 0xFF000000u;
            if (p == key) {
                // Key pixels are written clear rather than skipped.
                d[x] = 0;
                continue;
            }
            any = true;
            // Below full opacity the colour is premultiplied: red 255 at alpha 128 becomes 128.
            d[x] = a8 == 255 ? p
                             : (a8 << 24) | (MulDiv255(qRed(p), a8) << 16) | (MulDiv255(qGreen(p), a8) << 8)
                                   | MulDiv255(qBlue(p), a8);
        }
    }
    return any;
}

void TOverlay::BlendInto(QImage& picture) const
{
    if (!m_visible || picture.isNull())
        return;
    QPainter painter(&picture);
    if (!painter.isActive())
        return;
    // The image is in the picture's own pixels at Origin; source-over leaves the picture unchanged
    // under clear pixels.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(m_origin, m_image);
}

void TOverlay::Paint(QPainter& painter, const QRectF& target) const
{
    if (!m_visible || m_native.isEmpty() || target.width() == 0 || target.height() == 0)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(target.topLeft());
    // A 1920-wide native size shown 960 wide scales by 0.5, and with smoothing off the overlay
    // keeps hard pixel edges.
    painter.scale(target.width() / m_native.width(), target.height() / m_native.height());
    painter.drawImage(m_origin, m_image);
    painter.restore();
}
