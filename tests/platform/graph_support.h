#pragma once
// Shared helpers of the graph layer tests.
#include "platform/FilterGraph.h"
#include "platform/PipelineGraph.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/SampleImage.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <functional>

namespace graphtest {

using ::WaitUntil;

// The graph manager's wait: up to 60 polls of 40 ms, 10 ms apart, letting
// posted events run in between.
inline TGraphStateQuery Settle(IFilterGraph& g)
{
    return g.WaitForState(60, 40, 10, [] { QCoreApplication::processEvents(); });
}

inline TGuid Major(const TPinPtr& pin)
{
    return pin ? pin->MajorType() : TGuid{};
}

// Source and splitter for `file`, added to `g` and connected.
struct SourceChain {
    TFilterPtr Source;
    TFilterPtr Splitter;
};

inline SourceChain OpenWithSplitter(IFilterGraph& g, const QString& file, const QString& splitter)
{
    SourceChain c;
    c.Source = g.Platform().CreateFilter(QStringLiteral("filesrc"));
    EXPECT_TRUE(c.Source);
    if (!c.Source)
        return c;
    EXPECT_TRUE(g.LoadFile(c.Source, file)) << g.LastError().toStdString();
    EXPECT_EQ(g.AddFilter(c.Source, QStringLiteral("File Source (Async.)")), TAddFilterResult::Ok);
    c.Splitter = g.Platform().CreateFilter(splitter);
    EXPECT_TRUE(c.Splitter);
    if (!c.Splitter)
        return c;
    EXPECT_EQ(g.AddFilter(c.Splitter, splitter), TAddFilterResult::Ok);
    return c;
}

// An appsink taking BGRx frames (a stand-in for the program's video sink);
// keeps the last sample so a test can look at the shown frame.
inline TFilterPtr MakeVideoSink(bool sync = true)
{
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(e, "caps", caps, "sync", gboolean(sync), "max-buffers", 2u, "drop", TRUE, "wait-on-eos", FALSE, "enable-last-sample",
                 TRUE, nullptr);
    gst_caps_unref(caps);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

inline TFilterPtr MakeFakeSink(bool sync = true)
{
    GstElement* e = gst_element_factory_make("fakesink", nullptr);
    g_object_set(e, "sync", gboolean(sync), nullptr);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

// The last frame an appsink received, as an image (null when none).
inline QImage LastFrame(const TFilterPtr& sink)
{
    return LastSampleImage(TPipelinePlatform::ElementOf(sink));
}

// The rate at which a renderer plays the segment it was last given (0 before
// any): the speed its samples wait for the clock at.
inline double RendererRate(const TFilterPtr& sink)
{
    GstPad* pad = gst_element_get_static_pad(TPipelinePlatform::ElementOf(sink), "sink");
    GstEvent* event = pad ? gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0) : nullptr;
    if (pad)
        gst_object_unref(pad);
    if (!event)
        return 0;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const double rate = segment->rate * segment->applied_rate;
    gst_event_unref(event);
    return rate;
}

// True when the filter was given a clock to wait for (a running graph that
// runs against the clock).
inline bool HasClock(const TFilterPtr& filter)
{
    GstClock* clock = gst_element_get_clock(TPipelinePlatform::ElementOf(filter));
    if (clock)
        gst_object_unref(clock);
    return clock != nullptr;
}

}  // namespace graphtest
