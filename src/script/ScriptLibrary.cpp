/*
 * Implements the fixed-signature standard routines as one table, kRoutines, in which each entry
 * holds a name, parameter letters, a result letter, an optional-argument count and a function
 * without captures. FindLibRoutine finds an entry by its lower-cased name. LibRoutineIndex turns
 * that entry into the position the Builtin instruction stores, and LibRoutine turns the position
 * back into the entry when the machine runs it. Each routine reads its arguments in place from the
 * array the machine passes and writes a single result value. The number and date text helpers here
 * are shared by the routines, by Write and by Format.
 */
#include "script/ScriptLibrary.h"

#include "base/DateTimePattern.h"
#include "script/ScriptBytecode.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace script {

namespace {

// Clock hook set by SetClockForTests; while it is null, NowValue reads the system's current date
// and time.
double (*gClock)() = nullptr;

double NowValue()
{
    // Now, Date and Time all read the clock through here, so one test clock fixes all three.
    return gClock ? gClock() : DateTimeFromQDateTime(QDateTime::currentDateTime());
}

// Builds the error from the message alone, unlike the memory errors below, which pass false as a
// second member.
[[noreturn]] void Error(const QString& text)
{
    throw TRunError{text};
}

QString Str(const TValue& v)
{
    return v.ToQString();
}

TValue Text(const QString& s)
{
    // Every string result of a routine passes through here, so no routine can return more than 1
    // << 27 (134,217,728) characters; the false member makes the error one that the machine's try
    // handlers skip, so the program stops.
    if (s.size() > (1 << 27))
        throw TRunError{QStringLiteral("Mémoire insuffisante"), false};
    return TValue::Str(s);
}

QChar DecimalPoint()
{
    const QString p = QLocale().decimalPoint();
    // Falls back to '.' when the locale gives no decimal point, and uses only the first character
    // when it gives more than one.
    return p.isEmpty() ? QChar(u'.') : p.at(0);
}

// Rounds or truncates a real to a 64-bit integer for Round and Trunc.
int64_t CheckedRound(double v, bool truncate)
{
    // nearbyint follows the current floating-point rounding mode, which by default rounds halves
    // to even, so 2.5 gives 2 and 3.5 gives 4.
    const double r = truncate ? std::trunc(v) : std::nearbyint(v);
    // 9.2233720368547758e18 is 2^63, the first value past int64_t's maximum, so the cast below
    // only sees values that fit; NaN and infinities are rejected here too.
    if (!std::isfinite(r) || r >= 9.2233720368547758e18 || r < -9.2233720368547758e18)
        Error(QStringLiteral("Opération en virgule flottante incorrecte"));
    return int64_t(r);
}

// Accepts a decimal number with an optional sign, or a hexadecimal one after '$' or '0x' in either
// case; blanks around the text are ignored.
bool ReadInteger(const QString& text, int64_t& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Hexadecimal text is read as unsigned and then reinterpreted, so ' $1F ' gives 31 and
    // '$FFFFFFFFFFFFFFFF' gives -1.
    if (t.startsWith(u'$'))
        out = int64_t(t.mid(1).toULongLong(&ok, 16));
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = int64_t(t.mid(2).toULongLong(&ok, 16));
    else
        out = t.toLongLong(&ok, 10);
    // Text that is empty after trimming is rejected whatever the parse reported.
    return ok && !t.isEmpty();
}

bool ReadFloat(const QString& text, double& out)
{
    QString t = text.trimmed();
    // Script text uses the locale's decimal point; swapping it for '.' and parsing with the C
    // locale makes '1,5' read as 1.5 under a comma locale, while text that already uses '.' parses
    // in any locale.
    t.replace(DecimalPoint(), u'.');
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    return ok;
}

// Formats v with a fixed Latin-1 pattern through the shared FormatDateTime, for DateToStr and
// TimeToStr.
QString DateText(double v, const char* pattern)
{
    return FormatDateTime(QString::fromLatin1(pattern), v);
}

// Builds the value for EncodeDate or EncodeTime: when date is set only y, mo and d are used,
// otherwise only h, mi, s and ms are used.
double Encode(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, int64_t ms, bool date)
{
    TDateTime out = 0;
    const auto in = [](int64_t v, int lo, int hi) { return v >= lo && v <= hi; };
    if (date) {
        // The ranges are checked before the int casts, so huge 64-bit arguments fail instead of
        // wrapping; TryEncodeDateTime then rejects any combination it cannot encode.
        if (!in(y, 1, 9999) || !in(mo, 1, 12) || !in(d, 1, 31) || !TryEncodeDateTime(int(y), int(mo), int(d), 0, 0, 0, 0, out))
            Error(QStringLiteral("Date incorrecte"));
        return out;
    }
    if (!in(h, 0, 23) || !in(mi, 0, 59) || !in(s, 0, 59) || !in(ms, 0, 999))
        Error(QStringLiteral("Heure incorrecte"));
    // A time is a fraction of a 24-hour day: 12:00:00.000 gives 43,200,000 / 86,400,000 = 0.5, and
    // 06:00 gives 0.25.
    return (double(h) * 3600000.0 + double(mi) * 60000.0 + double(s) * 1000.0 + double(ms)) / 86400000.0;
}

// Bit 0 of flags replaces every match and bit 1 ignores case; without bit 0 only the first match
// changes, so Replace('aXbx', 'x', '-', 2) gives 'a-bx'.
QString Replace(const QString& s, const QString& from, const QString& to, int64_t flags)
{
    // An empty pattern would match at every position, so the text comes back unchanged.
    if (from.isEmpty())
        return s;
    const bool all = flags & 1;
    const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (all) {
        QString r = s;
        return r.replace(from, to, cs);
    }
    const qsizetype at = s.indexOf(from, 0, cs);
    if (at < 0)
        return s;
    return s.left(at) + to + s.mid(at + from.size());
}

// The routines; the first argument is args[0].
#define ROUTINE(...) [](TValue* a, int n, TValue& r) { (void)a; (void)n; (void)r; __VA_ARGS__; }

// The Builtin instruction carries an entry's position in this array. Run receives the arguments as
// a[0]..a[n-1], and routines that have Optional trailing parameters check n before they read those
// slots.
const TLibRoutine kRoutines[] = {
    {"inttostr", "i", 's', 0, ROUTINE(r = Text(QString::number(a[0].I)))},
    {"strtoint", "s", 'i', 0, ROUTINE({
         int64_t v = 0;
         if (!ReadInteger(Str(a[0]), v))
             Error(QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(Str(a[0])));
         r = TValue::Int(v);
     })},
    {"strtointdef", "si", 'i', 0, ROUTINE({
         int64_t v = 0;
         r = TValue::Int(ReadInteger(Str(a[0]), v) ? v : a[1].I);
     })},
    {"floattostr", "f", 's', 0, ROUTINE(r = Text(FloatText(a[0].D)))},
    {"strtofloat", "s", 'f', 0, ROUTINE({
         double v = 0;
         if (!ReadFloat(Str(a[0]), v))
             Error(QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte").arg(Str(a[0])));
         r = TValue::Real(v);
     })},
    {"strtofloatdef", "sf", 'f', 0, ROUTINE({
         double v = 0;
         r = TValue::Real(ReadFloat(Str(a[0]), v) ? v : a[1].D);
     })},
    {"inttohex", "ii", 's', 1, ROUTINE({
         const int digits = n > 1 ? int(std::clamp<int64_t>(a[1].I, 0, 32)) : 0;
         r = Text(QString::number(uint64_t(a[0].I), 16).toUpper().rightJustified(digits, u'0'));
     })},
    {"uppercase", "s", 's', 0, ROUTINE(r = Text(Str(a[0]).toUpper()))},
    {"lowercase", "s", 's', 0, ROUTINE(r = Text(Str(a[0]).toLower()))},
    {"ansiuppercase", "s", 's', 0, ROUTINE(r = Text(Str(a[0]).toUpper()))},
    {"ansilowercase", "s", 's', 0, ROUTINE(r = Text(Str(a[0]).toLower()))},
    {"trim", "s", 's', 0, ROUTINE(r = Text(Str(a[0]).trimmed()))},
    {"trimleft", "s", 's', 0, ROUTINE({
         const QString s = Str(a[0]);
         qsizetype i = 0;
         while (i < s.size() && s.at(i).unicode() <= 32)
             ++i;
         r = Text(s.mid(i));
     })},
    {"trimright", "s", 's', 0, ROUTINE({
         QString s = Str(a[0]);
         while (!s.isEmpty() && s.back().unicode() <= 32)
             s.chop(1);
         r = Text(s);
     })},
    {"pos", "ss", 'i', 0, ROUTINE({
         const QString sub = Str(a[0]);
         r = TValue::Int(sub.isEmpty() ? 0 : Str(a[1]).indexOf(sub) + 1);
     })},
    {"copy", "sii", 's', 1, ROUTINE({
         const QString s = Str(a[0]);
         int64_t from = a[1].I;
         int64_t count = n > 2 ? a[2].I : std::numeric_limits<int64_t>::max();
         if (from < 1)
             from = 1;
         if (from > s.size() || count <= 0) {
             // A start past the end or a count of zero or less gives the empty value, which the
             // machine treats as an empty string; otherwise Copy('hello', 2, 3) clamps the count
             // to min(3, 5 - 2 + 1) and takes 'ell', and a start below 1 is moved up to 1.
             r = TValue();
             return;
         }
         count = std::min<int64_t>(count, s.size() - from + 1);
         r = Text(s.mid(from - 1, count));
     })},
    {"stringofchar", "ci", 's', 0, ROUTINE({
         if (a[1].I > (1 << 26))
             throw TRunError{QStringLiteral("Mémoire insuffisante"), false};
         r = Text(a[1].I > 0 ? QString(qsizetype(a[1].I), QChar(char16_t(a[0].I))) : QString());
     })},
    {"quotedstr", "s", 's', 0, ROUTINE({
         QString s = Str(a[0]);
         r = Text(u'\'' + s.replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'');
     })},
    {"sametext", "ss", 'b', 0, ROUTINE(r = TValue::Int(Str(a[0]).compare(Str(a[1]), Qt::CaseInsensitive) == 0))},
    {"comparetext", "ss", 'i', 0, ROUTINE(r = TValue::Int(Str(a[0]).compare(Str(a[1]), Qt::CaseInsensitive)))},
    {"comparestr", "ss", 'i', 0, ROUTINE(r = TValue::Int(Str(a[0]).compare(Str(a[1]))))},
    {"stringreplace", "sssm", 's', 0, ROUTINE(r = Text(Replace(Str(a[0]), Str(a[1]), Str(a[2]), a[3].I)))},
    {"upcase", "c", 'c', 0, ROUTINE(r = TValue::Int(QChar(char16_t(a[0].I)).toUpper().unicode()))},
    {"booltostr", "bb", 's', 1, ROUTINE({
         const bool words = n > 1 && a[1].I;
         r = Text(words ? (a[0].I ? QStringLiteral("True") : QStringLiteral("False"))
                        : (a[0].I ? QStringLiteral("-1") : QStringLiteral("0")));
     })},
    {"round", "f", 'i', 0, ROUTINE(r = TValue::Int(CheckedRound(a[0].D, false)))},
    {"trunc", "f", 'i', 0, ROUTINE(r = TValue::Int(CheckedRound(a[0].D, true)))},
    {"frac", "f", 'f', 0, ROUTINE(r = TValue::Real(a[0].D - std::trunc(a[0].D)))},
    {"int", "f", 'f', 0, ROUTINE(r = TValue::Real(std::trunc(a[0].D)))},
    {"sqrt", "f", 'f', 0, ROUTINE({
         if (a[0].D < 0)
             Error(QStringLiteral("Opération en virgule flottante incorrecte"));
         r = TValue::Real(std::sqrt(a[0].D));
     })},
    {"sin", "f", 'f', 0, ROUTINE(r = TValue::Real(std::sin(a[0].D)))},
    {"cos", "f", 'f', 0, ROUTINE(r = TValue::Real(std::cos(a[0].D)))},
    {"arctan", "f", 'f', 0, ROUTINE(r = TValue::Real(std::atan(a[0].D)))},
    {"exp", "f", 'f', 0, ROUTINE(r = TValue::Real(std::exp(a[0].D)))},
    {"ln", "f", 'f', 0, ROUTINE({
         if (a[0].D <= 0)
             Error(QStringLiteral("Opération en virgule flottante incorrecte"));
         r = TValue::Real(std::log(a[0].D));
     })},
    {"power", "ff", 'f', 0, ROUTINE(r = TValue::Real(std::pow(a[0].D, a[1].D)))},
    {"pi", "", 'f', 0, ROUTINE(r = TValue::Real(M_PI))},
    {"now", "", 'f', 0, ROUTINE(r = TValue::Real(NowValue()))},
    {"date", "", 'f', 0, ROUTINE(r = TValue::Real(std::floor(NowValue())))},
    {"time", "", 'f', 0, ROUTINE({
         const double v = NowValue();
         r = TValue::Real(v - std::floor(v));
     })},
    {"encodedate", "iii", 'f', 0, ROUTINE(r = TValue::Real(Encode(a[0].I, a[1].I, a[2].I, 0, 0, 0, 0, true)))},
    {"encodetime", "iiii", 'f', 0, ROUTINE(r = TValue::Real(Encode(0, 0, 0, a[0].I, a[1].I, a[2].I, a[3].I, false)))},
    {"formatdatetime", "sf", 's', 0, ROUTINE(r = Text(FormatDateTime(Str(a[0]), a[1].D)))},
    {"datetostr", "f", 's', 0, ROUTINE(r = Text(DateText(a[0].D, "ddddd")))},
    {"timetostr", "f", 's', 0, ROUTINE(r = Text(DateText(a[0].D, "tt")))},
    {"datetimetostr", "f", 's', 0, ROUTINE(r = Text(FormatDateTime(QString(), a[0].D)))},
    {"dayofweek", "f", 'i', 0, ROUTINE({
         QDate d;
         QTime t;
         if (!DecodeDateTime(a[0].D, d, t))
             Error(QStringLiteral("Date incorrecte"));
         r = TValue::Int(d.dayOfWeek() % 7 + 1);
     })},
    {"fileexists", "s", 'b', 0, ROUTINE({
         const QFileInfo fi(Str(a[0]));
         r = TValue::Int(!Str(a[0]).isEmpty() && fi.exists() && !fi.isDir());
     })},
    {"directoryexists", "s", 'b', 0, ROUTINE(r = TValue::Int(!Str(a[0]).isEmpty() && QFileInfo(Str(a[0])).isDir()))},
    {"includetrailingpathdelimiter", "s", 's', 0, ROUTINE({
         const QString s = Str(a[0]);
         r = Text(s.endsWith(u'/') ? s : s + u'/');
     })},
    {"excludetrailingpathdelimiter", "s", 's', 0, ROUTINE({
         QString s = Str(a[0]);
         while (s.size() > 1 && s.endsWith(u'/'))
             s.chop(1);
         r = Text(s);
     })},
    {"getcurrentdir", "", 's', 0, ROUTINE(r = Text(QDir::currentPath()))},
    {"gettickcount", "", 'i', 0, ROUTINE({
         static QElapsedTimer timer;
         if (!timer.isValid())
             timer.start();
         r = TValue::Int(timer.elapsed());
     })},
    {"randomize", "", 'v', 0, ROUTINE({})},
    {"format", "s", 's', 0, ROUTINE(r = Text(FormatText(Str(a[0]), a + 1, n - 1)))},
    {"$lenstr", "s", 'i', 0, ROUTINE(r = TValue::Int(Str(a[0]).size()))},
    {"$lenarr", "a", 'i', 0, ROUTINE({
         const TArrObj* o = a[0].ArrObj();
         r = TValue::Int(o ? int64_t(o->Items.size()) : 0);
     })},
    {"$absi", "i", 'i', 0, ROUTINE(r = TValue::Int(a[0].I < 0 ? int64_t(0 - uint64_t(a[0].I)) : a[0].I))},
    {"$absf", "f", 'f', 0, ROUTINE(r = TValue::Real(std::fabs(a[0].D)))},
    {"$mini", "ii", 'i', 0, ROUTINE(r = TValue::Int(std::min(a[0].I, a[1].I)))},
    {"$maxi", "ii", 'i', 0, ROUTINE(r = TValue::Int(std::max(a[0].I, a[1].I)))},
    {"$minf", "ff", 'f', 0, ROUTINE(r = TValue::Real(std::fmin(a[0].D, a[1].D)))},
    {"$maxf", "ff", 'f', 0, ROUTINE(r = TValue::Real(std::fmax(a[0].D, a[1].D)))},
    {"$randomi", "i", 'i', 0, ROUTINE({
         r = TValue::Int(a[0].I > 0 ? int64_t(QRandomGenerator::global()->bounded(quint64(a[0].I))) : 0);
     })},
    {"$randomf", "", 'f', 0, ROUTINE(r = TValue::Real(QRandomGenerator::global()->generateDouble()))},
    {"$delete", "rii", 'v', 0, ROUTINE({
         TValue& target = a[0].Deref();
         QString s = target.ToQString();
         const int64_t from = a[1].I;
         int64_t count = a[2].I;
         if (from < 1 || from > s.size() || count <= 0)
             return;
         count = std::min<int64_t>(count, s.size() - from + 1);
         s.remove(from - 1, count);
         target = Text(s);
     })},
    {"$insert", "sri", 'v', 0, ROUTINE({
         TValue& target = a[1].Deref();
         QString s = target.ToQString();
         const int64_t at = std::clamp<int64_t>(a[2].I, 1, s.size() + 1);
         s.insert(at - 1, Str(a[0]));
         target = Text(s);
     })},
};

#undef ROUTINE

// Pads with spaces up to width. With left set the text sits at the left and the spaces follow,
// which is Format's '-' flag. Text that is already as wide or wider is never cut.
QString Pad(const QString& s, int width, bool left)
{
    if (width <= s.size())
        return s;
    return left ? s.leftJustified(width) : s.rightJustified(width);
}

// Writes v in fixed-point with decimals digits; when groups is set, the locale's group separator
// goes in after every three digits of the integer part.
QString Fixed(double v, int decimals, QChar point, bool groups)
{
    QString s = QString::number(v, 'f', decimals);
    if (groups) {
        const qsizetype dot = s.indexOf(u'.');
        const qsizetype end = dot < 0 ? s.size() : dot;
        const qsizetype start = s.startsWith(u'-') ? 1 : 0;
        const QString sep = QLocale().groupSeparator();
        // Works leftward from the point and stops before a leading minus. With a ',' separator,
        // '-1234567.5' has end 8 and start 1, so separators go in at 5 and then at 2, giving
        // '-1,234,567.5'. Inserting from the right keeps the earlier positions valid.
        for (qsizetype i = end - 3; i > start; i -= 3)
            s.insert(i, sep);
    }
    // QString::number always writes '.', so the requested point is swapped in last.
    s.replace(u'.', point);
    return s;
}

// Writes scientific text with digits significant digits and a signed exponent of at least
// expDigits digits.
QString Scientific(double v, int digits, QChar point, int expDigits)
{
    // Precision for the 'E' format counts digits after the point, hence digits - 1: 1234.5 with 3
    // digits gives '1.23E+03'.
    QString s = QString::number(v, 'E', std::max(digits - 1, 0));
    const qsizetype e = s.indexOf(u'E');
    // Text with no 'E' is returned as QString::number wrote it.
    if (e < 0)
        return s;
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    const QChar sign = exp.startsWith(u'-') ? u'-' : u'+';
    exp.remove(0, 1);
    // Leading exponent zeros are stripped and then padded back, so '+03' becomes '+0003' with
    // expDigits 4 and '+003' with 3.
    while (exp.size() > 1 && exp.startsWith(u'0'))
        exp.remove(0, 1);
    mant.replace(u'.', point);
    return mant + u'E' + sign + exp.rightJustified(expDigits, u'0');
}

}  // namespace

const TLibRoutine* FindLibRoutine(const QString& name)
{
    // Looks each entry up in a linear scan of the lower-cased Latin-1 name, so 'IntToStr' finds
    // 'inttostr' and the first match wins.
    const QByteArray key = name.toLower().toLatin1();
    for (const TLibRoutine& r : kRoutines) {
        if (key == r.Name)
            return &r;
    }
    return nullptr;
}

// index is used unchecked, so it must be a position obtained from LibRoutineIndex.
const TLibRoutine& LibRoutine(int index)
{
    return kRoutines[index];
}

// Meaningful only for pointers into kRoutines, such as those FindLibRoutine returns.
int LibRoutineIndex(const TLibRoutine* routine)
{
    return int(routine - kRoutines);
}

// gClock is a single file-level pointer, so this affects every later Now, Date and Time call in
// the process.
void SetClockForTests(double (*now)())
{
    gClock = now;
}

// Gives NaN and infinities fixed words; every other value gets at most 15 significant digits.
QString FloatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The 'g' format drops trailing zeros and switches to an exponent for very large or very small
    // magnitudes.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    // Qt writes exponents such as 'e+20' or 'e-05'; they are rewritten with an 'E', no '+' and no
    // leading zeros, so 1.5e20 gives '1.5E20' and 1e-5 gives '1E-5'.
    if (e >= 0) {
        QString exp = s.mid(e + 1);
        const bool negative = exp.startsWith(u'-');
        exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        s = s.left(e) + u'E' + (negative ? QStringLiteral("-") : QString()) + exp;
    }
    // The point is swapped after the exponent work, since the exponent contains no '.'.
    s.replace(u'.', DecimalPoint());
    return s;
}

