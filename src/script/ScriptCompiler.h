/*
 * Holds the state of a compiler that reads a token vector by position, keeps a stack of name
 * scopes and appends instructions to the program it was given, tracking operand stack depth for
 * the routine being emitted. Host declarations are made before Compile, so program text can look
 * up the names they add. Expressions yield operands that are either already on the stack or held
 * as constants, which lets folding happen before any code is emitted. Variable references pass
 * through designators that record where a value lives until Load, Store or MakeRef emits code for
 * them.
 */
#pragma once
// One-pass compiler from program text to bytecode: declarations, statements
// and expressions are checked and translated as they are read; constant
// expressions are folded.
#include "script/ScriptBytecode.h"
#include "script/ScriptLexer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace script {

// One diagnostic: Line and Col locate it in the source and Text holds the message.
struct TCompileMessage {
    int Line = 0;
    int Col = 0;
    QString Text;
};

class TCompiler {
public:
    // Only a reference to program is kept, so the program must outlive the compiler; emitted code
    // and the type table used through types_ belong to it.
    explicit TCompiler(TProgram& program);

    // Declarations given by the host before the program; false and `error`
    // when the text is not understood.
    bool DeclareType(const QString& name, const QString& definition, QString& error);
    bool DeclareConstant(const QString& name, int64_t value, const QString& typeName, QString& error);
    // Host symbols keep a list of Overloads, so one name can carry several host declarations.
    bool DeclareHost(const QString& declaration, THostCall call, QString& error);

    // Compiles the program; false with the first error in Messages().
    bool Compile(const QString& source);
    const QList<TCompileMessage>& Messages() const { return messages_; }

private:
    struct TError {};  // thrown after the message was recorded

    // The kind decides which of the TSymbol fields below are meaningful.
    enum class TSymKind { Var, Const, Type, Routine, Host, Builtin };
    enum class TMode { Value, Const, Var };
    struct TParam {
        QString Name;
        TType* Type;
        TMode Mode;
    };
    struct TSignature {
        std::vector<TParam> Params;
        TType* Result = nullptr;  // null for a procedure
    };
    // One record serves every symbol kind; fields for other kinds keep their defaults.
    struct TSymbol {
        TSymKind Kind = TSymKind::Var;
        TType* Type = nullptr;
        // Var
        int Level = 0;          // 0: a global
        // Together with Level this locates the variable; with ByRef set the slot holds a reference
        // rather than the value itself.
        int Slot = 0;
        bool ByRef = false;
        bool ReadOnly = false;
        // Const
        int64_t Int = 0;
        double Real = 0;
        QString Str;
        // Routine: index in routines and signatures; Host: the overloads
        int Index = -1;
        std::vector<int> Overloads;
    };
    struct TScope {
        QHash<QString, TSymbol> Symbols;
    };
    // An expression's value: either emitted (on the stack) or a constant.
    struct TOperand {
        TType* Type = nullptr;
        // When set, the value sits in Int, Real or Str according to Type and nothing has been
        // emitted; otherwise the value is on the operand stack.
        bool IsConst = false;
        int64_t Int = 0;
        double Real = 0;
        QString Str;
    };
    // A variable reference being read: where its value is or will be.
    enum class TDesKind { Local, Global, Outer, VarLocal, RefOnStack, Stack, Elem, Field, StrChar, Const };
    struct TDesignator {
        TDesKind Kind = TDesKind::Stack;
        TType* Type = nullptr;
        int Slot = 0;
        int Hops = 0;
        int Low = 0;
        bool ReadOnly = false;
        TOperand Value;  // Const
        bool IsRoutineResult = false;
    };
    // An enclosing loop or try construct; Breaks, Continues and FinallyCalls hold positions of
    // jump instructions whose targets are filled in by PatchAll once known.
    struct TBlock {
        enum Kind { Loop, TryExcept, TryFinally, Handler } BlockKind;
        std::vector<int> Breaks;
        std::vector<int> Continues;
        std::vector<int> FinallyCalls;
    };
    // Emission state for one routine; AdjustDepth changes Depth as instructions push and pop, and
    // MaxDepth keeps the highest depth reached.
    struct TRoutineCtx {
        int Routine = -1;   // -1: the main program
        int Level = 0;
        int Depth = 0;      // operand stack depth while emitting
        int MaxDepth = 0;
        std::vector<TBlock> Blocks;
    };
    // One entry per enclosing with statement, kept in withs_, naming the record type and where its
    // value is stored.
    struct TWith {
        TType* Record;
        int Slot;
        bool Global;
        int Level;
    };

