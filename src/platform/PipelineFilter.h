#pragma once
// Filters and pins of the GStreamer graph layer (internal to the layer).
//
// A filter wraps one element. Its static pins are the element's always-present
// pads. A splitter's output pins come from examining its stream (see
// PadDiscovery.h): one pin per stream found, named after the pad the
// element will add. The automatic source offers one output pin per kind
// (video, audio, subtitle) and stream selection among the streams of a kind.
#include "platform/FilterGraph.h"
#include "platform/PipelineCaps.h"

#include <array>
#include <memory>
#include <vector>

class TPipelineGraph;
class TPipelineFilter;

// A stream found in a splitter's output.
struct TPipelineStream {
    QString PadName;
    QString StreamId;
    TCapsRef Caps;
    QString Language;
    QString Title;
    int64_t DurationNs = -1;
    TGuid Major;
};

enum class TPipelinePinSource {
    StaticPad,  // an always-present pad of the element
    Stream,     // a splitter's stream (pad added when streaming)
    Kind,       // the automatic source's pin of one kind: its selected stream
};

// Kinds of the automatic source's pins, in pin order.
enum { kKindVideo = 0, kKindAudio = 1, kKindSubtitle = 2, kKindCount = 3 };

class TPipelinePin : public IPin {
public:
    TPipelinePin(const std::shared_ptr<TPipelineFilter>& owner, const QString& name, TPinDirection direction,
                TPipelinePinSource source);

    QString Name() const override { return name_; }
    TPinDirection Direction() const override { return direction_; }
    TFilterPtr Filter() const override;
    bool Withdrawn() const override { return withdrawn_; }
    TGuid MajorType() const override;
    TGuid Category() const override { return {}; }
    bool MediaType(TMediaType& out) const override;
    QString FormatText() const override;

    std::shared_ptr<TPipelineFilter> Owner() const { return owner_.lock(); }
    TPipelinePinSource Source() const { return source_; }
    bool Dynamic() const { return source_ != TPipelinePinSource::StaticPad; }
    // Static pad name, or the name of the stream's pad.
    QString PadName() const;
    QString StreamId() const;
    // Format offered (outputs) or accepted (inputs).
    TCapsRef Caps() const;
    TCapsRef CapsAt(int depth) const;

    int Stream = -1;  // TPipelinePinSource::Stream: index in the owner's streams
    int Kind = -1;    // TPipelinePinSource::Kind: kKindVideo ...
    void Withdraw() { withdrawn_ = true; }

private:
    std::weak_ptr<TPipelineFilter> owner_;
    QString name_;
    TPinDirection direction_;
    TPipelinePinSource source_;
    bool withdrawn_ = false;
};

class TPipelineFilter : public IFilter, public std::enable_shared_from_this<TPipelineFilter> {
public:
    // Takes over one reference to `element` (a floating one is sunk).
    static std::shared_ptr<TPipelineFilter> Make(GstElement* element, const QString& factoryName,
                                                const QString& longName);
    ~TPipelineFilter() override;

    QString Name() const override { return name_; }
    QString FactoryName() const override { return factory_; }
    QString LongName() const override { return longName_; }
    std::vector<TPinPtr> Pins() const override;
    IFilterGraph* Graph() const override;

    GstElement* Element() const { return element_; }
    TPipelineGraph* OwnerGraph() const { return graph_; }
    void SetGraph(TPipelineGraph* graph, const QString& name)
    {
        graph_ = graph;
        if (graph)
            name_ = name;
    }

    bool HasDynamicOutputs() const { return dynamic_; }
    bool IsSource() const { return source_; }
    bool IsAutoSource() const { return auto_; }
    bool IsFileSource() const;

    const std::vector<std::shared_ptr<TPipelinePin>>& StaticPins() const { return static_; }
    const std::vector<std::shared_ptr<TPipelinePin>>& OutputPins() const { return outputs_; }
    const std::vector<TPipelineStream>& Streams() const { return streams_; }
    // Replaces the streams and rebuilds the output pins (the old ones are
    // withdrawn). The automatic source keeps its selection when the streams
    // are the same.
    void SetStreams(std::vector<TPipelineStream> streams);
    void ClearStreams() { SetStreams({}); }
    // The stream feeding the pin of `kind`, or -1.
    int SelectedStream(int kind) const { return kind >= 0 && kind < kKindCount ? selected_[size_t(kind)] : -1; }
    bool SelectStream(int index);
    static int KindOf(const TGuid& major);
    int64_t DurationNs() const;

    // File source: the file's detected format.
    TCapsRef FileCaps;
    QString FileName;
    // Parser fed by a file source: the format of its output, found by
    // examining the file (null until then).
    TCapsRef ParsedCaps;

    IStreamSelect* StreamSelect();

    // Subtitle renderer: the name of its subtitle input pad, empty when it
    // has none.
    QString SubtitlePad() const;
    // The subtitle file it draws and the source of its cues (owned here,
    // linked to the subtitle pad while the filter is in a graph); empty and
    // null when none.
    QString SubtitleFileName;
    GstElement* SubtitleReader = nullptr;
    // Unlinks the reader and takes it out of its pipeline; the reader is kept.
    void DetachSubtitleReader();
    // Detaches and drops the reader and forgets the file.
    void DropSubtitleReader();
    // The role of the graph layer, made by the graph on first use.
    std::unique_ptr<ISubtitleFile> SubtitleRole;

private:
    TPipelineFilter(GstElement* element, const QString& factoryName, const QString& longName);
    void BuildStaticPins();

    GstElement* element_ = nullptr;
    QString factory_;
    QString longName_;
    QString name_;
    TPipelineGraph* graph_ = nullptr;
    bool dynamic_ = false;
    bool source_ = false;
    bool auto_ = false;
    std::vector<std::shared_ptr<TPipelinePin>> static_;
    std::vector<std::shared_ptr<TPipelinePin>> outputs_;
    std::vector<TPipelineStream> streams_;
    std::array<int, kKindCount> selected_{-1, -1, -1};
    std::unique_ptr<IStreamSelect> select_;
};