// Builds the text of one Write item: the value is read through the field its TWriteKind names, and
// the text is then right-aligned to width.
QString WriteText(const TValue& v, int kind, int width, int decimals)
{
    QString s;
    switch (TWriteKind(kind)) {
    case TWriteKind::Integer: s = QString::number(v.I); break;
    case TWriteKind::Boolean: s = v.I ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    case TWriteKind::Char: s = QString(QChar(char16_t(v.I))); break;
    case TWriteKind::String: s = v.ToQString(); break;
    // Non-finite reals print as Nan, +Inf or -Inf whatever decimals is. Given decimals, a real is
    // fixed-point with '.' whatever the locale. Otherwise it is scientific with 15 digits and a
    // four-digit exponent, with a leading space when it is not negative, so 1.5 prints '
    // 1.50000000000000E+0000'.
    case TWriteKind::Real:
        if (!std::isfinite(v.D))
            s = std::isnan(v.D) ? QStringLiteral("Nan") : v.D > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
        else if (decimals >= 0)
            s = Fixed(v.D, decimals, u'.', false);
        else
            s = (v.D < 0 ? QString() : QStringLiteral(" ")) + Scientific(v.D, 15, u'.', 4);
        break;
    }
    // A width smaller than the text never truncates it.
    return Pad(s, width, false);
}

