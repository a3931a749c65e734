// Declarations, statements and code emission.
#include "script/ScriptCompiler.h"

#include "script/ScriptLibrary.h"

namespace script {

namespace {

// Deepest nesting of statements, expressions and types the compiler follows.
constexpr int kMaxNesting = 200;
// Most slots a routine or the program may declare.
constexpr int kMaxSlots = 60000;
// Largest static array.
constexpr int64_t kMaxStaticArray = 1 << 20;

// Gives the net change in operand-stack depth for an instruction, as the compiler tracks it to
// size each routine's stack. For example, SetElem pops value, index and object, so -3. Ops that
// pop one and push one, such as GetField, LoadRef, NegI or IntToReal, fall into the default of 0.
// So do Call, Builtin and CallHost, whose real effect depends on their argument counts;
// EmitWithEffect exists for emitting such ops with an explicit effect.
int StackEffect(TOp op)
{
    switch (op) {
    case TOp::PushInt:
    case TOp::PushConst:
    case TOp::Dup:
    case TOp::LoadLocal:
    case TOp::LoadGlobal:
    case TOp::LoadOuter:
    case TOp::LoadVar:
    case TOp::RefLocal:
    case TOp::RefGlobal:
    case TOp::RefOuter:
    // Each of these pushes one value and pops none.
    case TOp::ExcMessage: return 1;
    case TOp::Pop:
    case TOp::StoreLocal:
    case TOp::StoreGlobal:
    case TOp::StoreOuter:
    case TOp::StoreVar:
    case TOp::RefElem:
    case TOp::GetElem:
    case TOp::AddI: case TOp::SubI: case TOp::MulI: case TOp::DivI: case TOp::ModI:
    case TOp::AndI: case TOp::OrI: case TOp::XorI: case TOp::ShlI: case TOp::ShrI:
    case TOp::AddF: case TOp::SubF: case TOp::MulF: case TOp::DivF:
    case TOp::EqI: case TOp::NeI: case TOp::LtI: case TOp::LeI: case TOp::GtI: case TOp::GeI:
    case TOp::EqF: case TOp::NeF: case TOp::LtF: case TOp::LeF: case TOp::GtF: case TOp::GeF:
    case TOp::EqS: case TOp::NeS: case TOp::LtS: case TOp::LeS: case TOp::GtS: case TOp::GeS:
    case TOp::Concat:
    case TOp::AppendLocal:
    case TOp::AppendGlobal:
    case TOp::StrGetChar:
    case TOp::SetBit:
    case TOp::SetDiff:
    case TOp::InSet:
    case TOp::SubSet:
    case TOp::JmpFalse:
    case TOp::JmpTrue:
    case TOp::JmpFalseKeep:
    case TOp::JmpTrueKeep:
    case TOp::Raise:
    // The conditional jumps are counted as one pop. For the Keep variants this matches the path
    // that falls through, which pops, not the path that jumps and keeps the value.
    case TOp::Write: return -1;
    case TOp::StoreRef:
    case TOp::SetField:
    case TOp::AppendRef:
    case TOp::SetRange:
    // Two pops and nothing pushed. For example, StoreRef consumes the value and then the
    // reference.
    case TOp::SetLength: return -2;
    case TOp::SetElem:
    case TOp::StrSetChar: return -3;
    // Everything not listed, including Jmp, Swap, the ForNext/ForPrev loops and the try/handler
    // ops, leaves the depth unchanged as far as this count goes.
    default: return 0;
    }
}

}  // namespace

// The constructor opens the outermost scope and fills it with the predefined types and constants.
// Compile later pushes a second scope for the program, so a program may redeclare a builtin name.
TCompiler::TCompiler(TProgram& program)
    : prog_(program)
    , types_(*program.Types)
{
    PushScope();
    DeclareBuiltinNames();
}

// ---------------------------------------------------------------------------
// Tokens and messages

const TToken& TCompiler::Peek(int k) const
{
    // Lookahead is clamped to the last token, so peeking beyond the end keeps returning the final
    // token instead of indexing out of range.
    const size_t at = std::min(pos_ + size_t(k), tokens_.size() - 1);
    return tokens_[at];
}

// Consumes the current token only when it has the given kind. Reports whether it did.
bool TCompiler::Accept(TTok kind)
{
    if (!Is(kind))
        return false;
    ++pos_;
    return true;
}

void TCompiler::Expect(TTok kind)
{
    if (!Accept(kind)) {
        // An identifier is quoted with its own text, and any other token is shown by its kind's
        // display name.
        const QString found = Is(TTok::Ident) ? u'\'' + Tok().Text + u'\'' : TokenName(Tok().Kind);
        Fail(QStringLiteral("%1 attendu au lieu de %2").arg(TokenName(kind), found));
    }
}

QString TCompiler::ExpectIdent()
{
    // If the current token is not an identifier, Expect reports it and throws, so the increment
    // below only runs on an identifier.
    if (!Is(TTok::Ident))
        Expect(TTok::Ident);
    return tokens_[pos_++].Text;
}

// Reports an error at the current token and throws TError, so it never returns.
void TCompiler::Fail(const QString& text)
{
    FailAt(Tok(), text);
}

void TCompiler::FailAt(const TToken& at, const QString& text)
{
    // When the lexer produced a Bad token, its text already holds the lexical error, and that text
    // replaces the parser's message. The message is recorded with line and column before TError
    // unwinds to Compile, DeclareType or DeclareHost.
    const QString message = at.Kind == TTok::Bad ? at.Text : text;
    messages_.append({at.Line, at.Col, message});
    throw TError{};
}

void TCompiler::Nest()
{
    // Guards every recursive descent (statements, types) against running away on deeply nested
    // input. Each Nest has a matching Unnest on the normal path; on failure the exception abandons
    // the whole compile.
    if (++nesting_ > kMaxNesting)
        Fail(QStringLiteral("Imbrication trop profonde"));
}

// ---------------------------------------------------------------------------
// Emission

int TCompiler::Emit(TOp op, int a, int b, int c)
{
    // Emits with the table effect from StackEffect. Returns the instruction's index so jumps can
    // be patched later.
    return EmitWithEffect(op, StackEffect(op), a, b, c);
}

int TCompiler::EmitWithEffect(TOp op, int effect, int a, int b, int c)
{
    // Code and Lines grow together, so Lines[i] is the source line of Code[i] for error reporting
    // at run time.
    prog_.Code.push_back({op, a, b, c});
    prog_.Lines.push_back(currentLine_);
    AdjustDepth(effect);
    return Here() - 1;
}

void TCompiler::AdjustDepth(int delta)
{
    // Example: for x := a + b in a routine, LoadLocal, LoadLocal, AddI and StoreLocal move the
    // depth 1, 2, 1, 0, so MaxDepth becomes 2.
    ctx_.Depth += delta;
    // The depth is clamped at zero, so a stray pop that the table over-counts cannot drive it
    // negative and lower later maxima.
    if (ctx_.Depth < 0)
        ctx_.Depth = 0;
    ctx_.MaxDepth = std::max(ctx_.MaxDepth, ctx_.Depth);
}

// Points every recorded jump site at the same target, as used for the break, continue and exit
// lists.
void TCompiler::PatchAll(const std::vector<int>& sites, int target)
{
    for (int s : sites)
        Patch(s, target);
}

// Each call appends a new pool entry. Equal constants are not shared, and the returned index is
// the entry's position.
int TCompiler::AddConst(TValue value)
{
    prog_.Consts.push_back(std::move(value));
    return int(prog_.Consts.size()) - 1;
}

void TCompiler::PushOperand(TOperand& x)
{
    // A folded constant is turned into a push only once. Clearing IsConst makes a second call a
    // no-op, so callers may call it freely before emitting an operator.
    if (!x.IsConst)
        return;
    x.IsConst = false;
    // Reals, strings and exception messages go to the pool. Nil becomes the integer 0. Every other
    // ordinal uses its Int value.
    switch (x.Type->Kind) {
    case TKind::Real: Emit(TOp::PushConst, AddConst(TValue::Real(x.Real))); break;
    case TKind::String:
    case TKind::Exception: Emit(TOp::PushConst, AddConst(TValue::Str(x.Str))); break;
    case TKind::Nil: Emit(TOp::PushInt, 0); break;
    default:
        // Values that fit in 32 bits ride in the instruction's A operand. For example, 5 becomes
        // PushInt 5, while 5000000000 becomes PushConst with a new pool entry.
        if (x.Int >= INT32_MIN && x.Int <= INT32_MAX)
            Emit(TOp::PushInt, int(x.Int));
        else
            Emit(TOp::PushConst, AddConst(TValue::Int(x.Int)));
        break;
    }
}

int TCompiler::NewTemp()
{
    // Outside any routine (Routine < 0), temporaries are program globals; inside one, they extend
    // that routine's Locals. Slots are never released, so each temporary permanently enlarges the
    // frame, up to kMaxSlots.
    if (ctx_.Routine < 0) {
        if (prog_.Globals >= kMaxSlots)
            Fail(QStringLiteral("Trop de variables"));
        return prog_.Globals++;
    }
    TRoutine& r = prog_.Routines[size_t(ctx_.Routine)];
    if (r.Locals >= kMaxSlots)
        Fail(QStringLiteral("Trop de variables"));
    return r.Locals++;
}

// Loads from global or local storage to match where NewTemp placed the slot. The same test must
// hold when the slot was created, which it does within one routine context.
void TCompiler::LoadTemp(int slot)
{
    Emit(ctx_.Routine < 0 ? TOp::LoadGlobal : TOp::LoadLocal, slot);
}

void TCompiler::StoreTemp(int slot)
{
    Emit(ctx_.Routine < 0 ? TOp::StoreGlobal : TOp::StoreLocal, slot);
}

// Linear search by pointer identity. A type already registered keeps its index, so repeated
// InitLocal or Copy of the same type share one StructTypes entry.
int TCompiler::StructIndex(TType* type)
{
    for (size_t i = 0; i < prog_.StructTypes.size(); ++i) {
        if (prog_.StructTypes[i] == type)
            return int(i);
    }
    prog_.StructTypes.push_back(type);
    return int(prog_.StructTypes.size()) - 1;
}

// ---------------------------------------------------------------------------
// Scopes

void TCompiler::Define(const QString& name, const TSymbol& symbol, const TToken& at)
{
    // Names are case-insensitive, so they are keyed in lower case. Only the innermost scope is
    // checked for duplicates, so inner declarations may shadow outer ones.
    const QString key = name.toLower();
    if (scopes_.back().Symbols.contains(key))
        FailAt(at, QStringLiteral("Identificateur redéclaré : '%1'").arg(name));
    scopes_.back().Symbols.insert(key, symbol);
}

const TCompiler::TSymbol* TCompiler::Lookup(const QString& name) const
{
    const QString key = name.toLower();
    // Searches from the innermost scope outward, so the nearest declaration wins.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
        const auto found = it->Symbols.constFind(key);
        if (found != it->Symbols.constEnd())
            return &*found;
    }
    return nullptr;
}

