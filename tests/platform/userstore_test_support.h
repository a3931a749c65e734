#pragma once
// Helpers for the user store tests: a private configuration folder per test,
// file access and a child process that dies in the middle of a save.
#include "platform/UserStore.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Points XDG_CONFIG_HOME at a fresh folder for the lifetime of the object.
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

// Runs `body` in a forked child. The child is killed by SIGKILL when `body`
// reaches KillSelf(); returns true when it died that way.
inline void KillSelf() { ::kill(::getpid(), SIGKILL); }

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
