/*
 * Draws a progress value as text, a horizontal or vertical bar, a pie or a half-disc needle, first
 * into an off-screen pixmap and then onto the widget. Each setter stores a changed value and calls
 * Redraw, which counts the call and schedules a repaint. Progress is kept inside the minimum and
 * maximum, and Percent maps it to 0..100. ValueColor switches to the alert colour when progress
 * passes alertValue_ in the direction set by the text kind, and paintEvent draws the frame, the
 * gauge and then the text.
 */
#include "widgets/TextGauge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <climits>
#include <cmath>

const QColor TTextGauge::kAlertColor = QColor(238, 162, 162);

TTextGauge::TTextGauge(QWidget* parent)
    : QWidget(parent)
{
    resize(100, 100);
}

void TTextGauge::Redraw()
{
    // Counts every requested repaint, whichever setter asked.
    ++redraws_;
    update();
}

void TTextGauge::SetCustomText(bool on)
{
    if (on != customText_) {
        customText_ = on;
        Redraw();
    }
}

void TTextGauge::SetBackColor(const QColor& color)
{
    if (color != backColor_) {
        backColor_ = color;
        Redraw();
    }
}

void TTextGauge::SetForeColor(const QColor& color)
{
    if (color != foreColor_) {
        foreColor_ = color;
        Redraw();
    }
}

void TTextGauge::SetBorderStyle(TBorderStyle style)
{
    if (style != borderStyle_) {
        borderStyle_ = style;
        Redraw();
    }
}

void TTextGauge::SetGaugeKind(TGaugeKind kind)
{
    if (kind != gaugeKind_) {
        gaugeKind_ = kind;
        Redraw();
    }
}

void TTextGauge::SetTextKind(TTextKind kind)
{
    if (kind != textKind_) {
        textKind_ = kind;
        Redraw();
    }
}

void TTextGauge::SetAlertValue(int value)
{
    if (value != alertValue_) {
        alertValue_ = value;
        Redraw();
    }
}

void TTextGauge::SetShowText(bool on)
{
    if (on != showText_) {
        showText_ = on;
        Redraw();
    }
}

void TTextGauge::SetCaption(const QString& caption)
{
    if (caption != caption_) {
        caption_ = caption;
        Redraw();
    }
}

// Rejected only when value exceeds the maximum, and never while Loading is set, so min may then
// exceed max. The error text names the allowed range. Progress is raised to a new higher minimum.
bool TTextGauge::SetMinValue(int value, QString* error)
{
    if (value > maxValue_ && !Loading) {
        if (error)
            *error = QStringLiteral("La valeur doit être comprise entre %1 et %2").arg(-INT_MAX).arg(maxValue_ - 1);
        return false;
    }
    minValue_ = value;
    if (progress_ < value)
        progress_ = value;
    Redraw();
    return true;
}

bool TTextGauge::SetMaxValue(int value, QString* error)
{
    // While Loading is set, max may fall below min.
    if (value < minValue_ && !Loading) {
        if (error)
            *error = QStringLiteral("La valeur doit être comprise entre %1 et %2").arg(minValue_ + 1).arg(INT_MAX);
        return false;
    }
    maxValue_ = value;
    if (progress_ > value)
        progress_ = value;
    Redraw();
    return true;
}

void TTextGauge::SetProgress(int value)
{
    // Clamped first, so any int is accepted. With min 0 and max 200, a move from 10 to 11 leaves
    // Percent at 5 and does not repaint.
    value = std::max(minValue_, std::min(maxValue_, value));
    if (value == progress_)
        return;
    const int before = Percent();
    progress_ = value;
    if (Percent() != before)
        Redraw();
}

int TTextGauge::Percent() const
{
    if (maxValue_ == minValue_)
        return 0;
    // The 64-bit intermediate keeps a span such as INT_MAX - (-INT_MAX) from overflowing. For
    // example min -50, max 150 and progress 50 give 100 * 100 / 200 = 50. Equal bounds give 0.
    return int((qint64(progress_) - minValue_) * 100 / (qint64(maxValue_) - minValue_));
}

