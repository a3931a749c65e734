/*
 * Shared helpers for the tap tests. TTapRecorder receives messages on a port, copies the payload
 * of known message kinds into a TReceived and stores it under a mutex, so tests can query records
 * from any thread. TPipeline wraps gst_parse_launch; its state changes, seeks and end-of-stream
 * waits poll the bus and pump the Qt event loop until they succeed, fail or time out. The coded DV
 * file writes a time code and recording date derived from each frame's index into every frame, so
 * an index can be read back. The pad-probe helpers run callbacks or count buffers on the streaming
 * threads.
 */
#include "notifier_support.h"

#include "dv_frames.h"
#include "messaging/BVMessages.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/TapRing.h"
#include "taps/VideoSink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <map>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer settings of the test program (TSAN_OPTIONS still overrides
// them):
// - ignore_noninstrumented_modules: GLib and GStreamer are not instrumented;
//   their own memory accesses (through intercepted calls such as memcpy and
//   free) are synchronised by futex-based locks and queues that the tool
//   cannot see, and would otherwise be reported as races inside GStreamer.
//   Our code's accesses are still checked; where GStreamer hands an element
//   or a buffer to a streaming thread, the elements state it explicitly
//   (TsanHandOffAcquire/TsanHandOffRelease).
// - die_after_fork=0: test media are made by running ffmpeg (fork and exec)
//   once GStreamer's threads exist; the child only executes ffmpeg.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1:die_after_fork=0";
}
#endif

namespace taptest {

// ---------------------------------------------------------------------------
// Recorder

TTapRecorder::TTapRecorder()
    : port_(TBVMessagePort::Open(this))
{
}

// Closes the port that the constructor opened with this recorder as its target.
TTapRecorder::~TTapRecorder()
{
    port_->Close();
}

// The payload that WParam or LParam points to is copied during the call, so a stored record no
// longer depends on the sender's storage. A null pointer leaves the field default-constructed.
void TTapRecorder::WndProc(TBVMessage& message)
{
    TReceived r;
    r.Msg = message.Msg;
    r.WParam = message.WParam;
    r.LParam = message.LParam;
    // Frame data and audio format carry a TframeData in LParam, and frame format carries a
    // TVideoData in LParam. The date code record and the position texts come in WParam. Any other
    // kind is kept with only its raw parameters.
    switch (message.Msg) {
    case BVM_FrameData:
        if (message.LParam)
            r.Frame = *reinterpret_cast<const TframeData*>(message.LParam);
        break;
    case BVM_AudioFormat:
        if (message.LParam)
            r.Frame = *reinterpret_cast<const TframeData*>(message.LParam);
        break;
    case BVM_FrameFormat:
        if (message.LParam)
            r.Video = *reinterpret_cast<const TVideoData*>(message.LParam);
        break;
    case BVM_DVDatecode:
        if (message.WParam)
            r.Date = *reinterpret_cast<const TDateCodeRecord*>(message.WParam);
        break;
    case BVM_PositionText:
    case BVM_NavPosition:
        if (message.WParam)
            r.Text = *reinterpret_cast<const QString*>(message.WParam);
        break;
    default:
        break;
    }
    {
        // The lock covers only the push. OnMessage runs after the lock is released, so a callback
        // can call Of, Count or Clear without taking the held lock again.
        std::lock_guard lock(mutex_);
        received_.push_back(r);
    }
    // The callback runs on the delivering thread after the record is stored, so counts taken
    // inside it already include the current message.
    if (OnMessage)
        OnMessage(r);
    message.Result = 0;
}

std::vector<TReceived> TTapRecorder::All() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

// Returns a copy of the matching records in arrival order, so the caller can iterate it while new
// messages keep arriving.
std::vector<TReceived> TTapRecorder::Of(int msg) const
{
    std::lock_guard lock(mutex_);
    std::vector<TReceived> out;
    for (const TReceived& r : received_)
        if (r.Msg == msg)
            out.push_back(r);
    return out;
}

int TTapRecorder::Count(int msg) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const TReceived& r : received_)
        n += r.Msg == msg ? 1 : 0;
    return n;
}

