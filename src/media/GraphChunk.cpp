/*
 * Adds filters to a graph under a free name, and implements the attach and detach cycle of the
 * media tree's chunks and the connection steps of its leaf sources. Attach and AttachWithParent
 * set Graph and run Connect through ConnectOrUndo, which undoes a failed build with Detach.
 * DetachChain climbs towards the root while no stream of a device stays connected. A TavSource
 * lists itself with the manager, attaches its device chain, places its tap on the parent's pin,
 * and reverses all of this in DisconnectFrom.
 */
#include "media/GraphChunk.h"

#include "media/DVDevice.h"
#include "media/MediaDevice.h"
#include "taps/ElementRegistry.h"

// Example: the name "Tap", with the graph keeping "Tap" and "Tap_1", tries "Tap" and then "Tap_1",
// removing the filter after each, and ends with "Tap_2". At most kMaxFilterRenames + 1 names are
// tried.
bool AddFilterRenaming(IFilterGraph& graph, const TFilterPtr& filter, const QString& name, QString* finalName)
{
    if (!filter)
        return false;
    for (int i = 0; i <= kMaxFilterRenames; ++i) {
        const QString wanted = i == 0 ? name : name + QStringLiteral("_") + QString::number(i);
        QString used;
        switch (graph.AddFilter(filter, wanted, &used)) {
        case TAddFilterResult::Ok:
            if (finalName)
                *finalName = wanted;
            return true;
        case TAddFilterResult::Renamed:
            // The graph kept the name for itself: take the filter out and
            // ask for the next one.
            if (!graph.RemoveFilter(filter))
                return false;
            break;
        case TAddFilterResult::Failed:
            return false;
        }
    }
    return false;
}

// ------------------------------------------------------------ TGraphChunk

TGraphChunk::TGraphChunk(TGraphChunk* parent, const QString& name, int number)
    : Name(name), Number(number), parent_(parent)
{
}

TGraphChunk::~TGraphChunk() = default;

TMediaDevice* TGraphChunk::Device() const
{
    return dynamic_cast<TMediaDevice*>(parent_);
}

TGraphChunk* TGraphChunk::Root()
{
    TGraphChunk* c = this;
    while (c->parent_)
        c = c->parent_;
    return c;
}

QString TGraphChunk::DisplayName() const
{
    // Number 1 gives "Cam" and Number 3 gives "Cam #3"; zero or a negative Number also gives the
    // plain name.
    return Number < 2 ? Name : Name + QStringLiteral(" #") + QString::number(Number);
}

IFilterGraph* TGraphChunk::FilterGraph() const
{
    return Graph ? Graph->FilterGraph() : nullptr;
}

TMediaTime TGraphChunk::Duration() const
{
    TMediaTime d = 0;
    if (IFilterGraph* g = FilterGraph(); g && g->GetDuration(d))
        return d;
    return 0;
}

void TGraphChunk::TakeStreamSelect()
{
    IFilterGraph* g = FilterGraph();
    // Without a graph or a Filter, StreamSelect stays null, but AfterAttach is still called.
    StreamSelect = g && Filter ? g->StreamSelect(Filter) : nullptr;
    AfterAttach();
}

bool TGraphChunk::Attach(TGrapheMan* graph)
{
    if (!graph)
        return false;
    if (Graph == graph)
        return true;
    if (Graph)
        Detach();  // attached to another graph: leave it first
    Filter.reset();
    StreamSelect = nullptr;
    // Graph must be set before Connect, which builds into FilterGraph(), and that reads Graph.
    Graph = graph;
    return ConnectOrUndo();
}

bool TGraphChunk::AttachWithParent(TGrapheMan* graph)
{
    if (!graph)
        return false;
    if (Graph == graph)
        return true;
    if (Graph)
        Detach();
    Graph = graph;
    Filter.reset();
    StreamSelect = nullptr;
    // The recursion attaches the chain from the root down, and an ancestor already on `graph`
    // returns at once. The parent's Filter is required because the children take their pins from
    // it. Nothing of this chunk was built yet, so clearing Graph is enough on failure.
    if (parent_ && (!parent_->AttachWithParent(graph) || !parent_->Filter)) {
        Graph = nullptr;
        return false;
    }
    return ConnectOrUndo();
}

bool TGraphChunk::ConnectOrUndo()
{
    bool ok = false;
    try {
        // An exception counts as failure, so a half-built chunk is always taken out.
        ok = Connect();
    } catch (...) {
        ok = false;
    }
    if (ok) {
        TakeStreamSelect();
        return true;
    }
    // Take out what was built, so that a later attempt starts afresh.
    Detach();
    return false;
}

bool TGraphChunk::Detach()
{
    if (!Graph)
        return true;
    bool ok = false;
    try {
        // Disconnect runs while Graph is still set, so it can reach the filter graph. Graph is
        // cleared whatever Disconnect returns or throws.
        ok = Disconnect();
    } catch (...) {
        ok = false;
    }
    Graph = nullptr;
    Filter.reset();
    StreamSelect = nullptr;
    return ok;
}

