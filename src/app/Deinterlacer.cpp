/*
 * Marks combed pixels on the odd rows, keeps only the marks confirmed by a horizontal neighbour,
 * and repaints those pixels from the source rows above and below. The three passes share the
 * member masks combing_ and confirmed_, which are sized to the image and zeroed at each call. Even
 * rows, an odd last row with no row below, and unconfirmed pixels keep the copy's values.
 */
#include "app/Deinterlacer.h"

int TImageDeinterlacer::CombingMeasure(QRgb a, QRgb c, QRgb b)
{
    // Each channel's product is positive when both neighbours lie on the same side of C. For
    // example, A=200, C=100 and B=180 give 100×80 = 8000. A grey pixel has all channels alike, so
    // its weights sum to 10 and its measure is 80000, far above kThreshold.
    const int red = (qRed(a) - qRed(c)) * (qRed(b) - qRed(c));
    const int green = (qGreen(a) - qGreen(c)) * (qGreen(b) - qGreen(c));
    const int blue = (qBlue(a) - qBlue(c)) * (qBlue(b) - qBlue(c));
    return 3 * red + 6 * green + blue;
}

void TImageDeinterlacer::Deinterlace(const QImage& source, QImage& output)
{
    // The copy is made before the format check, so a rejected image still comes out unchanged.
    output = source.copy();
    const QImage::Format f = source.format();
    if (source.depth() != 32
        || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied))
        return;
    const int w = source.width();
    const int h = source.height();
    if (w <= 0 || h < 3)
        return;
    const std::size_t size = std::size_t(w) * std::size_t(h);
    // Zeroing both masks means even rows and unmarked pixels read as unmarked in the later passes.
    combing_.assign(size, 0);
    confirmed_.assign(size, 0);

    // Detection on the odd rows that have a row below.
    for (int y = 1; y < h - 1; y += 2) {
        const auto* above = reinterpret_cast<const QRgb*>(source.constScanLine(y - 1));
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* below = reinterpret_cast<const QRgb*>(source.constScanLine(y + 1));
        std::uint8_t* mask = combing_.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            mask[x] = CombingMeasure(above[x], row[x], below[x]) > kThreshold ? 1 : 0;
    }
    // Confirmation: a marked pixel stays marked when a horizontal neighbour
    // (left or right) is marked too, so runs of two or more stay whole and
    // isolated pixels go.
    for (int y = 1; y < h - 1; y += 2) {
        const std::uint8_t* mask = combing_.data() + std::size_t(y) * w;
        std::uint8_t* kept = confirmed_.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (!mask[x])
                continue;
            int count = 0;
            // Edge pixels have only one neighbour to check, so a mark in the first or last column
            // needs that single neighbour marked.
            if (x > 0)
                count += mask[x - 1];
            if (x < w - 1)
                count += mask[x + 1];
            kept[x] = count > 0 ? 1 : 0;
        }
    }
    // Repair from the source's rows above and below.
    for (int y = 1; y < h - 1; y += 2) {
        const auto* above = reinterpret_cast<const QRgb*>(source.constScanLine(y - 1));
        const auto* below = reinterpret_cast<const QRgb*>(source.constScanLine(y + 1));
        auto* out = reinterpret_cast<QRgb*>(output.scanLine(y));
        const std::uint8_t* kept = confirmed_.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (!kept[x])
                continue;
            const QRgb a = above[x];
            const QRgb b = below[x];
            // The average is read from the source, whose even rows are never modified, and the
            // alpha of the copy is kept.
            out[x] = qRgba((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2,
                           qAlpha(out[x]));
        }
    }
}
