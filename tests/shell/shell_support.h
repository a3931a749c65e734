#pragma once
// The file manager's tests: an owner that records the document events, real
// files in a temporary folder, and dialogs and questions answered by the
// test (an unexpected one fails the test instead of blocking on a modal
// window).
#include "prefs/BorvelPreferences.h"
#include "shell/FichierMan.h"
#include "support/ConfigFolder.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

// Records what the manager asks of the document, in order:
// "new", "open:<path>", "save:<path>", "close:<path>", "error:<path>",
// "ext:<extension>". Saving writes the file.
struct DocumentOwner {
    QStringList Log;
    bool OpenResult = true;
    // The extensions accepted; none: every one.
    std::optional<QStringList> Extensions;

    void Wire(TFichierMan& fm)
    {
        fm.OnNewFile = [this] { Log << QStringLiteral("new"); };
        fm.OnOpenFile = [this](const QString& p) {
            Log << QStringLiteral("open:") + p;
            return OpenResult;
        };
        fm.OnSaveFile = [this](const QString& p) {
            Log << QStringLiteral("save:") + p;
            QFile f(p);
            return f.open(QIODevice::WriteOnly) && f.write("saved") == 5;
        };
        fm.OnCloseFile = [this](const QString& p) { Log << QStringLiteral("close:") + p; };
        fm.OnErrorOpenFile = [this](const QString& p) {
            Log << QStringLiteral("error:") + p;
            return true;
        };
        fm.OnTestExtension = [this](const QString& ext, const QString&) {
            Log << QStringLiteral("ext:") + ext;
            return !Extensions || Extensions->contains(ext);
        };
    }
    // The log without the extension checks.
    QStringList Events() const
    {
        QStringList events;
        for (const QString& l : Log)
            if (!l.startsWith(QLatin1String("ext:")))
                events << l;
        return events;
    }
};

// Answers queued by a test; a dialog or question without a queued answer
// fails the test and is answered "cancel" / "No".
struct Answers {
    std::deque<QString> Files;     // open and save dialogs, in order
    std::deque<QString> Folders;
    std::deque<bool> YesNo;
    QStringList Questions;
    QList<TFileDialogRequest> Dialogs;

    void Wire(TFichierMan& fm)
    {
        auto file = [this](const TFileDialogRequest& r) {
            Dialogs << r;
            if (Files.empty()) {
                ADD_FAILURE() << "unexpected file dialog: " << r.Title.toStdString();
                return QString();
            }
            QString f = Files.front();
            Files.pop_front();
            return f;
        };
        fm.OpenDialog = file;
        fm.SaveDialog = file;
        fm.FolderDialog = [this](const QString& title, const QString&) {
            if (Folders.empty()) {
                ADD_FAILURE() << "unexpected folder dialog: " << title.toStdString();
                return QString();
            }
            QString f = Folders.front();
            Folders.pop_front();
            return f;
        };
        fm.AskYesNo = [this](const QString& text) {
            Questions << text;
            if (YesNo.empty()) {
                ADD_FAILURE() << "unexpected question: " << text.toStdString();
                return false;
            }
            const bool yes = YesNo.front();
            YesNo.pop_front();
            return yes;
        };
        fm.ShowFileCalls = {};
        fm.ClipboardData = [] { return static_cast<const QMimeData*>(nullptr); };
    }
};

class FichierManTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    DocumentOwner owner_;
    Answers answers_;

    // A file of the temporary folder, created with `content`.
    QString MakeFile(const QString& name, const QByteArray& content = "x")
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<TFichierMan> Make(TFichierKind kind = TFichierKind::ScriptPage)
    {
        auto fm = std::make_unique<TFichierMan>(nullptr, kind);
        owner_.Wire(*fm);
        answers_.Wire(*fm);
        return fm;
    }
    // Sets the ten recent entries (missing ones empty).
    static void SetRecent(TFichierMan& fm, const QStringList& entries)
    {
        for (int i = 0; i < TFichierMan::kRecentCount; ++i)
            fm.waRecentFilename[i]->SetValue(i < entries.size() ? entries[i] : QString());
    }
};

// The lines of an ini file as the program writes it (UTF-16LE with its
// byte-order mark, CR LF).
inline QStringList IniLines(const QString& path)
{
    const QByteArray bytes = ReadFileBytes(path);
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return {};
    QStringDecoder decoder(QStringConverter::Utf16LE);
    return QString(decoder.decode(bytes.mid(2))).split(QStringLiteral("\r\n"));
}

// One run's preferences: an ini file in `folder`, section "MainForm" or
// "ScriptForm" as the main window opens them.
class IniSession {
public:
    explicit IniSession(const QString& folder)
    {
        gp_.SetExeFolder(folder);
        gp_.ApplyMode(spPortable);
    }
    static QString Section(const TFichierMan& fm)
    {
        return fm.Kind() == TFichierKind::MainWindow ? QStringLiteral("MainForm") : QStringLiteral("ScriptForm");
    }
    void Load(TFichierMan& fm)
    {
        gp_.OpenSection(Section(fm));
        fm.LoadFromPrefs(&gp_);
        gp_.CloseSection();
    }
    void Save(TFichierMan& fm)
    {
        gp_.OpenSection(Section(fm));
        fm.SaveToPrefs(&gp_);
        gp_.CloseSection();
        gp_.Flush();
    }
    TBorvelPreferences& Prefs() { return gp_; }

private:
    TBorvelPreferences gp_;
};
