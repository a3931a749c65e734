#include "platform/ParsePipeline.h"

#include "platform/MediaTypeFromCaps.h"
#include "platform/StreamCaps.h"
#include "platform/ThrowAwayPipeline.h"
#include "platform/TsanHandOff.h"

#include <QFile>

#include <gst/app/gstappsink.h>

namespace {

using Clock = std::chrono::steady_clock;

// Frames mode: frames waiting in the appsink before the demuxer blocks.
constexpr guint kFrameQueue = 16;
// Longest single wait on the appsink or the bus.
constexpr GstClockTime kPollStep = 20 * GST_MSECOND;
// Discover mode: the list of streams is settled once this many buffers went
// through after the last new stream, or nothing new came for kQuiet.
// (parsebin does not tell when it has exposed its last stream.)
constexpr int kSettleBuffers = 50;
constexpr auto kQuiet = std::chrono::milliseconds(500);
// Largest first frame kept for analysis (a DV frame is 144000 bytes).
constexpr gsize kMaxFirstFrame = 1 << 20;

GstElement* MakeElement(const char* factory, QString& error)
{
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e)
        error = QStringLiteral("élément GStreamer « %1 » introuvable").arg(QString::fromLatin1(factory));
    return e;
}

QString TimeoutText(int timeoutMs)
{
    return QStringLiteral("pas de réponse du décodeur en %1 s").arg(timeoutMs / 1000.0);
}

}  // namespace

TParsePipeline::TParsePipeline(const QString& path, Mode mode)
    : path_(path)
    , mode_(mode)
{
}

TParsePipeline::~TParsePipeline()
{
    if (pipeline_) {
        pipeline_->Stop();
        TsanHandOffAcquire(this);  // back from the streaming threads
        pipeline_.reset();
    }
    for (Stream& s : streams_)
        if (s.Caps)
            gst_caps_unref(s.Caps);
    for (GstPad* pad : streamPads_)
        gst_object_unref(pad);
}

bool TParsePipeline::TakeBusError(QString& error)
{
    if (!pipeline_)
        return false;
    const TBusNote note = pipeline_->Pop(0, GST_MESSAGE_ERROR);
    if (note.Kind != TBusNote::TKind::Error)
        return false;
    error = note.Text;
    resourceError_ = note.ResourceError;
    return true;
}

bool TParsePipeline::TakeBusEos()
{
    return pipeline_ && pipeline_->Pop(0, GST_MESSAGE_EOS).Kind == TBusNote::TKind::Eos;
}

void TParsePipeline::OnPadAdded(GstElement*, GstPad* pad, gpointer self)
{
    const TTsanHold hold(self);
    static_cast<TParsePipeline*>(self)->PadAdded(pad);
}

void TParsePipeline::OnNoMorePads(GstElement*, gpointer self)
{
    const TTsanHold hold(self);
    auto* pipeline = static_cast<TParsePipeline*>(self);
    std::lock_guard lock(pipeline->mutex_);
    pipeline->noMorePads_ = true;
}

void TParsePipeline::OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
{
    const TTsanHold hold(self);
    static_cast<TParsePipeline*>(self)->ElementAdded(element);
}

GstPadProbeReturn TParsePipeline::OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    const TTsanHold hold(self);
    auto* pipeline = static_cast<TParsePipeline*>(self);
    pipeline->Buffer(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    // Frames mode only needs to know that data flows.
    return pipeline->mode_ == Mode::Discover ? GST_PAD_PROBE_OK : GST_PAD_PROBE_REMOVE;
}

void TParsePipeline::ElementAdded(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass || !g_strrstr(klass, "Demux"))
        return;
    const QString name = QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
    std::lock_guard lock(mutex_);
    if (name == QLatin1String("dvdemux") && !demuxers_.isEmpty())
        dvAfterDemuxer_ = true;
    demuxers_ << name;
}

void TParsePipeline::Buffer(GstPad* pad, GstBuffer* buffer)
{
    std::lock_guard lock(mutex_);
    const qsizetype i = streamPads_.indexOf(pad);
    if (i < 0)
        return;
    ++buffersSinceLastPad_;
    Stream& s = streams_[i];
    if (s.DataSeen)
        return;
    s.DataSeen = true;
    if (buffer && s.Major == MEDIATYPE_Video && mode_ == Mode::Discover && gst_buffer_get_size(buffer) <= kMaxFirstFrame) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            s.FirstFrame.assign(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
}

bool TParsePipeline::Settled(Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    if (streams_.isEmpty())
        return false;
    for (const Stream& s : streams_)
        if ((s.Major == MEDIATYPE_Video || s.Major == MEDIATYPE_Audio) && !s.DataSeen)
            return false;
    return noMorePads_ || buffersSinceLastPad_ >= kSettleBuffers || now - lastPad_ >= kQuiet;
}

void TParsePipeline::PadAdded(GstPad* pad)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const TGuid major = MajorTypeFromCaps(caps);

    bool useAppSink = false;
    {
        std::lock_guard lock(mutex_);
        useAppSink = mode_ == Mode::Frames && major == MEDIATYPE_Video && !appSinkMade_;
        appSinkMade_ = appSinkMade_ || useAppSink;
    }
    // The sink runs before it is linked and before NextFrame may see it: a
    // sink not yet started refuses data, and an appsink not yet started
    // reads as ended.
    GstElement* sink = pipeline_->AddSink(useAppSink ? "appsink" : "fakesink");
    if (!sink) {
        if (caps)
            gst_caps_unref(caps);
        return;
    }
    if (useAppSink)
        g_object_set(sink, "emit-signals", FALSE, "drop", FALSE, "max-buffers", kFrameQueue, nullptr);
    {
        std::lock_guard lock(mutex_);
        if (useAppSink)
            frameStream_ = int(streams_.size());
        Stream s;
        s.Major = major;
        s.Caps = caps;
        s.Sink = sink;
        s.AppSink = useAppSink;
        streams_ << s;
        streamPads_ << GST_PAD(gst_object_ref(pad));
        lastPad_ = Clock::now();
        buffersSinceLastPad_ = 0;
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &TParsePipeline::OnBuffer, this, nullptr);
    TThrowAwayPipeline::LinkToSink(pad, sink);
}

