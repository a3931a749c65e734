/*
 * Holds the whole ini file in memory as a list of lines and edits that list in place; the disk is
 * touched only by Save, which the destructor and Flush call. The constructor loads and decodes the
 * file, then opens the root section. OpenPath sets header_ to the index of the current section's
 * header line, and every read, write, listing and deletion works between that index and BodyEnd.
 * Because header_ is an index into lines_, insertions and removals must stay after it, which
 * WriteString and DeleteValue do by touching only body lines.
 */
#include "prefs/IniPreferencesMan.h"

#include "platform/RegFile.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

namespace {

// True for a CR or LF anywhere: either would split one stored line into two when the file is read
// back.
bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

}  // namespace

TIniPreferencesMan::TIniPreferencesMan(const QString& filePath, bool create) : file_(filePath)
{
    // file_ keeps the path for Save; this local QFile is only used to read.
    QFile file(filePath);
    // A file that is there but cannot be read whole is never replaced: a cut
    // content written back would lose its end.
    if (file.exists() && file.size() <= MaxFileSize && file.open(QIODevice::ReadOnly)) {
        // read(MaxFileSize) asks for no more than the limit checked above, so the whole file comes
        // in.
        lines_ = SplitTextLines(DecodeTextBytes(file.read(MaxFileSize)));
    } else {
        // A missing file is not unreadable, so Save will create it; an existing file that is too
        // large or fails to open sets the flag that makes Save refuse.
        unreadable_ = file.exists();
        // With the root header at index 0, opening the root finds it instead of appending another
        // one.
        lines_ = QStringList{QStringLiteral("[]")};
    }
    // Clearing path_ first makes SubPath of the empty name the empty root path, so the header "[]"
    // is opened.
    path_.clear();
    OpenSection(QString(), create);
}

// The result of Save is not used here.
TIniPreferencesMan::~TIniPreferencesMan() { Save(); }

QByteArray TIniPreferencesMan::Encode(const QStringList& lines)
{
    // One unit for the byte-order mark plus each line's units and two for CR LF, two bytes per
    // unit: lines "[]" and "a=1" give 1 + 4 + 5 = 10 units, 20 bytes.
    qsizetype units = 1;
    for (const QString& line : lines)
        units += line.size() + 2;
    QByteArray out;
    out.reserve(2 * units);
    // Low byte first makes the output little-endian; the mark 0xFEFF becomes the bytes FF FE.
    auto put = [&out](char16_t u) {
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    };
    put(0xFEFF);
    for (const QString& line : lines) {
        for (QChar c : line)
            put(c.unicode());
        // Every line, the last one included, ends with CR LF.
        put(u'\r');
        put(u'\n');
    }
    return out;
}

bool TIniPreferencesMan::Save(const TBeforeCommit& beforeCommit)
{
    // An existing file that could not be loaded is left alone, since writing lines_ would replace
    // its content with "[]" and any edits.
    if (unreadable_)
        return false;
    // QSaveFile writes into a temporary file and replaces file_ only on commit, so any failure
    // before that keeps the old file whole.
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Encode(lines_);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    // Runs after the data is fully written but before the replacement, so it can still veto it.
    if (beforeCommit && !beforeCommit()) {
        file.cancelWriting();
        file.commit();  // discards the temporary file
        return false;
    }
    // commit's result tells whether the replacement happened.
    return file.commit();
}

bool TIniPreferencesMan::IsHeader(const QString& line)
{
    // Only the first and last characters decide: "[a\b]" and "[]" are headers, "[a] " with a
    // trailing space is not.
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

// Always succeeds: opens the first header matching `path` regardless of case, or appends a new
// header whose body starts empty at the end of the file.
bool TIniPreferencesMan::OpenPath(const QString& path)
{
    path_ = path;
    const QString header = QLatin1Char('[') + path + QLatin1Char(']');
    header_ = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // The first match wins, so a duplicate header further down is never opened.
        if (lines_[i].compare(header, Qt::CaseInsensitive) == 0) {
            header_ = i;
            break;
        }
    }
    if (header_ < 0) {
        // A blank line separates the appended header from the section before it.
        lines_.append(QString());
        lines_.append(header);
        header_ = lines_.size() - 1;
    }
    return true;
}

bool TIniPreferencesMan::OpenSection(const QString& name, bool /*create*/)
{
    if (HasLineBreak(name))
        return false;
    // `create` is not used: OpenPath adds any missing header.
    return OpenPath(SubPath(name));
}

// At the root, and at a one-level path such as "a", ParentPath is empty, so the root section is
// reopened.
bool TIniPreferencesMan::CloseSection() { return OpenPath(ParentPath()); }

// The index just past the current body: the first empty line, next header or end of lines_ after
// header_. Lines "[]", "a=1", "", "[x]" with header_ 0 give 2, so body lines after a blank line
// are not seen.
qsizetype TIniPreferencesMan::BodyEnd() const
{
    qsizetype i = header_ + 1;
    while (i < lines_.size() && !lines_[i].isEmpty() && !IsHeader(lines_[i]))
        ++i;
    return i;
}

