// Splitters that keep the file's own timeline (MPEG-2 transport and program
// streams start at their first time stamp, 0.74 s and 0.54 s in these files)
// are presented from 0: the first frame is at 0, a seek to T shows the frame
// at T and reports T, the length is counted from the first frame, and the
// audio of the same file is moved by the same origin. A file that starts at
// 0 (MP4) keeps the timeline its splitter gives.
#include "graph_support.h"

#include <gst/app/gstappsink.h>

using namespace graphtest;

namespace {

constexpr TMediaTime kFrame = 400'000;  // 25 fps

struct OriginCase {
    const char* name;
    TestMedia::Preset preset;
    const char* splitter;
    int frames;
};

void PrintTo(const OriginCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty splitter: the automatic source.
const OriginCase kShifted[] = {
    {"Mpeg2Ts", TestMedia::Preset::Mpeg2Ts, "tsdemux", 50},
    {"Mpeg2Ps", TestMedia::Preset::Mpeg2Ps, "mpegpsdemux", 50},
    {"Mpeg2TsAutomaticSource", TestMedia::Preset::Mpeg2Ts, "", 50},
    {"Mpeg2PsAutomaticSource", TestMedia::Preset::Mpeg2Ps, "", 50},
};

// An appsink taking raw audio, keeping its last sample.
TFilterPtr MakeAudioSink()
{
    GstElement* e = gst_element_factory_make("appsink", nullptr);
    GstCaps* caps = gst_caps_from_string("audio/x-raw");
    g_object_set(e, "caps", caps, "sync", FALSE, "max-buffers", 4u, "drop", TRUE, "wait-on-eos", FALSE,
                 "enable-last-sample", TRUE, nullptr);
    gst_caps_unref(caps);
    return TPipelinePlatform::Instance().FilterForElement(e);
}

// Stream time of the last sample an appsink took (-1 when none).
int64_t LastSampleStreamTimeNs(const TFilterPtr& sink)
{
    GstSample* sample = nullptr;
    g_object_get(TPipelinePlatform::ElementOf(sink), "last-sample", &sample, nullptr);
    if (!sample)
        return -1;
    int64_t t = -1;
    const GstSegment* segment = gst_sample_get_segment(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (segment && buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 st = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(st))
            t = int64_t(st);
    }
    gst_sample_unref(sample);
    return t;
}

class GraphChain {
public:
    // Source, splitter and video renderer; with `audio`, an audio renderer too.
    bool Open(TestMedia::Preset preset, const char* splitter, bool audio)
    {
        const QString file = TestMedia::Path(preset);
        if (file.isEmpty()) {
            ADD_FAILURE() << TestMedia::LastError().toStdString();
            return false;
        }
        return OpenFile(file, splitter, audio);
    }
    bool OpenFile(const QString& file, const char* splitter, bool audio)
    {
        graph = TPipelinePlatform::Instance().CreateGraph();
        SourceChain c;
        if (*splitter) {
            c = OpenWithSplitter(*graph, file, QString::fromLatin1(splitter));
            if (!c.Splitter)
                return false;
            if (!graph->ConnectDirect(IFilterGraph::PinAt(c.Source, 0), IFilterGraph::PinAt(c.Splitter, 0))) {
                ADD_FAILURE() << graph->LastError().toStdString();
                return false;
            }
        } else {
            // The automatic source: its own splitter and parsers inside.
            c.Source = c.Splitter = graph->Platform().CreateFilter(QStringLiteral("frameliftautosource"));
            if (!c.Source || !graph->LoadFile(c.Source, file)
                || graph->AddFilter(c.Source, QStringLiteral("LAV Splitter Source")) != TAddFilterResult::Ok) {
                ADD_FAILURE() << graph->LastError().toStdString();
                return false;
            }
        }
        if (withVideo) {
            videoSink = MakeVideoSink(false);
            EXPECT_EQ(graph->AddFilter(videoSink, QStringLiteral("Renderer")), TAddFilterResult::Ok);
            const TPinPtr video = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Video, true, 0);
            if (!graph->Connect(video, IFilterGraph::PinAt(videoSink, 0))) {
                ADD_FAILURE() << graph->LastError().toStdString();
                return false;
            }
        }
        if (audio) {
            audioSink = MakeAudioSink();
            EXPECT_EQ(graph->AddFilter(audioSink, QStringLiteral("Sound")), TAddFilterResult::Ok);
            const TPinPtr pin = graph->FindPin(c.Splitter, TPinDirection::Output, {}, MEDIATYPE_Audio, true, 0);
            if (!graph->Connect(pin, IFilterGraph::PinAt(audioSink, 0))) {
                ADD_FAILURE() << graph->LastError().toStdString();
                return false;
            }
        }
        return true;
    }
    ~GraphChain()
    {
        if (graph)
            graph->Stop();
    }

    TMediaTime Position()
    {
        TMediaTime p = -1;
        EXPECT_TRUE(graph->GetPosition(p)) << graph->LastError().toStdString();
        return p;
    }
    TMediaTime Duration()
    {
        TMediaTime d = -1;
        EXPECT_TRUE(graph->GetDuration(d)) << graph->LastError().toStdString();
        return d;
    }
    bool SeekAndSettle(TMediaTime t)
    {
        if (!graph->SetPosition(t, SeekAccurate))
            return false;
        return Settle(*graph).State == TGraphState::Paused;
    }
    int ShownFrame() { return ReadFrameMark(LastFrame(videoSink)); }

    bool withVideo = true;
    std::unique_ptr<IFilterGraph> graph;
    TFilterPtr videoSink;
    TFilterPtr audioSink;
};

class ZeroBasedTimeline : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ZeroBasedTimeline, ASeekToTShowsTheFrameAtTAndReportsT)
{
    const OriginCase& c = GetParam();
    GraphChain g;
    ASSERT_TRUE(g.Open(c.preset, c.splitter, false));
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    EXPECT_EQ(g.ShownFrame(), 0);
    EXPECT_EQ(g.Position(), 0);

