#pragma once
// Types of the macro language as the compiler checks them and the virtual
// machine builds their default values.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace script {

enum class TKind : uint8_t {
    Void,
    Integer,   // every integer type; Bits and Signed give its range
    Real,      // Double, Extended, Single, TDateTime
    Boolean,
    Char,
    String,
    Enum,
    Set,       // a bit mask of at most 64 elements
    Record,
    StaticArray,
    DynArray,
    Exception, // the object of an except handler: E.Message
    Nil,
};

struct TType {
    TKind Kind = TKind::Void;
    QString Name;
    // Integer
    int Bits = 64;
    bool Signed = true;
    // Enum: names in order; Set: the element type
    QStringList Names;
    TType* Elem = nullptr;  // Set, StaticArray, DynArray
    // Record
    struct TField {
        QString Name;
        TType* Type;
    };
    std::vector<TField> Fields;
    // StaticArray: Low..High, indexed by IndexType
    int64_t Low = 0;
    int64_t High = -1;
    TType* IndexType = nullptr;

    bool IsOrdinal() const
    {
        return Kind == TKind::Integer || Kind == TKind::Boolean || Kind == TKind::Char || Kind == TKind::Enum;
    }
    bool IsNumeric() const { return Kind == TKind::Integer || Kind == TKind::Real; }
    // Held as a heap object built at declaration.
    bool IsStructured() const { return Kind == TKind::Record || Kind == TKind::StaticArray; }
    int64_t Count() const { return High - Low + 1; }
    // Ordinal range.
    int64_t MinValue() const;
    int64_t MaxValue() const;
    int FieldIndex(const QString& name) const;
    QString Display() const;
};

// Owns every type of one compilation; the built-in types are made first.
class TTypeTable {
public:
    TTypeTable();
    TType* Make(TKind kind, const QString& name = {});
    TType* IntegerType(int bits, bool isSigned, const QString& name);

    TType* Void;
    TType* Int64;
    TType* IntExpr;   // integer literals and arithmetic: 64 bits, shown as Integer
    TType* EmptySet;
    TType* Integer;
    TType* Cardinal;
    TType* Word;
    TType* Byte;
    TType* SmallInt;
    TType* ShortInt;
    TType* Real;
    TType* Boolean;
    TType* Char;
    TType* String;
    TType* Exception;
    TType* Nil;

private:
    std::vector<std::unique_ptr<TType>> all_;
};

}  // namespace script
