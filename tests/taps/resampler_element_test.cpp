// The resampler as a GStreamer element in real pipelines: frame counts and
// output caps, channel choice by the downstream caps, refusal of other sample
// formats, pass-through when disabled, times copied; and the registry.
#include "resampler_pipeline_runner.h"

#include "taps/ElementRegistry.h"
#include "taps/Resampler.h"
#include "taps/ResamplerElement.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using pipeline_runner::Bytes;
using pipeline_runner::RunPipeline;
using pipeline_runner::RunResult;

// Each fixture in this file registers the element factories in SetUp, so a pipeline can name
// framelift-resampler.
class ResamplerElement : public ::testing::Test {
protected:
    void SetUp() override { RegisterFrameliftElements(); }
};

// Builds a gst-launch fragment ending in "! " for a 440 Hz sine fixed to the given format, rate
// and channel count. For example, Source("S16LE", 48000, 2, 1024, 10) yields ten buffers of 1024
// stereo frames.
std::string Source(const char* format, int rate, int channels, int samplesPerBuffer, int buffers)
{
    return "audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=" + std::to_string(samplesPerBuffer)
           + " num-buffers=" + std::to_string(buffers) + " ! audio/x-raw,format=" + format
           + ",layout=interleaved,rate=" + std::to_string(rate)
           + ",channels=" + std::to_string(channels) + " ! ";
}

// Turns a caps string into audio info. If parsing fails, the test records a failure and the info
// stays as initialised.
GstAudioInfo InfoOf(const std::string& caps)
{
    GstAudioInfo info;
    gst_audio_info_init(&info);
    GstCaps* c = gst_caps_from_string(caps.c_str());
    EXPECT_NE(c, nullptr) << caps;
    if (c) {
        EXPECT_TRUE(gst_audio_info_from_caps(&info, c)) << caps;
        gst_caps_unref(c);
    }
    return info;
}

// Calls registration from four threads at once and once more on this thread. The factory must then
// exist with its long name and rank none, and a new element starts disabled with output rate
// 44100.
TEST_F(ResamplerElement, RegistryMakesTheFactoriesOnceFromAnyThread)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { RegisterFrameliftElements(); });
    for (auto& t : threads)
        t.join();
    RegisterFrameliftElements();

    GstElementFactory* factory = gst_element_factory_find(kResamplerFactoryName);
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME),
                 "Resampler de Borvelsoft");
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), guint(GST_RANK_NONE));
    gst_object_unref(factory);

    GstElement* e = gst_element_factory_make(kResamplerFactoryName, nullptr);
    ASSERT_NE(e, nullptr);
    gboolean enabled = TRUE;
    gint outRate = 0;
    g_object_get(e, "enabled", &enabled, "out-rate", &outRate, nullptr);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(outRate, 44100);
    gst_object_unref(e);
}

struct ConversionCase {
    const char* name;
    int inRate, inChannels, samplesPerBuffer, buffers;
    const char* downstream;  // caps filter after the resampler, or empty
    int outRate, outChannels;
};

// Lets gtest print a case by its name instead of as raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResamplerConversion : public ::testing::TestWithParam<ConversionCase> {
protected:
    void SetUp() override { RegisterFrameliftElements(); }
};

