/*
 * Simulates a media filter graph for tests. FakePlatform keeps filter definitions and plugin
 * files, creates FakeFilter objects from them and hands out FakeGraph instances; each graph
 * records links as output–input pin pairs and appends a line to Log for most calls, so tests can
 * check the order of calls. FakePin answers type and format queries from the stream its filter
 * selected, from its own definition, or from the output feeding its filter. Splitting filters show
 * their pins when a file loads or their first input connects, and lose them when that link breaks.
 * Connect tries a direct link and then chains of existing or newly created filters, up to three
 * deep.
 */
#include "support/FakeGraph.h"

#include <algorithm>

namespace {

// Bounds the upstream walk of FormatAt, MajorAt and TypeAt, which stops looking further once depth
// passes 32.
constexpr int kMaxDepth = 32;
// Names of the stream pins a splitting filter shows, indexed by the kind number KindOf returns.
const char* const kKindNames[3] = {"Video", "Audio", "Subtitle"};

// Gives the kind index 0, 1 or 2 used by selected_ and kKindNames; -1 for any other major type,
// and no stream pin is ever made for that.
int KindOf(const TGuid& major)
{
    if (major == MEDIATYPE_Video)
        return 0;
    if (major == MEDIATYPE_Audio)
        return 1;
    if (major == MEDIATYPE_Subtitle)
        return 2;
    return -1;
}

bool Takes(const QStringList& accepts, const QString& format)
{
    if (accepts.isEmpty() || format.isEmpty())
        return true;
    for (const QString& a : accepts) {
        if (a == QLatin1String("*") || a == format)
            return true;
        if (a.endsWith(QLatin1String("/*")) && format.startsWith(a.left(a.size() - 1)))
            return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------------ pins

class FakePin : public IPin {
public:
    // kind stays -1 for pins built from a definition; a stream pin gets kind 0 to 2 and takes its
    // type from the filter's selected stream of that kind.
    FakePin(const std::shared_ptr<FakeFilter>& owner, const TFakePinDef& def, int kind = -1)
        : owner_(owner), def_(def), kind_(kind)
    {
    }
    QString Name() const override { return def_.Name; }
    TPinDirection Direction() const override { return def_.Direction; }
    TFilterPtr Filter() const override;
    bool Withdrawn() const override { return withdrawn_; }
    TGuid MajorType() const override { return MajorAt(0); }
    TGuid Category() const override { return def_.Category; }
    bool MediaType(TMediaType& out) const override { return TypeAt(0, out); }
    QString FormatText() const override { return FormatAt(0); }

    QString FormatAt(int depth) const;
    TGuid MajorAt(int depth) const;
    bool TypeAt(int depth, TMediaType& out) const;
    bool Takes(const QString& format) const { return ::Takes(def_.Accepts, format); }
    std::shared_ptr<FakeFilter> Owner() const { return owner_.lock(); }
    // Once withdrawn, Filter() returns null and ConnectDirectQuiet refuses the pin, though the
    // object lives on for anyone still holding it.
    void Withdraw() { withdrawn_ = true; }

private:
    const TFakeStreamDef* Stream() const;
    std::shared_ptr<FakePin> Upstream() const;

    // Weak because the filter owns its pins through shared pointers, so the pins do not keep their
    // filter alive.
    std::weak_ptr<FakeFilter> owner_;
    TFakePinDef def_;
    int kind_ = -1;
    bool withdrawn_ = false;
};

// --------------------------------------------------------------- filters

class FakeStreamSelect : public IStreamSelect {
public:
    // Holds a reference rather than ownership; the object lives in the filter's select_ and dies
    // with it.
    explicit FakeStreamSelect(FakeFilter& f) : filter_(f) {}
    int Count() const override;
    bool Info(int index, TStreamInfo& out) const override;
    bool Enable(int index) override;

private:
    FakeFilter& filter_;
};

class FakeFilter : public IFilter, public std::enable_shared_from_this<FakeFilter> {
public:
    // The filter must exist as a shared pointer before its pins are built, since each pin keeps a
    // pointer to it. The private constructor makes Create the only way to build a filter, which
    // shared_from_this in Appear relies on.
    static std::shared_ptr<FakeFilter> Create(const TFakeFilterDef& def)
    {
        std::shared_ptr<FakeFilter> f(new FakeFilter(def));
        for (const TFakePinDef& p : def.Pins)
            f->static_.push_back(std::make_shared<FakePin>(f, p));
        // For each kind, the first stream of that kind becomes selected; e.g. streams Audio,
        // Video, Audio give selected_ {1, 0, -1}.
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < def.Streams.size() && f->selected_[k] < 0; ++i)
                if (KindOf(def.Streams[i].MajorType) == int(k))
                    f->selected_[k] = int(i);
        return f;
    }

    QString Name() const override { return name_; }
    QString FactoryName() const override { return def_.Factory; }
    QString LongName() const override { return def_.LongName.isEmpty() ? def_.Factory : def_.LongName; }
    // Static pins come first and appeared pins after them, so the positions of static pins stay
    // fixed while appeared ones come and go.
    std::vector<TPinPtr> Pins() const override
    {
        std::vector<TPinPtr> pins(static_.begin(), static_.end());
        pins.insert(pins.end(), appeared_.begin(), appeared_.end());
        return pins;
    }
    IFilterGraph* Graph() const override { return graph_; }

    const TFakeFilterDef& Def() const { return def_; }
    // A filter splits when its definition has outputs or streams to show; those pins exist only
    // after Appear.
    bool Splits() const { return !def_.Outputs.empty() || !def_.Streams.empty(); }
    // Counts pins that are still to appear, so ConnectVia can route through a splitter before its
    // outputs exist.
    bool HasOutputs() const
    {
        if (Splits())
            return true;
        for (const auto& p : static_)
            if (p->Direction() == TPinDirection::Output)
                return true;
        return false;
    }
    std::shared_ptr<FakePin> FirstInput() const
    {
        for (const auto& p : static_)
            if (p->Direction() == TPinDirection::Input)
                return p;
        return {};
    }
    // Withdraws the previous set first, so repeated calls never duplicate pins. It then adds one
    // pin per defined output and one per kind with a selected stream, named Video, Audio or
    // Subtitle. Every call makes new pin objects, so callers must fetch the pins again.
    void Appear()
    {
        Withdraw();
        auto self = shared_from_this();
        for (const TFakePinDef& p : def_.Outputs)
            appeared_.push_back(std::make_shared<FakePin>(self, p));
        for (int k = 0; k < 3; ++k) {
            if (selected_[size_t(k)] < 0)
                continue;
            TFakePinDef p;
            p.Name = QString::fromLatin1(kKindNames[k]);
            appeared_.push_back(std::make_shared<FakePin>(self, p, k));
        }
    }
    // Marks the pins withdrawn before dropping them, so holders of the old pointers see them as
    // gone; links in the graph are not touched here, and RemoveConnectionOf drops those first.
    void Withdraw()
    {
        for (auto& p : appeared_)
            p->Withdraw();
        appeared_.clear();
    }
    const std::vector<std::shared_ptr<FakePin>>& Appeared() const { return appeared_; }
    int Selected(int kind) const { return selected_[size_t(kind)]; }
    // Rejects out-of-range indexes and streams whose major type has no kind. Stream pins read the
    // selection on every query, so their type follows the change at once without a new Appear.
    bool Select(int stream)
    {
        if (stream < 0 || stream >= int(def_.Streams.size()))
            return false;
        const int kind = KindOf(def_.Streams[size_t(stream)].MajorType);
        if (kind < 0)
            return false;
        selected_[size_t(kind)] = stream;
        return true;
    }
    // Null for a filter without streams; otherwise a single object is created on the first request
    // and then reused.
    IStreamSelect* StreamSelect()
    {
        if (def_.Streams.empty())
            return nullptr;
        if (!select_)
            select_ = std::make_unique<FakeStreamSelect>(*this);
        return select_.get();
    }

    // Set by FakeGraph::AddFilter and cleared on removal or when the graph is destroyed; a
    // non-null graph_ is what marks the filter as belonging to a graph.
    QString name_;
    FakeGraph* graph_ = nullptr;

private:
    explicit FakeFilter(const TFakeFilterDef& def) : def_(def) {}
    TFakeFilterDef def_;
    std::vector<std::shared_ptr<FakePin>> static_;
    std::vector<std::shared_ptr<FakePin>> appeared_;
    // Selected stream index per kind (video, audio, subtitle), -1 when there is none.
    std::array<int, 3> selected_{-1, -1, -1};
    std::unique_ptr<FakeStreamSelect> select_;
};

// A withdrawn pin reports no filter even while its owner lives; a pin whose filter is gone gets
// null from the expired weak pointer.
TFilterPtr FakePin::Filter() const
{
    if (withdrawn_)
        return {};
    return owner_.lock();
}

// Only stream pins (kind_ >= 0) have a stream, and only while their filter has one of that kind
// selected.
const TFakeStreamDef* FakePin::Stream() const
{
    auto f = Owner();
    if (!f || kind_ < 0)
        return nullptr;
    const int s = f->Selected(kind_);
    return s >= 0 ? &f->Def().Streams[size_t(s)] : nullptr;
}

// Returns the output linked to the first input of this filter that has a link, or null when the
// filter is in no graph. The cast relies on ConnectDirectQuiet, which stores only pins that are
// FakePins.
std::shared_ptr<FakePin> FakePin::Upstream() const
{
    auto f = Owner();
    if (!f || !f->graph_)
        return {};
    for (const TPinPtr& p : f->Pins()) {
        if (p->Direction() != TPinDirection::Input)
            continue;
        if (TPinPtr up = f->graph_->ConnectedTo(p))
            return std::static_pointer_cast<FakePin>(up);
    }
    return {};
}

// The order is selected stream, then own format; only an output with neither asks upstream, and
// inputs never do. E.g. a pass-through src without a format, fed by a decoder src of
// 'audio/x-raw', reports 'audio/x-raw'.
QString FakePin::FormatAt(int depth) const
{
    if (const TFakeStreamDef* s = Stream())
        return s->Format;
    if (!def_.Format.isEmpty() || def_.Direction == TPinDirection::Input || depth > kMaxDepth)
        return def_.Format;
    auto up = Upstream();
    return up ? up->FormatAt(depth + 1) : QString();
}

// Follows the same order as FormatAt, with a null GUID meaning unset.
TGuid FakePin::MajorAt(int depth) const
{
    if (const TFakeStreamDef* s = Stream())
        return s->MajorType;
    if (!def_.MajorType.IsNull() || def_.Direction == TPinDirection::Input || depth > kMaxDepth)
        return def_.MajorType;
    auto up = Upstream();
    return up ? up->MajorAt(depth + 1) : TGuid{};
}

// A stream's type borrows the stream's major type when it has none. A full type in the definition
// wins over a bare major type, which yields a type with only majortype set; false when nothing is
// known even upstream.
bool FakePin::TypeAt(int depth, TMediaType& out) const
{
    out = TMediaType{};
    if (const TFakeStreamDef* s = Stream()) {
        out = s->Type;
        if (out.majortype.IsNull())
            out.majortype = s->MajorType;
        return true;
    }
    if (!def_.Type.majortype.IsNull()) {
        out = def_.Type;
        return true;
    }
    if (!def_.MajorType.IsNull()) {
        out.majortype = def_.MajorType;
        return true;
    }
    if (def_.Direction == TPinDirection::Input || depth > kMaxDepth)
        return false;
    auto up = Upstream();
    return up && up->TypeAt(depth + 1, out);
}

int FakeStreamSelect::Count() const
{
    return int(filter_.Def().Streams.size());
}

// Enabled is true only for the stream currently selected for its kind, so at most one stream per
// group is enabled.
bool FakeStreamSelect::Info(int index, TStreamInfo& out) const
{
    const auto& streams = filter_.Def().Streams;
    if (index < 0 || index >= int(streams.size()))
        return false;
    const TFakeStreamDef& s = streams[size_t(index)];
    out = TStreamInfo{};
    out.MajorType = s.MajorType;
    out.Type = s.Type;
    if (out.Type.majortype.IsNull())
        out.Type.majortype = s.MajorType;
    out.FormatText = s.Format;
    out.Name = s.Name;
    out.Language = s.Language;
    out.Group = KindOf(s.MajorType);
    out.Enabled = out.Group >= 0 && filter_.Selected(out.Group) == index;
    return true;
}

// Logs only when the filter is in a graph, and logs before knowing whether the index will be
// accepted.
bool FakeStreamSelect::Enable(int index)
{
    if (filter_.graph_)
        filter_.graph_->Log << QStringLiteral("Enable %1 %2").arg(filter_.Name()).arg(index);
    return filter_.Select(index);
}

// ------------------------------------------------------------- defs

TFakePinDef FakeIn(const QString& name, const QStringList& accepts, const TGuid& major)
{
    TFakePinDef p;
    p.Name = name;
    p.Direction = TPinDirection::Input;
    p.Accepts = accepts;
    p.MajorType = major;
    return p;
}

TFakePinDef FakeOut(const QString& name, const TGuid& major, const QString& format, const TMediaType& type)
{
    TFakePinDef p;
    p.Name = name;
    p.Direction = TPinDirection::Output;
    p.MajorType = major;
    p.Format = format;
    p.Type = type;
    return p;
}

// Flagged FileSource so LoadFile accepts it; its single static output has major type Stream and
// the given format.
TFakeFilterDef FakeDef::FileSource(const QString& factory, const QString& format)
{
    TFakeFilterDef s;
    s.Factory = factory;
    s.FileSource = true;
    s.Pins.push_back(FakeOut(QStringLiteral("src"), MEDIATYPE_Stream, format));
    return s;
}

// Has no static outputs: the given outputs appear only after its sink is connected.
TFakeFilterDef FakeDef::Splitter(const QString& factory, const QStringList& accepts,
                                   const std::vector<TFakePinDef>& outputs)
{
    TFakeFilterDef s;
    s.Factory = factory;
    s.Pins.push_back(FakeIn(QStringLiteral("sink"), accepts));
    s.Outputs = outputs;
    return s;
}

// A rank above zero makes the decoder a Connect candidate; its output format is fixed whatever it
// is fed.
TFakeFilterDef FakeDef::Decoder(const QString& factory, int rank, const QStringList& accepts, const QString& output,
                                  const TGuid& major)
{
    TFakeFilterDef s;
    s.Factory = factory;
    s.LongName = factory + QStringLiteral(" decoder");
    s.Rank = rank;
    s.Pins.push_back(FakeIn(QStringLiteral("sink"), accepts));
    s.Pins.push_back(FakeOut(QStringLiteral("src"), major, output));
    return s;
}

// The output has no major type and no format, so it reports whatever feeds the sink.
TFakeFilterDef FakeDef::PassThrough(const QString& factory, const QStringList& accepts)
{
    TFakeFilterDef s;
    s.Factory = factory;
    s.Pins.push_back(FakeIn(QStringLiteral("sink"), accepts));
    s.Pins.push_back(FakeOut(QStringLiteral("src"), {}));
    return s;
}

// With only an input, HasOutputs is false, so ConnectVia never routes through a renderer.
TFakeFilterDef FakeDef::Renderer(const QString& factory, const QStringList& accepts)
{
    TFakeFilterDef s;
    s.Factory = factory;
    s.Pins.push_back(FakeIn(QStringLiteral("sink"), accepts));
    return s;
}

// ------------------------------------------------------------- platform

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

// A second Define with the same factory replaces the first in place and keeps its position, which
// matters for the stable rank order of Candidates.
void FakePlatform::Define(const TFakeFilterDef& def)
{
    for (TFakeFilterDef& s : defs_) {
        if (s.Factory == def.Factory) {
            s = def;
            return;
        }
    }
    defs_.push_back(def);
}

TFilterPtr FakePlatform::Make(const TFakeFilterDef& def)
{
    return FakeFilter::Create(def);
}

// Registering a plugin defines none of its filters; only LoadPluginFile does that.
void FakePlatform::DefinePlugin(const QString& path, const std::vector<TFakeFilterDef>& defs)
{
    plugins_[path] = defs;
}

const TFakeFilterDef* FakePlatform::Find(const QString& factory) const
{
    for (const TFakeFilterDef& s : defs_)
        if (s.Factory == factory)
            return &s;
    return nullptr;
}

// Only ranks above zero are offered, highest first; equal ranks keep definition order because the
// sort is stable.
std::vector<const TFakeFilterDef*> FakePlatform::Candidates() const
{
    std::vector<const TFakeFilterDef*> list;
    for (const TFakeFilterDef& s : defs_)
        if (s.Rank > 0)
            list.push_back(&s);
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->Rank > b->Rank; });
    return list;
}

