/*
 * Edits raw DV files frame by frame, in memory. EditDVFile reads the whole source, checks that its
 * length is a whole number of frames, hands each frame with its index to a caller-supplied edit,
 * then writes the result to the target. The Write and Remove helpers are meant as such edits: they
 * stamp or blank fixed byte offsets inside each 12000-byte block of a frame, storing numbers in
 * BCD.
 */
#include "support/DVPackEdit.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr std::size_t kSequence = 12000;

// Packs tens in the high nibble and units in the low one: 45 gives 0x45 and 7 gives 0x07.
std::uint8_t Bcd(int value) { return std::uint8_t(((value / 10) << 4) | (value % 10)); }

}  // namespace

void WriteTimeCode(std::uint8_t* frame, std::size_t size, int hours, int minutes, int seconds, int frames)
{
    // Only whole 12000-byte blocks are touched: a 120000-byte frame gets ten, a trailing partial
    // block is skipped, and a frame under 12000 bytes is left as it is.
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        std::uint8_t* s = frame + k * kSequence;
        // The same five bytes go to both offsets of each block.
        for (std::size_t pack : {std::size_t(110), std::size_t(190)}) {
            s[pack] = 0x13;
            s[pack + 1] = Bcd(frames);
            s[pack + 2] = Bcd(seconds);
            s[pack + 3] = Bcd(minutes);
            s[pack + 4] = Bcd(hours);
        }
    }
}

void RemoveTimeCodes(std::uint8_t* frame, std::size_t size)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        // Only the first byte of each five-byte group is overwritten; the four bytes after it keep
        // their values.
        frame[k * kSequence + 110] = 0xFF;
        frame[k * kSequence + 190] = 0xFF;
    }
}

void WriteRecDate(std::uint8_t* frame, std::size_t size, int year, int month, int day, int hour, int minute,
                  int second)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        std::uint8_t* s = frame + k * kSequence;
        s[458] = 0x62;
        s[459] = 0xFF;
        s[460] = Bcd(day);
        s[461] = Bcd(month);
        s[462] = Bcd(year % 100);
        s[463] = 0x63;
        s[464] = 0xFF;
        s[465] = Bcd(second);
        s[466] = Bcd(minute);
        s[467] = Bcd(hour);
    }
}

void RemoveRecDates(std::uint8_t* frame, std::size_t size)
{
    for (std::size_t k = 0; (k + 1) * kSequence <= size; ++k) {
        frame[k * kSequence + 458] = 0xFF;
        frame[k * kSequence + 463] = 0xFF;
    }
}

bool EditDVFile(const QString& source, const QString& target, std::size_t frameSize,
                const std::function<void(std::uint8_t* frame, std::size_t size, int i)>& edit, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QByteArray data = in.readAll();
    // An empty file, or one whose length is not an exact multiple of the frame size, is refused
    // before any edit is called.
    if (data.size() < qsizetype(frameSize) || data.size() % qsizetype(frameSize) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a run of %2-byte frames").arg(source).arg(frameSize);
        return false;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    const int count = int(data.size() / qsizetype(frameSize));
    // Frames are edited in place in the buffer, in file order, each with its zero-based index.
    for (int i = 0; i < count; ++i)
        edit(bytes + std::size_t(i) * frameSize, frameSize, i);
    // QSaveFile replaces the target only when commit succeeds; a failed write or commit leaves any
    // existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

