#pragma once
// A private configuration folder per test, and the files the tests read,
// write and break: raw bytes, ini files as the program writes them (UTF-16LE
// with its byte-order mark, CR LF) and a child process killed in the middle
// of a save.
#include "platform/UserStore.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

// Points XDG_CONFIG_HOME at a fresh folder for the lifetime of the object, so
// that every test starts with an empty per-user store.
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
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Drops the store instance of the current configuration folder and loads its
// file again, as a new process would.
inline std::shared_ptr<TUserStore> ReloadedDefaultStore()
{
    TUserStore::Unload(TUserStore::DefaultPath());
    return TUserStore::Default();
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

// The bytes of `text` in UTF-16LE, preceded by the byte-order mark.
inline QByteArray Utf16LeWithBom(const QString& text)
{
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return enc.encode(text);
}

// The ini file bytes for `lines`: each line followed by CR LF.
inline QByteArray IniBytes(const QStringList& lines)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return Utf16LeWithBom(text);
}

inline void KillSelf() { ::kill(::getpid(), SIGKILL); }

// Runs `body` in a forked child; true when the child died by SIGKILL (the
// body reached KillSelf()).
inline bool DiesByKill(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);  // the body did not reach the kill
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
