#pragma once
// Abstract preference store: a tree of sections holding named values.
// Every operation returns success; a failed read leaves its output unchanged
// unless the store says otherwise. Names and values are Unicode.
#include <QString>
#include <QStringList>

class TPreferencesMan {
public:
    TPreferencesMan() = default;
    virtual ~TPreferencesMan();
    TPreferencesMan(const TPreferencesMan&) = delete;
    TPreferencesMan& operator=(const TPreferencesMan&) = delete;

    // Adds the names of the values of the current section to `list`.
    virtual bool ListValues(QStringList& list) = 0;
    // Adds the names of the sub-sections of the current section to `list`.
    virtual bool ListSections(QStringList& list) = 0;
    // Makes the section `name` below the current one current.
    virtual bool OpenSection(const QString& name, bool create) = 0;
    // Makes the parent of the current section current.
    virtual bool CloseSection() = 0;
    virtual bool WriteString(const QString& name, const QString& value) = 0;
    virtual bool ReadString(const QString& name, QString& value) = 0;
    virtual bool DeleteValue(const QString& name) = 0;
    virtual bool WriteBool(const QString& name, bool value) = 0;
    virtual bool ReadBool(const QString& name, bool& value) = 0;
    virtual bool WriteInteger(const QString& name, int value) = 0;
    virtual bool ReadInteger(const QString& name, int& value) = 0;
    virtual bool WriteFloat(const QString& name, double value) = 0;
    virtual bool ReadFloat(const QString& name, double& value) = 0;

    // Writes what the store holds to its medium now (true when there is
    // nothing to write).
    virtual bool Flush() { return true; }

    // The current section path, levels separated by "\"; empty for the root.
    QString Path() const { return path_; }

protected:
    // The section path `name` below the current one.
    QString SubPath(const QString& name) const;
    // The parent of the current section path.
    QString ParentPath() const;

    QString path_;
};
