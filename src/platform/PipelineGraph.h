#pragma once
// The graph layer realised on a GStreamer pipeline.
//
// Each filter is one element of the pipeline, named after the filter. A
// connection is a link between two pads, with the elements a direct
// connection needs placed in between out of sight (a queue after each
// splitter output, a parser for a compressed stream, a converter for raw
// video or audio); they come and go with the connection.
//
// Splitters add their pads only while streaming. Their output pins are found
// beforehand by examining a private copy of the splitter and its upstream
// (PadDiscovery.h), and when the pipeline streams, each pad the splitter
// adds is linked, on the streaming thread, to the connection made on the
// corresponding pin (matched by stream id, else by pad name). Pads without a
// connection stay unlinked.
//
// Splitters that keep their file's own timeline (MPEG transport and program
// streams) are presented on a timeline that starts at 0, one origin per
// splitter, and report the length from their first frame (ZeroOrigin.h).
// Outputs that are not parsed go through a parser. A splitter of interleaved
// DV that reads its file ends after the last whole frame (an interrupted
// recording ends with part of one).
//
// A file holding one elementary stream is framed by the stream's parser,
// which stands where a splitter would; a parser or a splitter with a single
// output that is always there (the wave parser) learns the format it gives
// by examining the file. Formats read as the file states them
// (StreamCaps.h): the four-character codes of AVI video, DVD LPCM's rate
// and channels, the stream form of H.264 that parsers would change.
//
// Bus messages are handed to the thread that made the graph (the
// user-interface thread) as Qt events: completion, errors, damaged data and
// the progress of state changes. Damaged data is what a splitter or decoder
// warns it cannot read, or a splitter whose streams stop well before its
// length (StreamEnds.h): the graph then seeks to the key frame past the
// damage, so that reading goes on where the splitter finds its way again.
// A seek or rate change asked for while the pipeline is
// stopped is carried out as soon as it has pre-rolled; Stop() keeps the
// position for the next start (relinking streams or decoders does not move
// the playback position); removing the source filter forgets it.
#include "platform/FilterGraph.h"
#include "platform/PipelineCaps.h"
#include "platform/ZeroOrigin.h"

#include <QObject>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class TPipelineFilter;
class TPipelinePin;
struct TPipelineRouteTable;

class TPipelinePlatform : public IGraphPlatform {
public:
    // The process-wide platform; gst_init must have been called.
    static TPipelinePlatform& Instance();

    std::unique_ptr<IFilterGraph> CreateGraph() override;
    TFilterPtr CreateFilter(const QString& factoryName) override;
    bool LoadPluginFile(const QString& path, QString* error = nullptr) override;
    bool FactoryFromFile(const QString& factoryName, const QString& path, QString* error = nullptr) override;

    // An element instance of ours as a filter. Takes over one reference to
    // `element` (a floating reference is sunk).
    TFilterPtr FilterForElement(GstElement* element);
    // The element of a filter of this layer, or null.
    static GstElement* ElementOf(const TFilterPtr& filter);

    // Time limit of the examination of a splitter's streams.
    int DiscoveryTimeoutMs = 8000;

private:
    TPipelinePlatform();
};

class TPipelineGraph : public QObject, public IFilterGraph {
    Q_OBJECT
public:
    explicit TPipelineGraph(TPipelinePlatform& platform, QObject* parent = nullptr);
    ~TPipelineGraph() override;

    IGraphPlatform& Platform() const override { return platform_; }
    QString LastError() const override { return lastError_; }

    TAddFilterResult AddFilter(const TFilterPtr& filter, const QString& name, QString* finalName = nullptr) override;
    bool RemoveFilter(const TFilterPtr& filter) override;
    std::vector<TFilterPtr> Filters() const override;
    TFilterPtr FindFilterByName(const QString& name) const override;
    bool LoadFile(const TFilterPtr& source, const QString& fileName) override;
    bool IsFileSource(const TFilterPtr& filter) const override;

    bool ConnectDirect(const TPinPtr& out, const TPinPtr& in) override;
    bool Connect(const TPinPtr& out, const TPinPtr& in, const TFilterChooser& chooser = {}) override;
    bool Disconnect(const TPinPtr& pin) override;
    TPinPtr ConnectedTo(const TPinPtr& pin) const override;
    bool ConnectionMediaType(const TPinPtr& pin, TMediaType& out) const override;
    QString ConnectionFormatText(const TPinPtr& pin) const override;

    IStreamSelect* StreamSelect(const TFilterPtr& filter) override;
    // Filters with a subtitle input pad: the file's cues, read ahead, come
    // from a source of ours out of sight, linked to that pad.
    ISubtitleFile* SubtitleFile(const TFilterPtr& filter) override;

    bool Run() override;
    bool Pause() override;
    bool Stop() override;
    TGraphStateQuery GetState(int timeoutMs) override;
    void SetSynchronised(bool on) override;
    bool Synchronised() const override { return synchronised_; }

