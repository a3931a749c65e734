// The copy filter in real pipelines: every buffer comes out equal in content,
// times and flags but in memory of its own; caps pass unchanged; caps that are
// neither video nor audio are refused.
#include "resampler_pipeline_runner.h"

#include "taps/AVDummy.h"
#include "taps/ElementRegistry.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using pipeline_runner::Bytes;
using pipeline_runner::RunPipeline;
using pipeline_runner::RunResult;

struct CopyCase {
    const char* name;
    const char* source;  // ends with the caps the copy filter receives
    // Buffers the source sends (its num-buffers), expected both entering and leaving the filter.
    size_t buffers;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVDummyCopy : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override { RegisterFrameliftElements(); }
};

TEST_P(AVDummyCopy, BuffersEqualButDistinct)
{
    const CopyCase& c = GetParam();
    // The tap and sink names are the ones `RunPipeline` looks for, to collect what enters and what
    // leaves the filter.
    const RunResult r =
        RunPipeline(std::string(c.source) + " ! framelift-avdummy name=tap ! appsink name=sink");
    ASSERT_TRUE(r.built) << r.errorText;
    ASSERT_FALSE(r.error) << r.errorText;
    ASSERT_TRUE(r.eos);
    ASSERT_EQ(r.in.size(), c.buffers);
    ASSERT_EQ(r.out.size(), r.in.size());

    bool sawDiscont = false;
    for (size_t i = 0; i < r.in.size(); ++i) {
        GstBuffer* in = r.in[i];
        GstBuffer* out = r.out[i];
        // The same buffer object passed through would pass the byte comparison, so distinct
        // objects are required first.
        EXPECT_NE(in, out) << i;
        EXPECT_EQ(Bytes(out), Bytes(in)) << i;
        ASSERT_GT(gst_buffer_get_size(in), 0u);

        GstMapInfo mi, mo;
        ASSERT_TRUE(gst_buffer_map(in, &mi, GST_MAP_READ));
        ASSERT_TRUE(gst_buffer_map(out, &mo, GST_MAP_READ));
        // Two byte ranges overlap when each begins before the other ends; e.g. input at 1000 with
        // size 100 and output at 1050 overlap, output at 1100 does not.
        const bool overlap = mo.data < mi.data + mi.size && mi.data < mo.data + mo.size;
        gst_buffer_unmap(out, &mo);
        gst_buffer_unmap(in, &mi);
        EXPECT_FALSE(overlap) << "output " << i << " shares the input's memory";

        EXPECT_EQ(GST_BUFFER_PTS(out), GST_BUFFER_PTS(in)) << i;
        EXPECT_EQ(GST_BUFFER_DTS(out), GST_BUFFER_DTS(in)) << i;
        EXPECT_EQ(GST_BUFFER_DURATION(out), GST_BUFFER_DURATION(in)) << i;
        for (GstBufferFlags flag : {GST_BUFFER_FLAG_DISCONT, GST_BUFFER_FLAG_DELTA_UNIT,
                                    GST_BUFFER_FLAG_HEADER, GST_BUFFER_FLAG_GAP}) {
            EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out, flag), GST_BUFFER_FLAG_IS_SET(in, flag))
                << "buffer " << i << " flag " << flag;
        }
        // Without at least one set flag, the comparison above would hold even if the filter
        // dropped every flag.
        sawDiscont = sawDiscont || GST_BUFFER_FLAG_IS_SET(in, GST_BUFFER_FLAG_DISCONT);
        EXPECT_TRUE(GST_BUFFER_PTS_IS_VALID(out));
    }
    EXPECT_TRUE(sawDiscont) << "the flags checked above were all clear";
}

// Two raw and two compressed streams; the last element of each source string is a caps filter, so
// the copy filter receives exactly those caps. The lambda turns each case's name into its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Media, AVDummyCopy,
    ::testing::Values(
        CopyCase{"RawVideo",
                 "videotestsrc num-buffers=5 pattern=ball ! "
                 "video/x-raw,format=I420,width=64,height=48,framerate=25/1",
                 5},
        CopyCase{"RawAudio",
                 "audiotestsrc num-buffers=6 samplesperbuffer=256 ! "
                 "audio/x-raw,format=S16LE,rate=48000,channels=2",
                 6},
        CopyCase{"CompressedVideo",
                 "videotestsrc num-buffers=4 ! video/x-raw,width=32,height=32,framerate=25/1 ! "
                 "jpegenc ! image/jpeg ! jpegparse ! image/jpeg",
                 4},
        CopyCase{"DVVideo",
                 "videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=720,height=576,"
                 "framerate=25/1 ! avenc_dvvideo ! video/x-dv,systemstream=false",
                 3}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

class AVDummy : public ::testing::Test {
protected:
    void SetUp() override { RegisterFrameliftElements(); }
};

TEST_F(AVDummy, CapsPassUnchanged)
{
    const RunResult r = RunPipeline(
        "videotestsrc num-buffers=2 ! video/x-raw,format=BGRx,width=40,height=30,framerate=30/1 ! "
        "framelift-avdummy name=tap ! appsink name=sink");
    ASSERT_FALSE(r.error) << r.errorText;
    // Parsing the reported caps back lets the test compare them structurally instead of as text.
    GstCaps* got = gst_caps_from_string(r.outputCaps.c_str());
    GstCaps* want = gst_caps_from_string(
        "video/x-raw,format=BGRx,width=40,height=30,framerate=30/1");
    ASSERT_NE(got, nullptr);
    // Being a subset means the filter fixed nothing new and widened nothing relative to the caps
    // it was given.
    EXPECT_TRUE(gst_caps_is_subset(got, want)) << r.outputCaps;
    gst_caps_unref(got);
    gst_caps_unref(want);
}

TEST_F(AVDummy, RegisteredWithItsName)
{
    // The lookup returns a reference, released below.
    GstElementFactory* factory = gst_element_factory_find(kAVDummyFactoryName);
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME),
                 "Borvelsoft AVDummy");
    gst_object_unref(factory);
}

