#pragma once
// Cutting texts without splitting a character.
#include <QString>

// `text` cut to at most `count` UTF-16 units, never inside a surrogate pair.
inline QString HeadOfText(const QString& text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (count >= text.size())
        return text;
    if (text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}