void TTapRecorder::Clear()
{
    std::lock_guard lock(mutex_);
    received_.clear();
}

// The do-while runs at least one pass, even for ms ≤ 0. Each pass handles events for up to 5 ms,
// then sleeps 0.5 ms.
void Pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    } while (timer.elapsed() < ms);
}

// ---------------------------------------------------------------------------
// Pipeline

TPipeline::TPipeline(const QString& description)
{
    // The custom elements are registered before parsing, so their names resolve in the
    // description.
    RegisterFrameliftElements();
    GError* err = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &err);
    // gst_parse_launch can return a pipeline together with a recoverable error. Any error discards
    // that pipeline, leaving pipeline_ null and the message in error_.
    if (err) {
        error_ = QString::fromUtf8(err->message);
        g_error_free(err);
        if (pipeline_) {
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
    }
    // Takes ownership of a floating reference, so the single unref in the destructor balances it.
    if (pipeline_)
        gst_object_ref_sink(pipeline_);
}

TPipeline::~TPipeline()
{
    if (!pipeline_)
        return;
    // Going to NULL first stops the streaming threads before the events are run and the pipeline
    // is released.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    // Posted messages may still point into the elements' rings: run them
    // while the elements exist.
    QCoreApplication::processEvents();
    gst_object_unref(pipeline_);
}

GstElement* TPipeline::Get(const char* name) const
{
    if (!pipeline_)
        return nullptr;
    // The returned element is borrowed: the caller must not unref it, and it stays valid only
    // while the pipeline exists. The same holds for Pad.
    GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (e)
        gst_object_unref(e);  // the pipeline keeps it
    return e;
}

GstPad* TPipeline::Pad(const char* element, const char* pad) const
{
    GstElement* e = Get(element);
    if (!e)
        return nullptr;
    GstPad* p = gst_element_get_static_pad(e, pad);
    if (p)
        gst_object_unref(p);
    return p;
}

// Pops every pending message. An error keeps its text in error_, and a later error overwrites an
// earlier one. End of stream and ASYNC_DONE set their flags. Passing GST_MESSAGE_UNKNOWN just
// drains the bus, because no popped message has that type.
bool TPipeline::DrainBus(GstMessageType wanted)
{
    bool seen = false;
    GstBus* bus = gst_element_get_bus(pipeline_);
    while (GstMessage* msg = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(msg, &err, &debug);
            error_ = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(err ? err->message : "error"),
                                                   QString::fromUtf8(debug ? debug : ""));
            if (err)
                g_error_free(err);
            g_free(debug);
            break;
        }
        case GST_MESSAGE_EOS:
            eos_ = true;
            break;
        case GST_MESSAGE_ASYNC_DONE:
            asyncDone_ = true;
            break;
        default:
            break;
        }
        if (GST_MESSAGE_TYPE(msg) == wanted)
            seen = true;
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    return seen;
}

bool TPipeline::SetState(GstState state, int timeoutMs)
{
    if (!pipeline_)
        return false;
    // Going to READY or below clears eos_, so a later WaitEos waits for the next end of stream.
    if (state <= GST_STATE_READY)
        eos_ = false;
    if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) {
        DrainBus(GST_MESSAGE_UNKNOWN);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        GstState current = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn r = gst_element_get_state(pipeline_, &current, &pending, 0);
        DrainBus(GST_MESSAGE_UNKNOWN);
        // error_ is not cleared here, so an error recorded earlier makes this call fail too.
        if (!error_.isEmpty() || r == GST_STATE_CHANGE_FAILURE)
            return false;
        // NO_PREROLL, returned for live sources, counts as reaching the state.
        if ((r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) && current == state)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        Pump(2);
    }
}