    // Before and after the file's first time stamp, on and between key frames
    // (every 12 frames), past the splitter's own length estimate, the last
    // frame, back to the start, and twice the same place.
    const int targets[] = {c.frames / 2, 1, 13, 24, 46, c.frames - 1, 0, 18, 19, 19, 37};
    for (const int target : targets) {
        SCOPED_TRACE(::testing::Message() << c.name << " frame " << target);
        ASSERT_TRUE(g.SeekAndSettle(target * kFrame)) << g.graph->LastError().toStdString();
        EXPECT_EQ(g.ShownFrame(), target);
        EXPECT_NEAR(double(g.Position()), double(target * kFrame), double(kFrame) / 2);
    }
}

TEST_P(ZeroBasedTimeline, TheLengthIsCountedFromTheFirstFrameStoppedAndPaused)
{
    const OriginCase& c = GetParam();
    GraphChain g;
    ASSERT_TRUE(g.Open(c.preset, c.splitter, false));
    // Known before the graph runs (the navigation reads it then) ...
    EXPECT_EQ(g.Duration(), c.frames * kFrame);
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    // ... and while it runs.
    EXPECT_EQ(g.Duration(), c.frames * kFrame);
    // A stop and a new start keep the same timeline.
    ASSERT_TRUE(g.SeekAndSettle(30 * kFrame));
    ASSERT_TRUE(g.graph->Stop());
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    EXPECT_EQ(g.ShownFrame(), 30);
    EXPECT_NEAR(double(g.Position()), double(30 * kFrame), double(kFrame) / 2);
    EXPECT_EQ(g.Duration(), c.frames * kFrame);
}

TEST_P(ZeroBasedTimeline, TheAudioOfTheFileIsMovedByTheSameOrigin)
{
    const OriginCase& c = GetParam();
    GraphChain g;
    ASSERT_TRUE(g.Open(c.preset, c.splitter, true));
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused) << g.graph->LastError().toStdString();
    for (const int target : {20, 5, 40}) {
        SCOPED_TRACE(::testing::Message() << c.name << " frame " << target);
        ASSERT_TRUE(g.SeekAndSettle(target * kFrame));
        EXPECT_EQ(g.ShownFrame(), target);
        // The first sound after the seek is at the same stream time as the
        // picture, within one audio frame (MP2: 24 ms).
        const int64_t audioNs = LastSampleStreamTimeNs(g.audioSink);
        ASSERT_GE(audioNs, 0);
        EXPECT_NEAR(double(audioNs), double(target * kFrame * 100), 30e6);
    }
}

