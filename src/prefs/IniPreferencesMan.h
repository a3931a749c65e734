#pragma once
// Preference store in an ini file.
//
// The file is a list of lines. A header line starts with "[" and ends with
// "]"; the text between is the section path, levels separated by "\"; the
// root header is "[]". A section's body runs from its header to the next
// header or the next empty line. Body lines are name "=" value, split at the
// first "="; names and headers match without regard to case.
//
// Loading accepts UTF-32/UTF-16 (LE or BE) and UTF-8 with a byte-order mark,
// UTF-8 without one, and otherwise 8-bit Latin-1. Saving writes UTF-16LE with
// a byte-order mark, every line followed by CR LF, atomically: the previous
// file stays whole until the new one replaces it.
#include "platform/UserStore.h"
#include "prefs/PreferencesMan.h"

class TIniPreferencesMan : public TPreferencesMan {
public:
    // Loads `filePath` when it exists (else starts with the single line "[]")
    // and opens the root section.
    TIniPreferencesMan(const QString& filePath, bool create);
    // Saves the file (whether or not anything changed).
    ~TIniPreferencesMan() override;

    bool ListValues(QStringList& list) override;
    bool ListSections(QStringList& list) override;
    // Finds the header of the new path; when missing, appends an empty line
    // and the header (even when `create` is false). Fails only for a name
    // holding a line break.
    bool OpenSection(const QString& name, bool create) override;
    bool CloseSection() override;
    // Fails for a name holding "=" or a line break or starting with "[", and
    // for a value holding a line break: such lines would not read back.
    bool WriteString(const QString& name, const QString& value) override;
    bool ReadString(const QString& name, QString& value) override;
    bool DeleteValue(const QString& name) override;
    // "True" / "False"; reading accepts exactly these two texts.
    bool WriteBool(const QString& name, bool value) override;
    bool ReadBool(const QString& name, bool& value) override;
    // Decimal; a text that is no decimal integer reads as 0.
    bool WriteInteger(const QString& name, int value) override;
    bool ReadInteger(const QString& name, int& value) override;
    // Written in the locale's general form (up to 15 significant digits, the
    // locale's decimal separator); read with a decimal comma or point, so a
    // file moved between locales keeps its numbers. Unreadable text reads as 0.
    bool WriteFloat(const QString& name, double value) override;
    bool ReadFloat(const QString& name, double& value) override;
    bool Flush() override { return Save(); }

    // Writes the lines to the file. `beforeCommit` runs once the new content
    // is complete in a temporary file; returning false abandons the save and
    // leaves the previous file as it was. A file that existed but could not be
    // read is never overwritten (false).
    bool Save(const TBeforeCommit& beforeCommit = {});

    QString FilePath() const { return file_; }
    const QStringList& Lines() const { return lines_; }
    // The file bytes for `lines`: UTF-16LE, byte-order mark, CR LF.
    static QByteArray Encode(const QStringList& lines);
    // The number a float line holds ("0,125" and "0.125" alike), 0 when the
    // text is no plain decimal number (group separators included).
    static double ParseDecimalText(const QString& text);

    // Largest file that is read; a larger one is left alone and never saved over.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

private:
    bool OpenPath(const QString& path);
    static bool IsHeader(const QString& line);
    qsizetype BodyEnd() const;
    qsizetype FindValueLine(const QString& name) const;

    QStringList lines_;
    qsizetype header_ = -1;
    QString file_;
    bool unreadable_ = false;
};