    // Tokens
    const TToken& Tok() const { return tokens_[pos_]; }
    const TToken& Peek(int k = 1) const;
    bool Is(TTok kind) const { return Tok().Kind == kind; }
    bool Accept(TTok kind);
    void Expect(TTok kind);
    QString ExpectIdent();
    // Neither returns: the message is recorded and the call unwinds, which is why Compile stops at
    // the first error.
    [[noreturn]] void Fail(const QString& text);
    [[noreturn]] void FailAt(const TToken& at, const QString& text);
    // Raises nesting_; each call must be paired with Unnest, which lowers it again.
    void Nest();
    void Unnest() { --nesting_; }

    // Emission
    int Emit(TOp op, int a = 0, int b = 0, int c = 0);
    // Lets the caller state the stack effect of the instruction, for operations whose effect is
    // not fixed by the opcode.
    int EmitWithEffect(TOp op, int effect, int a = 0, int b = 0, int c = 0);
    // Index the next instruction will get; saved as a jump target or as the site to Patch later.
    int Here() const { return int(prog_.Code.size()); }
    // Overwrites operand A of the instruction at `at`, so a jump emitted before its target was
    // known can be pointed at it; for example, a forward jump emitted at 10 is patched to 25 once
    // Here() reaches 25.
    void Patch(int at, int target) { prog_.Code[size_t(at)].A = target; }
    void PatchAll(const std::vector<int>& sites, int target);
    void AdjustDepth(int delta);
    int AddConst(TValue value);
    void PushOperand(TOperand& x);
    int NewTemp();
    void LoadTemp(int slot);
    void StoreTemp(int slot);
    int StructIndex(TType* type);

    // Scopes
    void PushScope() { scopes_.emplace_back(); }
    void PopScope() { scopes_.pop_back(); }
    void Define(const QString& name, const TSymbol& symbol, const TToken& at);
    const TSymbol* Lookup(const QString& name) const;
    TType* FindType(const QString& name) const;
    void DeclareBuiltinNames();

    // Declarations
    void Block(bool isMain, std::vector<std::pair<int, TType*>> inits);
    void ConstSection();
    void TypeSection();
    void VarSection(bool isMain);
    void RoutineDeclaration(bool isFunction);
    TType* TypeSpec();
    TType* ArrayType();
    TType* RecordType();
    int64_t OrdinalConstant(TType** type);
    TSignature ParameterList();
    void ParamGroup(TSignature& sig);
    TType* ParamType();
    void AllocateVar(const QString& name, TType* type, const TToken& at, bool isMain);
    void InitStructured(int slot, TType* type, bool global);

    // Statements
    void Statement();
    void CompoundStatement();
    void StatementList(TTok end1, TTok end2 = TTok::Eof);
    void IfStatement();
    void BooleanCondition();
    void EndLoop(int continueAt);
    void WhileStatement();
    void RepeatStatement();
    void ForStatement();
    void CaseStatement();
    void WithStatement();
    void TryStatement();
    void RaiseStatement();
    void AssignOrCall();
    void Assign(TDesignator& target);
    bool TryAppend(TDesignator& target);
    void LeaveBlocks(size_t keep);
    void BreakOrContinue(bool isBreak);
    void ExitStatement();