bool TGraphChunk::DetachChain()
{
    bool ok = Detach();
    Filter.reset();
    StreamSelect = nullptr;
    // The climb only follows a successful detach of an attached parent. A parent that is not a
    // device is detached unconditionally.
    if (ok && parent_ && parent_->Attached()) {
        // A parent that still feeds another connected stream stays.
        TMediaDevice* device = Device();
        if (!device || !device->HasConnectedStreams())
            ok = parent_->DetachChain();
    }
    return ok;
}

TPinPtr TGraphChunk::ParentPin(const TGuid& major) const
{
    IFilterGraph* g = FilterGraph();
    // Number below 1 would give a negative pin index.
    if (!g || !parent_ || !parent_->Filter || Number < 1)
        return {};
    const TFilterPtr& f = parent_->Filter;
    // Index 0 only probes whether the capture category has any pin of `major`. Once it has one,
    // the lookup stays there, so Number 2 with a single capture pin gives null. Otherwise Number 2
    // gives index 1 among all pins of `major`.
    if (g->FindPin(f, TPinDirection::Output, PIN_CATEGORY_CAPTURE, major, false, 0))
        return g->FindPin(f, TPinDirection::Output, PIN_CATEGORY_CAPTURE, major, false, Number - 1);
    return g->FindPin(f, TPinDirection::Output, TGuid{}, major, false, Number - 1);
}

// -------------------------------------------------------------- TavSource

TavSource::TavSource(TMediaDevice* device, const QString& name, int number, const TGuid& major)
    : TGraphChunk(device, name, number), major_(major)
{
}

TavSource::~TavSource()
{
    // Freed while connected (its device is being freed): leave the manager's
    // list and take the tap out of the graph.
    if (Graph)
        if (QList<TGraphChunk*>* list = ManagerList(Graph))
            list->removeAll(this);
    Graph = nullptr;
    // The tap is removed from whatever graph holds it, which need not be Graph's.
    if (TapFilter)
        if (IFilterGraph* g = TapFilter->Graph())
            g->RemoveFilter(TapFilter);
}

QList<TGraphChunk*>* TavSource::ManagerList(TGrapheMan* graph) const
{
    if (!graph)
        return nullptr;
    // Other major types give null, so such a source is never listed.
    if (major_ == MEDIATYPE_Video)
        return &graph->VideoSources;
    if (major_ == MEDIATYPE_Audio)
        return &graph->AudioSources;
    if (major_ == MEDIATYPE_Subtitle)
        return &graph->SubtitleSources;
    return nullptr;
}

bool TavSource::FromDVDevice() const
{
    return dynamic_cast<TDVDevice*>(Parent()) != nullptr;
}

bool TavSource::Connect()
{
    return true;
}

bool TavSource::Disconnect()
{
    return true;
}

TFilterPtr TavSource::MakeTap(const char* factoryName) const
{
    IFilterGraph* g = FilterGraph();
    // Before the source is attached, the device's graph supplies the platform.
    if (!g)
        if (TMediaDevice* d = Device())
            g = d->FilterGraph();
    if (!g)
        return {};
    // The program's element factories are registered before the platform is asked for
    // `factoryName`.
    RegisterFrameliftElements();
    return g->Platform().CreateFilter(QString::fromLatin1(factoryName));
}

bool TavSource::BeginConnect(TGrapheMan* graph, bool& done)
{
    done = false;
    if (!graph)
        return false;
    if (Graph == graph) {
        done = true;
        return true;
    }
    if (Graph)
        DisconnectFrom();  // connected to another graph
    Graph = graph;
    // The check keeps the source listed once when ConnectTo is repeated.
    if (QList<TGraphChunk*>* list = ManagerList(graph); list && !list->contains(this))
        list->append(this);
    TMediaDevice* device = Device();
    return device && device->AttachWithParent(graph) && device->Filter;
}

bool TavSource::ConnectTap(const TPinPtr& pin, const QString& tapName)
{
    IFilterGraph* g = FilterGraph();
    // A pin that is already connected is refused, leaving the tap unplaced.
    if (!g || !pin || !TapFilter || g->ConnectedTo(pin))
        return false;
    if (IFilterGraph* other = TapFilter->Graph())
        other->RemoveFilter(TapFilter);  // left over from an earlier connection
    if (!AddFilterRenaming(*g, TapFilter, tapName))
        return false;
    if (!g->Render(pin, TapFilter))
        return false;
    TMediaType mt;
    // MediaKey keeps its earlier value when the tap's first pin reports no media type.
    if (g->ConnectionMediaType(IFilterGraph::PinAt(TapFilter, 0), mt))
        MediaKey = TMediaKey::From(mt);
    return true;
}

bool TavSource::DisconnectFrom()
{
    const QPointer<TGrapheMan> graph = Graph;
    // Graph is cleared first, so the source counts as disconnected even if a later step throws.
    // The copy still reaches the manager's list.
    Graph = nullptr;
    bool ok = true;
    try {
        if (graph)
            if (QList<TGraphChunk*>* list = ManagerList(graph))
                list->removeAll(this);
        TapOff();
        if (TapFilter)
            if (IFilterGraph* g = TapFilter->Graph())
                ok = g->RemoveFilter(TapFilter);
        TMediaDevice* device = Device();
        if (device && device->Attached() && !device->HasConnectedStreams())
            ok = device->DetachChain() && ok;
    } catch (...) {
        ok = false;
    }
    return ok;
}
