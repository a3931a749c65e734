// The language, one small program per feature: what it writes with WriteLn.
#include "script_support.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// One feature program and the lines it writes; Write without WriteLn continues the same line, so
// WriteLnPieces gives "x2" as its second line.
struct TCase {
    const char* name;
    // Compiled from UTF-8, since several programs use accented literals.
    const char* program;
    const char* output;  // lines joined with '|'
};

// Booleans print TRUE/FALSE. div and mod truncate toward zero: -7 div 2 = -3, -7 mod 2 = -1.
// Fixed-size integers wrap: Byte 255 + 1 = 0, Word 65535 + 2 = 1, Cardinal 0 − 1 = 4294967295.
// Round goes to even: Conversions gives -42, 17, 5, 65, B, 2, 4, -2 as "-4217565B24-2". Strings
// are 1-based and count characters, so 'été' has length 3. Records and static arrays copy by
// value; dynamic arrays share.
const TCase kCases[] = {
    {"EmptyBlock", "begin end.", ""},
    {"WriteLnPieces", "begin WriteLn('a', 1, 'b', True); Write('x'); Write(2); WriteLn; end.", "a1bTRUE|x2"},
    {"IntegerArithmetic", "begin WriteLn(7 div 2, ' ', 7 mod 2, ' ', -7 div 2, ' ', -7 mod 2, ' ', 2 + 3 * 4, ' ', (2 + 3) * 4); end.",
     "3 1 -3 -1 14 20"},
    {"RealDivisionAndPromotion", "var d: Double; begin d := 2/24+15/1440; WriteLn(d:0:6); d := 1; WriteLn(d / 4:0:2); end.",
     "0.093750|0.25"},
    {"BitOperators", "begin WriteLn(6 and 3, ' ', 6 or 3, ' ', 6 xor 3, ' ', 1 shl 10, ' ', 1024 shr 3, ' ', not 0); end.",
     "2 7 5 1024 128 -1"},
    {"Precedence", "begin WriteLn(1 + 2 * 3 - 4 div 2); WriteLn(not False and False); WriteLn(2 * -3); end.",
     "5|FALSE|-6"},
    {"Comparisons", "begin WriteLn(1 < 2, ' ', 'abc' < 'abd', ' ', 'b' > 'abc', ' ', 2.5 >= 2, ' ', 'x' = 'x'); end.",
     "TRUE TRUE TRUE TRUE TRUE"},
    {"IntegerTypesWrap", "var b: Byte; w: Word; i: Integer; s: SmallInt; c: Cardinal; begin b := 255; Inc(b); w := 65535; Inc(w, 2); "
                         "i := MaxInt; Inc(i); s := -32768; Dec(s); c := 0; Dec(c); WriteLn(b, ' ', w, ' ', i, ' ', s, ' ', c); end.",
     "0 1 -2147483648 32767 4294967295"},
    {"Int64Range", "var x: Int64; begin x := 3000000000 * 3; WriteLn(x); end.", "9000000000"},
    {"StringsAreUnicodeAndOneBased",
     "var s: string; begin s := 'été'; WriteLn(Length(s), ' ', s[1], s[3]); s[2] := 'X'; WriteLn(s); WriteLn(s + '!' + #65#66); end.",
     "3 éé|éXé|éXé!AB"},
    {"StringFunctions",
     "begin WriteLn(Copy('abcdef', 2, 3), '|', Pos('cd', 'abcdef'), '|', UpperCase('aé'), '|', LowerCase('AB'), '|', Trim('  x  '), '|'); end.",
     "bcd|3|AÉ|ab|x|"},
    {"DeleteInsert", "var s: string; begin s := 'abcdef'; Delete(s, 2, 3); WriteLn(s); Insert('XY', s, 2); WriteLn(s); end.",
     "aef|aXYef"},
    {"Conversions", "begin WriteLn(IntToStr(-42), StrToInt(' 17 '), StrToIntDef('x', 5), Ord('A'), Chr(66), Round(2.5), Round(3.5), Trunc(-2.7)); end.",
     "-4217565B24-2"},
    {"FloatToStr", "begin WriteLn(FloatToStr(1.5)); WriteLn(FloatToStr(1/3)); WriteLn(FloatToStr(100)); WriteLn(FloatToStr(1e20)); end.",
     "1.5|0.333333333333333|100|1E20"},
    {"Format", "begin WriteLn(Format('%d-%s-%.2d-%5.1f-%-3s|%x%%', [42, 'ab', 7, 3.14159, 'z', 255])); end.",
     "42-ab-07-  3.1-z  |FF%"},
    {"IfElse", "var i: Integer; begin for i := 1 to 3 do if i = 2 then WriteLn('two') else WriteLn(i); end.",
     "1|two|3"},
    {"DanglingElse", "begin if True then if False then WriteLn('a') else WriteLn('b'); end.", "b"},
    {"CaseOrdinalAndRanges",
     "var i: Integer; begin for i := 0 to 6 do case i of 0: WriteLn('zero'); 1, 2: WriteLn('small'); 3..4: WriteLn('mid'); else WriteLn('big'); end; end.",
     "zero|small|small|mid|mid|big|big"},
    {"CaseOnStringsAndChars",
     "var s: string; c: Char; begin s := 'b'; c := 'y'; case c of 'a'..'m': WriteLn('low'); 'n'..'z': WriteLn('high'); end; "
     "case s of 'a': WriteLn(1); 'b': WriteLn(2); end; end.",
     "high|2"},
    {"ForToDownto", "var i: Integer; s: string; begin for i := 3 downto 1 do s := s + IntToStr(i); for i := 5 to 4 do s := s + 'x'; WriteLn(s); end.",
     "321"},
    {"WhileRepeat", "var i, n: Integer; begin i := 0; while i < 5 do i := i + 2; n := 0; repeat Inc(n) until n >= 3; WriteLn(i, ' ', n); end.",
     "6 3"},
    {"BreakContinue",
     "var i: Integer; s: string; begin for i := 1 to 10 do begin if i mod 2 = 0 then Continue; if i > 7 then Break; s := s + IntToStr(i); end; WriteLn(s); end.",
     "1357"},
    {"ProceduresWithValueVarConst",
     "procedure Twice(var x: Integer; const by: Integer); begin x := x * by; end;\n"
     "procedure Keep(x: Integer); begin x := 0; end;\n"
     "var a: Integer; begin a := 5; Twice(a, 3); Keep(a); WriteLn(a); end.",
     "15"},
    {"FunctionResultAndName",
     "function Sq(x: Integer): Integer; begin Sq := x * x; end;\n"
     "function Cube(x: Integer): Integer; begin Result := x * Sq(x); end;\n"
     "begin WriteLn(Sq(4), ' ', Cube(3)); end.",
     "16 27"},
    {"RecursionAndExit",
     "function Fact(n: Integer): Int64; begin if n <= 1 then begin Result := 1; Exit; end; Result := n * Fact(n - 1); end;\n"
     "function Fib(n: Integer): Integer; begin if n < 2 then Exit(n); Result := Fib(n - 1) + Fib(n - 2); end;\n"
     "begin WriteLn(Fact(20)); WriteLn(Fib(20)); end.",
     "2432902008176640000|6765"},
    {"NestedRoutinesSeeOuterLocals",
     "procedure Outer; var total: Integer; procedure Add(n: Integer); begin total := total + n; end;\n"
     "begin total := 1; Add(2); Add(3); WriteLn(total); end;\n"
     "begin Outer; end.",
     "6"},
    {"ForwardDeclaration",
     "function IsOdd(n: Integer): Boolean; forward;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); end;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); end;\n"
     "begin WriteLn(IsEven(10), IsOdd(7)); end.",
     "TRUETRUE"},
    {"ConstSection", "const N = 10; Half = N div 2; Name = 'ab' + 'c'; R = 1.5 * 2; begin WriteLn(N, Half, Name, R:0:1); end.",
     "105abc3.0"},
    {"Enumerations",
     "type TDay = (Mon, Tue, Wed); var d: TDay; begin d := Tue; WriteLn(Ord(d), ' ', d > Mon, ' ', Ord(High(TDay))); "
     "for d := Mon to Wed do Write(Ord(d)); WriteLn; d := Succ(Mon); if d = Tue then WriteLn('tue'); end.",
     "1 TRUE 2|012|tue"},
    {"Records",
     "type TPt = record x, y: Integer; end; var a, b: TPt; begin a.x := 1; a.y := 2; b := a; b.x := 9; WriteLn(a.x, a.y, b.x, b.y); end.",
     "1292"},
    {"WithRecord",
     "type TPt = record x, y: Integer; name: string; end; var p: TPt; begin with p do begin x := 3; y := x + 1; name := 'pt'; end; "
     "WriteLn(p.name, p.x, p.y); end.",
     "pt34"},
    {"StaticArrays",
     "var a: array[0..7] of Byte; m: array[1..2, 1..3] of Integer; i, j: Integer; begin for i := 0 to 7 do a[i] := i * 40; "
     "for i := 1 to 2 do for j := 1 to 3 do m[i, j] := i * 10 + j; WriteLn(a[7], ' ', m[2][3], ' ', Length(a), ' ', Low(m), High(m)); end.",
     "24 23 8 12"},
    {"DynamicArrays",
     "var a: array of Integer; i: Integer; begin SetLength(a, 4); for i := 0 to High(a) do a[i] := i * i; SetLength(a, 6); "
     "WriteLn(Length(a), ' ', a[3], ' ', a[5], ' ', Low(a)); SetLength(a, 0); WriteLn(Length(a)); end.",
     "6 9 0 0|0"},
    {"DynamicArraysShareOnAssignment",
     "var a, b: array of Integer; begin SetLength(a, 1); b := a; b[0] := 7; WriteLn(a[0]); end.",
     "7"},
    {"ArrayOfRecords",
     "type TItem = record n: string; v: Integer; end; var items: array of TItem; i: Integer; begin SetLength(items, 3); "
     "for i := 0 to 2 do begin items[i].n := Chr(65 + i); items[i].v := i; end; for i := 0 to 2 do Write(items[i].n, items[i].v); WriteLn; end.",
     "A0B1C2"},
    {"RecordWithStaticArray",
     "type TGUID = record D1: LongWord; D4: array[0..7] of Byte; end; var g, h: TGUID; begin g.D4[7] := 200; h := g; h.D4[7] := 1; "
     "WriteLn(g.D4[7], ' ', h.D4[7]); end.",
     "200 1"},
    {"Sets",
     "type TE = (a, b, c, d); TS = set of TE; var s: TS; begin s := [a, c]; Include(s, d); Exclude(s, a); WriteLn(c in s, a in s, d in s); "
     "s := s + [b] - [c]; WriteLn(b in s, c in s, [b] <= s); end.",
     "TRUEFALSETRUE|TRUEFALSETRUE"},
    {"TryExcept",
     "var x: Integer; begin x := 0; try x := 10 div x; WriteLn('not here'); except on E: Exception do WriteLn('caught: ', E.Message); end; "
     "WriteLn('after'); end.",
     "caught: Division par zéro|after"},
    {"TryFinallyRunsAndReraises",
     "begin try try raise Exception.Create('boom'); finally WriteLn('cleanup'); end; except on E: Exception do WriteLn(E.Message); end; end.",
     "cleanup|boom"},
    {"FinallyOnExitAndBreak",
     "procedure P; begin try Exit; finally WriteLn('fin exit'); end; end;\n"
     "var i: Integer; begin P; for i := 1 to 3 do try if i = 2 then Break; finally WriteLn('fin ', i); end; end.",
     "fin exit|fin 1|fin 2"},
    {"ExceptionInCalledRoutine",
     "procedure Deep(n: Integer); begin if n = 0 then raise Exception.Create('deep') else Deep(n - 1); end;\n"
     "begin try Deep(5); except WriteLn('caught'); end; WriteLn('ok'); end.",
     "caught|ok"},
    {"ReraiseInHandler",
     "begin try try raise Exception.Create('inner'); except WriteLn('first'); raise; end; except on E: Exception do WriteLn('second ', E.Message); end; end.",
     "first|second inner"},
    {"StringBuildingAppend",
     "var s: string; i: Integer; begin s := ''; for i := 1 to 5 do s := s + IntToStr(i) + ','; WriteLn(s); end.",
     "1,2,3,4,5,"},
    {"DateTimeAsDouble",
     "var t: TDateTime; begin t := EncodeDate(2023, 5, 2) + EncodeTime(14, 30, 0, 0); WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', t)); "
     "WriteLn(FormatDateTime('hh:nn', t + 2/24 + 15/1440)); end.",
     "2023-05-02 14:30:00|16:45"},
    {"MinMaxAbsSqr", "begin WriteLn(Min(3, 5), Max(3, 5), Abs(-4), Sqr(3), ' ', Max(1, 2.5):0:1, ' ', Abs(-1.5):0:1); end.",
     "3549 2.5 1.5"},
    {"BooleanShortCircuit",
     "function Boom: Boolean; begin WriteLn('evaluated'); Result := True; end;\n"
     "var x: Boolean; begin x := False; if x and Boom then WriteLn('no'); if (not x) or Boom then WriteLn('yes'); end.",
     "yes"},
    {"ConstantShortCircuit",
     "function Boom: Boolean; begin WriteLn('evaluated'); Result := True; end;\n"
     "begin if True or Boom then WriteLn('a'); if False and Boom then WriteLn('b');\n"
     "if False or Boom then WriteLn('c'); if True and Boom then WriteLn('d'); end.",
     "a|evaluated|c|evaluated|d"},
    {"TypeCasts", "var b: Byte; begin b := Byte(300); WriteLn(b, ' ', Integer('A'), ' ', Char(97), ' ', Ord(True)); end.",
     "44 65 a 1"},
    {"CharInSets", "var c: Char; n: Integer; begin n := 0; for c := 'a' to 'z' do if c in ['a', 'e', 'i'..'k'] then Inc(n); WriteLn(n); end.",
     "5"},
    {"ProgramHeaderAndUses", "program Demo; uses SysUtils; begin WriteLn('hi'); end.", "hi"},
    {"CommentsAndDirectives", "{$R+} begin (* block *) // line\n WriteLn('c'); { brace } end.", "c"},
    {"StringReplace", "begin WriteLn(StringReplace('a-b-c', '-', '+', [rfReplaceAll]), StringReplace('a-b', '-', '', [])); end.",
     "a+b+cab"},
    {"PathHelpers", "begin WriteLn(IncludeTrailingPathDelimiter('/tmp'), ExcludeTrailingPathDelimiter('/tmp/')); end.",
     "/tmp//tmp"},
    {"InitialisedGlobal", "var n: Integer = 4; begin WriteLn(n * 2); end.", "8"},
};

