/*
 * Builds the byte-stream sub-device. When the parent has a graph, the pass-through element is
 * created at construction. Connect uses it once to let the graph choose a splitter for the
 * parent's stream pin, then takes it out again and keeps that splitter as Filter. Disconnect
 * removes what lies between that splitter and the parent's filter, then the splitter itself.
 */
#include "media/StreamDevice.h"

#include "media/GraphSurgery.h"
#include "taps/AVDummy.h"
#include "taps/ElementRegistry.h"

TStreamDevice::TStreamDevice(TMediaDevice* parent, int number) : TMediaDevice(parent, parent->DisplayName(), number)
{
    // Without a graph there is no pass-through filter, and Connect then always fails.
    if (IFilterGraph* g = parent->FilterGraph()) {
        // Registered first so that the platform can create the pass-through element by its factory
        // name.
        RegisterFrameliftElements();
        DummyFilter = g->Platform().CreateFilter(QString::fromLatin1(kAVDummyFactoryName));
    }
    Construct();
}

TStreamDevice::TStreamDevice(const QString& nullName) : TMediaDevice(nullptr, nullName, 1) {}

TStreamDevice::~TStreamDevice()
{
    FreeChildren();
    Detach();
}

bool TStreamDevice::Connect()
{
    IFilterGraph* g = FilterGraph();
    const TPinPtr pin = ParentPin(MEDIATYPE_Stream);
    // A pin already joined to something fails here, so a second Connect does nothing.
    if (!g || !pin || !DummyFilter || g->ConnectedTo(pin))
        return false;
    if (!AddFilterRenaming(*g, DummyFilter, kAVDummyName))
        return false;
    // Rendering the stream into the pass-through filter makes the graph
    // place a splitter in front of it.
    const TPinPtr dummyIn = IFilterGraph::PinAt(DummyFilter, 0);
    const bool rendered = g->Render(pin, DummyFilter);
    // If Render placed a splitter S before the dummy, the dummy input's peer is an output pin of S
    // and upstream->Filter() is S.
    const TPinPtr upstream = rendered ? g->ConnectedTo(dummyIn) : TPinPtr{};
    const TFilterPtr splitter = upstream ? upstream->Filter() : TFilterPtr{};
    if (upstream)
        g->Disconnect(dummyIn);
    g->RemoveFilter(DummyFilter);
    // Joined without a splitter in between: the stream was not split (the
    // pass-through filter took the byte stream itself).
    if (!splitter || splitter->Graph() != g || upstream == pin || splitter == Parent()->Filter)
        return false;
    Filter = splitter;
    return true;
}

bool TStreamDevice::Disconnect()
{
    IFilterGraph* g = FilterGraph();
    bool ok = true;
    // Only filters still inside this graph are removed; Filter is forgotten in every case.
    if (g && Filter && Filter->Graph() == g) {
        if (TMediaDevice* parent = Device(); parent && parent->Filter)
            ok = RemoveBetween(*g, Filter, parent->Filter);
        ok = g->RemoveFilter(Filter) && ok;
    }
    if (g && DummyFilter && DummyFilter->Graph() == g)
        g->RemoveFilter(DummyFilter);
    Filter.reset();
    return ok;
}
