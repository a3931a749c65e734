/*
 * Probes a device of the media tree once and holds what it found. Construct attaches the device to
 * a graph, and Enumerate walks the filter's output pins through ForEachPin. The pins give either
 * interleaved-DV and byte-stream sub-devices, whose video and audio sources Merge appends to this
 * device's lists, or direct video, audio and subtitle sources. FreeChildren deletes only the
 * sources whose Parent is this device, so merged sources are freed once, by their own sub-device.
 * SelectStream records stream choices in selected_, and AfterAttach replays them each time the
 * device is attached again.
 */
#include "media/MediaDevice.h"

#include "media/AudioSource.h"
#include "media/DVDevice.h"
#include "media/StreamDevice.h"
#include "media/SubtitleSource.h"
#include "media/VideoSource.h"

#include <algorithm>
#include <memory>

namespace {

// A splitter offers a handful of streams; more than this of one kind is a
// broken filter, not a file to list.
constexpr int kMaxPinsPerKind = 256;
// Sub-devices below sub-devices: a stream in a stream in a stream is the
// most any file holds; deeper nesting is a loop of splitters.
constexpr int kMaxDeviceDepth = 4;

// Majors counted by HasConnectedStreams; subtitles are left out, so a device whose only connected
// pin carries subtitles reports false.
bool IsStreamMajor(const TGuid& major)
{
    return major == MEDIATYPE_Video || major == MEDIATYPE_Audio || major == MEDIATYPE_Interleaved
        || major == MEDIATYPE_Stream;
}

}  // namespace

TMediaDevice::TMediaDevice(TGraphChunk* parent, const QString& name, int number)
    : TGraphChunk(parent, name, number)
{
}

TMediaDevice::~TMediaDevice()
{
    FreeChildren();
}

// Each list is swapped for an empty one before its entries are deleted, so a child being destroyed
// already sees this device's lists empty.
void TMediaDevice::FreeChildren()
{
    // The merged sources belong to their sub-device, which frees them.
    const auto own = [this](TGraphChunk* c) { return c->Parent() == this; };
    for (TVideoSource* s : std::exchange(Videos, {}))
        if (own(s))
            delete s;
    for (TAudioSource* s : std::exchange(Audios, {}))
        if (own(s))
            delete s;
    for (TSubtitleSource* s : std::exchange(Subtitles, {}))
        if (own(s))
            delete s;
    for (TMediaDevice* d : std::exchange(DVDevices, {}))
        delete d;
    for (TMediaDevice* d : std::exchange(StreamDevices, {}))
        delete d;
}

// Detach must run before probe.reset(), because the throw-away manager owns the graph the device
// was attached to. Any exception from attaching or enumerating leaves Ok false, but the device is
// still detached.
void TMediaDevice::Construct(const TGraphFactory& probeFactory)
{
    Ok = false;
    if (IsNullDevice())
        return;
    std::unique_ptr<TGrapheMan> probe;
    TGrapheMan* graph = nullptr;
    // A sub-device is probed on its parent's graph, so it can reach the parent's output pin; only
    // a root device gets a graph of its own.
    if (Parent()) {
        graph = Parent()->Graph;
    } else {
        probe = std::make_unique<TGrapheMan>(nullptr, probeFactory);
        graph = probe.get();
    }
    try {
        if (graph && Attach(graph) && Filter) {
            Ok = true;
            Enumerate();
        }
    } catch (...) {
        Ok = false;
    }
    Detach();
    probe.reset();
}

template <class F>
void TMediaDevice::ForEachPin(const TGuid& major, F&& make)
{
    IFilterGraph* g = FilterGraph();
    if (!g || !Filter)
        return;
    // The capture category is tried first, and the empty category only when capture found no pin.
    // For example, if there are 2 capture pins, make runs twice and uncategorised pins are never
    // looked at.
    for (const TGuid& category : {PIN_CATEGORY_CAPTURE, TGuid{}}) {
        int found = 0;
        // found is both the pin index passed to FindPin and the count. The lookup stops at the
        // first missing index or at kMaxPinsPerKind, whichever comes first.
        while (found < kMaxPinsPerKind) {
            if (!Filter || !g->FindPin(Filter, TPinDirection::Output, category, major, true, found))
                break;
            ++found;
            make();
        }
        if (found > 0)
            break;
    }
}

