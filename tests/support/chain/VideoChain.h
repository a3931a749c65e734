#pragma once
// The video chain the video manager builds, put together by hand in a graph:
// source -> splitter -> video stream notifier -> decoder -> frame notifier ->
// video sink, with the splitter and the decoder named by the test.
#include "platform/FilterGraph.h"

#include <QString>

class TVideoNotifier;
class TFramesNotifier;
class TVideoSink;

struct TVideoChain {
    TFilterPtr Source, Splitter, Tap, Decoder, Frames, Sink;
    TVideoNotifier* VN = nullptr;
    TFramesNotifier* FN = nullptr;
    TVideoSink* VS = nullptr;
};

// Builds the chain for the first video stream of `file` in `graph`; false
// with the reason in `error`.
bool BuildVideoChain(IFilterGraph& graph, const QString& file, const QString& splitter, const QString& decoder,
                     TVideoChain& chain, QString& error);
