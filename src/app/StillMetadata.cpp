/*
 * Turns a still's metadata into a JPEG APP1 segment. ExifSegment builds an ExifData in Intel byte
 * order, adds DateTimeOriginal from the decoded recording date and a UserComment, serialises it
 * with libexif, and prefixes the marker and a big-endian length. InsertExifSegment then splices
 * the segment in after the start-of-image marker. Any failure gives an empty segment, which
 * InsertExifSegment treats as nothing to insert.
 */
#include "app/StillMetadata.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-utils.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The deleter that lets unique_ptr drop the ExifData on every early return.
struct TExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// A new entry of `tag` in `ifd` holding `size` bytes of `format`, owned by
// the IFD; null when it cannot be made.
ExifEntry* NewEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned int components)
{
    // The content keeps its own reference once the entry is added, so the local unref below leaves
    // the IFD as owner. The returned pointer stays valid while `data` lives.
    ExifEntry* entry = exif_entry_new();
    if (!entry)
        return nullptr;
    // For example, ASCII "abc" with 4 components gives 4 bytes. calloc zero-fills them, so the
    // last byte is already the terminating NUL.
    const unsigned int size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char*>(std::calloc(1, size));
    if (!entry->data) {
        exif_entry_unref(entry);
        return nullptr;
    }
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = size;
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
    return entry;
}

bool SetAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const QByteArray& text)
{
    // The extra component is the NUL, already zeroed by calloc, so only the text itself is copied.
    ExifEntry* entry = NewEntry(data, ifd, tag, EXIF_FORMAT_ASCII, unsigned(text.size()) + 1);
    if (!entry)
        return false;
    std::memcpy(entry->data, text.constData(), size_t(text.size()));
    return true;
}

// UserComment: an 8-byte character code, then the text (UCS-2 in the file's
// byte order when it is not plain ASCII).
bool SetUserComment(ExifData* data, const QString& text)
{
    // The text counts as ASCII only when every character is below 0x80; empty text counts as
    // ASCII.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    QByteArray bytes = ascii ? QByteArray("ASCII\0\0\0", 8) : QByteArray("UNICODE\0", 8);
    if (ascii) {
        bytes += text.toLatin1();
    } else {
        for (QChar c : text) {
            // Low byte first, which matches the Intel byte order that ExifSegment sets; each
            // UTF-16 unit is written as it stands.
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
    }
    ExifEntry* entry = NewEntry(data, EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT, EXIF_FORMAT_UNDEFINED, unsigned(bytes.size()));
    if (!entry)
        return false;
    std::memcpy(entry->data, bytes.constData(), size_t(bytes.size()));
    return true;
}

}  // namespace

QString StillComment(const QString& videoFileName, const QString& position, const QString& timeCode)
{
    // For example "/v/clip.dv", "0:00:01:12", "00:12:34:05" give "clip.dv 0:00:01:12
    // (00:12:34:05)". trimmed removes the leading space when the file name is empty.
    QString comment = QFileInfo(videoFileName).fileName();
    if (!position.isEmpty())
        comment += QLatin1Char(' ') + position;
    if (!timeCode.isEmpty())
        comment += QStringLiteral(" (") + timeCode + QLatin1Char(')');
    return comment.trimmed();
}

QByteArray ExifSegment(const TStillMetadata& metadata)
{
    if (metadata.IsEmpty())
        return {};
    std::unique_ptr<ExifData, TExifDataFree> data(exif_data_new());
    if (!data)
        return {};
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    if (metadata.HasRecDate) {
        QDate date;
        QTime time;
        // A date that does not decode is skipped, not treated as a failure of the whole segment.
        if (DecodeDateTime(metadata.RecDate, date, time)) {
            // Zero-padded "YYYY:MM:DD HH:MM:SS", e.g. 2004:03:07 09:05:00.
            const QByteArray text = QStringLiteral("%1:%2:%3 %4:%5:%6")
                                        .arg(date.year(), 4, 10, QLatin1Char('0'))
                                        .arg(date.month(), 2, 10, QLatin1Char('0'))
                                        .arg(date.day(), 2, 10, QLatin1Char('0'))
                                        .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                        .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                        .arg(time.second(), 2, 10, QLatin1Char('0'))
                                        .toLatin1();
            if (!SetAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, text))
                return {};
        }
    }
    // The 8000-character cap keeps a UCS-2 comment at 16008 bytes at most, well under the 0xFFFF
    // segment limit checked below.
    if (!metadata.Comment.isEmpty() && !SetUserComment(data.get(), metadata.Comment.left(8000)))
        return {};
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    // libexif allocates the buffer; it is freed with std::free once it has been copied.
    exif_data_save_data(data.get(), &bytes, &size);
    if (!bytes)
        return {};
    QByteArray exif(reinterpret_cast<const char*>(bytes), int(size));
    std::free(bytes);
    // libexif writes the "Exif\0\0" header itself; the segment's length
    // counts its own two bytes.
    if (exif.size() + 2 > 0xFFFF)
        return {};
    QByteArray segment("\xFF\xE1", 2);
    // Big-endian length: 1000 bytes of EXIF give 1002 = 0x03EA, so 0x03 then 0xEA.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    segment += exif;
    return segment;
}

QByteArray InsertExifSegment(const QByteArray& jpeg, const QByteArray& segment)
{
    // At least 4 bytes are needed, starting with FF D8; anything else comes back unchanged.
    if (segment.isEmpty() || jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return jpeg;
    return jpeg.left(2) + segment + jpeg.mid(2);
}
