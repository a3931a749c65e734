/*
 * Searches for a decoder to place between one upstream filter and one downstream filter of a
 * graph. ConnectThroughDecoder tries the remembered decoder, then Candidates, then the graph's
 * automatic connection filtered by ExcludedIds. After each success, AfterDecoder sets Current,
 * updates the remembered link for Key and inserts the extras before the downstream input. Phase
 * and Index keep the search position between calls, so NextDecoder can remove the decoder and
 * resume where the last attempt stopped. Failed steps undo their own additions, and Unremember
 * restores the remembered link.
 */
#include "media/DecoderMan.h"

#include "media/GraphSurgery.h"

TDecoderMan::TDecoderMan(QObject* owner) : QObject(owner) {}

TDecoderMan::~TDecoderMan() = default;

void TDecoderMan::Init(TDecoderLinks* excluded, TDecoderLinks* remembered, const TFilterRecPtr& noDecoder)
{
    Excluded = excluded;
    Remembered = remembered;
    NoDecoder = noDecoder;
    // Current starts as the no-decoder record rather than null.
    Current = noDecoder;
}

void TDecoderMan::SetGraph(TGrapheMan* graph)
{
    Graph = graph;
}

IFilterGraph* TDecoderMan::FilterGraph() const
{
    return Graph ? Graph->FilterGraph() : nullptr;
}

TPinPtr TDecoderMan::UpstreamOut() const
{
    // Fewer than two upstream pins means there is no output to connect.
    return UpstreamPins.size() >= 2 ? UpstreamPins[1] : TPinPtr{};
}

TPinPtr TDecoderMan::DownstreamIn() const
{
    return DownstreamPins.empty() ? TPinPtr{} : DownstreamPins[0];
}

bool TDecoderMan::SelectedFilter(const QString& factoryName) const
{
    return !ExcludedIds.contains(factoryName);
}

TFilterChooser TDecoderMan::Chooser() const
{
    // The lambda captures this, so the chooser must not outlive the manager; it reads ExcludedIds
    // on each call, so later exclusions apply to it.
    return [this](const QString& factoryName) { return SelectedFilter(factoryName); };
}

TFilterPtr TDecoderMan::SubtitleRenderer() const
{
    // Null unless the Extra2 filter exists and sits in this manager's current graph.
    if (!Extra2 || !Extra2->Instance || !FilterGraph() || Extra2->Instance->Graph() != FilterGraph())
        return {};
    return Extra2->Instance;
}

void TDecoderMan::Exclude(const QString& classId)
{
    if (!classId.isEmpty() && !ExcludedIds.contains(classId))
        ExcludedIds << classId;
}

void TDecoderMan::ScanExcluded()
{
    if (!Excluded)
        return;
    for (const TDecoderLink& link : Excluded->Links()) {
        const TMediaKey& k = link.Key;
        // A null identifier in an excluded key acts as a wildcard, e.g. {Video, H264, null}
        // excludes its decoder for every H264 format type.
        if ((k.MajorType.IsNull() || k.MajorType == Key.MajorType) && (k.SubType.IsNull() || k.SubType == Key.SubType)
            && (k.FormatType.IsNull() || k.FormatType == Key.FormatType) && link.Record)
            Exclude(link.Record->ClassId);
    }
}

void TDecoderMan::ResetCycle()
{
    ExcludedIds.clear();
    Index = 0;
    Phase = 0;
}

bool TDecoderMan::AddUnderName(const TFilterPtr& filter, const QString& name)
{
    IFilterGraph* g = FilterGraph();
    if (!g || !filter)
        return false;
    if (filter->Graph() == g)
        g->RemoveFilter(filter);  // left from an earlier use of the record
    // Up to kMaxRenames+1 names are tried: name, name_1 … name_100. A Renamed answer means the
    // graph added the filter under another name, so it is removed and the next suffix tried, while
    // Failed stops at once.
    for (int i = 0; i <= kMaxRenames; ++i) {
        const QString n = i == 0 ? name : name + QStringLiteral("_") + QString::number(i);
        switch (g->AddFilter(filter, n)) {
        case TAddFilterResult::Ok:
            return true;
        case TAddFilterResult::Failed:
            return false;
        case TAddFilterResult::Renamed:
            g->RemoveFilter(filter);  // try the next name
            break;
        }
    }
    return false;
}

void TDecoderMan::Forget(const TFilterRecPtr& record)
{
    IFilterGraph* g = FilterGraph();
    // The instance is removed only when it is in this graph; the record is then released and its
    // Graph cleared.
    if (record->Instance && g && record->Instance->Graph() == g)
        g->RemoveFilter(record->Instance);
    record->Release();
    record->Graph = nullptr;
}

