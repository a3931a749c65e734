/*
 * Discovers a file's streams with a parse pipeline and turns each into a TProbeStream. The
 * GStreamer caps become a media type, DescribeProbeStream fills the format line by kind, and a DV
 * video stream's first frame is analysed on a copy to refine its format. ListStreams numbers
 * streams per kind, names them with StreamDisplayName, then sorts them stably by kind, so the list
 * is video, audio, subtitles with file order kept inside each kind.
 */
#include "probe/StreamLister.h"

#include "base/FormatDescriptions.h"
#include "platform/MediaTypeFromCaps.h"
#include "platform/ParsePipeline.h"
#include "probe/ProbeText.h"
#include "taps/DVAnalysis.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Only four-character-code subtypes can be DV; the code is compared case-insensitively against
// dvsd and dvcp.
bool IsDVSubtype(const TGuid& subtype)
{
    if (!subtype.IsFourCC())
        return false;
    const QString code = FourCCText(subtype.FourCC()).toLower();
    return code == QLatin1String("dvsd") || code == QLatin1String("dvcp");
}

QString CapsName(GstCaps* caps)
{
    // Empty or ANY caps have no first structure to name, so they give an empty string.
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return QString();
    return QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
}

QString CapsText(GstCaps* caps)
{
    if (!caps)
        return QString();
    // gst_caps_to_string returns a newly allocated string, released with g_free once copied into
    // the QString.
    gchar* text = gst_caps_to_string(caps);
    const QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

}  // namespace

bool DescribeProbeStream(const TMediaType& mediaType, bool fromDVDevice, const unsigned char* firstFrame,
                         size_t firstFrameSize, TProbeStream& stream)
{
    // The caller must set stream.Kind first, since it picks the branch; the media type and DV
    // origin are stored whatever the kind.
    stream.MediaType = mediaType;
    stream.FromDVDevice = fromDVDevice;
    switch (stream.Kind) {
    case TProbeStreamKind::Video: {
        stream.Video = DescribeVideoMediaType(mediaType);
        stream.DV = IsDVSubtype(mediaType.subtype);
        // Only DV subtypes with a non-empty first frame are analysed; otherwise the format comes
        // from the media type alone.
        if (stream.DV && firstFrame && firstFrameSize > 0) {
            // The analysis normalises the frame in place: work on a copy.
            std::vector<std::uint8_t> frame(firstFrame, firstFrame + firstFrameSize);
            TDVAnalysis analysis;
            analysis.FromDVDevice = fromDVDevice;
            TframeData data;
            // The analysis may overwrite stream.Video with the format read from the frame; its
            // result goes to FirstFrameAnalysed and the frame data it fills is discarded.
            stream.FirstFrameAnalysed = analysis.AnalyseDVVideoSample(frame.data(), frame.size(), data, stream.Video);
        }
        stream.Format = VideoFormatLine(stream.Video);
        // Only video can report failure: false when the media type was not recognised, with an
        // empty Format. Audio and subtitle always return true.
        return stream.Video.Valid;
    }
    case TProbeStreamKind::Audio:
        stream.Format = AudioDescriptionText(mediaType, fromDVDevice);
        return true;
    case TProbeStreamKind::Subtitle:
        break;
    }
    return true;
}

TStreamList ListStreams(const QString& path, int timeoutMs)
{
    TStreamList result;
    TParsePipeline pipeline(path, TParsePipeline::Mode::Discover);
    // A start or wait failure does not return early: Error is set, ResourceError records whether
    // reading failed, and streams found so far are still listed.
    if (!pipeline.Start(result.Error) || !pipeline.WaitForStreams(timeoutMs, result.Error))
        result.ResourceError = pipeline.ResourceError();
    // One flag for the whole file: every stream is described as split from a DV device when the
    // pipeline found DV inside a container.
    const bool dvInContainer = pipeline.DVInsideContainer();
    const QString fileName = QFileInfo(path).fileName();

    const QList<TParsePipeline::Stream> streams = pipeline.Streams();
    // One counter per kind, indexed by the enum value (video 0, audio 1, subtitle 2); other major
    // types are skipped before counting, so numbers have no gaps. E.g. video, audio, video gives
    // video 1, audio 1, video 2.
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < streams.size(); ++i) {
        const TParsePipeline::Stream& s = streams[i];
        TProbeStream stream;
        if (s.Major == MEDIATYPE_Video)
            stream.Kind = TProbeStreamKind::Video;
        else if (s.Major == MEDIATYPE_Audio)
            stream.Kind = TProbeStreamKind::Audio;
        else if (s.Major == MEDIATYPE_Subtitle)
            stream.Kind = TProbeStreamKind::Subtitle;
        else
            continue;
        stream.Number = ++counts[int(stream.Kind)];
        stream.Name = StreamDisplayName(fileName, stream.Number);
        stream.Caps = CapsText(s.Caps);

        TMediaType mediaType;
        MediaTypeFromCaps(s.Caps, mediaType);
        // The return value is ignored, so an unrecognised video stream is still listed with an
        // empty format.
        DescribeProbeStream(mediaType, dvInContainer, s.FirstFrame.empty() ? nullptr : s.FirstFrame.data(),
                            s.FirstFrame.size(), stream);
        // Subtitles take the caps structure name as their format, since DescribeProbeStream sets
        // none for them.
        if (stream.Kind == TProbeStreamKind::Subtitle)
            stream.Format = CapsName(s.Caps);
        result.Streams << stream;
    }
    // Kind by kind, as the device tree lists them: video, audio, subtitles.
    std::stable_sort(result.Streams.begin(), result.Streams.end(),
                     [](const TProbeStream& a, const TProbeStream& b) { return int(a.Kind) < int(b.Kind); });
    return result;
}
