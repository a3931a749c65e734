#pragma once
// Repairs combing in a grabbed frame: on every second row, the pixels that
// differ from both vertical neighbours in the same direction (two fields
// caught at different moments) are replaced by the average of the rows above
// and below, when a horizontal neighbour confirms them; every other pixel
// keeps its value, so a still picture loses no sharpness.
#include <QImage>

#include <cstdint>
#include <vector>

class TImageDeinterlacer {
public:
    // `output` := `source` repaired. Only 32-bit images (RGB32, ARGB32) are
    // repaired; any other comes out as an unchanged copy.
    void Deinterlace(const QImage& source, QImage& output);

    // Combing measure of step 3 for the pixel C between A (above) and B
    // (below): positive only when both neighbours lie on the same side.
    static int CombingMeasure(QRgb a, QRgb c, QRgb b);
    // A pixel is combed when its measure is above this.
    static constexpr int kThreshold = 2000;

private:
    // Work masks, resized at each call (their contents between calls mean
    // nothing).
    std::vector<std::uint8_t> combing_;
    std::vector<std::uint8_t> confirmed_;
};
