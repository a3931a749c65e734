#pragma once
// The two pictures shown in place of the video (192 x 192): "NOVIDEO" when no
// video stream is connected, "BADVIDEO" when the stream cannot be decoded.
#include <QPixmap>

inline constexpr int kPlaceholderSize = 192;

QPixmap NoVideoPicture();
QPixmap BadVideoPicture();
