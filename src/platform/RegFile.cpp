/*
 * Parses ".reg" text and the "reg" tool's command line and applies them to a TUserStore.
 * RegImportFile reads the file up to kMaxRegFileSize and decodes it with DecodeTextBytes.
 * RegImportText then splits and joins the lines and checks the header. It walks key lines through
 * RegKeyBelowCurrentUser and CreateKey or DeleteTree, and value lines through ParseValueLine,
 * which turns them into a type and raw bytes for SetValue or DeleteValue. RegImportText never
 * flushes; RegImportFile, RegDeleteKeyTree and RunRegCommand flush after they change the store.
 * RunRegCommand splits its parameters with SplitArguments and dispatches to import or one of the
 * delete forms.
 */
#include "platform/RegFile.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

// False when b is shorter than the mark, so short inputs are never indexed past their end.
bool StartsWith(const QByteArray& b, std::initializer_list<unsigned char> mark)
{
    if (b.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if (static_cast<unsigned char>(b[i++]) != c)
            return false;
    return true;
}

// A fresh decoder per call, so no decoding state carries over between inputs.
QString Decode(QStringConverter::Encoding enc, QByteArrayView bytes)
{
    QStringDecoder decoder(enc);
    return decoder.decode(bytes);
}

}  // namespace

// Empty lines between breaks are kept so that line numbers stay right. For example, "a\r\nb\n"
// gives "a","b", and "a\n\nb" gives "a","","b".
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // Consumes the LF of a CR LF pair so that the pair counts as one break, not two with
            // an empty line between.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A trailing break leaves start equal to n, so no empty final line is added.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

// Strips trailing whitespace only. It is used when a continued line is joined, so the blanks
// before the removed backslash vanish.
QString TrimRight(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    return s.left(end);
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<QString> ParseQuoted(const QString& s, qsizetype& pos)
{
    // On every failure path pos is left unchanged; it only moves past the closing quote on
    // success.
    if (pos >= s.size() || s[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size() &&
            (s[i + 1] == QLatin1Char('\\') || s[i + 1] == QLatin1Char('"'))) {
            out += s[++i];
        } else if (c == QLatin1Char('"')) {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;  // no closing quote
}

// Reads a comma-separated list of 1- or 2-digit hex bytes, e.g. " 41, 0 ,ff" gives 41 00 FF. A
// blank list gives an empty, valid value. An empty token, as in "01,,02" or a trailing comma,
// fails the whole list.
std::optional<QByteArray> ParseHexBytes(const QString& list)
{
    QByteArray out;
    const QString trimmed = list.trimmed();
    if (trimmed.isEmpty())
        return out;
    for (const QString& token : trimmed.split(QLatin1Char(','))) {
        const QString t = token.trimmed();
        // At most two digits keeps v within 0..0xFF, so char(v) loses nothing.
        if (t.isEmpty() || t.size() > 2)
            return std::nullopt;
        bool ok = false;
        const uint v = t.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out.append(char(v));
    }
    return out;
}

// Name stays empty for the "@" default value. When Delete is set, Type and Data are not used.
struct ParsedValue {
    QString Name;
    bool Delete = false;
    uint32_t Type = REG_NONE;
    QByteArray Data;
};

// Writes each UTF-16 code unit low byte first, then a two-byte zero terminator; e.g. "Hi" gives 48
// 00 69 00 00 00.
QByteArray Utf16WithTerminator(const QString& text)
{
    QByteArray data;
    data.reserve(2 * text.size() + 2);
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    data.append('\0');
    data.append('\0');
    return data;
}

// A line is "@" or a quoted name, optional blanks, "=", then one data form chosen by its prefix:
// "-", quoted text, "dword:" or "hex". Anything else fails.
std::optional<ParsedValue> ParseValueLine(const QString& line)
{
    ParsedValue v;
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        auto name = ParseQuoted(line, pos);
        if (!name)
            return std::nullopt;
        v.Name = *name;
    }
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return std::nullopt;
    ++pos;
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    const QString rest = line.mid(pos);
    // "-" alone, blanks allowed around it, means deletion, and is tested before the other forms.
    if (rest.trimmed() == QLatin1String("-")) {
        v.Delete = true;
        return v;
    }
    if (rest.startsWith(QLatin1Char('"'))) {
        qsizetype p = 0;
        auto text = ParseQuoted(rest, p);
        // Anything but blanks after the closing quote rejects the line.
        if (!text || !rest.mid(p).trimmed().isEmpty())
            return std::nullopt;
        v.Type = REG_SZ;
        v.Data = Utf16WithTerminator(*text);
        return v;
    }
    // Up to 8 hex digits keeps the value within 32 bits; it is stored low byte first, so
    // dword:0000001f gives 1f 00 00 00.
    if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = rest.mid(6).trimmed();
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        v.Type = REG_DWORD;
        v.Data = QByteArray(4, '\0');
        for (int i = 0; i < 4; ++i)
            v.Data[i] = char((value >> (8 * i)) & 0xFF);
        return v;
    }
    // "hex:" gives REG_BINARY, and "hex(N):" takes N as a hex type code; e.g. hex(7):41,00,00,00
    // gives type 7 with those four bytes.
    if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        qsizetype p = 3;
        uint32_t type = REG_BINARY;
        if (p < rest.size() && rest[p] == QLatin1Char('(')) {
            const qsizetype close = rest.indexOf(QLatin1Char(')'), p);
            if (close < 0)
                return std::nullopt;
            bool ok = false;
            const QString digits = rest.mid(p + 1, close - p - 1).trimmed();
            type = digits.toUInt(&ok, 16);
            // Empty parentheses fail here, because toUInt on an empty text sets ok to false.
            if (!ok || digits.size() > 8)
                return std::nullopt;
            p = close + 1;
        }
        if (p >= rest.size() || rest[p] != QLatin1Char(':'))
            return std::nullopt;
        auto bytes = ParseHexBytes(rest.mid(p + 1));
        if (!bytes)
            return std::nullopt;
        v.Type = type;
        v.Data = *bytes;
        return v;
    }
    return std::nullopt;
}