    // Expressions
    TOperand Expression();
    TOperand SimpleExpression();
    // The last argument is the member function that parses the right-hand operand.
    TOperand ShortCircuit(const TOperand& left, const TToken& at, bool decisive, TOperand (TCompiler::*operand)());
    TOperand Term();
    TOperand Factor();
    TOperand Binary(TTok op, TOperand left, TOperand right, bool leftEmittedFirst);
    TOperand Fold(TTok op, const TOperand& left, const TOperand& right);
    TOperand InSetConstructor(TOperand left);
    TOperand SetConstructor();
    TOperand ConstExpression();
    void Convert(TOperand& x, TType* target, const TToken& at, const char* what = nullptr);
    bool Assignable(TType* from, TType* to) const;
    TType* ArithType(TType* a, TType* b) const;
    QString Mismatch(TType* a, TType* b) const;
    void RequireBoolean(TOperand& x, const TToken& at);
    void RequireInteger(TOperand& x, const TToken& at);

    // Designators and calls
    TDesignator Designator(bool allowProcedure, bool* wasCall = nullptr);
    TDesignator VariableDesignator(const TSymbol& sym);
    void Selectors(TDesignator& d);
    void Materialize(TDesignator& d);
    TOperand Load(TDesignator& d);
    void Store(TDesignator& d);
    void MakeRef(TDesignator& d, const TToken& at);
    void CheckWritable(const TDesignator& d, const TToken& at);
    TDesignator CallRoutine(const TSymbol& sym, const TToken& at, bool wantResult);
    TDesignator CallHost(const TSymbol& sym, const TToken& at, bool wantResult);
    int ArgumentCount() const;
    static bool IsBuiltinName(const QString& name);
    void Arguments(const std::vector<TParam>& params, const TToken& at, const QString& name);
    TDesignator CallBuiltin(const QString& name, const TToken& at, bool wantResult);
    TDesignator CallLibRoutine(int index, const TToken& at, bool wantResult);
    TDesignator TypeCast(TType* type, const TToken& at);
    TDesignator ResultOf(TType* type);
    void WriteCall(bool newline);
    void IncDec(bool inc, const TToken& at);
    TDesignator LengthOrBound(const QString& name, const TToken& at);
    void SetLengthCall(const TToken& at);
    TDesignator FormatCall(const TToken& at);
    void DeleteInsert(bool insert, const TToken& at);
    void IncludeExclude(bool include, const TToken& at);
    TDesignator ArgLValue(const TToken& at);

    THostType HostTypeOf(TType* type, bool forResult) const;

    TProgram& prog_;
    TTypeTable& types_;
    std::vector<TToken> tokens_;
    // Tok reads tokens_[pos_] without a bounds check, so pos_ must stay within tokens_.
    size_t pos_ = 0;
    int nesting_ = 0;
    // Appended to as errors are found; Messages returns it unchanged.
    QList<TCompileMessage> messages_;
    // Back is the innermost scope; PushScope and PopScope must stay balanced around each nested
    // block.
    std::vector<TScope> scopes_;
    std::vector<TSignature> signatures_;
    std::vector<bool> defined_;
    TRoutineCtx ctx_;
    std::vector<TWith> withs_;
    int currentLine_ = 0;
    QHash<int, int> hostOfSignature_;
    QHash<int, int> routineOfSignature_;
    // Non-owning pointer to an initialisation list of slot and type pairs; null when no list is
    // active.
    std::vector<std::pair<int, TType*>>* pendingInits_ = nullptr;
    struct TConstInit {
        int Slot;
        TType* Type;
        TOperand Value;
        TToken At;
    };
    // Typed constants waiting to be stored in their slots; At keeps the token so a later error can
    // point at the declaration.
    std::vector<TConstInit> pendingConstInits_;
    // Routines being compiled: signature index and level.
    std::vector<std::pair<int, int>> active_;
};

}  // namespace script
