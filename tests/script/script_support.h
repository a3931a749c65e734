#pragma once
// Runs macro texts through the engine and collects what they write.
#include "script/ScriptEngine.h"

#include <QString>
#include <QStringList>

struct TRunResult {
    bool Compiled = false;
    bool Ran = false;
    QStringList Output;     // WriteLn lines
    QStringList Messages;   // compiler messages
    QString Error;          // run-time error
};

inline TRunResult RunScript(script::TScriptEngine& engine, const QString& source)
{
    TRunResult r;
    engine.OnWriteLn = [&r](const QString& line) { r.Output.append(line); };
    r.Compiled = engine.Compile(source);
    r.Messages = engine.Messages();
    if (r.Compiled) {
        r.Ran = engine.Execute();
        r.Error = engine.RunError();
    }
    engine.OnWriteLn = nullptr;
    return r;
}

inline TRunResult RunScript(const QString& source)
{
    script::TScriptEngine engine;
    return RunScript(engine, source);
}