std::unique_ptr<FakeGraph> FakePlatform::NewGraph()
{
    ++GraphsCreated;
    Log << QStringLiteral("CreateGraph");
    return std::make_unique<FakeGraph>(*this);
}

std::unique_ptr<IFilterGraph> FakePlatform::CreateGraph()
{
    return NewGraph();
}

// The request is logged even when no definition exists, with ' -> none' appended.
TFilterPtr FakePlatform::CreateFilter(const QString& factoryName)
{
    const TFakeFilterDef* def = Find(factoryName);
    Log << QStringLiteral("CreateFilter %1").arg(factoryName) + (def ? QString() : QStringLiteral(" -> none"));
    return def ? FakeFilter::Create(*def) : TFilterPtr{};
}

bool FakePlatform::LoadPluginFile(const QString& path, QString* error)
{
    auto it = plugins_.find(path);
    Log << QStringLiteral("LoadPluginFile %1").arg(path) + (it == plugins_.end() ? QStringLiteral(" -> failed") : QString());
    if (it == plugins_.end()) {
        if (error)
            *error = QStringLiteral("no plugin in %1").arg(path);
        return false;
    }
    for (const TFakeFilterDef& s : it->second)
        Define(s);
    return true;
}

// Only checks that the plugin offers the factory; it neither loads nor defines it.
bool FakePlatform::FactoryFromFile(const QString& factoryName, const QString& path, QString* error)
{
    const auto it = plugins_.find(path);
    if (it != plugins_.end()) {
        for (const TFakeFilterDef& s : it->second) {
            if (s.Factory == factoryName)
                return true;
        }
    }
    if (error)
        *error = QStringLiteral("%1 offers no element %2").arg(path, factoryName);
    return false;
}

