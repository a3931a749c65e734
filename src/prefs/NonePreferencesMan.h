/*
 * Declares a store with no medium: it overrides every pure virtual of TPreferencesMan and leaves
 * Flush to the base, which returns true. It adds no fields, so Path() only ever returns the base's
 * unchanged path_.
 */
#pragma once
// The store that keeps nothing: sections open and writes succeed without
// effect; every read and listing fails.
#include "prefs/PreferencesMan.h"

class TNonePreferencesMan : public TPreferencesMan {
public:
    bool ListValues(QStringList& list) override;
    bool ListSections(QStringList& list) override;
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
};
