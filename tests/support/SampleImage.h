#pragma once
// The last picture an appsink kept ("enable-last-sample"), as an image.
#include <QImage>

#include <gst/gst.h>

#include <algorithm>

// BGRx frames as 32-bit RGB; a null image when the sink has kept none.
inline QImage LastSampleImage(GstElement* appsink)
{
    if (!appsink)
        return {};
    GstSample* sample = nullptr;
    g_object_get(appsink, "last-sample", &sample, nullptr);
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