TEST_P(ResamplerConversion, FrameCountCapsAndContent)
{
    const ConversionCase& c = GetParam();
    std::string description = Source("S16LE", c.inRate, c.inChannels, c.samplesPerBuffer, c.buffers)
                              + "framelift-resampler name=tap enabled=true out-rate="
                              + std::to_string(c.outRate) + " ! ";
    // An empty downstream string has a zero first character, so no caps filter is inserted.
    if (*c.downstream)
        description += std::string(c.downstream) + " ! ";
    description += "appsink name=sink";
    const RunResult r = RunPipeline(description);
    ASSERT_TRUE(r.built) << r.errorText;
    ASSERT_FALSE(r.error) << r.errorText;
    ASSERT_TRUE(r.eos);

    const GstAudioInfo out = InfoOf(r.outputCaps);
    EXPECT_EQ(GST_AUDIO_INFO_FORMAT(&out), GST_AUDIO_FORMAT_S16LE);
    EXPECT_EQ(GST_AUDIO_INFO_RATE(&out), c.outRate);
    EXPECT_EQ(GST_AUDIO_INFO_CHANNELS(&out), c.outChannels);

    // For Stereo48000To44100: 1024 × 10 = 10240 frames in and 10240 × 44100 / 48000 = 9408 frames
    // expected out.
    const double inFrames = static_cast<double>(c.samplesPerBuffer) * c.buffers;
    // S16 input takes 2 bytes per sample, times the channel count per frame.
    ASSERT_EQ(r.InBytes(), static_cast<size_t>(inFrames) * 2 * c.inChannels);
    const double outFrames = static_cast<double>(r.OutBytes()) / (2.0 * c.outChannels);
    const double expected = inFrames * c.outRate / c.inRate;
    // The tolerance is one output-to-input ratio plus one frame, for example 44100/48000 + 1 ≈
    // 1.92 frames.
    EXPECT_LE(std::abs(outFrames - expected), static_cast<double>(c.outRate) / c.inRate + 1)
        << outFrames << " frames out, about " << expected << " expected";

    // The element hands every buffer to the arithmetic in order, with its state
    // kept from one buffer to the next.
    TResampler model;
    model.SetEnabled(true);
    model.SetOutRate(c.outRate);
    model.SetInputType(c.inRate, c.inChannels, 16);
    model.SetOutputType(c.outRate, c.outChannels);
    model.StartStreaming();
    std::vector<uint8_t> expectedBytes;
    for (GstBuffer* b : r.in) {
        const std::vector<uint8_t> in = Bytes(b);
        // Sized by OutputBufferSize, then shrunk to the number of bytes Transform reports as
        // written.
        std::vector<uint8_t> o(model.OutputBufferSize(in.size()));
        o.resize(model.Transform(in.data(), in.size(), o.data(), o.size()));
        expectedBytes.insert(expectedBytes.end(), o.begin(), o.end());
    }
    std::vector<uint8_t> got;
    for (GstBuffer* b : r.out) {
        const std::vector<uint8_t> o = Bytes(b);
        got.insert(got.end(), o.begin(), o.end());
    }
    EXPECT_EQ(got, expectedBytes);

    // Every output buffer carries the time of the input buffer it came from.
    ASSERT_EQ(r.out.size(), r.in.size());
    for (size_t i = 0; i < r.in.size(); ++i) {
        EXPECT_EQ(GST_BUFFER_PTS(r.out[i]), GST_BUFFER_PTS(r.in[i])) << i;
        EXPECT_EQ(GST_BUFFER_DURATION(r.out[i]), GST_BUFFER_DURATION(r.in[i])) << i;
        EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(r.out[i], GST_BUFFER_FLAG_DISCONT),
                  GST_BUFFER_FLAG_IS_SET(r.in[i], GST_BUFFER_FLAG_DISCONT))
            << i;
    }
}

