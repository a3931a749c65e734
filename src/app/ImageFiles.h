#pragma once
// Writing grabbed stills: JPEG through libjpeg-turbo (baseline, 4:2:0) and
// 24-bit bottom-up BMP. Every write is atomic: the image goes to a temporary
// file in the same folder, which then replaces the target, so that a full
// disk, a killed process or a failed write never leaves half an image nor
// destroys the file that was there.
#include <QImage>
#include <QString>

// JPEG quality as the encoder takes it: values outside 1..100 are brought
// into that range.
int ClampJpegQuality(int quality);

// The message of a failed write: "Cannot create file "<path>". <reason>".
QString CannotCreateFileText(const QString& path, const QString& reason);

struct TStillMetadata;

// False with the message in `error` when the file cannot be written. A JPEG
// carries `metadata` (EXIF) when given.
bool SaveJpegFile(const QImage& image, const QString& path, int quality, QString* error = nullptr,
                  const TStillMetadata* metadata = nullptr);
bool SaveBmpFile(const QImage& image, const QString& path, QString* error = nullptr);
// The 24-bit bottom-up BMP bytes of `image` (54-byte header, rows padded to
// four bytes).
QByteArray BmpBytes(const QImage& image);
