#pragma once
// The media tree: a file device, its sub-devices (interleaved DV, raw byte
// streams) and the leaf sources of each video, audio and subtitle stream.
//
// A chunk builds its own filters into the graph of a graph manager
// (Connect) and removes them (Disconnect). The tree is probed once in a
// throw-away graph when a device is made; afterwards a source attaches
// itself, and on demand its ancestors, to the program's graph (ConnectTo),
// and detaches again (DisconnectFrom). A device stays attached while at
// least one of its streams is connected.
//
// Everything here runs on the user-interface thread and goes through the
// graph layer (platform/FilterGraph.h), so that the tree logic can be tested
// on the fake graph.
#include "base/MediaTime.h"
#include "media/DecoderLink.h"
#include "media/GrapheMan.h"
#include "platform/FilterGraph.h"

#include <QPointer>
#include <QString>

class TMediaDevice;

// Attempts at other names ("Name_1", "Name_2" ...) when a graph keeps the
// name of an added filter for itself.
inline constexpr int kMaxFilterRenames = 100;

// Adds `filter` to `graph` under `name`; while the graph answers that it
// used another name, takes the filter out and adds it again under `name`
// followed by "_1", "_2" and so on. True once added under a requested name;
// false when the graph refuses the filter or every name was taken.
bool AddFilterRenaming(IFilterGraph& graph, const TFilterPtr& filter, const QString& name,
                       QString* finalName = nullptr);

class TGraphChunk {
public:
    virtual ~TGraphChunk();
    TGraphChunk(const TGraphChunk&) = delete;
    TGraphChunk& operator=(const TGraphChunk&) = delete;

    // The chunk this one hangs under (none for a file device).
    TGraphChunk* Parent() const { return parent_; }
    // The parent as a device, or null.
    TMediaDevice* Device() const;
    // The top of the tree (this chunk when it has no parent).
    TGraphChunk* Root();

    // The graph manager the chunk is attached to; null while detached.
    QPointer<TGrapheMan> Graph;
    QString Name;
    // 1-based index among the parent's children of the same kind; the
    // chunk's pin is the parent filter's output pin of index Number - 1
    // among the pins of its kind.
    int Number = 1;
    // The graph manager the device is meant for (set by the media factory).
    QPointer<TGrapheMan> Manager;
    // Construction succeeded.
    bool Ok = false;
    // The filter whose output pins the children use.
    TFilterPtr Filter;
    // Stream selection of Filter, taken when the chunk is attached; valid
    // while Filter lives.
    IStreamSelect* StreamSelect = nullptr;

    // Name, followed by " #" and Number when Number is 2 or more.
    QString DisplayName() const;
    bool Attached() const { return !Graph.isNull(); }

    // Builds this chunk's own filters into Graph and sets Filter.
    virtual bool Connect() = 0;
    // Removes them from Graph.
    virtual bool Disconnect() = 0;
    // The duration of Graph's media; 0 when unknown or detached.
    virtual TMediaTime Duration() const;
    // Attaches the parent chain first (each parent must end with a Filter),
    // then this chunk. Succeeds at once when already attached to `graph`.
    virtual bool AttachWithParent(TGrapheMan* graph);
    // Attaches this chunk alone. Succeeds at once when already attached to
    // `graph`.
    virtual bool Attach(TGrapheMan* graph);
    // Runs Disconnect and clears Graph; true when not attached.
    bool Detach();
    // Detaches this chunk, then the parent's chain as far as the parents
    // have no stream left connected. Filter and StreamSelect are cleared in
    // all cases.
    bool DetachChain();

    // Graph's filter graph, or null while detached.
    IFilterGraph* FilterGraph() const;

protected:
    TGraphChunk(TGraphChunk* parent, const QString& name, int number);

    // After a successful Connect: Filter's stream selection, then
    // AfterAttach.
    void TakeStreamSelect();
    // Connect on the graph set in Graph; on failure (or an exception), takes
    // out what was built.
    bool ConnectOrUndo();
    // Called once the chunk is attached with its Filter and StreamSelect.
    virtual void AfterAttach() {}
    // The `Number`-th output pin of `major` of the parent's Filter, looked up
    // first among the pins of the capture category and, when there is none
    // of that kind, among all; null when there is none. The pin is counted
    // among connected and unconnected pins alike, so that each chunk keeps
    // its own pin whatever its siblings have connected.
    TPinPtr ParentPin(const TGuid& major) const;

private:
    TGraphChunk* parent_ = nullptr;
};

// A leaf of the tree: one stream of the device it hangs under, with the tap
// that observes it.
class TavSource : public TGraphChunk {
public:
    ~TavSource() override;

    // Stream type at the tap's input, taken after a successful connection;
    // the decoder manager looks the remembered decoder up with it.
    TMediaKey MediaKey;
    // The filter of the source's tap (null for subtitles and null sources).
    TFilterPtr TapFilter;

    // The major type of the stream this source stands for.
    TGuid MajorType() const { return major_; }
    // True when the source hangs under a DV device.
    bool FromDVDevice() const;

    // Clears Graph in all cases; removes the source from the manager's list
    // and its tap from the graph; then, when none of the device's streams is
    // still connected, detaches the device's chain. Safe to call when not
    // connected.
    virtual bool DisconnectFrom();

    // The graph manager's list of sources of this kind.
    QList<TGraphChunk*>* ManagerList(TGrapheMan* graph) const;

    // A source builds no filter of its own when attached: its tap is placed
    // by ConnectTo. Both succeed without touching the graph.
    bool Connect() override;
    bool Disconnect() override;

protected:
    // Named after the device's display name; `number` among the device's
    // sources of the same kind. Without a device: a null source.
    TavSource(TMediaDevice* device, const QString& name, int number, const TGuid& major);

    // The common start of ConnectTo: already attached to `graph` -> true
    // with `done`; else Graph := graph, listed with the manager, the device
    // chain attached; false when the device ends without a Filter.
    bool BeginConnect(TGrapheMan* graph, bool& done);
    // Adds the tap under `tapName`, renders `pin` into it and takes MediaKey.
    bool ConnectTap(const TPinPtr& pin, const QString& tapName);
    // Switches the tap off (audio or video).
    virtual void TapOff() {}

    // Makes the filter of our own element factory `factoryName` with the
    // platform of the device's current graph; null when there is none.
    TFilterPtr MakeTap(const char* factoryName) const;

private:
    TGuid major_;
};
