#pragma once
// The built program run in a test's own X server as a person unpacks it: a
// copy in a folder of its own beside an empty Framelift.ini (portable
// preferences), with its own configuration folder and silent sound.
#include "app_support.h"
#include "support/XDisplay.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifndef FRAMELIFT_BIN
#error "FRAMELIFT_BIN must name the built program"
#endif

class TProgramOnX {
public:
    explicit TProgramOnX(const TXvfb& x) : x_(x) {}
    ~TProgramOnX()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    TProgramOnX(const TProgramOnX&) = delete;
    TProgramOnX& operator=(const TProgramOnX&) = delete;

    // A path in the program's folder.
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Copies the program into its folder and starts it with `args`.
    bool Start(const QStringList& args)
    {
        const QString exe = Path(QStringLiteral("framelift"));
        if (!dir_.isValid() || !QFile::copy(QStringLiteral(FRAMELIFT_BIN), exe)
            || !QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner)
            || !WriteFileBytes(Path(QStringLiteral("Framelift.ini")), QByteArray()))
            return false;
        QProcessEnvironment env = x_.Environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        env.insert(QStringLiteral("FRAMELIFT_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir_.path());
        process_.start(exe, args);
        return process_.waitForStarted(10000);
    }

    // The first shown window whose name matches `pattern`, once one is
    // shown; empty when none comes.
    QString WaitForWindow(const QString& pattern) const
    {
        QByteArray ids;
        if (!x_.XDoTool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), pattern},
                        &ids))
            return QString();
        return QString::fromLatin1(ids.split('\n').first());
    }

    // Alt+F4 in `window`, the ordinary way out; true when the program then
    // ended by itself (it is killed otherwise).
    bool CloseWithAltF4(const QString& window)
    {
        x_.XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                    QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
        if (process_.waitForFinished(15000))
            return true;
        process_.kill();
        process_.waitForFinished(5000);
        return false;
    }

private:
    const TXvfb& x_;
    QTemporaryDir dir_;
    QProcess process_;
};