bool TParsePipeline::Start(QString& error)
{
    error.clear();
    pipeline_ = std::make_unique<TThrowAwayPipeline>("framelift-probe");
    GstElement* source = MakeElement("filesrc", error);
    GstElement* parse = source ? MakeElement("parsebin", error) : nullptr;
    if (!source || !parse) {
        if (source)
            gst_object_unref(source);
        return false;
    }
    g_object_set(source, "location", QFile::encodeName(path_).constData(), nullptr);
    gst_bin_add_many(pipeline_->Bin(), source, parse, nullptr);
    if (!gst_element_link(source, parse)) {
        error = QStringLiteral("impossible de relier la source au démultiplexeur");
        return false;
    }
    g_signal_connect(parse, "pad-added", G_CALLBACK(&TParsePipeline::OnPadAdded), this);
    g_signal_connect(parse, "no-more-pads", G_CALLBACK(&TParsePipeline::OnNoMorePads), this);
    g_signal_connect(pipeline_->Pipeline(), "deep-element-added", G_CALLBACK(&TParsePipeline::OnDeepElementAdded),
                     this);
    // Formats as the file states them (see StreamCaps.h).
    WatchStreamFormats(pipeline_->Bin(), source);
    // Sinks never wait for a clock: the file is read as fast as it can be.
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_->Pipeline()), nullptr);
    TsanHandOffRelease(this);  // to the streaming threads
    if (!pipeline_->Play()) {
        if (!TakeBusError(error))
            error = QStringLiteral("le fichier ne peut pas être ouvert");
        return false;
    }
    return true;
}

bool TParsePipeline::WaitForStreams(int timeoutMs, QString& error)
{
    error.clear();
    if (!pipeline_) {
        error = QStringLiteral("pipeline absent");
        return false;
    }
    // Every video and audio stream under way: an error now is damage further
    // on (a cut last frame ...), which does not change the streams found;
    // reading the frames reports it.
    auto allUnderWay = [this] {
        std::lock_guard lock(mutex_);
        if (streams_.isEmpty())
            return false;
        for (const Stream& s : streams_)
            if ((s.Major == MEDIATYPE_Video || s.Major == MEDIATYPE_Audio) && !s.DataSeen)
                return false;
        return true;
    };
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TakeBusError(error)) {
            if (allUnderWay())
                error.clear();
            break;
        }
        if (TakeBusEos())
            break;
        if (Settled(Clock::now()))
            break;
        if (Clock::now() >= deadline) {
            error = TimeoutText(timeoutMs);
            break;
        }
        const TBusNote note = pipeline_->Pop(kPollStep, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (note.Kind != TBusNote::TKind::None) {
            if (note.Kind == TBusNote::TKind::Error && !allUnderWay()) {
                error = note.Text;
                resourceError_ = note.ResourceError;
            }
            break;
        }
    }
    // Stop the reading: the streams and their first frames are known.
    gst_element_set_state(pipeline_->Pipeline(), GST_STATE_PAUSED);
    RefreshCaps();
    return error.isEmpty();
}

void TParsePipeline::RefreshCaps()
{
    std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < streams_.size(); ++i) {
        Stream& s = streams_[i];
        GstPad* sinkPad = gst_element_get_static_pad(s.Sink, "sink");
        GstCaps* current = gst_pad_get_current_caps(sinkPad);
        // A stream that never reached its sink: the format its splitter
        // stated (a parser that got no frame states none of its own).
        if (!current)
            current = StatedCaps(streamPads_[i]);
        if (current) {
            if (s.Caps)
                gst_caps_unref(s.Caps);
            s.Caps = current;
            s.Major = MajorTypeFromCaps(current);
        }
        gst_object_unref(sinkPad);
    }
}

QList<TParsePipeline::Stream> TParsePipeline::Streams() const
{
    std::lock_guard lock(mutex_);
    return streams_;
}

bool TParsePipeline::DVInsideContainer() const
{
    std::lock_guard lock(mutex_);
    return dvAfterDemuxer_;
}

GstSample* TParsePipeline::NextFrame(int idleTimeoutMs, QString& error)
{
    error.clear();
    if (ended_ || !pipeline_)
        return nullptr;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(idleTimeoutMs);
    for (;;) {
        GstAppSink* sink = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (frameStream_ >= 0)
                sink = GST_APP_SINK(streams_[frameStream_].Sink);
        }
        if (sink) {
            if (GstSample* sample = gst_app_sink_try_pull_sample(sink, kPollStep))
                return sample;
        }
        // The frames queued before an error have been handed over; the error
        // itself (a damaged or cut file) ends the reading.
        if (TakeBusError(error)) {
            ended_ = true;
            return nullptr;
        }
        if (sink && gst_app_sink_is_eos(sink)) {
            ended_ = true;
            return nullptr;
        }
        if (!sink) {
            // No video stream yet: the end of the file means there is none.
            if (pipeline_->Pop(kPollStep, GST_MESSAGE_EOS).Kind == TBusNote::TKind::Eos) {
                ended_ = true;
                return nullptr;
            }
        }
        if (Clock::now() >= deadline) {
            error = QStringLiteral("aucune image reçue en %1 s").arg(idleTimeoutMs / 1000.0);
            ended_ = true;
            return nullptr;
        }
    }
}
