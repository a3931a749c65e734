#pragma once
// The text of a macro file. Macro files are UTF-8; a file that is not valid
// UTF-8 (written by an 8-bit editor) is read as Windows-1252. A leading
// byte-order mark is dropped. Files are always written as UTF-8.
#include <QByteArray>
#include <QString>

QString DecodeMacroText(const QByteArray& bytes);
QByteArray EncodeMacroText(const QString& text);
