// Building graphs on GStreamer: sources, splitters and their output pins,
// direct and automatic connections, decoder choice and refusal, bad files.
#include "graph_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace graphtest;

namespace {

class GraphBuild : public ::testing::Test {
protected:
    void SetUp() override { graph = GstGraphPlatform::Instance().CreateGraph(); }
    std::unique_ptr<IFilterGraph> graph;
};

TPinPtr FirstOutput(const TFilterPtr& f)
{
    for (const TPinPtr& p : f->Pins())
        if (p->Direction() == TPinDirection::Output)
            return p;
    return {};
}

TPinPtr FirstInput(const TFilterPtr& f)
{
    for (const TPinPtr& p : f->Pins())
        if (p->Direction() == TPinDirection::Input)
            return p;
    return {};
}

}  // namespace

TEST_F(GraphBuild, Mp4SplitterListsVideoAndAudioPinsWithTheirFormats)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    SourceChain c = OpenWithSplitter(*graph, file, QStringLiteral("qtdemux"));
    ASSERT_TRUE(c.Splitter);

    // The file source offers a byte stream; the splitter has only its input
    // until the two are connected.
    const TPinPtr srcOut = FirstOutput(c.Source);
    ASSERT_TRUE(srcOut);
    EXPECT_EQ(srcOut->MajorType(), MEDIATYPE_Stream);
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, {}, {}, false, 0), nullptr);

    ASSERT_TRUE(graph->ConnectDirect(srcOut, FirstInput(c.Splitter))) << graph->LastError().toStdString();
    EXPECT_EQ(graph->ConnectedTo(srcOut), FirstInput(c.Splitter));
    TMediaType streamType;
    ASSERT_TRUE(graph->ConnectionMediaType(srcOut, streamType));
    EXPECT_EQ(streamType.majortype, MEDIATYPE_Stream);

    const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
    const TPinPtr audio = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
    ASSERT_TRUE(video);
    ASSERT_TRUE(audio);
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 1), nullptr);
    EXPECT_EQ(graph->FindPin(c.Splitter, TPinDirection::Output, PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, true, 0),
              nullptr);
    EXPECT_EQ(video->Filter(), c.Splitter);

    TMediaType vt, at;
    ASSERT_TRUE(video->MediaType(vt));
    EXPECT_EQ(vt.majortype, MEDIATYPE_Video);
    EXPECT_TRUE(vt.subtype == MEDIASUBTYPE_AVC1 || vt.subtype == MEDIASUBTYPE_H264) << vt.subtype.ToString().toStdString();
    VIDEOINFOHEADER2 vih2{};
    VIDEOINFOHEADER vih{};
    const bool hasSize = vt.ReadFormat(vih2) ? vih2.bmiHeader.biWidth == 320 : (vt.ReadFormat(vih) && vih.bmiHeader.biWidth == 320);
    EXPECT_TRUE(hasSize) << video->FormatText().toStdString();
    ASSERT_TRUE(audio->MediaType(at));
    EXPECT_EQ(at.majortype, MEDIATYPE_Audio);
    WAVEFORMATEX wfx{};
    ASSERT_TRUE(at.ReadFormat(wfx));
    EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_AAC);
    EXPECT_EQ(wfx.nSamplesPerSec, 48000u);

    TMediaTime duration = 0;
    ASSERT_TRUE(graph->GetDuration(duration));
    EXPECT_NEAR(double(duration), 6.0e7, 0.1e7);  // 150 frames at 25 fps
}
