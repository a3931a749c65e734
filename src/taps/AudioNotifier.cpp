/*
 * Ties a GStreamer base-transform type to a TAudioNotifier through TTapGlue, and describes the
 * stream's audio format in a frame record. The mutex guards the connection types, the current
 * record, the owner's format name, the ring and firstSample_. The flags used without the lock are
 * atomics. StartStreaming arms firstSample_, and the first Transform after it posts one record.
 * SetMediaType posts again on a type change while notification is on and the first sample has
 * passed. Posting copies the record into the next ring slot and sends the slot's address.
 */
#include "taps/AudioNotifier.h"

#include "base/FormatDescriptions.h"
#include "messaging/BVMessages.h"
#include "platform/PipelineGraph.h"
#include "taps/TapGlue.h"

// ---------------------------------------------------------------------------
// GStreamer element

struct FrameliftAudioNotifier {
    GstBaseTransform parent;
    // The tap object tied to this element instance; TTapGlue resolves it through FromElement.
    TAudioNotifier* tap;
};

struct FrameliftAudioNotifierClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(FrameliftAudioNotifier, framelift_audio_notifier, GST_TYPE_BASE_TRANSFORM)

GType AudioNotifierElementGetType()
{
    return framelift_audio_notifier_get_type();
}

namespace {

// These texts stand until a date or time code is known, and ResetState restores them.
const QString kNoDatecodeText = QStringLiteral("Pas de Datecode");
const QString kNoTimecodeText = QStringLiteral("Pas de Timecode");

}  // namespace

using TAudioNotifierGlue = TTapGlue<FrameliftAudioNotifier, TAudioNotifier>;

static void framelift_audio_notifier_class_init(FrameliftAudioNotifierClass* klass)
{
    TAudioNotifierGlue::InitClass(klass, kAudioNotifierLongName, "Filter/Analyzer/Audio",
                                  "Describes the audio format of the stream to the audio manager");
}

static void framelift_audio_notifier_init(FrameliftAudioNotifier* self)
{
    TAudioNotifierGlue::InitInstance(self);
}

// ---------------------------------------------------------------------------
// TAudioNotifier

TAudioNotifier* TAudioNotifier::FromElement(GstElement* element)
{
    return TAudioNotifierGlue::FromElement(element, framelift_audio_notifier_get_type());
}

TAudioNotifier* TAudioNotifier::FromFilter(const TFilterPtr& filter)
{
    return FromElement(TPipelinePlatform::ElementOf(filter));
}

GstElement* TAudioNotifier::CreateElement(const char* name)
{
    return TAudioNotifierGlue::Create(framelift_audio_notifier_get_type(), name);
}

TAudioNotifier::TAudioNotifier(GstElement* element)
    : element_(element)
{
    std::lock_guard lock(mutex_);
    curFrame_.DateText = kNoDatecodeText;
    curFrame_.TimeCodeText = kNoTimecodeText;
}

TAudioNotifier::~TAudioNotifier() = default;

bool TAudioNotifier::DescribeAudio(const TMediaType& mt, bool fromDVDevice, TframeData& frame)
{
    WAVEFORMATEX wfx;
    // The result is false for any other format type, for a format block of 17 bytes or fewer, or
    // when the read fails. In each case the fields are left as they were, since assignment only
    // comes later.
    if (mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat() <= 17 || !mt.ReadFormat(wfx))
        return false;
    frame.AudioChannels = wfx.nChannels;
    frame.AudioSampleRate = static_cast<std::int32_t>(wfx.nSamplesPerSec);
    // The multiplication is unsigned before the cast: 192000 bytes per second gives 1536000 bits
    // per second.
    frame.AudioBitRate = static_cast<std::int32_t>(static_cast<std::uint32_t>(wfx.nAvgBytesPerSec) * 8u);
    frame.AudioBits = wfx.wBitsPerSample;

    // The text gets the 64-bit product, so rates above 268435455 bytes per second still come out
    // right there.
    frame.AudioText = AudioFormatText(frame.AudioFormatName, frame.AudioSampleRate, frame.AudioBits,
                                      qint64(static_cast<std::uint32_t>(wfx.nAvgBytesPerSec)) * 8,
                                      frame.AudioChannels, fromDVDevice);
    return true;
}

void TAudioNotifier::ResetState()
{
    std::lock_guard lock(mutex_);
    curFrame_.DateValid = 0;
    curFrame_.TimeCodeValid = 0;
    curFrame_.DateText = kNoDatecodeText;
    curFrame_.TimeCodeText = kNoTimecodeText;
    curFrame_.FrameNumber = 0;
    curFrame_.AudioFormatName.clear();
    ownerFormatName_.clear();
    // Active is left as it is; only SetNotifyAudioData sets it.
    notifyAudioData_.store(false);
}

void TAudioNotifier::SetNotifyAudioData(bool on)
{
    notifyAudioData_.store(on);
    // Any call, even one turning notification off, marks the tap active.
    active_.store(true);
}

void TAudioNotifier::SetAudioFormatName(const QString& name)
{
    std::lock_guard lock(mutex_);
    ownerFormatName_ = name;
    curFrame_.AudioFormatName = name;
}

TTapConnectionTypes TAudioNotifier::ConnectionTypes() const
{
    std::lock_guard lock(mutex_);
    return connection_;
}

TframeData TAudioNotifier::CurrentFrame() const
{
    std::lock_guard lock(mutex_);
    return curFrame_;
}

const TframeData* TAudioNotifier::RecordSlot(int i) const
{
    // An index outside the ring gives null rather than a slot.
    return TTapRing<TframeData>::ValidIndex(i) ? &records_.Slot(i) : nullptr;
}

void TAudioNotifier::StartStreaming()
{
    std::lock_guard lock(mutex_);
    firstSample_ = true;
}

bool TAudioNotifier::CheckInputType(const GstCaps* caps) const
{
    std::lock_guard lock(mutex_);
    return connection_.AcceptsCaps(caps);
}

bool TAudioNotifier::SetMediaType(const GstCaps* caps)
{
    TMediaType mt;
    std::lock_guard lock(mutex_);
    if (!connection_.TakeCaps(caps, mt))
        return false;
    // A name set by the owner takes priority over the name derived from the caps.
    if (ownerFormatName_.isEmpty())
        curFrame_.AudioFormatName = AudioFormatName(mt);
    // Before the first sample of a start the sample itself posts the record.
    if (DescribeAudio(mt, fromDVDevice_.load(), curFrame_) && notifyAudioData_.load() && !firstSample_)
        PostRecordLocked();
    return true;
}

void TAudioNotifier::PostRecordLocked()
{
    // The caller must hold mutex_. Each post uses a fresh slot, so an earlier record stays intact
    // until the ring wraps around to it.
    const int slot = records_.Advance();
    records_.Slot(slot) = curFrame_;
    audioManWindow_.Post(BVM_AudioFormat, 3, reinterpret_cast<intptr_t>(&records_.Slot(slot)));
}

GstFlowReturn TAudioNotifier::Transform()
{
    // An inactive tap passes samples without taking the lock.
    if (!active_.load())
        return GST_FLOW_OK;
    std::lock_guard lock(mutex_);
    if (firstSample_ && notifyAudioData_.load())
        PostRecordLocked();
    // The flag is cleared even when notification is off, so turning it on later posts nothing
    // until the next start or type change.
    firstSample_ = false;
    return GST_FLOW_OK;
}
