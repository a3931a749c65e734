#pragma once
// Tokens of the macro language: case-insensitive identifiers and reserved
// words, integer, real, string and character literals, symbols. Comments
// ({ }, (* *), //) and compiler directives ({$...}) are skipped.
#include <QString>

#include <cstdint>
#include <vector>

namespace script {

enum class TTok : uint8_t {
    Eof,
    Ident,
    IntLit,
    RealLit,
    StrLit,
    // symbols
    Plus, Minus, Star, Slash, Eq, Neq, Lt, Le, Gt, Ge, LParen, RParen, LBrack, RBrack,
    Comma, Semi, Colon, Assign, Dot, DotDot, Caret, At,
    // reserved words
    KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
    KwFinally, KwFor, KwFunction, KwIf, KwIn, KwMod, KwNil, KwNot, KwOf, KwOr, KwProcedure,
    KwProgram, KwRaise, KwRecord, KwRepeat, KwSet, KwShl, KwShr, KwThen, KwTo, KwTry, KwType,
    KwUntil, KwUses, KwVar, KwWhile, KwWith, KwXor, KwOut,
    Bad,
};

struct TToken {
    TTok Kind = TTok::Eof;
    int Line = 1;
    int Col = 1;
    QString Text;       // identifier as written, string literal's value
    int64_t Int = 0;
    double Real = 0;
};

// Splits the whole text at once. A character that starts no token and an
// unterminated string or comment give a Bad token whose Text says why.
std::vector<TToken> Tokenize(const QString& source);

// Printable name of a token kind for messages.
QString TokenName(TTok kind);

}  // namespace script
