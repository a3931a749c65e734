#pragma once
// ThreadSanitizer does not see the synchronisation inside GLib and Qt
// (futex-based locks, thread pools, task joins, posted events), through which
// GStreamer and Qt hand objects between threads. A hand-over is stated with a
// release on the giving side and an acquire on the taking side, on any
// address the two share. No effect in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void TsanHandOffAcquire(const void* p)
{
    __tsan_acquire(const_cast<void*>(p));
}
inline void TsanHandOffRelease(const void* p)
{
    __tsan_release(const_cast<void*>(p));
}
#else
inline void TsanHandOffAcquire(const void*) {}
inline void TsanHandOffRelease(const void*) {}
#endif

// Taken over for the duration of a callback on another thread, and handed
// back when it returns.
class TTsanHold {
public:
    explicit TTsanHold(const void* p) : p_(p) { TsanHandOffAcquire(p_); }
    ~TTsanHold() { TsanHandOffRelease(p_); }
    TTsanHold(const TTsanHold&) = delete;
    TTsanHold& operator=(const TTsanHold&) = delete;

private:
    const void* p_;
};
