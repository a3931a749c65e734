#pragma once
// The virtual machine: runs a compiled program on an operand stack with one
// frame per routine call. Run-time errors unwind to the innermost try block
// or stop the run with a message naming the line.
#include "script/ScriptBytecode.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace script {

class TVirtualMachine {
public:
    explicit TVirtualMachine(const TProgram& program);
    ~TVirtualMachine();
    TVirtualMachine(const TVirtualMachine&) = delete;
    TVirtualMachine& operator=(const TVirtualMachine&) = delete;

    // Receives each line written by WriteLn.
    std::function<void(const QString&)> OnWriteLn;
    // Checked at every loop turn and routine call; set, it stops the run.
    const std::atomic<bool>* AbortFlag = nullptr;
    // Most loop turns and calls a run may make; 0 for no limit.
    int64_t StepLimit = 0;

    // Runs the main program once; false with Error() on a run-time error.
    bool Run();
    QString Error() const { return error_; }
    int ErrorLine() const { return errorLine_; }

    static constexpr int kMaxFrames = 100000;
    static constexpr int kStackSlots = 1 << 20;

private:
    struct TFrame {
        int32_t RetPc;
        int32_t Base;
        int32_t Routine;
        int32_t Link;
        int32_t Fin;
        int32_t Exc;
    };
    struct THandler {
        int32_t Frame;
        int32_t Sp;
        int32_t Pc;
        int32_t Fin;
        int32_t Exc;
        bool Finally;
    };
    struct TException {
        QString Message;
        int Line;
    };

    TValue MakeDefault(const TType* type);
    TValue DeepCopy(const TValue& v, const TType* type);
    void Append(TValue& target, TValue text);
    int FrameAt(int from, int hops) const;
    void Flush();

    const TProgram& prog_;
    TValue* stack_ = nullptr;
    std::vector<TValue> globals_;
    std::vector<TFrame> frames_;
    std::vector<THandler> handlers_;
    std::vector<int32_t> finStack_;
    std::vector<TException> pending_;   // exceptions crossing finally blocks
    std::vector<TException> handling_;  // exceptions being handled
    QString line_;
    int64_t written_ = 0;
    QString error_;
    int errorLine_ = 0;
};

}  // namespace script
