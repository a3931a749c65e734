#pragma once
// Frame index marks: every generated test video carries its frame index as a
// row of 16 blocks across the top eighth of the picture, most significant bit
// on the left. Each block is split into an upper and a lower half: bit 1 is
// white over black, bit 0 black over white, so every block has contrast and
// a picture without a mark (all black, all grey) reads as unreadable. The
// geometry is relative to the picture, so scaled, aspect-corrected or
// deinterlaced grabs still read; the mark is luma only, so chroma subsampling
// (4:2:0, 4:1:1) does not touch it.
#include <QImage>
#include <QList>
#include <QString>

inline constexpr int kFrameMarkBits = 16;
inline constexpr int kFrameMarkMax = (1 << kFrameMarkBits) - 1;

// ffmpeg video filter chain (for -vf) that draws the mark of each frame's
// index n (counted from 0 at the filter's input).
QString FrameMarkFilter();

// Draws the mark of `index` (0..65535) into `image`.
void DrawFrameMark(QImage& image, int index);

// Index read from the mark, or -1 when the picture carries no readable mark.
int ReadFrameMark(const QImage& image);

// Decodes up to `maxFrames` frames of a media file with GStreamer
// (decodebin, videoconvert, appsink) and returns their marks in decoding
// order (-1 for an unreadable frame). Bounded: gives up after `timeoutMs`.
// On failure returns what was read and sets `error`.
QList<int> DecodeFrameMarks(const QString& path, int maxFrames = 1000, int timeoutMs = 30000,
                            QString* error = nullptr);

// Decodes the frame `index` (counted in decoding order) as an image; a null
// image when the file has fewer frames or cannot be decoded.
QImage DecodeFrameImage(const QString& path, int index, int timeoutMs = 30000);
