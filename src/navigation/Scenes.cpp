/*
 * Parses a binary scene file into a TScenesList and answers the previous-scene and next-scene
 * look-ups that navigation uses. A private reader tracks its own offset against the file size
 * taken when it was made, and it refuses any read or skip that would pass the end. ReadHeader and
 * ReadRecord chain its calls with &&, so the first field that cannot be read stops the parse.
 * LoadScenes reads the header, which holds the record count and the first scene, and then up to
 * that many records. The look-ups scan the list as it stands, forward or backward, and never sort
 * it.
 */
#include "navigation/Scenes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Sequential reader that never goes past the end of the file: every read and
// every skip first checks that the bytes are there.
class TSceneFileReader {
public:
    // The size is taken once here. Skip only moves FPos, and Read seeks the file to FPos when the
    // two differ.
    explicit TSceneFileReader(QFile& file) : FFile(file), FSize(file.size()) {}

    bool Skip(qint64 n)
    {
        // Rejects negative counts and any count beyond the remaining bytes without moving: with
        // FSize 100 and FPos 90, Skip(20) fails and FPos stays 90.
        if (n < 0 || n > FSize - FPos)
            return false;
        FPos += n;
        return true;
    }

    bool ReadByte(uint8_t& value) { return Read(&value, 1); }

    bool ReadWordHighFirst(uint16_t& value)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        // Bytes 01 02 give 0x0102 = 258 here, while ReadWordLE below gives 0x0201 = 513 for the
        // same bytes.
        value = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }

    bool ReadWordLE(uint16_t& value)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }

    bool ReadInt32LE(int32_t& value)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        // The bytes are assembled in unsigned arithmetic, so shifting the top byte by 24 cannot
        // overflow int; the cast back makes bytes FF FF FF FF read as -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8)
                                     | (static_cast<uint32_t>(b[2]) << 16)
                                     | (static_cast<uint32_t>(b[3]) << 24));
        return true;
    }

    // A length-prefixed text field, narrow or wide; its content is not used.
    bool SkipText()
    {
        uint8_t length;
        if (!ReadByte(length))
            return false;
        // Each escape value moves to a longer length field: 255, then a word of 0xFEFF or more,
        // then 255 again. Bytes 05 skip 5; FF 01 00 skip 256; FF FF FF 03 skip 3 two-byte units,
        // that is 6 bytes.
        if (length < 255)
            return Skip(length);
        uint16_t wordLength;
        if (!ReadWordHighFirst(wordLength))
            return false;
        if (wordLength < 0xFEFF)
            return Skip(wordLength);
        uint8_t wideLength;
        if (!ReadByte(wideLength))
            return false;
        if (wideLength < 255)
            return Skip(2 * qint64(wideLength));
        uint16_t wideWordLength;
        if (!ReadWordHighFirst(wideWordLength))
            return false;
        return Skip(2 * qint64(wideWordLength));
    }

private:
    bool Read(uint8_t* data, qint64 n)
    {
        if (n > FSize - FPos)
            return false;
        // Seeks only when a Skip has moved FPos away from the file's position. A short read fails
        // the call and leaves FPos unchanged.
        if (FFile.pos() != FPos && !FFile.seek(FPos))
            return false;
        if (FFile.read(reinterpret_cast<char*>(data), n) != n)
            return false;
        FPos += n;
        return true;
    }

    QFile& FFile;
    qint64 FSize;
    qint64 FPos = 0;
};

bool ReadHeader(TSceneFileReader& r, uint16_t& count, TScene& first)
{
    uint8_t flagsA, flagsB;
    // Only count and the first scene's two numbers are kept. The flag bytes decide two optional
    // trailing fields: bit 0x40 of the second adds four bytes and bit 0x80 of the first adds a
    // text field.
    return r.Skip(24) && r.SkipText() && r.Skip(8) && r.ReadWordLE(count) && r.Skip(11)
           && r.ReadByte(flagsA) && r.ReadByte(flagsB) && r.Skip(12) && r.SkipText()
           && r.ReadInt32LE(first.StartFrame) && r.ReadInt32LE(first.SecondValue) && r.Skip(6)
           && r.SkipText() && r.Skip(8) && r.Skip(4) && (!(flagsB & 0x40) || r.Skip(4))
           && (!(flagsA & 0x80) || r.SkipText());
}

bool ReadRecord(TSceneFileReader& r, TScene& scene)
{
    uint8_t flagsA, flagsB;
    // A record's trailing fields follow the same flag rules as the header's, using the flag bytes
    // read near the record's start.
    return r.Skip(3) && r.ReadByte(flagsA) && r.ReadByte(flagsB) && r.Skip(3) && r.SkipText()
           && r.ReadInt32LE(scene.StartFrame) && r.ReadInt32LE(scene.SecondValue) && r.Skip(6)
           && r.Skip(12) && (!(flagsB & 0x40) || r.Skip(4)) && (!(flagsA & 0x80) || r.SkipText());
}

}  // namespace

bool LoadScenes(TScenesList& list, const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TSceneFileReader reader(file);

    uint16_t count = 0;
    TScene first;
    first.FileName = path;
    // A header failure returns before Clear, so the caller's list keeps its old scenes.
    if (!ReadHeader(reader, count, first))
        return false;

    // From here on a failure keeps the first scene and every complete record before it. The record
    // that failed is not added. The int loop covers up to 65535 records.
    list.Clear();
    list.Add(first);
    for (int i = 0; i < count; ++i) {
        TScene scene;
        scene.FileName = path;
        if (!ReadRecord(reader, scene))
            return false;
        list.Add(std::move(scene));
    }
    return true;
}

int64_t PreviousSceneStart(const TScenesList& list, int64_t frame)
{
    const auto& items = list.Items();
    // Scans backwards, so the last-listed qualifying scene wins. That scene is the nearest earlier
    // one only when the file lists scenes in ascending order. For starts 0, 100, 250 and frame 250
    // it returns 100, so a position on a scene start goes to the scene before.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->StartFrame < 0 || it->StartFrame < frame)
            return std::max<int64_t>(it->StartFrame, 0);
    }
    return 0;
}

int64_t NextSceneStart(const TScenesList& list, int64_t frame, int64_t otherwise)
{
    for (const TScene& scene : list.Items()) {
        // For starts 0, 100, 250: frame 100 gives 250, and frame 250 or later gives `otherwise`.
        if (scene.StartFrame >= 0 && scene.StartFrame > frame)
            return scene.StartFrame;
    }
    return otherwise;
}

const TScene* SceneAt(const TScenesList& list, int index)
{
    if (index < 0 || index >= list.Count())
        return nullptr;
    return &list[index];
}
