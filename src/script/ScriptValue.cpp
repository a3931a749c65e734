/*
 * Tracks string and array memory against a shared heap budget: each object records its own Charged
 * amount, adjusts it through Charge or Refund when it grows or shrinks, and refunds it on
 * destruction. Deref resolves slot and element references.
 */
#include "script/ScriptValue.h"

namespace script {

void THeapBudget::Charge(int64_t bytes)
{
    // fetch_add returns the old total, so adding bytes gives the new one; negative deltas are
    // never refused.
    const int64_t now = live_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (bytes > 0 && now > limit_) {
        live_.fetch_sub(bytes, std::memory_order_relaxed);
        throw TRunError{QStringLiteral("Mémoire insuffisante"), false};
    }
}

TStrObj::TStrObj(QString s)
    : S(std::move(s))
{
    Account();
}

TStrObj::~TStrObj()
{
    THeapBudget::Refund(Charged);
}

void TStrObj::Account()
{
    // Two bytes per UTF-16 unit of capacity plus 32, e.g. capacity 10 charges 52.
    const int64_t want = int64_t(S.capacity()) * 2 + 32;
    if (want != Charged) {
        const int64_t delta = want - Charged;
        Charged = want;
        try {
            THeapBudget::Charge(delta);
        } catch (...) {
            Charged -= delta;
            S = QString();
            throw;
        }
    }
}

TArrObj::TArrObj(size_t n)
{
    // Charged before Items grows, so a refused charge throws before any allocation.
    const int64_t want = int64_t(n) * int64_t(sizeof(TValue)) + 32;
    THeapBudget::Charge(want);
    Charged = want;
    Items.resize(n);
}

TArrObj::~TArrObj()
{
    THeapBudget::Refund(Charged);
}

void TArrObj::Resize(size_t n)
{
    const int64_t want = int64_t(n) * int64_t(sizeof(TValue)) + 32;
    if (want > Charged)
        THeapBudget::Charge(want - Charged);
    else
        THeapBudget::Refund(Charged - want);
    Charged = want;
    Items.resize(n);
}

TValue& TValue::Deref() const
{
    if (Tag == TTag::SlotRef)
        return *P;
    auto* a = static_cast<TArrObj*>(O);
    // The index is rechecked against the current size because the array may have shrunk since the
    // reference was made.
    if (Tag != TTag::ElemRef || Idx < 0 || size_t(Idx) >= a->Items.size())
        throw TRunError{QStringLiteral("Référence à un élément disparu")};
    return a->Items[size_t(Idx)];
}

}  // namespace script