bool TDecoderMan::ConnectThroughDecoder(const TFilterPtr& upstream, const TFilterPtr& downstream)
{
    const TFilterPtr up = upstream;  // the arguments may be our own fields
    const TFilterPtr down = downstream;
    Upstream = up;
    Downstream = down;
    UpstreamPins = up ? up->Pins() : std::vector<TPinPtr>{};
    DownstreamPins = down ? down->Pins() : std::vector<TPinPtr>{};
    IFilterGraph* g = FilterGraph();
    if (!g || !up || !down)
        return false;
    TMediaType mt;
    // Key comes from the media type of the connection at the upstream filter's first pin.
    Key = !UpstreamPins.empty() && g->ConnectionMediaType(UpstreamPins[0], mt) ? TMediaKey::From(mt) : TMediaKey{};

    // Phase becomes 1 before the remembered decoder is tried, so a later call goes straight to the
    // candidates.
    if (Phase == 0) {
        Phase = 1;
        Index = 0;
        if (RememberedDecoder && !RememberedDecoder->IsNull() && TryDecoder(RememberedDecoder))
            return true;
    }
    if (Phase == 1) {
        while (Index < int(Candidates.size())) {
            // Index advances before the attempt, so a candidate that connected is not retried on
            // the next call.
            const TFilterRecPtr candidate = Candidates[Index++];
            // The remembered decoder was already tried in phase 0.
            if (!candidate || (RememberedDecoder && candidate->SameAs(*RememberedDecoder)))
                continue;
            if (TryDecoder(candidate))
                return true;
        }
        Phase = 2;
        Index = 0;
        // Exclusions are rebuilt from the excluded list for the current Key before automatic
        // connection.
        ExcludedIds.clear();
        ScanExcluded();
    }
    if (Phase == 2) {
        const TPinPtr out = UpstreamOut();
        const TPinPtr in = DownstreamIn();
        if (!out || !in || !g->Connect(out, in, Chooser()))
            return false;
        // The link before AfterDecoder overwrites it, kept so a refusal by the extras can restore
        // it.
        const TFilterRecPtr before = Remembered ? Remembered->Lookup(Key) : TFilterRecPtr{};
        if (AfterDecoder(nullptr))
            return true;
        // The extras refused the decoder and the chain was taken down.
        Unremember(before);
        return false;
    }
    return false;
}

bool TDecoderMan::TryDecoder(const TFilterRecPtr& record)
{
    IFilterGraph* g = FilterGraph();
    if (!g || !record || record->IsNull())
        return false;
    const TFilterPtr filter = record->CreateFilter(g->Platform());
    if (!filter)
        return false;
    // A filter that cannot be added is forgotten, so the record does not keep it.
    if (!AddUnderName(filter, record->Name)) {
        Forget(record);
        return false;
    }
    record->Graph = Graph;

    const TPinPtr out = UpstreamOut();
    const TPinPtr in = DownstreamIn();
    bool used = false;
    // Automatic connection may join the pins through other filters or directly; unless one of this
    // decoder's pins ends up connected, the attempt counts as failed.
    if (out && in && g->Connect(out, in, Chooser()))
        for (const TPinPtr& pin : filter->Pins())
            if (g->ConnectedTo(pin)) {
                used = true;
                break;
            }
    if (used) {
        const TFilterRecPtr before = Remembered ? Remembered->Lookup(Key) : TFilterRecPtr{};
        if (AfterDecoder(record))
            return true;
        // The extras refused this decoder.
        Unremember(before);
    }
    // Whatever the attempt left between the two ends is taken down before the record is forgotten.
    RemoveBetween(*g, Downstream, Upstream);
    Forget(record);
    return false;
}

void TDecoderMan::Unremember(const TFilterRecPtr& before)
{
    Current = NoDecoder;
    if (!Remembered)
        return;
    if (before)
        Remembered->Set(Key, before);
    else
        Remembered->Remove(Key);
}