qsizetype TIniPreferencesMan::FindValueLine(const QString& name) const
{
    if (header_ < 0)
        return -1;
    const qsizetype end = BodyEnd();
    for (qsizetype i = header_ + 1; i < end; ++i) {
        const QString& line = lines_[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the text before the first "=" is compared, so "A" matches "a=1" but not "ab=1";
        // body lines without "=" are skipped.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TIniPreferencesMan::ListValues(QStringList& list)
{
    if (header_ < 0)
        return false;
    const qsizetype end = BodyEnd();
    for (qsizetype i = header_ + 1; i < end; ++i) {
        const qsizetype eq = lines_[i].indexOf(QLatin1Char('='));
        if (eq >= 0)
            list.append(lines_[i].left(eq));
    }
    return true;
}

bool TIniPreferencesMan::ListSections(QStringList& list)
{
    const QString prefix = path_ + QLatin1Char('\\');
    // Scans every header in the file and keeps what follows the current path and "\": with path_
    // "a", "[a\b\c]" yields "b\c", so deeper levels are listed along with children.
    for (const QString& line : lines_) {
        if (!IsHeader(line))
            continue;
        const QStringView inner = QStringView(line).mid(1, line.size() - 2);
        if (inner.startsWith(prefix, Qt::CaseInsensitive))
            list.append(inner.mid(prefix.size()).toString());
    }
    return true;
}

bool TIniPreferencesMan::WriteString(const QString& name, const QString& value)
{
    if (header_ < 0 || HasLineBreak(name) || HasLineBreak(value) ||
        name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('[')))
        return false;
    const QString line = name + QLatin1Char('=') + value;
    // An existing line with a matching name is replaced where it stands; a new name goes at the
    // body end, before any blank line or next header, so it stays in this section.
    const qsizetype at = FindValueLine(name);
    if (at >= 0)
        lines_[at] = line;
    else
        lines_.insert(BodyEnd(), line);
    return true;
}

bool TIniPreferencesMan::ReadString(const QString& name, QString& value)
{
    const qsizetype at = FindValueLine(name);
    if (at < 0)
        return false;
    const QString& line = lines_[at];
    // The value is everything after the first "=", so "k=a=b" reads "a=b".
    value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    return true;
}

bool TIniPreferencesMan::DeleteValue(const QString& name)
{
    const qsizetype at = FindValueLine(name);
    if (at < 0)
        return false;
    // Only the first matching line goes; it lies after header_, so header_ stays valid.
    lines_.removeAt(at);
    return true;
}

bool TIniPreferencesMan::WriteBool(const QString& name, bool value)
{
    return WriteString(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TIniPreferencesMan::ReadBool(const QString& name, bool& value)
{
    QString text;
    if (!ReadString(name, text))
        return false;
    // Case matters: "true" fails and leaves `value` unchanged.
    if (text == QLatin1String("True"))
        value = true;
    else if (text == QLatin1String("False"))
        value = false;
    else
        return false;
    return true;
}

bool TIniPreferencesMan::WriteInteger(const QString& name, int value)
{
    return WriteString(name, QString::number(value));
}

bool TIniPreferencesMan::ReadInteger(const QString& name, int& value)
{
    QString text;
    if (!ReadString(name, text))
        return false;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // Unlike ReadBool, text that does not parse still succeeds, as 0; "12a" or a number beyond the
    // int range reads 0.
    value = ok ? v : 0;
    return true;
}

bool TIniPreferencesMan::WriteFloat(const QString& name, double value)
{
    QLocale locale;
    // Group separators are left out so ParseDecimalText, which rejects them, can read the text
    // back; 1234.5 in a French locale is written "1234,5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return WriteString(name, locale.toString(value, 'g', 15));
}

bool TIniPreferencesMan::ReadFloat(const QString& name, double& value)
{
    QString text;
    if (!ReadString(name, text))
        return false;
    value = ParseDecimalText(text);
    return true;
}

double TIniPreferencesMan::ParseDecimalText(const QString& text)
{
    // Written with the writer's decimal separator and never with group
    // separators: a comma or a point, at most one of them, is the decimal
    // separator whatever the reader's locale.
    QString t = text.trimmed();
    // More than one comma or point in all means grouping or garbage: "1.234,5" reads 0.
    if (t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return 0.0;
    // "0,125" becomes "0.125", which the C locale reads as 0.125.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = c.toDouble(t, &ok);
    if (!ok) {
        // Locales whose digits or separator are neither of these.
        QLocale user;
        user.setNumberOptions(QLocale::RejectGroupSeparator);
        // The fallback parses the trimmed original text with the user locale's own digits and
        // separator.
        v = user.toDouble(text.trimmed(), &ok);
    }
    return ok ? v : 0.0;
}
