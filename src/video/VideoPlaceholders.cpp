#include "video/VideoPlaceholders.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A film frame: a dark strip with sprocket holes above and below a picture
// area, drawn into a transparent square.
void DrawFilm(QPainter& p, const QColor& picture)
{
    const QRectF strip(16, 40, 160, 112);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x38));
    p.drawRoundedRect(strip, 10, 10);
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    for (int i = 0; i < 7; ++i) {
        p.drawRoundedRect(QRectF(26 + i * 21.5, 46, 12, 9), 2, 2);
        p.drawRoundedRect(QRectF(26 + i * 21.5, 137, 12, 9), 2, 2);
    }
    p.setBrush(picture);
    p.drawRoundedRect(QRectF(30, 62, 132, 68), 4, 4);
}

QPixmap Picture(void (*mark)(QPainter&), const QColor& picture)
{
    QPixmap pixmap(kPlaceholderSize, kPlaceholderSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFilm(p, picture);
    mark(p);
    return pixmap;
}

}  // namespace

QPixmap NoVideoPicture()
{
    // An empty frame with a slanted bar across it: nothing connected.
    return Picture(
        [](QPainter& p) {
            p.setPen(QPen(QColor(0x1E, 0x5A, 0xC8), 12, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(40, 160), QPointF(152, 32));
        },
        QColor(0x9A, 0xB8, 0xE0));
}

QPixmap BadVideoPicture()
{
    // A frame with a red cross and a warning sign: the picture cannot be
    // decoded.
    return Picture(
        [](QPainter& p) {
            p.setPen(QPen(QColor(0xC8, 0x1E, 0x1E), 12, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(56, 70), QPointF(136, 122));
            p.drawLine(QPointF(136, 70), QPointF(56, 122));
            QPainterPath sign;
            sign.moveTo(150, 140);
            sign.lineTo(178, 188);
            sign.lineTo(122, 188);
            sign.closeSubpath();
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor(0xFF, 0xC8, 0x00));
            p.drawPath(sign);
            p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(150, 156), QPointF(150, 174));
            p.drawPoint(QPointF(150, 182));
        },
        QColor(0xE0, 0xA0, 0x9A));
}