// Always flushes. The position is multiplied by 100 to give nanoseconds, so 400000 units become 40
// ms. Both flags are cleared first, so only later drains can end the wait.
bool TPipeline::Seek(TMediaTime position, GstSeekFlags extraFlags, int timeoutMs)
{
    if (!pipeline_)
        return false;
    asyncDone_ = false;
    eos_ = false;
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | extraFlags), gint64(position) * 100))
        return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        DrainBus(GST_MESSAGE_UNKNOWN);
        if (!error_.isEmpty())
            return false;
        GstState current = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn r = gst_element_get_state(pipeline_, &current, nullptr, 0);
        // Done once an ASYNC_DONE has been seen and the state has settled, or when the seek ran
        // into the end of the stream.
        if (asyncDone_ && r == GST_STATE_CHANGE_SUCCESS)
            return true;
        if (eos_)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        Pump(2);
    }
}

// If an earlier drain already saw the end of the stream, the loop is skipped but posted events are
// still run.
bool TPipeline::WaitEos(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!eos_) {
        DrainBus(GST_MESSAGE_EOS);
        if (!error_.isEmpty())
            return false;
        if (eos_)
            break;
        if (timer.elapsed() > timeoutMs)
            return false;
        Pump(2);
    }
    // What the elements posted before the end (the end comes after their
    // last sample) is handled now.
    return RunPostedEvents();
}

// ---------------------------------------------------------------------------
// Coded DV file

TDVTimeCode CodedTimeCode(int index)
{
    // The index is read at 25 frames per second, and the hours are always 0. For example, index
    // 1523 gives 1523/25 = 60 s, so minutes 1, seconds 0 and frames 1523 % 25 = 23. Minutes wrap
    // at 60.
    TDVTimeCode tc;
    tc.Hours = 0;
    tc.Minutes = std::uint8_t((index / 25 / 60) % 60);
    tc.Seconds = std::uint8_t((index / 25) % 60);
    tc.Frames = std::uint8_t(index % 25);
    return tc;
}

// The inverse of CodedTimeCode: (1 × 60 + 0) × 25 + 23 = 1523. Any time code with non-zero hours
// gives -1.
int CodedIndex(const TDVTimeCode& tc)
{
    if (tc.Hours != 0)
        return -1;
    return (int(tc.Minutes) * 60 + int(tc.Seconds)) * 25 + int(tc.Frames);
}

namespace {

// The recording date-time of frame 0; frame i is written i seconds later.
const QDateTime kCodedBase(QDate(2015, 6, 14), QTime(10, 0, 0));

}  // namespace

int CodedIndexOfRecDate(double recDate)
{
    // Days since 30 December 1899.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // Rounds the day count to whole milliseconds, away from zero. The milliseconds since
    // kCodedBase are then divided by 1000, truncating. Since the date advances one second per
    // frame, the result is the frame index; a date 2 s after the base gives 2.
    const qint64 ms = qint64(recDate * 86400000.0 + (recDate >= 0 ? 0.5 : -0.5));
    return int(kCodedBase.msecsTo(epoch.addMSecs(ms)) / 1000);
}

QString CodedDVFile(int frames)
{
    // The cache is keyed by frame count and guarded for concurrent callers. A cached path is
    // reused only while its file still exists; otherwise the file is rebuilt.
    static std::mutex lock;
    static std::map<int, QString> made;
    std::lock_guard guard(lock);
    if (auto it = made.find(frames); it != made.end() && QFile::exists(it->second))
        return it->second;

    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::DvPal4x3);
    recipe.name = QStringLiteral("taps-coded");
    recipe.frames = frames;
    const QString source = TestMedia::Video(recipe);
    if (source.isEmpty()) {
        ADD_FAILURE() << "cannot make DV media: " << TestMedia::LastError().toStdString();
        return QString();
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << source.toStdString();
        return QString();
    }
    const QByteArray all = in.readAll();
    // The source must hold at least frames × DVFrameSize625 bytes, and any bytes past that are
    // dropped.
    if (all.size() < qint64(frames) * qint64(DVFrameSize625)) {
        ADD_FAILURE() << "DV file too short: " << all.size();
        return QString();
    }
    QByteArray out;
    out.reserve(all.size());
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> frame(all.begin() + qsizetype(i) * qsizetype(DVFrameSize625),
                                        all.begin() + qsizetype(i + 1) * qsizetype(DVFrameSize625));
        const TDVTimeCode tc = CodedTimeCode(i);
        const QDateTime when = kCodedBase.addSecs(i);
        // Every k from 0 to 11 gets the same time code and recording date, so the frame reads the
        // same whichever k is looked at.
        for (int k = 0; k < 12; ++k) {
            dvtest::WriteTimeCode(frame, k, tc.Hours, tc.Minutes, tc.Seconds, tc.Frames);
            dvtest::WriteRecDate(frame, k, when.date().year(), when.date().month(), when.date().day(),
                                 when.time().hour(), when.time().minute(), when.time().second());
        }
        out.append(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    }
    const QString path = QDir(TestMedia::CacheFolder()).filePath(QStringLiteral("taps-coded-%1.dv").arg(frames));
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // no partial file at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return QString();
    }
    // The path is cached only after a successful commit.
    made[frames] = path;
    return path;
}

