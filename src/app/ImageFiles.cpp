/*
 * Encodes grabbed stills as BMP or JPEG and writes them through QSaveFile. BMP bytes are built by
 * hand from a 24-bit copy of the image. JPEG goes through the TurboJPEG API and then gets an EXIF
 * segment when metadata is given. Every failure fills the optional error with CannotCreateFileText
 * and returns false.
 */
#include "app/ImageFiles.h"

#include "app/StillMetadata.h"

#include <QSaveFile>
#include <QtEndian>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

int ClampJpegQuality(int quality)
{
    return std::clamp(quality, 1, 100);
}

QString CannotCreateFileText(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

namespace {

// QSaveFile writes to a temporary file, and only commit() puts it in place of path. A short write
// or a failed commit leaves the existing file as it was.
bool WriteAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = CannotCreateFileText(path, file.errorString());
        return false;
    }
    return true;
}

void PutLe16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void PutLe32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

}  // namespace

QByteArray BmpBytes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    // Each row of three bytes per pixel is padded to a multiple of four: width 5 gives 15 bytes,
    // rounded up to 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    const quint32 pixels = quint32(rowBytes) * quint32(h);
    QByteArray b(54 + int(pixels), '\0');
    b[0] = 'B';
    b[1] = 'M';
    // Header fields sit at the BMP format's fixed offsets: total file size, pixel-data offset 54,
    // info-header size 40, width, height, one plane, 24 bits per pixel, pixel-data size, then the
    // resolution in pixels per metre.
    PutLe32(b, 2, 54 + pixels);
    PutLe32(b, 10, 54);
    PutLe32(b, 14, 40);
    PutLe32(b, 18, quint32(w));
    PutLe32(b, 22, quint32(h));  // positive: bottom-up
    PutLe16(b, 26, 1);
    PutLe16(b, 28, 24);
    PutLe32(b, 34, pixels);
    PutLe32(b, 38, 2835);  // 72 dpi
    PutLe32(b, 42, 2835);
    for (int y = 0; y < h; ++y) {
        const uchar* in = rgb.constScanLine(y);
        // Source row y goes to file row h-1-y, because a positive height means the first stored
        // row is the bottom one.
        auto* out = reinterpret_cast<uchar*>(b.data()) + 54 + std::size_t(h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = in[3 * x + 2];  // blue, green, red
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return b;
}

bool SaveBmpFile(const QImage& image, const QString& path, QString* error)
{
    if (image.isNull()) {
        if (error)
            *error = CannotCreateFileText(path, QStringLiteral("Aucune image"));
        return false;
    }
    return WriteAtomically(path, BmpBytes(image), error);
}

bool SaveJpegFile(const QImage& image, const QString& path, int quality, QString* error, const TStillMetadata* metadata)
{
    if (image.isNull()) {
        if (error)
            *error = CannotCreateFileText(path, QStringLiteral("Aucune image"));
        return false;
    }
    // 32-bit opaque pixels go as they are; any other format as 24-bit RGB.
    const bool wide = image.format() == QImage::Format_RGB32;
    const QImage rgb = wide ? image : image.convertToFormat(QImage::Format_RGB888);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // RGB32 holds 0xffRRGGBB words, so in memory the bytes run B,G,R,X on little-endian machines
    // and X,R,G,B on big-endian ones.
    const int wideFormat = TJPF_BGRX;
#else
    const int wideFormat = TJPF_XRGB;
#endif
    tjhandle handle = tjInitCompress();
    if (!handle) {
        if (error)
            *error = CannotCreateFileText(path, QString::fromUtf8(tjGetErrorStr2(nullptr)));
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // bytesPerLine is passed as the pitch, so any row padding in the QImage is skipped.
    const int rc = tjCompress2(handle, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                               wide ? wideFormat : TJPF_RGB, &jpeg, &size, TJSAMP_420, ClampJpegQuality(quality),
                               TJFLAG_ACCURATEDCT);
    QByteArray bytes;
    QString reason;
    if (rc == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    else
        reason = QString::fromUtf8(tjGetErrorStr2(handle));
    // The output is copied into bytes, and the error text read, before the buffer and the handle
    // are freed.
    tjFree(jpeg);
    tjDestroy(handle);
    if (rc != 0) {
        if (error)
            *error = CannotCreateFileText(path, reason);
        return false;
    }
    if (metadata)
        bytes = InsertExifSegment(bytes, ExifSegment(*metadata));
    return WriteAtomically(path, bytes, error);
}