TType* TCompiler::FindType(const QString& name) const
{
    const TSymbol* s = Lookup(name);
    // Returns null both for unknown names and for names that denote something other than a type.
    return s && s->Kind == TSymKind::Type ? s->Type : nullptr;
}

// Fills the builtin scope directly, without Define, so no duplicate check runs. Aliases such as
// Integer and Longint point to the same TType object and therefore stay assignable to each other.
void TCompiler::DeclareBuiltinNames()
{
    auto type = [this](const char* name, TType* t) {
        TSymbol s;
        s.Kind = TSymKind::Type;
        s.Type = t;
        scopes_.back().Symbols.insert(QString::fromLatin1(name).toLower(), s);
    };
    type("Integer", types_.Integer);
    type("Longint", types_.Integer);
    type("Cardinal", types_.Cardinal);
    type("LongWord", types_.Cardinal);
    type("DWord", types_.Cardinal);
    type("Int64", types_.Int64);
    type("Word", types_.Word);
    type("Byte", types_.Byte);
    type("SmallInt", types_.SmallInt);
    type("ShortInt", types_.ShortInt);
    type("Double", types_.Real);
    type("Extended", types_.Real);
    type("Single", types_.Real);
    type("Real", types_.Real);
    type("Currency", types_.Real);
    // TDateTime is its own Real-kind type carrying its own name, shared by TDate and TTime.
    TType* dateTime = types_.Make(TKind::Real, QStringLiteral("TDateTime"));
    type("TDateTime", dateTime);
    type("TDate", dateTime);
    type("TTime", dateTime);
    type("Boolean", types_.Boolean);
    type("Char", types_.Char);
    type("WideChar", types_.Char);
    type("AnsiChar", types_.Char);
    type("string", types_.String);
    type("widestring", types_.String);
    type("AnsiString", types_.String);
    type("UnicodeString", types_.String);
    type("ShortString", types_.String);
    type("Exception", types_.Exception);
    // All the listed exception class names map to the single Exception type, so an on-clause
    // cannot tell them apart.
    for (const char* name : {"EConvertError", "EDivByZero", "ERangeError", "EZeroDivide", "EInOutError",
                             "EAbort", "EMathError", "EOverflow", "EOutOfMemory", "EStackOverflow"})
        type(name, types_.Exception);
    // TColor is a separate 32-bit signed integer type named TColor.
    type("TColor", types_.IntegerType(32, true, QStringLiteral("TColor")));

    auto constant = [this](const char* name, TType* t, int64_t v) {
        TSymbol s;
        s.Kind = TSymKind::Const;
        s.Type = t;
        s.Int = v;
        scopes_.back().Symbols.insert(QString::fromLatin1(name).toLower(), s);
    };
    constant("True", types_.Boolean, 1);
    constant("False", types_.Boolean, 0);
    constant("MaxInt", types_.Integer, INT32_MAX);
    constant("MaxLongint", types_.Integer, INT32_MAX);
    // PathDelim is the Char constant '/'.
    constant("PathDelim", types_.Char, '/');
    TSymbol lineBreak;
    lineBreak.Kind = TSymKind::Const;
    lineBreak.Type = types_.Char;
    lineBreak.Int = '\n';
    // sLineBreak is inserted under its already lowered key, as a Char constant holding a single
    // newline.
    scopes_.back().Symbols.insert(QStringLiteral("slinebreak"), lineBreak);

    // StringReplace's flags.
    TType* flag = types_.Make(TKind::Enum, QStringLiteral("TReplaceFlag"));
    // The order of Names gives the ordinals: rfReplaceAll is 0 and rfIgnoreCase is 1, matching the
    // constants declared below.
    flag->Names = {QStringLiteral("rfReplaceAll"), QStringLiteral("rfIgnoreCase")};
    type("TReplaceFlag", flag);
    TType* flags = types_.Make(TKind::Set, QStringLiteral("TReplaceFlags"));
    flags->Elem = flag;
    type("TReplaceFlags", flags);
    constant("rfReplaceAll", flag, 0);
    constant("rfIgnoreCase", flag, 1);
}

// ---------------------------------------------------------------------------
// Host declarations

bool TCompiler::DeclareType(const QString& name, const QString& definition, QString& error)
{
    // Parses a type definition supplied by the host, replacing the token stream. It must therefore
    // run before Compile or between compilations, not during one.
    tokens_ = Tokenize(definition);
    pos_ = 0;
    // Remembers the message count, so a failed declaration removes its own messages and leaves
    // earlier ones in place.
    const qsizetype before = messages_.size();
    try {
        TToken at = Tok();
        // TypeSpec returns the very TType object, so naming below affects that shared object only
        // when it had no name.
        TType* t = TypeSpec();
        Accept(TTok::Semi);
        if (!Is(TTok::Eof))
            Fail(QStringLiteral("Fin de définition attendue"));
        // A named copy keeps the alias's name in messages; structured types
        // are shared so that values stay assignable.
        if (t->Name.isEmpty())
            t->Name = name;
        TSymbol s;
        s.Kind = TSymKind::Type;
        s.Type = t;
        Define(name, s, at);
        return true;
    } catch (const TError&) {
        // The error text is the message just appended by FailAt.
        error = messages_.isEmpty() ? QString() : messages_.last().Text;
        messages_.resize(before);
        return false;
    }
}

bool TCompiler::DeclareConstant(const QString& name, int64_t value, const QString& typeName, QString& error)
{
    // An empty type name defaults to Integer. Only ordinal types are accepted, because the
    // constant carries only an integer value.
    TType* t = FindType(typeName.isEmpty() ? QStringLiteral("Integer") : typeName);
    if (!t || !t->IsOrdinal()) {
        error = QStringLiteral("Type inconnu : '%1'").arg(typeName);
        return false;
    }
    const QString key = name.toLower();
    // Checks the innermost scope directly, since this path does not go through Define.
    if (key.isEmpty() || scopes_.back().Symbols.contains(key)) {
        error = QStringLiteral("Identificateur redéclaré : '%1'").arg(name);
        return false;
    }
    TSymbol s;
    s.Kind = TSymKind::Const;
    s.Type = t;
    s.Int = value;
    scopes_.back().Symbols.insert(key, s);
    return true;
}