// ---------------------------------------------------------------- graph

namespace {

std::shared_ptr<FakeFilter> AsFake(const TFilterPtr& f)
{
    return std::dynamic_pointer_cast<FakeFilter>(f);
}

std::shared_ptr<FakePin> AsFake(const TPinPtr& p)
{
    return std::dynamic_pointer_cast<FakePin>(p);
}

// Builds 'filter.pin' for log lines, with '?' for a missing pin or owner.
QString Label(const TPinPtr& pin)
{
    auto p = AsFake(pin);
    auto f = p ? p->Owner() : nullptr;
    return QStringLiteral("%1.%2").arg(f ? f->Name() : QStringLiteral("?"), pin ? pin->Name() : QStringLiteral("?"));
}

}  // namespace

FakeGraph::FakeGraph(FakePlatform& platform) : platform_(platform) {}

// Detaches every filter so none points at the dead graph; appeared pins of non-source filters are
// withdrawn, while file sources keep theirs.
FakeGraph::~FakeGraph()
{
    for (auto& f : filters_) {
        f->graph_ = nullptr;
        if (!f->Def().FileSource)
            f->Withdraw();
    }
}

// Records the message and calls OnError synchronously when a handler is set.
void FakeGraph::SimulateError(const QString& message)
{
    lastError_ = message;
    if (OnError)
        OnError(message);
}

