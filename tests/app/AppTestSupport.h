#pragma once
// Helpers for the application tests: a private configuration folder, the
// ini file read back as bytes and as sections, and bounded waits.
#include "platform/UserStore.h"
#include "support/EventLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

// Points XDG_CONFIG_HOME at a fresh folder for the lifetime of the object,
// so that every test starts with an empty per-user store.
class ScopedConfigHome {
public:
    ScopedConfigHome() : previous_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }
    ~ScopedConfigHome()
    {
        TUserStore::Unload(TUserStore::DefaultPath());
        qputenv("XDG_CONFIG_HOME", previous_);
    }
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Handles events until `done` holds or `ms` milliseconds have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = kEventWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

inline QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The ini file bytes for `lines`: UTF-16LE with its byte-order mark, each
// line followed by CR LF.
inline QByteArray IniBytes(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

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