namespace {

// Reads frame index of a file cut into equal frames. An empty path, which a failed CodedDVFile
// returns, or a short read records a test failure and returns an empty vector.
std::vector<std::uint8_t> FrameOfFile(const QString& path, std::size_t frameSize, int index)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(qint64(frameSize) * index)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray bytes = file.read(qint64(frameSize));
    if (bytes.size() != qsizetype(frameSize)) {
        ADD_FAILURE() << "short DV file " << path.toStdString();
        return {};
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::uint8_t> CodedPalFrame(int index)
{
    // Uses the 60-frame coded file, so index must be below 60.
    return FrameOfFile(CodedDVFile(60), DVFrameSize625, index);
}

std::vector<std::uint8_t> NtscFrame()
{
    return FrameOfFile(TestMedia::Path(TestMedia::Preset::DvNtsc4x3), DVFrameSize525, 0);
}

// Wraps plane 0 as a 32-bit RGB image without copying, so the mark is read before the frame is
// unmapped. A null buffer or caps, or a buffer that cannot be mapped, gives -1.
int BufferMark(GstBuffer* buffer, GstCaps* caps)
{
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps))
        return -1;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return -1;
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                       GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    const int mark = ReadFrameMark(image);
    gst_video_frame_unmap(&frame);
    return mark;
}

void PushBuffer(GstElement* appsrc, GstBuffer* buffer)
{
    TsanHandOffRelease(buffer);  // its time stamps, written here, are read by the elements
    // gst_app_src_push_buffer takes ownership of the buffer, so the caller must not use or unref
    // it afterwards.
    gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);
}

gulong OnBuffer(GstPad* pad, std::function<void(GstBuffer*)> onBuffer)
{
    // The callback lives on the heap for as long as the probe does. The destroy notify deletes it
    // when the probe is removed or the pad goes away. The returned id can be passed to
    // gst_pad_remove_probe.
    auto* fn = new std::function<void(GstBuffer*)>(std::move(onBuffer));
    // What the test set up before the probe is read on the streaming thread.
    TsanHandOffRelease(fn);
    return gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            const TTsanHold hold(data);
            (*static_cast<std::function<void(GstBuffer*)>*>(data))(GST_PAD_PROBE_INFO_BUFFER(info));
            // Returning OK lets every buffer pass on unchanged.
            return GST_PAD_PROBE_OK;
        },
        fn, [](gpointer data) {
            TsanHandOffAcquire(data);
            delete static_cast<std::function<void(GstBuffer*)>*>(data);
        });
}

std::shared_ptr<std::atomic<int>> CountBuffers(GstPad* pad)
{
    // The lambda holds its own copy of the shared pointer, so the counter stays alive while either
    // the probe or the caller still holds it.
    auto count = std::make_shared<std::atomic<int>>(0);
    OnBuffer(pad, [count](GstBuffer*) { ++*count; });
    return count;
}

}  // namespace taptest
