/*
 * Makes the DV sub-device's code tap and splitter only when the parent has a graph. Connect links
 * them: the parent's interleaved pin goes to the tap's pin 0, and the tap's pin 1 goes directly
 * into the splitter, which then serves as the device's Filter. Disconnect removes both filters and
 * clears Filter; the destructor frees the children before detaching.
 */
#include "media/DVDevice.h"

#include "taps/DVCodeNotifier.h"
#include "taps/ElementRegistry.h"

TDVDevice::TDVDevice(TMediaDevice* parent, int number) : TMediaDevice(parent, parent->DisplayName(), number)
{
    if (IFilterGraph* g = parent->FilterGraph()) {
        // The elements are registered before the tap is made from its factory name.
        RegisterFrameliftElements();
        TapFilter = g->Platform().CreateFilter(QString::fromLatin1(kDVCodeNotifierFactoryName));
        SplitterFilter = g->Platform().CreateFilter(kDVSplitterClassId);
    }
    Construct();
}

TDVDevice::TDVDevice(const QString& nullName) : TMediaDevice(nullptr, nullName, 1) {}

TDVDevice::~TDVDevice()
{
    FreeChildren();
    Detach();
}

TDVCodeNotifier* TDVDevice::Notifier() const
{
    return TDVCodeNotifier::FromFilter(TapFilter);
}

bool TDVDevice::Connect()
{
    IFilterGraph* g = FilterGraph();
    const TPinPtr pin = ParentPin(MEDIATYPE_Interleaved);
    if (!g || !pin || !TapFilter || !SplitterFilter)
        return false;
    if (!AddFilterRenaming(*g, TapFilter, kDVNotifierName) || !AddFilterRenaming(*g, SplitterFilter, kDVSplitterName))
        return false;
    if (!g->Connect(pin, IFilterGraph::PinAt(TapFilter, 0))
        || !g->ConnectDirect(IFilterGraph::PinAt(TapFilter, 1), IFilterGraph::PinAt(SplitterFilter, 0)))
        return false;
    // The DV code tap keeps no state between connections: nothing to reset.
    Filter = SplitterFilter;
    return true;
}

bool TDVDevice::Disconnect()
{
    IFilterGraph* g = FilterGraph();
    // A filter that is not in the graph (an attachment that failed half
    // way) has nothing to remove.
    const auto remove = [g](const TFilterPtr& f) { return !f || !g || f->Graph() != g || g->RemoveFilter(f); };
    const bool tapGone = remove(TapFilter);
    // Both removals run even when the first fails, so the splitter is not left behind.
    const bool splitterGone = remove(SplitterFilter);
    Filter.reset();
    return tapGone && splitterGone;
}
