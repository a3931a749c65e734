#pragma once
// Helpers shared by the action tests.
#include "actions/BVActions.h"

#include <QLocale>
#include <QStringList>

// Turns macro recording on for its lifetime.
class RecordingOn {
public:
    RecordingOn()
    {
        TCustomAbstractAction::ResetRecordingGuard();
        TCustomAbstractAction::SetRecordingTarget(&lines);
    }
    ~RecordingOn()
    {
        TCustomAbstractAction::SetRecordingTarget(nullptr);
        TCustomAbstractAction::ResetRecordingGuard();
    }
    RecordingOn(const RecordingOn&) = delete;
    RecordingOn& operator=(const RecordingOn&) = delete;

    QStringList lines;
};

// Sets the default locale for its lifetime.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale)
        : saved_(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};
