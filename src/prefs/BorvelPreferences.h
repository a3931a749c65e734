#pragma once
// The preferences component: storage mode, the current store and the typed
// reading and writing operations that actions use.
#include "prefs/FontValue.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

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

private:
    TSavePreferences mode_ = spNone;
    std::unique_ptr<TPreferencesMan> store_;
    QString exeFolder_;
};
