#pragma once
// Helpers of the decoder tests on real GStreamer graphs: a file source, its
// splitter, an identity element standing for the video tap and a counting
// BGRx sink standing for the renderer, in a graph manager's graph.
#include "media/DecoderLink.h"
#include "media/GrapheMan.h"
#include "platform/PipelineGraph.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/SampleImage.h"
#include "support/TestMedia.h"

#include <QImage>

#include <gst/app/gstappsink.h>

#include <atomic>
#include <functional>
#include <memory>

namespace decodertest {

using ::WaitUntil;

struct TSinkCount {
    std::atomic<int> Samples{0};
};

inline GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
{
    if (GstSample* s = gst_app_sink_pull_sample(sink))
        gst_sample_unref(s);
    static_cast<TSinkCount*>(data)->Samples++;
    return GST_FLOW_OK;
}

// A BGRx appsink standing for the renderer; counts the frames it gets and
// keeps the last one.
inline TFilterPtr MakeSink(TSinkCount* count)
{
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(e, "caps", caps, "sync", TRUE, "enable-last-sample", TRUE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(e), &callbacks, count, nullptr);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

inline int LastMark(const TFilterPtr& sink)
{
    return ReadFrameMark(LastSampleImage(TPipelinePlatform::ElementOf(sink)));
}

// A file source, its splitter, an identity element standing for the video
// tap, and the sink, in a graph manager's graph.
class RealChain {
public:
    RealChain(const QString& file, const QString& splitterName)
    {
        manager = std::make_unique<TGrapheMan>();
        IFilterGraph& g = Graph();
        IGraphPlatform& p = g.Platform();
        source = p.CreateFilter(QStringLiteral("filesrc"));
        splitter = p.CreateFilter(splitterName);
        tap = p.CreateFilter(QStringLiteral("identity"));
        sink = MakeSink(&count);
        ok = source && splitter && tap && sink && g.LoadFile(source, file)
            && g.AddFilter(source, QStringLiteral("File Source (Async.)")) == TAddFilterResult::Ok
            && g.AddFilter(splitter, splitterName) == TAddFilterResult::Ok
            && g.ConnectDirect(IFilterGraph::PinAt(source, 0), IFilterGraph::PinAt(splitter, 0))
            && g.AddFilter(tap, QStringLiteral("Video Source Notifier")) == TAddFilterResult::Ok
            && g.AddFilter(sink, QStringLiteral("Renderer")) == TAddFilterResult::Ok;
        if (ok) {
            const TPinPtr video = g.FindPin(splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
            ok = video && g.Connect(video, IFilterGraph::PinAt(tap, 0));
        }
        if (!ok)
            error = g.LastError();
    }
    ~RealChain()
    {
        if (manager)
            manager->Stop();
    }

    IFilterGraph& Graph() const { return *manager->FilterGraph(); }
    // The stream type at the tap's input.
    TMediaKey Key() const
    {
        TMediaType mt;
        return Graph().ConnectionMediaType(IFilterGraph::PinAt(tap, 0), mt) ? TMediaKey::From(mt) : TMediaKey{};
    }
    // Factory of the element that really runs after the tap.
    QString DecoderFactory() const
    {
        const TPinPtr in = Graph().ConnectedTo(IFilterGraph::PinAt(tap, 1));
        const TFilterPtr f = in ? in->Filter() : TFilterPtr{};
        GstElement* e = f ? TPipelinePlatform::ElementOf(f) : nullptr;
        GstElementFactory* factory = e ? gst_element_get_factory(e) : nullptr;
        return factory ? QString::fromUtf8(GST_OBJECT_NAME(factory)) : QString();
    }
    // Plays until `frames` more pictures reached the sink; false on time-out.
    bool FramesKeepComing(int frames = 5)
    {
        const int before = count.Samples;
        if (manager->State() != TGrapheState::Running && !manager->Play())
            return false;
        return WaitUntil([&] { return count.Samples >= before + frames; }, kEventWaitMs);
    }

    std::unique_ptr<TGrapheMan> manager;
    TFilterPtr source, splitter, tap, sink;
    TSinkCount count;
    bool ok = false;
    QString error;
};

inline QString Longer(TestMedia::Preset preset)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(preset);
    recipe.frames = 150;
    return TestMedia::Video(recipe);
}
inline QString LongDv() { return Longer(TestMedia::Preset::DvPal4x3); }
inline QString LongMpeg2() { return Longer(TestMedia::Preset::Mpeg2Ps); }

}  // namespace decodertest
