#pragma once
// The compiled form of a macro: instructions of a stack machine, the line of
// each instruction, the constant pool, the routines and the bound host
// procedures.
#include "script/ScriptTypes.h"
#include "script/ScriptValue.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace script {

enum class TOp : int32_t {
    Nop,
    PushInt,      // A: value
    PushConst,    // A: pool index
    Pop,
    Dup,
    Swap,
    LoadLocal,    // A: slot
    StoreLocal,
    LoadGlobal,
    StoreGlobal,
    LoadOuter,    // A: slot, B: static-link hops
    StoreOuter,
    LoadVar,      // A: local slot holding a reference; pushes what it designates
    StoreVar,
    RefLocal,     // pushes a reference to a slot
    RefGlobal,
    RefOuter,
    RefElem,      // pops index, object; A: low bound
    LoadRef,      // pops reference
    StoreRef,     // pops value, reference
    GetElem,      // pops index, object; A: low bound
    SetElem,      // pops value, index, object; A: low bound
    GetField,     // pops object; A: field
    SetField,     // pops value, object; A: field
    Copy,         // deep copy of the record or static array on top; A: type index
    InitLocal,    // A: slot, B: type index (record or static array)
    InitGlobal,
    Narrow,       // A: bits, B: signed
    AddI, SubI, MulI, DivI, ModI, NegI, AndI, OrI, XorI, NotI, ShlI, ShrI,
    AddF, SubF, MulF, DivF, NegF,
    IntToReal,    // A: 0 top, 1 the value under the top
    EqI, NeI, LtI, LeI, GtI, GeI,
    EqF, NeF, LtF, LeF, GtF, GeF,
    EqS, NeS, LtS, LeS, GtS, GeS,
    NotB,
    Concat,
    CharToStr,    // A: 0 top, 1 the value under the top
    AppendLocal,  // pops string; A: slot
    AppendGlobal,
    AppendRef,    // pops string, reference
    StrGetChar,   // pops index, reference
    StrSetChar,   // pops char, index, reference
    SetBit,       // pops element, set
    SetRange,     // pops high, low, set
    SetDiff,
    InSet,        // pops set, element
    SubSet,       // pops b, a: a <= b
    Jmp,          // A: target
    JmpFalse,
    JmpTrue,
    JmpFalseKeep, // jumps keeping the False, else pops
    JmpTrueKeep,
    ForNextLocal, // A: counter slot, B: limit slot, C: target; step +1
    ForPrevLocal,
    ForNextGlobal,
    ForPrevGlobal,
    Call,         // A: routine, B: static-link hops
    Ret,
    Builtin,      // A: library index, B: argument count
    CallHost,     // A: host procedure, B: argument count
    TryExcept,    // A: handler
    TryFinally,   // A: finally block
    PopHandler,
    CallFinally,  // A: finally block
    EndFinally,
    EndExcept,
    Raise,        // pops message
    Reraise,
    ExcMessage,   // pushes the message of the exception being handled
    Write,        // pops value; A: kind, B: width, C: decimals (-1 none)
    WriteLn,
    SetLength,    // pops count, reference; A: element type or -1, B: 1 string
    Halt,
};

struct TIns {
    TOp Op = TOp::Nop;
    int32_t A = 0;
    int32_t B = 0;
    int32_t C = 0;
};

struct TRoutine {
    QString Name;
    int32_t Entry = 0;
    int32_t Params = 0;     // slots taken by the arguments
    int32_t Locals = 0;     // all slots: arguments, result, variables, temporaries
    int32_t ResultSlot = -1;
    int32_t Level = 1;      // nesting: 1 for routines of the program
    int32_t MaxStack = 0;   // deepest operand stack inside
};

// Argument and result conversions of host procedures.
enum class THostType : uint8_t { None, String, Integer, Cardinal, Int64, Real, Boolean, Char };

using THostCall = std::function<QVariant(const QVariantList& args)>;

struct THostRoutine {
    QString Name;
    std::vector<THostType> Params;
    THostType Result = THostType::None;
    THostCall Call;
};

// Kinds of values written by Write.
enum class TWriteKind : int32_t { Integer, Real, String, Char, Boolean };

// How Write and Format show a value of type `t`.
inline TWriteKind WriteKindOf(const TType* t)
{
    switch (t->Kind) {
    case TKind::Real: return TWriteKind::Real;
    case TKind::String:
    case TKind::Exception: return TWriteKind::String;
    case TKind::Char: return TWriteKind::Char;
    case TKind::Boolean: return TWriteKind::Boolean;
    default: return TWriteKind::Integer;
    }
}

struct TProgram {
    std::vector<TIns> Code;
    std::vector<int32_t> Lines;
    std::vector<TValue> Consts;
    std::vector<TRoutine> Routines;
    std::vector<THostRoutine> Host;
    std::vector<TType*> StructTypes;  // InitLocal/InitGlobal/SetLength type indexes
    std::shared_ptr<TTypeTable> Types;
    int32_t Globals = 0;
    int32_t MainEntry = 0;
    int32_t MainMaxStack = 0;
};

}  // namespace script
