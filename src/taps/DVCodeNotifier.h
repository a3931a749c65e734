#pragma once
// DV notifier placed between a DV device and the DV demultiplexer ("DV
// Notifier" in the graph). It accepts any type until its first connection and
// then only that type; every sample is passed on unchanged, and a sample that
// is not a sync point first makes the streaming thread sleep 10 ms. None of
// its notifications is used.
#include "platform/FilterGraph.h"
#include "taps/VideoNotifier.h"

#include <gst/gst.h>

#include <mutex>

inline constexpr const char* kDVCodeNotifierFactoryName = "framelift-dvnotifier";
inline constexpr const char* kDVCodeNotifierLongName = "Borvelsoft's DVNotifier";
inline constexpr const char* kDVCodeNotifierGraphName = "DV Notifier";
inline constexpr const char* kDVCodeNotifierClassId = "{192E0B3B-446C-49D1-8AED-E8AE0CF82ED2}";

GType DVCodeNotifierElementGetType();

class TDVCodeNotifier {
public:
    static TDVCodeNotifier* FromElement(GstElement* element);
    // The tap of a graph filter made from this element, or null.
    static TDVCodeNotifier* FromFilter(const TFilterPtr& filter);
    static GstElement* CreateElement(const char* name = kDVCodeNotifierGraphName);
    GstElement* Element() const { return element_; }

    TTapConnectionTypes ConnectionTypes() const;
    // Samples that were not sync points (each cost a 10 ms pause).
    guint64 NonSyncSamples() const;

    ~TDVCodeNotifier();

private:
    template <typename, typename>
    friend struct TTapGlue;
    explicit TDVCodeNotifier(GstElement* element);

    bool CheckInputType(const GstCaps* caps) const;
    bool SetMediaType(const GstCaps* caps);
    GstFlowReturn Transform(GstBuffer* buffer);

    GstElement* element_ = nullptr;
    mutable std::mutex mutex_;
    TTapConnectionTypes connection_;
    guint64 nonSync_ = 0;
};