// Runs once the pipeline is built: pushes one five-byte buffer with time 0, then end of stream, so
// the refused caps meet real data. `gst_app_src_push_buffer` takes ownership of `b`; the element
// from `gst_bin_get_by_name` carries a reference and is released.
void PushTextBuffer(GstElement* pipeline)
{
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstBuffer* b = gst_buffer_new_allocate(nullptr, 5, nullptr);
    gst_buffer_fill(b, 0, "hello", 5);
    GST_BUFFER_PTS(b) = 0;
    gst_app_src_push_buffer(GST_APP_SRC(src), b);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
}

TEST_F(AVDummy, OtherMediaTypesAreRefused)
{
    // Besides text, this includes DV, MP4 and MPEG-TS system streams, so a refusal cannot come
    // from the media name alone.
    for (const char* caps : {"text/x-raw,format=utf8", "application/x-subtitle",
                             "video/x-dv,systemstream=true", "video/quicktime,variant=iso",
                             "video/mpegts,systemstream=true,packetsize=188"}) {
        const RunResult r = RunPipeline(std::string("appsrc name=src format=time caps=\"") + caps
                                    + "\" ! framelift-avdummy name=tap ! appsink name=sink",
                                PushTextBuffer);
        ASSERT_TRUE(r.built) << r.errorText;
        // The pipeline is built but must fail at run time, and nothing may reach the sink.
        EXPECT_TRUE(r.error) << caps;
        EXPECT_TRUE(r.out.empty()) << caps;
    }
}

struct AcceptCase {
    const char* caps;
    bool accepted;
};

// What a splitter's input takes is refused here: rendering a byte stream
// into the filter then has to place that splitter first.
TEST_F(AVDummy, TakesElementaryVideoAndAudioButNoContainer)
{
    // Elementary video and audio are accepted; containers and system streams are not.
    // `systemstream` alone decides for the same media name, as in both MPEG-2 and DV entries.
    const AcceptCase cases[] = {
        {"video/x-raw,format=I420,width=64,height=48,framerate=25/1", true},
        {"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2", true},
        {"video/x-h264,stream-format=avc,alignment=au", true},
        {"video/mpeg,mpegversion=2,systemstream=false", true},
        {"video/x-dv,systemstream=false", true},
        {"image/jpeg", true},
        {"audio/mpeg,mpegversion=4,stream-format=raw", true},
        {"audio/x-ac3", true},
        {"video/quicktime,variant=iso", false},
        {"video/x-msvideo", false},
        {"video/x-matroska", false},
        {"video/webm", false},
        {"video/x-flv", false},
        {"video/x-ms-asf", false},
        {"video/mpeg,mpegversion=2,systemstream=true", false},
        {"video/mpegts,systemstream=true,packetsize=188", false},
        {"video/x-dv,systemstream=true", false},
        {"audio/x-wav", false},
        {"application/mxf", false},
        {"text/x-raw,format=utf8", false},
    };
    // Queried on a bare element outside any pipeline, so the answers come from the filter's own
    // pad alone.
    GstElement* e = gst_element_factory_make(kAVDummyFactoryName, nullptr);
    ASSERT_NE(e, nullptr);
    // The static pad is returned with a reference, released at the end.
    GstPad* sink = gst_element_get_static_pad(e, "sink");
    for (const AcceptCase& c : cases) {
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_NE(caps, nullptr) << c.caps;
        EXPECT_EQ(bool(gst_pad_query_accept_caps(sink, caps)), c.accepted) << c.caps;
        gst_caps_unref(caps);
    }
    // Asked for everything it takes, it lists no container.
    GstCaps* all = gst_pad_query_caps(sink, nullptr);
    ASSERT_NE(all, nullptr);
    // ANY caps would intersect every container below and hide what the pad really lists.
    EXPECT_FALSE(gst_caps_is_any(all));
    for (const char* container : {"video/quicktime", "video/x-msvideo", "video/x-matroska"}) {
        GstCaps* c = gst_caps_from_string(container);
        // No intersection means the listed caps leave no room for these containers, whatever their
        // fields.
        EXPECT_FALSE(gst_caps_can_intersect(all, c)) << container;
        gst_caps_unref(c);
    }
    gst_caps_unref(all);
    gst_object_unref(sink);
    gst_object_unref(e);
}

}  // namespace
