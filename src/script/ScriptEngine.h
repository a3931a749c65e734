#pragma once
// The macro-language engine as a host uses it: declarations of the host's
// types, constants and bound procedures, compilation of a program text with
// its messages, and runs that report a run-time error as text.
#include "script/ScriptBytecode.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace script {

class TScriptEngine {
public:
    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // Declarations kept for every later compilation, in this order.
    void ClearDeclarations();
    // `definition` as after "type Name =", e.g. "(a, b)" or "record x: Integer; end;".
    void AddType(const QString& name, const QString& definition);
    void AddConstant(const QString& name, qint64 value, const QString& typeName = QStringLiteral("Integer"));
    // "procedure Name(...);" or "function Name(...): Type;" bound to `call`,
    // which receives the arguments converted (string -> QString, integers ->
    // int, uint or qlonglong, reals -> double, Boolean -> bool) and returns
    // the function's result (ignored for a procedure).
    void AddFunction(const QString& declaration, THostCall call);

    // Compiles; the messages are "[Erreur] (line:column): text" lines, and
    // "[Avertissement] ..." for a declaration that was not understood.
    bool Compile(const QString& source);
    bool Compiled() const { return program_ != nullptr; }
    const QStringList& Messages() const { return messages_; }
    // The first error's position, 0 when none.
    int ErrorLine() const { return errorLine_; }
    int ErrorColumn() const { return errorColumn_; }

    // Runs the last compiled program; false with RunError() ("text (ligne n)").
    bool Execute();
    QString RunError() const { return runError_; }
    int RunErrorLine() const { return runErrorLine_; }
    bool Running() const { return running_; }

    // Lines written by WriteLn while running.
    std::function<void(const QString&)> OnWriteLn;
    // Stops the running program at its next loop turn or call (any thread).
    void Abort() { abort_.store(true); }
    bool AbortRequested() const { return abort_.load(); }
    // Stops runs after this many loop turns and calls (0: no limit).
    void SetStepLimit(int64_t steps) { stepLimit_ = steps; }

    const TProgram* Program() const { return program_.get(); }

private:
    struct TDeclaration {
        enum Kind { Type, Constant, Function } DeclKind;
        QString Name;
        QString Text;
        qint64 Value = 0;
        THostCall Call;
    };

    std::vector<TDeclaration> declarations_;
    std::unique_ptr<TProgram> program_;
    QStringList messages_;
    int errorLine_ = 0;
    int errorColumn_ = 0;
    QString runError_;
    int runErrorLine_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    int64_t stepLimit_ = 0;
};

}  // namespace script
