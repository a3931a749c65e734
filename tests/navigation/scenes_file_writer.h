#pragma once
// Writes scene files (".scn") for the tests: header and first scene, then the
// following records, with text fields in any of their length encodings. It
// also reports where the header and each record end, so that tests can cut a
// file at any length and know which scenes are complete.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace scenes_writer {

enum class TextKind {
    Short,         // L < 255, L bytes
    Long,          // FF, W high byte first (< FEFF), W bytes
    Wide,          // FF, FE FF, L2 < 255, 2 * L2 bytes
    WideAltMarker, // FF, FF FF, L2 < 255, 2 * L2 bytes
    WideLong,      // FF, FE FF, FF, W2 high byte first, 2 * W2 bytes
};

struct TextField {
    TextKind kind = TextKind::Short;
    uint32_t length = 0;  // bytes for narrow kinds, characters for wide ones
};

struct Record {
    int32_t startFrame = 0;
    int32_t secondValue = 0;
    uint8_t flagsA = 0;  // 0x80: an extra text field at the end
    uint8_t flagsB = 0;  // 0x40: four extra bytes before it
    TextField text;
    TextField extraText;
};

struct File {
    TextField headerText;    // after the first 24 bytes
    TextField firstText;     // before the first scene's numbers
    TextField firstTrailer;  // after the first scene's numbers
    Record first;
    std::vector<Record> records;
    std::optional<uint16_t> count;  // the count written; records.size() when unset
};

struct Written {
    QByteArray bytes;
    qsizetype headerEnd = 0;             // end of the header and first scene
    std::vector<qsizetype> recordEnds;   // end of each following record
};

inline void Filler(QByteArray& out, qsizetype n)
{
    // Bytes that would show as odd numbers and flags if read by mistake.
    for (qsizetype i = 0; i < n; ++i)
        out.append(char(0xE0 | (i & 0x0F)));
}

inline void Byte(QByteArray& out, uint8_t b)
{
    out.append(char(b));
}

inline void WordHighFirst(QByteArray& out, uint16_t w)
{
    Byte(out, uint8_t(w >> 8));
    Byte(out, uint8_t(w & 0xFF));
}

inline void WordLE(QByteArray& out, uint16_t w)
{
    Byte(out, uint8_t(w & 0xFF));
    Byte(out, uint8_t(w >> 8));
}

inline void Int32LE(QByteArray& out, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        Byte(out, uint8_t((u >> (8 * i)) & 0xFF));
}

inline void Text(QByteArray& out, const TextField& t)
{
    switch (t.kind) {
    case TextKind::Short:
        Byte(out, uint8_t(t.length));
        Filler(out, t.length);
        break;
    case TextKind::Long:
        Byte(out, 0xFF);
        WordHighFirst(out, uint16_t(t.length));
        Filler(out, t.length);
        break;
    case TextKind::Wide:
    case TextKind::WideAltMarker:
        Byte(out, 0xFF);
        WordHighFirst(out, t.kind == TextKind::Wide ? 0xFEFF : 0xFFFF);
        Byte(out, uint8_t(t.length));
        Filler(out, 2 * qsizetype(t.length));
        break;
    case TextKind::WideLong:
        Byte(out, 0xFF);
        WordHighFirst(out, 0xFEFF);
        Byte(out, 0xFF);
        WordHighFirst(out, uint16_t(t.length));
        Filler(out, 2 * qsizetype(t.length));
        break;
    }
}

inline Written Build(const File& f)
{
    Written w;
    QByteArray& out = w.bytes;
    Filler(out, 24);
    Text(out, f.headerText);
    Filler(out, 8);
    WordLE(out, f.count ? *f.count : uint16_t(f.records.size()));
    Filler(out, 11);
    Byte(out, f.first.flagsA);
    Byte(out, f.first.flagsB);
    Filler(out, 12);
    Text(out, f.firstText);
    Int32LE(out, f.first.startFrame);
    Int32LE(out, f.first.secondValue);
    Filler(out, 6);
    Text(out, f.firstTrailer);
    Filler(out, 8);
    Filler(out, 4);
    if (f.first.flagsB & 0x40)
        Filler(out, 4);
    if (f.first.flagsA & 0x80)
        Text(out, f.first.extraText);
    w.headerEnd = out.size();

    for (const Record& r : f.records) {
        Filler(out, 3);
        Byte(out, r.flagsA);
        Byte(out, r.flagsB);
        Filler(out, 3);
        Text(out, r.text);
        Int32LE(out, r.startFrame);
        Int32LE(out, r.secondValue);
        Filler(out, 6);
        Filler(out, 12);
        if (r.flagsB & 0x40)
            Filler(out, 4);
        if (r.flagsA & 0x80)
            Text(out, r.extraText);
        w.recordEnds.push_back(out.size());
    }
    return w;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace scenes_writer
