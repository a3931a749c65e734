#pragma once
// A fake of the graph layer (platform/FilterGraph.h) for logic tests: filters
// with scripted pins and formats, scripted refusals, and a record of every
// operation so that a test can check what was done and in which order.
//
//   FakePlatform platform;
//   platform.Define(FakeDef::FileSource(QStringLiteral("filesrc")));
//   platform.Define(FakeDef::Splitter(QStringLiteral("avidemux"), {QStringLiteral("video/x-msvideo")},
//                                      {FakeOut(QStringLiteral("video_0"), MEDIATYPE_Video, QStringLiteral("video/x-dv"))}));
//   auto graph = platform.NewGraph();
//   graph->RefuseName(QStringLiteral("File Source (Async.)"));
//   ... code under test ...
//   EXPECT_EQ(graph->Log, QStringList({...}));
//
// Formats are names ("video/x-h264"). An input accepts a format when one of
// its Accepts entries equals it, is "*", or is a prefix ending in "/*"
// ("video/*"); an input without Accepts takes anything. An output without a
// format passes on the format of its filter's first connected input.
//
// Splitters' Outputs appear when their first input gets connected and are
// withdrawn when it is disconnected; a file source's Outputs appear when a
// file is loaded. A filter with Streams offers stream selection and one
// output pin per kind (video, audio, subtitle) fed by its enabled stream.
//
// Automatic connection: directly when the formats fit; else through filters
// already in the graph (a free input that takes the format, then on from
// their outputs); else through the defined factories of Rank > 0 whose first
// input takes the format, best rank first (definition order between equals),
// each offered to the chooser first and added under its LongName; at most
// three filters deep. Filters tried in vain are removed again.
//
// Log lines (FakeGraph::Log):
//   "AddFilter <name> -> Ok" | "AddFilter <name> -> Renamed <final>" | "AddFilter <name> -> Failed"
//   "RemoveFilter <name>" [" -> failed"]   "LoadFile <filter> <file>" [" -> failed"]
//   "ConnectDirect <f>.<pin> -> <g>.<pin>" [" -> failed"]
//   "Connect <f>.<pin> -> <g>.<pin>" [" -> failed"]
//   "Offer <factory> -> refused" | "Offer <factory> -> accepted"
//   "Disconnect <f>.<pin>"       "Enable <filter> <index>"
//   "Run" "Pause" "Stop"  "SetRate <r>"  "SetPosition <t>" [" -> failed"]  "SetSynchronised <0|1>"
//   "SetVolume <v>"
// FakePlatform::Log: "CreateFilter <factory>" [" -> none"], "CreateGraph",
//   "LoadPluginFile <path>" [" -> failed"].
#include "platform/FilterGraph.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <set>
#include <memory>
#include <vector>

struct TFakePinDef {
    QString Name;
    TPinDirection Direction = TPinDirection::Output;
    TGuid MajorType;      // carried (outputs) or accepted (inputs; null: anything); null output: from upstream
    QString Format;       // outputs: format name; empty: pass-through
    QStringList Accepts;  // inputs: formats taken; empty: anything
    TMediaType Type;      // outputs: reported media type (majortype defaults to MajorType)
    TGuid Category;
};

struct TFakeStreamDef {
    TGuid MajorType;
    QString Format;
    QString Name;
    QString Language;
    TMediaType Type;
};

struct TFakeFilterDef {
    QString Factory;   // class identifier
    QString LongName;  // name under which automatic connection adds it
    int Rank = 0;      // > 0: offered by automatic connection
    std::vector<TFakePinDef> Pins;     // present from creation, inputs first
    std::vector<TFakePinDef> Outputs;  // appear with the input connection or the loaded file
    bool FileSource = false;
    std::vector<TFakeStreamDef> Streams;  // stream selection
    TMediaTime Duration = 0;
};

TFakePinDef FakeIn(const QString& name, const QStringList& accepts = {}, const TGuid& major = {});
TFakePinDef FakeOut(const QString& name, const TGuid& major, const QString& format = {},
                     const TMediaType& type = {});

namespace FakeDef {
// A file source with one byte-stream output "src" of format `format`.
TFakeFilterDef FileSource(const QString& factory, const QString& format = QStringLiteral("application/octet-stream"));
// A splitter: input "sink" taking `accepts`, outputs appearing when connected.
TFakeFilterDef Splitter(const QString& factory, const QStringList& accepts, const std::vector<TFakePinDef>& outputs);
// A decoder offered by automatic connection: "sink" taking `accepts`, "src" giving `output`.
TFakeFilterDef Decoder(const QString& factory, int rank, const QStringList& accepts, const QString& output,
                        const TGuid& major);
// A pass-through with one input and one output (a tap, an extra filter).
TFakeFilterDef PassThrough(const QString& factory, const QStringList& accepts = {});
// A renderer: one input "sink" taking `accepts`.
TFakeFilterDef Renderer(const QString& factory, const QStringList& accepts);
}  // namespace FakeDef

class FakeGraph;
class FakeFilter;

class FakePlatform : public IGraphPlatform {
public:
    FakePlatform();
    ~FakePlatform() override;

