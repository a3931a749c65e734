#pragma once
// The standard routines with a fixed signature, run by the virtual machine
// through the Builtin instruction, and the text conversions the machine and
// the routines share.
#include "script/ScriptValue.h"

#include <QString>

namespace script {

// One routine: parameter letters ('i' integer, 'f' real, 's' string,
// 'c' char, 'b' Boolean, 'm' set), the result letter ('v' none), the number
// of arguments that may be left out at the end (their zero is passed, or
// the routine's own default), and the code.
struct TLibRoutine {
    const char* Name;
    const char* Params;
    char Result;
    int Optional;
    void (*Run)(TValue* args, int count, TValue& result);
};

// The routine named `name` (case-insensitive), or null.
const TLibRoutine* FindLibRoutine(const QString& name);
const TLibRoutine& LibRoutine(int index);
int LibRoutineIndex(const TLibRoutine* routine);

// Format's arguments as the machine passes them: value then TWriteKind.
QString FormatText(const QString& format, const TValue* args, int count);
// Object Pascal's FloatToStr: 15 significant digits, the locale's decimal
// separator, "E" exponents.
QString FloatText(double value);
// Write's text of a value: kind as TWriteKind, width and decimals (-1 none).
QString WriteText(const TValue& value, int kind, int width, int decimals);

// Sets the routines Now and Date read (tests); null restores the clock.
void SetClockForTests(double (*now)());

}  // namespace script