THostType TCompiler::HostTypeOf(TType* type, bool forResult) const
{
    // Maps a script type to the conversion used when calling host code. A missing type means no
    // result for a function, and Integer for a parameter.
    if (!type)
        return forResult ? THostType::None : THostType::Integer;
    switch (type->Kind) {
    case TKind::String: return THostType::String;
    case TKind::Char: return THostType::Char;
    case TKind::Boolean: return THostType::Boolean;
    case TKind::Real: return THostType::Real;
    // Enumerations cross to the host as their ordinal value.
    case TKind::Enum: return THostType::Integer;
    case TKind::Integer:
        // 64-bit integers map to Int64. Other widths map to Integer when signed and Cardinal when
        // unsigned.
        if (type->Bits == 64)
            return THostType::Int64;
        return type->Signed ? THostType::Integer : THostType::Cardinal;
    // Records, arrays, sets, exceptions and other kinds have no host conversion and are refused by
    // DeclareHost.
    default: return THostType::None;
    }
}

// Parses a Pascal-style procedure or function header and binds it to a host callback. The header
// is checked as if it were script code, so messages match those of the compiler.
bool TCompiler::DeclareHost(const QString& declaration, THostCall call, QString& error)
{
    tokens_ = Tokenize(declaration);
    pos_ = 0;
    const qsizetype before = messages_.size();
    try {
        const bool isFunction = Is(TTok::KwFunction);
        if (!Accept(TTok::KwFunction))
            Expect(TTok::KwProcedure);
        const TToken at = Tok();
        const QString name = ExpectIdent();
        TSignature sig = ParameterList();
        if (isFunction) {
            Expect(TTok::Colon);
            sig.Result = TypeSpec();
        }
        Accept(TTok::Semi);
        if (!Is(TTok::Eof))
            Fail(QStringLiteral("Fin de déclaration attendue"));
        THostRoutine host;
        host.Name = name;
        for (const TParam& p : sig.Params) {
            const THostType ht = HostTypeOf(p.Type, false);
            // Var and out parameters are refused, since arguments pass to the host as a list of
            // values.
            if (ht == THostType::None || p.Mode == TMode::Var)
                FailAt(at, QStringLiteral("Type de paramètre non pris en charge : '%1'").arg(p.Type->Display()));
            host.Params.push_back(ht);
        }
        // A function whose result type has no host conversion is refused below, instead of
        // silently becoming a procedure.
        host.Result = sig.Result ? HostTypeOf(sig.Result, true) : THostType::None;
        if (sig.Result && host.Result == THostType::None)
            FailAt(at, QStringLiteral("Type de résultat non pris en charge : '%1'").arg(sig.Result->Display()));
        host.Call = std::move(call);
        prog_.Host.push_back(std::move(host));
        // Host routines share the signature list, and its defined_ flags, with script routines.
        // Their signature indexes therefore interleave with those of script routines.
        signatures_.push_back(sig);
        defined_.push_back(true);
        const int index = int(prog_.Host.size()) - 1;
        const QString key = name.toLower();
        // Host names live in the builtin scope. Declaring the same name again adds an overload to
        // the existing symbol rather than failing. Index keeps the first host routine's position.
        auto found = scopes_.front().Symbols.find(key);
        if (found != scopes_.front().Symbols.end() && found->Kind == TSymKind::Host) {
            found->Overloads.push_back(int(signatures_.size()) - 1);
        } else {
            TSymbol s;
            s.Kind = TSymKind::Host;
            s.Overloads.push_back(int(signatures_.size()) - 1);
            s.Index = index;
            scopes_.front().Symbols.insert(key, s);
        }
        // The host routine of a signature: kept in Index order of prog_.Host.
        hostOfSignature_[int(signatures_.size()) - 1] = index;
        // hostOfSignature_ maps each overload's signature index to its entry in prog_.Host.
        return true;
    } catch (const TError&) {
        error = messages_.isEmpty() ? QString() : messages_.last().Text;
        messages_.resize(before);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Program and blocks

bool TCompiler::Compile(const QString& source)
{
    // Compiles a whole program into prog_. On failure it returns false, and the reasons are in
    // messages_. The optional program header and uses list are only parsed; the unit names are not
    // used.
    tokens_ = Tokenize(source);
    pos_ = 0;
    try {
        // The program's own scope sits above the builtin one, so its declarations may shadow
        // builtin names.
        PushScope();
        if (Accept(TTok::KwProgram)) {
            ExpectIdent();
            Expect(TTok::Semi);
        }
        if (Accept(TTok::KwUses)) {
            do {
                ExpectIdent();
            } while (Accept(TTok::Comma));
            Expect(TTok::Semi);
        }
        // A fresh context with Routine < 0 marks main-program code: temporaries become globals and
        // Exit emits Halt.
        ctx_ = TRoutineCtx{};
        Block(true, {});
        // The main stack size is the deepest tracked depth plus a margin of 8 slots.
        prog_.MainMaxStack = ctx_.MaxDepth + 8;
        // Halt is emitted before the final dot is checked, so the main body's code ends with Halt.
        Emit(TOp::Halt);
        Expect(TTok::Dot);
        return true;
    } catch (const TError&) {
        return false;
    }
}

// Parses declarations and then the body of the main program or of a routine. Structured variables
// collected in inits get their InitGlobal or InitLocal as the body's first instructions, before
// any statement can touch them.
void TCompiler::Block(bool isMain, std::vector<std::pair<int, TType*>> inits)
{
    // AllocateVar appends to this list through the pointer. Nested routine bodies repoint it at
    // their own list and null it when they finish.
    pendingInits_ = &inits;
    while (true) {
        if (Accept(TTok::KwConst)) {
            ConstSection();
        } else if (Accept(TTok::KwType)) {
            TypeSection();
        } else if (Accept(TTok::KwVar)) {
            VarSection(isMain);
        } else if (Is(TTok::KwProcedure) || Is(TTok::KwFunction)) {
            const bool isFunction = Is(TTok::KwFunction);
            ++pos_;
            RoutineDeclaration(isFunction);
            // A nested routine's Block leaves pendingInits_ null, so the pointer is set back to
            // this block's list before any further var sections.
            pendingInits_ = &inits;
        } else {
            break;
        }
    }
    if (!Is(TTok::KwBegin))
        Expect(TTok::KwBegin);
    currentLine_ = Tok().Line;
    // The entry is the first instruction of the body, so initialization of structured variables
    // runs on every entry.
    if (isMain)
        prog_.MainEntry = Here();
    else
        prog_.Routines[size_t(ctx_.Routine)].Entry = Here();
    // Example: a record global declared in the main var section gets InitGlobal slot,
    // StructIndex(record) here.
    for (const auto& [slot, type] : inits)
        InitStructured(slot, type, isMain);
    pendingInits_ = nullptr;
    if (isMain) {
        // Initialized globals are stored only at the main body's start, after the structured
        // inits. Convert checks and converts each value against its declared type.
        for (TConstInit& init : pendingConstInits_) {
            Convert(init.Value, init.Type, init.At);
            PushOperand(init.Value);
            Emit(TOp::StoreGlobal, init.Slot);
        }
        pendingConstInits_.clear();
    }
    CompoundStatement();
}

void TCompiler::InitStructured(int slot, TType* type, bool global)
{
    Emit(global ? TOp::InitGlobal : TOp::InitLocal, slot, StructIndex(type));
}

// Evaluates each constant at compile time and records its value in the symbol; no code is emitted.
// A declared type must accept the value.
void TCompiler::ConstSection()
{
    while (Is(TTok::Ident)) {
        const TToken at = Tok();
        const QString name = ExpectIdent();
        TType* declared = nullptr;
        if (Accept(TTok::Colon))
            declared = TypeSpec();
        Expect(TTok::Eq);
        TOperand v = ConstExpression();
        if (declared) {
            if (!Assignable(v.Type, declared))
                FailAt(at, Mismatch(declared, v.Type));
            // Example: const R: Real = 3 stores Real 3.0, and const S: string = 'a' turns the Char
            // ordinal into a one-character string.
            if (declared->Kind == TKind::Real && v.Type->Kind != TKind::Real)
                v.Real = double(v.Int);
            if (declared->Kind == TKind::String && v.Type->Kind == TKind::Char)
                v.Str = QString(QChar(char16_t(v.Int)));
            v.Type = declared;
        }
        Expect(TTok::Semi);
        TSymbol s;
        s.Kind = TSymKind::Const;
        s.Type = v.Type;
        s.Int = v.Int;
        s.Real = v.Real;
        s.Str = v.Str;
        Define(name, s, at);
    }
}

// Each type declaration names an anonymous type. A type that already has a name keeps it, so type
// A = Integer makes A an alias of the same object.
void TCompiler::TypeSection()
{
    while (Is(TTok::Ident)) {
        const TToken at = Tok();
        const QString name = ExpectIdent();
        Expect(TTok::Eq);
        TType* t = TypeSpec();
        if (t->Name.isEmpty())
            t->Name = name;
        Expect(TTok::Semi);
        TSymbol s;
        s.Kind = TSymKind::Type;
        s.Type = t;
        Define(name, s, at);
    }
}

// Allocates one slot per declared name, in the current frame or among the globals.
void TCompiler::VarSection(bool isMain)
{
    while (Is(TTok::Ident)) {
        std::vector<std::pair<QString, TToken>> names;
        do {
            const TToken at = Tok();
            names.push_back({ExpectIdent(), at});
        } while (Accept(TTok::Comma));
        Expect(TTok::Colon);
        TType* t = TypeSpec();
        // Void and Nil kinds cannot hold a value, so variables of them are rejected.
        if (t->Kind == TKind::Void || t->Kind == TKind::Nil)
            Fail(QStringLiteral("Type de variable incorrect"));
        if (Is(TTok::Eq)) {
            // An initialised global: var x: Integer = 5;
            if (names.size() != 1 || !isMain)
                Fail(QStringLiteral("Seule une variable globale peut être initialisée"));
            ++pos_;
            AllocateVar(names[0].first, t, names[0].second, isMain);
            TOperand v = ConstExpression();
            // The value is kept unconverted with the slot. Block converts it and emits the store
            // once the main body starts.
            const TSymbol* s = Lookup(names[0].first);
            // Stored by the program's first instructions.
            pendingConstInits_.push_back({s->Slot, t, v, names[0].second});
        } else {
            for (const auto& [name, at] : names)
                AllocateVar(name, t, at, isMain);
        }
        Expect(TTok::Semi);
    }
}

// Main-program variables get level 0, which marks them as globals; others take the current
// routine's nesting level. Structured variables are queued for initialization when a block is
// collecting them.
void TCompiler::AllocateVar(const QString& name, TType* type, const TToken& at, bool isMain)
{
    TSymbol s;
    s.Kind = TSymKind::Var;
    s.Type = type;
    s.Level = isMain ? 0 : ctx_.Level;
    s.Slot = NewTemp();
    Define(name, s, at);
    // Queued only while a Block is collecting. pendingInits_ is null between a routine's body and
    // the rest of its parent's declarations.
    if (type->IsStructured() && pendingInits_)
        pendingInits_->push_back({s.Slot, type});
}

// Parses a routine header and its body. A first forward declaration creates the routine entry,
// signature and symbol; the later full declaration reuses them. The body is compiled in a fresh
// context that is swapped back out afterwards.
void TCompiler::RoutineDeclaration(bool isFunction)
{
    const TToken at = Tok();
    const QString name = ExpectIdent();
    TSignature sig = ParameterList();
    if (isFunction) {
        Expect(TTok::Colon);
        sig.Result = TypeSpec();
        if (sig.Result->Kind == TKind::Void)
            Fail(QStringLiteral("Type de résultat incorrect"));
    }
    Expect(TTok::Semi);
    // Calling conventions and directives are accepted and ignored.
    bool forward = false;
    // Known directives are skipped with their semicolons. Any other identifier ends the directive
    // list.
    while (Is(TTok::Ident)) {
        const QString d = Tok().Text.toLower();
        if (d == QLatin1String("forward"))
            forward = true;
        else if (d != QLatin1String("overload") && d != QLatin1String("stdcall") && d != QLatin1String("register")
                 && d != QLatin1String("cdecl") && d != QLatin1String("inline"))
            break;
        ++pos_;
        Expect(TTok::Semi);
    }

    int index = -1;
    const QString key = name.toLower();
    auto existing = scopes_.back().Symbols.find(key);
    if (existing != scopes_.back().Symbols.end()) {
        // A name already in this scope may only be the body of an earlier forward declaration that
        // is still undefined. A second forward or a duplicate body is a redeclaration.
        if (existing->Kind != TSymKind::Routine || defined_[size_t(existing->Index)] || forward)
            FailAt(at, QStringLiteral("Identificateur redéclaré : '%1'").arg(name));
        index = existing->Index;
        if (signatures_[size_t(index)].Params.size() != sig.Params.size())
            FailAt(at, QStringLiteral("La déclaration de '%1' diffère de la précédente").arg(name));
        // Only the parameter count is compared. The body then uses the forward declaration's
        // signature, including its parameter names and types.
        sig = signatures_[size_t(index)];
    } else {
        TRoutine r;
        r.Name = name;
        r.Level = ctx_.Level + 1;
        prog_.Routines.push_back(r);
        signatures_.push_back(sig);
        defined_.push_back(false);
        // Signature indexes and routine indexes can differ because host routines also take
        // signature slots. This map converts between them.
        routineOfSignature_[int(signatures_.size()) - 1] = int(prog_.Routines.size()) - 1;
        index = int(signatures_.size()) - 1;
        TSymbol s;
        s.Kind = TSymKind::Routine;
        s.Index = index;
        s.Type = sig.Result;
        Define(name, s, at);
    }
    // A forward declaration emits no code and leaves the routine undefined until its body appears.
    if (forward)
        return;
    defined_[size_t(index)] = true;
    const int routine = routineOfSignature_.value(index);

    // The body, in a context of its own.
    TRoutineCtx saved = std::move(ctx_);
    // With temporaries live in the enclosing frame, so they are hidden while the body compiles and
    // restored afterwards.
    std::vector<TWith> savedWiths = std::move(withs_);
    withs_.clear();
    ctx_ = TRoutineCtx{};
    ctx_.Routine = routine;
    ctx_.Level = saved.Level + 1;
    // active_ records which signature is being compiled; Exit(value) uses it to find the result
    // type.
    active_.push_back({index, ctx_.Level});
    PushScope();
    TRoutine& r = prog_.Routines[size_t(routine)];
    r.Level = ctx_.Level;
    // Parameters take slots 0 to Params-1 in declaration order. Locals start counting right after
    // them.
    int slot = 0;
    for (const TParam& p : sig.Params) {
        TSymbol s;
        s.Kind = TSymKind::Var;
        s.Type = p.Type;
        s.Level = ctx_.Level;
        s.Slot = slot++;
        s.ByRef = p.Mode == TMode::Var;
        s.ReadOnly = p.Mode == TMode::Const;
        Define(p.Name, s, at);
    }
    r.Params = slot;
    // The result slot, when the routine has one, is the first slot after the parameters.
    r.Locals = slot;
    std::vector<std::pair<int, TType*>> resultInit;
    if (sig.Result) {
        TSymbol s;
        s.Kind = TSymKind::Var;
        s.Type = sig.Result;
        s.Level = ctx_.Level;
        s.Slot = NewTemp();
        prog_.Routines[size_t(routine)].ResultSlot = s.Slot;
        // Inserted without Define, so Result is visible in the body without a redeclaration check.
        scopes_.back().Symbols.insert(QStringLiteral("result"), s);
        if (sig.Result->IsStructured())
            resultInit.push_back({s.Slot, sig.Result});
    }
    Nest();
    // The body's Block runs nested, and a structured result is queued so it is initialized at
    // entry.
    Block(false, resultInit);
    Unnest();
    Emit(TOp::Ret);
    Expect(TTok::Semi);
    TRoutine& done = prog_.Routines[size_t(routine)];
    // Ret closes the body even if every path already exited. MaxStack adds the same 8-slot margin
    // as the main program.
    done.MaxStack = ctx_.MaxDepth + 8;
    PopScope();
    active_.pop_back();
    ctx_ = std::move(saved);
    withs_ = std::move(savedWiths);
}

// An empty pair of parentheses, or none at all, gives a signature with no parameters. More than 64
// parameters fail.
TCompiler::TSignature TCompiler::ParameterList()
{
    TSignature sig;
    if (Accept(TTok::LParen)) {
        if (!Is(TTok::RParen)) {
            do {
                ParamGroup(sig);
            } while (Accept(TTok::Semi));
        }
        Expect(TTok::RParen);
    }
    if (sig.Params.size() > 64)
        Fail(QStringLiteral("Trop de paramètres"));
    return sig;
}

void TCompiler::ParamGroup(TSignature& sig)
{
    TMode mode = TMode::Value;
    // out is treated exactly like var: the parameter becomes a reference.
    if (Accept(TTok::KwVar) || Accept(TTok::KwOut))
        mode = TMode::Var;
    else if (Accept(TTok::KwConst))
        mode = TMode::Const;
    QStringList names;
    do {
        names.append(ExpectIdent());
    } while (Accept(TTok::Comma));
    Expect(TTok::Colon);
    TType* t = ParamType();
    for (const QString& n : names)
        sig.Params.push_back({n, t, mode});
    // A default value is detected only after the group's type, and is rejected.
    if (Accept(TTok::Eq))
        Fail(QStringLiteral("Les valeurs par défaut des paramètres ne sont pas prises en charge"));
}

TType* TCompiler::ParamType()
{
    // "array of T" in a parameter list is a dynamic array.
    return TypeSpec();
}

// ---------------------------------------------------------------------------
// Types

TType* TCompiler::TypeSpec()
{
    // Parses a type: a type name, an inline enumeration, array, record, set or a subrange.
    // Subranges yield the type of their bounds, so no range check comes from the declaration.
    Nest();
    TType* result = nullptr;
    if (Is(TTok::Ident) && Peek().Kind != TTok::DotDot) {
        const TToken at = Tok();
        const QString name = ExpectIdent();
        const TSymbol* s = Lookup(name);
        if (s && s->Kind == TSymKind::Type) {
            result = s->Type;
        } else if (s && s->Kind == TSymKind::Const && Is(TTok::DotDot)) {
            --pos_;
        } else {
            FailAt(at, QStringLiteral("Type inconnu : '%1'").arg(name));
        }
    }
    if (!result) {
        if (Accept(TTok::LParen)) {
            TType* t = types_.Make(TKind::Enum);
            do {
                const TToken at = Tok();
                const QString name = ExpectIdent();
                // Enumerations hold at most 65536 names. Each name becomes a constant of the new
                // type in the current scope, with ordinal 0, 1, 2 and so on.
                if (t->Names.size() >= 65536)
                    Fail(QStringLiteral("Énumération trop grande"));
                t->Names.append(name);
                TSymbol s;
                s.Kind = TSymKind::Const;
                s.Type = t;
                s.Int = t->Names.size() - 1;
                Define(name, s, at);
            } while (Accept(TTok::Comma));
            Expect(TTok::RParen);
            result = t;
        } else if (Accept(TTok::KwArray)) {
            result = ArrayType();
        } else if (Accept(TTok::KwRecord)) {
            result = RecordType();
        } else if (Accept(TTok::KwSet)) {
            Expect(TTok::KwOf);
            TType* elem = nullptr;
            const TToken at = Tok();
            if (Is(TTok::Ident) && Peek().Kind != TTok::DotDot) {
                elem = TypeSpec();
                // Sets are 64-bit: every element's ordinal must lie in 0..63. For example, set of
                // Char fails if Char's maximum exceeds 63.
                if (!elem->IsOrdinal() || elem->MinValue() < 0 || elem->MaxValue() > 63)
                    FailAt(at, QStringLiteral("Ensemble trop grand (éléments 0 à 63)"));
            } else {
                TType* rangeType = nullptr;
                const int64_t lo = OrdinalConstant(&rangeType);
                Expect(TTok::DotDot);
                const int64_t hi = OrdinalConstant(nullptr);
                // Example: set of 0..63 passes, while set of 1..64 or set of 5..2 fails.
                if (lo < 0 || hi > 63 || lo > hi)
                    FailAt(at, QStringLiteral("Ensemble trop grand (éléments 0 à 63)"));
                elem = rangeType;
            }
            TType* t = types_.Make(TKind::Set);
            t->Elem = elem;
            result = t;
        } else if (Is(TTok::IntLit) || Is(TTok::Minus) || Is(TTok::StrLit) || Is(TTok::Ident)) {
            // A subrange: the type of its bounds.
            TType* rangeType = nullptr;
            // Only the bounds' type is kept. For example, 1..10 gives Integer and 'a'..'z' gives
            // Char; the bounds themselves are dropped.
            OrdinalConstant(&rangeType);
            Expect(TTok::DotDot);
            OrdinalConstant(nullptr);
            result = rangeType;
        } else {
            Fail(QStringLiteral("Type attendu"));
        }
    }
    Unnest();
    return result;
}

// Parses a simple expression that must fold to an ordinal constant, and returns its integer value.
int64_t TCompiler::OrdinalConstant(TType** type)
{
    const TToken at = Tok();
    TOperand v = SimpleExpression();
    if (!v.IsConst || !v.Type->IsOrdinal())
        FailAt(at, QStringLiteral("Constante ordinale attendue"));
    if (type)
        *type = v.Type->Kind == TKind::Integer ? types_.Integer : v.Type;
    return v.Int;
}

// array of T is a dynamic array. array[...] of T builds a static array per dimension.
TType* TCompiler::ArrayType()
{
    if (Accept(TTok::KwOf)) {
        TType* t = types_.Make(TKind::DynArray);
        // array of const is detected by name and refused.
        if (Is(TTok::Ident) && Tok().Text.compare(QLatin1String("const"), Qt::CaseInsensitive) == 0)
            Fail(QStringLiteral("'array of const' n'est pas pris en charge"));
        t->Elem = TypeSpec();
        return t;
    }
    Expect(TTok::LBrack);
    std::vector<std::tuple<int64_t, int64_t, TType*>> dims;
    do {
        const TToken at = Tok();
        int64_t lo = 0;
        int64_t hi = 0;
        TType* indexType = nullptr;
        const TSymbol* s = Is(TTok::Ident) ? Lookup(Tok().Text) : nullptr;
        if (s && s->Kind == TSymKind::Type) {
            ++pos_;
            indexType = s->Type;
            // A named index type must be ordinal but not of Integer kind, so enumerations, Boolean
            // and Char are allowed while Integer itself is refused; its full range gives the
            // bounds.
            if (!indexType->IsOrdinal() || indexType->Kind == TKind::Integer)
                FailAt(at, QStringLiteral("Type d'indice incorrect"));
            lo = indexType->MinValue();
            hi = indexType->MaxValue();
        } else {
            lo = OrdinalConstant(&indexType);
            Expect(TTok::DotDot);
            hi = OrdinalConstant(nullptr);
        }
        // At most kMaxStaticArray elements, with both bounds in 32-bit range. For example,
        // 0..1048575 (1048576 elements) passes, while 0..1048576 fails.
        if (hi < lo || hi - lo >= kMaxStaticArray || lo < INT32_MIN || hi > INT32_MAX)
            FailAt(at, QStringLiteral("Bornes de tableau incorrectes"));
        dims.emplace_back(lo, hi, indexType);
    } while (Accept(TTok::Comma));
    Expect(TTok::RBrack);
    Expect(TTok::KwOf);
    TType* elem = TypeSpec();
    // Dimensions are wrapped from the last one outward. For example, array[1..3, 0..1] of Integer
    // becomes an array 1..3 whose element is an array 0..1 of Integer.
    for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
        TType* t = types_.Make(TKind::StaticArray);
        t->Low = std::get<0>(*it);
        t->High = std::get<1>(*it);
        t->IndexType = std::get<2>(*it);
        t->Elem = elem;
        elem = t;
    }
    return elem;
}

// Fields are kept in declaration order. Names are checked for duplicates within the record, and a
// record holds at most 4096 fields.
TType* TCompiler::RecordType()
{
    TType* t = types_.Make(TKind::Record);
    while (Is(TTok::Ident)) {
        std::vector<std::pair<QString, TToken>> names;
        do {
            const TToken at = Tok();
            names.push_back({ExpectIdent(), at});
        } while (Accept(TTok::Comma));
        Expect(TTok::Colon);
        TType* ft = TypeSpec();
        for (const auto& [n, at] : names) {
            if (t->FieldIndex(n) >= 0)
                FailAt(at, QStringLiteral("Champ redéclaré : '%1'").arg(n));
            if (t->Fields.size() >= 4096)
                FailAt(at, QStringLiteral("Trop de champs"));
            t->Fields.push_back({n, ft});
        }
        // The semicolon after the last field is optional; without one, the next token must be end.
        if (!Accept(TTok::Semi))
            break;
    }
    Expect(TTok::KwEnd);
    return t;
}

// ---------------------------------------------------------------------------
// Statements

void TCompiler::CompoundStatement()
{
    // Parses begin, a statement list and end.
    Expect(TTok::KwBegin);
    StatementList(TTok::KwEnd);
    Expect(TTok::KwEnd);
}

// Statements are separated by semicolons and may be empty. The list must stop at end1 or, when
// given, at end2; the Eof default means no second terminator.
void TCompiler::StatementList(TTok end1, TTok end2)
{
    Statement();
    while (Accept(TTok::Semi))
        Statement();
    // Anything else after a statement means a missing semicolon, and is reported that way.
    if (!Is(end1) && !(end2 != TTok::Eof && Is(end2))) {
        const QString found = Is(TTok::Ident) ? u'\'' + Tok().Text + u'\'' : TokenName(Tok().Kind);
        Fail(QStringLiteral("';' attendu au lieu de %1").arg(found));
    }
}

// Dispatches on the first token. Identifiers cover assignments and calls as well as break,
// continue and exit.
void TCompiler::Statement()
{
    Nest();
    currentLine_ = Tok().Line;
    // The operand stack is empty between statements, so depth tracking restarts at zero for each
    // one.
    ctx_.Depth = 0;
    switch (Tok().Kind) {
    case TTok::KwBegin: CompoundStatement(); break;
    case TTok::KwIf: IfStatement(); break;
    case TTok::KwWhile: WhileStatement(); break;
    case TTok::KwRepeat: RepeatStatement(); break;
    case TTok::KwFor: ForStatement(); break;
    case TTok::KwCase: CaseStatement(); break;
    case TTok::KwWith: WithStatement(); break;
    case TTok::KwTry: TryStatement(); break;
    case TTok::KwRaise: RaiseStatement(); break;
    case TTok::Ident: AssignOrCall(); break;
    // These tokens start no statement. They give the empty statement allowed before a terminator,
    // such as a trailing semicolon before end.
    case TTok::Semi:
    case TTok::KwEnd:
    case TTok::KwUntil:
    case TTok::KwElse:
    case TTok::KwExcept:
    case TTok::KwFinally: break;
    default: {
        const QString found = TokenName(Tok().Kind);
        Fail(QStringLiteral("Instruction attendue au lieu de %1").arg(found));
    }
    }
    Unnest();
}

// A Boolean expression whose value is left on the stack for a jump.
void TCompiler::BooleanCondition()
{
    const TToken at = Tok();
    TOperand c = Expression();
    RequireBoolean(c, at);
    // The condition stays on the stack for the conditional jump the caller emits next.
    PushOperand(c);
}

// Closes the innermost loop: its breaks jump past its end, its continues to
// `continueAt`.
void TCompiler::EndLoop(int continueAt)
{
    // Breaks land on the first instruction after the loop; continues land on whatever the loop
    // chose, such as its condition or its step.
    PatchAll(ctx_.Blocks.back().Breaks, Here());
    PatchAll(ctx_.Blocks.back().Continues, continueAt);
    ctx_.Blocks.pop_back();
}

// Compiles to: condition, JmpFalse else-or-end, then-statement, then [Jmp end, else-statement]
// when there is an else.
void TCompiler::IfStatement()
{
    Expect(TTok::KwIf);
    BooleanCondition();
    Expect(TTok::KwThen);
    // The target is left open and patched once the then-branch's length is known.
    const int jf = Emit(TOp::JmpFalse);
    Statement();
    if (Accept(TTok::KwElse)) {
        // The then-branch jumps over the else-branch to the end.
        const int jend = Emit(TOp::Jmp);
        Patch(jf, Here());
        Statement();
        Patch(jend, Here());
    } else {
        Patch(jf, Here());
    }
}

// Compiles to: top: condition, JmpFalse exit, body, Jmp top. Continue goes back to the condition.
void TCompiler::WhileStatement()
{
    Expect(TTok::KwWhile);
    const int top = Here();
    BooleanCondition();
    Expect(TTok::KwDo);
    const int jf = Emit(TOp::JmpFalse);
    // The loop block is pushed after the condition, so break and continue in the body find it.
    ctx_.Blocks.push_back({TBlock::Loop, {}, {}, {}});
    Statement();
    Emit(TOp::Jmp, top);
    Patch(jf, Here());
    EndLoop(top);
}

// Compiles to: top: body, test: condition, JmpFalse top. The loop repeats while the condition is
// false.
void TCompiler::RepeatStatement()
{
    Expect(TTok::KwRepeat);
    const int top = Here();
    ctx_.Blocks.push_back({TBlock::Loop, {}, {}, {}});
    StatementList(TTok::KwUntil);
    Expect(TTok::KwUntil);
    // Continue targets the until test, not the top, so it still evaluates the condition.
    const int test = Here();
    currentLine_ = Tok().Line;
    // The body's statements may have left the tracked depth anywhere, so it is reset before the
    // condition, just as Statement does.
    ctx_.Depth = 0;
    BooleanCondition();
    Emit(TOp::JmpFalse, top);
    EndLoop(test);
}

// The counter must be a plain, writable ordinal variable of the current routine or a global. The
// limit is evaluated once into its own slot before the first test.
void TCompiler::ForStatement()
{
    Expect(TTok::KwFor);
    const TToken at = Tok();
    const QString name = ExpectIdent();
    const TSymbol* s = Lookup(name);
    if (!s)
        FailAt(at, QStringLiteral("Identificateur non déclaré : '%1'").arg(name));
    // Outer-routine variables, var and const parameters, and non-ordinal variables are refused,
    // since ForNext and ForPrev address only a local or a global slot.
    if (s->Kind != TSymKind::Var || s->ByRef || s->ReadOnly || !s->Type->IsOrdinal()
        || (s->Level != 0 && s->Level != ctx_.Level))
        FailAt(at, QStringLiteral("Variable de contrôle de boucle incorrecte : '%1'").arg(name));
    const bool global = s->Level == 0;
    const int counter = s->Slot;
    TType* type = s->Type;
    Expect(TTok::Assign);
    TOperand from = Expression();
    Convert(from, type, at);
    PushOperand(from);
    bool down = false;
    if (Accept(TTok::KwDownto))
        down = true;
    else
        Expect(TTok::KwTo);
    TOperand to = Expression();
    Convert(to, type, at);
    PushOperand(to);
    Expect(TTok::KwDo);
    // A limit slot in the counter's storage.
    int limit;
    // The limit must live in the same storage as the counter, since ForNextGlobal and
    // ForPrevGlobal take two global slots. Inside a routine, a global counter therefore takes a
    // new global slot directly instead of a local temp.
    if (global) {
        if (prog_.Globals >= kMaxSlots)
            Fail(QStringLiteral("Trop de variables"));
        limit = prog_.Globals++;
    } else {
        limit = NewTemp();
    }
    // The stack holds from, then to. The limit store pops to first, then the counter store pops
    // from.
    Emit(global ? TOp::StoreGlobal : TOp::StoreLocal, limit);
    Emit(global ? TOp::StoreGlobal : TOp::StoreLocal, counter);
    Emit(global ? TOp::LoadGlobal : TOp::LoadLocal, counter);
    Emit(global ? TOp::LoadGlobal : TOp::LoadLocal, limit);
    // The entry test skips the body when the range is empty. For example, for i := 5 to 1 compares
    // 5 > 1 and jumps past the loop, so the body never runs.
    Emit(down ? TOp::LtI : TOp::GtI);
    const int skip = Emit(TOp::JmpTrue);
    const int body = Here();
    ctx_.Blocks.push_back({TBlock::Loop, {}, {}, {}});
    Statement();
    const int next = Here();
    const TOp op = global ? (down ? TOp::ForPrevGlobal : TOp::ForNextGlobal)
                          : (down ? TOp::ForPrevLocal : TOp::ForNextLocal);
    // The step instruction names the counter slot, the limit slot and the body's start. Continue
    // lands on it, so a continue still advances the counter.
    Emit(op, counter, limit, body);
    Patch(skip, Here());
    EndLoop(next);
}

// The selector is evaluated once into a temp, and each label compares against it. On a hit,
// control jumps to the arm; a miss falls to a Jmp over the arm; each arm ends with a jump to the
// end of the case.
void TCompiler::CaseStatement()
{
    Expect(TTok::KwCase);
    const TToken at = Tok();
    TOperand sel = Expression();
    if (!sel.Type->IsOrdinal() && sel.Type->Kind != TKind::String)
        FailAt(at, QStringLiteral("Expression ordinale attendue"));
    const bool isString = sel.Type->Kind == TKind::String;
    TType* selType = sel.Type;
    PushOperand(sel);
    // A fresh slot holds the selector for the whole case statement.
    const int temp = NewTemp();
    StoreTemp(temp);
    Expect(TTok::KwOf);
    std::vector<int> ends;
    while (!Is(TTok::KwElse) && !Is(TTok::KwEnd)) {
        std::vector<int> hits;
        do {
            const TToken lat = Tok();
            TOperand lo = ConstExpression();
            if (Accept(TTok::DotDot)) {
                TOperand hi = ConstExpression();
                if (isString || !lo.Type->IsOrdinal() || !hi.Type->IsOrdinal())
                    FailAt(lat, QStringLiteral("Intervalle ordinal attendu"));
                Convert(lo, selType, lat);
                Convert(hi, selType, lat);
                // A range label tests temp >= lo, skipping on failure, then temp <= hi, jumping to
                // the arm on success. Example: 3..5 with selector 4 passes both tests; with 7 it
                // fails the second.
                LoadTemp(temp);
                PushOperand(lo);
                Emit(TOp::GeI);
                const int skip = Emit(TOp::JmpFalse);
                LoadTemp(temp);
                PushOperand(hi);
                Emit(TOp::LeI);
                hits.push_back(Emit(TOp::JmpTrue));
                Patch(skip, Here());
            } else {
                Convert(lo, selType, lat);
                LoadTemp(temp);
                PushOperand(lo);
                // String selectors compare with EqS. Ordinal selectors compare with EqI after each
                // label is converted to the selector's type.
                Emit(isString ? TOp::EqS : TOp::EqI);
                hits.push_back(Emit(TOp::JmpTrue));
            }
        } while (Accept(TTok::Comma));
        Expect(TTok::Colon);
        // Reached when no label of this arm matched, and jumps over the arm to the next arm's
        // tests.
        const int miss = Emit(TOp::Jmp);
        PatchAll(hits, Here());
        Statement();
        // After its statement, an arm jumps to the end so the following arms and the else part are
        // skipped.
        ends.push_back(Emit(TOp::Jmp));
        Patch(miss, Here());
        if (!Accept(TTok::Semi))
            break;
    }
    // The else part runs when every arm's tests fell through.
    if (Accept(TTok::KwElse)) {
        StatementList(TTok::KwEnd);
    }
    Expect(TTok::KwEnd);
    PatchAll(ends, Here());
}

// Each record expression is evaluated once, before the body, and kept in a new temp. Fields named
// in the body resolve through withs_, with the last record listed taking precedence.
void TCompiler::WithStatement()
{
    Expect(TTok::KwWith);
    size_t pushed = 0;
    do {
        const TToken at = Tok();
        TDesignator d = Designator(false);
        if (d.Type->Kind != TKind::Record)
            FailAt(at, QStringLiteral("Enregistrement attendu"));
        // Materialize leaves the record on the stack, and StoreTemp then moves it into the new
        // slot.
        Materialize(d);
        const int slot = NewTemp();
        StoreTemp(slot);
        withs_.push_back({d.Type, slot, ctx_.Routine < 0, ctx_.Level});
        ++pushed;
    } while (Accept(TTok::Comma));
    Expect(TTok::KwDo);
    Statement();
    // Only this statement's entries are removed, so outer with statements stay in effect.
    withs_.resize(withs_.size() - pushed);
}

// Compiles try/finally and try/except. The handler instruction starts as TryExcept, and the kind
// is chosen once the parser reaches finally or except.
void TCompiler::TryStatement()
{
    Expect(TTok::KwTry);
    const int handler = Emit(TOp::TryExcept);  // turned into TryFinally below when needed
    ctx_.Blocks.push_back({TBlock::TryExcept, {}, {}, {}});
    const size_t blockIndex = ctx_.Blocks.size() - 1;
    StatementList(TTok::KwExcept, TTok::KwFinally);
    if (Accept(TTok::KwFinally)) {
        // Exits out of the body (break, continue, exit) emitted PopHandler and CallFinally through
        // LeaveBlocks. They are now patched to the finally code, like the normal path below.
        prog_.Code[size_t(handler)].Op = TOp::TryFinally;
        // The body's exits that crossed this block called the finally code.
        std::vector<int> calls = std::move(ctx_.Blocks[blockIndex].FinallyCalls);
        ctx_.Blocks.pop_back();
        // Normal path: drop the handler, run the finally code, then jump past it. On an exception,
        // the handler address leads to the same finally code.
        Emit(TOp::PopHandler);
        calls.push_back(Emit(TOp::CallFinally));
        const int after = Emit(TOp::Jmp);
        // The finally code starts here and ends with EndFinally.
        const int fin = Here();
        Patch(handler, fin);
        PatchAll(calls, fin);
        StatementList(TTok::KwEnd);
        Expect(TTok::KwEnd);
        Emit(TOp::EndFinally);
        Patch(after, Here());
        return;
    }
    Expect(TTok::KwExcept);
    // In a try/except, the CallFinally sites emitted for exits out of the body are turned into
    // Nop, leaving only the PopHandler before each jump.
    for (int site : ctx_.Blocks[blockIndex].FinallyCalls)
        prog_.Code[size_t(site)].Op = TOp::Nop;
    ctx_.Blocks.pop_back();
    // When the body completes normally, its handler is removed and control jumps past the except
    // part.
    Emit(TOp::PopHandler);
    const int after = Emit(TOp::Jmp);
    Patch(handler, Here());
    // A Handler block marks the except part, so a bare raise is allowed and exits through it emit
    // EndExcept.
    ctx_.Blocks.push_back({TBlock::Handler, {}, {}, {}});
    if (Is(TTok::Ident) && Tok().Text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
        // on E: Exception do ...; the first clause handles every exception.
        std::vector<int> done;
        bool first = true;
        while (Is(TTok::Ident) && Tok().Text.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
            ++pos_;
            QString var;
            TToken vat = Tok();
            // The variable is optional. on E: Exception do names it, while on Exception do does
            // not.
            if (Peek().Kind == TTok::Colon) {
                var = ExpectIdent();
                Expect(TTok::Colon);
            }
            const TToken tat = Tok();
            const QString typeName = ExpectIdent();
            TType* t = FindType(typeName);
            if (!t || t->Kind != TKind::Exception)
                FailAt(tat, QStringLiteral("Classe d'exception attendue : '%1'").arg(typeName));
            Expect(TTok::KwDo);
            // The first clause's code runs directly. Each later clause starts with a Jmp over
            // itself, so it is parsed and checked but is never entered.
            const int skipClause = first ? -1 : Emit(TOp::Jmp);
            PushScope();
            if (!var.isEmpty()) {
                TSymbol s;
                s.Kind = TSymKind::Var;
                s.Type = types_.Exception;
                s.Level = ctx_.Routine < 0 ? 0 : ctx_.Level;
                s.Slot = NewTemp();
                s.ReadOnly = true;
                // The named variable gets the message of the current exception as a read-only
                // value in its own slot.
                Emit(TOp::ExcMessage);
                StoreTemp(s.Slot);
                Define(var, s, vat);
            }
            Statement();
            PopScope();
            done.push_back(Emit(TOp::Jmp));
            if (skipClause >= 0)
                Patch(skipClause, Here());
            first = false;
            if (!Accept(TTok::Semi))
                break;
        }
        if (Accept(TTok::KwElse)) {
            // Never reached: the first clause takes every exception.
            const int skip = Emit(TOp::Jmp);
            StatementList(TTok::KwEnd);
            Patch(skip, Here());
        }
        PatchAll(done, Here());
    } else {
        StatementList(TTok::KwEnd);
    }
    Expect(TTok::KwEnd);
    ctx_.Blocks.pop_back();
    Emit(TOp::EndExcept);
    Patch(after, Here());
}

// A bare raise is allowed only inside an except part of the current routine, and re-raises the
// exception being handled. Otherwise the expression must have Exception type, and its value is
// raised.
void TCompiler::RaiseStatement()
{
    Expect(TTok::KwRaise);
    if (Is(TTok::Semi) || Is(TTok::KwEnd) || Is(TTok::KwElse) || Is(TTok::KwUntil) || Is(TTok::KwExcept)
        || Is(TTok::KwFinally)) {
        bool inHandler = false;
        // ctx_.Blocks belongs to the current routine, so an except part in a calling routine does
        // not count.
        for (const TBlock& b : ctx_.Blocks)
            inHandler = inHandler || b.BlockKind == TBlock::Handler;
        if (!inHandler)
            Fail(QStringLiteral("'raise' sans exception hors d'un bloc except"));
        Emit(TOp::Reraise);
        return;
    }
    const TToken at = Tok();
    TOperand e = Expression();
    if (e.Type->Kind != TKind::Exception)
        FailAt(at, QStringLiteral("Exception attendue (Exception.Create(...))"));
    PushOperand(e);
    Emit(TOp::Raise);
}

// Emits the cleanup for each block being jumped out of, innermost first, down to index keep. An
// open try block drops its handler and calls its finally code; an open except part ends the
// handled exception.
void TCompiler::LeaveBlocks(size_t keep)
{
    for (size_t i = ctx_.Blocks.size(); i > keep; --i) {
        TBlock& b = ctx_.Blocks[i - 1];
        switch (b.BlockKind) {
        case TBlock::TryExcept:
            // Whether the block ends in finally is known later: the call
            // becomes a no-op for an except block.
            Emit(TOp::PopHandler);
            b.FinallyCalls.push_back(Emit(TOp::CallFinally));
            break;
        // Leaving an except part by a jump must end the exception being handled, as normal
        // completion does with EndExcept.
        case TBlock::Handler: Emit(TOp::EndExcept); break;
        case TBlock::TryFinally:
        case TBlock::Loop: break;
        }
    }
}

// Finds the innermost loop and unwinds every try and handler block nested inside it. It then emits
// a jump that EndLoop patches.
void TCompiler::BreakOrContinue(bool isBreak)
{
    const TToken at = Tok();
    ++pos_;
    size_t loop = ctx_.Blocks.size();
    while (loop > 0 && ctx_.Blocks[loop - 1].BlockKind != TBlock::Loop)
        --loop;
    if (loop == 0)
        FailAt(at, QStringLiteral("%1 hors d'une boucle").arg(isBreak ? "Break" : "Continue"));
    // Only blocks above the loop are left. The loop's own entry and anything outside it stay open.
    LeaveBlocks(loop);
    const int j = Emit(TOp::Jmp);
    if (isBreak)
        ctx_.Blocks[loop - 1].Breaks.push_back(j);
    else
        ctx_.Blocks[loop - 1].Continues.push_back(j);
}

// Exit leaves the whole routine, or ends the program at main level, unwinding every open try and
// handler block first. Exit(value) also stores the value in the function's result slot.
void TCompiler::ExitStatement()
{
    ++pos_;
    if (Accept(TTok::LParen)) {
        // Exit(value) in a function.
        const TToken at = Tok();
        // A value is allowed only in a routine with a result slot, that is, a function.
        if (ctx_.Routine < 0 || prog_.Routines[size_t(ctx_.Routine)].ResultSlot < 0)
            FailAt(at, QStringLiteral("Exit avec une valeur hors d'une fonction"));
        TOperand v = Expression();
        Convert(v, signatures_[size_t(active_.back().first)].Result, at);
        PushOperand(v);
        StoreTemp(prog_.Routines[size_t(ctx_.Routine)].ResultSlot);
        Expect(TTok::RParen);
    }
    // LeaveBlocks(0) unwinds every block of the current routine.
    LeaveBlocks(0);
    Emit(ctx_.Routine < 0 ? TOp::Halt : TOp::Ret);
}

// A statement starting with an identifier is an assignment, a call, or one of break, continue and
// exit.
void TCompiler::AssignOrCall()
{
    const QString lower = Tok().Text.toLower();
    const TSymbol* s = Lookup(Tok().Text);
    bool shadowedByWith = false;
    // break, continue and exit act as keywords only when no declaration and no field of an active
    // with record uses the name, so a variable named exit stays a variable.
    for (const TWith& w : withs_)
        shadowedByWith = shadowedByWith || w.Record->FieldIndex(lower) >= 0;
    if (!s && !shadowedByWith) {
        if (lower == QLatin1String("break") || lower == QLatin1String("continue")) {
            BreakOrContinue(lower == QLatin1String("break"));
            return;
        }
        if (lower == QLatin1String("exit")) {
            ExitStatement();
            return;
        }
    }
    const TToken at = Tok();
    bool wasCall = false;
    TDesignator d = Designator(true, &wasCall);
    if (Accept(TTok::Assign)) {
        CheckWritable(d, at);
        Assign(d);
        return;
    }
    // Only a call may stand alone. A bare variable or other expression is refused.
    if (!wasCall)
        FailAt(at, QStringLiteral("Instruction attendue mais expression trouvée"));
    // A function called as a statement: its result is dropped.
    if (d.Kind == TDesKind::Stack && d.Type && d.Type->Kind != TKind::Void)
        Emit(TOp::Pop);
}

// Tries the in-place append form first. Otherwise it evaluates and converts the right side, copies
// a structured value, and stores it.
void TCompiler::Assign(TDesignator& target)
{
    if (TryAppend(target))
        return;
    const TToken at = Tok();
    TOperand v = Expression();
    Convert(v, target.Type, at);
    PushOperand(v);
    // Records and static arrays are deep-copied, so the target never shares storage with the
    // source.
    if (target.Type->IsStructured())
        Emit(TOp::Copy, StructIndex(target.Type));
    Store(target);
}

// Recognizes s := s + t1 + t2 ..., where both sides name the same string variable, and emits one
// append per term instead of concatenating. It returns false without consuming tokens when the
// pattern does not match.
bool TCompiler::TryAppend(TDesignator& target)
{
    // s := s + a + b ... appends in place instead of building a new string.
    if (target.Type->Kind != TKind::String || !Is(TTok::Ident) || Peek().Kind != TTok::Plus)
        return false;
    // Only a local, a global or a var-parameter target qualifies. Fields, elements and outer
    // variables use the general path.
    if (target.Kind != TDesKind::Local && target.Kind != TDesKind::Global && target.Kind != TDesKind::VarLocal)
        return false;
    const TSymbol* s = Lookup(Tok().Text);
    if (!s || s->Kind != TSymKind::Var || s->Type->Kind != TKind::String || s->Slot != target.Slot)
        return false;
    for (const TWith& w : withs_) {
        if (w.Record->FieldIndex(Tok().Text) >= 0)
            return false;
    }
    // Slot equality alone is not enough: a global and a local can share a slot number. The storage
    // kind must match, and for a var parameter the source must be that same reference.
    const bool sameStorage = (target.Kind == TDesKind::Global && s->Level == 0)
        || (target.Kind != TDesKind::Global && s->Level == ctx_.Level && s->Level != 0
            && s->ByRef == (target.Kind == TDesKind::VarLocal));
    if (!sameStorage)
        return false;
    // The same variable followed by '+': check what follows the terms.
    pos_ += 2;
    while (true) {
        const TToken at = Tok();
        // For a var parameter, the reference in its slot is pushed before each term, since
        // AppendRef pops the string and then the reference.
        if (target.Kind == TDesKind::VarLocal)
            Emit(TOp::LoadLocal, target.Slot);
        TOperand term = Term();
        Convert(term, types_.String, at);
        PushOperand(term);
        // Example: s := s + 'a' + IntToStr(n) on a local emits AppendLocal twice, once after each
        // term.
        if (target.Kind == TDesKind::Local)
            Emit(TOp::AppendLocal, target.Slot);
        else if (target.Kind == TDesKind::Global)
            Emit(TOp::AppendGlobal, target.Slot);
        else
            Emit(TOp::AppendRef);
        if (!Accept(TTok::Plus))
            break;
    }
    // The appends are already emitted, so a comparison, minus, or, xor or in after the terms
    // cannot be compiled this way; it is reported as a type mismatch.
    if (Is(TTok::Minus) || Is(TTok::KwOr) || Is(TTok::KwXor) || Is(TTok::Eq) || Is(TTok::Neq) || Is(TTok::Lt)
        || Is(TTok::Le) || Is(TTok::Gt) || Is(TTok::Ge) || Is(TTok::KwIn))
        Fail(QStringLiteral("Types incompatibles : 'string' et 'Boolean'"));
    return true;
}

}  // namespace script
