/*
 * Computes ordinal ranges, field positions and display names for the language's types, and builds
 * the table that owns them. Make allocates every type into all_, so the raw pointers it hands out
 * stay valid as long as the table lives.
 */
#include "script/ScriptTypes.h"

#include <limits>

namespace script {

// Derives the minimum from Bits and Signed: 8 signed bits give -128 and unsigned types give 0;
// other ordinals start at 0.
int64_t TType::MinValue() const
{
    switch (Kind) {
    case TKind::Integer:
        if (!Signed)
            return 0;
        return Bits >= 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (Bits - 1));
    case TKind::Enum:
    case TKind::Boolean:
    case TKind::Char: return 0;
    default: return 0;
    }
}

// 8 unsigned bits give 255 and 16 signed bits give 32767; at 64 bits, signed or not, the result is
// int64_t's maximum. An enum ends at its last name's position, so three names give 2.
int64_t TType::MaxValue() const
{
    switch (Kind) {
    case TKind::Integer:
        if (Bits >= 64)
            return std::numeric_limits<int64_t>::max();
        return Signed ? (int64_t(1) << (Bits - 1)) - 1 : (int64_t(1) << Bits) - 1;
    case TKind::Enum: return int64_t(Names.size()) - 1;
    case TKind::Boolean: return 1;
    case TKind::Char: return 0xFFFF;
    default: return 0;
    }
}

// Searches case-insensitively; the position found is also the field's slot in the record's object,
// which the machine fills in field order; returns -1 when the name is absent.
int TType::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A declared name wins; an anonymous type is described by its structure, such as 'array[1..3] of
// Integer'.
QString TType::Display() const
{
    if (!Name.isEmpty())
        return Name;
    switch (Kind) {
    case TKind::Record: return QStringLiteral("record");
    case TKind::StaticArray:
        return QStringLiteral("array[%1..%2] of %3").arg(Low).arg(High).arg(Elem ? Elem->Display() : QString());
    case TKind::DynArray: return QStringLiteral("array of ") + (Elem ? Elem->Display() : QString());
    case TKind::Set: return QStringLiteral("set of ") + (Elem ? Elem->Display() : QString());
    case TKind::Enum: return u'(' + Names.join(QStringLiteral(", ")) + u')';
    case TKind::Nil: return QStringLiteral("nil");
    default: return QStringLiteral("?");
    }
}

TTypeTable::TTypeTable()
{
    Void = Make(TKind::Void, QStringLiteral("(aucun)"));
    Int64 = IntegerType(64, true, QStringLiteral("Int64"));
    // IntExpr shares the name Integer with the 32-bit type made below but holds 64 bits.
    IntExpr = IntegerType(64, true, QStringLiteral("Integer"));
    EmptySet = Make(TKind::Set, QStringLiteral("set"));
    Integer = IntegerType(32, true, QStringLiteral("Integer"));
    Cardinal = IntegerType(32, false, QStringLiteral("Cardinal"));
    Word = IntegerType(16, false, QStringLiteral("Word"));
    Byte = IntegerType(8, false, QStringLiteral("Byte"));
    SmallInt = IntegerType(16, true, QStringLiteral("SmallInt"));
    ShortInt = IntegerType(8, true, QStringLiteral("ShortInt"));
    Real = Make(TKind::Real, QStringLiteral("Double"));
    Boolean = Make(TKind::Boolean, QStringLiteral("Boolean"));
    Char = Make(TKind::Char, QStringLiteral("Char"));
    String = Make(TKind::String, QStringLiteral("string"));
    Exception = Make(TKind::Exception, QStringLiteral("Exception"));
    Nil = Make(TKind::Nil, QStringLiteral("nil"));
}

TType* TTypeTable::Make(TKind kind, const QString& name)
{
    // The unique_ptr keeps each TType at a fixed address even when all_ reallocates.
    all_.push_back(std::make_unique<TType>());
    TType* t = all_.back().get();
    t->Kind = kind;
    t->Name = name;
    return t;
}

TType* TTypeTable::IntegerType(int bits, bool isSigned, const QString& name)
{
    TType* t = Make(TKind::Integer, name);
    t->Bits = bits;
    t->Signed = isSigned;
    return t;
}

}  // namespace script
