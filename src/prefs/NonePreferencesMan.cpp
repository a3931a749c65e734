/*
 * Implements the store that keeps nothing. Each write, DeleteValue, OpenSection and CloseSection
 * returns true without effect, and each read or listing returns false without touching its output.
 * path_ is never set here, so Path() stays the empty root.
 */
#include "prefs/NonePreferencesMan.h"

bool TNonePreferencesMan::ListValues(QStringList&) { return false; }
bool TNonePreferencesMan::ListSections(QStringList&) { return false; }
bool TNonePreferencesMan::OpenSection(const QString&, bool) { return true; }
bool TNonePreferencesMan::CloseSection() { return true; }
bool TNonePreferencesMan::WriteString(const QString&, const QString&) { return true; }
bool TNonePreferencesMan::ReadString(const QString&, QString&) { return false; }
bool TNonePreferencesMan::DeleteValue(const QString&) { return true; }
bool TNonePreferencesMan::WriteBool(const QString&, bool) { return true; }
bool TNonePreferencesMan::ReadBool(const QString&, bool&) { return false; }
bool TNonePreferencesMan::WriteInteger(const QString&, int) { return true; }
bool TNonePreferencesMan::ReadInteger(const QString&, int&) { return false; }
bool TNonePreferencesMan::WriteFloat(const QString&, double) { return true; }
bool TNonePreferencesMan::ReadFloat(const QString&, double&) { return false; }
