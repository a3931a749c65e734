/*
 * Keeps the preferences of one titled program in one of three stores (per-user registry key, ini
 * file next to the executable, or none) and gives actions typed reads and writes on the current
 * store. The mode is detected from what exists on disk when the owner is first shown. If the mode
 * is still spNone at close, the user is asked for one. Switching mode always destroys the old
 * store before building the new one, then erases the media of the other modes. At close the
 * version entries are written at the root, OnSavePrefs runs and the store is flushed.
 */
#include "prefs/BorvelPreferences.h"

#include "platform/ExePath.h"
#include "platform/UserStore.h"
#include "prefs/IniPreferencesMan.h"
#include "prefs/NonePreferencesMan.h"
#include "prefs/RegPreferencesMan.h"
#include "prefs/SavePrefsForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

// Root key that holds one sub-key per title; DeleteRegistryStore removes it once no title is left
// under it.
const QString kBorvelsoftKey = QStringLiteral("Software\\Borvelsoft");

// The first separator character of a locale's date or time format.
QChar FormatSeparator(const QString& format, QChar fallback)
{
    // Quoted text is skipped, and a separator only counts after a letter field. For example, "'le'
    // d/M" gives '/', while "HH 'h' mm" has only spaces and quoted text between fields, so it
    // falls back.
    bool quoted = false;
    bool seenField = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c.isLetter()) {
            seenField = true;
            continue;
        }
        if (seenField && !c.isSpace())
            return c;
    }
    return fallback;
}

}  // namespace

// The none store is created up front so Store() is never null before the first Show applies a real
// mode.
TBorvelPreferences::TBorvelPreferences(QObject* owner)
    : QObject(owner), store_(std::make_unique<TNonePreferencesMan>())
{
    if (auto* widget = qobject_cast<QWidget*>(owner)) {
        widget->installEventFilter(this);
        hooked_ = widget;
    }
}

TBorvelPreferences::~TBorvelPreferences()
{
    // The filter is removed first so that the owner's events stop reaching this object while it is
    // being torn down.
    Unhook();
    store_.reset();  // an ini store writes its file here
}

// ---------------------------------------------------------------------------
// Mode

QString TBorvelPreferences::ExeFolder() const
{
    // An empty override means the executable's folder.
    return exeFolder_.isEmpty() ? ExeFolderPath() : exeFolder_;
}

void TBorvelPreferences::SetExeFolder(const QString& folder)
{
    exeFolder_ = folder;
    // The trailing slash lets IniPath and DeleteIniStore append the file name directly: "/tmp/x"
    // becomes "/tmp/x/". An empty folder stays empty so that ExeFolder() falls back.
    if (!exeFolder_.isEmpty() && !exeFolder_.endsWith(QLatin1Char('/')))
        exeFolder_ += QLatin1Char('/');
}

QString TBorvelPreferences::IniPath() const
{
    return ExeFolder() + titre + QStringLiteral(".ini");
}

QString TBorvelPreferences::RegistryKey(const QString& titre)
{
    return kBorvelsoftKey + QLatin1Char('\\') + titre;
}

TSavePreferences TBorvelPreferences::DetectMode() const
{
    // An ini file takes precedence over a registry key when both exist. An empty titre never looks
    // in the registry.
    if (QFileInfo::exists(IniPath()))
        return spPortable;
    if (!titre.isEmpty() && TUserStore::Default()->KeyExists(RegistryKey(titre)))
        return spRegistre;
    return spNone;
}

void TBorvelPreferences::SetMode(TSavePreferences mode)
{
    // Setting the current mode again neither rebuilds the store nor deletes anything; ApplyMode
    // itself does both unconditionally.
    if (mode != mode_)
        ApplyMode(mode);
}

void TBorvelPreferences::ApplyMode(TSavePreferences mode)
{
    // mode_ and the new store are in place before OnChangeMode, so the callback sees Mode() and
    // Store() already switched.
    mode_ = mode;
    store_.reset();  // an ini store writes its file here
    switch (mode) {
    case spRegistre:
        store_ = std::make_unique<TRegPreferencesMan>(RegistryKey(titre), true);
        break;
    case spPortable:
        store_ = std::make_unique<TIniPreferencesMan>(IniPath(), true);
        break;
    case spNone:
        store_ = std::make_unique<TNonePreferencesMan>();
        break;
    }
    if (OnChangeMode)
        OnChangeMode(mode);
    // The other media are erased after the callback; applying spNone therefore deletes both the
    // ini file and the registry key.
    if (mode != spPortable)
        DeleteIniStore(titre);
    if (mode != spRegistre)
        DeleteRegistryStore(titre);
}

