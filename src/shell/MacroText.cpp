/*
 * Decodes macro bytes as UTF-8; when they are not valid UTF-8, it maps each byte to one character
 * through a Windows-1252 table instead. Encoding always writes UTF-8, with no byte-order mark
 * added.
 */
#include "shell/MacroText.h"

#include <QStringDecoder>

#include <array>

namespace {

// Windows-1252 where it differs from Latin-1: 0x80..0x9F (0 = unassigned,
// kept as the C1 control of the same value).
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

QString FromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only bytes 0x80 to 0x9F are looked up; a zero entry and every other byte keep the byte's
        // own value as the character.
        const char16_t mapped = b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : 0;
        text.append(QChar(mapped ? mapped : char16_t(b)));
    }
    return text;
}

}  // namespace

QString DecodeMacroText(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(body);
    // Stateless decoding of the whole body flags any invalid sequence; the fallback then rereads
    // the same bytes, already without their byte-order mark.
    if (!utf8.hasError())
        return text;
    return FromWindows1252(body);
}

QByteArray EncodeMacroText(const QString& text)
{
    return text.toUtf8();
}
