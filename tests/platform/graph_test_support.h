#pragma once
// Shared helpers of the graph layer tests.
#include "platform/FilterGraph.h"
#include "platform/GstFilterGraph.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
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
    return GstGraphPlatform::Instance().FilterForElement(e);
}

inline TFilterPtr MakeFakeSink(bool sync = true)
{
    GstElement* e = gst_element_factory_make("fakesink", nullptr);
    g_object_set(e, "sync", gboolean(sync), nullptr);
    return GstGraphPlatform::Instance().FilterForElement(e);
}

// The last frame an appsink received, as an image (null when none).
inline QImage LastFrame(const TFilterPtr& sink)
{
    GstElement* e = GstGraphPlatform::ElementOf(sink);
    if (!e)
        return {};
    GstSample* sample = nullptr;
    g_object_get(e, "last-sample", &sample, nullptr);
    if (!sample)
        return {};
    QImage image;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int w = 0, h = 0;
    GstMapInfo map;
    if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && buffer
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int stride = int(map.size) / std::max(h, 1);
        image = QImage(map.data, w, h, stride, QImage::Format_RGB32).copy();
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return image;
}

}  // namespace graphtest
