/*
 * Keeps the host's declarations in a list and replays them into a fresh compiler on every Compile,
 * so each compilation starts from the same declared environment. Only a successful compile
 * replaces the held program. Execute runs that program in a new virtual machine wired to the
 * engine's WriteLn callback, abort flag and step limit. Compile returns false without starting
 * while a run is in progress, and Execute refuses to start in that case.
 */
#include "script/ScriptEngine.h"

#include "script/ScriptCompiler.h"
#include "script/ScriptVM.h"

namespace script {

TScriptEngine::TScriptEngine() = default;
TScriptEngine::~TScriptEngine() = default;

void TScriptEngine::ClearDeclarations()
{
    declarations_.clear();
}

void TScriptEngine::AddType(const QString& name, const QString& definition)
{
    // For a type the definition text goes in Text, and Value stays 0.
    declarations_.push_back({TDeclaration::Type, name, definition, 0, {}});
}

void TScriptEngine::AddConstant(const QString& name, qint64 value, const QString& typeName)
{
    declarations_.push_back({TDeclaration::Constant, name, typeName, value, {}});
}

void TScriptEngine::AddFunction(const QString& declaration, THostCall call)
{
    // A function has no separate name: the whole declaration text is parsed at compile time, which
    // is why a warning about it quotes that text.
    declarations_.push_back({TDeclaration::Function, QString(), declaration, 0, std::move(call)});
}

bool TScriptEngine::Compile(const QString& source)
{
    if (running_)
        return false;
    // The previous program is dropped first, so after a failed compile Compiled() is false and
    // Execute refuses to run.
    program_.reset();
    messages_.clear();
    errorLine_ = 0;
    errorColumn_ = 0;
    auto program = std::make_unique<TProgram>();
    program->Types = std::make_shared<TTypeTable>();
    TCompiler compiler(*program);
    // A declaration the compiler rejects only adds a warning. The remaining declarations are still
    // made, and the source is still compiled.
    for (const TDeclaration& d : declarations_) {
        QString error;
        bool ok = true;
        switch (d.DeclKind) {
        case TDeclaration::Type: ok = compiler.DeclareType(d.Name, d.Text, error); break;
        case TDeclaration::Constant: ok = compiler.DeclareConstant(d.Name, d.Value, d.Text, error); break;
        case TDeclaration::Function: ok = compiler.DeclareHost(d.Text, d.Call, error); break;
        }
        if (!ok) {
            const QString what = d.DeclKind == TDeclaration::Function ? d.Text : d.Name;
            messages_.append(QStringLiteral("[Avertissement] Déclaration ignorée '%1' : %2").arg(what, error));
        }
    }
    const bool ok = compiler.Compile(source);
    for (const TCompileMessage& m : compiler.Messages()) {
        messages_.append(QStringLiteral("[Erreur] (%1:%2): %3").arg(m.Line).arg(m.Col).arg(m.Text));
        // Only the first compiler message sets the reported error position.
        if (errorLine_ == 0) {
            errorLine_ = m.Line;
            errorColumn_ = m.Col;
        }
    }
    if (ok)
        program_ = std::move(program);
    return ok;
}

bool TScriptEngine::Execute()
{
    runError_.clear();
    runErrorLine_ = 0;
    if (!program_ || running_) {
        runError_ = QStringLiteral("Aucun programme compilé");
        return false;
    }
    // Cleared before each run, so an Abort aimed at an earlier run does not stop this one.
    abort_.store(false);
    running_ = true;
    TVirtualMachine vm(*program_);
    vm.OnWriteLn = OnWriteLn;
    vm.AbortFlag = &abort_;
    vm.StepLimit = stepLimit_;
    const bool ok = vm.Run();
    running_ = false;
    if (!ok) {
        runError_ = vm.Error();
        runErrorLine_ = vm.ErrorLine();
    }
    return ok;
}

}  // namespace script