TEST_P(ZeroBasedTimeline, PlayingOnFromASeekReachesTheLastFrameAndCompletes)
{
    const OriginCase& c = GetParam();
    GraphChain g;
    ASSERT_TRUE(g.Open(c.preset, c.splitter, true));
    int completed = 0;
    g.graph->OnCompleted = [&] { ++completed; };
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    ASSERT_TRUE(g.SeekAndSettle(40 * kFrame));
    ASSERT_TRUE(g.graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completed > 0; }, kEventWaitMs)) << "no end of stream";
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(g.ShownFrame(), c.frames - 1);
}

TEST_P(ZeroBasedTimeline, SoundAloneIsMovedByTheOriginAndPlaysToTheEnd)
{
    const OriginCase& c = GetParam();
    GraphChain g;
    g.withVideo = false;
    ASSERT_TRUE(g.Open(c.preset, c.splitter, true));
    int completed = 0;
    g.graph->OnCompleted = [&] { ++completed; };
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    ASSERT_TRUE(g.SeekAndSettle(30 * kFrame));
    EXPECT_NEAR(double(LastSampleStreamTimeNs(g.audioSink)), double(30 * kFrame * 100), 30e6);
    ASSERT_TRUE(g.graph->Run());
    ASSERT_TRUE(WaitUntil([&] { return completed > 0; }, kEventWaitMs)) << "no end of stream";
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completed, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZeroBasedTimeline, ::testing::ValuesIn(kShifted),
                         [](const auto& info) { return std::string(info.param.name); });

// Longer files: the length is measured from their last seconds, and seeks
// far from the start land as near it.
TEST(ZeroBasedTimelineLong, TheLengthAndSeeksFarFromTheStart)
{
    for (const OriginCase& c : kShifted) {
        SCOPED_TRACE(c.name);
        TestMedia::VideoRecipe recipe = TestMedia::Recipe(c.preset);
        recipe.frames = 500;
        const QString file = TestMedia::Video(recipe);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        GraphChain g;
        ASSERT_TRUE(g.OpenFile(file, c.splitter, false));
        EXPECT_EQ(g.Duration(), recipe.frames * kFrame);
        ASSERT_TRUE(g.graph->Pause());
        ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
        for (const int target : {498, 250, 499, 377, 12}) {
            SCOPED_TRACE(::testing::Message() << "frame " << target);
            ASSERT_TRUE(g.SeekAndSettle(target * kFrame));
            EXPECT_EQ(g.ShownFrame(), target);
            EXPECT_NEAR(double(g.Position()), double(target * kFrame), double(kFrame) / 2);
        }
    }
}

// The duration a plain pipeline reports for `file` with `splitter`.
int64_t PlainDurationNs(const QString& file, const char* splitter)
{
    const QString line = QStringLiteral("filesrc location=\"%1\" ! %2 name=d d. ! fakesink sync=false")
                             .arg(file, QString::fromLatin1(splitter));
    GError* error = nullptr;
    GstElement* p = gst_parse_launch(line.toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    if (!p)
        return -1;
    gst_element_set_state(p, GST_STATE_PAUSED);
    gst_element_get_state(p, nullptr, nullptr, 5 * GST_SECOND);
    gint64 d = -1;
    if (!gst_element_query_duration(p, GST_FORMAT_TIME, &d))
        d = -1;
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return d;
}

TEST(ZeroBasedTimelineUnchanged, AnMp4StartingAtZeroKeepsItsSplittersTimeline)
{
    GraphChain g;
    ASSERT_TRUE(g.Open(TestMedia::Preset::H264Mp4, "qtdemux", true));
    const int64_t plain = PlainDurationNs(TestMedia::Path(TestMedia::Preset::H264Mp4), "qtdemux");
    ASSERT_GT(plain, 0);
    EXPECT_EQ(g.Duration(), plain / 100);
    ASSERT_TRUE(g.graph->Pause());
    ASSERT_EQ(Settle(*g.graph).State, TGraphState::Paused);
    EXPECT_EQ(g.Duration(), plain / 100);
    EXPECT_EQ(g.ShownFrame(), 0);
    EXPECT_EQ(g.Position(), 0);
    for (const int target : {99, 37, 100, 3}) {
        SCOPED_TRACE(::testing::Message() << "frame " << target);
        ASSERT_TRUE(g.SeekAndSettle(target * kFrame));
        EXPECT_EQ(g.ShownFrame(), target);
        EXPECT_NEAR(double(g.Position()), double(target * kFrame), double(kFrame) / 2);
        EXPECT_NEAR(double(LastSampleStreamTimeNs(g.audioSink)), double(target * kFrame * 100), 30e6);
    }
}

}  // namespace