class LanguageTest : public ::testing::TestWithParam<TCase> {};

// Each program runs through RunScript and its output lines, joined with '|', must equal the
// expected text. ConstantShortCircuit relies on this join: a constant True or, or a constant False
// and, skips the call, while False or and True and still make it, so "evaluated" appears twice.
TEST_P(LanguageTest, WritesItsOutput)
{
    const TCase& c = GetParam();
    // The current default locale, kept so it can be restored after the run.
    const QLocale saved;
    // The C locale during the run keeps number formatting such as d:0:6 or FloatToStr independent
    // of the machine's locale.
    QLocale::setDefault(QLocale::c());
    const TRunResult r = RunScript(QString::fromUtf8(c.program));
    // Restored before the assertions, because a failing ASSERT returns early and would leave the C
    // locale in place for later tests.
    QLocale::setDefault(saved);
    // Compile messages are shown one per line when compilation fails.
    ASSERT_TRUE(r.Compiled) << r.Messages.join(u'\n').toStdString();
    // Ran false means a run-time error stopped the program; its text is shown.
    ASSERT_TRUE(r.Ran) << r.Error.toStdString();
    // An empty expected text is met both by no output and by a single empty line, since either
    // joins to "".
    EXPECT_EQ(r.Output.join(u'|').toStdString(), std::string(c.output));
}

// Each instance is named after its case, so a failure names the feature it covers.
INSTANTIATE_TEST_SUITE_P(Features, LanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

}  // namespace
