/*
 * Locates the running program: Qt's application path when an application object exists and gives
 * one, else the resolved /proc/self/exe link; the folder falls back to the current directory and
 * always ends in '/'.
 */
#include "platform/ExePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ExeFilePath()
{
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty())
            return path;
    }
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath() : QString();
}

QString ExeFolderPath()
{
    const QString exe = ExeFilePath();
    QString folder = exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
