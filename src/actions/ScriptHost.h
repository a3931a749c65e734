#pragma once
// The macro-language host as the action lists see it: the compile-handler
// chain through which every list declares its actions' procedures, and the
// table of declared procedures with the object methods they are bound to.
// Compilation and execution of program texts are added by the script engine.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

// A procedure bound to an object: receives the call's arguments converted from
// the script's types (widestring and string -> QString, integer and Cardinal
// -> int/uint, Double -> double, Boolean -> bool, TColor -> uint).
using TScriptProcedure = std::function<void(const QVariantList& args)>;

class TBVScript : public QObject {
    Q_OBJECT
public:
    using TCompileHandler = std::function<void(TBVScript*)>;

    struct TProcedure {
        QString Declaration;
        QString Name;  // lower-cased name taken from the declaration
        TScriptProcedure Call;
    };

    explicit TBVScript(QObject* owner = nullptr);
    ~TBVScript() override;

    // Published event: called during every registration pass after the
    // host's own library, before the action lists' procedures.
    TCompileHandler OnCompile;

    // The engine's compile handler. At creation it is the host's own
    // registration routine; action lists keep the current one and install
    // theirs in front of it (each calls the kept handler first).
    const TCompileHandler& CompileHandler() const { return compileHandler_; }
    void SetCompileHandler(TCompileHandler handler) { compileHandler_ = std::move(handler); }

    // Declares a procedure ("procedure Name;" or "procedure Name(...);",
    // or a function). Returns false for a text that is not a procedure or
    // function declaration.
    bool AddProcedure(const QString& declaration, TScriptProcedure call = {});

    // Empties the procedure table and runs the compile-handler chain, as a
    // compilation does before translating the program text.
    void RegisterProcedures();

    const QList<TProcedure>& Procedures() const { return procedures_; }
    QStringList Declarations() const;
    // The last procedure declared under `name` (case-insensitive), or null.
    const TProcedure* FindProcedure(const QString& name) const;

    // Extracts the routine name of a declaration, empty when the text does
    // not start with "procedure" or "function".
    static QString DeclarationName(const QString& declaration);

private:
    void RegisterLibrary();

    TCompileHandler compileHandler_;
    QList<TProcedure> procedures_;
};
