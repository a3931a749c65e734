#include "navman_support.h"

#include "platform/GstFilterGraph.h"
#include "support/FrameMark.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "video/VideoSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace navtest {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TFakeNav::TFakeNav(TMediaTime duration, TMediaTime frameDuration)
{
    nav = std::make_unique<TTestNavMan>(nullptr, [this] {
        std::unique_ptr<FakeGraph> g = platform.NewGraph();
        graph = g.get();
        return std::unique_ptr<IFilterGraph>(std::move(g));
    });
    graph->SetDuration(duration);
    nav->ResetPosition();
    nav->SetFrameDuration(frameDuration);
    graph->Log.clear();
}

TFakeNav::~TFakeNav()
{
    nav.reset();
}

QList<TMediaTime> TFakeNav::Seeks() const
{
    QList<TMediaTime> seeks;
    for (const QString& line : graph->Log)
        if (line.startsWith(QLatin1String("SetPosition ")))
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
    if (!feeder_) {
        feeder_ = gst_pad_new("feeder", GST_PAD_SRC);
        catcher_ = gst_pad_new("catcher", GST_PAD_SINK);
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
    GST_BUFFER_PTS(buffer) = GstClockTime(t) * 100;
    GST_BUFFER_DURATION(buffer) = GstClockTime(kPalFrame) * 100;
    gst_pad_push(feeder_, buffer);
}

namespace {

TFilterPtr Ours(GstElement* element)
{
    return GstGraphPlatform::Instance().FilterForElement(element);
}

}  // namespace

bool BuildChain(IFilterGraph& g, const QString& file, const QString& splitter, const QString& decoder,
                TNavChain& c, QString& error)
{
    RegisterFrameliftElements();
    RegisterVideoSinkElement();
    auto fail = [&](const QString& what) {
        error = what + QStringLiteral(": ") + g.LastError();
        return false;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("no media file"));
    c.Source = g.Platform().CreateFilter(QStringLiteral("filesrc"));
    if (!c.Source || !g.LoadFile(c.Source, file)
        || g.AddFilter(c.Source, QStringLiteral("File Source (Async.)")) != TAddFilterResult::Ok)
        return fail(QStringLiteral("source"));
    c.Splitter = g.Platform().CreateFilter(splitter);
    if (!c.Splitter || g.AddFilter(c.Splitter, splitter) != TAddFilterResult::Ok
        || !g.ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0)))
        return fail(QStringLiteral("splitter"));
    const TPinPtr video = g.FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    if (!video)
        return fail(QStringLiteral("no video pin"));

    c.Tap = Ours(TVideoNotifier::CreateElement());
    c.VN = TVideoNotifier::FromElement(GstGraphPlatform::ElementOf(c.Tap));
    if (!c.VN || g.AddFilter(c.Tap, QStringLiteral("Video Source Notifier")) != TAddFilterResult::Ok
        || !g.ConnectDirect(video, IFilterGraph::PinAt(c.Tap, 0)))
        return fail(QStringLiteral("video notifier"));
    c.VN->ResetState();

    c.Decoder = g.Platform().CreateFilter(decoder);
    if (!c.Decoder || g.AddFilter(c.Decoder, decoder) != TAddFilterResult::Ok
        || !g.Connect(IFilterGraph::PinAt(c.Tap, 1), IFilterGraph::PinAt(c.Decoder, 0)))
        return fail(QStringLiteral("decoder"));

    c.Frames = Ours(TFramesNotifier::CreateElement());
    c.FN = TFramesNotifier::FromElement(GstGraphPlatform::ElementOf(c.Frames));
    const TPinPtr decoded = g.FindPin(c.Decoder, TPinDirection::Output, {}, {}, true, 0);
    if (!c.FN || !decoded || g.AddFilter(c.Frames, QStringLiteral("FramesNotifier")) != TAddFilterResult::Ok
        || !g.ConnectDirect(decoded, IFilterGraph::PinAt(c.Frames, 0)))
        return fail(QStringLiteral("frame notifier"));

    c.Sink = Ours(TVideoSink::CreateElement());
    c.VS = TVideoSink::FromElement(GstGraphPlatform::ElementOf(c.Sink));
    if (!c.VS || g.AddFilter(c.Sink, QStringLiteral("Video Renderer")) != TAddFilterResult::Ok
        || !g.Connect(IFilterGraph::PinAt(c.Frames, 1), IFilterGraph::PinAt(c.Sink, 0)))
        return fail(QStringLiteral("video sink"));
    return true;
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
    if (!nav.Pause())
        return false;
    // Pre-rolled: the frame is shown and the frame duration reported.
    return WaitUntil([&] { return c.VS->HasFrame() && nav.FrameDuration > 1; }, 10000);
}

int ShownFrame(const TNavChain& chain)
{
    return chain.VS ? ReadFrameMark(chain.VS->LastFrame()) : -1;
}

}  // namespace navtest
