/*
 * Builds a file playback device from a source record and an optional splitter record. Connect
 * makes the filters, loads the file into the source, adds both to the graph and joins source pin 0
 * directly to splitter pin 0. It leaves Filter naming the last filter made. Disconnect removes the
 * splitter and then the source, releasing the source record only when its instance is the one this
 * device used.
 */
#include "media/FileDevice.h"

#include "media/PrivateFactory.h"

QString FileNameWithoutFolder(const QString& path)
{
    // Both separators count, so "a/b\c.avi" gives "c.avi"; a path with neither is returned whole.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

TFilterPtr FilterFromRecord(const TFilterRecPtr& rec, IFilterGraph& graph)
{
    if (!rec || rec->IsNull())
        return {};
    const TFilterPtr kept = rec->CreateFilter(graph.Platform());
    // The record's filter is used as is when it is not in any graph.
    if (!kept || !kept->Graph())
        return kept;
    // The record's filter serves another device: make one for this device.
    switch (rec->Kind) {
    case fkRegistered:
        return graph.Platform().CreateFilter(rec->ClassId);
    case fkPrivate:
        if (TPrivateFactory* factory = TPrivateFactories::Instance().Find(rec->ClassId))
            return factory->CreateInstance();
        return {};
    default:
        return {};
    }
}

TFileDevice::TFileDevice(const QString& fileName, const TFilterRecPtr& sourceRec, const TFilterRecPtr& splitterRec,
                         const TGraphFactory& probeFactory)
    : TMediaDevice(nullptr, FileNameWithoutFolder(fileName), 1),
      FileName(fileName),
      SourceRec(sourceRec),
      SplitterRec(splitterRec)
{
    Construct(probeFactory);
}

TFileDevice::~TFileDevice()
{
    FreeChildren();
    Detach();
}

bool TFileDevice::Connect()
{
    IFilterGraph* g = FilterGraph();
    if (!g)
        return false;
    SourceFilter = FilterFromRecord(SourceRec, *g);
    if (!SourceFilter || !g->IsFileSource(SourceFilter) || !g->LoadFile(SourceFilter, FileName))
        return false;
    Filter = SourceFilter;
    if (!AddFilterRenaming(*g, SourceFilter, SourceRec->Name))
        return false;
    if (!SplitterRec)
        return true;
    SplitterFilter = FilterFromRecord(SplitterRec, *g);
    if (!SplitterFilter)
        return true;  // the source alone
    Filter = SplitterFilter;
    // Filter names the splitter once it exists, even when adding it or the direct connection then
    // fails.
    return AddFilterRenaming(*g, SplitterFilter, SplitterRec->Name)
        && g->ConnectDirect(IFilterGraph::PinAt(SourceFilter, 0), IFilterGraph::PinAt(SplitterFilter, 0));
}

bool TFileDevice::Disconnect()
{
    IFilterGraph* g = FilterGraph();
    bool ok = true;
    if (SplitterFilter) {
        if (g && SplitterFilter->Graph() == g)
            ok = g->RemoveFilter(SplitterFilter);
        SplitterFilter.reset();
    }
    if (SourceFilter) {
        if (g && SourceFilter->Graph() == g)
            ok = g->RemoveFilter(SourceFilter) && ok;
        // The record is released only when its instance is this device's filter, not a fresh one
        // made for it.
        if (SourceRec && SourceRec->Instance == SourceFilter)
            SourceRec->Release();
        SourceFilter.reset();
    }
    Filter.reset();
    return ok;
}