// Splits a command line into arguments; double quotes group blanks.
QStringList SplitArguments(const QString& line)
{
    QStringList args;
    QString current;
    bool quoted = false, any = false;
    for (QChar c : line) {
        // A quote only toggles grouping and is dropped. It marks the argument as present, so ""
        // yields an empty argument and a"b c"d yields "ab cd".
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                args.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args.append(current);
    return args;
}

}  // namespace

QString DecodeTextBytes(const QByteArray& bytes)
{
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    // The UTF-32 LE mark FF FE 00 00 is tested before the UTF-16 LE mark FF FE, which it begins
    // with.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}))
        return Decode(QStringConverter::Utf32LE, QByteArrayView(bytes).sliced(4));
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF}))
        return Decode(QStringConverter::Utf32BE, QByteArrayView(bytes).sliced(4));
    if (StartsWith(bytes, {0xFF, 0xFE}))
        return Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (StartsWith(bytes, {0xFE, 0xFF}))
        return Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    // Stateless treats the buffer as complete input. Any invalid sequence sets hasError, and the
    // bytes are then read as Latin-1, which maps every byte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The root must be followed by the end of the text or a backslash, so "HKCUX\A" is rejected. The
// rest, e.g. "\Software\App", goes through TUserStore::SplitPath and is rejoined with single
// backslashes.
bool RegKeyBelowCurrentUser(const QString& fullKey, QString& keyPath)
{
    const QString key = fullKey.trimmed();
    for (const QLatin1String root : {QLatin1String("HKEY_CURRENT_USER"), QLatin1String("HKCU")}) {
        if (key.startsWith(root, Qt::CaseInsensitive) &&
            (key.size() == root.size() || key[root.size()] == QLatin1Char('\\'))) {
            keyPath = TUserStore::SplitPath(key.mid(root.size())).join(QLatin1Char('\\'));
            return true;
        }
    }
    return false;
}

TRegImportResult RegImportText(TUserStore& store, const QString& text)
{
    TRegImportResult result;
    const QStringList raw = SplitTextLines(text);

    // Join continued lines, remembering where each logical line began.
    QList<std::pair<int, QString>> lines;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const int number = int(i + 1);
        QString line = raw[i].trimmed();
        while (!line.startsWith(QLatin1Char(';')) && line.endsWith(QLatin1Char('\\')) &&
               i + 1 < raw.size()) {
            line.chop(1);
            line = TrimRight(line) + raw[++i].trimmed();
        }
        lines.append({number, line});
    }

    // The header must be the first non-empty line and match exactly after trimming, case included.
    qsizetype first = 0;
    while (first < lines.size() && lines[first].second.isEmpty())
        ++first;
    if (first >= lines.size() ||
        (lines[first].second != QLatin1String("Windows Registry Editor Version 5.00") &&
         lines[first].second != QLatin1String("REGEDIT4"))) {
        result.Error = QStringLiteral("not a registry file: the header line is missing");
        return result;
    }
    // From here on, malformed lines only add to SkippedLines; Ok stays true.
    result.Ok = true;

    std::optional<QString> current;  // the open key, none when unusable
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const auto& [number, line] = lines[i];
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any key line first closes the open key. Values after a malformed, deleted or
            // foreign-root key are then skipped rather than written into the earlier key.
            current.reset();
            if (!line.endsWith(QLatin1Char(']'))) {
                result.SkippedLines.append(number);
                continue;
            }
            QString inner = line.mid(1, line.size() - 2).trimmed();
            const bool remove = inner.startsWith(QLatin1Char('-'));
            if (remove)
                inner = inner.mid(1);
            QString path;
            if (!RegKeyBelowCurrentUser(inner, path)) {
                result.SkippedLines.append(number);
                continue;
            }
            if (remove) {
                // The root itself (empty path) is never deleted and is reported. A failed
                // DeleteTree on a named key is neither counted nor reported.
                if (!path.isEmpty() && store.DeleteTree(path))
                    ++result.KeysDeleted;
                else if (path.isEmpty())
                    result.SkippedLines.append(number);
                // Deleting a key that is not there is no failure.
                continue;
            }
            if (store.CreateKey(path)) {
                current = path;
                ++result.KeysCreated;
            } else {
                result.SkippedLines.append(number);
            }
            continue;
        }
        auto value = ParseValueLine(line);
        // Value lines before any key, or after an unusable key line, are skipped.
        if (!value || !current) {
            result.SkippedLines.append(number);
            continue;
        }
        // A failed value deletion is not reported, in line with deleting a missing key.
        if (value->Delete) {
            if (store.DeleteValue(*current, value->Name))
                ++result.ValuesDeleted;
        } else if (store.SetValue(*current, value->Name, value->Type, value->Data)) {
            ++result.ValuesSet;
        } else {
            result.SkippedLines.append(number);
        }
    }
    return result;
}

