#pragma once
// The overlay: up to eight lines of outlined text drawn over the video, keyed
// out on one colour and blended with a global opacity.
#include "base/Color.h"
#include "prefs/FontValue.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class QRectF;

struct TOverlayLine {
    QString Text;
    float X = 0;  // offsets in fractions of the picture's width and height
    float Y = 0;
    bool Visible = false;
    bool Stacked = true;  // Y is added to the running vertical position instead of replacing it
    int Align = 0;        // 0 left, 1 right, 2 centre
};

class TOverlay {
public:
    // Line 0 holds a sample text, visible and not stacked; lines 1 to 7 are hidden and stacked.
    TOverlay();

    std::array<TOverlayLine, 8> Lines;
    TFontValue Font;  // Arial, 16 points, navy, no style
    int BorderWidth = 2;
    TColor BorderColor = BVColors::clBlack;
    double Transparency = 1.0;  // opacity of the whole overlay, 0..1
    TColor TransparentColor = BVColors::clFuchsia;  // key colour
    bool AntiAliasing = true;
    QPoint Position{0, 0};  // anchor of the text block, in 1/10000 of the width and height
    bool AutoSize = false;

    // The first line's alignment; setting it aligns every line.
    int AlignLines() const;
    void SetAlignLines(int align);

    // Points for a picture of that size: max(w div 36, h div 28) with AutoSize, else Font.Size.
    int PointSize(QSize native) const;

    // Lays out and draws the visible lines for a picture of that size.
    void Redraw(QSize native);

    // The drawn lines: covers only their boxes (outline included) clipped to the
    // picture, premultiplied ARGB, key-colour pixels fully transparent and every
    // other one at Transparency; null when nothing is visible. Origin() is its
    // top-left in the picture. Valid until the next Redraw.
    const QImage& Image() const;
    QPoint Origin() const;
    QSize NativeSize() const;

    // Composites the overlay over a picture of the native size, pixel for pixel.
    void BlendInto(QImage& picture) const;
    // Composites it where the native picture occupies `target` (nearest-pixel scaling).
    void Paint(QPainter& painter, const QRectF& target) const;

private:
    struct TPlacedLine {
        const QString* Text;
        int X, Y;    // top-left of the text box in the picture
        QRect Area;  // what it may cover, clipped to the picture
    };
    // One line drawn alone on the key colour, kept while what it shows is unchanged.
    struct TLineLayer {
        QString Text;
        QRect Clip;  // the area drawn, relative to the text box's top-left
        int BorderWidth = -1;
        bool AntiAliasing = false;
        TColor TextColor = 0, BorderColor = 0, Key = 0;
        int64_t FontSerial = -1;
        QImage Pixels;  // RGB32 over Clip
        QRect Touched;  // bounding rectangle of the pixels that are not the key colour
    };
    void DrawLine(QImage& canvas, QPainter& painter, QPoint at, const QRect& area, int borderWidth,
                  const QString& text);
    void DrawLayer(TLineLayer& layer, const TPlacedLine& line, int borderWidth);
    bool KeyOut(const QImage& source, const QRect& from, QPoint to, int alpha);

    int m_alignLines = 0;
    QSize m_native;
    QPoint m_origin;
    bool m_visible = false;
    QImage m_image;    // the lines keyed and faded
    QImage m_scratch;  // RGB32 box for lines that overlap, drawn in turn
    QImage m_mask;     // one line's aliased glyphs, with the outline's reach around it
    std::vector<uint8_t> m_ring;
    std::array<TLineLayer, 8> m_layers;
    QFont m_canvasFont;
    TFontValue m_canvasFontValue;
    int m_canvasPoints = -1;
    int64_t m_fontSerial = 0;
};

// Widest outline drawn; wider ones are drawn this wide.
constexpr int kMaxOverlayBorderWidth = 32;

// The colour of a TColor (red in the low byte); system colours (high byte
// 0xFF) from the application palette.
QColor ToQColor(TColor color);

// The overlay's canvas font: face, style and a pixel size of round(points × 96 / 72)
// (1 to 4096), so that sizes do not depend on the screen. Faces that do not exist fall back to
// the default font.
QFont OverlayCanvasFont(const TFontValue& font, int points);

// Draws text in the painter's font and pen colour with its top-left at (x, y).
// With borderWidth > 0, copies in borderColor at every offset (dx, dy) in
// −borderWidth..borderWidth with |dx| + |dy| > borderWidth go first, without
// anti-aliasing; the text itself is anti-aliased only when antialias is set and
// borderWidth > 0. The painter's font and pen are restored.
void DrawOutlinedText(QPainter& painter, int x, int y, bool antialias, int borderWidth, TColor borderColor,
                      const QString& text);
