#include "graphman_support.h"

#include "actions/BVMessages.h"
#include "platform/GstFilterGraph.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "video/VideoSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace gmtest {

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

int FrameIndexOf(const QString& positionText)
{
    return int(ParseFrameTime(positionText, kPalFrame) / kPalFrame);
}

void TNavLikeMan::WndProc(TBVMessage& message)
{
    switch (message.Msg) {
    case BVM_NavPosition: {
        message.Result = 0;
        if (!message.WParam)
            return;
        LastPosition = *reinterpret_cast<const QString*>(message.WParam);
        ++Positions;
        if (OnPosition)
            OnPosition(LastPosition);
        return;
    }
    case BVM_SeekReached:
        message.Result = 0;
        ++TargetsReached;
        if (OnTargetReached)
            OnTargetReached(qint64(message.WParam), qint64(message.LParam));
        return;
    case BVM_FrameDuration:
        message.Result = 0;
        return;
    default:
        TDVMan::WndProc(message);
    }
}

namespace {

TFilterPtr Ours(GstElement* element)
{
    return GstGraphPlatform::Instance().FilterForElement(element);
}

}  // namespace

bool BuildChain(IFilterGraph& g, const QString& file, const QString& splitter, const QString& decoder, TChain& c,
                QString& error)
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

void Wire(TChain& c, TNavLikeMan& manager, TMediaTime frameDuration)
{
    manager.SetDVSource(c.VN);
    c.FN->SetFrameDuration(frameDuration);
    c.FN->SetFrameDataSource(c.VN);
    c.FN->SetNavManWindow(manager.MessagePort());
    c.FN->SetNotifyPosition(true);
    c.FN->SetTargetWindow(0, manager.MessagePort());
}

}  // namespace gmtest