bool FakeGraph::NameTaken(const QString& name) const
{
    for (const auto& f : filters_)
        if (f->Name() == name)
            return true;
    return false;
}

// A filter already in any graph is refused, and an empty name falls back to the long name. A name
// in refusedNames_ or already in use gets ' 0001', ' 0002' and so on appended until unused; e.g.
// adding 'Dec' twice yields 'Dec' and then 'Dec 0001'.
TAddFilterResult FakeGraph::AddFilter(const TFilterPtr& filter, const QString& name, QString* finalName)
{
    auto f = AsFake(filter);
    if (!f || f->graph_) {
        Log << QStringLiteral("AddFilter %1 -> Failed").arg(name);
        lastError_ = QStringLiteral("cannot add %1").arg(name);
        return TAddFilterResult::Failed;
    }
    const QString base = name.isEmpty() ? f->LongName() : name;
    QString chosen = base;
    TAddFilterResult result = TAddFilterResult::Ok;
    if (refusedNames_.contains(base) || NameTaken(base)) {
        result = TAddFilterResult::Renamed;
        for (int i = 1;; ++i) {
            chosen = base + QString::asprintf(" %04d", i);
            if (!NameTaken(chosen))
                break;
        }
    }
    f->name_ = chosen;
    f->graph_ = this;
    filters_.push_back(f);
    Log << (result == TAddFilterResult::Ok ? QStringLiteral("AddFilter %1 -> Ok").arg(base)
                                           : QStringLiteral("AddFilter %1 -> Renamed %2").arg(base, chosen));
    if (finalName)
        *finalName = chosen;
    return result;
}

