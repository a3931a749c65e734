/*
 * Assembles by hand, inside the given graph, the six-stage chain source, splitter, video notifier,
 * decoder, frame notifier and video sink, and fills `c` with the filters and the three tap
 * objects. Each stage is created, added and linked to the previous one in that order, so a stage
 * can only be reached once everything upstream is in place. The first failing step ends the build
 * with false, leaving the earlier fields of `c` set and the later ones as they were.
 */
#include "support/chain/VideoChain.h"

#include "platform/PipelineGraph.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

namespace {

// Wraps a bare GStreamer element in the platform's filter object so it can be added to the graph
// like the filters made by name.
TFilterPtr Ours(GstElement* element)
{
    return TPipelinePlatform::Instance().FilterForElement(element);
}

}  // namespace

bool BuildVideoChain(IFilterGraph& g, const QString& file, const QString& splitter, const QString& decoder,
                     TVideoChain& c, QString& error)
{
    // Called before any framelift element below is created.
    RegisterFrameliftElements();
    // Builds messages such as "decoder: " followed by the graph's last error, and returns false so
    // each step can end the build with one `return fail(...)`.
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
    // Only the splitter's first video output is used; a file without video stops here.
    const TPinPtr video = g.FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    if (!video)
        return fail(QStringLiteral("no video pin"));

    c.Tap = Ours(TVideoNotifier::CreateElement());
    // A null result means the tap's element is not a video notifier, which counts as a failure
    // below.
    c.VN = TVideoNotifier::FromElement(TPipelinePlatform::ElementOf(c.Tap));
    if (!c.VN || g.AddFilter(c.Tap, QStringLiteral("Video Source Notifier")) != TAddFilterResult::Ok
        || !g.ConnectDirect(video, IFilterGraph::PinAt(c.Tap, 0)))
        return fail(QStringLiteral("video notifier"));
    c.VN->ResetState();

    c.Decoder = g.Platform().CreateFilter(decoder);
    if (!c.Decoder || g.AddFilter(c.Decoder, decoder) != TAddFilterResult::Ok
        || !g.Connect(IFilterGraph::PinAt(c.Tap, 1), IFilterGraph::PinAt(c.Decoder, 0)))
        return fail(QStringLiteral("decoder"));

    c.Frames = Ours(TFramesNotifier::CreateElement());
    c.FN = TFramesNotifier::FromElement(TPipelinePlatform::ElementOf(c.Frames));
    // No media type is given, so whatever the decoder's first output pin carries goes on to the
    // frame notifier.
    const TPinPtr decoded = g.FindPin(c.Decoder, TPinDirection::Output, {}, {}, true, 0);
    if (!c.FN || !decoded || g.AddFilter(c.Frames, QStringLiteral("FramesNotifier")) != TAddFilterResult::Ok
        || !g.ConnectDirect(decoded, IFilterGraph::PinAt(c.Frames, 0)))
        return fail(QStringLiteral("frame notifier"));

    c.Sink = Ours(TVideoSink::CreateElement());
    c.VS = TVideoSink::FromElement(TPipelinePlatform::ElementOf(c.Sink));
    if (!c.VS || g.AddFilter(c.Sink, QStringLiteral("Video Renderer")) != TAddFilterResult::Ok
        || !g.Connect(IFilterGraph::PinAt(c.Frames, 1), IFilterGraph::PinAt(c.Sink, 0)))
        return fail(QStringLiteral("video sink"));
    return true;
}