bool TBorvelPreferences::DeleteIniStore(const QString& name)
{
    const QString path = ExeFolder() + name + QStringLiteral(".ini");
    const QFileInfo info(path);
    // A dangling symbolic link is not reported as existing, but it is still removed. A path with
    // nothing at it counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Owner and user read/write bits are added so that a read-only file can still be removed. The
    // result is only that of QFile::remove.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser);
    return QFile::remove(path);
}

bool TBorvelPreferences::DeleteRegistryStore(const QString& name)
{
    // These guards keep the deleted tree to one named sub-key, never the whole root.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) ||
        TUserStore::SplitPath(name).isEmpty())
        return false;
    auto store = TUserStore::Default();
    // With no root key there is nothing to delete, which is success.
    if (!store->KeyExists(kBorvelsoftKey))
        return true;
    store->DeleteTree(RegistryKey(name));
    // The root is removed only when no other title remains under it.
    QStringList rest;
    store->SubKeys(kBorvelsoftKey, rest);
    if (rest.isEmpty())
        store->DeleteKey(kBorvelsoftKey);
    // The outcome of DeleteTree is not checked; only the flush decides the result.
    return store->Flush();
}

bool TBorvelPreferences::Flush() { return store_->Flush(); }

// ---------------------------------------------------------------------------
// Owner hooks

QString TBorvelPreferences::DialogCaption() const
{
    return QStringLiteral("Enregistrement des préférences de ") + titre;
}

void TBorvelPreferences::OwnerShown()
{
    // Without an application object there is no event loop to drain.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // Unlike the event filter, this does not set shown_; callers decide when it runs.
    ApplyMode(DetectMode());
    if (OnLoadPrefs)
        OnLoadPrefs(this);
}

std::optional<TSavePreferences> TBorvelPreferences::AskForMode()
{
    const QString caption = DialogCaption();
    // A set AskMode replaces the dialog entirely.
    if (AskMode)
        return AskMode(caption);
    return AskWithDialog(qobject_cast<QWidget*>(parent()), caption);
}

std::optional<TSavePreferences> TBorvelPreferences::AskWithDialog(QWidget* parent, const QString& caption)
{
    TSavePrefsForm dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.exec();
    // Closing the dialog without an answer yields nullopt, which makes OwnerCloseQuery keep the
    // owner open.
    if (!dialog.Answered())
        return std::nullopt;
    return dialog.Choice();
}

// Example: Path() "Fenetre\Police" has one separator, so at most two CloseSection calls are made;
// the loop stops early once Path() is empty.
void TBorvelPreferences::GoToRoot()
{
    // One level per CloseSection; bounded in case a parent cannot be reopened.
    for (qsizetype levels = store_->Path().count(QLatin1Char('\\')) + 1;
         levels > 0 && !store_->Path().isEmpty(); --levels)
        store_->CloseSection();
}

bool TBorvelPreferences::OwnerCloseQuery()
{
    if (mode_ == spNone) {
        const std::optional<TSavePreferences> choice = AskForMode();
        if (!choice)
            return false;
        // Even if the chosen mode is spNone again, it is applied, which erases any stores on disk.
        ApplyMode(*choice);
    }
    // The mode is checked again because the answer may have been spNone.
    if (mode_ != spNone) {
        // Whatever section the actions left open, the version entries land in the root.
        GoToRoot();
        WriteVersion(version);
        if (OnSavePrefs)
            OnSavePrefs(this);
        // A failed flush does not stop the close.
        store_->Flush();
    }
    // After a completed close the filter goes away, so later Close events are not asked about
    // again.
    Unhook();
    return true;
}

void TBorvelPreferences::Unhook()
{
    if (hooked_) {
        hooked_->removeEventFilter(this);
        hooked_ = nullptr;
    }
}

