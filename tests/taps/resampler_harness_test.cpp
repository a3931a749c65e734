// The resampler element on its own, driven through the media framework's
// test harness: buffers with the time stamps a demuxer gives after a seek (a
// jump, a buffer without a time), and an input format changing mid-stream.
// Every buffer comes out with its own times and flags, in the output format
// negotiated with downstream, converted in order as the arithmetic does.
#include "taps/ElementRegistry.h"
#include "taps/Resampler.h"
#include "taps/ResamplerElement.h"

#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr GstClockTime kNone = GST_CLOCK_TIME_NONE;
constexpr GstClockTime kMs = GST_MSECOND;

struct InputBuffer {
    GstClockTime pts;
    GstClockTime duration;
    bool discont;
    int frames;
    int rate = 0;  // non-zero: the input format changes to this rate ...
    int channels = 0;  // ... and channel count before this buffer
};

struct HarnessCase {
    const char* name;
    bool enabled;
    int inRate, inChannels;
    const char* downstream;  // caps the harness accepts, or null for any
    std::vector<InputBuffer> buffers;
    int outRate, outChannels;  // negotiated output
};

std::string Caps(int rate, int channels)
{
    return "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate)
           + ",channels=" + std::to_string(channels);
}

// A sound whose every sample differs from its neighbours.
GstBuffer* SoundBuffer(const InputBuffer& in, int channels, int& sample)
{
    const gsize size = gsize(in.frames) * gsize(channels) * 2;
    GstBuffer* b = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    EXPECT_TRUE(gst_buffer_map(b, &map, GST_MAP_WRITE));
    for (gsize i = 0; i < size; i += 2, ++sample) {
        const auto v = guint16(gint16((sample * 7919) % 20000 - 10000));
        map.data[i] = guint8(v & 0xFF);
        map.data[i + 1] = guint8(v >> 8);
    }
    gst_buffer_unmap(b, &map);
    GST_BUFFER_PTS(b) = in.pts;
    GST_BUFFER_DURATION(b) = in.duration;
    if (in.discont)
        GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
    return b;
}

std::vector<guint8> Bytes(GstBuffer* b)
{
    std::vector<guint8> out(gst_buffer_get_size(b));
    gst_buffer_extract(b, 0, out.data(), out.size());
    return out;
}

// Times after a seek: the first buffer of each run flagged, a jump forward,
// then a buffer the demuxer could not time.
const std::vector<InputBuffer> kAfterSeek = {
    {0, 20 * kMs, true, 960},
    {20 * kMs, 20 * kMs, false, 960},
    {5000 * kMs, 20 * kMs, true, 960},
    {kNone, kNone, false, 960},
};

const HarnessCase kCases[] = {
    {"stereo 48000 to 44100", true, 48000, 2, nullptr, kAfterSeek, 44100, 2},
    {"mono 22050 to stereo 44100", true, 22050, 1, nullptr,
     {{0, 40 * kMs, true, 882}, {40 * kMs, 40 * kMs, false, 882}, {kNone, kNone, false, 441}}, 44100, 2},
    {"stereo to mono when downstream takes only mono", true, 48000, 2, "audio/x-raw,channels=1", kAfterSeek, 44100,
     1},
    {"input format changing mid-stream", true, 48000, 2, nullptr,
     {{0, 20 * kMs, true, 960},
      {20 * kMs, 20 * kMs, false, 960},
      {40 * kMs, 20 * kMs, false, 640, 32000, 1},
      {60 * kMs, 20 * kMs, false, 640}},
     44100, 2},
    {"disabled", false, 48000, 2, nullptr, kAfterSeek, 48000, 2},
};

TEST(ResamplerHarness, EveryBufferKeepsItsTimesAndComesOutInTheNegotiatedFormat)
{
    RegisterFrameliftElements();
    for (const HarnessCase& c : kCases) {
        SCOPED_TRACE(c.name);
        GstElement* element = gst_element_factory_make(kResamplerFactoryName, nullptr);
        ASSERT_NE(element, nullptr);
        g_object_set(element, "enabled", gboolean(c.enabled), "out-rate", 44100, nullptr);
        GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
        gst_object_unref(element);
        if (c.downstream)
            gst_harness_set_sink_caps_str(h, c.downstream);
        gst_harness_set_src_caps_str(h, Caps(c.inRate, c.inChannels).c_str());

        // The arithmetic the element hands every buffer to, in order, with
        // the types of the negotiated formats.
        TResampler model;
        model.SetEnabled(c.enabled);
        model.SetInputType(c.inRate, c.inChannels, 16);
        model.SetOutputType(c.outRate, c.outChannels);
        model.StartStreaming();
        int channels = c.inChannels;
        int sample = 0;
        for (size_t i = 0; i < c.buffers.size(); ++i) {
            const InputBuffer& in = c.buffers[i];
            if (in.rate) {
                channels = in.channels;
                gst_harness_set_src_caps_str(h, Caps(in.rate, in.channels).c_str());
                model.SetInputType(in.rate, in.channels, 16);
                model.SetOutputType(c.outRate, c.outChannels);
            }
            GstBuffer* buffer = SoundBuffer(in, channels, sample);
            const std::vector<guint8> inBytes = Bytes(buffer);
            std::vector<guint8> expected(model.OutputBufferSize(inBytes.size()));
            expected.resize(model.Transform(inBytes.data(), inBytes.size(), expected.data(), expected.size()));

            ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK) << "buffer " << i;
            GstBuffer* out = gst_harness_try_pull(h);
            ASSERT_NE(out, nullptr) << "buffer " << i;
            EXPECT_EQ(GST_BUFFER_PTS(out), in.pts) << "buffer " << i;
            EXPECT_EQ(GST_BUFFER_DURATION(out), in.duration) << "buffer " << i;
            EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_DISCONT), in.discont) << "buffer " << i;
            EXPECT_EQ(Bytes(out), expected) << "buffer " << i;
            gst_buffer_unref(out);

            GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
            ASSERT_NE(caps, nullptr);
            GstAudioInfo info;
            ASSERT_TRUE(gst_audio_info_from_caps(&info, caps));
            gst_caps_unref(caps);
            EXPECT_EQ(GST_AUDIO_INFO_FORMAT(&info), GST_AUDIO_FORMAT_S16LE) << "buffer " << i;
            EXPECT_EQ(GST_AUDIO_INFO_RATE(&info), c.outRate) << "buffer " << i;
            EXPECT_EQ(GST_AUDIO_INFO_CHANNELS(&info), c.outChannels) << "buffer " << i;
        }
        EXPECT_EQ(gst_harness_buffers_in_queue(h), 0u);
        gst_harness_teardown(h);
    }
}

}  // namespace
