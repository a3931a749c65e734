#pragma once
// Finding out which output pads a splitter will add for its stream.
//
// Splitters add their output pads only once data flows. To list them without
// disturbing the graph, the splitter and everything upstream of it are
// copied into a private pipeline, linked as in the graph, and run (the
// pads found end in sinks that do not wait);
// the pads the copy of the splitter adds are read (name, stream id, format,
// language, title, duration) and the private pipeline is thrown away. A
// parser's outputs are always there: with StaticOutputs, they are the pads
// read, once they carry their format. The
// wait ends at the splitter's "no-more-pads" (or, for splitters that never
// say so, after a quiet period), at an error or end of stream, and in any
// case at a time limit.
#include "platform/PipelineCaps.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A connection to rebuild among the copies.
struct TDiscoveryLink {
    GstElement* Out = nullptr;
    QString OutPad;    // static output pad, or empty for a pad added later
    QString PadName;   // key of the pad added later: its name ...
    QString StreamId;  // ... or, preferably, its stream id
    QStringList Adapters;  // factory names of the elements in between
    GstElement* In = nullptr;
    QString InPad;
};

struct TDiscoveryPlan {
    std::vector<GstElement*> Elements;  // originals, the target included
    std::vector<TDiscoveryLink> Links;
    GstElement* Target = nullptr;
    int TimeoutMs = 8000;
    int QuietMs = 1000;
    bool StaticOutputs = false;  // read the target's always-present outputs
};

struct TDiscoveredPad {
    QString Name;
    QString StreamId;
    TCapsRef Caps;
    QString Language;
    QString Title;
    int64_t DurationNs = -1;
};

struct TDiscoveryResult {
    bool Ok = false;
    QString Error;
    std::vector<TDiscoveredPad> Pads;
};

TDiscoveryResult DiscoverOutputs(const TDiscoveryPlan& plan);
