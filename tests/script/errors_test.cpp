// Compile errors carry their line and column; run-time errors stop the
// program with a message naming the line, and never bring the process down.
#include "script_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A program that must fail to compile, with a text the first message must contain and its expected
// position; a column of 0 skips the column check.
struct TCompileCase {
    const char* name;
    const char* program;
    const char* message;  // contained in the first message
    int line;
    int column;
};

const TCompileCase kCompileCases[] = {
    {"Empty", "", "'begin' attendu au lieu de fin du texte", 1, 1},
    {"MissingSemicolon", "begin\n  WriteLn(1)\n  WriteLn(2);\nend.", "';' attendu au lieu de 'WriteLn'", 3, 3},
    {"UnknownIdentifier", "begin\n  x := 1;\nend.", "Identificateur non déclaré : 'x'", 2, 3},
    {"TypeMismatch", "var s: string;\nbegin\n  s := 5;\nend.", "Types incompatibles : 'string' et 'Integer'", 3, 8},
    {"BooleanCondition", "begin\n  if 1 then WriteLn(1);\nend.", "Expression booléenne attendue", 2, 6},
    {"ProcedureHasNoValue", "procedure P; begin end;\nvar i: Integer;\nbegin\n  i := P;\nend.",
     "La procédure 'P' ne renvoie pas de valeur", 4, 8},
    {"TooManyArguments", "procedure P(a: Integer); begin end;\nbegin\n  P(1, 2);\nend.", "Trop de paramètres pour 'P'", 3, 8},
    {"MissingArguments", "procedure P(a, b: Integer); begin end;\nbegin\n  P(1);\nend.", "Paramètres insuffisants pour 'P'", 3, 3},
    {"VarArgumentNeedsVariable", "procedure P(var a: Integer); begin end;\nbegin\n  P(1 + 2);\nend.", "Variable requise", 3, 5},
    {"Redeclared", "var a: Integer;\n    a: string;\nbegin end.", "Identificateur redéclaré : 'a'", 2, 5},
    {"BreakOutsideLoop", "begin\n  Break;\nend.", "Break hors d'une boucle", 2, 3},
    {"ConstantDivisionByZero", "const N = 1 div 0;\nbegin end.", "Division par zéro", 1, 17},
    {"UnterminatedString", "begin\n  WriteLn('abc);\nend.", "Chaîne non terminée", 2, 11},
    {"UnterminatedComment", "begin { never closed\nend.", "Commentaire non terminé", 1, 7},
    {"AssignToConstParameter", "procedure P(const a: Integer); begin\n  a := 1; end;\nbegin end.",
     "Impossible d'affecter une valeur à ce paramètre constant", 2, 3},
    {"UnknownField", "type TRec = record a: Integer; end;\nvar r: TRec;\nbegin\n  r.b := 1;\nend.", "Champ inconnu : 'b'", 4, 5},
    {"MissingFinalDot", "begin\nend", "'.' attendu au lieu de fin du texte", 2, 4},
    {"TooDeep", "begin WriteLn(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1"
                ")))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))); end.",
     "Imbrication trop profonde", 1, 0},
};

class CompileErrorTest : public ::testing::TestWithParam<TCompileCase> {};

TEST_P(CompileErrorTest, ReportsMessageWithItsPosition)
{
    const TCompileCase& c = GetParam();
    script::TScriptEngine engine;
    const TRunResult r = RunScript(engine, QString::fromUtf8(c.program));
    ASSERT_FALSE(r.Compiled);
    // At least one message is required before the first is read.
    ASSERT_FALSE(r.Messages.isEmpty());
    const QString first = r.Messages.first();
    // The first message leads with "[Erreur] (" and the line, then must contain the expected text;
    // ErrorLine and ErrorColumn report the same position.
    EXPECT_TRUE(first.startsWith(QStringLiteral("[Erreur] (%1:").arg(c.line))) << first.toStdString();
    EXPECT_TRUE(first.contains(QString::fromUtf8(c.message))) << first.toStdString();
    EXPECT_EQ(engine.ErrorLine(), c.line);
    if (c.column > 0) {
        EXPECT_EQ(engine.ErrorColumn(), c.column) << first.toStdString();
    }
    // Execute after a failed compile must refuse to run.
    EXPECT_FALSE(engine.Execute());
}

INSTANTIATE_TEST_SUITE_P(Messages, CompileErrorTest, ::testing::ValuesIn(kCompileCases),
                         [](const ::testing::TestParamInfo<TCompileCase>& info) { return std::string(info.param.name); });

// A program that compiles but fails at run time, with the text the error must start with and the
// line it must name.
struct TRunCase {
    const char* name;
    const char* program;
    const char* message;
    int line;
};

