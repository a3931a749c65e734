#pragma once
// Graph surgery: inserting a filter into a connection and removing what lies
// between two filters, on the graph layer. Pins are told apart by their
// direction; a filter's inputs are walked through what they are connected to.
// Call with the graph stopped (topology changes).
#include "platform/FilterGraph.h"

class TGrapheMan;

// True when `upstream` is reached by walking, recursively, from the
// connected input pins of `downstream` to the filters on their other side.
// A filter is not upstream of itself.
bool IsUpstream(const IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream);

// Cuts every path from `upstream` down to `downstream` and removes the
// filters that lie on it between the two. True without change when the two
// are the same filter or `upstream` is not above `downstream`. Connections
// of `downstream` (and of the filters in between) that do not come from
// `upstream` are left alone. A filter that the graph refuses to remove ends
// the work with true; a connection that cannot be cut gives false.
bool RemoveBetween(IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream);

// Walks upwards from the connected input pins of `downstream` and downwards
// from the connected output pins of `upstream`, cutting every connection met
// and removing every filter met other than the two ends (recursively), until
// the other end is reached. Meant for a chain that may be broken in the
// middle (a failed insertion). False when a connection cannot be cut or a
// filter cannot be removed (the walk goes on with the rest).
bool RemoveAround(IFilterGraph& graph, const TFilterPtr& downstream, const TFilterPtr& upstream);

// Result of InsertInConnection.
enum class TInsertResult {
    Ok,             // the filter sits in the connection
    NotConnected,   // `pin` was not connected: nothing changed
    TooFewPins,     // the filter has no free input for the stream or no free output: nothing changed
    Failed,         // a step failed: the two ends are connected again directly
    Broken,         // a step failed and the two ends could not be connected again
};

inline bool Succeeded(TInsertResult r)
{
    return r == TInsertResult::Ok;
}

// Direction of the pin given to InsertInConnection.
enum TInsertDirection {
    InsertAtDownstreamEnd = 0,  // `pin` is the input at the downstream end
    InsertAtUpstreamEnd = 1,    // `pin` is the output at the upstream end
};

// Inserts `filter` (already in the graph) into the connection at `pin`:
// disconnects both ends, then connects directly the upstream end to the
// filter's first free input that takes the connection's major type (or
// anything) and the filter's first free output to the downstream end; pins
// are told apart by direction, not by their place in the filter's list. With
// the downstream end given, two checks follow: an input found unconnected is
// connected once more, and the insertion fails unless the output is
// connected. On failure the filter's pins used are disconnected and the two
// ends are connected again directly.
TInsertResult InsertInConnection(IFilterGraph& graph, const TFilterPtr& filter, const TPinPtr& pin,
                                 int direction);

// The same on a graph manager's graph (false / Failed without a graph).
bool IsUpstream(const TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream);
bool RemoveBetween(TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream);
bool RemoveAround(TGrapheMan& manager, const TFilterPtr& downstream, const TFilterPtr& upstream);
TInsertResult InsertInConnection(TGrapheMan& manager, const TFilterPtr& filter, const TPinPtr& pin, int direction);
