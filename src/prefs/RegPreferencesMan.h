#pragma once
// Preference store in the current user's registry (platform/UserStore.h).
// Sections are keys: the key of a section is the base path, "\" and the
// section path.
//
// Value layouts:
// - strings: REG_SZ, UTF-16LE data of 2 x length + 1 bytes (one byte less than
//   a full terminator). Reading: a byte count of 1 is the empty text;
//   otherwise byte count / 2 units, the last one dropped when it is 0 (so
//   values with a full terminator read too);
// - Booleans and integers: REG_DWORD, 4 bytes little-endian. Reading a
//   Boolean: 0 is false, 1 is true, any other number succeeds and leaves the
//   output unchanged;
// - floats: REG_BINARY, the 8 bytes of the IEEE-754 double, little-endian.
// Types are not checked when reading; a value whose size is not that of the
// expected layout (4 or 8 bytes) fails to read.
#include "platform/UserStore.h"
#include "prefs/PreferencesMan.h"

#include <memory>
#include <optional>

class TRegPreferencesMan : public TPreferencesMan {
public:
    // Opens the base key `basePath` (created when `create` is true) in
    // `store`, or in TUserStore::Default() when `store` is null. When the base
    // key cannot be opened, every read and write fails until a section opens.
    TRegPreferencesMan(const QString& basePath, bool create,
                       std::shared_ptr<TUserStore> store = {});
    // Flushes the user store.
    ~TRegPreferencesMan() override;

    bool ListValues(QStringList& list) override;
    bool ListSections(QStringList& list) override;
    // Opens (or, with `create`, creates) the key; on failure nothing changes.
    bool OpenSection(const QString& name, bool create) override;
    bool CloseSection() override;
    bool WriteString(const QString& name, const QString& value) override;
    bool ReadString(const QString& name, QString& value) override;
    bool DeleteValue(const QString& name) override;
    bool WriteBool(const QString& name, bool value) override;
    bool ReadBool(const QString& name, bool& value) override;
    bool WriteInteger(const QString& name, int value) override;
    bool ReadInteger(const QString& name, int& value) override;
    bool WriteFloat(const QString& name, double value) override;
    bool ReadFloat(const QString& name, double& value) override;
    bool Flush() override;
    bool Flush(const TBeforeCommit& beforeCommit);

    QString BasePath() const { return base_; }
    // The open key's path below the user's root; empty when none is open.
    QString KeyPath() const { return key_.value_or(QString()); }
    std::shared_ptr<TUserStore> UserStore() const { return store_; }

    // REG_SZ data for `text` (2 x length + 1 bytes).
    static QByteArray EncodeString(const QString& text);
    static QString DecodeString(const QByteArray& data);

private:
    bool OpenPath(const QString& path, bool create);
    QString KeyFor(const QString& path) const;
    bool Query(const QString& name, QByteArray& data) const;
    bool Set(const QString& name, uint32_t type, const QByteArray& data);

    std::shared_ptr<TUserStore> store_;
    QString base_;
    std::optional<QString> key_;
};
