#include "probe/FrameReader.h"

#include "base/FormatDescriptions.h"
#include "platform/ParsePipeline.h"
#include "taps/DVAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kNoDatecode = QStringLiteral("Pas de Datecode");
const QString kNoTimecode = QStringLiteral("Pas de Timecode");

// Time of a sample in 100-ns units: its presentation time stamp, else its
// decoding time stamp; false when it has neither. The times only matter
// relative to each other (positions count from the first frame shown), so
// they are taken as the demuxer stamps them: a demuxer may send a second
// segment on the way (Matroska does) that would shift some frames against
// the others.
bool SampleTime(GstBuffer* buffer, TMediaTime& time)
{
    GstClockTime ts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(ts))
        ts = GST_BUFFER_DTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(ts))
        return false;
    time = TMediaTime(ts / 100);
    return true;
}

// A frame stamped outside the first segment is decoded but never shown (an
// edit list that trims the start or the end): it is not counted.
bool OutsideSegment(const GstSegment& segment, GstBuffer* buffer)
{
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (segment.format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(pts))
        return false;
    if (pts < segment.start)
        return true;
    return GST_CLOCK_TIME_IS_VALID(segment.stop) && pts >= segment.stop;
}

}  // namespace

TMediaTime ProbeFrameDuration(const TVideoData& video)
{
    if (video.FrameDuration > 0)
        return video.FrameDuration;
    if (video.FrameRate > 0)
        return TMediaTime(std::llround(10'000'000.0 / video.FrameRate));
    return 0;
}

void AnalyseProbeFrame(std::uint8_t* data, std::size_t size, bool dv, TProbeFrame& frame)
{
    frame.DateValid = false;
    frame.RecDate = 0;
    frame.DateText = kNoDatecode;
    frame.TimeCodeValid = false;
    frame.TimeCode = TDVTimeCode();
    frame.TimeCodeText = kNoTimecode;
    if (!dv || !data)
        return;
    // A fresh record per frame: a frame that cannot be analysed shows the
    // fallbacks, never the codes of the frame before it.
    thread_local TDVAnalysis analysis;
    TframeData record;
    TVideoData video;
    if (!analysis.AnalyseDVVideoSample(data, size, record, video))
        return;
    frame.DateValid = record.DateValid != 0;
    frame.RecDate = record.RecDate;
    frame.DateText = record.DateText;
    frame.TimeCodeValid = record.TimeCodeValid != 0;
    frame.TimeCode = record.TimeCode;
    frame.TimeCodeText = record.TimeCodeText;
}

void OrderProbeFrames(QList<TProbeFrame>& frames, TMediaTime frameDuration)
{
    bool anyTime = false;
    TMediaTime previous = -frameDuration;
    for (TProbeFrame& f : frames) {
        if (!f.HasTime)
            f.Time = previous + frameDuration;
        else
            anyTime = true;
        previous = f.Time;
    }
    if (anyTime)
        std::stable_sort(frames.begin(), frames.end(),
                         [](const TProbeFrame& a, const TProbeFrame& b) { return a.Time < b.Time; });
    // Positions count from the first frame shown, as the player's do (some
    // containers start their time stamps well after 0).
    const TMediaTime base = frames.isEmpty() ? 0 : frames.first().Time;
    for (int i = 0; i < frames.size(); ++i) {
        frames[i].Time -= base;
        frames[i].Number = i;
        frames[i].Position = FormatFrameTime(frameDuration, frames[i].Time);
    }
}

TFrameReadResult ReadFrames(const QString& path, const TProbeStream& video, int idleTimeoutMs)
{
    TFrameReadResult result;
    TParsePipeline pipeline(path, TParsePipeline::Mode::Frames);
    if (!pipeline.Start(result.Error)) {
        result.ResourceError = pipeline.ResourceError();
        return result;
    }
    std::vector<std::uint8_t> copy;
    GstSegment firstSegment;
    bool haveSegment = false;
    for (;;) {
        GstSample* sample = pipeline.NextFrame(idleTimeoutMs, result.Error);
        if (!sample)
            break;
        if (!haveSegment) {
            if (const GstSegment* segment = gst_sample_get_segment(sample)) {
                gst_segment_copy_into(segment, &firstSegment);
                haveSegment = true;
            }
        }
        TProbeFrame frame;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && haveSegment && OutsideSegment(firstSegment, buffer)) {
            gst_sample_unref(sample);
            continue;
        }
        if (buffer) {
            frame.HasTime = SampleTime(buffer, frame.Time);
            GstMapInfo map;
            if (video.DV && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                copy.assign(map.data, map.data + map.size);
                gst_buffer_unmap(buffer, &map);
                AnalyseProbeFrame(copy.data(), copy.size(), true, frame);
            } else {
                AnalyseProbeFrame(nullptr, 0, false, frame);
            }
            result.Frames << frame;
        }
        gst_sample_unref(sample);
    }
    result.Complete = result.Error.isEmpty();
    result.ResourceError = pipeline.ResourceError();
    OrderProbeFrames(result.Frames, ProbeFrameDuration(video.Video));
    return result;
}