    bool SetPosition(TMediaTime position, unsigned flags = SeekDefault) override;
    // Splitters with an index seek to the key frame before the position and
    // the decoders clip what comes before it. False while the graph holds a
    // splitter that keeps the file's own timeline (MPEG program and
    // transport streams): without an index, its seeks are placed on time
    // stamps read on the way and may end past a position near the end.
    bool AccurateSeeksLand() const override;
    bool GetPosition(TMediaTime& position) override;
    bool GetDuration(TMediaTime& duration) override;
    bool SetRate(double rate) override;
    double Rate() const override { return rate_; }
    void SetVolume(int volume) override;
    int Volume() const override { return volume_; }

    GstElement* Pipeline() const { return pipeline_; }
    // The hidden elements placed in the connection at `pin` (tests, messages).
    QStringList ConnectionAdapters(const TPinPtr& pin) const;

    // Internal: the format arriving at the first connected input of `filter`.
    TCapsRef InputCaps(const TPipelineFilter* filter, int depth) const;
    // Internal: called by the stream selection of a filter of this graph.
    void StreamSelectionChanged(TPipelineFilter* filter);
    // Internal: the subtitle file role of a filter of this graph.
    bool SetSubtitleFile(TPipelineFilter* filter, const QString& fileName);

protected:
    bool event(QEvent* event) override;

private:
    static void ApplyVolume(GstElement* element, int volume);
    struct TLink {
        std::shared_ptr<TPipelinePin> Out;
        std::shared_ptr<TPipelinePin> In;
        QStringList AdapterFactories;
        std::vector<GstElement*> Adapters;  // owned by the pipeline
    };
    struct TPendingSeek {
        int64_t PositionNs = 0;
        unsigned Flags = SeekDefault;
    };
    // A splitter that stopped at damaged data, waiting for its renderers to
    // show what was read before it resumes further on.
    struct TResume {
        TObjRef<GstElement> Splitter;
        int64_t PositionNs = 0;
        guint Marker = 0;
        std::vector<GstElement*> Waiting;  // renderers the marker has not reached
    };

    static std::shared_ptr<TPipelineFilter> Cast(const TFilterPtr& filter);
    static std::shared_ptr<TPipelinePin> Cast(const TPinPtr& pin);
    bool Holds(const std::shared_ptr<TPipelineFilter>& filter) const;
    bool NameTaken(const QString& name) const;
    const TLink* FindLink(const TPipelinePin* pin) const;
    void Fail(const QString& message) { lastError_ = message; }

    bool ConnectVia(const std::shared_ptr<TPipelinePin>& out, const std::shared_ptr<TPipelinePin>& in,
                    const TFilterChooser& chooser, int depth, QStringList& used);
    bool Examine(const std::shared_ptr<TPipelineFilter>& filter);
    bool ExamineParsed(const std::shared_ptr<TPipelineFilter>& parser, const std::shared_ptr<TPipelineFilter>& source);
    TTimelineMeasure MeasureOrigin(const std::shared_ptr<TPipelineFilter>& filter,
                                   const std::vector<std::shared_ptr<TPipelineFilter>>& chain);
    std::vector<std::shared_ptr<TPipelineFilter>> UpstreamOf(const std::shared_ptr<TPipelineFilter>& filter) const;
    bool IsUpstream(const TPipelineFilter* filter, const TPipelineFilter* of) const;
    void WithdrawOutputs(const std::shared_ptr<TPipelineFilter>& filter);
    void RemoveLinkAt(size_t index);
    void RebuildRoutes();
    bool Stopped() const;
    void Interrupt(bool begin);

    // `resume`: the graph's own seek past damaged data (a splitter's
    // resumptions go on).
    bool DoSeek(int64_t positionNs, unsigned flags, bool resume = false);
    void Advance();
    void HandleMessage(GstMessage* message, int generation);
    // A new run of the streams (seek, stop): what was reported is stale.
    void NewRun();
    void StreamStopped(GstMessage* message);
    void RendererReached(GstMessage* message);
    bool Reached(GstElement* renderer, guint marker) const;
    void Resume(const TResume& r);
    void ReportDamage(int64_t positionNs, const QString& text);

    TPipelinePlatform& platform_;
    GstElement* pipeline_ = nullptr;
    std::vector<std::shared_ptr<TPipelineFilter>> filters_;
    std::vector<TLink> links_;
    std::shared_ptr<TPipelineRouteTable> routes_;
    QString lastError_;
    TGraphState target_ = TGraphState::Stopped;
    std::optional<TPendingSeek> pendingSeek_;
    double rate_ = 1.0;
    int volume_ = 10000;
    double appliedRate_ = 1.0;
    bool synchronised_ = true;
    std::atomic<int> generation_{0};
    int adapterCount_ = 0;
    int readerCount_ = 0;
    int interruptDepth_ = 0;
    // Where the last damage was reported.
    static constexpr int64_t kNoDamage = std::numeric_limits<int64_t>::min();
    static constexpr int64_t kDamageSpanNs = 1'000'000'000;
    int64_t lastDamageNs_ = kNoDamage;
    std::optional<TResume> resume_;
    // Renderers that a marker (its sequence number) or an end (0) reached in
    // this run.
    std::vector<std::pair<GstElement*, guint>> reached_;

    static GstBusSyncReply OnBusSync(GstBus* bus, GstMessage* message, gpointer data);
};
