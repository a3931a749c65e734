#pragma once
// The preferences component: storage mode, the current store and the typed
// reading and writing operations that actions use.
//
// Storage modes: spRegistre keeps the preferences in the per-user store under
// "Software\Borvelsoft\" + titre; spPortable in the file titre + ".ini" in
// ExeFolder(); spNone nowhere.
//
// Owner hooks. When the owner given to the constructor is a QWidget, the
// component installs itself as an event filter on it:
// - at the owner's first non-spontaneous QEvent::Show (just before it becomes
//   visible): pending events are processed, the mode is detected and applied,
//   then the Show event is delivered to the owner (its own showEvent runs),
//   then OnLoadPrefs is called;
// - at every QEvent::Close: the event is first delivered to the owner (its
//   own closeEvent runs); when the owner accepted it, OwnerCloseQuery() runs
//   and the close is refused when it returns false.
// The filter is removed after the first completed close (Unhook). An owner
// that is not a QWidget, or that calls Unhook() first, calls OwnerShown() and
// OwnerCloseQuery() itself at the same two moments.
#include "prefs/FontValue.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
#include <memory>
#include <optional>

class TPreferencesMan;

enum TSavePreferences { spRegistre = 0, spPortable = 1, spNone = 2 };

// A rectangle as stored: Left, Top, Right, Bottom.
struct TRectValue {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRectValue&) const = default;
};

class TBorvelPreferences : public QObject {
    Q_OBJECT
public:
    explicit TBorvelPreferences(QObject* owner = nullptr);
    ~TBorvelPreferences() override;

    QString titre = QStringLiteral("Framelift");
    QString version = QStringLiteral("Framelift 7.0.4 fr de Borvelsoft");

    std::function<void(TSavePreferences)> OnChangeMode;
    std::function<void(TBorvelPreferences*)> OnLoadPrefs;
    std::function<void(TBorvelPreferences*)> OnSavePrefs;

    TSavePreferences Mode() const { return mode_; }
    // Makes `mode` current and applies it when it differs from the current one.
    void SetMode(TSavePreferences mode);
    // Destroys the current store, creates the store of `mode`, calls
    // OnChangeMode and removes the stores of the other modes.
    void ApplyMode(TSavePreferences mode);
    TPreferencesMan* Store() const { return store_.get(); }

    // Folder of the ini file; the executable's folder unless set (tests).
    QString ExeFolder() const;
    void SetExeFolder(const QString& folder);

    // Typed layer. In mode spNone every read yields its default and every
    // write returns false.
    bool OpenSection(const QString& name);
    bool CloseSection();
    bool ListSections(QStringList& list);

    bool ReadBool(const QString& name, bool def);
    int ReadInteger(const QString& name, int def);
    QString ReadString(const QString& name, const QString& def);
    double ReadFloat(const QString& name, double def);
    QPoint ReadPoint(const QString& name, const QPoint& def);
    TRectValue ReadRect(const QString& name, const TRectValue& def);
    // `font` becomes the stored font, or a copy of `def` when any part is missing.
    void ReadFont(const QString& name, const TFontValue& def, TFontValue& font);

    bool WriteBool(const QString& name, bool value);
    bool WriteInteger(const QString& name, int value);
    bool WriteString(const QString& name, const QString& value);
    bool WriteFloat(const QString& name, double value);
    bool WritePoint(const QString& name, const QPoint& value);
    bool WriteRect(const QString& name, const TRectValue& value);
    bool WriteFont(const QString& name, const TFontValue& value);
    bool WriteVersion(const QString& versionText);

    // Storage-mode question asked when the owner closes in mode spNone, with
    // the caption "Enregistrement des préférences de " + titre. Returns the
    // chosen mode, or nothing when the question was closed without an
    // answer. When unset, a modal TSavePrefsForm is shown.
    std::function<std::optional<TSavePreferences>(const QString& caption)> AskMode;
    // The question as the dialog asks it (what AskForMode does when AskMode
    // is unset).
    static std::optional<TSavePreferences> AskWithDialog(QWidget* parent, const QString& caption);

    // The mode the stores on disk call for: spPortable when the ini file
    // exists, else spRegistre when the registry key exists, else spNone.
    TSavePreferences DetectMode() const;
    // Owner shown: processes pending events, detects and applies the mode,
    // then calls OnLoadPrefs.
    void OwnerShown();
    // Owner closing. In mode spNone asks for a mode (AskMode or the dialog);
    // without an answer returns false (the owner must stay open; the hooks
    // stay). Otherwise applies the chosen mode; then, unless the mode is
    // spNone, writes the version entries in the root section, calls
    // OnSavePrefs and writes the store out (Flush); unhooks; returns true.
    bool OwnerCloseQuery();
    // Removes the event filter from the owner.
    void Unhook();
    bool Hooked() const { return hooked_ != nullptr; }
    // The caption of the storage-mode question.
    QString DialogCaption() const;
    // Writes the current store to its medium now.
    bool Flush();

    // Full path of the ini file: ExeFolder() + titre + ".ini".
    QString IniPath() const;
    // "Software\Borvelsoft\" + titre.
    static QString RegistryKey(const QString& titre);
    // Deletes the ini file titre + ".ini" in ExeFolder() when it exists
    // (making it writable first). True when no such file remains.
    bool DeleteIniStore(const QString& titre);
    // Deletes "Software\Borvelsoft\" + titre with all its sub-keys from the
    // default user store, then "Software\Borvelsoft" itself when no sub-key
    // is left in it, and saves the store. False for an empty titre or one
    // holding "\".
    static bool DeleteRegistryStore(const QString& titre);
    // "dd/mm/yyyy hh:mm:ss" with the locale's date and time separators.
    static QString FormatSaveDate(const QDateTime& when, const QLocale& locale = QLocale());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<TSavePreferences> AskForMode();
    void GoToRoot();

    TSavePreferences mode_ = spNone;
    std::unique_ptr<TPreferencesMan> store_;
    QString exeFolder_;
    QObject* hooked_ = nullptr;  // the owner widget while hooked
    bool shown_ = false;         // the first Show was handled
};
