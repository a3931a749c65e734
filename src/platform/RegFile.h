#pragma once
// Registry files (".reg") and the "reg" tool's delete and import commands,
// carried out on the per-user store (platform/UserStore.h).
//
// Accepted ".reg" text: the header line "Windows Registry Editor Version 5.00"
// (or "REGEDIT4"), in UTF-16 with a byte-order mark or 8-bit text; then
//   [HKEY_CURRENT_USER\Key\Sub]      opens the key, creating it
//   [-HKEY_CURRENT_USER\Key\Sub]     deletes the key with all its sub-keys
//   "name"="text"                    REG_SZ (\\ and \" are escapes)
//   "name"=dword:0000001f            REG_DWORD
//   "name"=hex:01,02,...             REG_BINARY
//   "name"=hex(7):41,00,00,00        raw bytes of the given type
//   "name"=-                         deletes the value
//   @=...                            the key's default (unnamed) value
//   ; comment
// A line ending with "\" continues on the next line. "HKCU" stands for
// "HKEY_CURRENT_USER". Other roots cannot be written and their keys and values
// are skipped; a malformed line is skipped and reported, never fatal.
#include "platform/UserStore.h"

#include <QList>
#include <QString>

// Decodes a text file by its byte-order mark (UTF-32 LE/BE, UTF-16 LE/BE,
// UTF-8; the mark is dropped); without a mark, UTF-8 when the bytes are valid
// UTF-8, else 8-bit Latin-1.
QString DecodeTextBytes(const QByteArray& bytes);
// Splits a text at CR LF, LF or CR; a final line break adds no empty line.
QStringList SplitTextLines(const QString& text);

struct TRegImportResult {
    bool Ok = false;           // the text was read and its header recognised
    QString Error;             // why it was refused when !Ok
    int KeysCreated = 0;       // key lines carried out (opened or created)
    int KeysDeleted = 0;       // deletion lines that removed a key
    int ValuesSet = 0;
    int ValuesDeleted = 0;
    QList<int> SkippedLines;   // 1-based numbers of the lines not carried out
};

// Largest ".reg" file that is imported.
constexpr qint64 kMaxRegFileSize = 64 * 1024 * 1024;

// Carries out the lines of a ".reg" text on `store` (not flushed).
TRegImportResult RegImportText(TUserStore& store, const QString& text);
// Reads, decodes and imports a ".reg" file, then flushes the store.
TRegImportResult RegImportFile(TUserStore& store, const QString& path);

// The key path below the current user's root for "HKEY_CURRENT_USER\..." or
// "HKCU\..." (case-insensitive); false for any other root.
bool RegKeyBelowCurrentUser(const QString& fullKey, QString& keyPath);

// "reg delete KEY /F": deletes the key and its whole sub-tree, then flushes.
// False when the key is missing, is the root or is below another root.
bool RegDeleteKeyTree(TUserStore& store, const QString& fullKey);

// The "reg" tool's command line, in process: "delete KEY [/v NAME | /ve |
// /va] [/f]" and "import FILE" (arguments may be enclosed in double quotes).
// True when the command was understood and carried out (for import: the file
// was read and recognised, even if some of its lines were skipped).
bool RunRegCommand(TUserStore& store, const QString& parameters);
// The same on TUserStore::Default().
bool RunRegCommand(const QString& parameters);
