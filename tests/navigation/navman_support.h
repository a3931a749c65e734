#pragma once
// Support for the navigation manager tests: a manager whose Shift key is set
// by the test, a manager on the fake graph, a standalone frame notifier, and
// the real video chain the video manager builds (source -> splitter -> video
// stream notifier -> decoder -> frame notifier -> video sink) in the
// manager's own graph.
#include "navigation/NavMan.h"
#include "platform/FilterGraph.h"
#include "support/EventLoop.h"
#include "support/FakeGraph.h"
#include "support/chain/VideoChain.h"

#include <QString>
#include <QStringList>
#include <gst/gst.h>

#include <functional>
#include <memory>

class TFramesNotifier;
class TVideoNotifier;
class TVideoSink;

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace navtest {

inline constexpr TMediaTime kPalFrame = 400000;  // 25 frames per second

class TTestNavMan : public TNavMan {
public:
    using TNavMan::TNavMan;
    bool Shift = false;

protected:
    bool ShiftDown() const override { return Shift; }
};

using ::WaitUntil;

// A navigation manager on the fake graph, with a duration and a frame
// duration already known and the graph's log cleared.
struct TFakeNav {
    explicit TFakeNav(TMediaTime duration = 100 * 10'000'000LL, TMediaTime frameDuration = kPalFrame);
    ~TFakeNav();

    // The positions sought since the log was last cleared.
    QList<TMediaTime> Seeks() const;
    // Puts the fake graph at `t` (as if it stood there) and clears the log.
    void StandAt(TMediaTime t);

    FakePlatform platform;
    FakeGraph* graph = nullptr;
    std::unique_ptr<TTestNavMan> nav;
};

// A frame notifier element of our own outside any graph, fed frames by hand
// on the calling thread (the manager sets its switches and targets and reads
// its position). Owns one reference.
struct TLooseFramesTap {
    TLooseFramesTap();
    ~TLooseFramesTap();
    // Hands the element a frame stamped `t` (25 frames per second): its
    // position becomes t, snapped to a frame.
    void StandAt(TMediaTime t);

    GstElement* element = nullptr;
    TFramesNotifier* tap = nullptr;

private:
    void Push(TMediaTime t);
    GstPad* feeder_ = nullptr;
    GstPad* catcher_ = nullptr;
};

using TNavChain = TVideoChain;

inline bool BuildChain(IFilterGraph& graph, const QString& file, const QString& splitter, const QString& decoder,
                       TNavChain& chain, QString& error)
{
    return BuildVideoChain(graph, file, splitter, decoder, chain, error);
}

// What the video manager does when it connects the chain to the navigation
// manager, then the position reset and the first pause (pre-roll).
bool Attach(TNavMan& nav, TNavChain& chain);

// Frame index of the picture the sink shows (-1 when none or unreadable).
int ShownFrame(const TNavChain& chain);

}  // namespace navtest