// A refused removal leaves the filter and its links in place. Otherwise every pin's link is
// dropped first, which also withdraws the pins of a splitter fed through it. Clearing graph_ lets
// the filter be added again.
bool FakeGraph::RemoveFilter(const TFilterPtr& filter)
{
    auto f = AsFake(filter);
    auto it = std::find(filters_.begin(), filters_.end(), f);
    if (it == filters_.end()) {
        lastError_ = QStringLiteral("the filter is not in the graph");
        return false;
    }
    if (refusedRemovals_.contains(f->Name())) {
        Log << QStringLiteral("RemoveFilter %1 -> failed").arg(f->Name());
        lastError_ = QStringLiteral("the filter cannot be removed");
        return false;
    }
    for (const TPinPtr& p : f->Pins())
        RemoveConnectionOf(p.get());
    Log << QStringLiteral("RemoveFilter %1").arg(f->Name());
    filters_.erase(std::find(filters_.begin(), filters_.end(), f));
    f->graph_ = nullptr;
    return true;
}

std::vector<TFilterPtr> FakeGraph::Filters() const
{
    return {filters_.begin(), filters_.end()};
}

TFilterPtr FakeGraph::FindFilterByName(const QString& name) const
{
    for (const auto& f : filters_)
        if (f->Name() == name)
            return f;
    return {};
}