QColor TTextGauge::ValueColor() const
{
    const bool done = textKind_ == tkPercentDone || textKind_ == tkValueDone;
    // For the done kinds the alert shows above alertValue_, for the remaining kinds below it. For
    // example alertValue_ 80 with tkPercentDone and progress 90 gives the alert colour.
    const bool alert = done ? progress_ > alertValue_ : progress_ < alertValue_;
    return alert ? kAlertColor : foreColor_;
}

QString TTextGauge::Text() const
{
    if (customText_)
        return caption_;
    switch (textKind_) {
    case tkPercentDone:
        return QStringLiteral("%1%").arg(Percent());
    case tkValueDone:
        // The caption is a printf format taking one int. For example "%d frames" with progress 12
        // gives "12 frames".
        return QString::asprintf(caption_.toUtf8().constData(), progress_);
    case tkValueRemaining:
        return QString::asprintf(caption_.toUtf8().constData(), maxValue_ - progress_);
    case tkPercentRemaining:
        return QStringLiteral("%1%").arg(100 - Percent());
    }
    return QString();
}

void TTextGauge::PaintGauge(QPainter& p, const QRect& inner) const
{
    const int percent = Percent();
    const QColor value = ValueColor();
    // Pie and needle leave the area outside their disc in the widget's background colour, while
    // the other kinds fill inner with backColor_.
    p.fillRect(inner, gaugeKind_ == gkPie || gaugeKind_ == gkNeedle ? palette().color(backgroundRole()) : backColor_);
    switch (gaugeKind_) {
    case gkText:
        break;
    case gkHorizontalBar: {
        // Integer scaling gives, for a width of 98 at 37%, 98 * 37 / 100 = 36 pixels, capped at
        // the full width.
        const int w = std::min(inner.width(), inner.width() * percent / 100);
        if (w >= 1)
            p.fillRect(QRect(inner.left(), inner.top(), w, inner.height()), value);
        break;
    }
    case gkVerticalBar: {
        const int h = std::min(inner.height(), inner.height() * percent / 100);
        // The bar grows up from the bottom edge, and its top row is bottom - h + 1.
        if (h >= 1)
            p.fillRect(QRect(inner.left(), inner.bottom() - h + 1, inner.width(), h), value);
        break;
    }
    case gkPie: {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(value);
        p.setBrush(backColor_);
        p.drawEllipse(r);
        if (percent > 0) {
            p.setBrush(value);
            // From the top, clockwise.
            p.drawPie(r, 90 * 16, -percent * 360 * 16 / 100);
        }
        break;
    }
    case gkNeedle: {
        p.setRenderHint(QPainter::Antialiasing);
        // A disc twice as tall as inner whose upper half (0 to 180 degrees) fills inner, with the
        // flat edge along the bottom.
        const QRectF disc(inner.left(), inner.top(), inner.width(), inner.height() * 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(backColor_);
        p.drawPie(disc, 0, 180 * 16);
        const QPointF base(inner.left() + inner.width() / 2.0, inner.bottom() + 0.5);
        p.setPen(QPen(value, 1));
        p.drawLine(QPointF(inner.left(), base.y()), QPointF(inner.right() + 1, base.y()));
        if (percent > 0) {
            // From the left, p/100 of a half turn.
            const double angle = M_PI * (1.0 - percent / 100.0);
            const double rx = inner.width() / 2.0;
            const double ry = inner.height();
            p.setPen(QPen(value, 2));
            p.drawLine(base, QPointF(base.x() + rx * std::cos(angle), base.y() - ry * std::sin(angle)));
        }
        break;
    }
    }
}

void TTextGauge::paintEvent(QPaintEvent*)
{
    QPixmap buffer(size());
    buffer.fill(backColor_);
    {
        QPainter p(&buffer);
        QRect inner = rect();
        // A single border takes one pixel on each side, and the gauge is drawn inside it.
        if (borderStyle_ == bsSingle) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
            inner = rect().adjusted(1, 1, -1, -1);
        }
        PaintGauge(p, inner);
        if (showText_) {
            p.setRenderHint(QPainter::Antialiasing, false);
            // XOR with a white pen inverts the pixels under the text, so it stays readable over
            // both the bar and the background.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::white);
            p.setFont(font());
            p.drawText(inner, Qt::AlignCenter, Text());
        }
    }
    // The inner block ends the pixmap's painter before the finished buffer is copied to the widget
    // in one draw.
    QPainter(this).drawPixmap(0, 0, buffer);
}
