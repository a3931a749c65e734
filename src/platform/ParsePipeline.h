#pragma once
// The pipeline framelift-probe reads a file with: filesrc ! parsebin, every
// exposed stream ending in a sink of its own that never waits (no clock, no
// preroll), so a demultiplexer that adds its pads one after the other as
// data flows is never held back. Every wait is bounded.
#include "base/MediaType.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TThrowAwayPipeline;

class TParsePipeline {
public:
    enum class Mode {
        Discover,  // find the streams and the first frame of each video stream
        Frames,    // hand over every frame of the first video stream
    };

    struct Stream {
        TGuid Major;                // MEDIATYPE_Video, _Audio, _Subtitle, or another
        GstCaps* Caps = nullptr;    // owned by the pipeline object
        GstElement* Sink = nullptr; // owned by the pipeline
        bool AppSink = false;
        bool DataSeen = false;      // a first buffer went through
        std::vector<std::uint8_t> FirstFrame;  // Discover mode, video: its first buffer
    };

    TParsePipeline(const QString& path, Mode mode);
    ~TParsePipeline();
    TParsePipeline(const TParsePipeline&) = delete;
    TParsePipeline& operator=(const TParsePipeline&) = delete;

    // Builds the pipeline and starts it. False with a message in `error`
    // when it cannot start.
    bool Start(QString& error);

    // Discover mode: waits until the streams are settled (every video and
    // audio stream has carried data, and no new stream came while a run of
    // buffers went through, or for a short while) or the file ended. False
    // with a message in `error` on an error of the media framework or after
    // `timeoutMs`; the streams found so far stay readable.
    bool WaitForStreams(int timeoutMs, QString& error);

    // The exposed streams, in the order parsebin exposed them, with their
    // negotiated caps.
    QList<Stream> Streams() const;

    // True when a DV demuxer was plugged behind another demuxer: the DV
    // streams were split from an interleaved DV stream inside a container.
    bool DVInsideContainer() const;

    // Frames mode: the next frame of the first video stream. Returns a sample
    // (the caller unrefs it), or null at the end of the stream (`error`
    // empty), on an error of the media framework, or when no frame came for
    // `idleTimeoutMs` (`error` set).
    GstSample* NextFrame(int idleTimeoutMs, QString& error);

    // The last error came from reading the file itself (a resource error),
    // not from its content.
    bool ResourceError() const { return resourceError_; }

private:
    static void OnPadAdded(GstElement* element, GstPad* pad, gpointer self);
    static void OnNoMorePads(GstElement* element, gpointer self);
    static void OnDeepElementAdded(GstBin* bin, GstBin* subBin, GstElement* element, gpointer self);
    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void PadAdded(GstPad* pad);
    void ElementAdded(GstElement* element);
    void Buffer(GstPad* pad, GstBuffer* buffer);
    bool Settled(std::chrono::steady_clock::time_point now) const;
    void RefreshCaps();
    // Pops the first error message from the bus; true and its text in
    // `error` when there was one.
    bool TakeBusError(QString& error);
    bool TakeBusEos();

    QString path_;
    Mode mode_;
    std::unique_ptr<TThrowAwayPipeline> pipeline_;
    bool ended_ = false;
    bool resourceError_ = false;

    mutable std::mutex mutex_;
    QList<Stream> streams_;
    QList<GstPad*> streamPads_;  // parsebin's pad of each stream (a reference each)
    int frameStream_ = -1;
    bool appSinkMade_ = false;
    bool noMorePads_ = false;
    std::chrono::steady_clock::time_point lastPad_;
    int buffersSinceLastPad_ = 0;
    QStringList demuxers_;  // factory names of the demuxers plugged, in order
    bool dvAfterDemuxer_ = false;
};
