#pragma once
// Helpers for the application tests: the ini file read back as sections.
#include "support/ConfigFolder.h"
#include "support/EventLoop.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>

// An ini file as written by the program, checked byte by byte on the way:
// the UTF-16LE byte-order mark first, then lines each ended by CR LF.
struct IniFile {
    bool HasBom = false;
    bool AllLinesEndWithCrLf = false;
    QStringList Lines;
    // Section header text (without brackets) -> its "name=value" lines in
    // file order. The root section is "".
    QMap<QString, QStringList> Sections;

    static IniFile Read(const QString& path)
    {
        IniFile ini;
        const QByteArray bytes = ReadFileBytes(path);
        ini.HasBom = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
        if (!ini.HasBom || (bytes.size() % 2) != 0)
            return ini;
        QStringDecoder dec(QStringConverter::Utf16LE);
        const QString text = dec.decode(bytes.mid(2));
        ini.AllLinesEndWithCrLf = text.endsWith(QStringLiteral("\r\n"));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (ini.AllLinesEndWithCrLf)
            lines.removeLast();
        for (const QString& l : lines) {
            if (l.contains(u'\r') || l.contains(u'\n'))
                ini.AllLinesEndWithCrLf = false;
        }
        ini.Lines = lines;
        QString current;
        bool inSection = false;
        for (const QString& l : lines) {
            if (l.startsWith(u'[') && l.endsWith(u']')) {
                current = l.mid(1, l.size() - 2);
                inSection = true;
                ini.Sections[current];
            } else if (l.isEmpty()) {
                inSection = false;
            } else if (inSection) {
                ini.Sections[current].append(l);
            }
        }
        return ini;
    }

    // The names of a section's entries, in file order.
    QStringList Names(const QString& section) const
    {
        QStringList names;
        for (const QString& l : Sections.value(section))
            names.append(l.section(u'=', 0, 0));
        return names;
    }
    // The value of `name` in `section`; `missing` when absent.
    QString Value(const QString& section, const QString& name,
                  const QString& missing = QStringLiteral("<missing>")) const
    {
        for (const QString& l : Sections.value(section)) {
            if (l.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
                return l.mid(l.indexOf(u'=') + 1);
        }
        return missing;
    }
};

// exiv2's value of `key` in `path`, or an empty text.
inline QString ExifValue(const QString& path, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-Pv"), QStringLiteral("-K"), key, path});
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