bool TDecoderMan::AfterDecoder(const TFilterRecPtr& record)
{
    IFilterGraph* g = FilterGraph();
    if (!g)
        return false;
    if (record) {
        Current = record;
    } else {
        // Without a record, the decoder is found through the filter now connected to the upstream
        // output; no link, or a direct link to the downstream input, means no decoder.
        const TPinPtr peer = g->ConnectedTo(UpstreamOut());
        const TFilterPtr owner = peer ? peer->Filter() : TFilterPtr{};
        if (!peer || peer == DownstreamIn() || !owner || owner == Downstream) {
            Current = NoDecoder;
        } else {
            // A registered record is made from the filter's factory name and at most kMaxAutoName
            // characters of its name.
            Current = TFilterRec::Create(owner->FactoryName(), owner->Name().left(kMaxAutoName), fkRegistered);
            Current->Instance = owner;
            Current->Graph = Graph;
        }
    }
    // The remembered link is written before the extras; callers undo it with Unremember when this
    // returns false.
    if (Remembered)
        Remembered->Set(Key, Current);

    // An extra is skipped when its class identifier equals the decoder's, and the first extra that
    // fails makes the whole attempt fail.
    for (const TFilterRecPtr& extra : {Extra1, Extra2, Extra3}) {
        if (!extra || extra->IsNull() || (Current && extra->ClassId == Current->ClassId))
            continue;
        if (!InsertExtra(extra))
            return false;
    }
    return true;
}

bool TDecoderMan::InsertExtra(const TFilterRecPtr& extra)
{
    IFilterGraph* g = FilterGraph();
    if (!g)
        return false;
    const TFilterPtr filter = extra->CreateFilter(g->Platform());
    // An extra that cannot be made (its factory is not installed, its pack
    // file is missing) is left out rather than making every decoder fail.
    if (!filter)
        return true;
    if (AddUnderName(filter, extra->Name)) {
        extra->Graph = Graph;
        if (InsertBeforeDownstream(*g, filter))
            return true;
    }
    // On failure the chain is taken down and the current decoder excluded, so automatic connection
    // avoids it next time.
    RemoveAround(*g, Downstream, Upstream);
    if (Current)
        Exclude(Current->ClassId);
    if (filter->Graph() == g)
        g->RemoveFilter(filter);
    extra->Release();
    extra->Graph = nullptr;
    return false;
}

bool TDecoderMan::InsertBeforeDownstream(IFilterGraph& g, const TFilterPtr& filter)
{
    // A filter with a side input (the subtitle input of a subtitle filter)
    // takes the picture through its first free video input.
    return Succeeded(InsertInConnection(g, filter, DownstreamIn(), InsertAtDownstreamEnd));
}

bool TDecoderMan::RemoveDecoder()
{
    IFilterGraph* g = FilterGraph();
    if (!g)
        return false;
    if (!RemoveBetween(*g, Downstream, Upstream))
        return false;
    const TFilterPtr decoder = Current ? Current->Instance : TFilterPtr{};
    // The decoder itself is removed only when it is in this graph.
    if (decoder && decoder->Graph() == g && !g->RemoveFilter(decoder)) {
        // The graph keeps the decoder: it stays the current one, connected
        // again with its extras.
        const TPinPtr out = UpstreamOut();
        const TPinPtr in = DownstreamIn();
        if (out && in && g->Connect(out, in, Chooser()))
            AfterDecoder(Current);
        return false;
    }
    if (Current)
        Forget(Current);
    Current = NoDecoder;
    return true;
}

bool TDecoderMan::NextDecoder()
{
    if (!Graph || !FilterGraph() || !Current || !Upstream || !Downstream)
        return false;
    // Only Running is restored as play; every other state comes back paused.
    const bool wasPlaying = Graph->State() == TGrapheState::Running;
    Graph->Stop();
    const auto restore = [&] {
        if (wasPlaying)
            Graph->Play();
        else
            Graph->Pause();
    };
    // In phase 2 the decoder came from automatic connection, so it is excluded and its link
    // dropped, making the next automatic attempt offer another one.
    if (Phase == 2) {
        Exclude(Current->ClassId);
        if (Remembered)
            Remembered->Remove(Key);
    }
    if (!RemoveDecoder()) {
        restore();
        return false;
    }
    const TFilterPtr up = Upstream;
    const TFilterPtr down = Downstream;
    bool result = ConnectThroughDecoder(up, down);
    if (!result) {
        // Nothing left: start over with the remembered decoder.
        ExcludedIds.clear();
        // Back in phase 0, the remembered decoder is tried first again, and automatic connection
        // may offer every decoder.
        Phase = 0;
        Index = 0;
        result = ConnectThroughDecoder(up, down);
    }
    restore();
    return result;
}

void TDecoderMan::LoadLinks(TDecoderLinks& links, TBorvelPreferences& prefs)
{
    LoadDecoderLinks(links, prefs);
}

void TDecoderMan::SaveLinks(const TDecoderLinks& links, TBorvelPreferences& prefs)
{
    SaveDecoderLinks(links, prefs);
}
