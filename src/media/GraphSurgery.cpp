#include "media/GraphSurgery.h"

#include "media/GrapheMan.h"

#include <set>
#include <vector>

namespace {

// The filter on the other side of the connection at `pin`, or null.
TFilterPtr OtherFilter(const IFilterGraph& graph, const TPinPtr& pin)
{
    const TPinPtr other = graph.ConnectedTo(pin);
    return other ? other->Filter() : TFilterPtr{};
}

// Cuts the connections of `from` in `direction` and removes what lies on
// their other side, recursively in the same direction, stopping at `stopA`
// and `stopB`.
void Walk(IFilterGraph& graph, const TFilterPtr& from, TPinDirection direction, const TFilterPtr& stopA,
          const TFilterPtr& stopB, bool& ok)
{
    for (const TPinPtr& pin : from->Pins()) {
        if (pin->Direction() != direction || !graph.ConnectedTo(pin))
            continue;
        const TFilterPtr next = OtherFilter(graph, pin);
        if (!graph.Disconnect(pin)) {
            ok = false;
            continue;
        }
        if (!next || next == stopA || next == stopB)
            continue;
        Walk(graph, next, direction, stopA, stopB, ok);
        if (!graph.RemoveFilter(next))
            ok = false;
    }
}

// The first unconnected pin of `filter` in `direction` whose major type is
// `major` or that takes anything (a null major type on either side matches).
TPinPtr FreePin(const IFilterGraph& graph, const TFilterPtr& filter, TPinDirection direction, const TGuid& major)
{
    for (const TPinPtr& p : filter->Pins()) {
        if (p->Direction() != direction || graph.ConnectedTo(p))
            continue;
        if (major.IsNull() || p->MajorType().IsNull() || p->MajorType() == major)
            return p;
    }
    return {};
}

}  // namespace

bool IsUpstream(const IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    if (!downstream || !upstream)
        return false;
    std::vector<TFilterPtr> todo{downstream};
    std::set<const IFilter*> seen{downstream.get()};
    while (!todo.empty()) {
        const TFilterPtr cur = todo.back();
        todo.pop_back();
        for (const TPinPtr& pin : cur->Pins()) {
            if (pin->Direction() != TPinDirection::Input)
                continue;
            const TFilterPtr up = OtherFilter(graph, pin);
            if (!up)
                continue;
            if (up == upstream)
                return true;
            if (seen.insert(up.get()).second)
                todo.push_back(up);
        }
    }
    return false;
}

bool RemoveBetween(IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    if (!downstream || !upstream || downstream == upstream || !IsUpstream(graph, downstream, upstream))
        return true;
    for (const TPinPtr& pin : downstream->Pins()) {
        if (pin->Direction() != TPinDirection::Input)
            continue;
        const TFilterPtr other = OtherFilter(graph, pin);
        if (!other)
            continue;
        const bool direct = other == upstream;
        if (!direct && !IsUpstream(graph, other, upstream))
            continue;  // a branch that does not come from upstream
        if (!graph.Disconnect(pin))
            return false;
        if (direct)
            continue;
        if (!RemoveBetween(graph, other, upstream))
            return false;
        if (!graph.RemoveFilter(other))
            return true;
    }
    return true;
}

bool RemoveAround(IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    bool ok = true;
    if (downstream)
        Walk(graph, downstream, TPinDirection::Input, upstream, downstream, ok);
    if (upstream)
        Walk(graph, upstream, TPinDirection::Output, upstream, downstream, ok);
    return ok;
}

TInsertResult InsertInConnection(IFilterGraph& graph, const TFilterPtr& filter, const TPinPtr& pin, int direction)
{
    const TPinPtr other = pin ? graph.ConnectedTo(pin) : TPinPtr{};
    if (!other)
        return TInsertResult::NotConnected;
    if (!filter || filter->Pins().size() < 2)
        return TInsertResult::TooFewPins;
    TMediaType type;
    const TGuid major = graph.ConnectionMediaType(pin, type) ? type.majortype : TGuid{};
    // The stream enters through the first free input that takes its kind (a
    // filter may have side inputs, such as a subtitle input, and list its
    // pins in any order) and leaves through the first free output.
    const TPinPtr first = FreePin(graph, filter, TPinDirection::Input, major);
    const TPinPtr second = FreePin(graph, filter, TPinDirection::Output, {});
    if (!first || !second)
        return TInsertResult::TooFewPins;
    const bool atDownstreamEnd = direction == InsertAtDownstreamEnd;
    const TPinPtr upEnd = atDownstreamEnd ? other : pin;
    const TPinPtr downEnd = atDownstreamEnd ? pin : other;

    // A direct connection cannot be given a media type on this layer: the two
    // ends negotiate again the format they had.
    if (!graph.Disconnect(pin))
        return graph.ConnectedTo(pin) == other ? TInsertResult::Failed : TInsertResult::Broken;

    bool ok = graph.ConnectDirect(upEnd, first) && graph.ConnectDirect(second, downEnd);
    if (ok && atDownstreamEnd) {
        if (!graph.ConnectedTo(first))
            graph.ConnectDirect(upEnd, first);
        ok = graph.ConnectedTo(second) != nullptr;
    }
    if (ok)
        return TInsertResult::Ok;

    if (graph.ConnectedTo(first))
        graph.Disconnect(first);
    if (graph.ConnectedTo(second))
        graph.Disconnect(second);
    return graph.ConnectDirect(upEnd, downEnd) ? TInsertResult::Failed : TInsertResult::Broken;
}

bool IsUpstream(const TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    return manager.FilterGraph() && IsUpstream(*manager.FilterGraph(), downstream, upstream);
}

bool RemoveBetween(TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    return manager.FilterGraph() && RemoveBetween(*manager.FilterGraph(), downstream, upstream);
}

bool RemoveAround(TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream)
{
    return manager.FilterGraph() && RemoveAround(*manager.FilterGraph(), downstream, upstream);
}

TInsertResult InsertInConnection(TGrapheMan& manager, const TFilterPtr& filter, const TPinPtr& pin, int direction)
{
    if (!manager.FilterGraph())
        return TInsertResult::Failed;
    return InsertInConnection(*manager.FilterGraph(), filter, pin, direction);
}
