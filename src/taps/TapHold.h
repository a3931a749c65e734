#pragma once
// A tap a manager points to, with a reference on the tap's stream element so
// that the tap lives while it is held. Managers hold taps this way without
// knowing the media framework.

namespace TapHoldDetail {
// Take and drop one reference on a tap's stream element.
void* Ref(void* element);
void Unref(void* element);
}  // namespace TapHoldDetail

template <class T>
class TTapHold {
public:
    TTapHold() = default;
    TTapHold(const TTapHold&) = delete;
    TTapHold& operator=(const TTapHold&) = delete;
    ~TTapHold() { Reset(nullptr); }

    // Holds `tap` (or nothing) instead of the tap held so far.
    void Reset(T* tap)
    {
        void* previous = element_;
        tap_ = tap;
        element_ = tap ? TapHoldDetail::Ref(tap->Element()) : nullptr;
        if (previous)
            TapHoldDetail::Unref(previous);
    }
    T* Get() const { return tap_; }
    T* operator->() const { return tap_; }
    operator T*() const { return tap_; }

private:
    T* tap_ = nullptr;
    void* element_ = nullptr;
};
