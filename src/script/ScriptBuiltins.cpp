// Calls of the standard routines: those with a fixed signature go to the
// library; the others (Write, Inc, Length, SetLength, Format ...) are
// translated here according to their arguments' types.
#include "script/ScriptCompiler.h"

#include "script/ScriptLibrary.h"

namespace script {

namespace {

// Types Write and Format accept: any ordinal, reals, strings and exceptions; each is tagged with
// WriteKindOf when emitted.
bool Writable(const TType* t)
{
    return t->IsOrdinal() || t->Kind == TKind::Real || t->Kind == TKind::String || t->Kind == TKind::Exception;
}

}  // namespace

TCompiler::TDesignator TCompiler::CallBuiltin(const QString& name, const TToken& at, bool wantResult)
{
    // Builtin names match case-insensitively; the original spelling is kept for messages. Routines
    // that need code chosen by their arguments are handled first, the rest fall through to the
    // library table.
    const QString n = name.toLower();
    // A procedure used where a value is wanted fails here; otherwise the result has no type
    // (null).
    auto procedure = [&]() {
        if (wantResult)
            FailAt(at, QStringLiteral("La procédure '%1' ne renvoie pas de valeur").arg(name));
        return ResultOf(nullptr);
    };
    if (n == QLatin1String("writeln") || n == QLatin1String("write")) {
        WriteCall(n == QLatin1String("writeln"));
        return procedure();
    }
    if (n == QLatin1String("inc") || n == QLatin1String("dec")) {
        IncDec(n == QLatin1String("inc"), at);
        return procedure();
    }
    if (n == QLatin1String("setlength")) {
        SetLengthCall(at);
        return procedure();
    }
    if (n == QLatin1String("delete") || n == QLatin1String("insert")) {
        DeleteInsert(n == QLatin1String("insert"), at);
        return procedure();
    }
    if (n == QLatin1String("include") || n == QLatin1String("exclude")) {
        IncludeExclude(n == QLatin1String("include"), at);
        return procedure();
    }
    if (n == QLatin1String("halt")) {
        if (Accept(TTok::LParen)) {
            ConstExpression();
            Expect(TTok::RParen);
        }
        Emit(TOp::Halt);
        return procedure();
    }
    if (n == QLatin1String("length") || n == QLatin1String("high") || n == QLatin1String("low"))
        return LengthOrBound(n, at);
    if (n == QLatin1String("format"))
        return FormatCall(at);
    // FailAt does not return (LengthOrBound relies on this to end without a return), so these
    // names never reach the library lookup below.
    if (n == QLatin1String("exit") || n == QLatin1String("break") || n == QLatin1String("continue"))
        FailAt(at, QStringLiteral("'%1' n'est permis que comme instruction").arg(name));

    // Single-argument functions, folded at compile time when the argument is constant; the folded
    // value then leaves as a Const designator, otherwise as a Stack value.
    if (n == QLatin1String("ord") || n == QLatin1String("chr") || n == QLatin1String("succ")
        || n == QLatin1String("pred") || n == QLatin1String("abs") || n == QLatin1String("sqr")
        || n == QLatin1String("assigned") || n == QLatin1String("odd")) {
        Expect(TTok::LParen);
        const TToken aat = Tok();
        TOperand v = Expression();
        Expect(TTok::RParen);
        TDesignator d;
        d.Kind = TDesKind::Stack;
        if (n == QLatin1String("ord")) {
            if (!v.Type->IsOrdinal())
                FailAt(aat, QStringLiteral("Expression ordinale attendue"));
            // Ord leaves the value unchanged and only retypes it as an integer expression.
            v.Type = types_.IntExpr;
        } else if (n == QLatin1String("chr")) {
            RequireInteger(v, aat);
            // Chr keeps the low 16 bits, e.g. 65601 (0x10041) becomes 65; a runtime value is
            // narrowed unsigned to 16 bits.
            if (v.IsConst)
                v.Int &= 0xFFFF;
            else
                Emit(TOp::Narrow, 16, 0);
            v.Type = types_.Char;
        } else if (n == QLatin1String("succ") || n == QLatin1String("pred")) {
            if (!v.Type->IsOrdinal())
                FailAt(aat, QStringLiteral("Expression ordinale attendue"));
            const int delta = n == QLatin1String("succ") ? 1 : -1;
            if (v.IsConst) {
                // Succ and Pred add plus or minus 1 without a range check; a runtime char is
                // wrapped back to 16 bits, other ordinals keep the raw sum.
                v.Int += delta;
            } else {
                Emit(TOp::PushInt, delta);
                Emit(TOp::AddI);
                if (v.Type->Kind == TKind::Char)
                    Emit(TOp::Narrow, 16, 0);
            }
            // Integer results take the integer-expression type; other ordinal types keep their
            // own.
            if (v.Type->Kind == TKind::Integer)
                v.Type = types_.IntExpr;
        } else if (n == QLatin1String("odd")) {
            RequireInteger(v, aat);
            if (v.IsConst) {
                // Bit 0 decides oddness, which also holds for negative two's-complement values,
                // e.g. -3 & 1 = 1.
                v.Int = v.Int & 1;
            } else {
                Emit(TOp::PushInt, 1);
                Emit(TOp::AndI);
            }
            v.Type = types_.Boolean;
        } else if (n == QLatin1String("assigned")) {
            // Strings are accepted as well as dynamic arrays; the value is compared with 0 at run
            // time.
            if (v.Type->Kind != TKind::DynArray && v.Type->Kind != TKind::String)
                FailAt(aat, QStringLiteral("Tableau dynamique attendu"));
            PushOperand(v);
            Emit(TOp::PushInt, 0);
            Emit(TOp::NeI);
            v.Type = types_.Boolean;
        } else if (n == QLatin1String("sqr")) {
            if (!v.Type->IsNumeric())
                FailAt(aat, QStringLiteral("Expression numérique attendue"));
            // Constant squaring multiplies as unsigned 64-bit so an overflow wraps instead of
            // being undefined; runtime code duplicates the top value and multiplies it by itself.
            if (v.IsConst) {
                if (v.Type->Kind == TKind::Real)
                    v.Real *= v.Real;
                else
                    v.Int = int64_t(uint64_t(v.Int) * uint64_t(v.Int));
            } else {
                Emit(TOp::Dup);
                Emit(v.Type->Kind == TKind::Real ? TOp::MulF : TOp::MulI);
            }
            if (v.Type->Kind == TKind::Integer)
                v.Type = types_.IntExpr;
        } else {  // abs
            if (!v.Type->IsNumeric())
                FailAt(aat, QStringLiteral("Expression numérique attendue"));
            const bool real = v.Type->Kind == TKind::Real;
            // Negating through uint64_t avoids undefined behaviour; the most negative 64-bit value
            // stays unchanged.
            if (v.IsConst) {
                if (real)
                    v.Real = v.Real < 0 ? -v.Real : v.Real;
                else
                    v.Int = v.Int < 0 ? int64_t(0 - uint64_t(v.Int)) : v.Int;
            } else {
                const TLibRoutine* r = FindLibRoutine(real ? QStringLiteral("$absf") : QStringLiteral("$absi"));
                // The library call takes one value and pushes one, hence a stack effect of 0.
                EmitWithEffect(TOp::Builtin, 0, LibRoutineIndex(r), 1);
            }
            if (!real)
                v.Type = types_.IntExpr;
        }
        if (v.IsConst) {
            d.Kind = TDesKind::Const;
            d.Value = v;
        }
        d.Type = v.Type;
        return d;
    }
    if (n == QLatin1String("min") || n == QLatin1String("max")) {
        Expect(TTok::LParen);
        const TToken aat = Tok();
        TOperand a = Expression();
        Expect(TTok::Comma);
        // A non-constant operand's code is emitted while it is parsed, so this records whether a
        // is already on the stack before b.
        const bool leftFirst = !a.IsConst;
        TOperand b = Expression();
        Expect(TTok::RParen);
        if (!a.Type->IsNumeric() || !b.Type->IsNumeric())
            FailAt(aat, QStringLiteral("Expression numérique attendue"));
        const bool real = a.Type->Kind == TKind::Real || b.Type->Kind == TKind::Real;
        if (a.IsConst) {
            // When a is constant and b is not, b is already on the stack: a is pushed after it and
            // swapped under it to keep the order a, b.
            const bool swap = !b.IsConst && !leftFirst;
            PushOperand(a);
            if (swap)
                Emit(TOp::Swap);
        }
        PushOperand(b);
        // Mixed operands convert the integer one to real; the operand of IntToReal picks the slot,
        // 1 for a under the top, 0 for b on top.
        if (real) {
            if (a.Type->Kind == TKind::Integer)
                Emit(TOp::IntToReal, 1);
            if (b.Type->Kind == TKind::Integer)
                Emit(TOp::IntToReal, 0);
        }
        // Picks $mini, $minf, $maxi or $maxf; two values in and one out give the stack effect of
        // -1.
        const QString lib = QStringLiteral("$%1%2").arg(n, real ? QStringLiteral("f") : QStringLiteral("i"));
        EmitWithEffect(TOp::Builtin, -1, LibRoutineIndex(FindLibRoutine(lib)), 2);
        return ResultOf(real ? types_.Real : types_.IntExpr);
    }
    if (n == QLatin1String("random")) {
        // Random(n) takes an integer and returns an integer; bare Random returns a real, pushing
        // one value from no arguments.
        if (Accept(TTok::LParen)) {
            const TToken aat = Tok();
            TOperand v = Expression();
            RequireInteger(v, aat);
            PushOperand(v);
            Expect(TTok::RParen);
            EmitWithEffect(TOp::Builtin, 0, LibRoutineIndex(FindLibRoutine(QStringLiteral("$randomi"))), 1);
            return ResultOf(types_.IntExpr);
        }
        EmitWithEffect(TOp::Builtin, 1, LibRoutineIndex(FindLibRoutine(QStringLiteral("$randomf"))), 0);
        return ResultOf(types_.Real);
    }
    if (n == QLatin1String("copy")) {
        // Copy of a dynamic array is not offered; strings only.
        return CallLibRoutine(LibRoutineIndex(FindLibRoutine(QStringLiteral("copy"))), at, wantResult);
    }
    // Names starting with '$' are the internal helpers used above and cannot be called from a
    // script.
    const TLibRoutine* lib = n.startsWith(u'$') ? nullptr : FindLibRoutine(n);
    if (!lib)
        FailAt(at, QStringLiteral("Identificateur non déclaré : '%1'").arg(name));
    return CallLibRoutine(LibRoutineIndex(lib), at, wantResult);
}

TCompiler::TDesignator TCompiler::CallLibRoutine(int index, const TToken& at, bool wantResult)
{
    const TLibRoutine& r = LibRoutine(index);
    const QString name = QString::fromLatin1(r.Name);
    // A routine whose Result letter is 'v' has no value.
    if (wantResult && r.Result == 'v')
        FailAt(at, QStringLiteral("La procédure '%1' ne renvoie pas de valeur").arg(name));
    // Params holds one letter per parameter: i, f, s, c and b convert the argument to that type, m
    // only checks for a set, any other letter passes it unchanged.
    const int total = int(strlen(r.Params));
    int given = 0;
    if (Accept(TTok::LParen)) {
        if (!Is(TTok::RParen)) {
            do {
                const TToken aat = Tok();
                // Surplus arguments fail before they are parsed.
                if (given >= total)
                    FailAt(aat, QStringLiteral("Trop de paramètres pour '%1'").arg(name));
                TOperand v = Expression();
                switch (r.Params[given]) {
                case 'i': Convert(v, types_.Int64, aat); break;
                case 'f': Convert(v, types_.Real, aat); break;
                case 's': Convert(v, types_.String, aat); break;
                case 'c': Convert(v, types_.Char, aat); break;
                case 'b': Convert(v, types_.Boolean, aat); break;
                case 'm':
                    if (v.Type->Kind != TKind::Set)
                        FailAt(aat, QStringLiteral("Ensemble attendu"));
                    break;
                default: break;
                }
                PushOperand(v);
                ++given;
            } while (Accept(TTok::Comma));
        }
        Expect(TTok::RParen);
    }
    // The last Optional parameters may be left out, e.g. Params "sii" with Optional 1 accepts two
    // or three arguments.
    if (given < total - r.Optional)
        FailAt(at, QStringLiteral("Paramètres insuffisants pour '%1'").arg(name));
    TType* result = nullptr;
    switch (r.Result) {
    case 'i': result = types_.IntExpr; break;
    case 'f': result = types_.Real; break;
    case 's': result = types_.String; break;
    case 'c': result = types_.Char; break;
    case 'b': result = types_.Boolean; break;
    default: break;
    }
    // The call pops every argument and pushes one result when there is one, e.g. three arguments
    // with a result give an effect of -2.
    EmitWithEffect(TOp::Builtin, -given + (result ? 1 : 0), index, given);
    return ResultOf(result);
}

void TCompiler::WriteCall(bool newline)
{
    if (Accept(TTok::LParen)) {
        if (!Is(TTok::RParen)) {
            do {
                const TToken aat = Tok();
                TOperand v = Expression();
                if (!Writable(v.Type))
                    FailAt(aat, QStringLiteral("Type impossible à écrire : '%1'").arg(v.Type->Display()));
                // -1 marks an absent width or decimals; both must be integer constants and are
                // clamped to 0..4096 and 0..64.
                int width = -1;
                int decimals = -1;
                if (Accept(TTok::Colon)) {
                    TOperand w = ConstExpression();
                    RequireInteger(w, aat);
                    width = int(std::clamp<int64_t>(w.Int, 0, 4096));
                    if (Accept(TTok::Colon)) {
                        TOperand dd = ConstExpression();
                        RequireInteger(dd, aat);
                        decimals = int(std::clamp<int64_t>(dd.Int, 0, 64));
                    }
                }
                PushOperand(v);
                Emit(TOp::Write, int(WriteKindOf(v.Type)), width, decimals);
            } while (Accept(TTok::Comma));
        }
        Expect(TTok::RParen);
    }
    // Writeln with no arguments just emits the line end; Write with none emits nothing.
    if (newline)
        Emit(TOp::WriteLn);
}

void TCompiler::IncDec(bool inc, const TToken& at)
{
    Expect(TTok::LParen);
    const TToken vat = Tok();
    TDesignator d = ArgLValue(vat);
    if (!d.Type->IsOrdinal())
        FailAt(vat, QStringLiteral("Variable ordinale attendue"));
    TOperand step;
    step.Type = types_.IntExpr;
    step.IsConst = true;
    step.Int = 1;
    // Locals, globals and var locals are read and written in place; any other designator becomes a
    // reference, duplicated so one copy feeds LoadRef and the other StoreRef.
    const bool simple = d.Kind == TDesKind::Local || d.Kind == TDesKind::Global || d.Kind == TDesKind::VarLocal;
    TDesignator target = d;
    if (!simple) {
        MakeRef(d, at);
        Emit(TOp::Dup);
        Emit(TOp::LoadRef);
    } else {
        TDesignator load = d;
        Load(load);
    }
    // The current value is on the stack before the step is parsed; the step defaults to the
    // constant 1.
    if (Accept(TTok::Comma)) {
        const TToken sat = Tok();
        step = Expression();
        RequireInteger(step, sat);
    }
    Expect(TTok::RParen);
    PushOperand(step);
    Emit(inc ? TOp::AddI : TOp::SubI);
    // The sum is wrapped to the variable's width and signedness, so Inc of an unsigned 8-bit 255
    // stores 0; 64-bit integers and non-char ordinals are not narrowed.
    if (d.Type->Kind == TKind::Integer && d.Type->Bits < 64)
        Emit(TOp::Narrow, d.Type->Bits, d.Type->Signed ? 1 : 0);
    else if (d.Type->Kind == TKind::Char)
        Emit(TOp::Narrow, 16, 0);
    if (simple)
        Store(target);
    else
        Emit(TOp::StoreRef);
}

TCompiler::TDesignator TCompiler::LengthOrBound(const QString& n, const TToken& at)
{
    Expect(TTok::LParen);
    const TToken aat = Tok();
    TDesignator d;
    // A type name: its bounds.
    if (Is(TTok::Ident) && Peek().Kind == TTok::RParen) {
        // An identifier directly followed by ')' that names a type gives compile-time bounds; any
        // other identifier is read as an expression.
        const TSymbol* s = Lookup(Tok().Text);
        if (s && s->Kind == TSymKind::Type) {
            ++pos_;
            Expect(TTok::RParen);
            TType* t = s->Type;
            d.Kind = TDesKind::Const;
            d.Value.IsConst = true;
            if (t->Kind == TKind::StaticArray) {
                d.Value.Type = types_.IntExpr;
                d.Value.Int = n == QLatin1String("length") ? t->Count() : n == QLatin1String("high") ? t->High : t->Low;
            } else if (t->IsOrdinal() && n != QLatin1String("length")) {
                d.Value.Type = t->Kind == TKind::Integer ? types_.IntExpr : t;
                d.Value.Int = n == QLatin1String("high") ? t->MaxValue() : t->MinValue();
            } else {
                FailAt(aat, QStringLiteral("Type ordinal ou tableau attendu"));
            }
            d.Type = d.Value.Type;
            return d;
        }
    }
    TOperand v = Expression();
    Expect(TTok::RParen);
    TType* t = v.Type;
    d.Type = types_.IntExpr;
    if (t->Kind == TKind::StaticArray) {
        // A static array's bounds come from its type, so a runtime operand already pushed is
        // dropped.
        if (!v.IsConst)
            Emit(TOp::Pop);
        d.Kind = TDesKind::Const;
        d.Value.Type = types_.IntExpr;
        d.Value.IsConst = true;
        d.Value.Int = n == QLatin1String("length") ? t->Count() : n == QLatin1String("high") ? t->High : t->Low;
        return d;
    }
    if (t->Kind == TKind::String || t->Kind == TKind::Char) {
        // Strings index from 1, so Low is always 1 and High equals the length, which is why High
        // and Length share the code below.
        if (n == QLatin1String("low")) {
            if (!v.IsConst)
                Emit(TOp::Pop);
            d.Kind = TDesKind::Const;
            d.Value.Type = types_.IntExpr;
            d.Value.IsConst = true;
            d.Value.Int = 1;
            return d;
        }
        if (v.IsConst) {
            d.Kind = TDesKind::Const;
            d.Value.Type = types_.IntExpr;
            d.Value.IsConst = true;
            // A constant char has length 1, a constant string the size of its text.
            d.Value.Int = t->Kind == TKind::Char ? 1 : v.Str.size();
            return d;
        }
        if (t->Kind == TKind::Char) {
            Emit(TOp::Pop);
            Emit(TOp::PushInt, 1);
        } else {
            EmitWithEffect(TOp::Builtin, 0, LibRoutineIndex(FindLibRoutine(QStringLiteral("$lenstr"))), 1);
        }
        d.Kind = TDesKind::Stack;
        return d;
    }
    if (t->Kind == TKind::DynArray) {
        // Dynamic arrays index from 0: Low is 0 and High is length - 1, so an empty array gives
        // -1.
        if (n == QLatin1String("low")) {
            Emit(TOp::Pop);
            Emit(TOp::PushInt, 0);
        } else {
            EmitWithEffect(TOp::Builtin, 0, LibRoutineIndex(FindLibRoutine(QStringLiteral("$lenarr"))), 1);
            if (n == QLatin1String("high")) {
                Emit(TOp::PushInt, 1);
                Emit(TOp::SubI);
            }
        }
        d.Kind = TDesKind::Stack;
        return d;
    }
    if (t->IsOrdinal() && n != QLatin1String("length")) {
        if (!v.IsConst)
            Emit(TOp::Pop);
        d.Kind = TDesKind::Const;
        d.Value.Type = t->Kind == TKind::Integer ? types_.IntExpr : t;
        d.Value.IsConst = true;
        d.Value.Int = n == QLatin1String("high") ? t->MaxValue() : t->MinValue();
        d.Type = d.Value.Type;
        return d;
    }
    // Reached for Length of a scalar or for any other type; FailAt does not return.
    FailAt(at, QStringLiteral("Chaîne ou tableau attendu"));
}

void TCompiler::SetLengthCall(const TToken& at)
{
    Expect(TTok::LParen);
    const TToken vat = Tok();
    TDesignator d = ArgLValue(vat);
    const bool isString = d.Type->Kind == TKind::String;
    if (!isString && d.Type->Kind != TKind::DynArray)
        FailAt(vat, QStringLiteral("Chaîne ou tableau dynamique attendu"));
    // Elem is read only for dynamic arrays; strings pass no element type.
    TType* elem = isString ? nullptr : d.Type->Elem;
    MakeRef(d, at);
    Expect(TTok::Comma);
    const TToken nat = Tok();
    TOperand count = Expression();
    RequireInteger(count, nat);
    PushOperand(count);
    // Only one length argument is allowed; a second comma is rejected.
    if (Is(TTok::Comma))
        Fail(QStringLiteral("SetLength à plusieurs dimensions n'est pas pris en charge"));
    Expect(TTok::RParen);
    // A structured element type passes its struct index to the SetLength op, others -1; the second
    // operand flags a string.
    const int type = elem && elem->IsStructured() ? StructIndex(elem) : -1;
    Emit(TOp::SetLength, type, isString ? 1 : 0);
}

TCompiler::TDesignator TCompiler::FormatCall(const TToken& at)
{
    Expect(TTok::LParen);
    const TToken fat = Tok();
    TOperand fmt = Expression();
    Convert(fmt, types_.String, fat);
    PushOperand(fmt);
    Expect(TTok::Comma);
    Expect(TTok::LBrack);
    // n counts the values the call pops: the format string plus a value and its write kind per
    // argument, e.g. three arguments give 7 and a stack effect of -6; the check stops after 125
    // arguments.
    int n = 1;
    if (!Is(TTok::RBrack)) {
        do {
            const TToken aat = Tok();
            if (n > 250)
                FailAt(aat, QStringLiteral("Trop d'arguments pour Format"));
            TOperand a = Expression();
            if (!Writable(a.Type))
                FailAt(aat, QStringLiteral("Argument de Format incorrect : '%1'").arg(a.Type->Display()));
            PushOperand(a);
            Emit(TOp::PushInt, int(WriteKindOf(a.Type)));
            n += 2;
        } while (Accept(TTok::Comma));
    }
    Expect(TTok::RBrack);
    Expect(TTok::RParen);
    Q_UNUSED(at);
    EmitWithEffect(TOp::Builtin, 1 - n, LibRoutineIndex(FindLibRoutine(QStringLiteral("format"))), n);
    return ResultOf(types_.String);
}

void TCompiler::DeleteInsert(bool insert, const TToken& at)
{
    Expect(TTok::LParen);
    // Insert pushes the source text first, then both forms push the string reference and the
    // index; Delete adds a count, so three values are always popped and nothing is returned.
    if (insert) {
        const TToken sat = Tok();
        TOperand src = Expression();
        Convert(src, types_.String, sat);
        PushOperand(src);
        Expect(TTok::Comma);
    }
    const TToken vat = Tok();
    TDesignator d = ArgLValue(vat);
    if (d.Type->Kind != TKind::String)
        FailAt(vat, QStringLiteral("Variable chaîne attendue"));
    MakeRef(d, at);
    Expect(TTok::Comma);
    const TToken iat = Tok();
    TOperand index = Expression();
    RequireInteger(index, iat);
    PushOperand(index);
    if (!insert) {
        Expect(TTok::Comma);
        const TToken cat = Tok();
        TOperand count = Expression();
        RequireInteger(count, cat);
        PushOperand(count);
    }
    Expect(TTok::RParen);
    const TLibRoutine* r = FindLibRoutine(insert ? QStringLiteral("$insert") : QStringLiteral("$delete"));
    EmitWithEffect(TOp::Builtin, -3, LibRoutineIndex(r), 3);
}

void TCompiler::IncludeExclude(bool include, const TToken& at)
{
    Expect(TTok::LParen);
    const TToken vat = Tok();
    TDesignator d = ArgLValue(vat);
    if (d.Type->Kind != TKind::Set)
        FailAt(vat, QStringLiteral("Variable ensemble attendue"));
    // Same in-place or by-reference access as IncDec.
    const bool simple = d.Kind == TDesKind::Local || d.Kind == TDesKind::Global || d.Kind == TDesKind::VarLocal;
    TDesignator target = d;
    if (simple) {
        TDesignator load = d;
        Load(load);
    } else {
        MakeRef(d, at);
        Emit(TOp::Dup);
        Emit(TOp::LoadRef);
    }
    Expect(TTok::Comma);
    const TToken eat = Tok();
    // Exclude starts from an empty set (0) so SetBit builds the set of e, which SetDiff then
    // removes from the loaded set; Include sets e's bit in the loaded set directly.
    if (!include)
        Emit(TOp::PushInt, 0);
    TOperand e = Expression();
    // Only the kind of the element is checked against the set's element type, not the exact type;
    // a set without one reports the mismatch against Integer.
    if (!e.Type->IsOrdinal() || (d.Type->Elem && e.Type->Kind != d.Type->Elem->Kind))
        FailAt(eat, Mismatch(d.Type->Elem ? d.Type->Elem : types_.Integer, e.Type));
    PushOperand(e);
    Expect(TTok::RParen);
    Emit(TOp::SetBit);
    if (!include)
        Emit(TOp::SetDiff);
    if (simple)
        Store(target);
    else
        Emit(TOp::StoreRef);
}

}  // namespace script