    // Makes `def.Factory` a registered factory (replacing an earlier one).
    void Define(const TFakeFilterDef& def);
    // A filter instance of ours, made from `def` without registering it.
    TFilterPtr Make(const TFakeFilterDef& def);
    // LoadPluginFile(path) succeeds and defines `defs`.
    void DefinePlugin(const QString& path, const std::vector<TFakeFilterDef>& defs);

    std::unique_ptr<FakeGraph> NewGraph();
    std::unique_ptr<IFilterGraph> CreateGraph() override;
    TFilterPtr CreateFilter(const QString& factoryName) override;
    bool LoadPluginFile(const QString& path, QString* error = nullptr) override;
    // The plugin files defined by DefinePlugin offer their own definitions.
    bool FactoryFromFile(const QString& factoryName, const QString& path, QString* error = nullptr) override;

    // Files whose loading fails.
    QSet<QString> BadFiles;
    QStringList Log;
    int GraphsCreated = 0;

    const TFakeFilterDef* Find(const QString& factory) const;
    std::vector<const TFakeFilterDef*> Candidates() const;

private:
    std::vector<TFakeFilterDef> defs_;
    std::map<QString, std::vector<TFakeFilterDef>> plugins_;
};

class FakeGraph : public IFilterGraph {
public:
    explicit FakeGraph(FakePlatform& platform);
    ~FakeGraph() override;

    // --- Scripting ---
    // AddFilter under `name` answers Renamed (the filter is added as
    // "<name> 0001"), as when a graph keeps a name for itself.
    void RefuseName(const QString& name) { refusedNames_.insert(name); }
    // ConnectDirect from a pin of `outFilter` to a pin of `inFilter` fails
    // (filter names in the graph).
    void RefuseConnection(const QString& outFilter, const QString& inFilter) { refusedLinks_.insert({outFilter, inFilter}); }
    // After Run or Pause, GetState answers "intermediate" for `polls` calls
    // (-1: always).
    void SetTransitionPolls(int polls) { transitionPolls_ = polls; }
    // Run (or Pause) fails at once.
    void FailRun(bool fail) { failRun_ = fail; }
    void FailPause(bool fail) { failPause_ = fail; }
    // RemoveFilter refuses the filter of that name in the graph (nothing
    // changes), until allowed again.
    void RefuseRemoval(const QString& name, bool refuse = true)
    {
        if (refuse)
            refusedRemovals_.insert(name);
        else
            refusedRemovals_.remove(name);
    }
    // SetPosition fails (the position stays); GetPosition fails.
    void FailSetPosition(bool fail) { failSetPosition_ = fail; }
    void FailGetPosition(bool fail) { failGetPosition_ = fail; }
    void SetDuration(TMediaTime d) { duration_ = d; hasDuration_ = true; }
    void SimulateCompletion() { if (OnCompleted) OnCompleted(); }
    void SimulateDamage(TMediaTime position, const QString& message) { if (OnDamaged) OnDamaged(position, message); }
    void SimulateError(const QString& message);

    QStringList Log;

    // --- IFilterGraph ---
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
    bool Run() override;
    bool Pause() override;
    bool Stop() override;
    TGraphStateQuery GetState(int timeoutMs) override;
    void SetSynchronised(bool on) override;
    bool Synchronised() const override { return synchronised_; }
    bool SetPosition(TMediaTime position, unsigned flags = SeekDefault) override;
    bool GetPosition(TMediaTime& position) override;
    bool GetDuration(TMediaTime& duration) override;
    bool SetRate(double rate) override;
    double Rate() const override { return rate_; }
    void SetVolume(int volume) override;
    int Volume() const override { return volume_; }

    TGraphState State() const { return state_; }
    unsigned LastSeekFlags() const { return seekFlags_; }

private:
    friend class FakeFilter;
    bool ConnectVia(const TPinPtr& out, const TPinPtr& in, const TFilterChooser& chooser, int depth,
                    QStringList& used);
    bool ConnectDirectQuiet(const TPinPtr& out, const TPinPtr& in);
    void RemoveConnectionOf(const IPin* pin);
    bool IsUpstream(const IFilter* filter, const IFilter* of) const;
    bool NameTaken(const QString& name) const;

    FakePlatform& platform_;
    std::vector<std::shared_ptr<FakeFilter>> filters_;
    std::vector<std::pair<TPinPtr, TPinPtr>> links_;
    QSet<QString> refusedNames_;
    QSet<QString> refusedRemovals_;
    std::set<std::pair<QString, QString>> refusedLinks_;
    QString lastError_;
    TGraphState state_ = TGraphState::Stopped;
    int transitionPolls_ = 0;
    int pollsLeft_ = 0;
    bool failRun_ = false;
    bool failPause_ = false;
    bool failSetPosition_ = false;
    bool failGetPosition_ = false;
    bool synchronised_ = true;
    double rate_ = 1.0;
    int volume_ = 10000;
    TMediaTime position_ = 0;
    unsigned seekFlags_ = SeekDefault;
    TMediaTime duration_ = 0;
    bool hasDuration_ = false;
};
