#pragma once
// A device of the media tree: a chunk with children. It is probed once when
// it is made (see Construct) and lists its sources by kind and its
// interleaved-DV and byte-stream sub-devices; the sources of the
// sub-devices are merged into its own video and audio lists.
#include "media/GraphChunk.h"

#include <QList>
#include <QString>

class TVideoSource;
class TAudioSource;
class TSubtitleSource;

using TVideoSourcesList = QList<TVideoSource*>;
using TAudioSourcesList = QList<TAudioSource*>;
using TSubtitleSourcesList = QList<TSubtitleSource*>;
using TMediaDevicesList = QList<TMediaDevice*>;

// One selectable stream of a device: its name and its index in the
// device's stream selection.
struct TStreamEntry {
    QString Name;
    int Index = -1;
    bool operator==(const TStreamEntry&) const = default;
};
using TStreamEntries = QList<TStreamEntry>;

// Names of the devices that stand for "no device" and skip probing.
inline const QString kNoDVDeviceName = QStringLiteral("Aucun DV");
inline const QString kNoStreamDeviceName = QStringLiteral("Aucun Stream");

class TMediaDevice : public TGraphChunk {
public:
    // Frees the sub-devices and the sources made by this device (merged
    // sources belong to their own device); detaches when still attached.
    ~TMediaDevice() override;

    int VideoCount = 0;
    int AudioCount = 0;
    int SubtitleCount = 0;
    int StreamCount = 0;
    int DVCount = 0;

    TVideoSourcesList Videos;
    TAudioSourcesList Audios;
    TSubtitleSourcesList Subtitles;
    TMediaDevicesList DVDevices;
    TMediaDevicesList StreamDevices;

    // The i-th source (0-based), or null when out of range.
    TVideoSource* VideoSource(int i) const;
    TAudioSource* AudioSource(int i) const;
    TSubtitleSource* SubtitleSource(int i) const;

    // The selectable streams of Filter whose major type is audio
    // (subtitle), each with its stream index. False, with `list` emptied,
    // when the device has no stream selection (it is not attached, or its
    // filter offers none) or a stream cannot be read.
    bool AudioStreamNames(TStreamEntries& list) const;
    bool SubtitleStreamNames(TStreamEntries& list) const;
    // Stops the graph, enables stream `index` (the others of its group are
    // disabled), then plays when the graph was playing and pauses
    // otherwise. True when enabling succeeded. The choice is kept and made
    // again each time the device is attached anew.
    //
    // The new stream may carry another format than the one the connected
    // source's tap and decoder were made for (AAC then AC-3): the caller
    // then connects that source again (DisconnectFrom, ConnectTo) so that
    // its tap and decoder are chosen for the new format.
    bool SelectStream(int index);
    // Stream indices enabled through SelectStream, one per group.
    const QList<int>& SelectedStreams() const { return selected_; }

    // Manager := `manager` for this device, its sub-devices and all their
    // sources, so that any chunk of the tree names the graph manager the
    // device is meant for.
    void SetManager(TGrapheMan* manager);

    // True while an output pin of Filter carrying video, audio, interleaved
    // DV or a byte stream is connected.
    bool HasConnectedStreams() const;

    // True for the devices standing for "no device".
    bool IsNullDevice() const { return Name == kNoDVDeviceName || Name == kNoStreamDeviceName; }

protected:
    TMediaDevice(TGraphChunk* parent, const QString& name, int number);

    // Enables again the streams chosen through SelectStream.
    void AfterAttach() override;

    // The device construction, run by the most derived constructor once its
    // own filters exist: unless this is a null device, takes the parent's
    // graph (or, without a parent, a throw-away graph manager made with
    // `probeFactory`), attaches, and when that gives a Filter sets Ok and
    // lists the streams of Filter's unconnected output pins kind by kind
    // (interleaved DV, byte streams, then, when neither was found, video,
    // audio and subtitles), each kind looked up first in the capture
    // category; then detaches and frees the throw-away manager.
    void Construct(const TGraphFactory& probeFactory = {});
    // Frees the sub-devices and this device's own sources and empties the
    // lists. The most derived destructor calls it before detaching.
    void FreeChildren();

private:
    void Enumerate();
    template <class F>
    void ForEachPin(const TGuid& major, F&& make);
    void Merge(TMediaDevice* sub);
    bool StreamNames(const TGuid& major, TStreamEntries& list) const;

    QList<int> selected_;
};
