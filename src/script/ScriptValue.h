#pragma once
// Run-time values of the macro language. Ordinals, reals, Booleans, chars,
// enumerations and sets are scalars; strings, records and arrays are heap
// objects with an intrusive reference count. A value whose bits are all zero
// is the zero of every type (0, 0.0, False, '', nil), so fresh slots need no
// initialisation except records and static arrays.
#include <QString>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace script {

// A run-time error: stops the macro unless a try block catches it.
struct TRunError {
    QString Message;
    bool Catchable = true;
};

// Bytes held by strings and arrays of every running program; growth beyond
// the limit is a run-time error instead of exhausting the machine.
class THeapBudget {
public:
    static void Charge(int64_t bytes);
    static void Refund(int64_t bytes) { live_.fetch_sub(bytes, std::memory_order_relaxed); }
    static int64_t Live() { return live_.load(std::memory_order_relaxed); }
    static void SetLimit(int64_t bytes) { limit_ = bytes; }
    static int64_t Limit() { return limit_; }

private:
    static inline std::atomic<int64_t> live_{0};
    static inline int64_t limit_ = int64_t(256) << 20;
};

struct TObj {
    int32_t Refs = 1;
    virtual ~TObj() = default;
};

struct TValue;

struct TStrObj final : TObj {
    explicit TStrObj(QString s);
    ~TStrObj() override;
    QString S;
    int64_t Charged = 0;
    // Charges the budget for the string's current length.
    void Account();
};

// Records (one item per field), static arrays and dynamic arrays.
struct TArrObj final : TObj {
    explicit TArrObj(size_t n);
    ~TArrObj() override;
    std::vector<TValue> Items;
    int64_t Charged = 0;
    // Charges the budget first, then resizes (new items are zero).
    void Resize(size_t n);
};

enum class TTag : uint8_t { Scalar = 0, Obj = 1, SlotRef = 2, ElemRef = 3 };

struct TValue {
    union {
        int64_t I;
        double D;
        TObj* O;
        TValue* P;
    };
    int32_t Idx = 0;
    TTag Tag = TTag::Scalar;

    TValue() : I(0) {}
    static TValue Int(int64_t v)
    {
        TValue r;
        r.I = v;
        return r;
    }
    static TValue Real(double v)
    {
        TValue r;
        r.D = v;
        return r;
    }
    // Takes over one reference of `o` (null is the empty string or nil).
    static TValue Own(TObj* o)
    {
        TValue r;
        r.O = o;
        r.Tag = o ? TTag::Obj : TTag::Scalar;
        return r;
    }
    static TValue Str(const QString& s) { return s.isEmpty() ? TValue() : Own(new TStrObj(s)); }
    static TValue Slot(TValue* p)
    {
        TValue r;
        r.P = p;
        r.Tag = TTag::SlotRef;
        return r;
    }
    static TValue Elem(TObj* o, int32_t idx)
    {
        TValue r;
        r.O = o;
        r.Idx = idx;
        r.Tag = TTag::ElemRef;
        ++o->Refs;
        return r;
    }

    TValue(const TValue& v) : I(v.I), Idx(v.Idx), Tag(v.Tag) { Retain(); }
    TValue(TValue&& v) noexcept : I(v.I), Idx(v.Idx), Tag(v.Tag) { v.Tag = TTag::Scalar; }
    TValue& operator=(const TValue& v)
    {
        if (this != &v) {
            TValue old(std::move(*this));
            I = v.I;
            Idx = v.Idx;
            Tag = v.Tag;
            Retain();
        }
        return *this;
    }
    TValue& operator=(TValue&& v) noexcept
    {
        if (this != &v) {
            TValue old(std::move(*this));
            I = v.I;
            Idx = v.Idx;
            Tag = v.Tag;
            v.Tag = TTag::Scalar;
        }
        return *this;
    }
    ~TValue() { Release(); }

    bool Owns() const { return Tag == TTag::Obj || Tag == TTag::ElemRef; }
    void Retain() const
    {
        if (Owns())
            ++O->Refs;
    }
    void Release()
    {
        if (Owns() && --O->Refs == 0)
            delete O;
        Tag = TTag::Scalar;
    }
    void Clear()
    {
        Release();
        I = 0;
        Idx = 0;
    }

    TStrObj* StrObj() const { return Tag == TTag::Obj ? static_cast<TStrObj*>(O) : nullptr; }
    TArrObj* ArrObj() const { return Tag == TTag::Obj ? static_cast<TArrObj*>(O) : nullptr; }
    QString ToQString() const
    {
        const TStrObj* s = StrObj();
        return s ? s->S : QString();
    }
    // The slot a reference designates; throws when an array element is gone.
    TValue& Deref() const;
};

}  // namespace script
