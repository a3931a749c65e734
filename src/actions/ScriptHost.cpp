/*
 * Hosts the macro engine. Each compilation empties the procedure table and the engine's
 * declarations. It then reruns the compile-handler chain, which begins with the host's library and
 * OnCompile, and hands every declared procedure to the engine wrapped in a call counter before
 * compiling Script. Execute runs only a successfully compiled program and routes its written lines
 * to Messages() and OnWriteLn. The counter lets Abort drop requests made while the program is
 * inside one of its bound procedures.
 */
#include "actions/ScriptHost.h"

#include "actions/BVActions.h"

TBVScript::TBVScript(QObject* owner)
    : QObject(owner)
{
    // A new host starts with no action in the middle of a recorded apply.
    TCustomAbstractAction::ResetRecordingGuard();
    // The last link of the chain; handlers installed later call this one first.
    compileHandler_ = [](TBVScript* host) { host->RegisterLibrary(); };
}

TBVScript::~TBVScript() = default;

void TBVScript::RegisterLibrary()
{
    // The host's helper library and graphics declarations come first; then
    // the published event.
    RegisterHostLibrary();
    if (OnCompile)
        OnCompile(this);
}

QString TBVScript::DeclarationName(const QString& declaration)
{
    const QString text = declaration.trimmed();
    qsizetype pos = 0;
    if (text.startsWith(QLatin1String("procedure"), Qt::CaseInsensitive))
        pos = 9;
    else if (text.startsWith(QLatin1String("function"), Qt::CaseInsensitive))
        pos = 8;
    else
        return {};
    // Whitespace must follow the keyword, so "procedurex;" is rejected. Example: "  Procedure
    // Show_It(x:integer);" gives pos 9, skips the space, reads "Show_It" and returns "show_it".
    if (pos >= text.size() || !text.at(pos).isSpace())
        return {};
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && (text.at(pos).isLetterOrNumber() || text.at(pos) == u'_'))
        ++pos;
    // A name that starts with a digit, or no name at all, yields empty.
    if (pos == start || text.at(start).isDigit())
        return {};
    return text.mid(start, pos - start).toLower();
}

bool TBVScript::AddProcedure(const QString& declaration, TScriptProcedure call)
{
    const QString name = DeclarationName(declaration);
    // The trimmed declaration must also end with ";", otherwise nothing is added.
    if (name.isEmpty() || !declaration.trimmed().endsWith(u';'))
        return false;
    procedures_.append({declaration, name, std::move(call)});
    return true;
}

bool TBVScript::AddFunction(const QString& declaration, TScriptFunction call)
{
    const QString name = DeclarationName(declaration);
    if (name.isEmpty() || !declaration.trimmed().endsWith(u';'))
        return false;
    procedures_.append({declaration, name, {}, std::move(call)});
    return true;
}

void TBVScript::RegisterProcedures()
{
    procedures_.clear();
    engine_.ClearDeclarations();
    if (compileHandler_)
        compileHandler_(this);
}

QStringList TBVScript::Declarations() const
{
    QStringList out;
    out.reserve(procedures_.size());
    for (const TProcedure& p : procedures_)
        out.append(p.Declaration);
    return out;
}

const TBVScript::TProcedure* TBVScript::FindProcedure(const QString& name) const
{
    const QString key = name.toLower();
    // Scans from the end, so a later declaration of the same name wins.
    for (qsizetype i = procedures_.size() - 1; i >= 0; --i) {
        if (procedures_.at(i).Name == key)
            return &procedures_.at(i);
    }
    return nullptr;
}

bool TBVScript::Compile()
{
    // Refused during a run, and Messages() is left as it is.
    if (engine_.Running())
        return false;
    messages_.clear();
    RegisterProcedures();
    for (const TProcedure& p : std::as_const(procedures_)) {
        TScriptProcedure call = p.Call;
        TScriptFunction function = p.Function;
        engine_.AddFunction(p.Declaration, [this, call, function](const QVariantList& args) -> QVariant {
            // An action set by the program itself does not stop it.
            ++actionCalls_;
            // The destructor restores the count on any exit from the call, an exception included.
            struct TLeave {
                int& count;
                ~TLeave() { --count; }
            } leave{actionCalls_};
            if (function)
                return function(args);
            if (call)
                call(args);
            return {};
        });
    }
    // The engine's messages come before the status line.
    compiled_ = engine_.Compile(Script);
    messages_.append(engine_.Messages());
    messages_.append(compiled_ ? QStringLiteral("*** Compilation succeeded ***")
                               : QStringLiteral("### Compilation Failed"));
    return compiled_;
}

bool TBVScript::Execute()
{
    if (engine_.Running())
        return false;
    messages_.clear();
    if (!compiled_) {
        messages_.append(QStringLiteral("### Compilation non prête"));
        return false;
    }
    // Hooked only for this run and unhooked after it, so lines written outside Execute never reach
    // Messages().
    engine_.OnWriteLn = [this](const QString& line) {
        messages_.append(line);
        if (OnWriteLn)
            OnWriteLn(line);
    };
    const bool ok = engine_.Execute();
    engine_.OnWriteLn = nullptr;
    // A file search the program left open does not carry over to the next run.
    findNames_.clear();
    if (ok)
        messages_.append(QStringLiteral("*** Exécution réussie ***"));
    else
        messages_.append(QStringLiteral("### Erreur pendant l'exécution: ") + engine_.RunError());
    return ok;
}

void TBVScript::Abort()
{
    // The check is made here, not in the engine, so a request made while any bound procedure runs
    // is dropped rather than deferred.
    if (actionCalls_ == 0)
        engine_.Abort();
}
