/*
 * Turns raw DV bytes into a type-1 DV AVI that is built entirely in memory and then written in one
 * go. ReadFrames uses FrameSize on the first four bytes to fix one frame length, then reads frames
 * of that length until one fails. Write checks that all frames share the first frame's size and
 * takes the frame rate and picture height from that size. It then assembles the file as separate
 * byte arrays: 'hdrl' holding 'avih' and one 'strl', 'movi' holding one chunk per frame, and
 * 'idx1'. Each list's size field is computed from its finished inner arrays, so every piece must
 * be complete before its parent header is written.
 */
#include "support/DVType1Writer.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>

namespace {

// A frame is 10 DIF sequences for 525/60 and 12 for 625/50, each of 150 blocks of 80 bytes, which
// gives the two frame sizes below.
constexpr int kDifBlock = 80;
constexpr int kSequenceBlocks = 150;
constexpr int kFrame525 = 10 * kSequenceBlocks * kDifBlock;  // 120000
constexpr int kFrame625 = 12 * kSequenceBlocks * kDifBlock;  // 144000

// Appends v least significant byte first, as RIFF fields are little-endian; e.g. 0x12345678
// appends 78 56 34 12.
void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// Appends exactly four characters of id with no terminator, so callers must pass a four-character
// code.
void PutId(QByteArray& b, const char* id)
{
    b.append(id, 4);
}

// Overwrites four bytes at `at` in place, little end first, to patch a size field once the chunk
// it measures is complete; `at + 3` must lie inside b.
void Set32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The four data bytes of the first pack `packId` found in the first DIF
// sequence's blocks of section `sectionType` (3 = VAUX, 5 = audio), little
// end first as DVINFO keeps them; 0 when absent.
uint32_t FindPack(const QByteArray& frame, int sectionType, uint8_t packId)
{
    // The size bound stops at the last whole block when the frame is shorter than a sequence, so a
    // short array is never read past its end.
    for (int blk = 0; blk < kSequenceBlocks && (blk + 1) * kDifBlock <= frame.size(); ++blk) {
        const char* b = frame.constData() + blk * kDifBlock;
        // The section type is the top three bits of a block's first byte; e.g. 0x7F >> 5 is 3,
        // which counts as VAUX here.
        if (((uint8_t(b[0]) >> 5) & 7) != sectionType)
            continue;
        // Audio blocks hold one pack at byte 3; VAUX blocks fifteen packs.
        const int packs = sectionType == 5 ? 1 : 15;
        for (int p = 0; p < packs; ++p) {
            // Each pack is five bytes, an id and then four data bytes, starting right after the
            // three-byte block ID; pack p sits at 3 + 5p, so the fifteenth spans bytes 73 to 77 of
            // the 80-byte block.
            const char* pack = b + 3 + 5 * p;
            if (uint8_t(pack[0]) == packId)
                return uint32_t(uint8_t(pack[1])) | (uint32_t(uint8_t(pack[2])) << 8)
                    | (uint32_t(uint8_t(pack[3])) << 16) | (uint32_t(uint8_t(pack[4])) << 24);
        }
    }
    // Zero stands for both a missing section and a missing pack, so a pack whose four data bytes
    // are zero cannot be told apart from no pack.
    return 0;
}

}  // namespace

int DVType1Writer::FrameSize(const QByteArray& frame)
{
    // Fewer than four bytes cannot hold byte 3, so such input is rejected before any indexing.
    if (frame.size() < 4)
        return 0;
    // First block: a header section (type 0) whose byte 3 carries DSF in
    // its top bit.
    if (((uint8_t(frame[0]) >> 5) & 7) != 0)
        return 0;
    // Only the DSF bit decides the size, e.g. byte 3 of 0xBF gives 144000 and 0x3F gives 120000;
    // frame.size() is not compared with the result here.
    return (uint8_t(frame[3]) & 0x80) ? kFrame625 : kFrame525;
}

QList<QByteArray> DVType1Writer::ReadFrames(const QString& rawDvPath)
{
    QList<QByteArray> frames;
    QFile f(rawDvPath);
    if (!f.open(QIODevice::ReadOnly))
        return frames;
    // peek reads the header without moving the file position, so the first read below still starts
    // at byte 0.
    const int size = FrameSize(f.peek(4));
    if (size == 0)
        return frames;
    for (;;) {
        QByteArray frame = f.read(size);
        // Ends at end of file, at a partial last frame, or at a frame whose own header gives a
        // different size; in that last case every later frame is dropped as well.
        if (frame.size() != size || FrameSize(frame) != size)
            break;
        frames.append(frame);
    }
    return frames;
}