TRegImportResult RegImportFile(TUserStore& store, const QString& path)
{
    TRegImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("cannot read %1").arg(path);
        return result;
    }
    // The read is also capped, so a file that grows after the size check still yields at most
    // kMaxRegFileSize bytes.
    if (file.size() > kMaxRegFileSize) {
        result.Error = QStringLiteral("%1 is too large").arg(path);
        return result;
    }
    const QByteArray bytes = file.read(kMaxRegFileSize);
    result = RegImportText(store, DecodeTextBytes(bytes));
    // Flushes only when the header was recognised. A failed flush turns Ok false even though the
    // lines were applied to the store in memory.
    if (result.Ok && !store.Flush()) {
        result.Ok = false;
        result.Error = QStringLiteral("cannot save the store %1").arg(store.FilePath());
    }
    return result;
}

// Refuses an empty path, i.e. the root itself, and flushes only after a successful deletion.
bool RegDeleteKeyTree(TUserStore& store, const QString& fullKey)
{
    QString path;
    if (!RegKeyBelowCurrentUser(fullKey, path) || path.isEmpty())
        return false;
    if (!store.DeleteTree(path))
        return false;
    return store.Flush();
}

bool RunRegCommand(TUserStore& store, const QString& parameters)
{
    const QStringList args = SplitArguments(parameters);
    if (args.isEmpty())
        return false;
    const QString verb = args[0].toLower();
    // Import takes exactly one file argument. It succeeds whenever the header was recognised and
    // the store saved, even if lines were skipped.
    if (verb == QLatin1String("import"))
        return args.size() == 2 && RegImportFile(store, args[1]).Ok;
    if (verb != QLatin1String("delete") || args.size() < 2)
        return false;

    // "/f" is accepted anywhere and ignored. At most one of "/v NAME", "/ve" and "/va" may appear;
    // a second selector, an unknown option or "/v" without a name fails. For example, "delete
    // HKCU\A /v x /f" deletes value x.
    enum { Tree, OneValue, DefaultValue, AllValues } what = Tree;
    QString valueName;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString opt = args[i].toLower();
        if (opt == QLatin1String("/f"))
            continue;
        if (what != Tree)
            return false;
        if (opt == QLatin1String("/v") && i + 1 < args.size()) {
            what = OneValue;
            valueName = args[++i];
        } else if (opt == QLatin1String("/ve")) {
            what = DefaultValue;
        } else if (opt == QLatin1String("/va")) {
            what = AllValues;
        } else {
            return false;
        }
    }
    if (what == Tree)
        return RegDeleteKeyTree(store, args[1]);

    QString path;
    // Value deletions need the key to exist. The verb and options are lowercased, but the value
    // name is used as typed.
    if (!RegKeyBelowCurrentUser(args[1], path) || !store.KeyExists(path))
        return false;
    bool ok = true;
    if (what == OneValue) {
        ok = store.DeleteValue(path, valueName);
    } else if (what == DefaultValue) {
        ok = store.DeleteValue(path, QString());
    } else {
        QStringList names;
        store.ValueNames(path, names);
        for (const QString& name : names)
            store.DeleteValue(path, name);
    }
    return ok && store.Flush();
}

bool RunRegCommand(const QString& parameters)
{
    return RunRegCommand(*TUserStore::Default(), parameters);
}
