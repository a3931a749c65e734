// Expressions, type checks and conversions, variable designators and calls
// of the program's routines and the host's procedures.
#include "script/ScriptCompiler.h"

#include "script/ScriptLibrary.h"

#include <cmath>

namespace script {

namespace {

// Reinterprets the 64 bits as signed. Arithmetic is done in uint64_t so it wraps modulo 2^64
// instead of overflowing signed values. For example, Wrap(0 - uint64_t(5)) gives -5.
int64_t Wrap(uint64_t v)
{
    return int64_t(v);
}

// Truncates v to the integer type's width and sign-extends it when the type is signed. Reals,
// other kinds and 64-bit types pass through unchanged. Example: 200 into a signed 8-bit type gives
// mask 0xFF and u = 0xC8; bit 7 is set, so the high bits are filled and the result is -56. Into an
// unsigned 8-bit type, -1 becomes 255.
int64_t NarrowValue(int64_t v, const TType* t)
{
    if (t->Kind != TKind::Integer || t->Bits >= 64)
        return v;
    const uint64_t mask = (uint64_t(1) << t->Bits) - 1;
    uint64_t u = uint64_t(v) & mask;
    if (t->Signed && (u >> (t->Bits - 1)) & 1)
        u |= ~mask;
    return int64_t(u);
}

// Structural type equality. Integers match on width and signedness; dynamic arrays match on their
// element type; static arrays must also have equal bounds. A set matches when the element pointers
// are equal or either side has no element type (the empty set). Any other kind, such as enums and
// records, matches only the identical pointer.
bool SameType(const TType* a, const TType* b)
{
    if (a == b)
        return true;
    if (a->Kind != b->Kind)
        return false;
    switch (a->Kind) {
    case TKind::Integer: return a->Bits == b->Bits && a->Signed == b->Signed;
    case TKind::Real:
    case TKind::String:
    case TKind::Char:
    case TKind::Boolean:
    case TKind::Exception: return true;
    case TKind::DynArray: return SameType(a->Elem, b->Elem);
    case TKind::StaticArray: return a->Low == b->Low && a->High == b->High && SameType(a->Elem, b->Elem);
    case TKind::Set: return a->Elem == b->Elem || !a->Elem || !b->Elem;
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Types and conversions

QString TCompiler::Mismatch(TType* a, TType* b) const
{
    return QStringLiteral("Types incompatibles : '%1' et '%2'").arg(a->Display(), b->Display());
}

// Assignment compatibility, which Convert also relies on. Any integer goes to any integer, because
// Convert narrows afterwards. Integers widen to Real, and a Char goes to String. Nil goes to a
// dynamic array. Enums and records are accepted only when they are the very same type pointer. A
// set accepts the empty set, a structurally equal set, or any set whose two element types are both
// integers.
bool TCompiler::Assignable(TType* from, TType* to) const
{
    if (from == to)
        return true;
    switch (to->Kind) {
    case TKind::Integer: return from->Kind == TKind::Integer;
    case TKind::Real: return from->Kind == TKind::Integer || from->Kind == TKind::Real;
    case TKind::String: return from->Kind == TKind::String || from->Kind == TKind::Char;
    case TKind::DynArray: return from->Kind == TKind::Nil || SameType(from, to);
    case TKind::Enum:
    case TKind::Record: return false;
    case TKind::Set:
        return from->Kind == TKind::Set
            && (from == types_.EmptySet || SameType(from, to) || (from->Elem && to->Elem && from->Elem->Kind == TKind::Integer && to->Elem->Kind == TKind::Integer));
    default: return SameType(from, to);
    }
}

// Checks that x can be assigned to target, then adapts it. A constant is converted at compile
// time; otherwise code is emitted that acts on the value x already left on top of the stack. On
// return x carries the target type.
void TCompiler::Convert(TOperand& x, TType* target, const TToken& at, const char* what)
{
    // Both checks catch a procedure call used as a value, whether as the target or as the source.
    if (!target || target->Kind == TKind::Void)
        FailAt(at, QStringLiteral("Une procédure ne renvoie pas de valeur"));
    if (x.Type->Kind == TKind::Void)
        FailAt(at, QStringLiteral("Une procédure ne renvoie pas de valeur"));
    if (!Assignable(x.Type, target)) {
        if (what)
            FailAt(at, QStringLiteral("%1 : %2").arg(QLatin1String(what), Mismatch(target, x.Type)));
        FailAt(at, Mismatch(target, x.Type));
    }
    switch (target->Kind) {
    case TKind::Integer:
        if (x.IsConst) {
            // A constant is narrowed at once. For example, 300 into an unsigned 8-bit type becomes
            // 300 & 0xFF = 44.
            x.Int = NarrowValue(x.Int, target);
        } else if (target->Bits < 64
                   && (x.Type->MinValue() < target->MinValue() || x.Type->MaxValue() > target->MaxValue())) {
            // Narrow is emitted only when the source type's range can exceed the target's, so
            // copying between equal or smaller ranges costs nothing.
            Emit(TOp::Narrow, target->Bits, target->Signed ? 1 : 0);
        }
        break;
    case TKind::Real:
        if (x.Type->Kind == TKind::Integer) {
            if (x.IsConst)
                x.Real = double(x.Int);
            else
                Emit(TOp::IntToReal, 0);
        }
        break;
    case TKind::String:
        if (x.Type->Kind == TKind::Char) {
            if (x.IsConst)
                x.Str = QString(QChar(char16_t(x.Int)));
            else
                Emit(TOp::CharToStr, 0);
        }
        break;
    default: break;
    }
    x.Type = target;
}

void TCompiler::RequireBoolean(TOperand& x, const TToken& at)
{
    if (x.Type->Kind != TKind::Boolean)
        FailAt(at, QStringLiteral("Expression booléenne attendue"));
}

void TCompiler::RequireInteger(TOperand& x, const TToken& at)
{
    if (x.Type->Kind != TKind::Integer)
        FailAt(at, QStringLiteral("Expression entière attendue"));
}

// Mixed arithmetic yields Real if either side is Real; otherwise it yields the integer expression
// type.
TType* TCompiler::ArithType(TType* a, TType* b) const
{
    if (a->Kind == TKind::Real || b->Kind == TKind::Real)
        return types_.Real;
    return types_.IntExpr;
}

// ---------------------------------------------------------------------------
// Expressions

TCompiler::TOperand TCompiler::ConstExpression()
{
    // Marks the code position before parsing, because a non-constant expression emits code. On
    // failure the code and line tables are cut back to that mark before the error is reported.
    const TToken at = Tok();
    const int mark = Here();
    TOperand v = Expression();
    if (!v.IsConst) {
        prog_.Code.resize(size_t(mark));
        prog_.Lines.resize(size_t(mark));
        FailAt(at, QStringLiteral("Expression constante attendue"));
    }
    return v;
}

TCompiler::TOperand TCompiler::Expression()
{
    // Nest and Unnest bracket each level of expression recursion, as in Factor.
    Nest();
    TOperand left = SimpleExpression();
    const TTok op = Tok().Kind;
    switch (op) {
    case TTok::Eq:
    case TTok::Neq:
    case TTok::Lt:
    case TTok::Le:
    case TTok::Gt:
    case TTok::Ge: {
        ++pos_;
        // A non-constant left operand has already emitted its code, while a constant one has not
        // yet been pushed. Binary uses this flag to put the left value under the right one.
        const bool leftFirst = !left.IsConst;
        TOperand right = SimpleExpression();
        left = Binary(op, left, right, leftFirst);
        break;
    }
    case TTok::KwIn: {
        const TToken at = Tok();
        ++pos_;
        if (!left.Type->IsOrdinal())
            FailAt(at, QStringLiteral("Expression ordinale attendue avant 'in'"));
        // With a bracket after 'in', InSetConstructor tests the value element by element instead
        // of building a set value.
        if (Is(TTok::LBrack)) {
            left = InSetConstructor(left);
        } else {
            const bool leftFirst = !left.IsConst;
            TOperand right = SimpleExpression();
            if (right.Type->Kind != TKind::Set)
                FailAt(at, QStringLiteral("Ensemble attendu après 'in'"));
            // InSet expects the ordinal below the set. A constant left value is pushed after the
            // set, and Swap puts it back underneath.
            if (!leftFirst) {
                PushOperand(right);
                PushOperand(left);
                Emit(TOp::Swap);
            } else {
                PushOperand(right);
            }
            Emit(TOp::InSet);
            left = TOperand{types_.Boolean};
        }
        break;
    }
    default: break;
    }
    Unnest();
    return left;
}

// Boolean `or` (decisive true) and `and` (decisive false): the right operand
// is evaluated only when the left one does not decide; a constant left
// operand that decides drops the right operand's code.
TCompiler::TOperand TCompiler::ShortCircuit(const TOperand& left, const TToken& at, bool decisive,
                                            TOperand (TCompiler::*operand)())
{
    // With a constant left operand the right operand is still parsed, so it is type-checked. If
    // the left value decides the result, the right operand's code is cut away. Example: `True or
    // F()` keeps the constant True and drops the call. `False or X` yields X itself.
    if (left.IsConst) {
        const int mark = Here();
        TOperand right = (this->*operand)();
        RequireBoolean(right, at);
        if (bool(left.Int) != decisive)
            return right;
        prog_.Code.resize(size_t(mark));
        prog_.Lines.resize(size_t(mark));
        return left;
    }
    // The conditional jump goes past the right operand's code when the left value already decides
    // the result.
    const int j = Emit(decisive ? TOp::JmpTrueKeep : TOp::JmpFalseKeep);
    TOperand right = (this->*operand)();
    RequireBoolean(right, at);
    // A constant right operand is pushed here, so both paths leave one Boolean on the stack.
    PushOperand(right);
    Patch(j, Here());
    return TOperand{types_.Boolean};
}

TCompiler::TOperand TCompiler::SimpleExpression()
{
    TOperand left = Term();
    while (Is(TTok::Plus) || Is(TTok::Minus) || Is(TTok::KwOr) || Is(TTok::KwXor)) {
        const TToken at = Tok();
        const TTok op = at.Kind;
        ++pos_;
        // 'or' short-circuits only on Booleans; on integers it falls through to the bitwise
        // operation in Binary.
        if (op == TTok::KwOr && left.Type->Kind == TKind::Boolean) {
            left = ShortCircuit(left, at, true, &TCompiler::Term);
            continue;
        }
        const bool leftFirst = !left.IsConst;
        TOperand right = Term();
        left = Binary(op, left, right, leftFirst);
    }
    return left;
}

TCompiler::TOperand TCompiler::Term()
{
    TOperand left = Factor();
    while (Is(TTok::Star) || Is(TTok::Slash) || Is(TTok::KwDiv) || Is(TTok::KwMod) || Is(TTok::KwAnd)
           || Is(TTok::KwShl) || Is(TTok::KwShr)) {
        const TToken at = Tok();
        const TTok op = at.Kind;
        ++pos_;
        // Likewise, 'and' short-circuits only on Booleans and is bitwise on integers.
        if (op == TTok::KwAnd && left.Type->Kind == TKind::Boolean) {
            left = ShortCircuit(left, at, false, &TCompiler::Factor);
            continue;
        }
        const bool leftFirst = !left.IsConst;
        TOperand right = Factor();
        left = Binary(op, left, right, leftFirst);
    }
    return left;
}

TCompiler::TOperand TCompiler::Factor()
{
    Nest();
    const TToken at = Tok();
    TOperand r;
    switch (at.Kind) {
    case TTok::IntLit:
        ++pos_;
        r.Type = types_.IntExpr;
        r.IsConst = true;
        r.Int = at.Int;
        break;
    case TTok::RealLit:
        ++pos_;
        r.Type = types_.Real;
        r.IsConst = true;
        r.Real = at.Real;
        break;
    case TTok::StrLit:
        ++pos_;
        r.IsConst = true;
        // A one-character literal is typed Char, with its code in Int. Convert and Fold turn it
        // back into a string where one is needed.
        if (at.Text.size() == 1) {
            r.Type = types_.Char;
            r.Int = at.Text.at(0).unicode();
        } else {
            r.Type = types_.String;
            r.Str = at.Text;
        }
        break;
    case TTok::KwNil:
        ++pos_;
        r.Type = types_.Nil;
        r.IsConst = true;
        break;
    case TTok::LParen:
        ++pos_;
        r = Expression();
        Expect(TTok::RParen);
        break;
    case TTok::KwNot: {
        ++pos_;
        r = Factor();
        // On a Boolean, not is logical. On an integer it is the bitwise complement: a constant is
        // narrowed to its own type, so not 0 of an unsigned 8-bit constant gives 255. A run-time
        // result takes the integer expression type.
        if (r.Type->Kind == TKind::Boolean) {
            if (r.IsConst)
                r.Int = !r.Int;
            else
                Emit(TOp::NotB);
        } else if (r.Type->Kind == TKind::Integer) {
            if (r.IsConst)
                r.Int = NarrowValue(~r.Int, r.Type);
            else
                Emit(TOp::NotI);
            if (!r.IsConst)
                r.Type = types_.IntExpr;
        } else {
            FailAt(at, QStringLiteral("Opérande incorrect pour 'not'"));
        }
        break;
    }
    case TTok::Minus:
    case TTok::Plus: {
        ++pos_;
        r = Factor();
        if (!r.Type->IsNumeric())
            FailAt(at, QStringLiteral("Expression numérique attendue"));
        if (at.Kind == TTok::Minus) {
            if (r.Type->Kind == TKind::Real) {
                if (r.IsConst)
                    r.Real = -r.Real;
                else
                    Emit(TOp::NegF);
            } else {
                // The negation is done in unsigned arithmetic, so the most negative 64-bit value
                // wraps to itself instead of overflowing.
                if (r.IsConst)
                    r.Int = Wrap(0 - uint64_t(r.Int));
                else
                    Emit(TOp::NegI);
                r.Type = types_.IntExpr;
            }
        }
        break;
    }
    case TTok::LBrack: r = SetConstructor(); break;
    // An identifier may name a variable, a constant, a call or a type cast. Passing false demands
    // a value, so a procedure is rejected, and Load pushes the result.
    case TTok::Ident: {
        TDesignator d = Designator(false);
        r = Load(d);
        break;
    }
    default: {
        const QString found = TokenName(at.Kind);
        FailAt(at, QStringLiteral("Expression attendue au lieu de %1").arg(found));
    }
    }
    Unnest();
    return r;
}

// Computes a binary operation on two constants at compile time. Errors are placed at the last
// token consumed.
TCompiler::TOperand TCompiler::Fold(TTok op, const TOperand& l, const TOperand& r)
{
    TOperand x;
    x.IsConst = true;
    const TToken& at = tokens_[pos_ > 0 ? pos_ - 1 : 0];
    const bool real = l.Type->Kind == TKind::Real || r.Type->Kind == TKind::Real;
    const double a = l.Type->Kind == TKind::Real ? l.Real : double(l.Int);
    const double b = r.Type->Kind == TKind::Real ? r.Real : double(r.Int);
    // It is a string operation if either side is a String, or if two Chars are joined with +. Two
    // Chars compared with each other are compared below as integer codes.
    const bool strings = l.Type->Kind == TKind::String || r.Type->Kind == TKind::String
        || (l.Type->Kind == TKind::Char && r.Type->Kind == TKind::Char && op == TTok::Plus);
    auto text = [](const TOperand& o) {
        return o.Type->Kind == TKind::Char ? QString(QChar(char16_t(o.Int))) : o.Str;
    };
    if (strings) {
        const QString sa = text(l);
        const QString sb = text(r);
        if (op == TTok::Plus) {
            x.Type = types_.String;
            x.Str = sa + sb;
            // A folded concatenation may hold at most 1 << 20 = 1048576 characters.
            if (x.Str.size() > (1 << 20))
                FailAt(at, QStringLiteral("Constante trop longue"));
            return x;
        }
        const int c = sa.compare(sb);
        x.Type = types_.Boolean;
        switch (op) {
        case TTok::Eq: x.Int = c == 0; break;
        case TTok::Neq: x.Int = c != 0; break;
        case TTok::Lt: x.Int = c < 0; break;
        case TTok::Le: x.Int = c <= 0; break;
        case TTok::Gt: x.Int = c > 0; break;
        default: x.Int = c >= 0; break;
        }
        return x;
    }
    switch (op) {
    case TTok::Eq:
    case TTok::Neq:
    case TTok::Lt:
    case TTok::Le:
    case TTok::Gt:
    case TTok::Ge: {
        x.Type = types_.Boolean;
        bool v = false;
        if (real) {
            v = op == TTok::Eq ? a == b : op == TTok::Neq ? a != b : op == TTok::Lt ? a < b : op == TTok::Le ? a <= b
                : op == TTok::Gt ? a > b : a >= b;
        } else {
            const int64_t p = l.Int;
            const int64_t q = r.Int;
            v = op == TTok::Eq ? p == q : op == TTok::Neq ? p != q : op == TTok::Lt ? p < q : op == TTok::Le ? p <= q
                : op == TTok::Gt ? p > q : p >= q;
        }
        x.Int = v;
        return x;
    }
    // '/' always gives a Real: 7 / 2 folds to 3.5. A constant zero divisor is reported at compile
    // time.
    case TTok::Slash:
        x.Type = types_.Real;
        if (b == 0)
            FailAt(at, QStringLiteral("Division par zéro"));
        x.Real = a / b;
        return x;
    default: break;
    }
    if (real) {
        x.Type = types_.Real;
        switch (op) {
        case TTok::Plus: x.Real = a + b; break;
        case TTok::Minus: x.Real = a - b; break;
        case TTok::Star: x.Real = a * b; break;
        default: FailAt(at, QStringLiteral("Opérateur non applicable à ce type d'opérande"));
        }
        return x;
    }
    const int64_t p = l.Int;
    const int64_t q = r.Int;
    // Boolean operands stay Boolean; and, or and xor work as bit operations on their 0/1 values.
    // Sets keep the left set's type and are combined as 64-bit masks. Everything else takes the
    // integer expression type.
    x.Type = l.Type->Kind == TKind::Boolean ? types_.Boolean : l.Type->Kind == TKind::Set ? l.Type : types_.IntExpr;
    switch (op) {
    // On sets, + is union, - is difference (p & ~q) and * is intersection. For example, [1,2] -
    // [2] gives mask 6 & ~4 = 2.
    case TTok::Plus: x.Int = l.Type->Kind == TKind::Set ? (p | q) : Wrap(uint64_t(p) + uint64_t(q)); break;
    case TTok::Minus: x.Int = l.Type->Kind == TKind::Set ? (p & ~q) : Wrap(uint64_t(p) - uint64_t(q)); break;
    case TTok::Star: x.Int = l.Type->Kind == TKind::Set ? (p & q) : Wrap(uint64_t(p) * uint64_t(q)); break;
    case TTok::KwDiv:
    case TTok::KwMod:
        if (q == 0)
            FailAt(at, QStringLiteral("Division par zéro"));
        // A divisor of -1 is handled apart, because dividing the most negative value by -1
        // overflows in C++. div becomes a wrapped negation and mod gives 0.
        if (q == -1)
            x.Int = op == TTok::KwDiv ? Wrap(0 - uint64_t(p)) : 0;
        else
            x.Int = op == TTok::KwDiv ? p / q : p % q;
        break;
    case TTok::KwAnd: x.Int = p & q; break;
    case TTok::KwOr: x.Int = p | q; break;
    case TTok::KwXor: x.Int = p ^ q; break;
    // The shift count is masked to 0..63, so 1 shl 65 folds to 2.
    case TTok::KwShl: x.Int = Wrap(uint64_t(p) << (q & 63)); break;
    case TTok::KwShr: x.Int = Wrap(uint64_t(p) >> (q & 63)); break;
    default: FailAt(at, QStringLiteral("Opérateur non applicable à ce type d'opérande"));
    }
    return x;
}

// Checks which operand families the operator accepts and folds two constants. Otherwise it
// arranges the left value under the right one on the stack and emits the string, set, real or
// integer opcode. leftEmittedFirst tells whether the left operand's code came before the right's.
TCompiler::TOperand TCompiler::Binary(TTok op, TOperand l, TOperand r, bool leftEmittedFirst)
{
    const TToken at = tokens_[pos_ > 0 ? pos_ - 1 : 0];
    TKind lk = l.Type->Kind;
    TKind rk = r.Type->Kind;
    if (lk == TKind::Void || rk == TKind::Void)
        FailAt(at, QStringLiteral("Une procédure ne renvoie pas de valeur"));
    const bool relational = op == TTok::Eq || op == TTok::Neq || op == TTok::Lt || op == TTok::Le
        || op == TTok::Gt || op == TTok::Ge;
    const bool textual = (lk == TKind::String || lk == TKind::Char) && (rk == TKind::String || rk == TKind::Char);
    const bool numeric = l.Type->IsNumeric() && r.Type->IsNumeric();
    const bool sets = lk == TKind::Set && rk == TKind::Set;
    const auto bad = [&]() {
        FailAt(at, QStringLiteral("Opérateur non applicable à ce type d'opérande : '%1' et '%2'")
                       .arg(l.Type->Display(), r.Type->Display()));
    };

    // Which families of operands the operator takes.
    bool ok = false;
    switch (op) {
    case TTok::Plus: ok = numeric || textual || sets; break;
    case TTok::Minus:
    case TTok::Star: ok = numeric || sets; break;
    case TTok::Slash: ok = numeric; break;
    case TTok::KwDiv:
    case TTok::KwMod:
    case TTok::KwShl:
    case TTok::KwShr: ok = lk == TKind::Integer && rk == TKind::Integer; break;
    case TTok::KwAnd:
    case TTok::KwOr:
    case TTok::KwXor:
        ok = (lk == TKind::Integer && rk == TKind::Integer) || (lk == TKind::Boolean && rk == TKind::Boolean);
        break;
    default:
        if (numeric || textual)
            ok = true;
        else if (sets)
            ok = op == TTok::Eq || op == TTok::Neq || op == TTok::Le || op == TTok::Ge;
        else if ((lk == TKind::DynArray && rk == TKind::Nil) || (lk == TKind::Nil && rk == TKind::DynArray))
            ok = op == TTok::Eq || op == TTok::Neq;
        else if (lk == rk && (lk == TKind::Boolean || lk == TKind::Enum))
            ok = lk == TKind::Boolean || l.Type == r.Type;
        break;
    }
    if (!ok)
        bad();

    // Set comparisons and dynamic arrays are not folded, since Fold would compare set masks as
    // plain integers. Such constants go to the run-time opcodes instead.
    if (l.IsConst && r.IsConst && !(sets && relational) && lk != TKind::DynArray && rk != TKind::DynArray)
        return Fold(op, l, r);

    // Both on the stack, the left one under the right one.
    if (l.IsConst) {
        // After a right operand already emitted, the left one goes under it.
        const bool swap = !r.IsConst && !leftEmittedFirst;
        PushOperand(l);
        if (swap)
            Emit(TOp::Swap);
    }
    PushOperand(r);

    TOperand x;
    // Two Chars compared with each other skip this branch and are compared as integer codes.
    // Otherwise a Char is turned into a string: operand 1 addresses the left value under the top,
    // 0 the right value on top.
    if (textual && !(lk == TKind::Char && rk == TKind::Char && relational)) {
        if (lk == TKind::Char)
            Emit(TOp::CharToStr, 1);
        if (rk == TKind::Char)
            Emit(TOp::CharToStr, 0);
        if (op == TTok::Plus) {
            Emit(TOp::Concat);
            x.Type = types_.String;
            return x;
        }
        static const TOp ops[] = {TOp::EqS, TOp::NeS, TOp::LtS, TOp::LeS, TOp::GtS, TOp::GeS};
        // The index follows the operator order Eq, Neq, Lt, Le, Gt, Ge, matching the opcode
        // tables.
        const int k = op == TTok::Eq ? 0 : op == TTok::Neq ? 1 : op == TTok::Lt ? 2 : op == TTok::Le ? 3 : op == TTok::Gt ? 4 : 5;
        Emit(ops[k]);
        x.Type = types_.Boolean;
        return x;
    }
    if (sets) {
        // The empty set's type gives way to the other side's, so [] + s has the type of s.
        x.Type = l.Type == types_.EmptySet ? r.Type : l.Type;
        switch (op) {
        case TTok::Plus: Emit(TOp::OrI); return x;
        case TTok::Minus: Emit(TOp::SetDiff); return x;
        case TTok::Star: Emit(TOp::AndI); return x;
        case TTok::Eq: Emit(TOp::EqI); break;
        case TTok::Neq: Emit(TOp::NeI); break;
        case TTok::Le: Emit(TOp::SubSet); break;
        // a >= b is tested as b <= a: Swap, then SubSet.
        default:
            Emit(TOp::Swap);
            Emit(TOp::SubSet);
            break;
        }
        x.Type = types_.Boolean;
        return x;
    }
    // '/' forces real arithmetic even on two integers, which are converted in place. For example,
    // 7 / 2 gives 3.5.
    const bool real = numeric && (lk == TKind::Real || rk == TKind::Real || op == TTok::Slash);
    if (real) {
        if (lk == TKind::Integer)
            Emit(TOp::IntToReal, 1);
        if (rk == TKind::Integer)
            Emit(TOp::IntToReal, 0);
    }
    if (relational) {
        static const TOp iops[] = {TOp::EqI, TOp::NeI, TOp::LtI, TOp::LeI, TOp::GtI, TOp::GeI};
        static const TOp fops[] = {TOp::EqF, TOp::NeF, TOp::LtF, TOp::LeF, TOp::GtF, TOp::GeF};
        const int k = op == TTok::Eq ? 0 : op == TTok::Neq ? 1 : op == TTok::Lt ? 2 : op == TTok::Le ? 3 : op == TTok::Gt ? 4 : 5;
        Emit(real ? fops[k] : iops[k]);
        x.Type = types_.Boolean;
        return x;
    }
    if (real) {
        switch (op) {
        case TTok::Plus: Emit(TOp::AddF); break;
        case TTok::Minus: Emit(TOp::SubF); break;
        case TTok::Star: Emit(TOp::MulF); break;
        default: Emit(TOp::DivF); break;
        }
        x.Type = types_.Real;
        return x;
    }
    switch (op) {
    case TTok::Plus: Emit(TOp::AddI); break;
    case TTok::Minus: Emit(TOp::SubI); break;
    case TTok::Star: Emit(TOp::MulI); break;
    case TTok::KwDiv: Emit(TOp::DivI); break;
    case TTok::KwMod: Emit(TOp::ModI); break;
    case TTok::KwAnd: Emit(TOp::AndI); break;
    case TTok::KwOr: Emit(TOp::OrI); break;
    case TTok::KwXor: Emit(TOp::XorI); break;
    case TTok::KwShl: Emit(TOp::ShlI); break;
    default: Emit(TOp::ShrI); break;
    }
    // and, or and xor on Booleans reuse the integer bit opcodes, and the result stays Boolean.
    x.Type = lk == TKind::Boolean ? types_.Boolean : types_.IntExpr;
    return x;
}

// Compiles `x in [a, b..c]` as a chain of comparisons, without building a mask, so elements are
// not limited to 0..63. x stays on the stack. Each element compares a Dup of x, and a match jumps
// to the common success code. The failure path pops x and pushes 0; the success path pops x and
// pushes 1.
TCompiler::TOperand TCompiler::InSetConstructor(TOperand left)
{
    PushOperand(left);
    Expect(TTok::LBrack);
    std::vector<int> yes;
    if (!Is(TTok::RBrack)) {
        do {
            const TToken at = Tok();
            Emit(TOp::Dup);
            TOperand lo = Expression();
            // Each element must be ordinal and of the same kind as x, though any integer types may
            // be mixed.
            if (!lo.Type->IsOrdinal() || (lo.Type->Kind != left.Type->Kind && !(lo.Type->Kind == TKind::Integer && left.Type->Kind == TKind::Integer)))
                FailAt(at, Mismatch(left.Type, lo.Type));
            PushOperand(lo);
            if (Accept(TTok::DotDot)) {
                // For a range, lo <= x is tested first. If it fails, the jump goes to the next
                // element; if it holds, x <= hi decides.
                Emit(TOp::GeI);
                const int skip = Emit(TOp::JmpFalse);
                Emit(TOp::Dup);
                TOperand hi = Expression();
                if (!hi.Type->IsOrdinal())
                    FailAt(at, Mismatch(left.Type, hi.Type));
                PushOperand(hi);
                Emit(TOp::LeI);
                yes.push_back(Emit(TOp::JmpTrue));
                Patch(skip, Here());
            } else {
                Emit(TOp::EqI);
                yes.push_back(Emit(TOp::JmpTrue));
            }
        } while (Accept(TTok::Comma));
    }
    Expect(TTok::RBrack);
    Emit(TOp::Pop);
    Emit(TOp::PushInt, 0);
    const int end = Emit(TOp::Jmp);
    PatchAll(yes, Here());
    Emit(TOp::Pop);
    Emit(TOp::PushInt, 1);
    Patch(end, Here());
    AdjustDepth(-1);
    return TOperand{types_.Boolean};
}

// Builds a set as a 64-bit mask. Constant elements are gathered at compile time into a constant
// that is pushed first; non-constant elements set bits or ranges on top of it at run time.
// Example: [1, 3..4] is all constant, giving mask 2 + 8 + 16 = 26, and the emitted code is
// removed.
TCompiler::TOperand TCompiler::SetConstructor()
{
    Expect(TTok::LBrack);
    TOperand x;
    x.Type = types_.EmptySet;
    x.IsConst = true;
    TType* elem = nullptr;
    // The constant elements' mask goes under the others; it is dropped when
    // every element is constant.
    const int mark = Here();
    // The constant slot is a placeholder; its final mask is written at the end, once every element
    // has been seen.
    const int maskConst = AddConst(TValue::Int(0));
    Emit(TOp::PushConst, maskConst);
    bool dynamic = false;
    int64_t mask = 0;
    if (!Is(TTok::RBrack)) {
        do {
            const TToken at = Tok();
            TOperand lo = Expression();
            if (!lo.Type->IsOrdinal())
                FailAt(at, QStringLiteral("Expression ordinale attendue"));
            // Every element must have the same kind as the first one.
            if (elem && lo.Type->Kind != elem->Kind)
                FailAt(at, Mismatch(elem, lo.Type));
            if (!elem)
                elem = lo.Type;
            const bool range = Accept(TTok::DotDot);
            TOperand hi = lo;
            if (range) {
                hi = Expression();
                if (!hi.Type->IsOrdinal())
                    FailAt(at, QStringLiteral("Expression ordinale attendue"));
            }
            if (lo.IsConst && hi.IsConst) {
                // Only constant elements are bounds-checked here. A reversed range such as 5..3
                // adds no bits.
                if (lo.Int < 0 || hi.Int > 63)
                    FailAt(at, QStringLiteral("Élément d'ensemble hors de 0..63"));
                for (int64_t v = lo.Int; v <= hi.Int; ++v)
                    mask |= int64_t(1) << v;
                continue;
            }
            dynamic = true;
            if (range) {
                // A constant low bound is pushed after the already emitted high bound, and Swap
                // puts it back underneath.
                if (lo.IsConst) {
                    PushOperand(lo);
                    Emit(TOp::Swap);
                }
                PushOperand(hi);
                Emit(TOp::SetRange);
            } else {
                PushOperand(lo);
                Emit(TOp::SetBit);
            }
        } while (Accept(TTok::Comma));
    }
    Expect(TTok::RBrack);
    if (elem) {
        TType* t = types_.Make(TKind::Set);
        // Integer elements use the Integer type, so sets built from different integer types stay
        // comparable.
        t->Elem = elem->Kind == TKind::Integer ? types_.Integer : elem;
        x.Type = t;
    }
    if (dynamic) {
        prog_.Consts[size_t(maskConst)] = TValue::Int(mask);
        x.IsConst = false;
    } else {
        // When every element is constant, the placeholder push is removed along with its counted
        // stack depth, and the set becomes a constant.
        prog_.Code.resize(size_t(mark));
        prog_.Lines.resize(size_t(mark));
        AdjustDepth(-1);
        x.Int = mask;
    }
    return x;
}

// ---------------------------------------------------------------------------
// Designators

TCompiler::TDesignator TCompiler::VariableDesignator(const TSymbol& sym)
{
    // Chooses how a variable is reached from its declaration level. Level 0 is global, and the
    // current level is local (VarLocal for a by-reference parameter). Outer levels are reached
    // through Hops: a symbol at level 1 seen from level 3 gives 2. An outer by-reference parameter
    // has its reference loaded at once, so later access goes through the reference on the stack.
    TDesignator d;
    d.Type = sym.Type;
    d.Slot = sym.Slot;
    d.ReadOnly = sym.ReadOnly;
    if (sym.Level == 0) {
        d.Kind = TDesKind::Global;
    } else if (sym.Level == ctx_.Level) {
        d.Kind = sym.ByRef ? TDesKind::VarLocal : TDesKind::Local;
    } else {
        d.Hops = ctx_.Level - sym.Level;
        if (sym.ByRef) {
            Emit(TOp::LoadOuter, sym.Slot, d.Hops);
            d.Kind = TDesKind::RefOnStack;
        } else {
            d.Kind = TDesKind::Outer;
        }
    }
    return d;
}

// Resolves a name in this order: fields of the active with-records from the innermost outward,
// then declared symbols, then built-in routines for unknown names. Trailing selectors are applied
// before returning. wasCall reports whether the name turned out to be a call.
TCompiler::TDesignator TCompiler::Designator(bool allowProcedure, bool* wasCall)
{
    const TToken at = Tok();
    const QString name = ExpectIdent();
    if (wasCall)
        *wasCall = false;
    for (auto it = withs_.rbegin(); it != withs_.rend(); ++it) {
        const int field = it->Record->FieldIndex(name);
        if (field < 0)
            continue;
        TDesignator d;
        // The with-record variable is loaded from its own level, and the designator becomes a
        // field of that loaded record.
        if (it->Global)
            Emit(TOp::LoadGlobal, it->Slot);
        else if (it->Level == ctx_.Level)
            Emit(TOp::LoadLocal, it->Slot);
        else
            Emit(TOp::LoadOuter, it->Slot, ctx_.Level - it->Level);
        d.Kind = TDesKind::Field;
        d.Slot = field;
        d.Type = it->Record->Fields[size_t(field)].Type;
        Selectors(d);
        return d;
    }
    const TSymbol* sym = Lookup(name);
    TDesignator d;
    if (!sym) {
        if (wasCall)
            *wasCall = true;
        d = CallBuiltin(name, at, !allowProcedure);
        Selectors(d);
        return d;
    }
    switch (sym->Kind) {
    case TSymKind::Var:
        d = VariableDesignator(*sym);
        break;
    case TSymKind::Const:
        d.Kind = TDesKind::Const;
        d.Type = sym->Type;
        d.ReadOnly = true;
        d.Value.Type = sym->Type;
        d.Value.IsConst = true;
        d.Value.Int = sym->Int;
        d.Value.Real = sym->Real;
        d.Value.Str = sym->Str;
        break;
    case TSymKind::Type:
        // `Exception.Create(msg)` leaves the message on the stack as the exception value.
        // CreateFmt formats it first through the library's format routine.
        if (sym->Type->Kind == TKind::Exception && Is(TTok::Dot)) {
            ++pos_;
            const TToken cat = Tok();
            const QString method = ExpectIdent().toLower();
            Expect(TTok::LParen);
            TOperand msg = Expression();
            Convert(msg, types_.String, cat);
            if (method == QLatin1String("createfmt")) {
                // Exception.CreateFmt(fmt, [args]) formats like Format.
                Expect(TTok::Comma);
                PushOperand(msg);
                const int formatIndex = LibRoutineIndex(FindLibRoutine(QStringLiteral("format")));
                Expect(TTok::LBrack);
                // n counts the values given to format: the format string plus two per argument
                // (the value and its write kind). Two arguments give n = 5 and a stack effect of 1
                // - 5 = -4, leaving one string. The list stops growing at n = 250.
                int n = 1;
                if (!Is(TTok::RBrack)) {
                    do {
                        const TToken aat = Tok();
                        TOperand a = Expression();
                        if (a.Type->IsStructured() || a.Type->Kind == TKind::DynArray || a.Type->Kind == TKind::Void)
                            FailAt(aat, QStringLiteral("Argument de Format incorrect"));
                        const TWriteKind k = WriteKindOf(a.Type);
                        PushOperand(a);
                        Emit(TOp::PushInt, int(k));
                        n += 2;
                    } while (Accept(TTok::Comma) && n < 250);
                }
                Expect(TTok::RBrack);
                EmitWithEffect(TOp::Builtin, 1 - n, formatIndex, n);
            } else if (method == QLatin1String("create")) {
                PushOperand(msg);
            } else {
                FailAt(cat, QStringLiteral("Méthode inconnue : '%1'").arg(method));
            }
            Expect(TTok::RParen);
            d.Kind = TDesKind::Stack;
            d.Type = types_.Exception;
            return d;
        }
        if (!Is(TTok::LParen))
            FailAt(at, QStringLiteral("Expression attendue au lieu du type '%1'").arg(name));
        d = TypeCast(sym->Type, at);
        break;
    case TSymKind::Routine: {
        // Inside the function: its name followed by := is its result.
        if (Is(TTok::Assign)) {
            for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
                if (it->first != sym->Index)
                    continue;
                const int routine = routineOfSignature_.value(sym->Index);
                const int slot = prog_.Routines[size_t(routine)].ResultSlot;
                if (slot < 0)
                    break;
                TSymbol r;
                r.Kind = TSymKind::Var;
                r.Type = signatures_[size_t(sym->Index)].Result;
                r.Level = it->second;
                r.Slot = slot;
                return VariableDesignator(r);
            }
        }
        if (wasCall)
            *wasCall = true;
        d = CallRoutine(*sym, at, !allowProcedure);
        break;
    }
    case TSymKind::Host: {
        if (wasCall)
            *wasCall = true;
        // A host procedure named like a standard routine (an action "Copy")
        // leaves it the calls its own parameters do not fit.
        const int count = ArgumentCount();
        bool fits = false;
        for (int o : sym->Overloads)
            fits = fits || int(signatures_[size_t(o)].Params.size()) == count;
        if (!fits && IsBuiltinName(name))
            d = CallBuiltin(name, at, !allowProcedure);
        else
            d = CallHost(*sym, at, !allowProcedure);
        break;
    }
    case TSymKind::Builtin: break;
    }
    Selectors(d);
    return d;
}

// Applies trailing selectors in any sequence: [index] on strings and arrays, .field on records,
// and the Message and ClassName members on exceptions.
void TCompiler::Selectors(TDesignator& d)
{
    while (true) {
        const TToken at = Tok();
        if (Is(TTok::LBrack)) {
            if (!d.Type)
                FailAt(at, QStringLiteral("Tableau attendu"));
            // Indexing a string gives a Char designator. A constant or computed string is pushed
            // as a value; a variable is turned into a reference so the character can also be
            // written.
            if (d.Type->Kind == TKind::String) {
                if (d.Kind == TDesKind::Const || d.Kind == TDesKind::Stack) {
                    Materialize(d);
                } else {
                    const bool ro = d.ReadOnly;
                    MakeRef(d, at);
                    d.ReadOnly = ro;
                }
                ++pos_;
                const TToken iat = Tok();
                TOperand i = Expression();
                RequireInteger(i, iat);
                PushOperand(i);
                Expect(TTok::RBrack);
                d.Kind = TDesKind::StrChar;
                d.Type = types_.Char;
                continue;
            }
            if (d.Type->Kind != TKind::StaticArray && d.Type->Kind != TKind::DynArray)
                FailAt(at, QStringLiteral("Tableau attendu"));
            ++pos_;
            // a[i, j] is handled as a[i][j]: each index descends one element type, and extra
            // indices are rejected.
            do {
                if (d.Type->Kind != TKind::StaticArray && d.Type->Kind != TKind::DynArray)
                    FailAt(Tok(), QStringLiteral("Trop d'indices"));
                Materialize(d);
                const TToken iat = Tok();
                TOperand i = Expression();
                if (!i.Type->IsOrdinal())
                    FailAt(iat, QStringLiteral("Indice ordinal attendu"));
                // An array indexed by an enum or Char requires an index of that kind. An integer
                // index type accepts any ordinal.
                if (d.Type->IndexType && d.Type->IndexType->Kind != TKind::Integer
                    && d.Type->IndexType->Kind != i.Type->Kind)
                    FailAt(iat, Mismatch(d.Type->IndexType, i.Type));
                PushOperand(i);
                // The static array's low bound is passed as the operand of the element opcodes;
                // dynamic arrays use 0.
                d.Low = d.Type->Kind == TKind::StaticArray ? int(d.Type->Low) : 0;
                d.Type = d.Type->Elem;
                d.Kind = TDesKind::Elem;
            } while (Accept(TTok::Comma));
            Expect(TTok::RBrack);
            continue;
        }
        if (Is(TTok::Dot) && d.Type) {
            if (d.Type->Kind == TKind::Record) {
                ++pos_;
                const TToken fat = Tok();
                const QString field = ExpectIdent();
                const int index = d.Type->FieldIndex(field);
                if (index < 0)
                    FailAt(fat, QStringLiteral("Champ inconnu : '%1'").arg(field));
                Materialize(d);
                d.Kind = TDesKind::Field;
                d.Slot = index;
                d.Type = d.Type->Fields[size_t(index)].Type;
                continue;
            }
            if (d.Type->Kind == TKind::Exception) {
                ++pos_;
                const TToken fat = Tok();
                const QString member = ExpectIdent().toLower();
                // Message keeps the exception's designator, retyped as a read-only string.
                if (member == QLatin1String("message")) {
                    d.Type = types_.String;
                    d.ReadOnly = true;
                } else if (member == QLatin1String("classname")) {
                    // ClassName still evaluates the exception value for its side effects, pops it,
                    // and yields the constant string 'Exception'.
                    if (d.Kind != TDesKind::Const && d.Kind != TDesKind::Stack) {
                        Load(d);
                        d.Kind = TDesKind::Stack;
                    }
                    Materialize(d);
                    Emit(TOp::Pop);
                    d = TDesignator{};
                    d.Kind = TDesKind::Const;
                    d.Type = types_.String;
                    d.Value.Type = types_.String;
                    d.Value.IsConst = true;
                    d.Value.Str = QStringLiteral("Exception");
                } else {
                    FailAt(fat, QStringLiteral("Membre inconnu : '%1'").arg(member));
                }
                continue;
            }
        }
        break;
    }
}

// Makes sure the designated value sits on the stack as a value: a constant is pushed, and anything
// else is loaded.
void TCompiler::Materialize(TDesignator& d)
{
    if (d.Kind == TDesKind::Stack)
        return;
    if (d.Kind == TDesKind::Const) {
        PushOperand(d.Value);
        d.Kind = TDesKind::Stack;
        return;
    }
    Load(d);
    d.Kind = TDesKind::Stack;
}

// Emits the load opcode for the designator's kind and leaves it marked as on the stack. A constant
// returns its stored operand and emits nothing. A designator without a type, such as a procedure
// call, gives Void.
TCompiler::TOperand TCompiler::Load(TDesignator& d)
{
    TOperand x;
    x.Type = d.Type ? d.Type : types_.Void;
    switch (d.Kind) {
    case TDesKind::Const: return d.Value;
    case TDesKind::Local: Emit(TOp::LoadLocal, d.Slot); break;
    case TDesKind::Global: Emit(TOp::LoadGlobal, d.Slot); break;
    case TDesKind::Outer: Emit(TOp::LoadOuter, d.Slot, d.Hops); break;
    case TDesKind::VarLocal: Emit(TOp::LoadVar, d.Slot); break;
    case TDesKind::RefOnStack: Emit(TOp::LoadRef); break;
    case TDesKind::Stack: break;
    case TDesKind::Elem: Emit(TOp::GetElem, d.Low); break;
    case TDesKind::Field: Emit(TOp::GetField, d.Slot); break;
    case TDesKind::StrChar: Emit(TOp::StrGetChar); break;
    }
    d.Kind = TDesKind::Stack;
    return x;
}

void TCompiler::CheckWritable(const TDesignator& d, const TToken& at)
{
    // Only a designator that names storage, with a real type, may be assigned.
    if (d.Kind == TDesKind::Stack || d.Kind == TDesKind::Const || !d.Type || d.Type->Kind == TKind::Void)
        FailAt(at, QStringLiteral("Variable requise à gauche de l'affectation"));
    if (d.ReadOnly)
        FailAt(at, QStringLiteral("Impossible d'affecter une valeur à ce paramètre constant"));
}

// Emits the store opcode matching the designator's kind. Values on the stack and constants cannot
// be stored into.
void TCompiler::Store(TDesignator& d)
{
    switch (d.Kind) {
    case TDesKind::Local: Emit(TOp::StoreLocal, d.Slot); break;
    case TDesKind::Global: Emit(TOp::StoreGlobal, d.Slot); break;
    case TDesKind::Outer: Emit(TOp::StoreOuter, d.Slot, d.Hops); break;
    case TDesKind::VarLocal: Emit(TOp::StoreVar, d.Slot); break;
    case TDesKind::RefOnStack: Emit(TOp::StoreRef); break;
    case TDesKind::Elem: Emit(TOp::SetElem, d.Low); break;
    case TDesKind::Field: Emit(TOp::SetField, d.Slot); break;
    case TDesKind::StrChar: Emit(TOp::StrSetChar); break;
    default: Fail(QStringLiteral("Variable requise"));
    }
}

// Leaves a reference to the designated storage on the stack. A VarLocal slot already holds a
// reference, so loading it is enough. A field becomes an element reference by its index, with
// bound 0, into the record already on the stack.
void TCompiler::MakeRef(TDesignator& d, const TToken& at)
{
    switch (d.Kind) {
    case TDesKind::Local: Emit(TOp::RefLocal, d.Slot); break;
    case TDesKind::Global: Emit(TOp::RefGlobal, d.Slot); break;
    case TDesKind::Outer: Emit(TOp::RefOuter, d.Slot, d.Hops); break;
    case TDesKind::VarLocal: Emit(TOp::LoadLocal, d.Slot); break;
    case TDesKind::RefOnStack: break;
    case TDesKind::Elem: Emit(TOp::RefElem, d.Low); break;
    case TDesKind::Field:
        Emit(TOp::PushInt, d.Slot);
        Emit(TOp::RefElem, 0);
        break;
    default: FailAt(at, QStringLiteral("Variable requise"));
    }
    d.Kind = TDesKind::RefOnStack;
}

TCompiler::TDesignator TCompiler::ArgLValue(const TToken& at)
{
    TDesignator d = Designator(false);
    CheckWritable(d, at);
    return d;
}

// ---------------------------------------------------------------------------
// Calls

void TCompiler::Arguments(const std::vector<TParam>& params, const TToken& at, const QString& name)
{
    // Compiles call arguments against the parameter list, left to right. A var parameter needs a
    // writable variable of identical type, passed by reference. Other parameters are evaluated and
    // converted. A structured by-value parameter gets a Copy emitted with its type's struct index.
    // Omitted parentheses count as zero arguments.
    size_t given = 0;
    if (Accept(TTok::LParen)) {
        if (!Is(TTok::RParen)) {
            do {
                const TToken aat = Tok();
                if (given >= params.size())
                    FailAt(aat, QStringLiteral("Trop de paramètres pour '%1'").arg(name));
                const TParam& p = params[given];
                if (p.Mode == TMode::Var) {
                    if (!Is(TTok::Ident))
                        FailAt(aat, QStringLiteral("Variable requise pour le paramètre var '%1'").arg(p.Name));
                    TDesignator d = Designator(false);
                    // A string character, a computed value or a read-only variable cannot be
                    // passed to a var parameter.
                    if (d.Kind == TDesKind::Stack || d.Kind == TDesKind::Const || d.Kind == TDesKind::StrChar
                        || d.ReadOnly)
                        FailAt(aat, QStringLiteral("Variable requise pour le paramètre var '%1'").arg(p.Name));
                    if (!SameType(d.Type, p.Type))
                        FailAt(aat, QStringLiteral("Les types des paramètres var doivent être identiques : '%1' et '%2'")
                                        .arg(p.Type->Display(), d.Type->Display()));
                    MakeRef(d, aat);
                } else {
                    TOperand v = Expression();
                    Convert(v, p.Type, aat);
                    PushOperand(v);
                    if (p.Mode == TMode::Value && p.Type->IsStructured())
                        Emit(TOp::Copy, StructIndex(p.Type));
                }
                ++given;
            } while (Accept(TTok::Comma));
        }
        Expect(TTok::RParen);
    }
    if (given < params.size())
        FailAt(at, QStringLiteral("Paramètres insuffisants pour '%1'").arg(name));
}

TCompiler::TDesignator TCompiler::ResultOf(TType* type)
{
    TDesignator d;
    d.Kind = TDesKind::Stack;
    d.Type = type ? type : types_.Void;
    return d;
}

// Calls a routine of the program. hops is the caller's level minus the routine's level plus 1, so
// from level 2 a routine at level 1 gets 2. The stack effect removes the arguments and adds the
// result: 3 parameters and a result give -2.
TCompiler::TDesignator TCompiler::CallRoutine(const TSymbol& sym, const TToken& at, bool wantResult)
{
    const TSignature& sig = signatures_[size_t(sym.Index)];
    const int routine = routineOfSignature_.value(sym.Index);
    const QString name = prog_.Routines[size_t(routine)].Name;
    if (wantResult && !sig.Result)
        FailAt(at, QStringLiteral("La procédure '%1' ne renvoie pas de valeur").arg(name));
    Arguments(sig.Params, at, name);
    const int hops = ctx_.Level - prog_.Routines[size_t(routine)].Level + 1;
    EmitWithEffect(TOp::Call, -int(sig.Params.size()) + (sig.Result ? 1 : 0), routine, hops);
    return ResultOf(sig.Result);
}

// Looks ahead without consuming tokens and counts the top-level commas inside the call's
// parentheses; brackets and inner parentheses nest. Example: F(a, [b, c], G(d, e)) counts 3. No
// parentheses, or (), gives 0. The scan stops at the matching close, a semicolon or the end of
// input.
int TCompiler::ArgumentCount() const
{
    if (!Is(TTok::LParen) || Peek().Kind == TTok::RParen)
        return 0;
    int depth = 0;
    int count = 1;
    for (size_t k = pos_; k < tokens_.size(); ++k) {
        const TTok t = tokens_[k].Kind;
        if (t == TTok::LParen || t == TTok::LBrack) {
            ++depth;
        } else if (t == TTok::RParen || t == TTok::RBrack) {
            if (--depth == 0)
                break;
        } else if (t == TTok::Comma && depth == 1) {
            ++count;
        } else if (t == TTok::Eof || t == TTok::Semi) {
            break;
        }
    }
    return count;
}

bool TCompiler::IsBuiltinName(const QString& name)
{
    // Routines the compiler handles specially, checked case-insensitively. Library routines also
    // count, except names starting with '$'.
    static const char* const kSpecial[] = {"writeln", "write", "inc", "dec", "setlength", "delete", "insert",
                                           "include", "exclude", "halt", "length", "high", "low", "format",
                                           "ord", "chr", "succ", "pred", "abs", "sqr", "assigned", "odd",
                                           "min", "max", "random", "copy"};
    const QString n = name.toLower();
    for (const char* s : kSpecial) {
        if (n == QLatin1String(s))
            return true;
    }
    return !n.startsWith(u'$') && FindLibRoutine(n);
}

TCompiler::TDesignator TCompiler::CallHost(const TSymbol& sym, const TToken& at, bool wantResult)
{
    // Overloads are told apart by their number of arguments.
    const int count = ArgumentCount();
    // The last overload whose parameter count matches wins. If none matches, the last overload is
    // kept and Arguments reports the count mismatch.
    int chosen = sym.Overloads.back();
    for (auto it = sym.Overloads.rbegin(); it != sym.Overloads.rend(); ++it) {
        if (int(signatures_[size_t(*it)].Params.size()) == count) {
            chosen = *it;
            break;
        }
    }
    const TSignature& sig = signatures_[size_t(chosen)];
    const int host = hostOfSignature_.value(chosen);
    const QString name = prog_.Host[size_t(host)].Name;
    if (wantResult && !sig.Result)
        FailAt(at, QStringLiteral("La procédure '%1' ne renvoie pas de valeur").arg(name));
    Arguments(sig.Params, at, name);
    const int n = int(sig.Params.size());
    EmitWithEffect(TOp::CallHost, -n + (sig.Result ? 1 : 0), host, n);
    return ResultOf(sig.Result);
}

// Compiles Type(expr). Between ordinals, a constant is converted at once: integers are narrowed
// (Byte(300) gives 44), Char keeps the low 16 bits, Boolean becomes 0 or 1, and enums keep the
// value. A run-time value gets a Narrow or a comparison with 0 instead. Otherwise numbers may
// become Real, or the assignment rules apply. A constant result stays a Const designator, so it
// can still be folded.
TCompiler::TDesignator TCompiler::TypeCast(TType* type, const TToken& at)
{
    Expect(TTok::LParen);
    const TToken eat = Tok();
    TOperand v = Expression();
    Expect(TTok::RParen);
    TDesignator d;
    d.Type = type;
    if (type->IsOrdinal() && v.Type->IsOrdinal()) {
        if (v.IsConst) {
            v.Int = type->Kind == TKind::Integer ? NarrowValue(v.Int, type)
                  : type->Kind == TKind::Char ? (v.Int & 0xFFFF)
                  : type->Kind == TKind::Boolean ? (v.Int != 0) : v.Int;
        } else if (type->Kind == TKind::Integer && type->Bits < 64) {
            Emit(TOp::Narrow, type->Bits, type->Signed ? 1 : 0);
        } else if (type->Kind == TKind::Char) {
            Emit(TOp::Narrow, 16, 0);
        } else if (type->Kind == TKind::Boolean) {
            // Boolean(x) at run time is computed as x <> 0.
            Emit(TOp::PushInt, 0);
            Emit(TOp::NeI);
        }
        v.Type = type;
    } else if (type->Kind == TKind::Real && v.Type->IsNumeric()) {
        Convert(v, type, eat);
    } else if (Assignable(v.Type, type)) {
        Convert(v, type, eat);
    } else {
        FailAt(at, QStringLiteral("Transtypage incorrect de '%1' en '%2'").arg(v.Type->Display(), type->Display()));
    }
    if (v.IsConst) {
        d.Kind = TDesKind::Const;
        d.Value = v;
        d.Value.Type = type;
        return d;
    }
    d.Kind = TDesKind::Stack;
    return d;
}

}  // namespace script
