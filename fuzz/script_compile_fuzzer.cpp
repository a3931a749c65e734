// libFuzzer target: any text given to the macro compiler, with a host
// declaring a few procedures and a function; what compiles is run for a
// bounded number of loop turns and calls with a small heap.
#include "script/ScriptEngine.h"
#include "script/ScriptValue.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static script::TScriptEngine* engine = [] {
        script::THeapBudget::SetLimit(int64_t(32) << 20);
        auto* e = new script::TScriptEngine;
        e->AddType(QStringLiteral("TPoint"), QStringLiteral("record x,y: Longint; end;"));
        e->AddType(QStringLiteral("TAlignment"), QStringLiteral("(taLeftJustify, taRightJustify, taCenter)"));
        e->AddConstant(QStringLiteral("SecsPerDay"), 86400, QStringLiteral("Longint"));
        e->AddFunction(QStringLiteral("procedure NextNum(const aInteger:integer);"), [](const QVariantList&) { return QVariant(); });
        e->AddFunction(QStringLiteral("procedure setDecalageAvance(const aBoolean:Boolean);"),
                       [](const QVariantList&) { return QVariant(); });
        e->AddFunction(QStringLiteral("procedure Copy;"), [](const QVariantList&) { return QVariant(); });
        e->AddFunction(QStringLiteral("function findnext:widestring;"), [](const QVariantList&) { return QVariant(QString()); });
        e->SetStepLimit(20000);
        return e;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (engine->Compile(text))
        engine->Execute();
    return 0;
}
