/*
 * Converts Pascal-style script source into a vector of tokens, and turns token kinds back into
 * French display names for messages. Each token carries a kind, a 1-based line and column, and
 * either text or a numeric value. Tokenize loops in two steps: it first skips blanks and the three
 * comment forms, then records the position and dispatches on the first character to
 * identifier/keyword, decimal number, `$` hex number, string literal or punctuation. Tokenize and
 * TokenName share one lazily built keyword table. The vector always ends with exactly one Eof or
 * one Bad token; a Bad token's Text holds a French message and scanning stops there.
 */
#include "script/ScriptLexer.h"

#include <QHash>

namespace script {

namespace {

// Built once on first call as a function-local static. Keys are lowercase and Tokenize lowercases
// identifiers before lookup, so keywords are case-insensitive: "BEGIN" and "Begin" both give
// KwBegin.
const QHash<QString, TTok>& Keywords()
{
    static const QHash<QString, TTok> table{
        {QStringLiteral("and"), TTok::KwAnd},         {QStringLiteral("array"), TTok::KwArray},
        {QStringLiteral("begin"), TTok::KwBegin},     {QStringLiteral("case"), TTok::KwCase},
        {QStringLiteral("const"), TTok::KwConst},     {QStringLiteral("div"), TTok::KwDiv},
        {QStringLiteral("do"), TTok::KwDo},           {QStringLiteral("downto"), TTok::KwDownto},
        {QStringLiteral("else"), TTok::KwElse},       {QStringLiteral("end"), TTok::KwEnd},
        {QStringLiteral("except"), TTok::KwExcept},   {QStringLiteral("finally"), TTok::KwFinally},
        {QStringLiteral("for"), TTok::KwFor},         {QStringLiteral("function"), TTok::KwFunction},
        {QStringLiteral("if"), TTok::KwIf},           {QStringLiteral("in"), TTok::KwIn},
        {QStringLiteral("mod"), TTok::KwMod},         {QStringLiteral("nil"), TTok::KwNil},
        {QStringLiteral("not"), TTok::KwNot},         {QStringLiteral("of"), TTok::KwOf},
        {QStringLiteral("or"), TTok::KwOr},           {QStringLiteral("procedure"), TTok::KwProcedure},
        {QStringLiteral("program"), TTok::KwProgram}, {QStringLiteral("raise"), TTok::KwRaise},
        {QStringLiteral("record"), TTok::KwRecord},   {QStringLiteral("repeat"), TTok::KwRepeat},
        {QStringLiteral("set"), TTok::KwSet},         {QStringLiteral("shl"), TTok::KwShl},
        {QStringLiteral("shr"), TTok::KwShr},         {QStringLiteral("then"), TTok::KwThen},
        {QStringLiteral("to"), TTok::KwTo},           {QStringLiteral("try"), TTok::KwTry},
        {QStringLiteral("type"), TTok::KwType},       {QStringLiteral("until"), TTok::KwUntil},
        {QStringLiteral("uses"), TTok::KwUses},       {QStringLiteral("var"), TTok::KwVar},
        {QStringLiteral("while"), TTok::KwWhile},     {QStringLiteral("with"), TTok::KwWith},
        {QStringLiteral("xor"), TTok::KwXor},         {QStringLiteral("out"), TTok::KwOut},
    };
    return table;
}

// QChar::isLetter accepts any Unicode letter, so identifiers are not limited to ASCII.
bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Unlike number scanning, this accepts any Unicode digit inside an identifier, not only ASCII
// ones.
bool IsIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Returns 0 to 15 for an ASCII hex digit in either case, else -1; for example 'b' and 'B' both
// give 11.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

std::vector<TToken> Tokenize(const QString& src)
{
    std::vector<TToken> out;
    const qsizetype n = src.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    // Returns a null QChar past the end, so lookaheads such as at(i + 1) need no bounds check and
    // match none of the tested characters.
    auto at = [&](qsizetype k) { return k < n ? src.at(k) : QChar(); };
    // Takes the index of the '\n' itself; a newline at index 9 sets lineStart to 10, so the
    // character at index 12 gets column 3.
    auto newline = [&](qsizetype k) {
        ++line;
        lineStart = k + 1;
    };
    while (true) {
        // Blanks and comments.
        while (i < n) {
            const QChar c = src.at(i);
            if (c == u'\n') {
                newline(i);
                ++i;
            } else if (c.isSpace()) {
                ++i;
            } else if (c == u'/' && at(i + 1) == u'/') {
                // Stops on the '\n' without consuming it, so the outer loop still counts that
                // line.
                while (i < n && src.at(i) != u'\n')
                    ++i;
            } else if (c == u'{' || (c == u'(' && at(i + 1) == u'*')) {
                // Block comments do not nest: the first '}' or "*)" ends them, whichever form
                // opened. Newlines inside still advance the line count. An unclosed comment yields
                // a Bad token at the opening position.
                const bool brace = c == u'{';
                const int startLine = line;
                const int startCol = int(i - lineStart) + 1;
                i += brace ? 1 : 2;
                bool closed = false;
                while (i < n) {
                    if (src.at(i) == u'\n')
                        newline(i);
                    if (brace && src.at(i) == u'}') {
                        i += 1;
                        closed = true;
                        break;
                    }
                    if (!brace && src.at(i) == u'*' && at(i + 1) == u')') {
                        i += 2;
                        closed = true;
                        break;
                    }
                    ++i;
                }
                if (!closed) {
                    TToken t;
                    t.Kind = TTok::Bad;
                    t.Line = startLine;
                    t.Col = startCol;
                    t.Text = QStringLiteral("Commentaire non terminé");
                    out.push_back(t);
                    return out;
                }
            } else {
                break;
            }
        }
        TToken t;
        t.Line = line;
        // Taken after skipping blanks, so each token reports the column of its first character.
        t.Col = int(i - lineStart) + 1;
        if (i >= n) {
            t.Kind = TTok::Eof;
            out.push_back(t);
            return out;
        }
        const QChar c = src.at(i);
        if (IsIdentStart(c)) {
            const qsizetype s = i;
            while (i < n && IsIdentPart(src.at(i)))
                ++i;
            t.Text = src.mid(s, i - s);
            // Text keeps the source spelling; only the lookup key is lowercased.
            const auto kw = Keywords().constFind(t.Text.toLower());
            t.Kind = kw == Keywords().constEnd() ? TTok::Ident : *kw;
        } else if (c.isDigit() && c.unicode() < 128) {
            const qsizetype s = i;
            while (i < n && src.at(i).isDigit() && src.at(i).unicode() < 128)
                ++i;
            bool real = false;
            // A fraction needs a digit after the dot, so "1..5" lexes as IntLit 1, DotDot, IntLit
            // 5.
            if (at(i) == u'.' && at(i + 1).isDigit()) {
                real = true;
                ++i;
                while (i < n && src.at(i).isDigit() && src.at(i).unicode() < 128)
                    ++i;
            }
            // An exponent needs a digit after 'e', optionally after a sign; otherwise "2e" stays
            // IntLit 2 followed by Ident "e". The `i += 2` steps over 'e' and the sign or first
            // digit, so "1.5e-3" reads as 0.0015.
            if ((at(i) == u'e' || at(i) == u'E')
                && (at(i + 1).isDigit() || ((at(i + 1) == u'+' || at(i + 1) == u'-') && at(i + 2).isDigit()))) {
                real = true;
                i += 2;
                while (i < n && src.at(i).isDigit() && src.at(i).unicode() < 128)
                    ++i;
            }
            const QString text = src.mid(s, i - s);
            if (real) {
                t.Kind = TTok::RealLit;
                t.Real = text.toDouble();
            } else {
                bool ok = false;
                // toLongLong fails past the int64 range, for example 9223372036854775808, which
                // then falls to the real branch below.
                t.Int = text.toLongLong(&ok);
                if (ok) {
                    t.Kind = TTok::IntLit;
                } else {
                    // Beyond Int64: a real, as Object Pascal reads it.
                    t.Kind = TTok::RealLit;
                    t.Real = text.toDouble();
                }
            }
        } else if (c == u'$') {
            // Up to 16 hex digits fit in 64 bits. With the top bit set, the int64_t conversion
            // wraps, so $FFFFFFFFFFFFFFFF gives -1. A bare '$' or more than 16 digits is Bad, even
            // though the shifts silently overflow while scanning.
            ++i;
            uint64_t v = 0;
            int digits = 0;
            while (i < n && HexDigit(src.at(i)) >= 0) {
                v = (v << 4) | uint64_t(HexDigit(src.at(i)));
                ++digits;
                ++i;
            }
            if (digits == 0 || digits > 16) {
                t.Kind = TTok::Bad;
                t.Text = QStringLiteral("Nombre hexadécimal incorrect");
            } else {
                t.Kind = TTok::IntLit;
                t.Int = int64_t(v);
            }
        } else if (c == u'\'' || c == u'#') {
            // Quoted parts and #nn characters joined into one literal.
            QString value;
            bool bad = false;
            while (!bad && (at(i) == u'\'' || at(i) == u'#')) {
                if (src.at(i) == u'\'') {
                    ++i;
                    while (true) {
                        // A string may not span lines; reaching '\n' or the end of input is an
                        // unterminated-string error.
                        if (i >= n || src.at(i) == u'\n') {
                            bad = true;
                            t.Text = QStringLiteral("Chaîne non terminée");
                            break;
                        }
                        if (src.at(i) == u'\'') {
                            if (at(i + 1) == u'\'') {
                                value += u'\'';
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        value += src.at(i);
                        ++i;
                    }
                } else {
                    ++i;
                    // #65 and #$41 both give 'A'. Only ASCII decimal digits are read after '#'.
                    int64_t code = 0;
                    int digits = 0;
                    if (at(i) == u'$') {
                        ++i;
                        // Accumulation stops once code exceeds 0x10FFFF, so a long digit run
                        // cannot overflow. The leftover digits stay unread, but the check below
                        // rejects the value anyway.
                        while (i < n && HexDigit(src.at(i)) >= 0 && code <= 0x10FFFF) {
                            code = code * 16 + HexDigit(src.at(i));
                            ++digits;
                            ++i;
                        }
                    } else {
                        while (i < n && src.at(i).isDigit() && src.at(i).unicode() < 128 && code <= 0x10FFFF) {
                            code = code * 10 + (src.at(i).unicode() - u'0');
                            ++digits;
                            ++i;
                        }
                    }
                    // Only codes up to 0xFFFF are accepted, since each becomes a single UTF-16
                    // unit; "#" with no digits is also rejected.
                    if (digits == 0 || code > 0xFFFF) {
                        bad = true;
                        t.Text = QStringLiteral("Caractère incorrect");
                        break;
                    }
                    value += QChar(char16_t(code));
                }
            }
            // On error, Text already holds the message. On success it holds the decoded value,
            // which can be empty for ''.
            if (bad) {
                t.Kind = TTok::Bad;
            } else {
                t.Kind = TTok::StrLit;
                t.Text = value;
            }
        } else {
            // Punctuation consumes one character and peeks at d for the two-character forms "<>",
            // "<=", ">=", ":=" and ".."; only those advance i a second time. A '/' here is always
            // a lone Slash, because "//" was already skipped as a comment.
            ++i;
            const QChar d = at(i);
            switch (c.unicode()) {
            case u'+': t.Kind = TTok::Plus; break;
            case u'-': t.Kind = TTok::Minus; break;
            case u'*': t.Kind = TTok::Star; break;
            case u'/': t.Kind = TTok::Slash; break;
            case u'=': t.Kind = TTok::Eq; break;
            case u'(': t.Kind = TTok::LParen; break;
            case u')': t.Kind = TTok::RParen; break;
            case u'[': t.Kind = TTok::LBrack; break;
            case u']': t.Kind = TTok::RBrack; break;
            case u',': t.Kind = TTok::Comma; break;
            case u';': t.Kind = TTok::Semi; break;
            case u'^': t.Kind = TTok::Caret; break;
            case u'@': t.Kind = TTok::At; break;
            case u'<':
                if (d == u'>') {
                    t.Kind = TTok::Neq;
                    ++i;
                } else if (d == u'=') {
                    t.Kind = TTok::Le;
                    ++i;
                } else {
                    t.Kind = TTok::Lt;
                }
                break;
            case u'>':
                if (d == u'=') {
                    t.Kind = TTok::Ge;
                    ++i;
                } else {
                    t.Kind = TTok::Gt;
                }
                break;
            case u':':
                if (d == u'=') {
                    t.Kind = TTok::Assign;
                    ++i;
                } else {
                    t.Kind = TTok::Colon;
                }
                break;
            case u'.':
                if (d == u'.') {
                    t.Kind = TTok::DotDot;
                    ++i;
                } else {
                    t.Kind = TTok::Dot;
                }
                break;
            default:
                t.Kind = TTok::Bad;
                // The message embeds the offending character; the token keeps the line and column
                // of that character.
                t.Text = QStringLiteral("Caractère inattendu '%1'").arg(c);
                break;
            }
        }
        out.push_back(t);
        // Stopping at the first Bad token means callers see at most one lexical error, always as
        // the last element.
        if (t.Kind == TTok::Bad)
            return out;
    }
}

// Fixed kinds map to fixed names, with both numeric literal kinds shown as "nombre". Keyword kinds
// fall to the linear scan of the keyword table and come back quoted in lowercase, for example
// KwBegin gives 'begin'. Any kind found in neither place yields "?".
QString TokenName(TTok kind)
{
    switch (kind) {
    case TTok::Eof: return QStringLiteral("fin du texte");
    case TTok::Ident: return QStringLiteral("identificateur");
    case TTok::IntLit:
    case TTok::RealLit: return QStringLiteral("nombre");
    case TTok::StrLit: return QStringLiteral("chaîne");
    case TTok::Plus: return QStringLiteral("'+'");
    case TTok::Minus: return QStringLiteral("'-'");
    case TTok::Star: return QStringLiteral("'*'");
    case TTok::Slash: return QStringLiteral("'/'");
    case TTok::Eq: return QStringLiteral("'='");
    case TTok::Neq: return QStringLiteral("'<>'");
    case TTok::Lt: return QStringLiteral("'<'");
    case TTok::Le: return QStringLiteral("'<='");
    case TTok::Gt: return QStringLiteral("'>'");
    case TTok::Ge: return QStringLiteral("'>='");
    case TTok::LParen: return QStringLiteral("'('");
    case TTok::RParen: return QStringLiteral("')'");
    case TTok::LBrack: return QStringLiteral("'['");
    case TTok::RBrack: return QStringLiteral("']'");
    case TTok::Comma: return QStringLiteral("','");
    case TTok::Semi: return QStringLiteral("';'");
    case TTok::Colon: return QStringLiteral("':'");
    case TTok::Assign: return QStringLiteral("':='");
    case TTok::Dot: return QStringLiteral("'.'");
    case TTok::DotDot: return QStringLiteral("'..'");
    case TTok::Caret: return QStringLiteral("'^'");
    case TTok::At: return QStringLiteral("'@'");
    case TTok::Bad: return QStringLiteral("caractère incorrect");
    default: break;
    }
    for (auto it = Keywords().constBegin(); it != Keywords().constEnd(); ++it) {
        if (it.value() == kind)
            return u'\'' + it.key() + u'\'';
    }
    return QStringLiteral("?");
}

}  // namespace script
