#pragma once
// The macro-language host: the compile-handler chain through which every
// action list declares its actions' procedures, the table of declared
// procedures with the object methods they are bound to, the host's own
// library, and the compilation and run of a program text reported as lines.
#include "script/ScriptEngine.h"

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
// A function bound the same way: its result is converted to the declared
// result type.
using TScriptFunction = std::function<QVariant(const QVariantList& args)>;

class TBVScript : public QObject {
    Q_OBJECT
public:
    using TCompileHandler = std::function<void(TBVScript*)>;

    struct TProcedure {
        QString Declaration;
        QString Name;  // lower-cased name taken from the declaration
        TScriptProcedure Call;
        TScriptFunction Function;  // set instead of Call for a function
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
    bool AddFunction(const QString& declaration, TScriptFunction call);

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

    // The program text.
    QString Script;
    // Compiles Script: Messages() receives the compiler's messages and
    // "*** Compilation succeeded ***" or "### Compilation Failed".
    bool Compile();
    // Runs the last compiled program: Messages() receives the lines it
    // writes and "*** Exécution réussie ***" or "### Erreur pendant
    // l'exécution: " and the error; only "### Compilation non prête" when
    // the last compilation failed or none was made.
    bool Execute();
    bool Compiled() const { return compiled_; }
    const QStringList& Messages() const { return messages_; }
    // True while a program runs; compiling and running again wait for its end.
    bool Running() const { return engine_.Running(); }
    // Stops the running program at its next loop turn or call; ignored when
    // it comes from a procedure the program itself called.
    void Abort();

    // Each line the running program writes, as it is written (it also goes
    // to Messages()).
    std::function<void(const QString&)> OnWriteLn;
    // showmessage: shows its text and waits; a message box when unset.
    std::function<void(const QString&)> OnShowMessage;
    // processmessages: handles pending user-interface events when unset.
    std::function<void()> OnProcessMessages;

private:
    void RegisterLibrary();
    // The helper routines, constants and types of the host's library.
    void RegisterHostLibrary();

    TCompileHandler compileHandler_;
    QList<TProcedure> procedures_;
    script::TScriptEngine engine_;
    QStringList messages_;
    bool compiled_ = false;
    int actionCalls_ = 0;
    // findfirst / findnext state.
    QString findFolder_;
    QStringList findNames_;
    qsizetype findNext_ = 0;
};
