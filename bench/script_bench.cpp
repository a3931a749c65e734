// The macro engine against CPython 3 on the same programs, measured in the
// same run: a loop of integer additions through a function call, a loop
// building a string, and the compilation of a long macro.
#include "script/ScriptEngine.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Loop lengths placed into the programs' %1 by QString::arg.
constexpr int kCalls = 10000000;
constexpr int kPieces = 1000000;

// The printed sum is n(n + 3)/2. For n = 10 that is 65; for 10,000,000 it is 50,000,015,000,000,
// which fits in Int64.
const char* const kCallLoopPascal =
    "function Next(x: Int64): Int64;\n"
    "begin\n"
    "  Result := x + 1;\n"
    "end;\n"
    "var i: Integer; s: Int64;\n"
    "begin\n"
    "  s := 0;\n"
    "  for i := 1 to %1 do\n"
    "    s := s + Next(i);\n"
    "  WriteLn(s);\n"
    "end.";

// Only main() is timed with perf_counter. The elapsed seconds are printed first and the result
// second, the two lines RunPython reads.
const char* const kCallLoopPython =
    "import time\n"
    "def next_(x):\n"
    "    return x + 1\n"
    "def main():\n"
    "    s = 0\n"
    "    for i in range(1, %1 + 1):\n"
    "        s = s + next_(i)\n"
    "    return s\n"
    "t = time.perf_counter()\n"
    "r = main()\n"
    "print(time.perf_counter() - t)\n"
    "print(r)\n";

const char* const kStringPascal =
    "var i: Integer; s: string;\n"
    "begin\n"
    "  s := '';\n"
    "  for i := 1 to %1 do\n"
    "    s := s + IntToStr(i) + ',';\n"
    "  WriteLn(Length(s));\n"
    "end.";

const char* const kStringPython =
    "import time\n"
    "def main():\n"
    "    s = ''\n"
    "    for i in range(1, %1 + 1):\n"
    "        s += str(i) + ','\n"
    "    return len(s)\n"
    "t = time.perf_counter()\n"
    "r = main()\n"
    "print(time.perf_counter() - t)\n"
    "print(r)\n";

// Runs the macro once per iteration; the checked output is its WriteLn line.
void RunPascal(benchmark::State& state, const char* text, int count)
{
    // The macro is compiled once, outside the loop, so each timed iteration covers only Execute. A
    // failed compile skips the run with the compiler's messages.
    script::TScriptEngine engine;
    QString out;
    engine.OnWriteLn = [&out](const QString& line) { out = line; };
    if (!engine.Compile(QString::fromLatin1(text).arg(count))) {
        state.SkipWithError(engine.Messages().join(u'\n').toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        // Each iteration is timed by hand, since these runs are registered with UseManualTime.
        const auto start = std::chrono::steady_clock::now();
        if (!engine.Execute()) {
            state.SkipWithError(engine.RunError().toStdString().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The label is the last line the macro wrote, for comparison with the Python label.
    state.SetLabel(out.toStdString());
}

// Runs python3 once per iteration; the time is the one the program measured
// around its loop (the interpreter's start is left out).
void RunPython(benchmark::State& state, const char* text, int count)
{
    for (auto _ : state) {
        QProcess p;
        // A new interpreter is started on each iteration, but its start-up is not counted, because
        // the time comes from the program's own output.
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(text).arg(count)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("python3 did not run");
            return;
        }
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2) {
            state.SkipWithError("python3 printed nothing");
            return;
        }
        // perf_counter differences are already in seconds, the unit SetIterationTime expects.
        state.SetIterationTime(lines.at(0).toDouble());
        state.SetLabel(lines.at(1).toStdString());
    }
}

void BM_CallLoop_Script(benchmark::State& state) { RunPascal(state, kCallLoopPascal, kCalls); }
void BM_CallLoop_Python3(benchmark::State& state) { RunPython(state, kCallLoopPython, kCalls); }
void BM_StringBuilding_Script(benchmark::State& state) { RunPascal(state, kStringPascal, kPieces); }
void BM_StringBuilding_Python3(benchmark::State& state) { RunPython(state, kStringPython, kPieces); }

// A macro of 10 000 lines: routines, declarations, loops and calls.
QString LongMacro()
{
    QString text;
    int lines = 0;
    int routine = 0;
    // Each routine adds 14 lines, and blocks are added until `lines` reaches 9900: 708 blocks give
    // 9912 lines.
    while (lines < 9900) {
        text += QStringLiteral(
                    "function F%1(a: Integer; const s: string): string;\n"
                    "var i, t: Integer; r: string;\n"
                    "begin\n"
                    "  t := 0;\n"
                    "  for i := 1 to a do\n"
                    "  begin\n"
                    "    if (i mod 3 = 0) and (t < 100) then\n"
                    "      t := t + i * 2 - 1\n"
                    "    else\n"
                    "      t := t - 1;\n"
                    "    case t mod 4 of 0: r := r + 'a'; 1, 2: r := r + s; else r := r + IntToStr(t); end;\n"
                    "  end;\n"
                    "  Result := Copy(r, 1, 10) + Format('%d', [t]);\n"
                    "end;\n")
                    .arg(routine++);
        lines += 14;
    }
    text += QStringLiteral("var x: string;\nbegin\n");
    // Calls are added until `lines` reaches 10000, so 88 of them. Each call passes `x` on to the
    // next routine with a first argument of i mod 7.
    for (int i = 0; i < routine && lines < 10000; ++i, ++lines)
        text += QStringLiteral("  x := F%1(%2, x);\n").arg(i).arg(i % 7);
    text += QStringLiteral("end.\n");
    return text;
}

// Compiles the same text again and again with one engine. Only the compile is timed, by the
// library's own clock.
void BM_Compile10000Lines(benchmark::State& state)
{
    const QString text = LongMacro();
    script::TScriptEngine engine;
    for (auto _ : state) {
        if (!engine.Compile(text)) {
            state.SkipWithError(engine.Messages().join(u'\n').toStdString().c_str());
            return;
        }
    }
    // Counts the newline characters, including the three lines the counter in LongMacro leaves
    // out, so the label shows 10003 lines.
    state.SetLabel(std::to_string(text.count(u'\n')) + " lines");
}

}  // namespace

// Three iterations each, with hand-set times in milliseconds. The compile run below lets the
// library choose its iteration count.
BENCHMARK(BM_CallLoop_Script)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CallLoop_Python3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StringBuilding_Script)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StringBuilding_Python3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compile10000Lines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