bool FakeGraph::IsFileSource(const TFilterPtr& filter) const
{
    auto f = AsFake(filter);
    return f && f->Def().FileSource;
}

// Fails for filters not flagged FileSource and for names in the platform's BadFiles; on success a
// splitting source shows its pins. The log names the filter, or its factory when the filter has no
// name yet.
bool FakeGraph::LoadFile(const TFilterPtr& source, const QString& fileName)
{
    auto f = AsFake(source);
    const QString who = f ? (f->Name().isEmpty() ? f->FactoryName() : f->Name()) : QStringLiteral("?");
    const bool ok = f && f->Def().FileSource && !platform_.BadFiles.contains(fileName);
    Log << QStringLiteral("LoadFile %1 %2").arg(who, fileName) + (ok ? QString() : QStringLiteral(" -> failed"));
    if (!ok) {
        lastError_ = QStringLiteral("cannot load %1").arg(fileName);
        return false;
    }
    if (f->Splits())
        f->Appear();
    return true;
}

// Walks links backwards from `of`: every link into a reached filter adds that link's source
// filter, until `filter` turns up. seen keeps a shared upstream filter from being walked twice.
// E.g. A→B→C: IsUpstream(A, C) finds B from C and then A from B, and returns true.
bool FakeGraph::IsUpstream(const IFilter* filter, const IFilter* of) const
{
    std::vector<const IFilter*> todo{of};
    std::set<const IFilter*> seen;
    while (!todo.empty()) {
        const IFilter* cur = todo.back();
        todo.pop_back();
        for (const auto& [out, in] : links_) {
            if (AsFake(in)->Owner().get() != cur)
                continue;
            const IFilter* up = AsFake(out)->Owner().get();
            if (up == filter)
                return true;
            if (seen.insert(up).second)
                todo.push_back(up);
        }
    }
    return false;
}

// Checks in order: fake, live pins of the right directions; both owners in this graph and
// distinct; neither pin already linked; no loop; not refused by its pair of filter names; and an
// input that accepts the output's format. Each failure sets lastError_ but logs nothing.
bool FakeGraph::ConnectDirectQuiet(const TPinPtr& outPin, const TPinPtr& inPin)
{
    auto out = AsFake(outPin);
    auto in = AsFake(inPin);
    if (!out || !in || out->Withdrawn() || in->Withdrawn() || out->Direction() != TPinDirection::Output
        || in->Direction() != TPinDirection::Input) {
        lastError_ = QStringLiteral("unsuitable pins");
        return false;
    }
    auto outOwner = out->Owner();
    auto inOwner = in->Owner();
    if (!outOwner || !inOwner || outOwner->graph_ != this || inOwner->graph_ != this || outOwner == inOwner) {
        lastError_ = QStringLiteral("both filters must be in the graph");
        return false;
    }
    if (ConnectedTo(out) || ConnectedTo(in)) {
        lastError_ = QStringLiteral("already connected");
        return false;
    }
    if (IsUpstream(inOwner.get(), outOwner.get())) {
        lastError_ = QStringLiteral("loop");
        return false;
    }
    if (refusedLinks_.count({outOwner->Name(), inOwner->Name()})) {
        lastError_ = QStringLiteral("connection refused");
        return false;
    }
    const QString format = out->FormatText();
    if (!in->Takes(format)) {
        lastError_ = QStringLiteral("%1 does not take %2").arg(Label(in), format);
        return false;
    }
    links_.push_back({out, in});
    // Linking the first input of a non-source splitter makes its pins appear; linking any other
    // input does not.
    if (inOwner->Splits() && !inOwner->Def().FileSource && inOwner->FirstInput() == in)
        inOwner->Appear();
    return true;
}

bool FakeGraph::ConnectDirect(const TPinPtr& out, const TPinPtr& in)
{
    const bool ok = ConnectDirectQuiet(out, in);
    Log << QStringLiteral("ConnectDirect %1 -> %2").arg(Label(out), Label(in)) + (ok ? QString() : QStringLiteral(" -> failed"));
    return ok;
}