void TMediaDevice::Enumerate()
{
    // depth counts the ancestors. A device with a parent and a grandparent has depth 2, which is
    // below 4, so it still looks for sub-devices; at depth 4 only plain sources are listed.
    int depth = 0;
    for (const TGraphChunk* c = Parent(); c; c = c->Parent())
        ++depth;
    if (depth < kMaxDeviceDepth) {
        ForEachPin(MEDIATYPE_Interleaved, [this] {
            // The number is DVCount + 1 before the count is raised, so a sub-device that fails is
            // deleted without using up a number. With one good DV device, the next one is tried as
            // number 2.
            auto* d = new TDVDevice(this, DVCount + 1);
            if (!d->Ok) {
                delete d;
                return;
            }
            ++DVCount;
            DVDevices.append(d);
            Merge(d);
        });
        ForEachPin(MEDIATYPE_Stream, [this] {
            auto* d = new TStreamDevice(this, StreamCount + 1);
            if (!d->Ok) {
                delete d;
                return;
            }
            ++StreamCount;
            StreamDevices.append(d);
            Merge(d);
        });
    }
    // Once any sub-device exists, its merged sources stand in for this device's own, and no direct
    // video, audio or subtitle pins are listed.
    if (DVCount != 0 || StreamCount != 0)
        return;
    ForEachPin(MEDIATYPE_Video, [this] {
        ++VideoCount;
        Videos.append(new TVideoSource(this, VideoCount));
    });
    ForEachPin(MEDIATYPE_Audio, [this] {
        ++AudioCount;
        Audios.append(new TAudioSource(this, AudioCount));
    });
    ForEachPin(MEDIATYPE_Subtitle, [this] {
        ++SubtitleCount;
        Subtitles.append(new TSubtitleSource(this, SubtitleCount));
    });
}

// Subtitles are not merged, so a device with sub-devices has an empty Subtitles list.
void TMediaDevice::Merge(TMediaDevice* sub)
{
    Videos.append(sub->Videos);
    VideoCount += int(sub->Videos.size());
    Audios.append(sub->Audios);
    AudioCount += int(sub->Audios.size());
}

TVideoSource* TMediaDevice::VideoSource(int i) const
{
    return i >= 0 && i < Videos.size() ? Videos[i] : nullptr;
}

TAudioSource* TMediaDevice::AudioSource(int i) const
{
    return i >= 0 && i < Audios.size() ? Audios[i] : nullptr;
}

TSubtitleSource* TMediaDevice::SubtitleSource(int i) const
{
    return i >= 0 && i < Subtitles.size() ? Subtitles[i] : nullptr;
}

// Entries keep their index in the stream selection, not their position in the list. If streams 0
// and 2 are audio, the list is {(name0, 0), (name2, 2)}.
bool TMediaDevice::StreamNames(const TGuid& major, TStreamEntries& list) const
{
    list.clear();
    if (!StreamSelect)
        return false;
    const int n = StreamSelect->Count();
    for (int i = 0; i < n; ++i) {
        TStreamInfo info;
        if (!StreamSelect->Info(i, info)) {
            list.clear();
            return false;
        }
        if (info.MajorType == major)
            list.append({info.Name, i});
    }
    return true;
}

bool TMediaDevice::AudioStreamNames(TStreamEntries& list) const
{
    return StreamNames(MEDIATYPE_Audio, list);
}

bool TMediaDevice::SubtitleStreamNames(TStreamEntries& list) const
{
    return StreamNames(MEDIATYPE_Subtitle, list);
}

bool TMediaDevice::SelectStream(int index)
{
    if (!StreamSelect || !Graph)
        return false;
    TGrapheMan* graph = Graph;
    // The state is read before Stop, because afterwards it would always read Stopped. A graph that
    // was paused or stopped is left paused.
    const bool wasPlaying = graph->State() == TGrapheState::Running;
    graph->Stop();
    const bool ok = StreamSelect->Enable(index);
    if (ok) {
        // Keep one choice per group.
        TStreamInfo chosen;
        const bool known = StreamSelect->Info(index, chosen);
        // When stream 5 of group 1 is in selected_ {2, 5} and stream 7 of group 1 is chosen, 5 is
        // removed and the result is {2, 7}. If the chosen stream's info cannot be read, only an
        // earlier entry equal to index is removed.
        selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                       [&](int i) {
                                           TStreamInfo other;
                                           return i == index
                                               || (known && StreamSelect->Info(i, other) && other.Group == chosen.Group);
                                       }),
                        selected_.end());
        selected_.append(index);
    }
    if (wasPlaying)
        graph->Play();
    else
        graph->Pause();
    return ok;
}

void TMediaDevice::SetManager(TGrapheMan* manager)
{
    Manager = manager;
    for (TVideoSource* s : Videos)
        s->Manager = manager;
    for (TAudioSource* s : Audios)
        s->Manager = manager;
    for (TSubtitleSource* s : Subtitles)
        s->Manager = manager;
    for (TMediaDevice* d : DVDevices)
        d->SetManager(manager);
    for (TMediaDevice* d : StreamDevices)
        d->SetManager(manager);
}

void TMediaDevice::AfterAttach()
{
    if (!StreamSelect)
        return;
    // The choices are enabled again in the order they were made, so within a group the last choice
    // ends up enabled.
    for (int index : selected_)
        StreamSelect->Enable(index);
}

bool TMediaDevice::HasConnectedStreams() const
{
    IFilterGraph* g = FilterGraph();
    if (!g || !Filter)
        return false;
    for (const TPinPtr& pin : Filter->Pins())
        if (pin->Direction() == TPinDirection::Output && IsStreamMajor(pin->MajorType()) && g->ConnectedTo(pin))
            return true;
    return false;
}
