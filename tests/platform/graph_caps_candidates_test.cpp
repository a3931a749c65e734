// Order of the decoders tried by automatic connection.
#include "platform/PipelineCaps.h"

#include <gtest/gtest.h>

namespace {

TCapsRef Caps(const char* text)
{
    return TCapsRef::Adopt(gst_caps_from_string(text));
}

// Whether the input of `factory` takes `caps`.
bool Takes(const QString& factory, const char* caps)
{
    GstElementFactory* f = gst_element_factory_find(factory.toUtf8().constData());
    if (!f)
        return false;
    const TCapsRef wanted = Caps(caps);
    const bool takes = gst_element_factory_can_sink_all_caps(f, wanted.get());
    gst_object_unref(f);
    return takes;
}

struct CandidateCase {
    const char* name;
    const char* stream;      // caps of the splitter's output
    const char* firstTakes;  // the first candidate takes all of these
};

const CandidateCase kCases[] = {
    // A transport stream names MPEG-1 audio without its layer: the first
    // decoder tried must take every layer, not layer I alone.
    {"MpegAudioOfUnknownLayer", "audio/mpeg, mpegversion=(int)1",
     "audio/mpeg, mpegversion=(int)1, layer=(int)[1,3], parsed=(boolean)true"},
    {"MpegAudioLayerTwo", "audio/mpeg, mpegversion=(int)1, layer=(int)2",
     "audio/mpeg, mpegversion=(int)1, layer=(int)2, parsed=(boolean)true"},
    // Rank still comes first: the primary H.264 decoder before the others.
    {"H264", "video/x-h264, stream-format=(string)byte-stream",
     "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au"},
};

class DecoderCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(DecoderCandidates, TheFirstCandidateTakesEveryFormTheStreamMayTake)
{
    const CandidateCase& c = GetParam();
    const QStringList names = CandidateFactories(Caps(c.stream).get());
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(Takes(names.first(), c.firstTakes)) << names.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderCandidates, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderCandidatesRank, AHigherRankComesBeforeAWiderInput)
{
    const QStringList names = CandidateFactories(Caps("video/x-h264, stream-format=(string)byte-stream").get());
    ASSERT_TRUE(names.contains(QStringLiteral("avdec_h264")));
    for (const QString& n : names) {
        GstPluginFeature* f = gst_registry_lookup_feature(gst_registry_get(), n.toUtf8().constData());
        ASSERT_NE(f, nullptr);
        const guint rank = gst_plugin_feature_get_rank(f);
        gst_object_unref(f);
        if (n == QLatin1String("avdec_h264"))
            break;
        EXPECT_GE(rank, guint(GST_RANK_PRIMARY)) << n.toStdString() << " before avdec_h264";
    }
}

}  // namespace
