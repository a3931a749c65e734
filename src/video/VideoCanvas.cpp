/*
 * Paints a child widget that follows its parent's size through an event filter on the parent. Most
 * setters store their value and ask for a repaint only when it changed. SetFrame repaints only the
 * video rectangle unless a Clear came before it. paintEvent fills the outside ring, the border
 * ring and the letter-box bars, then draws the mirrored frame and calls the overlay callback. It
 * counts each serial once and adds its own run time to the paint total.
 */
#include "video/VideoCanvas.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

// The inner rectangle is cut to the outer one first; with no overlap the whole outer rectangle is
// filled. The side strips take the full height and the top and bottom strips only the inner width,
// so no pixel is filled twice. Example: outer 0..99 and inner 10..89 give columns 0..9 and 90..99,
// plus rows 0..9 and 90..99 over columns 10..89.
void FillRing(QPainter& painter, const QRect& outer, const QRect& inner, const QColor& color)
{
    const QRect in = inner.intersected(outer);
    if (in.isEmpty()) {
        painter.fillRect(outer, color);
        return;
    }
    painter.fillRect(QRect(QPoint(outer.left(), outer.top()), QPoint(in.left() - 1, outer.bottom())), color);
    painter.fillRect(QRect(QPoint(in.right() + 1, outer.top()), QPoint(outer.right(), outer.bottom())), color);
    painter.fillRect(QRect(QPoint(in.left(), outer.top()), QPoint(in.right(), in.top() - 1)), color);
    painter.fillRect(QRect(QPoint(in.left(), in.bottom() + 1), QPoint(in.right(), outer.bottom())), color);
}

TVideoCanvas::TVideoCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoCanvas"));
    // Every pixel is painted here: no background fill, no system clearing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent)
        AttachTo(parent);
}

void TVideoCanvas::AttachTo(QWidget* parent)
{
    // The old parent loses the filter, so its resizes no longer move this canvas.
    if (parentWidget() && parentWidget() != parent)
        parentWidget()->removeEventFilter(this);
    if (parentWidget() != parent) {
        setParent(parent);
    }
    if (!parent)
        return;
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // Lowering the canvas keeps the parent's other children drawn above it.
    lower();
    show();
}

bool TVideoCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TVideoCanvas::SetVideoRect(const QRect& rect)
{
    if (rect == videoRect_)
        return;
    videoRect_ = rect;
    update();
}

void TVideoCanvas::SetBorder(int width, const QColor& color)
{
    if (width == borderWidth_ && color == borderColor_)
        return;
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void TVideoCanvas::SetOutsideColor(const QColor& color)
{
    if (color == outsideColor_)
        return;
    outsideColor_ = color;
    update();
}

void TVideoCanvas::SetFlips(bool horizontal, bool vertical)
{
    if (horizontal == flipH_ && vertical == flipV_)
        return;
    flipH_ = horizontal;
    flipV_ = vertical;
    update();
}

void TVideoCanvas::SetKeepAspect(bool on, double displayAspect)
{
    keepAspect_ = on;
    displayAspect_ = displayAspect;
    update();
}

void TVideoCanvas::SetFrame(const QImage& frame, std::uint64_t serial)
{
    frame_ = frame;
    serial_ = serial;
    // After a clear the borders are painted anew with the picture.
    const bool wasCleared = cleared_;
    cleared_ = false;
    // A hidden or empty widget is not painted, so the frame counter would stall; the frame is
    // counted here instead.
    if (!isVisible() || size().isEmpty()) {
        // Nowhere to paint it: it counts as shown.
        if (serial_ != paintedSerial_) {
            paintedSerial_ = serial_;
            ++framesPainted_;
        }
        return;
    }
    // After a Clear the whole surface shows the outside colour, so the border has to be painted
    // again; otherwise only the video rectangle changes.
    if (wasCleared)
        update();
    else
        update(videoRect_);
}

void TVideoCanvas::Clear()
{
    frame_ = QImage();
    cleared_ = true;
    update();
}

QRect TVideoCanvas::PictureRect() const
{
    if (!keepAspect_ || displayAspect_ <= 0 || videoRect_.isEmpty())
        return videoRect_;
    const double w = videoRect_.width();
    const double h = videoRect_.height();
    QSize fit;
    // A rectangle wider than the aspect keeps its height and scales its width. Example: 800×400
    // with 4/3 gives lround(533.3) = 533, so the picture is 533×400, centred.
    if (w / h > displayAspect_)
        fit = QSize(int(std::lround(h * displayAspect_)), videoRect_.height());
    else
        fit = QSize(videoRect_.width(), int(std::lround(w / displayAspect_)));
    QRect r(QPoint(0, 0), fit);
    r.moveCenter(videoRect_.center());
    return r;
}

void TVideoCanvas::paintEvent(QPaintEvent*)
{
    QElapsedTimer clock;
    clock.start();
    struct TAddTime {
        std::int64_t& total;
        QElapsedTimer& clock;
        // The destructor adds the elapsed time on every return, including the early one for a
        // cleared surface.
        ~TAddTime() { total += clock.nsecsElapsed(); }
    } addTime{paintNs_, clock};
    QPainter painter(this);
    if (cleared_ || frame_.isNull()) {
        painter.fillRect(rect(), outsideColor_);
        return;
    }
    const QRect grown = videoRect_.adjusted(-borderWidth_, -borderWidth_, borderWidth_, borderWidth_);
    FillRing(painter, rect(), grown, outsideColor_);
    if (borderWidth_ > 0)
        FillRing(painter, grown, videoRect_, borderColor_);

    const QRect picture = PictureRect();
    if (picture != videoRect_)
        FillRing(painter, videoRect_, picture, Qt::black);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Mirroring maps the picture onto the same rectangle, reversed.
    QTransform mirror;
    // Translating by the width and then scaling by −1 maps x from 0..w onto right..left, so a
    // flipped frame fills the same rectangle.
    mirror.translate(picture.x() + (flipH_ ? picture.width() : 0), picture.y() + (flipV_ ? picture.height() : 0));
    mirror.scale(flipH_ ? -1 : 1, flipV_ ? -1 : 1);
    painter.setTransform(mirror, true);
    painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), frame_);
    painter.restore();
    if (PaintOverlay)
        PaintOverlay(painter, QRectF(picture));
    if (serial_ != paintedSerial_) {
        paintedSerial_ = serial_;
        ++framesPainted_;
    }
}
