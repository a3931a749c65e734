#pragma once
// An X server of a test's own (Xvfb) on the first free display number from a
// given one, with what the display tests do on it: the environment that
// sends a program there, a screenshot of the whole screen (ffmpeg x11grab),
// and xdotool commands.
#include "support/EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The first of `programs` that is not on the PATH; empty when all are.
inline QString MissingProgram(std::initializer_list<const char*> programs)
{
    for (const char* program : programs)
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program);
    return QString();
}

class TXvfb {
public:
    // Tries the display numbers from `firstDisplay` on; a number another
    // run holds (socket or lock file) is skipped.
    TXvfb(QSize screen, int firstDisplay)
        : screen_(screen)
    {
        for (int n = firstDisplay; n < firstDisplay + 100 && !running_; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
            if (StaleLock(lock)) {
                // Left by a server that was killed: its number is free again.
                QFile::remove(lock);
                QFile::remove(socket);
            }
            if (QFile::exists(socket) || QFile::exists(lock))
                continue;
            display_ = QStringLiteral(":%1").arg(n);
            server_.start(QStringLiteral("Xvfb"), {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!server_.waitForStarted(5000))
                return;
            // Another run may have taken the number meanwhile: then the server ends.
            running_ = WaitUntil([&] { return QFile::exists(socket) || server_.state() != QProcess::Running; },
                                 kEventWaitMs)
                       && server_.state() == QProcess::Running;
            if (!running_ && server_.state() != QProcess::NotRunning) {
                // Not up in time: this server goes before the next number is tried.
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    ~TXvfb()
    {
        // Asked to end, the server removes its socket and lock file; killed,
        // it would leave them and use the number up for later runs.
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    bool Running() const { return running_; }
    const QString& Display() const { return display_; }
    QString Failure() const
    {
        return server_.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(server_.readAllStandardError());
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // The whole screen, or a null image.
    QImage Shot(const QString& path) const
    {
        QProcess grab;
        grab.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                    QStringLiteral("%1x%2").arg(screen_.width()).arg(screen_.height()), QStringLiteral("-i"),
                    display_, QStringLiteral("-frames:v"), QStringLiteral("1"), path});
        if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
            return QImage();
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Runs xdotool with `args` on this display; true when it succeeded.
    bool XDoTool(const QStringList& args, QByteArray* out = nullptr) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(QStringLiteral("xdotool"), args);
        if (!tool.waitForFinished(30000))
            return false;
        if (out)
            *out = tool.readAllStandardOutput();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private:
    // A lock file naming a process that no longer runs.
    static bool StaleLock(const QString& path)
    {
        QFile lock(path);
        if (!lock.open(QIODevice::ReadOnly))
            return false;
        bool ok = false;
        const qint64 pid = lock.readAll().trimmed().toLongLong(&ok);
        return ok && pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    }

    QSize screen_;
    mutable QProcess server_;
    QString display_;
    bool running_ = false;
};