// Prerolling to paused completes caps negotiation. The element's out-channels property is then
// read without any buffer needing to reach the sink.
TEST_P(ResamplerConversion, ReportsNegotiatedOutputChannels)
{
    const ConversionCase& c = GetParam();
    std::string description = Source("S16LE", c.inRate, c.inChannels, c.samplesPerBuffer, 1)
                              + "framelift-resampler name=tap enabled=true out-rate="
                              + std::to_string(c.outRate) + " ! ";
    if (*c.downstream)
        description += std::string(c.downstream) + " ! ";
    description += "appsink name=sink";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(pipeline, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // Waits up to 10 seconds. Success and asynchronous results both pass; only failure stops the
    // test.
    ASSERT_NE(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND),
              GST_STATE_CHANGE_FAILURE);
    GstElement* tap = gst_bin_get_by_name(GST_BIN(pipeline), "tap");
    gint channels = 0;
    g_object_get(tap, "out-channels", &channels, nullptr);
    EXPECT_EQ(channels, c.outChannels);
    gst_object_unref(tap);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Cases are named by their name field. Only the third gets mono, from the downstream caps filter;
// the others produce stereo, even from mono input.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerConversion,
    ::testing::Values(
        ConversionCase{"Stereo48000To44100", 48000, 2, 1024, 10, "", 44100, 2},
        ConversionCase{"Mono22050To44100Stereo", 22050, 1, 1000, 8, "", 44100, 2},
        ConversionCase{"Stereo48000To44100MonoByDownstream", 48000, 2, 960, 6,
                       "audio/x-raw,channels=1", 44100, 1},
        ConversionCase{"Stereo32000To48000", 32000, 2, 640, 10, "", 48000, 2}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

class ResamplerRefusal : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { RegisterFrameliftElements(); }
};

// Feeds the appsrc named src one zeroed 4800-byte buffer at time 0, then ends the stream.
void PushAudioBuffer(GstElement* pipeline)
{
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstBuffer* b = gst_buffer_new_allocate(nullptr, 4800, nullptr);
    gst_buffer_memset(b, 0, 0, 4800);
    GST_BUFFER_PTS(b) = 0;
    gst_app_src_push_buffer(GST_APP_SRC(src), b);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    // gst_bin_get_by_name returned a reference, which is dropped here.
    gst_object_unref(src);
}

TEST_P(ResamplerRefusal, OtherSampleFormatsDoNotNegotiate)
{
    const std::string caps = std::string("audio/x-raw,format=") + GetParam()
                             + ",layout=interleaved,rate=48000,channels=2";
    // Both the enabled and the disabled element refuse the format, so pass-through does not widen
    // what the element accepts.
    for (const char* enabled : {"true", "false"}) {
        // A source that insists on the format: negotiation fails at run time
        // and no buffer reaches the resampler.
        const RunResult r = RunPipeline("appsrc name=src format=time caps=\"" + caps
                                            + "\" ! framelift-resampler name=tap enabled="
                                            + enabled + " ! appsink name=sink",
                                        PushAudioBuffer);
        ASSERT_TRUE(r.built) << r.errorText;
        EXPECT_TRUE(r.error) << GetParam() << " enabled=" << enabled;
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(r.in.empty()) << "no buffer may reach the resampler";
    }

    // Linking with the format fixed is refused up front.
    GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* tap = gst_element_factory_make(kResamplerFactoryName, nullptr);
    ASSERT_NE(tap, nullptr);
    GstElement* bin = gst_pipeline_new(nullptr);
    gst_bin_add_many(GST_BIN(bin), src, tap, nullptr);
    GstCaps* fixed = gst_caps_from_string(caps.c_str());
    // The resampler's pad cannot take the fixed format, so the filtered link fails.
    EXPECT_FALSE(gst_element_link_filtered(src, tap, fixed));
    gst_caps_unref(fixed);
    // The pipeline owns src and tap, so unreffing it frees them too.
    gst_object_unref(bin);
}

INSTANTIATE_TEST_SUITE_P(Formats, ResamplerRefusal,
                         ::testing::Values("F32LE", "S24LE", "S24_32LE", "S32LE", "S16BE", "U8"));

// Without enabled=true, and despite out-rate being set, the resampler keeps 48000 Hz stereo and
// passes each buffer's bytes and time unchanged.
TEST_F(ResamplerElement, DisabledPassesDataUnchanged)
{
    const RunResult r = RunPipeline(Source("S16LE", 48000, 2, 1024, 5)
                            + "framelift-resampler name=tap out-rate=44100 ! appsink name=sink");
    ASSERT_TRUE(r.built) << r.errorText;
    ASSERT_FALSE(r.error) << r.errorText;
    const GstAudioInfo out = InfoOf(r.outputCaps);
    EXPECT_EQ(GST_AUDIO_INFO_RATE(&out), 48000);
    EXPECT_EQ(GST_AUDIO_INFO_CHANNELS(&out), 2);
    ASSERT_EQ(r.out.size(), r.in.size());
    ASSERT_EQ(r.out.size(), 5u);
    for (size_t i = 0; i < r.in.size(); ++i) {
        EXPECT_EQ(Bytes(r.out[i]), Bytes(r.in[i])) << i;
        EXPECT_EQ(GST_BUFFER_PTS(r.out[i]), GST_BUFFER_PTS(r.in[i])) << i;
    }
}

TEST_F(ResamplerElement, SoundPathWithAudioConvertTakesFloatDecoderOutput)
{
    // decoder output (float, 6 channels) -> audioconvert -> resampler -> volume
    const RunResult r = RunPipeline(
        "audiotestsrc samplesperbuffer=1200 num-buffers=4 ! "
        "audio/x-raw,format=F32LE,rate=48000,channels=6 ! audioconvert ! "
        "framelift-resampler name=tap enabled=true ! volume volume=0.5 ! appsink name=sink");
    ASSERT_TRUE(r.built) << r.errorText;
    ASSERT_FALSE(r.error) << r.errorText;
    ASSERT_TRUE(r.eos);
    const GstAudioInfo out = InfoOf(r.outputCaps);
    EXPECT_EQ(GST_AUDIO_INFO_FORMAT(&out), GST_AUDIO_FORMAT_S16LE);
    // No out-rate is given, so the default 44100 applies. audioconvert turns the six-channel float
    // stream into the S16 stereo the output shows.
    EXPECT_EQ(GST_AUDIO_INFO_RATE(&out), 44100);
    EXPECT_EQ(GST_AUDIO_INFO_CHANNELS(&out), 2);
    // S16 stereo takes 4 bytes per frame. 4 × 1200 = 4800 frames at 48000 Hz give 4800 × 44100 /
    // 48000 = 4410 frames.
    const double outFrames = static_cast<double>(r.OutBytes()) / 4.0;
    EXPECT_NEAR(outFrames, 4800.0 * 44100 / 48000, 2.0);
}

}  // namespace
