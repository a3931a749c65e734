/*
 * Runs a compiled TProgram as a stack machine over one calloc'd array of TValue slots: bp marks
 * the current routine's locals, sp the next free slot, and frames_ records each call's return
 * point, base, static link and the finally and exception stack sizes to restore. Run steps through
 * instructions inside a try block; a TRunError either ends the run with a message and source line
 * or unwinds to the innermost entry of handlers_ and resumes there. finStack_ holds finally return
 * addresses, pending_ the exceptions a finally block must raise again, and handling_ the
 * exceptions being handled in except blocks.
 */
#include "script/ScriptVM.h"

#include "script/ScriptLibrary.h"

#include <cmath>
#include <cstdlib>
#include <exception>

namespace script {

namespace {

// Sets the run's size caps: strings up to 1 << 27 characters (the library's cap too), dynamic
// arrays up to 1 << 26 items, and 1 << 26 characters written per run. Going past any of them ends
// the run with an error no try block catches.
constexpr int64_t kMaxString = int64_t(1) << 27;
constexpr int64_t kMaxArray = int64_t(1) << 26;
constexpr int64_t kMaxWritten = int64_t(1) << 26;

[[noreturn]] void Fail(const QString& text, bool catchable = true)
{
    // With catchable false, Run's catch skips handlers_ and ends the program.
    throw TRunError{text, catchable};
}

[[noreturn]] void IndexError(int64_t index, size_t size)
{
    Fail(QStringLiteral("Indice hors limites : %1 (taille %2)").arg(index).arg(size));
}

int64_t Narrow(int64_t v, int bits, bool isSigned)
{
    // Wraps v to bits bits and sign-extends when isSigned, so Narrow(200, 8, true) gives -56 and
    // Narrow(-1, 8, false) gives 255; bits must stay below 64 for the mask shift to be defined.
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    uint64_t u = uint64_t(v) & mask;
    if (isSigned && (u >> (bits - 1)) & 1)
        u |= ~mask;
    return int64_t(u);
}

int Compare(const TValue& a, const TValue& b)
{
    const TStrObj* x = a.StrObj();
    const TStrObj* y = b.StrObj();
    // A string may be held with no object at all; such a value equals an empty string and sorts
    // below any non-empty one. The same object, or two nulls, compares equal at once; otherwise
    // QString order applies.
    if (x == y)
        return 0;
    if (!x)
        return y->S.isEmpty() ? 0 : -1;
    if (!y)
        return x->S.isEmpty() ? 0 : 1;
    return x->S.compare(y->S);
}

// Converts by the host's declared type; Integer and Cardinal take the low 32 bits of the 64-bit
// field.
QVariant ToHost(const TValue& v, THostType t)
{
    switch (t) {
    case THostType::String: return v.ToQString();
    case THostType::Integer: return int(v.I);
    case THostType::Cardinal: return uint(v.I);
    case THostType::Int64: return qlonglong(v.I);
    case THostType::Real: return v.D;
    case THostType::Boolean: return v.I != 0;
    case THostType::Char: return QString(QChar(char16_t(v.I)));
    case THostType::None: break;
    }
    return {};
}

// Converts a host result by its declared type. Integer and Cardinal results are cut to 32 bits and
// then sign- or zero-extended, so 4294967295 read as Integer gives -1. A Char takes the first
// character of the text, or 0 when the text is empty.
TValue FromHost(const QVariant& v, THostType t)
{
    switch (t) {
    case THostType::String: return TValue::Str(v.toString());
    case THostType::Integer: return TValue::Int(int32_t(v.toLongLong()));
    case THostType::Cardinal: return TValue::Int(uint32_t(v.toLongLong()));
    case THostType::Int64: return TValue::Int(v.toLongLong());
    case THostType::Real: {
        const double d = v.toDouble();
        return TValue::Real(d);
    }
    case THostType::Boolean: return TValue::Int(v.toBool() ? 1 : 0);
    case THostType::Char: {
        const QString s = v.toString();
        return TValue::Int(s.isEmpty() ? 0 : s.at(0).unicode());
    }
    case THostType::None: break;
    }
    return {};
}

}  // namespace

TVirtualMachine::TVirtualMachine(const TProgram& program)
    : prog_(program)
{
    // Zero bits are a valid empty value: the stack needs no construction.
    stack_ = static_cast<TValue*>(std::calloc(size_t(kStackSlots), sizeof(TValue)));
}

TVirtualMachine::~TVirtualMachine()
{
    std::free(stack_);
}

// Follows static links hops times from frame from, stopping at frame 0, the main program, and
// mapping a negative link to 0; hops 0 gives from itself.
int TVirtualMachine::FrameAt(int from, int hops) const
{
    int f = from;
    for (int i = 0; i < hops && f > 0; ++i)
        f = frames_[size_t(f)].Link;
    return f < 0 ? 0 : f;
}

// Builds the storage a record or static array needs before use. Each field or element gets one
// slot; nested records and static arrays are built recursively, and all other members keep the
// empty value. Any other type gets the empty value.
TValue TVirtualMachine::MakeDefault(const TType* type)
{
    if (type->Kind == TKind::Record) {
        auto* o = new TArrObj(type->Fields.size());
        TValue v = TValue::Own(o);
        for (size_t i = 0; i < type->Fields.size(); ++i) {
            if (type->Fields[i].Type->IsStructured())
                o->Items[i] = MakeDefault(type->Fields[i].Type);
        }
        return v;
    }
    if (type->Kind == TKind::StaticArray) {
        auto* o = new TArrObj(size_t(type->Count()));
        TValue v = TValue::Own(o);
        if (type->Elem->IsStructured()) {
            for (TValue& item : o->Items)
                item = MakeDefault(type->Elem);
        }
        return v;
    }
    return {};
}

// Gives a structured value its own storage: records and static arrays are copied level by level,
// using each field's type or the element type to decide where to recurse, while strings and
// dynamic arrays inside are assigned as values. A value with no array object, or a type that is
// not structured, is returned as given.
TValue TVirtualMachine::DeepCopy(const TValue& v, const TType* type)
{
    const TArrObj* src = v.ArrObj();
    if (!src || !type->IsStructured())
        return v;
    auto* o = new TArrObj(src->Items.size());
    TValue out = TValue::Own(o);
    for (size_t i = 0; i < src->Items.size(); ++i) {
        const TType* t = type->Kind == TKind::Record ? type->Fields[i].Type : type->Elem;
        o->Items[i] = t->IsStructured() ? DeepCopy(src->Items[i], t) : src->Items[i];
    }
    return out;
}

void TVirtualMachine::Append(TValue& target, TValue text)
{
    TStrObj* add = text.StrObj();
    // Appending an empty text leaves target untouched, even a target with no object.
    if (!add || add->S.isEmpty())
        return;
    TStrObj* s = target.StrObj();
    // A target that holds no string simply takes the text's value.
    if (!s) {
        target = std::move(text);
        return;
    }
    // Checked before appending, so the 1 << 27 limit fails without allocating.
    if (int64_t(s->S.size()) + add->S.size() > kMaxString)
        Fail(QStringLiteral("Mémoire insuffisante"), false);
    // With a single reference the buffer grows in place; a shared string gets a new object, so
    // other holders keep seeing the old text.
    if (s->Refs == 1) {
        s->S.append(add->S);
        s->Account();
    } else {
        target = TValue::Own(new TStrObj(s->S + add->S));
    }
}

void TVirtualMachine::Flush()
{
    // Hands the buffered line to OnWriteLn when it is set, and empties the buffer either way.
    if (OnWriteLn)
        OnWriteLn(line_);
    line_.clear();
}

// Returns true when the program reaches Halt. On a run error error_ holds the message with its
// line and errorLine_ the line; on allocation failure only the message is set.
bool TVirtualMachine::Run()
{
    // Reports here when the constructor's calloc failed.
    if (!stack_) {
        error_ = QStringLiteral("Mémoire insuffisante");
        return false;
    }
    const TIns* code = prog_.Code.data();
    const int codeSize = int(prog_.Code.size());
    // Globals start empty on each run, so Run can be called again.
    globals_.assign(size_t(prog_.Globals), TValue());
    frames_.clear();
    // Frame 0 is the main program: no return address, base 0, no routine, link -1, and empty
    // finally and exception stacks.
    frames_.push_back({-1, 0, -1, -1, 0, 0});
    TValue* const stackEnd = stack_ + kStackSlots;
    TValue* bp = stack_;
    TValue* sp = stack_;
    TValue* g = globals_.data();
    int pc = prog_.MainEntry;
    // The main body's deepest stack plus a 256-slot margin must fit, the same margin Call keeps.
    if (prog_.MainMaxStack + 256 >= kStackSlots) {
        error_ = QStringLiteral("Débordement de pile");
        return false;
    }
    const std::atomic<bool>* abort = AbortFlag;
    bool ok = true;
    const int64_t limit = StepLimit;
    int64_t steps = 0;
    // Runs only on backward jumps, for-loop steps, calls and after host calls, so each loop
    // iteration and call counts as a step while straight-line code does not. The error is not
    // catchable, so a script's try block cannot swallow an abort.
    auto checkAbort = [abort, limit, &steps]() {
        if ((abort && abort->load(std::memory_order_relaxed)) || (limit > 0 && ++steps > limit))
            Fail(QStringLiteral("Exécution interrompue"), false);
    };

    bool running = true;
    // After an error resumes at a handler, the inner loop starts again with the restored pc, sp
    // and bp.
    while (running) {
        try {
            while (true) {
                // Running off either end of the code is a non-catchable error.
                if (pc < 0 || pc >= codeSize)
                    Fail(QStringLiteral("Fin de programme inattendue"), false);
                // pc moves past the instruction before it runs, so jumps overwrite it and the
                // error handler finds the failing instruction at pc - 1.
                const TIns& ins = code[pc++];
                switch (ins.Op) {
                case TOp::Nop: break;
                case TOp::PushInt: (sp++)->I = ins.A; break;
                case TOp::PushConst: *sp++ = prog_.Consts[size_t(ins.A)]; break;
                case TOp::Pop: (--sp)->Clear(); break;
                // Copies the top into the free slot above it.
                case TOp::Dup:
                    *sp = sp[-1];
                    ++sp;
                    break;
                case TOp::Swap: std::swap(sp[-1], sp[-2]); break;
                case TOp::LoadLocal: *sp++ = bp[ins.A]; break;
                case TOp::StoreLocal: bp[ins.A] = std::move(*--sp); break;
                case TOp::LoadGlobal: *sp++ = g[ins.A]; break;
                case TOp::StoreGlobal: g[ins.A] = std::move(*--sp); break;
                // Reads a variable of an enclosing routine: the frame lies B static-link hops
                // away, and the variable sits A slots past that frame's base.
                case TOp::LoadOuter: {
                    const int f = FrameAt(int(frames_.size()) - 1, ins.B);
                    *sp++ = stack_[frames_[size_t(f)].Base + ins.A];
                    break;
                }
                case TOp::StoreOuter: {
                    const int f = FrameAt(int(frames_.size()) - 1, ins.B);
                    stack_[frames_[size_t(f)].Base + ins.A] = std::move(*--sp);
                    break;
                }
                // The slot holds a reference, such as a var parameter, and loads and stores go
                // through it.
                case TOp::LoadVar: *sp++ = bp[ins.A].Deref(); break;
                case TOp::StoreVar: bp[ins.A].Deref() = std::move(*--sp); break;
                // A slot reference is a raw address into stack_ or globals_ and stays meaningful
                // only while that slot exists.
                case TOp::RefLocal: *sp++ = TValue::Slot(&bp[ins.A]); break;
                case TOp::RefGlobal: *sp++ = TValue::Slot(&g[ins.A]); break;
                case TOp::RefOuter: {
                    const int f = FrameAt(int(frames_.size()) - 1, ins.B);
                    *sp++ = TValue::Slot(&stack_[frames_[size_t(f)].Base + ins.A]);
                    break;
                }
                // Replaces an array and an index with a reference to the element. A is the array's
                // low bound, so for array[5..9] the index 7 refers to item 2, while the error
                // message shows the script's own index 7.
                case TOp::RefElem: {
                    const int64_t index = (--sp)->I - ins.A;
                    TArrObj* o = sp[-1].ArrObj();
                    const size_t size = o ? o->Items.size() : 0;
                    if (index < 0 || uint64_t(index) >= size)
                        IndexError(index + ins.A, size);
                    sp[-1] = TValue::Elem(o, int32_t(index));
                    break;
                }
                // Replaces the reference on top with the value it points at.
                case TOp::LoadRef: {
                    TValue v = sp[-1].Deref();
                    sp[-1] = std::move(v);
                    break;
                }
                // The stack holds the reference and then the value.
                case TOp::StoreRef: {
                    TValue v = std::move(*--sp);
                    TValue ref = std::move(*--sp);
                    ref.Deref() = std::move(v);
                    break;
                }
                // Keeps the same bounds rule as RefElem; the element's value replaces the array on
                // top.
                case TOp::GetElem: {
                    const int64_t index = (--sp)->I - ins.A;
                    TArrObj* o = sp[-1].ArrObj();
                    const size_t size = o ? o->Items.size() : 0;
                    if (index < 0 || uint64_t(index) >= size)
                        IndexError(index + ins.A, size);
                    TValue v = o->Items[size_t(index)];
                    sp[-1] = std::move(v);
                    break;
                }
                // The stack holds array, index and value from bottom to top.
                case TOp::SetElem: {
                    TValue v = std::move(*--sp);
                    const int64_t index = (--sp)->I - ins.A;
                    TValue obj = std::move(*--sp);
                    TArrObj* o = obj.ArrObj();
                    const size_t size = o ? o->Items.size() : 0;
                    if (index < 0 || uint64_t(index) >= size)
                        IndexError(index + ins.A, size);
                    o->Items[size_t(index)] = std::move(v);
                    break;
                }
                // A is the field's slot, and a value with no record object fails.
                case TOp::GetField: {
                    TArrObj* o = sp[-1].ArrObj();
                    if (!o || size_t(ins.A) >= o->Items.size())
                        Fail(QStringLiteral("Enregistrement absent"));
                    TValue v = o->Items[size_t(ins.A)];
                    sp[-1] = std::move(v);
                    break;
                }
                case TOp::SetField: {
                    TValue v = std::move(*--sp);
                    TValue obj = std::move(*--sp);
                    TArrObj* o = obj.ArrObj();
                    if (!o || size_t(ins.A) >= o->Items.size())
                        Fail(QStringLiteral("Enregistrement absent"));
                    o->Items[size_t(ins.A)] = std::move(v);
                    break;
                }
                // Gives records and static arrays value semantics on assignment through DeepCopy,
                // with the type at StructTypes[A].
                case TOp::Copy: {
                    TValue v = DeepCopy(sp[-1], prog_.StructTypes[size_t(ins.A)]);
                    sp[-1] = std::move(v);
                    break;
                }
                // Builds the storage of a declared record or static array; B indexes StructTypes.
                case TOp::InitLocal: bp[ins.A] = MakeDefault(prog_.StructTypes[size_t(ins.B)]); break;
                case TOp::InitGlobal: g[ins.A] = MakeDefault(prog_.StructTypes[size_t(ins.B)]); break;
                // Wraps the top to A bits, signed when B is non-zero.
                case TOp::Narrow: sp[-1].I = Narrow(sp[-1].I, ins.A, ins.B != 0); break;
                // Unsigned arithmetic makes overflow wrap at 64 bits instead of being undefined.
                case TOp::AddI:
                    --sp;
                    sp[-1].I = int64_t(uint64_t(sp[-1].I) + uint64_t(sp->I));
                    break;
                case TOp::SubI:
                    --sp;
                    sp[-1].I = int64_t(uint64_t(sp[-1].I) - uint64_t(sp->I));
                    break;
                case TOp::MulI:
                    --sp;
                    sp[-1].I = int64_t(uint64_t(sp[-1].I) * uint64_t(sp->I));
                    break;
                case TOp::DivI:
                case TOp::ModI: {
                    const int64_t b = (--sp)->I;
                    const int64_t a = sp[-1].I;
                    if (b == 0)
                        Fail(QStringLiteral("Division par zéro"));
                    // A divisor of -1 is handled apart because INT64_MIN / -1 overflows: div
                    // negates with wrap-around and mod gives 0. Otherwise C++ truncates toward
                    // zero, so -7 div 2 is -3 and -7 mod 2 is -1.
                    if (b == -1)
                        sp[-1].I = ins.Op == TOp::DivI ? int64_t(0 - uint64_t(a)) : 0;
                    else
                        sp[-1].I = ins.Op == TOp::DivI ? a / b : a % b;
                    break;
                }
                case TOp::NegI: sp[-1].I = int64_t(0 - uint64_t(sp[-1].I)); break;
                case TOp::AndI:
                    --sp;
                    sp[-1].I &= sp->I;
                    break;
                case TOp::OrI:
                    --sp;
                    sp[-1].I |= sp->I;
                    break;
                case TOp::XorI:
                    --sp;
                    sp[-1].I ^= sp->I;
                    break;
                // NotI is bitwise; Boolean not is NotB.
                case TOp::NotI: sp[-1].I = ~sp[-1].I; break;
                // Shift counts keep their low 6 bits, so shl 64 shifts by 0; ShrI is a logical
                // shift, so -1 shr 60 gives 15.
                case TOp::ShlI:
                    --sp;
                    sp[-1].I = int64_t(uint64_t(sp[-1].I) << (sp->I & 63));
                    break;
                case TOp::ShrI:
                    --sp;
                    sp[-1].I = int64_t(uint64_t(sp[-1].I) >> (sp->I & 63));
                    break;
                case TOp::AddF:
                    --sp;
                    sp[-1].D += sp->D;
                    break;
                case TOp::SubF:
                    --sp;
                    sp[-1].D -= sp->D;
                    break;
                case TOp::MulF:
                    --sp;
                    sp[-1].D *= sp->D;
                    break;
                case TOp::DivF:
                    --sp;
                    // A zero divisor is an error for reals too, instead of giving an infinity.
                    if (sp->D == 0)
                        Fail(QStringLiteral("Division par zéro"));
                    sp[-1].D /= sp->D;
                    break;
                case TOp::NegF: sp[-1].D = -sp[-1].D; break;
                // A counts slots below the top, so A = 1 converts a left operand that sits under
                // an integer right one; CharToStr uses A the same way.
                case TOp::IntToReal: {
                    TValue& v = sp[-1 - ins.A];
                    v.D = double(v.I);
                    break;
                }
// Pops the right operand and replaces the left with 1 or 0.
#define COMPARE(OP, FIELD, EXPR)         \
    case TOp::OP:                        \
        --sp;                            \
        sp[-1].I = (sp[-1].FIELD EXPR sp->FIELD) ? 1 : 0; \
        break;
                COMPARE(EqI, I, ==)
                COMPARE(NeI, I, !=)
                COMPARE(LtI, I, <)
                COMPARE(LeI, I, <=)
                COMPARE(GtI, I, >)
                COMPARE(GeI, I, >=)
                COMPARE(EqF, D, ==)
                COMPARE(NeF, D, !=)
                COMPARE(LtF, D, <)
                COMPARE(LeF, D, <=)
                COMPARE(GtF, D, >)
                COMPARE(GeF, D, >=)
#undef COMPARE
                case TOp::EqS:
                case TOp::NeS:
                case TOp::LtS:
                case TOp::LeS:
                case TOp::GtS:
                case TOp::GeS: {
                    // The right operand is moved off the stack, so its string reference is
                    // released along with b.
                    TValue b = std::move(*--sp);
                    const int c = Compare(sp[-1], b);
                    bool r = false;
                    switch (ins.Op) {
                    case TOp::EqS: r = c == 0; break;
                    case TOp::NeS: r = c != 0; break;
                    case TOp::LtS: r = c < 0; break;
                    case TOp::LeS: r = c <= 0; break;
                    case TOp::GtS: r = c > 0; break;
                    default: r = c >= 0; break;
                    }
                    sp[-1] = TValue::Int(r);
                    break;
                }
                // Maps any non-zero value to 0 and 0 to 1.
                case TOp::NotB: sp[-1].I = sp[-1].I ? 0 : 1; break;
                case TOp::Concat: {
                    TValue b = std::move(*--sp);
                    // Appends into the left operand, which Append can extend in place when it
                    // holds the only reference.
                    Append(sp[-1], std::move(b));
                    break;
                }
                case TOp::CharToStr: {
                    TValue& v = sp[-1 - ins.A];
                    v = TValue::Str(QString(QChar(char16_t(v.I))));
                    break;
                }
                case TOp::AppendLocal: Append(bp[ins.A], std::move(*--sp)); break;
                case TOp::AppendGlobal: Append(g[ins.A], std::move(*--sp)); break;
                // The stack holds a reference and then the text, as for a var parameter.
                case TOp::AppendRef: {
                    TValue text = std::move(*--sp);
                    TValue ref = std::move(*--sp);
                    Append(ref.Deref(), std::move(text));
                    break;
                }
                case TOp::StrGetChar: {
                    const int64_t index = (--sp)->I;
                    const TValue& holder = sp[-1];
                    // Indexes from 1; the holder may be a reference to a string, such as a var
                    // parameter or an array element, and is followed first.
                    const TValue& s = holder.Tag == TTag::SlotRef || holder.Tag == TTag::ElemRef ? holder.Deref() : holder;
                    const TStrObj* o = s.StrObj();
                    const qsizetype size = o ? o->S.size() : 0;
                    if (index < 1 || index > size)
                        IndexError(index, size_t(size));
                    sp[-1] = TValue::Int(o->S.at(index - 1).unicode());
                    break;
                }
                // The stack holds a string reference, an index and a character.
                case TOp::StrSetChar: {
                    const int64_t ch = (--sp)->I;
                    const int64_t index = (--sp)->I;
                    TValue ref = std::move(*--sp);
                    TValue& s = ref.Deref();
                    TStrObj* o = s.StrObj();
                    const qsizetype size = o ? o->S.size() : 0;
                    if (index < 1 || index > size)
                        IndexError(index, size_t(size));
                    // A shared string is copied before it changes, so other holders keep the old
                    // text.
                    if (o->Refs > 1) {
                        s = TValue::Own(new TStrObj(o->S));
                        o = s.StrObj();
                    }
                    o->S[index - 1] = QChar(char16_t(ch));
                    break;
                }
                // Sets are 64-bit masks of elements 0 to 63, and this adds element e to the set
                // below it.
                case TOp::SetBit: {
                    const int64_t e = (--sp)->I;
                    if (e < 0 || e > 63)
                        Fail(QStringLiteral("Élément d'ensemble hors limites : %1").arg(e));
                    sp[-1].I |= int64_t(1) << e;
                    break;
                }
                case TOp::SetRange: {
                    const int64_t hi = (--sp)->I;
                    const int64_t lo = (--sp)->I;
                    // A range with lo > hi is empty and is no error; 3..5 sets bits 3, 4 and 5.
                    if (lo <= hi) {
                        if (lo < 0 || hi > 63)
                            Fail(QStringLiteral("Élément d'ensemble hors limites"));
                        for (int64_t e = lo; e <= hi; ++e)
                            sp[-1].I |= int64_t(1) << e;
                    }
                    break;
                }
                case TOp::SetDiff:
                    --sp;
                    sp[-1].I &= ~sp->I;
                    break;
                // Elements outside 0..63 are simply not members.
                case TOp::InSet: {
                    const int64_t set = (--sp)->I;
                    const int64_t e = sp[-1].I;
                    sp[-1].I = e >= 0 && e <= 63 && ((set >> e) & 1);
                    break;
                }
                case TOp::SubSet:
                    --sp;
                    // The left set is a subset when it has no bit the right one lacks.
                    sp[-1].I = (sp[-1].I & ~sp->I) == 0;
                    break;
                case TOp::Jmp:
                    // pc is already past this instruction, so a target below pc is a backward
                    // jump, a loop edge, and runs the abort and step checks.
                    if (ins.A < pc)
                        checkAbort();
                    pc = ins.A;
                    break;
                case TOp::JmpFalse:
                    if ((--sp)->I == 0) {
                        if (ins.A < pc)
                            checkAbort();
                        pc = ins.A;
                    }
                    break;
                case TOp::JmpTrue:
                    if ((--sp)->I != 0) {
                        if (ins.A < pc)
                            checkAbort();
                        pc = ins.A;
                    }
                    break;
                // Short-circuits: JmpFalseKeep jumps and keeps a false left operand as the result,
                // or pops it so the right operand's value takes its place; JmpTrueKeep does the
                // same for true.
                case TOp::JmpFalseKeep:
                    if (sp[-1].I == 0)
                        pc = ins.A;
                    else
                        --sp;
                    break;
                case TOp::JmpTrueKeep:
                    if (sp[-1].I != 0)
                        pc = ins.A;
                    else
                        --sp;
                    break;
                case TOp::ForNextLocal:
                case TOp::ForPrevLocal:
                case TOp::ForNextGlobal:
                case TOp::ForPrevGlobal: {
                    const bool global = ins.Op == TOp::ForNextGlobal || ins.Op == TOp::ForPrevGlobal;
                    TValue* base = global ? g : bp;
                    TValue& c = base[ins.A];
                    // Ends a for loop: the counter in slot A is compared with the limit in slot B.
                    // When they are equal the loop falls through. Otherwise the counter steps by
                    // one and control jumps back to C, so for 1 to 3 the loop exits with the
                    // counter at 3.
                    if (c.I != base[ins.B].I) {
                        c.I += (ins.Op == TOp::ForNextLocal || ins.Op == TOp::ForNextGlobal) ? 1 : -1;
                        checkAbort();
                        pc = ins.C;
                    }
                    break;
                }
                case TOp::Call: {
                    const TRoutine& r = prog_.Routines[size_t(ins.A)];
                    // Arguments already pushed become the callee's first locals at base = sp -
                    // Params. The overflow check counts the locals still to push, the callee's
                    // deepest stack and the 256-slot margin.
                    if (frames_.size() >= size_t(kMaxFrames) || sp + (r.Locals - r.Params) + r.MaxStack + 256 >= stackEnd)
                        Fail(QStringLiteral("Débordement de pile"));
                    checkAbort();
                    const int32_t base = int32_t(sp - stack_) - r.Params;
                    // The callee's static link is found B hops from the caller's frame.
                    const int link = FrameAt(int(frames_.size()) - 1, ins.B);
                    // Saves the current finStack_ and handling_ sizes so Ret can cut back anything
                    // the call left behind.
                    frames_.push_back({pc, base, ins.A, link, int32_t(finStack_.size()), int32_t(handling_.size())});
                    // Locals beyond the parameters start with a zero integer field.
                    for (int i = r.Params; i < r.Locals; ++i)
                        (sp++)->I = 0;
                    bp = stack_ + base;
                    pc = r.Entry;
                    break;
                }
                case TOp::Ret: {
                    const TFrame f = frames_.back();
                    const TRoutine& r = prog_.Routines[size_t(f.Routine)];
                    TValue result;
                    // Moves the result out before the frame's slots, arguments included, are
                    // cleared, and then pushes it at the old base, so the caller finds one value
                    // where its arguments were.
                    if (r.ResultSlot >= 0)
                        result = std::move(bp[r.ResultSlot]);
                    while (sp > bp)
                        (--sp)->Clear();
                    if (r.ResultSlot >= 0)
                        *sp++ = std::move(result);
                    const int32_t depth = int32_t(frames_.size()) - 1;
                    // Drops the handlers of try blocks still open in the returning frame or
                    // deeper.
                    while (!handlers_.empty() && handlers_.back().Frame >= depth)
                        handlers_.pop_back();
                    finStack_.resize(size_t(f.Fin));
                    handling_.resize(size_t(f.Exc));
                    frames_.pop_back();
                    bp = stack_ + frames_.back().Base;
                    pc = f.RetPc;
                    break;
                }
                case TOp::Builtin: {
                    const TLibRoutine& r = LibRoutine(ins.A);
                    TValue result;
                    // The arguments are the top B slots, read in place; they are cleared
                    // afterwards, and the result is pushed unless the routine returns nothing.
                    r.Run(sp - ins.B, ins.B, result);
                    for (int i = 0; i < ins.B; ++i)
                        (--sp)->Clear();
                    if (r.Result != 'v')
                        *sp++ = std::move(result);
                    break;
                }
                case TOp::CallHost: {
                    const THostRoutine& h = prog_.Host[size_t(ins.A)];
                    QVariantList args;
                    args.reserve(ins.B);
                    for (int i = 0; i < ins.B; ++i)
                        args.append(ToHost(sp[i - ins.B], h.Params[size_t(i)]));
                    for (int i = 0; i < ins.B; ++i)
                        (--sp)->Clear();
                    QVariant result;
                    if (h.Call) {
                        try {
                            result = h.Call(args);
                        } catch (const TRunError&) {
                            throw;
                        } catch (const std::exception& e) {
                            Fail(QStringLiteral("%1 : %2").arg(h.Name, QString::fromLocal8Bit(e.what())));
                        }
                    }
                    checkAbort();
                    if (h.Result != THostType::None)
                        *sp++ = FromHost(result, h.Result);
                    break;
                }
                case TOp::TryExcept:
                case TOp::TryFinally:
                    // Saves where to resume: the frame depth, the stack height, the target A, the
                    // finStack_ and handling_ sizes, and whether this is a finally.
                    handlers_.push_back({int32_t(frames_.size()) - 1, int32_t(sp - stack_), ins.A,
                                         int32_t(finStack_.size()), int32_t(handling_.size()),
                                         ins.Op == TOp::TryFinally});
                    break;
                // Leaving a try body normally drops its handler.
                case TOp::PopHandler:
                    if (!handlers_.empty())
                        handlers_.pop_back();
                    break;
                case TOp::CallFinally:
                    // Pushes the return address for a finally block entered normally; EndFinally
                    // comes back to it.
                    finStack_.push_back(pc);
                    pc = ins.A;
                    break;
                case TOp::EndFinally: {
                    if (finStack_.empty())
                        break;
                    const int32_t back = finStack_.back();
                    finStack_.pop_back();
                    // A non-negative entry resumes after the CallFinally. The -1 marker means the
                    // block was entered by an exception, which is thrown again here with its
                    // original line kept in errorLine_.
                    if (back >= 0) {
                        pc = back;
                    } else if (!pending_.empty()) {
                        TException e = pending_.back();
                        pending_.pop_back();
                        errorLine_ = e.Line;
                        throw TRunError{e.Message};
                    }
                    break;
                }
                // Ends an except block, so its exception is no longer current for E.Message or a
                // bare raise.
                case TOp::EndExcept:
                    if (!handling_.empty())
                        handling_.pop_back();
                    break;
                case TOp::Raise: {
                    TValue msg = std::move(*--sp);
                    // The raised value is converted to text and thrown as a catchable error.
                    Fail(msg.ToQString());
                }
                case TOp::Reraise:
                    if (handling_.empty())
                        Fail(QStringLiteral("Aucune exception à relancer"));
                    // A bare raise throws the current exception again and keeps its original line.
                    errorLine_ = handling_.back().Line;
                    throw TRunError{handling_.back().Message};
                case TOp::ExcMessage:
                    *sp++ = TValue::Str(handling_.empty() ? QString() : handling_.back().Message);
                    break;
                case TOp::Write: {
                    TValue v = std::move(*--sp);
                    // Text collects in line_ until WriteLn flushes it. written_ counts every
                    // character over the whole run, and each line end adds one.
                    const QString text = WriteText(v, ins.A, ins.B, ins.C);
                    written_ += text.size();
                    if (written_ > kMaxWritten)
                        Fail(QStringLiteral("Mémoire insuffisante"), false);
                    line_ += text;
                    break;
                }
                case TOp::WriteLn:
                    written_ += 1;
                    Flush();
                    break;
                case TOp::SetLength: {
                    const int64_t n = (--sp)->I;
                    TValue ref = std::move(*--sp);
                    TValue& target = ref.Deref();
                    if (n < 0)
                        Fail(QStringLiteral("Longueur incorrecte : %1").arg(n));
                    // B non-zero means a string: resizing pads with spaces or cuts, so 'ab'
                    // becomes 'ab  ' at length 4 and 'a' at 1.
                    if (ins.B) {
                        if (n > kMaxString)
                            Fail(QStringLiteral("Mémoire insuffisante"), false);
                        QString s = target.ToQString();
                        s.resize(qsizetype(n), u' ');
                        target = TValue::Str(s);
                        break;
                    }
                    if (n > kMaxArray)
                        Fail(QStringLiteral("Mémoire insuffisante"), false);
                    // A length of 0 releases the array, leaving the empty value.
                    if (n == 0) {
                        target.Clear();
                        break;
                    }
                    TArrObj* o = target.ArrObj();
                    size_t old = o ? o->Items.size() : 0;
                    if (!o) {
                        target = TValue::Own(new TArrObj(size_t(n)));
                        old = 0;
                    } else if (o->Refs > 1) {
                        auto* copy = new TArrObj(size_t(n));
                        TValue keep = TValue::Own(copy);
                        for (size_t i = 0; i < std::min(old, size_t(n)); ++i)
                            copy->Items[i] = o->Items[i];
                        target = std::move(keep);
                    } else {
                        o->Resize(size_t(n));
                    }
                    // A >= 0 indexes the element type in StructTypes; only slots past the old size
                    // get default storage.
                    if (ins.A >= 0 && size_t(n) > old) {
                        TArrObj* now = target.ArrObj();
                        const TType* elem = prog_.StructTypes[size_t(ins.A)];
                        for (size_t i = old; i < size_t(n); ++i)
                            now->Items[i] = MakeDefault(elem);
                    }
                    break;
                }
                // Halt leaves both loops at once.
                case TOp::Halt: running = false; goto done;
                }
            }
        } catch (const TRunError& e) {
            // pc - 1 is the instruction that threw; errorLine_, set by EndFinally or a bare raise,
            // takes precedence over its line and is then reset.
            const int line = pc > 0 && pc <= codeSize ? prog_.Lines[size_t(pc - 1)] : 0;
            const int where = errorLine_ > 0 ? errorLine_ : line;
            errorLine_ = 0;
            // A non-catchable error, or one with no open handler, ends the run with the message
            // and line.
            if (!e.Catchable || handlers_.empty()) {
                error_ = QStringLiteral("%1 (ligne %2)").arg(e.Message).arg(where);
                errorLine_ = where;
                ok = false;
                running = false;
                break;
            }
            // Consumes the innermost handler: the stack is cleared down to its height at the try,
            // frames above its frame are dropped, and bp is restored.
            const THandler h = handlers_.back();
            handlers_.pop_back();
            while (sp > stack_ + h.Sp)
                (--sp)->Clear();
            frames_.resize(size_t(h.Frame) + 1);
            bp = stack_ + frames_.back().Base;
            finStack_.resize(size_t(h.Fin));
            handling_.resize(size_t(h.Exc));
            // For a finally block, the -1 marker and the queued exception make EndFinally raise it
            // again after the block; for an except block it becomes the current exception.
            if (h.Finally) {
                finStack_.push_back(-1);
                pending_.push_back({e.Message, where});
            } else {
                handling_.push_back({e.Message, where});
            }
            pc = h.Pc;
        } catch (const std::bad_alloc&) {
            error_ = QStringLiteral("Mémoire insuffisante");
            ok = false;
            running = false;
        }
    }
done:
    // A last line with no WriteLn is still delivered.
    if (!line_.isEmpty())
        Flush();
    // Empties every stack and table, so no strings or arrays stay held after the run.
    while (sp > stack_)
        (--sp)->Clear();
    globals_.clear();
    frames_.clear();
    handlers_.clear();
    finStack_.clear();
    pending_.clear();
    handling_.clear();
    return ok;
}

}  // namespace script
