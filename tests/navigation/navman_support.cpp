/*
 * Builds the fixtures the navigation tests share. TFakeNav gives a test manager a fake graph
 * through its graph factory and keeps a raw pointer to that graph, so tests can set positions and
 * read the graph's call log. TLooseFramesTap feeds a frame notifier element by hand through two
 * private pads on the calling thread. Attach wires a video chain into a manager and waits for
 * pre-roll.
 */
#include "navman_support.h"

#include "support/FrameMark.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

namespace navtest {

TFakeNav::TFakeNav(TMediaTime duration, TMediaTime frameDuration)
{
    // The factory saves the raw graph pointer before ownership passes to the manager; the calls
    // after construction use it, so they assume the constructor has already run the factory.
    nav = std::make_unique<TTestNavMan>(nullptr, [this] {
        std::unique_ptr<FakeGraph> g = platform.NewGraph();
        graph = g.get();
        return std::unique_ptr<IFilterGraph>(std::move(g));
    });
    graph->SetDuration(duration);
    nav->ResetPosition();
    nav->SetFrameDuration(frameDuration);
    // Drops the setup calls, so Seeks sees only the seeks the test causes.
    graph->Log.clear();
}

TFakeNav::~TFakeNav()
{
    // Destroys the manager first, while the platform that made its graph still exists.
    nav.reset();
}

QList<TMediaTime> TFakeNav::Seeks() const
{
    QList<TMediaTime> seeks;
    // Character 12 is where the number starts after "SetPosition ", so "SetPosition 4000000"
    // yields 4000000; lines ending in " -> failed" are skipped.
    for (const QString& line : graph->Log)
        if (line.startsWith(QLatin1String("SetPosition ")) && !line.endsWith(QLatin1String(" -> failed")))
            seeks << line.mid(12).toLongLong();
    return seeks;
}

void TFakeNav::StandAt(TMediaTime t)
{
    graph->SetPosition(t);
    graph->Log.clear();
}

TLooseFramesTap::TLooseFramesTap()
{
    RegisterFrameliftElements();
    // Sinking the floating reference gives the tap the one reference the destructor releases.
    element = GST_ELEMENT(gst_object_ref_sink(TFramesNotifier::CreateElement()));
    tap = TFramesNotifier::FromElement(element);
}

TLooseFramesTap::~TLooseFramesTap()
{
    if (element) {
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    }
    if (feeder_)
        gst_object_unref(feeder_);
    if (catcher_)
        gst_object_unref(catcher_);
}

void TLooseFramesTap::StandAt(TMediaTime t)
{
    // On the first call, links the pads and sends stream-start, caps and segment, which must reach
    // the element before any buffer.
    if (!feeder_) {
        feeder_ = gst_pad_new("feeder", GST_PAD_SRC);
        catcher_ = gst_pad_new("catcher", GST_PAD_SINK);
        // The catcher discards whatever the element passes downstream.
        gst_pad_set_chain_function(catcher_, [](GstPad*, GstObject*, GstBuffer* buffer) {
            gst_buffer_unref(buffer);
            return GST_FLOW_OK;
        });
        gst_pad_set_event_function(catcher_, [](GstPad*, GstObject*, GstEvent* event) {
            gst_event_unref(event);
            return gboolean(TRUE);
        });
        GstPad* sink = gst_element_get_static_pad(element, "sink");
        GstPad* src = gst_element_get_static_pad(element, "src");
        gst_pad_link(feeder_, sink);
        gst_pad_link(src, catcher_);
        gst_object_unref(sink);
        gst_object_unref(src);
        gst_pad_set_active(feeder_, TRUE);
        gst_pad_set_active(catcher_, TRUE);
        gst_element_set_state(element, GST_STATE_PAUSED);
        gst_pad_push_event(feeder_, gst_event_new_stream_start("loose-frames"));
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,width=16,height=16,framerate=25/1");
        gst_pad_push_event(feeder_, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(feeder_, gst_event_new_segment(&segment));
        Push(0);  // the first frame is the base of the positions
    }
    Push(t);
}

void TLooseFramesTap::Push(TMediaTime t)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16 * 16 * 4, nullptr);
    // Converts to nanoseconds by multiplying by 100: kPalFrame 400000 becomes 40,000,000 ns, one
    // 25 fps frame.
    GST_BUFFER_PTS(buffer) = GstClockTime(t) * 100;
    GST_BUFFER_DURATION(buffer) = GstClockTime(kPalFrame) * 100;
    gst_pad_push(feeder_, buffer);
}

bool Attach(TNavMan& nav, TNavChain& c)
{
    // The video manager: the source's notifier feeds the frame notifier's
    // records and is the DV source; the frame notifier goes to the navigation
    // manager, which follows the source's frame duration.
    nav.SetDVSource(c.VN);
    c.FN->SetFrameDataSource(c.VN);
    c.FN->SetVideoDataSource(c.VN);
    nav.SetFramesTap(c.FN);
    nav.SetFrameDurationSource(c.VN);
    nav.ResetPosition();
    c.FN->SetNotifyPosition(true);
    // A failed pause returns false at once, without waiting for the sink's frame.
    if (!nav.Pause())
        return false;
    // Pre-rolled: the frame is shown and the frame duration reported.
    return WaitUntil([&] { return c.VS->HasFrame() && nav.FrameDuration > 1; }, kEventWaitMs);
}

int ShownFrame(const TNavChain& chain)
{
    // Without a sink the result is -1.
    return chain.VS ? ReadFrameMark(chain.VS->LastFrame()) : -1;
}

}  // namespace navtest
