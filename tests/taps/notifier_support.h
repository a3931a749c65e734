#pragma once
// Support for the stream-tap tests: a manager that records what the taps send
// and post (copying the records at once, as the real managers do), a pipeline
// driven from the user-interface thread that keeps dispatching the managers'
// messages while it waits, and a DV file whose frames carry their own index
// in the time code and the recording time.
#include "base/MediaTime.h"
#include "base/VideoData.h"
#include "messaging/MessagePort.h"
#include "taps/FrameData.h"
#include "taps/VideoNotifier.h"

#include <QImage>
#include <QString>
#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace taptest {

// One message as the recorder received it.
struct TReceived {
    int Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    TframeData Frame;      // 9226, 9220: the record read at the address
    TVideoData Video;      // 9219
    TDateCodeRecord Date;  // 9228
    QString Text;          // 9242, 9248
};

// Records the messages the taps post and send to it, on the user-interface
// thread.
class TTapRecorder : public TBVMessageHandler {
public:
    TTapRecorder();
    ~TTapRecorder();
    void WndProc(TBVMessage& message) override;
    std::shared_ptr<TBVMessagePort> MessagePort() const { return port_; }

    // Called on the user-interface thread after each message is recorded.
    std::function<void(const TReceived&)> OnMessage;

    std::vector<TReceived> All() const;
    std::vector<TReceived> Of(int msg) const;
    int Count(int msg) const;
    void Clear();

private:
    std::shared_ptr<TBVMessagePort> port_;
    mutable std::mutex mutex_;
    std::vector<TReceived> received_;
};

// Processes the user-interface thread's events for `ms` milliseconds.
void Pump(int ms);

class TPipeline {
public:
    // gst-launch syntax; our elements are registered first.
    explicit TPipeline(const QString& description);
    ~TPipeline();
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    bool Ok() const { return pipeline_ != nullptr; }
    GstElement* Pipeline() const { return pipeline_; }
    // Element by name (borrowed).
    GstElement* Get(const char* name) const;
    GstPad* Pad(const char* element, const char* pad) const;  // borrowed

    // Changes the state and waits for it, dispatching messages meanwhile.
    // False on failure, error or time-out.
    bool SetState(GstState state, int timeoutMs = 30000);
    // Flushing seek to `position` (100-ns units) with `extraFlags`, then waits
    // for the pipeline to settle in its state.
    bool Seek(TMediaTime position, GstSeekFlags extraFlags = GST_SEEK_FLAG_NONE, int timeoutMs = 30000);
    // Waits for the end of the stream (false on error or time-out).
    bool WaitEos(int timeoutMs = 60000);
    QString Error() const { return error_; }

private:
    // Reads the bus; true once `type` was seen.
    bool DrainBus(GstMessageType wanted);

    GstElement* pipeline_ = nullptr;
    QString error_;
    bool eos_ = false;
    bool asyncDone_ = false;
};

inline constexpr TMediaTime kPalFrame = 400000;  // 25 frames per second

// Time code and recording time written into frame i of the coded DV file.
TDVTimeCode CodedTimeCode(int index);
// Frame index of a time code written by CodedTimeCode (-1 when it is not one).
int CodedIndex(const TDVTimeCode& tc);
int CodedIndexOfRecDate(double recDate);

// A PAL 4:3 DV file of `frames` frames (raw DIF, with audio and frame marks)
// in which frame i has time code 00:mm:ss:ff of i and recording date
// 2015-06-14 10:mm:ss with i seconds added. Made once per size and cached.
QString CodedDVFile(int frames);

// Frame `index` of CodedDVFile(60) (PAL, time code 0:00:00:ff of the index),
// and the first frame of the NTSC 4:3 test file; empty on failure. Read from
// the media cache, so that no process is started once the cache is warm.
std::vector<std::uint8_t> CodedPalFrame(int index = 0);
std::vector<std::uint8_t> NtscFrame();

// Reads the frame mark of a BGRx buffer of the given caps (-1 when none).
int BufferMark(GstBuffer* buffer, GstCaps* caps);

// Pushes `buffer` into an application source (taking it).
void PushBuffer(GstElement* appsrc, GstBuffer* buffer);

// Adds a probe on `pad` that calls `onBuffer` for every buffer (streaming thread).
gulong OnBuffer(GstPad* pad, std::function<void(GstBuffer*)> onBuffer);

// What a probe records on a streaming thread, read by the test. Kept on the
// heap and shared with the probe (std::make_shared), never on the test's stack.
template <typename T>
class TRecords {
public:
    void Add(T item)
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // The records so far, taken out.
    std::vector<T> Take()
    {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        out.swap(items_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<T> items_;
};

// The number of buffers that passed `pad` from now on, counted by a probe.
std::shared_ptr<std::atomic<int>> CountBuffers(GstPad* pad);

}  // namespace taptest