bool TBorvelPreferences::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != hooked_)
        return QObject::eventFilter(watched, event);
    // Only the first Show that comes from inside the application is handled; spontaneous ones,
    // from the window system, pass through unchanged.
    if (event->type() == QEvent::Show && !event->spontaneous() && !shown_) {
        shown_ = true;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        ApplyMode(DetectMode());
        // The Show is delivered here and swallowed below, so the owner handles it once: after the
        // mode is applied and before OnLoadPrefs.
        watched->event(event);  // the owner's own show handling
        if (OnLoadPrefs)
            OnLoadPrefs(this);
        return true;
    }
    if (event->type() == QEvent::Close) {
        // The owner's closeEvent decides first. Only an accepted close is queried, and a false
        // answer turns it into an ignored one. Returning true keeps the event from being delivered
        // a second time.
        watched->event(event);  // the owner's own close handling
        if (event->isAccepted() && !OwnerCloseQuery())
            event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Typed layer

bool TBorvelPreferences::OpenSection(const QString& name)
{
    // The section is created when missing; ReadRect and ReadFont open theirs without creating
    // them.
    return mode_ != spNone && store_->OpenSection(name, true);
}

bool TBorvelPreferences::CloseSection() { return mode_ != spNone && store_->CloseSection(); }

bool TBorvelPreferences::ListSections(QStringList& list)
{
    return mode_ != spNone && store_->ListSections(list);
}

bool TBorvelPreferences::ReadBool(const QString& name, bool def)
{
    bool value = def;
    // On a failed read, whatever the store left in value is discarded.
    if (mode_ == spNone || !store_->ReadBool(name, value))
        return def;
    return value;
}

int TBorvelPreferences::ReadInteger(const QString& name, int def)
{
    int value = def;
    if (mode_ == spNone || !store_->ReadInteger(name, value))
        return def;
    return value;
}

QString TBorvelPreferences::ReadString(const QString& name, const QString& def)
{
    QString value;
    if (mode_ == spNone || !store_->ReadString(name, value))
        return def;
    return value;
}

double TBorvelPreferences::ReadFloat(const QString& name, double def)
{
    double value = def;
    if (mode_ == spNone || !store_->ReadFloat(name, value))
        return def;
    return value;
}

QPoint TBorvelPreferences::ReadPoint(const QString& name, const QPoint& def)
{
    int x = 0, y = 0;
    // Both halves are required; a missing ".Y" discards a read ".X".
    if (mode_ == spNone || !store_->ReadInteger(name + QStringLiteral(".X"), x) ||
        !store_->ReadInteger(name + QStringLiteral(".Y"), y))
        return def;
    return QPoint(x, y);
}

TRectValue TBorvelPreferences::ReadRect(const QString& name, const TRectValue& def)
{
    // CloseSection is called only after a successful open.
    if (mode_ == spNone || !store_->OpenSection(name, false))
        return def;
    TRectValue r;
    const bool ok = store_->ReadInteger(QStringLiteral("Top"), r.Top) &&
                    store_->ReadInteger(QStringLiteral("Left"), r.Left) &&
                    store_->ReadInteger(QStringLiteral("Right"), r.Right) &&
                    store_->ReadInteger(QStringLiteral("Bottom"), r.Bottom);
    store_->CloseSection();
    return ok ? r : def;
}

void TBorvelPreferences::ReadFont(const QString& name, const TFontValue& def, TFontValue& font)
{
    if (mode_ == spNone || !store_->OpenSection(name, false)) {
        font = def;
        return;
    }
    // Starting from the caller's font keeps any fields of TFontValue that are not stored.
    TFontValue f = font;
    int color = 0;
    bool ok = store_->ReadInteger(QStringLiteral("Charset"), f.Charset) &&
              store_->ReadInteger(QStringLiteral("Color"), color) &&
              store_->ReadString(QStringLiteral("Name"), f.Name) &&
              store_->ReadInteger(QStringLiteral("Pitch"), f.Pitch) &&
              store_->ReadInteger(QStringLiteral("PixelsperInch"), f.PixelsPerInch) &&
              store_->ReadInteger(QStringLiteral("Size"), f.Size);
    if (ok) {
        // WriteFont stores int(Color), so the value survives as two's complement: 0xFFFFFFFF is
        // stored as -1 and read back as 0xFFFFFFFF.
        f.Color = uint32_t(color);
        f.Bold = f.Italic = f.StrikeOut = f.Underline = false;
        for (auto [key, flag] : {std::pair{QStringLiteral("Bold"), &f.Bold},
                                 std::pair{QStringLiteral("Italic"), &f.Italic},
                                 std::pair{QStringLiteral("StrikeOut"), &f.StrikeOut},
                                 std::pair{QStringLiteral("Underline"), &f.Underline}}) {
            bool b = false;  // a stored number other than 0 and 1 adds nothing
            if (!store_->ReadBool(key, b)) {
                ok = false;
                break;
            }
            *flag = b;
        }
    }
    // The section is closed whether or not the reads succeeded.
    store_->CloseSection();
    font = ok ? f : def;
}

bool TBorvelPreferences::WriteBool(const QString& name, bool value)
{
    return mode_ != spNone && store_->WriteBool(name, value);
}

bool TBorvelPreferences::WriteInteger(const QString& name, int value)
{
    return mode_ != spNone && store_->WriteInteger(name, value);
}

bool TBorvelPreferences::WriteString(const QString& name, const QString& value)
{
    return mode_ != spNone && store_->WriteString(name, value);
}

bool TBorvelPreferences::WriteFloat(const QString& name, double value)
{
    return mode_ != spNone && store_->WriteFloat(name, value);
}

bool TBorvelPreferences::WritePoint(const QString& name, const QPoint& value)
{
    // If Y fails, X has already been written.
    return mode_ != spNone && store_->WriteInteger(name + QStringLiteral(".X"), value.x()) &&
           store_->WriteInteger(name + QStringLiteral(".Y"), value.y());
}

bool TBorvelPreferences::WriteRect(const QString& name, const TRectValue& value)
{
    if (mode_ == spNone || !store_->OpenSection(name, true))
        return false;
    const bool ok = store_->WriteInteger(QStringLiteral("Left"), value.Left) &&
                    store_->WriteInteger(QStringLiteral("Top"), value.Top) &&
                    store_->WriteInteger(QStringLiteral("Right"), value.Right) &&
                    store_->WriteInteger(QStringLiteral("Bottom"), value.Bottom);
    store_->CloseSection();
    return ok;
}

bool TBorvelPreferences::WriteFont(const QString& name, const TFontValue& value)
{
    if (mode_ == spNone || !store_->OpenSection(name, true))
        return false;
    // Writing stops at the first failure, so later entries keep their previous values.
    const bool ok = store_->WriteInteger(QStringLiteral("Charset"), value.Charset) &&
                    store_->WriteInteger(QStringLiteral("Color"), int(value.Color)) &&
                    store_->WriteString(QStringLiteral("Name"), value.Name) &&
                    store_->WriteInteger(QStringLiteral("Pitch"), value.Pitch) &&
                    store_->WriteInteger(QStringLiteral("PixelsperInch"), value.PixelsPerInch) &&
                    store_->WriteInteger(QStringLiteral("Size"), value.Size) &&
                    store_->WriteBool(QStringLiteral("Bold"), value.Bold) &&
                    store_->WriteBool(QStringLiteral("Italic"), value.Italic) &&
                    store_->WriteBool(QStringLiteral("StrikeOut"), value.StrikeOut) &&
                    store_->WriteBool(QStringLiteral("Underline"), value.Underline);
    store_->CloseSection();
    return ok;
}

QString TBorvelPreferences::FormatSaveDate(const QDateTime& when, const QLocale& locale)
{
    // The fallbacks apply when a format has no separator after a field.
    const QChar dateSep = FormatSeparator(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    const QChar timeSep = FormatSeparator(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const QDate d = when.date();
    const QTime t = when.time();
    // Example: day 5, month 3 and 7:08:09 with a '.' date separator give "05.03." followed by the
    // four-digit year, then " 07:08:09".
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + dateSep + two(d.month()) + dateSep +
           QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           two(t.hour()) + timeSep + two(t.minute()) + timeSep + two(t.second());
}

bool TBorvelPreferences::WriteVersion(const QString& versionText)
{
    if (mode_ == spNone)
        return false;
    bool ok = store_->WriteString(QStringLiteral("Version"), versionText);
    // Each call comes before "&& ok", so every entry is attempted even after an earlier failure.
    ok = store_->WriteString(QStringLiteral("Dernière Sauvegarde"),
                             FormatSaveDate(QDateTime::currentDateTime())) && ok;
    ok = store_->WriteString(QStringLiteral("ExeName"), ExeFilePath()) && ok;
    return ok;
}