// The Connect line is inserted ahead of the Offer lines that ConnectVia logged, so the log reads
// as the call followed by its offers.
bool FakeGraph::Connect(const TPinPtr& out, const TPinPtr& in, const TFilterChooser& chooser)
{
    const int at = Log.size();
    QStringList used;
    // 3 is how many intermediate filters may be chained between out and in.
    const bool ok = ConnectVia(out, in, chooser, 3, used);
    Log.insert(at, QStringLiteral("Connect %1 -> %2").arg(Label(out), Label(in)) + (ok ? QString() : QStringLiteral(" -> failed")));
    return ok;
}

// At each level it tries the direct link, then existing filters with a free first input and
// outputs, then ranked definitions whose first pin takes out's format. A definition must also be
// accepted by chooser before it is created and added. A failed branch is undone, removing its link
// and any filter it created, so only a complete chain stays. `used` keeps a factory from appearing
// twice in one chain.
bool FakeGraph::ConnectVia(const TPinPtr& out, const TPinPtr& in, const TFilterChooser& chooser, int depth,
                           QStringList& used)
{
    if (ConnectDirectQuiet(out, in))
        return true;
    if (depth <= 0)
        return false;
    auto outOwner = AsFake(out)->Owner();
    auto inOwner = AsFake(in)->Owner();
    auto onwards = [&](const std::shared_ptr<FakeFilter>& x) {
        for (const TPinPtr& p : x->Pins())
            if (p->Direction() == TPinDirection::Output && !ConnectedTo(p)
                && ConnectVia(p, in, chooser, depth - 1, used))
                return true;
        return false;
    };
    // Iterates a copy because onwards can add and remove filters; the graph_ check skips filters
    // removed in the meantime.
    const auto present = filters_;
    for (const auto& x : present) {
        // Filters upstream of out's owner are skipped, because linking into them would close a
        // loop.
        if (x == outOwner || x == inOwner || x->graph_ != this || IsUpstream(x.get(), outOwner.get()))
            continue;
        auto input = x->FirstInput();
        if (!input || ConnectedTo(input) || !x->HasOutputs() || !ConnectDirectQuiet(out, input))
            continue;
        if (onwards(x))
            return true;
        // Undoes the trial link; if x is a splitter, this also withdraws the pins it showed.
        RemoveConnectionOf(out.get());
    }
    const QString format = out->FormatText();
    for (const TFakeFilterDef* def : platform_.Candidates()) {
        if (used.contains(def->Factory) || def->Pins.empty() || def->Pins.front().Direction != TPinDirection::Input
            || !Takes(def->Pins.front().Accepts, format))
            continue;
        // Without a chooser every candidate is accepted; a refusal is logged and the next
        // candidate is tried.
        const bool accepted = !chooser || chooser(def->Factory);
        Log << QStringLiteral("Offer %1 -> %2").arg(def->Factory, accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
        if (!accepted)
            continue;
        auto x = AsFake(platform_.CreateFilter(def->Factory));
        // AddFilter may rename the filter; one that cannot be added is skipped.
        if (!x || AddFilter(x, x->LongName()) == TAddFilterResult::Failed)
            continue;
        used << def->Factory;
        if (ConnectDirectQuiet(out, x->FirstInput()) && onwards(x))
            return true;
        // Drops the factory just pushed, so later sibling branches may use it again.
        used.removeLast();
        RemoveFilter(x);
    }
    return false;
}

// Drops the first link touching pin; a pin has at most one link. If its input was the first input
// of a non-source splitter, that splitter's appeared pins lose their links, recursing into further
// splitters, and are then withdrawn.
void FakeGraph::RemoveConnectionOf(const IPin* pin)
{
    auto it = std::find_if(links_.begin(), links_.end(), [&](const auto& l) {
        return l.first.get() == pin || l.second.get() == pin;
    });
    if (it == links_.end())
        return;
    auto in = AsFake(it->second);
    links_.erase(it);
    auto owner = in->Owner();
    if (owner && owner->Splits() && !owner->Def().FileSource && owner->FirstInput() == in) {
        for (const auto& p : owner->Appeared())
            RemoveConnectionOf(p.get());
        owner->Withdraw();
    }
}

// Returns false without logging when the pin has no link.
bool FakeGraph::Disconnect(const TPinPtr& pin)
{
    if (!ConnectedTo(pin))
        return false;
    Log << QStringLiteral("Disconnect %1").arg(Label(pin));
    RemoveConnectionOf(pin.get());
    return true;
}

// A linear search, which is enough because ConnectDirectQuiet refuses pins that already have a
// link.
TPinPtr FakeGraph::ConnectedTo(const TPinPtr& pin) const
{
    for (const auto& [out, in] : links_) {
        if (out == pin)
            return in;
        if (in == pin)
            return out;
    }
    return {};
}

// The type always comes from the output side, whichever end is passed.
bool FakeGraph::ConnectionMediaType(const TPinPtr& pin, TMediaType& out) const
{
    out = TMediaType{};
    for (const auto& [o, i] : links_)
        if (o == pin || i == pin)
            return o->MediaType(out);
    return false;
}

QString FakeGraph::ConnectionFormatText(const TPinPtr& pin) const
{
    for (const auto& [o, i] : links_)
        if (o == pin || i == pin)
            return o->FormatText();
    return {};
}

IStreamSelect* FakeGraph::StreamSelect(const TFilterPtr& filter)
{
    auto f = AsFake(filter);
    return f ? f->StreamSelect() : nullptr;
}

// Logged before the failure check, so a refused Run still shows in the log; the state stays
// unchanged then.
bool FakeGraph::Run()
{
    Log << QStringLiteral("Run");
    if (failRun_) {
        lastError_ = QStringLiteral("cannot run");
        return false;
    }
    state_ = TGraphState::Running;
    pollsLeft_ = transitionPolls_;
    return true;
}

bool FakeGraph::Pause()
{
    Log << QStringLiteral("Pause");
    if (failPause_) {
        lastError_ = QStringLiteral("cannot pause");
        return false;
    }
    state_ = TGraphState::Paused;
    pollsLeft_ = transitionPolls_;
    return true;
}

// Always succeeds and ends any pending transition at once.
bool FakeGraph::Stop()
{
    Log << QStringLiteral("Stop");
    state_ = TGraphState::Stopped;
    pollsLeft_ = 0;
    return true;
}

// The state is set at once, but after Run or Pause the next transitionPolls_ queries report it as
// intermediate. E.g. with 2, the first two queries after Run are intermediate and the third is
// final. A negative count stays intermediate for good, and the timeout argument is ignored.
TGraphStateQuery FakeGraph::GetState(int)
{
    TGraphStateQuery q;
    q.State = state_;
    if (pollsLeft_ != 0) {
        q.Intermediate = true;
        if (pollsLeft_ > 0)
            --pollsLeft_;
    }
    return q;
}

void FakeGraph::SetSynchronised(bool on)
{
    Log << QStringLiteral("SetSynchronised %1").arg(on ? 1 : 0);
    synchronised_ = on;
}

// A negative position is stored as 0; the flags are kept as given.
bool FakeGraph::SetPosition(TMediaTime position, unsigned flags)
{
    if (failSetPosition_) {
        Log << QStringLiteral("SetPosition %1 -> failed").arg(position);
        lastError_ = QStringLiteral("the position cannot be set");
        return false;
    }
    Log << QStringLiteral("SetPosition %1").arg(position);
    position_ = std::max<TMediaTime>(position, 0);
    seekFlags_ = flags;
    return true;
}

bool FakeGraph::GetPosition(TMediaTime& position)
{
    if (failGetPosition_) {
        lastError_ = QStringLiteral("the position is not known");
        return false;
    }
    position = position_;
    return true;
}

// A duration set on the graph wins; otherwise the longest Duration among the filters' definitions
// is used, failing when none is positive.
bool FakeGraph::GetDuration(TMediaTime& duration)
{
    if (hasDuration_) {
        duration = duration_;
        return true;
    }
    TMediaTime best = 0;
    for (const auto& f : filters_)
        best = std::max(best, f->Def().Duration);
    if (best <= 0) {
        lastError_ = QStringLiteral("the duration is not known");
        return false;
    }
    duration = best;
    return true;
}

// Logs the value as passed, then stores it clamped to 0..10000, so 12000 becomes 10000.
void FakeGraph::SetVolume(int volume)
{
    Log << QStringLiteral("SetVolume %1").arg(volume);
    volume_ = std::clamp(volume, 0, 10000);
}

// !(rate > 0) also rejects NaN, which compares false with everything; a rejected rate is logged
// but not stored.
bool FakeGraph::SetRate(double rate)
{
    Log << QStringLiteral("SetRate %1").arg(rate);
    if (!(rate > 0))
        return false;
    rate_ = rate;
    return true;
}
