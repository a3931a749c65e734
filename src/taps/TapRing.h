#pragma once
// Pieces shared by the stream taps: the 48-slot rings of records that the
// notifiers hand to the managers by address, and the thread-safe holder of a
// manager's message port (the "window" a tap notifies).
#include "messaging/MessagePort.h"
#include "platform/TsanHandOff.h"

#include <gst/gst.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// A manager's message port as the taps keep it: a tap may hold it beyond the
// manager's life; posting and sending then fail.
using TTapPort = std::shared_ptr<TBVMessagePort>;

inline constexpr int kTapRingSize = 48;

// The write index after `index`: 0 (after a reset) gives 1, 48 wraps to 1.
constexpr int NextTapRingIndex(int index)
{
    return (index < 1 || index >= kTapRingSize) ? 1 : index + 1;
}

// Slots numbered 1..48 with one write index. Each slot also keeps the time
// stamp of the sample whose record it holds, so that a reader further down
// the stream can find the record of the frame it is looking at. The ring
// does no locking: its owner does.
template <class T>
class TTapRing {
public:
    int Index() const { return index_; }
    void Reset() { index_ = 0; }
    // Advances the write index and returns the slot to fill.
    int Advance()
    {
        index_ = NextTapRingIndex(index_);
        return index_;
    }
    static bool ValidIndex(int i) { return i >= 1 && i <= kTapRingSize; }
    T& Slot(int i) { return slots_[static_cast<std::size_t>(Clamp(i) - 1)]; }
    const T& Slot(int i) const { return slots_[static_cast<std::size_t>(Clamp(i) - 1)]; }
    GstClockTime Stamp(int i) const { return stamps_[static_cast<std::size_t>(Clamp(i) - 1)]; }
    void SetStamp(int i, GstClockTime t) { stamps_[static_cast<std::size_t>(Clamp(i) - 1)] = t; }

    // The slot holding the record of the sample stamped `stamp` (within
    // `tolerance`): `expected` when it matches, else the most recent match
    // looking back from the write index; 0 when no slot matches (or `stamp`
    // is none).
    int Find(int expected, GstClockTime stamp, GstClockTime tolerance = 0) const
    {
        if (!GST_CLOCK_TIME_IS_VALID(stamp))
            return 0;
        if (ValidIndex(expected) && Near(Stamp(expected), stamp, tolerance))
            return expected;
        int i = index_;
        for (int n = 0; n < kTapRingSize && ValidIndex(i); ++n) {
            if (Near(Stamp(i), stamp, tolerance))
                return i;
            i = i > 1 ? i - 1 : kTapRingSize;
        }
        return 0;
    }

private:
    static int Clamp(int i) { return ValidIndex(i) ? i : 1; }
    static bool Near(GstClockTime a, GstClockTime b, GstClockTime tolerance)
    {
        if (!GST_CLOCK_TIME_IS_VALID(a))
            return false;
        return (a > b ? a - b : b - a) <= tolerance;
    }

    std::array<T, kTapRingSize> slots_{};
    std::array<GstClockTime, kTapRingSize> stamps_ = MakeNoStamps();
    int index_ = 0;

    static std::array<GstClockTime, kTapRingSize> MakeNoStamps()
    {
        std::array<GstClockTime, kTapRingSize> a;
        a.fill(GST_CLOCK_TIME_NONE);
        return a;
    }
};

// A notification target, set on the user-interface thread and used on a
// streaming thread.
class TTapTarget {
public:
    void Set(TTapPort port)
    {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
    }
    TTapPort Get() const
    {
        std::lock_guard lock(mutex_);
        return port_;
    }
    bool IsSet() const
    {
        std::lock_guard lock(mutex_);
        return port_ != nullptr;
    }
    bool Post(int msg, intptr_t wparam, intptr_t lparam) const
    {
        const TTapPort port = Get();
        return port && port->PostMessage(msg, wparam, lparam);
    }
    // Waits for the manager to handle the message; gives up as soon as
    // `stopping` is set while the message is still queued. A message given
    // up (or refused by a closed port) is counted in `givenUp`.
    bool Send(int msg, intptr_t wparam, intptr_t lparam, const std::atomic<bool>* stopping,
              std::atomic<std::uint64_t>* givenUp = nullptr) const
    {
        const TTapPort port = Get();
        if (!port)
            return false;
        const bool handled = port->SendMessage(msg, wparam, lparam, stopping);
        if (!handled && givenUp)
            givenUp->fetch_add(1);
        return handled;
    }

private:
    mutable std::mutex mutex_;
    TTapPort port_;
};

// Low 32 bits of a 64-bit value as a message parameter (0..0xFFFFFFFF).
inline intptr_t TapLow32(int64_t value)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
