/*
 * A GstBaseTransform subclass whose instances each pair with a TDVCodeNotifier through TTapGlue.
 * TTapGlue is a friend, so it can reach the private caps and buffer handlers. A mutex guards the
 * connection types and the non-sync counter, which the public getters read from other threads.
 */
#include "taps/DVCodeNotifier.h"

#include "platform/PipelineGraph.h"
#include "taps/TapGlue.h"

struct FrameliftDVCodeNotifier {
    GstBaseTransform parent;
    TDVCodeNotifier* tap;
};

struct FrameliftDVCodeNotifierClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftDVCodeNotifier, framelift_dv_code_notifier, GST_TYPE_BASE_TRANSFORM)

GType DVCodeNotifierElementGetType()
{
    return framelift_dv_code_notifier_get_type();
}

using TDVCodeNotifierGlue = TTapGlue<FrameliftDVCodeNotifier, TDVCodeNotifier>;

static void framelift_dv_code_notifier_class_init(FrameliftDVCodeNotifierClass* klass)
{
    TDVCodeNotifierGlue::InitClass(klass, kDVCodeNotifierLongName, "Filter/Analyzer/Video",
                                   "Passes a DV device's stream on to the DV demultiplexer");
}

static void framelift_dv_code_notifier_init(FrameliftDVCodeNotifier* self)
{
    TDVCodeNotifierGlue::InitInstance(self);
}

TDVCodeNotifier* TDVCodeNotifier::FromElement(GstElement* element)
{
    return TDVCodeNotifierGlue::FromElement(element, framelift_dv_code_notifier_get_type());
}

TDVCodeNotifier* TDVCodeNotifier::FromFilter(const TFilterPtr& filter)
{
    return FromElement(TPipelinePlatform::ElementOf(filter));
}

GstElement* TDVCodeNotifier::CreateElement(const char* name)
{
    return TDVCodeNotifierGlue::Create(framelift_dv_code_notifier_get_type(), name);
}

TDVCodeNotifier::TDVCodeNotifier(GstElement* element)
    : element_(element)
{
}

TDVCodeNotifier::~TDVCodeNotifier() = default;

TTapConnectionTypes TDVCodeNotifier::ConnectionTypes() const
{
    // The lock keeps the copy consistent with a SetMediaType running at the same time.
    std::lock_guard lock(mutex_);
    return connection_;
}

guint64 TDVCodeNotifier::NonSyncSamples() const
{
    std::lock_guard lock(mutex_);
    return nonSync_;
}

bool TDVCodeNotifier::CheckInputType(const GstCaps* caps) const
{
    std::lock_guard lock(mutex_);
    return connection_.AcceptsCaps(caps);
}

bool TDVCodeNotifier::SetMediaType(const GstCaps* caps)
{
    TMediaType mt;
    std::lock_guard lock(mutex_);
    if (!connection_.TakeCaps(caps, mt))
        return false;
    return true;
}

GstFlowReturn TDVCodeNotifier::Transform(GstBuffer* buffer)
{
    // Only buffers flagged as delta units count as non-sync. Other buffers pass with no delay.
    if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
        {
            std::lock_guard lock(mutex_);
            ++nonSync_;
        }
        // The sleep happens after the lock is released, so NonSyncSamples and the caps checks do
        // not wait on it. The buffer is returned untouched either way.
        g_usleep(10 * 1000);
    }
    return GST_FLOW_OK;
}
