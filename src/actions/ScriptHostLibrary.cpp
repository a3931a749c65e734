// The script host's own library: file searches and file-name helpers,
// messages, pauses, the colour names and the types macros may use.
#include "actions/BVActions.h"
#include "actions/ScriptHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

// A missing argument reads as an empty string.
QString Arg(const QVariantList& args, int i)
{
    return i < args.size() ? args.at(i).toString() : QString();
}

// An empty folder stays empty, so results are bare names relative to the current directory; "/tmp"
// becomes "/tmp/", and "/tmp/" is unchanged.
QString WithSeparator(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The position of the extension's dot in the name part, or -1.
qsizetype ExtensionDot(const QString& path)
{
    // Example: "a.b/clip.avi" gives dot 8 > slash 3, so 8; "a.b/clip" gives dot 1 < slash 3, so
    // -1. Only "/" counts as a separator.
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    return dot > slash ? dot : -1;
}

}  // namespace

void TBVScript::RegisterHostLibrary()
{
    script::TScriptEngine& e = engine_;
    e.AddFunction(QStringLiteral("function findfirst(dossier:widestring;masque:widestring):widestring;"),
                  [this](const QVariantList& a) -> QVariant {
                      findFolder_ = WithSeparator(Arg(a, 0));
                      QString mask = Arg(a, 1);
                      // "*.*" becomes "*" so that names without a dot are listed too.
                      if (mask == QLatin1String("*.*"))
                          mask = QStringLiteral("*");
                      const QDir dir(findFolder_.isEmpty() ? QStringLiteral(".") : findFolder_);
                      // The list is read once, sorted by name, with hidden and system entries but
                      // without "." and "..". Later findnext calls walk this list, so changes on
                      // disk after findfirst are not seen.
                      findNames_ = dir.entryList(QStringList{mask},
                                                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::Name);
                      findNext_ = 0;
                      if (findNames_.isEmpty())
                          return QString();
                      // Results carry the folder as given, so a relative folder yields relative
                      // paths; an empty result means no entry.
                      return findFolder_ + findNames_.at(findNext_++);
                  });
    e.AddFunction(QStringLiteral("function findnext:widestring;"), [this](const QVariantList&) -> QVariant {
        // Returns empty once the list is exhausted, and also after findclose.
        if (findNext_ >= findNames_.size())
            return QString();
        return findFolder_ + findNames_.at(findNext_++);
    });
    e.AddFunction(QStringLiteral("procedure findclose;"), [this](const QVariantList&) -> QVariant {
        findNames_.clear();
        findNext_ = 0;
        return {};
    });
    e.AddFunction(QStringLiteral("procedure showmessage(z:string);"), [this](const QVariantList& a) -> QVariant {
        // A message box is shown only when a widget application exists; otherwise the text is
        // printed and stdout flushed so it appears at once.
        if (OnShowMessage) {
            OnShowMessage(Arg(a, 0));
        } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QMessageBox::information(nullptr, QCoreApplication::applicationName(), Arg(a, 0));
        } else {
            std::fprintf(stdout, "%s\n", Arg(a, 0).toUtf8().constData());
            std::fflush(stdout);
        }
        return {};
    });
    e.AddFunction(QStringLiteral("procedure sleep(milli:Cardinal);"), [this](const QVariantList& a) -> QVariant {
        // In short steps, so that an abort is not kept waiting.
        QDeadlineTimer deadline(qint64(a.value(0).toUInt()));
        while (!deadline.hasExpired() && !engine_.AbortRequested())
            QThread::msleep(std::min<qint64>(std::max<qint64>(deadline.remainingTime(), 0), 20));
        return {};
    });
    e.AddFunction(QStringLiteral("procedure processmessages;"), [this](const QVariantList&) -> QVariant {
        if (OnProcessMessages)
            OnProcessMessages();
        else
            QCoreApplication::processEvents();
        return {};
    });
    e.AddFunction(QStringLiteral("procedure forcedirectories(dir:widestring);"), [](const QVariantList& a) -> QVariant {
        // An empty path is skipped; mkpath creates every missing parent, and its result is not
        // reported to the script.
        if (!Arg(a, 0).isEmpty())
            QDir().mkpath(Arg(a, 0));
        return {};
    });
    e.AddFunction(QStringLiteral("function changefileext(fichier:widestring;ext:widestring):widestring;"),
                  [](const QVariantList& a) -> QVariant {
                      const QString f = Arg(a, 0);
                      const qsizetype dot = ExtensionDot(f);
                      // The new extension must carry its own dot: changefileext("clip.avi",
                      // ".mp4") gives "clip.mp4", and on "clip" it gives "clip.mp4" as well.
                      return (dot < 0 ? f : f.left(dot)) + Arg(a, 1);
                  });
    e.AddFunction(QStringLiteral("function deletefiletorecyclebin(fichier:widestring):Boolean;"),
                  [](const QVariantList& a) -> QVariant {
                      const QString f = Arg(a, 0);
                      if (f.isEmpty() || !QFileInfo::exists(f))
                          return false;
                      // Owner write permission is added first so read-only files can be moved; the
                      // result of that step is not checked.
                      QFile::setPermissions(f, QFile::permissions(f) | QFileDevice::WriteOwner);
                      // Returns the trash move's result; a missing or empty path gives false
                      // without trying.
                      return QFile::moveToTrash(f);
                  });
    e.AddFunction(QStringLiteral("procedure renamefile(oldfile,newname:widestring);"), [](const QVariantList& a) -> QVariant {
        // The result is discarded, so the script cannot tell that a rename failed.
        QFile::rename(Arg(a, 0), Arg(a, 1));
        return {};
    });
    e.AddFunction(QStringLiteral("function extractfilename(fichier:widestring):widestring;"),
                  [](const QVariantList& a) -> QVariant { return Arg(a, 0).mid(Arg(a, 0).lastIndexOf(u'/') + 1); });
    e.AddFunction(QStringLiteral("function extractfilepath(fichier:widestring):widestring;"),
                  [](const QVariantList& a) -> QVariant { return Arg(a, 0).left(Arg(a, 0).lastIndexOf(u'/') + 1); });
    e.AddFunction(QStringLiteral("function extractfileext(fichier:widestring):widestring;"),
                  [](const QVariantList& a) -> QVariant {
                      const qsizetype dot = ExtensionDot(Arg(a, 0));
                      // The extension includes its dot; for ".bashrc" the dot is at 0 > -1, so the
                      // whole name counts as its extension.
                      return dot < 0 ? QString() : Arg(a, 0).mid(dot);
                  });

    // These three colours are declared as plain constants, without the TColor type the loop below
    // uses, and the loop skips them so each name is declared once.
    e.AddConstant(QStringLiteral("clMoneyGreen"), 12639424);
    e.AddConstant(QStringLiteral("clSkyBlue"), 15780518);
    e.AddConstant(QStringLiteral("clCream"), 15793151);
    e.AddConstant(QStringLiteral("SecsPerDay"), 86400, QStringLiteral("Longint"));
    e.AddConstant(QStringLiteral("MSecPerDay"), 86400000, QStringLiteral("Longint"));

    // Each row holds a type name and its declaration text in the script language's syntax, passed
    // to the engine unchanged.
    static const char* const kTypes[][2] = {
        {"TAlignment", "(taLeftJustify, taRightJustify, taCenter)"},
        {"HResult", "LongInt"},
        {"TGUID", "record D1: LongWord; D2: Word; D3: Word; D4: array[0..7] of Byte; end;"},
        {"TCLSID", "TGUID"},
        {"TIID", "TGUID"},
        {"TPoint", "record x,y: Longint; end;"},
        {"TScrollBarKind", "(sbHorizontal, sbVertical)"},
        {"TScrollBarInc", "SmallInt"},
        {"TFormBorderStyle", "(bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)"},
        {"TBorderStyle", "TFormBorderStyle"},
        {"TWindowState", "(wsNormal, wsMinimized, wsMaximized)"},
        {"TFormStyle", "(fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)"},
        {"TPosition", "(poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, "
                      "poMainFormCenter, poOwnerFormCenter)"},
        {"TPrintScale", "(poNone, poProportional, poPrintToFit)"},
        {"TCloseAction", "(caNone, caHide, caFree, caMinimize)"},
        {"TBorderIcon", "(biSystemMenu, biMinimize, biMaximize, biHelp)"},
        {"TBorderIcons", "set of TBorderIcon"},
        {"THELPCONTEXT", "Longint"},
        {"TRect", "record Left, Top, Right, Bottom: Integer; end;"},
        {"TEditCharCase", "(ecNormal, ecUpperCase, ecLowerCase)"},
        {"TScrollStyle", "(ssNone, ssHorizontal, ssVertical, ssBoth)"},
        {"TComboBoxStyle", "(csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)"},
        {"TCheckBoxState", "(cbUnchecked, cbChecked, cbGrayed)"},
        {"TListBoxStyle", "(lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)"},
        {"TScrollCode", "(scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll)"},
        {"TEOwnerDrawState", "(odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, "
                             "odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit)"},
        {"TTextLayout", "( tlTop, tlCenter, tlBottom )"},
        {"TOwnerDrawState", "set of TEOwnerDrawState"},
        {"TSHORTCUT", "WORD"},
        {"TSavePreferences", "(spRegistre,spPortable,spNone)"},
    };
    for (const auto& t : kTypes)
        e.AddType(QLatin1String(t[0]), QLatin1String(t[1]));

    // The graphics declarations: the colour names.
    for (const auto& [name, color] : BVColorNames()) {
        if (name != QLatin1String("clMoneyGreen") && name != QLatin1String("clSkyBlue")
            && name != QLatin1String("clCream"))
            e.AddConstant(name, qint64(int32_t(color)), QStringLiteral("TColor"));
    }
}
