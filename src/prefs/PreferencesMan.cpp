#include "prefs/PreferencesMan.h"

TPreferencesMan::~TPreferencesMan() = default;

QString TPreferencesMan::SubPath(const QString& name) const
{
    // No separator at the root: "" and "a" give "a", then "a" and "b" give "a\b".
    return path_.isEmpty() ? name : path_ + QLatin1Char('\\') + name;
}

QString TPreferencesMan::ParentPath() const
{
    const qsizetype slash = path_.lastIndexOf(QLatin1Char('\\'));
    // "a\b" gives "a", and "a" gives the empty root.
    return slash < 0 ? QString() : path_.left(slash);
}