bool DVType1Writer::Write(const QString& path, const QList<QByteArray>& frames, QString* error)
{
    // Stores the reason only when the caller passed an error string and always yields false, so
    // each check can simply return fail(...).
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (frames.isEmpty())
        return fail(QStringLiteral("no DV frame"));
    const int size = FrameSize(frames.first());
    if (size == 0)
        return fail(QStringLiteral("not a DV frame"));
    // The header fields below hold one frame size and one rate for the whole stream, so every
    // frame must match the first.
    for (const QByteArray& f : frames)
        if (f.size() != size)
            return fail(QStringLiteral("frames of different sizes"));
    // Any size other than 144000 is treated as 525/60: 30000/1001 frames per second, which rounds
    // to 33367 µs per frame.
    const bool pal = size == kFrame625;
    const uint32_t scale = pal ? 1 : 1001;
    const uint32_t rate = pal ? 25 : 30000;
    const uint32_t usPerFrame = pal ? 40000 : 33367;
    const uint32_t width = 720;
    const uint32_t height = pal ? 576 : 480;
    const uint32_t count = uint32_t(frames.size());
    const QByteArray& first = frames.first();

    // 'strh' and 'strf' of the interleaved stream.
    QByteArray strh;
    PutId(strh, "iavs");
    PutId(strh, "dvsd");
    Put32(strh, 0);                 // dwFlags
    Put16(strh, 0);                 // wPriority
    Put16(strh, 0);                 // wLanguage
    Put32(strh, 0);                 // dwInitialFrames
    Put32(strh, scale);             // dwScale
    Put32(strh, rate);              // dwRate
    Put32(strh, 0);                 // dwStart
    Put32(strh, count);             // dwLength
    Put32(strh, uint32_t(size));    // dwSuggestedBufferSize
    Put32(strh, 0);                 // dwQuality
    Put32(strh, 0);                 // dwSampleSize
    Put16(strh, 0);                 // rcFrame
    Put16(strh, 0);
    Put16(strh, uint16_t(width));
    Put16(strh, uint16_t(height));

    QByteArray strf;  // DVINFO
    // The DVINFO words are taken from the first frame only; each audio pair is written twice, and
    // a missing pack gives a zero word.
    Put32(strf, FindPack(first, 5, 0x50));  // dwDVAAuxSrc
    Put32(strf, FindPack(first, 5, 0x51));  // dwDVAAuxCtl
    Put32(strf, FindPack(first, 5, 0x50));  // dwDVAAuxSrc1
    Put32(strf, FindPack(first, 5, 0x51));  // dwDVAAuxCtl1
    Put32(strf, FindPack(first, 3, 0x60));  // dwDVVAuxSrc
    Put32(strf, FindPack(first, 3, 0x61));  // dwDVVAuxCtl
    Put32(strf, 0);
    Put32(strf, 0);

    QByteArray strl;
    PutId(strl, "LIST");
    // The count covers the 'strl' id plus each sub-chunk's 8-byte header and body, but not this
    // LIST's own id and size: 4 + 8 + 56 + 8 + 32 = 108.
    Put32(strl, uint32_t(4 + 8 + strh.size() + 8 + strf.size()));
    PutId(strl, "strl");
    PutId(strl, "strh");
    Put32(strl, uint32_t(strh.size()));
    strl.append(strh);
    PutId(strl, "strf");
    Put32(strl, uint32_t(strf.size()));
    strl.append(strf);

    QByteArray avih;
    Put32(avih, usPerFrame);
    // This is the frame size times the frames per second: 144000 * 25 / 1 = 3600000 for 625/50 and
    // 120000 * 30000 / 1001 = 3596403 (truncated) for 525/60; qint64 holds the 3.6e9 product.
    Put32(avih, uint32_t(qint64(size) * rate / scale));  // dwMaxBytesPerSec
    Put32(avih, 0);                                        // dwPaddingGranularity
    Put32(avih, 0x10 | 0x800);                             // HASINDEX | TRUSTCKTYPE
    Put32(avih, count);
    Put32(avih, 0);
    Put32(avih, 1);  // one stream
    Put32(avih, uint32_t(size));
    Put32(avih, width);
    Put32(avih, height);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);

    QByteArray hdrl;
    PutId(hdrl, "LIST");
    // strl is appended whole with its own header, so only avih adds a separate 8 bytes; avih is 14
    // words of 56 bytes, giving 4 + 8 + 56 + 116 = 184.
    Put32(hdrl, uint32_t(4 + 8 + avih.size() + strl.size()));
    PutId(hdrl, "hdrl");
    PutId(hdrl, "avih");
    Put32(hdrl, uint32_t(avih.size()));
    hdrl.append(avih);
    hdrl.append(strl);

    // 'movi' with one '00dc' chunk per frame (frame sizes are even: no pad).
    QByteArray movi;
    PutId(movi, "LIST");
    Put32(movi, 0);  // set below
    PutId(movi, "movi");
    QByteArray idx1;
    PutId(idx1, "idx1");
    Put32(idx1, count * 16);
    for (const QByteArray& f : frames) {
        // movi starts with 12 bytes and its 'movi' id sits at byte 8, so the first chunk gets
        // offset 4 and the second 4 + 8 + 144000 = 144012 for 625/50 frames.
        const uint32_t offset = uint32_t(movi.size() - 8);  // from the 'movi' identifier
        PutId(movi, "00dc");
        Put32(movi, uint32_t(f.size()));
        movi.append(f);
        PutId(idx1, "00dc");
        Put32(idx1, 0x10);  // key frame
        Put32(idx1, offset);
        Put32(idx1, uint32_t(f.size()));
    }
    // The movi LIST size covers everything after its 8-byte header: the 'movi' id plus each 8-byte
    // chunk header and frame.
    Set32(movi, 4, uint32_t(movi.size() - 8));

    QByteArray riff;
    PutId(riff, "RIFF");
    // The RIFF size counts the 'AVI ' id plus the three pieces, each of which already includes its
    // own header.
    Put32(riff, uint32_t(4 + hdrl.size() + movi.size() + idx1.size()));
    PutId(riff, "AVI ");

    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves any earlier file at that path unchanged.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path));
    out.write(riff);
    out.write(hdrl);
    out.write(movi);
    out.write(idx1);
    if (!out.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool DVType1Writer::Convert(const QString& rawDvPath, const QString& aviPath, QString* error)
{
    // ReadFrames also returns empty when the file cannot be opened or its first header is not
    // recognised, so all these cases share one message and Write is never reached.
    const QList<QByteArray> frames = ReadFrames(rawDvPath);
    if (frames.isEmpty()) {
        if (error)
            *error = QStringLiteral("no DV frame in %1").arg(rawDvPath);
        return false;
    }
    return Write(aviPath, frames, error);
}
