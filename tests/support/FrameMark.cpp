// Frame index marks: drawing (ffmpeg filter and QImage), reading, decoding.
#include "support/FrameMark.h"

#include <QElapsedTimer>
#include <QPainter>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>

namespace {

// Band of the mark: the top eighth of the picture; upper half rows
// [0, H/16), lower half [H/16, H/8). Block b spans [W*b/16, W*(b+1)/16).
double Luma(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// Mean luma of the centre half of a region given in fractions of the picture.
double MeanLuma(const QImage& image, double x0, double x1, double y0, double y1)
{
    // Samples a 5x5 grid over the middle half of the region in each direction, so block edges
    // softened by scaling or compression do not pull the mean. For example, block 0 of a 640-wide
    // picture spans x 0..40, and its samples span x 10..30.
    const int w = image.width(), h = image.height();
    const double cx0 = x0 + (x1 - x0) * 0.25, cx1 = x0 + (x1 - x0) * 0.75;
    const double cy0 = y0 + (y1 - y0) * 0.25, cy1 = y0 + (y1 - y0) * 0.75;
    constexpr int kSteps = 5;
    double sum = 0;
    int n = 0;
    for (int j = 0; j < kSteps; ++j) {
        // The fraction becomes a pixel row and is clamped into the picture, so a fraction of
        // exactly 1 never indexes past the last row.
        const int y = qBound(0, int((cy0 + (cy1 - cy0) * j / (kSteps - 1)) * h), h - 1);
        for (int i = 0; i < kSteps; ++i) {
            const int x = qBound(0, int((cx0 + (cx1 - cx0) * i / (kSteps - 1)) * w), w - 1);
            sum += Luma(image.pixel(x, y));
            ++n;
        }
    }
    // n is always kSteps squared (25), never zero.
    return sum / n;
}

// Reads the mark from a BGRx sample.
int ReadSampleMark(GstSample* sample)
{
    // Returns -1, the same value as an unreadable mark, when the sample has no caps or buffer or
    // its caps are not raw video.
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return -1;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return -1;
    // The image wraps the mapped plane without copying. It uses the frame's own stride, so row
    // padding is skipped.
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                       GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // The mark must be read before the unmap, because the image points into mapped memory.
    const int mark = ReadFrameMark(image);
    gst_video_frame_unmap(&frame);
    return mark;
}

QImage SampleImage(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return QImage();
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return QImage();
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                       GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // copy() gives the result pixels of its own; returning the wrapper itself would leave it
    // pointing at memory released by the unmap below.
    QImage copy = image.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

// Links each decoded pad of decodebin: the first video stream to the
// converter, everything else to a fakesink of its own.
void OnPadAdded(GstElement* decodebin, GstPad* pad, gpointer userData)
{
    GstElement* convert = static_cast<GstElement*>(userData);
    // Current caps exist once the pad has negotiated; otherwise the possible caps are queried.
    // Only the name of the first structure decides whether the pad is video.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool video = s && g_str_has_prefix(gst_structure_get_name(s), "video/");
    if (caps)
        gst_caps_unref(caps);
    // Only the first video pad reaches the converter. A later video pad finds the converter's sink
    // already linked and falls through to a fakesink.
    if (video) {
        GstPad* sinkPad = gst_element_get_static_pad(convert, "sink");
        if (!gst_pad_is_linked(sinkPad) && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK) {
            gst_object_unref(sinkPad);
            return;
        }
        gst_object_unref(sinkPad);
    }
    // Every pad not taken by the converter gets a fakesink of its own, added to decodebin's parent
    // bin, so no decoded stream is left unlinked.
    GstElement* bin = GST_ELEMENT(gst_element_get_parent(decodebin));
    if (!bin)
        return;
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    // With sync and async off, the fakesink neither waits on the clock nor holds back the
    // pipeline's state change.
    g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(bin), fake);
    // The sink is added while the pipeline is already starting, so it has to be brought to its
    // parent's state here.
    gst_element_sync_state_with_parent(fake);
    GstPad* fakePad = gst_element_get_static_pad(fake, "sink");
    gst_pad_link(pad, fakePad);
    gst_object_unref(fakePad);
    gst_object_unref(bin);
}

// Runs filesrc ! decodebin ! videoconvert ! BGRx appsink and hands each sample
// to `take` until it returns false, EOS, an error or the deadline.
template <class Take>
bool DecodeVideo(const QString& path, int timeoutMs, QString* error, Take take)
{
    // fail stores the message only when a destination was given and always yields false, so its
    // result can be assigned to ok.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // When any element could not be made, the others are released one by one; none is in a bin
    // yet.
    if (!pipeline || !src || !decode || !convert || !filter || !sink) {
        for (GstElement* e : {pipeline, src, decode, convert, filter, sink})
            if (e)
                gst_object_unref(e);
        return fail(QStringLiteral("missing GStreamer elements"));
    }
    // The capsfilter makes videoconvert deliver BGRx, the layout that ReadSampleMark and
    // SampleImage wrap as Format_RGB32.
    GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(filter, "caps", bgrx, nullptr);
    gst_caps_unref(bgrx);
    // With sync off, frames come as fast as decoding allows. max-buffers 8 without drop makes the
    // sink hold back the pipeline instead of losing frames, so take sees every frame in order.
    g_object_set(sink, "sync", FALSE, "max-buffers", 8u, "drop", FALSE, nullptr);
    g_object_set(src, "location", path.toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, decode, convert, filter, sink, nullptr);
    // decodebin has no source pads until it has recognised the stream, so convert is linked later,
    // in OnPadAdded.
    gst_element_link(src, decode);
    gst_element_link_many(convert, filter, sink, nullptr);
    g_signal_connect(decode, "pad-added", G_CALLBACK(OnPadAdded), convert);
    // These extra references keep sink and src valid through the loop; they are released after the
    // pipeline is stopped.
    gst_object_ref(sink);
    gst_object_ref(src);
    GstBus* bus = gst_element_get_bus(pipeline);

    bool ok = true;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        ok = fail(QStringLiteral("cannot start decoding %1").arg(path));
    } else {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // The deadline is checked once per pass. A pass can spend up to 100 ms in the pull
            // below, so the limit can be overrun by about that much.
            if (timer.elapsed() > timeoutMs) {
                ok = fail(QStringLiteral("timeout decoding %1").arg(path));
                break;
            }
            // Only error messages are taken off the bus; other messages stay on it.
            GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
            if (msg) {
                GError* err = nullptr;
                gst_message_parse_error(msg, &err, nullptr);
                ok = fail(QStringLiteral("decoding %1: %2").arg(path, err ? QString::fromUtf8(err->message) : QString()));
                if (err)
                    g_error_free(err);
                gst_message_unref(msg);
                break;
            }
            // The pull waits at most 100 ms, so the deadline and error checks keep running while
            // no frame arrives.
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
            if (!sample) {
                // No sample together with EOS means the file is finished, and the loop ends with
                // ok still true.
                if (gst_app_sink_is_eos(GST_APP_SINK(sink)))
                    break;
                continue;
            }
            // A false answer from take stops decoding early, again with ok still true.
            const bool more = take(sample);
            gst_sample_unref(sample);
            if (!more)
                break;
        }
    }
    // Setting NULL before the unrefs stops the streaming threads, so no pad-added callback or
    // sample arrives while the elements are being released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_object_unref(src);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace

QString FrameMarkFilter()
{
    // Background: every bit 0 (black over white); each bit set draws white
    // over black, enabled on the frames whose index has that bit.
    QStringList parts;
    // The background comes first. The per-bit boxes drawn after it invert a block to white over
    // black on the frames where that bit is set.
    parts << QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih/16:color=black:t=fill")
          << QStringLiteral("drawbox=x=0:y=ih/16:w=iw:h=ih/16:color=white:t=fill");
    for (int b = 0; b < kFrameMarkBits; ++b) {
        // Block b carries bit 15-b, which has weight 2^(15-b), and floor(n/weight) mod 2 is that
        // bit of n. For example, with n=5 and b=13 the weight is 4, floor(5/4)=1 is odd, and the
        // block is inverted.
        const int weight = 1 << (kFrameMarkBits - 1 - b);
        const QString enable = QStringLiteral("enable='mod(floor(n/%1),2)'").arg(weight);
        // Each box is one pixel wider than iw/16, so no gap opens between neighbouring blocks when
        // iw is not a multiple of 16.
        parts << QStringLiteral("drawbox=x=iw*%1/16:y=0:w=iw/16+1:h=ih/16:color=white:t=fill:%2").arg(b).arg(enable)
              << QStringLiteral("drawbox=x=iw*%1/16:y=ih/16:w=iw/16+1:h=ih/16:color=black:t=fill:%2").arg(b).arg(enable);
    }
    // Joined with commas, the drawbox filters form a single chain for -vf.
    return parts.join(QLatin1Char(','));
}

void DrawFrameMark(QImage& image, int index)
{
    // Null images and indices outside 0..65535 are ignored, and the image is left unchanged.
    if (image.isNull() || index < 0 || index > kFrameMarkMax)
        return;
    QPainter p(&image);
    const int w = image.width(), h = image.height();
    // half is h/16 truncated; for pictures under 16 rows it is 0 and nothing visible is drawn.
    const int half = h / 16;
    for (int b = 0; b < kFrameMarkBits; ++b) {
        // Block edges use integer division. For example, with w=100, block 0 spans x 0..6 and
        // block 1 spans 6..12.
        const int x0 = w * b / kFrameMarkBits, x1 = w * (b + 1) / kFrameMarkBits;
        const bool bit = (index >> (kFrameMarkBits - 1 - b)) & 1;
        p.fillRect(QRect(x0, 0, x1 - x0, half), bit ? Qt::white : Qt::black);
        p.fillRect(QRect(x0, half, x1 - x0, 2 * half - half), bit ? Qt::black : Qt::white);
    }
}

int ReadFrameMark(const QImage& image)
{
    // Pictures under 32x32 are rejected, which leaves each of the 16 blocks at least 2 pixels
    // wide.
    if (image.isNull() || image.width() < 32 || image.height() < 32)
        return -1;
    // When a block's halves differ by less than 60 luma levels, the picture counts as unmarked.
    // This is why a uniform black or grey picture yields -1 and not 0.
    constexpr double kMinContrast = 60.0;
    int value = 0;
    for (int b = 0; b < kFrameMarkBits; ++b) {
        const double x0 = double(b) / kFrameMarkBits, x1 = double(b + 1) / kFrameMarkBits;
        const double top = MeanLuma(image, x0, x1, 0.0, 1.0 / 16);
        const double bottom = MeanLuma(image, x0, x1, 1.0 / 16, 2.0 / 16);
        if (std::abs(top - bottom) < kMinContrast)
            return -1;
        // Bits are shifted in from left to right, so the leftmost block ends up most significant,
        // matching DrawFrameMark.
        value = (value << 1) | (top > bottom ? 1 : 0);
    }
    return value;
}

QList<int> DecodeFrameMarks(const QString& path, int maxFrames, int timeoutMs, QString* error)
{
    QList<int> marks;
    // A zero or negative maxFrames returns an empty list without building a pipeline.
    if (maxFrames <= 0)
        return marks;
    // The callback stops the run after maxFrames samples. DecodeVideo's result is dropped, so a
    // failure shows only through error and a short list.
    DecodeVideo(path, timeoutMs, error, [&](GstSample* sample) {
        marks << ReadSampleMark(sample);
        return marks.size() < maxFrames;
    });
    return marks;
}

QImage DecodeFrameImage(const QString& path, int index, int timeoutMs)
{
    QImage result;
    if (index < 0)
        return result;
    int n = 0;
    DecodeVideo(path, timeoutMs, nullptr, [&](GstSample* sample) {
        // n counts samples in pull order; once the wanted one is copied, decoding stops.
        if (n++ == index) {
            result = SampleImage(sample);
            return false;
        }
        return true;
    });
    // The result stays null when index was never reached, whether through timeout, error or too
    // few frames.
    return result;
}