// Walks the pattern and copies plain text; each '%' spec takes the next value and kind pair from
// args, whose count is twice the number of values. A bad spec, a type mismatch or a missing
// argument throws the single Format error.
QString FormatText(const QString& format, const TValue* args, int count)
{
    QString out;
    const int n = count / 2;
    // next is the zero-based index of the next value; an explicit 'index:' moves it and later
    // specs continue from there, so '%1:s %s' uses values 1 and 2.
    int next = 0;
    const auto fail = [&]() {
        throw TRunError{QStringLiteral("Format '%1' incorrect ou incompatible avec l'argument").arg(format)};
    };
    // The f, n, m and e outputs use the locale's point, unlike Write, which always uses '.'.
    const QChar point = DecimalPoint();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone '%' at the end fails, and '%%' gives one '%'.
        ++i;
        if (i >= format.size())
            fail();
        if (format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        // [index:][-][width][.precision]type
        auto number = [&](int& value) {
            // Reads ASCII digits only and caps the value at 100000, so a long run of digits cannot
            // overflow int.
            bool any = false;
            value = 0;
            while (i < format.size() && format.at(i).isDigit() && format.at(i).unicode() < 128) {
                value = std::min(value * 10 + (format.at(i).unicode() - u'0'), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int first = 0;
        const qsizetype start = i;
        // Digits followed by ':' are an index; otherwise i goes back and the same digits are read
        // again as the width, so in '%5d' the 5 is the width.
        if (number(first) && i < format.size() && format.at(i) == u':') {
            next = first;
            ++i;
        } else {
            i = start;
        }
        bool left = false;
        if (i < format.size() && format.at(i) == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        number(width);
        // -1 means no precision was given; a '.' with no digits gives 0.
        int precision = -1;
        if (i < format.size() && format.at(i) == u'.') {
            ++i;
            number(precision);
        }
        // Also fails when the spec would read past the last value.
        if (i >= format.size() || next >= n)
            fail();
        const QChar type = format.at(i).toLower();
        // Values and kinds alternate: value k is args[2k] and its TWriteKind is args[2k + 1].
        const TValue& v = args[2 * next];
        const TWriteKind kind = TWriteKind(args[2 * next + 1].I);
        ++next;
        QString s;
        const bool isInt = kind == TWriteKind::Integer;
        const bool isNum = isInt || kind == TWriteKind::Real;
        // Integers are widened here so the real formats accept both kinds.
        const double real = kind == TWriteKind::Real ? v.D : double(v.I);
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            if (!isInt)
                fail();
            // For 'd' the sign is taken off before zero-padding and put back after, so '%.4d' of
            // -5 gives '-0005'; 'u' reads the low 32 bits as unsigned, so -1 gives 4294967295.
            const bool neg = type == u'd' && v.I < 0;
            QString digits = type == u'u' ? QString::number(uint32_t(v.I)) : QString::number(v.I);
            if (neg)
                digits.remove(0, 1);
            // Zero-padding is capped at 1000 digits.
            if (precision > 0)
                digits = digits.rightJustified(std::min(precision, 1000), u'0');
            s = neg ? u'-' + digits : digits;
            break;
        }
        case u'x':
            if (!isInt)
                fail();
            // Uses the full 64-bit pattern in upper case, so -1 gives sixteen F digits.
            s = QString::number(uint64_t(v.I), 16).toUpper();
            if (precision > 0)
                s = s.rightJustified(std::min(precision, 1000), u'0');
            break;
        case u'f':
        case u'n':
        case u'm':
            if (!isNum)
                fail();
            // n and m both add group separators. Precision defaults to 2 and is capped at 18, so
            // '%n' of 1234.5 gives '1,234.50' with a ',' separator.
            s = Fixed(real, precision < 0 ? 2 : std::min(precision, 18), point, type != u'f');
            break;
        case u'e':
            if (!isNum)
                fail();
            // Here precision counts significant digits, from 1 to 18 with 15 by default, and the
            // exponent has three digits, so '%.3e' of 1234.5 gives '1.23E+003'.
            s = Scientific(real, precision < 0 ? 15 : std::clamp(precision, 1, 18), point, 3);
            break;
        case u'g':
            if (!isNum)
                fail();
            // Precision is ignored, and the text matches FloatToStr.
            s = FloatText(real);
            break;
        case u's':
            if (kind == TWriteKind::String)
                s = v.ToQString();
            else if (kind == TWriteKind::Char)
                s = QString(QChar(char16_t(v.I)));
            else
                fail();
            // For strings precision is a maximum length, so '%.2s' of 'abc' gives 'ab'.
            if (precision >= 0)
                s = s.left(precision);
            break;
        // Any other type letter is rejected.
        default: fail();
        }
        out += Pad(s, width, left);
        // The output is checked after each spec against 1 << 26 characters, and this error is not
        // catchable.
        if (out.size() > (1 << 26))
            throw TRunError{QStringLiteral("Mémoire insuffisante"), false};
    }
    return out;
}

}  // namespace script