// Runaway memory, from a huge SetLength, doubling strings or many large arrays, must stop with
// "Mémoire insuffisante", and endless recursion with "Débordement de pile". Each is a run error on
// its line, not a crash. Index errors give the index and length, e.g. i = 4 on array[1..3] gives
// "4 (taille 3)".
const TRunCase kRunCases[] = {
    {"IntegerDivisionByZero", "var a, b: Integer;\nbegin\n  a := 1; b := 0;\n  a := a div b;\nend.", "Division par zéro", 4},
    {"RealDivisionByZero", "var a: Double; z: Integer;\nbegin\n  a := 1 / z;\nend.", "Division par zéro", 3},
    {"StaticIndexOutOfRange", "var a: array[1..3] of Integer; i: Integer;\nbegin\n  i := 4;\n  a[i] := 1;\nend.",
     "Indice hors limites : 4 (taille 3)", 4},
    {"NilDynamicArray", "var a: array of Integer;\nbegin\n  WriteLn(a[0]);\nend.", "Indice hors limites : 0 (taille 0)", 3},
    {"StringIndex", "var s: string;\nbegin\n  s := 'ab';\n  s[3] := 'c';\nend.", "Indice hors limites : 3 (taille 2)", 4},
    {"BadInteger", "begin\n  WriteLn(StrToInt('douze'));\nend.", "'douze' n'est pas une valeur entière correcte", 2},
    {"UncaughtRaise", "begin\n  raise Exception.Create('stop here');\nend.", "stop here", 2},
    {"StackOverflow", "procedure Down(n: Integer);\nbegin\n  Down(n + 1);\nend;\nbegin\n  Down(0);\nend.",
     "Débordement de pile", 3},
    {"RunawaySetLength", "var a: array of Integer;\nbegin\n  SetLength(a, 2000000000);\nend.", "Mémoire insuffisante", 3},
    {"RunawayStringGrowth", "var s: string;\nbegin\n  s := 'x';\n  while True do s := s + s;\nend.", "Mémoire insuffisante", 4},
    {"ManyArraysBeyondTheBudget",
     "var a: array of array of Integer; i: Integer;\nbegin\n  SetLength(a, 1000);\n  for i := 0 to 999 do\n    SetLength(a[i], 10000000);\nend.",
     "Mémoire insuffisante", 5},
    {"SetElementOutOfRange", "var s: set of 0..63; i: Integer;\nbegin\n  i := 64;\n  s := [i];\nend.",
     "Élément d'ensemble hors limites : 64", 4},
    {"RoundOfInfinity", "var d: Double;\nbegin\n  d := 1e308 * 10;\n  WriteLn(Round(d));\nend.",
     "Opération en virgule flottante incorrecte", 4},
};

class RunErrorTest : public ::testing::TestWithParam<TRunCase> {};

TEST_P(RunErrorTest, StopsWithMessageAndLine)
{
    const TRunCase& c = GetParam();
    script::TScriptEngine engine;
    const TRunResult r = RunScript(engine, QString::fromUtf8(c.program));
    // Compilation must succeed, so any failure seen below is a run-time one; compile messages are
    // shown otherwise.
    ASSERT_TRUE(r.Compiled) << r.Messages.join(u'\n').toStdString();
    EXPECT_FALSE(r.Ran);
    // The error text starts with the message and ends with "(ligne N)"; RunErrorLine reports the
    // same N.
    EXPECT_TRUE(r.Error.startsWith(QString::fromUtf8(c.message))) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.endsWith(QStringLiteral("(ligne %1)").arg(c.line))) << r.Error.toStdString();
    EXPECT_EQ(engine.RunErrorLine(), c.line);
    // The engine stays usable.
    EXPECT_TRUE(RunScript(engine, QStringLiteral("begin WriteLn(1) end.")).Ran);
}

INSTANTIATE_TEST_SUITE_P(Messages, RunErrorTest, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<TRunCase>& info) { return std::string(info.param.name); });

// Errors the script catches leave Ran true. The handler's E.Message holds the same text an
// uncaught error would start with, and an except without "on" catches StrToInt's failure on 'b'.
TEST(RunErrors, CaughtErrorsLeaveTheRunSuccessful)
{
    const TRunResult r = RunScript(QStringLiteral(
        "var a: array of Integer; s: string;\n"
        "begin\n"
        "  try a[5] := 1; except on E: Exception do WriteLn(E.Message); end;\n"
        "  try s := Copy('abc', 2, 1); WriteLn(StrToInt(s)); except WriteLn('bad number'); end;\n"
        "end."));
    ASSERT_TRUE(r.Ran) << r.Error.toStdString();
    EXPECT_EQ(r.Output, (QStringList{QStringLiteral("Indice hors limites : 5 (taille 0)"), QStringLiteral("bad number")}));
}

TEST(RunErrors, AbortStopsAnEndlessLoopAndIsNotCaught)
{
    script::TScriptEngine engine;
    ASSERT_TRUE(engine.Compile(QStringLiteral(
        "var n: Int64;\nbegin\n  try\n    while True do Inc(n);\n  except\n    WriteLn('caught');\n  end;\nend.")));
    // done is atomic because the runner thread writes it while this thread polls; ran starts true,
    // so a false result proves Execute returned false.
    std::atomic<bool> done{false};
    bool ran = true;
    std::thread runner([&] {
        ran = engine.Execute();
        done = true;
    });
    // Abort is sent only once the engine reports running, or the run has already ended, so it
    // reaches the loop rather than a run not yet started.
    while (!engine.Running() && !done)
        std::this_thread::yield();
    engine.Abort();
    runner.join();
    EXPECT_FALSE(ran);
    // The script's own try/except does not catch the abort; the run ends with an interruption
    // error instead.
    EXPECT_TRUE(engine.RunError().startsWith(QStringLiteral("Exécution interrompue"))) << engine.RunError().toStdString();
}

}  // namespace
