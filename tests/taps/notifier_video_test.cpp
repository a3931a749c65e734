// Video stream notifier: the DV record forwarded with each shown frame, the
// rings, the frame-duration and date-code messages, input types, MPEG-2 and
// interleaved DV analysis, the DSF normalisation in place.
#include "notifier_support.h"

#include "dv_frames.h"
#include "messaging/BVMessages.h"
#include "support/EventLoop.h"
#include "support/TestMedia.h"
#include "taps/DVCodeNotifier.h"
#include "taps/FramesNotifier.h"
#include "taps/TapRing.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <memory>

using namespace taptest;

namespace {

// Caps of an elementary PAL DV video stream (not a system stream) at 25 frames per second. The
// appsrc chains push CodedPalFrame() samples under these caps, and the DV code notifier test uses
// them too.
const char* const kPalCaps =
    "video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, framerate=(fraction)25/1, "
    "pixel-aspect-ratio=(fraction)16/15";

// ---------------------------------------------------------------------------
// The record of each shown frame is that frame's own.

struct RecordCase {
    const char* decoder;
    // Either empty or a queue description that already ends in "!". It is substituted as %2,
    // directly before the decoder.
    const char* middle;  // between the notifier and the decoder
};

// Parameterised over the four decoder and queue combinations listed in the instantiation below.
class DVRecordTest : public ::testing::TestWithParam<RecordCase> {};

// Plays the 90-frame coded file to the end, then seeks back to frame 25 and plays again. Every
// frame record the video notifier forwarded must match the frame the frames notifier later reports
// as shown, in arrival order.
TEST_P(DVRecordTest, EachShownFrameGetsItsOwnRecordAndFormat)
{
    const RecordCase c = GetParam();
    // The video notifier sits before the decoder and the frames notifier after it. A queue in
    // `middle` therefore separates the point where records are taken from the point where frames
    // are shown.
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! dvdemux ! framelift-videonotifier name=vn ! %2 %3 ! "
                               "videoconvert ! framelift-framesnotifier name=fn ! framelift-videosink name=sink")
                    .arg(CodedDVFile(90), QString::fromLatin1(c.middle), QString::fromLatin1(c.decoder)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    auto* fn = TFramesNotifier::FromElement(p.Get("fn"));
    // Without clock sync the sink renders frames as fast as they arrive, so the 155 frames take no
    // real playback time.
    TVideoSink::FromElement(p.Get("sink"))->SetSync(false);
    // The frames notifier reads its frame and video records from vn and reports positions. The
    // frame duration set here lets the position text be turned back into a frame index below.
    fn->SetFrameDuration(kPalFrame);
    fn->SetFrameDataSource(vn);
    fn->SetVideoDataSource(vn);
    fn->SetNotifyPosition(true);

    // One manager for everything, so the order of arrival is the order of sending.
    TTapRecorder manager;
    vn->ResetState();
    vn->SetDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    vn->SetGraphManWindow(manager.MessagePort());
    vn->SetKeepFrameData(true);
    vn->SetVideoManWindow(manager.MessagePort());
    vn->SetNotifyVideoData(true);
    fn->SetNavManWindow(manager.MessagePort());

    // Frame i's record carries time code and recording time of i; the shown
    // frame's index is its position. Each 9248 is sent after the 9226 and
    // 9219 posted for the same frame.
    std::vector<int> recordIndex, dateIndex, shownIndex;
    std::vector<QString> dateTexts;
    // Runs on the user-interface thread while SetState and WaitEos pump events, so the vectors
    // need no lock. Records and positions are appended in arrival order and compared index by
    // index afterwards.
    manager.OnMessage = [&](const TReceived& r) {
        if (r.Msg == BVM_FrameData) {
            recordIndex.push_back(CodedIndex(r.Frame.TimeCode));
            dateIndex.push_back(CodedIndexOfRecDate(r.Frame.RecDate));
            dateTexts.push_back(r.Frame.DateText);
        } else if (r.Msg == BVM_NavPosition) {
            // The position text is parsed back to 100-ns units and divided by kPalFrame. For
            // example, a text that parses to 10,000,000 gives 10,000,000 / 400,000 = frame 25.
            shownIndex.push_back(int(ParseFrameTime(r.Text, kPalFrame) / kPalFrame));
        }
    };

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED));
    // 25 * kPalFrame = 10,000,000 units, one second in. The second pass therefore shows frames 25
    // to 89.
    ASSERT_TRUE(p.Seek(25 * kPalFrame)) << p.Error().toStdString();
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING));
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();

    ASSERT_EQ(recordIndex.size(), shownIndex.size());
    // 90 frames from the first pass plus 90 − 25 = 65 from the second.
    ASSERT_EQ(shownIndex.size(), 90u + 65u);
    for (std::size_t i = 0; i < shownIndex.size(); ++i) {
        ASSERT_EQ(recordIndex[i], shownIndex[i]) << "frame " << i;
        ASSERT_EQ(dateIndex[i], shownIndex[i]) << "frame " << i;
    }
    // Index 90 is the first frame shown after the seek.
    EXPECT_EQ(shownIndex[90], 25);
    EXPECT_EQ(dateTexts[0], QStringLiteral("2015-06-14 10:00:00"));
    // Frame 89 is recorded 89 seconds after 10:00:00, which is 10:01:29.
    EXPECT_EQ(dateTexts[89], QStringLiteral("2015-06-14 10:01:29"));

    // The format reached the video manager once (the seek changed nothing), as a pair.
    const auto formats = manager.Of(BVM_FrameFormat);
    // The two BVM_FrameFormat messages form the single pair. Had the seek sent the format again,
    // there would be four.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].Video.CodecText, QStringLiteral("DV Type 2 Pal (4x3)"));
    EXPECT_EQ(formats[0].Video.FrameRate, 25.0);
}

// Both DV decoders run directly and behind a 30-buffer queue. The queue's byte and time limits are
// off, so only the buffer count bounds how far ahead the notifier runs.
INSTANTIATE_TEST_SUITE_P(Decoders, DVRecordTest,
                         ::testing::Values(RecordCase{"avdec_dvvideo", ""},
                                           // The notifier runs up to 30 frames ahead of the frame notifier.
                                           RecordCase{"avdec_dvvideo",
                                                      "queue max-size-buffers=30 max-size-bytes=0 max-size-time=0 !"},
                                           RecordCase{"dvdec", ""},
                                           RecordCase{"dvdec", "queue max-size-buffers=30 max-size-bytes=0 "
                                                               "max-size-time=0 !"}));

// ---------------------------------------------------------------------------
// Rings, driven sample by sample.

class AppSrcChain {
public:
    // The sink pad's buffer counter is installed before the pipeline starts, so no buffer goes
    // uncounted. The state change is not waited for.
    explicit AppSrcChain(const char* caps)
        : pipeline(QStringLiteral("appsrc name=src format=time caps=\"%1\" ! framelift-videonotifier name=vn ! "
                                  "fakesink name=sink sync=false")
                       .arg(QString::fromLatin1(caps)))
    {
        vn = TVideoNotifier::FromElement(pipeline.Get("vn"));
        src = GST_APP_SRC(pipeline.Get("src"));
        reachedSink = CountBuffers(pipeline.Pad("sink", "sink"));
        gst_element_set_state(pipeline.Pipeline(), GST_STATE_PLAYING);
    }
    void Push(const std::vector<std::uint8_t>& data, int index)
    {
        // Each push copies the bytes, so the same frame vector can be pushed any number of times.
        GstBuffer* b = gst_buffer_new_memdup(data.data(), data.size());
        // Timestamps are 40 ms apart, one PAL frame; sample 3 has PTS 120 ms.
        GST_BUFFER_PTS(b) = GstClockTime(index) * 40 * GST_MSECOND;
        GST_BUFFER_DURATION(b) = 40 * GST_MSECOND;
        PushBuffer(GST_ELEMENT(src), b);
    }
    // Pushes, waits until the sample has gone through the notifier (it
    // reached the sink) and lets what the notifier posted be handled.
    void PushAndWait(const std::vector<std::uint8_t>& data, int index)
    {
        // Reading the count before pushing means the wait ends only when this sample has reached
        // the sink, not an earlier one.
        const int before = reachedSink->load();
        Push(data, index);
        ASSERT_TRUE(WaitUntil([&] { return reachedSink->load() > before; }, kEventWaitMs)) << "sample " << index;
        // Handles, on this thread, the messages the notifier posted while the sample passed. The
        // recorders' counts are then up to date when the caller checks them.
        ASSERT_TRUE(RunPostedEvents());
    }
    void End()
    {
        // Ends the stream and waits for EOS, so every pushed sample has been processed before the
        // caller's final checks.
        gst_app_src_end_of_stream(src);
        EXPECT_TRUE(pipeline.WaitEos()) << pipeline.Error().toStdString();
    }
    // Declared first; the constructor body fills the members below from it.
    TPipeline pipeline;
    TVideoNotifier* vn = nullptr;
    GstAppSrc* src = nullptr;
    std::shared_ptr<std::atomic<int>> reachedSink;
};

// Turning on date-code notification sends one record and moves the date-code ring to 1 before any
// sample. Then 49 identical samples each take the next frame slot, and the 49th wraps back to slot
// 1.
TEST(VideoNotifierRings, FortyNinthSampleReusesSlotOneAndEachSampleTakesOneSlot)
{
    const auto frame = CodedPalFrame();
    ASSERT_FALSE(frame.empty());
    AppSrcChain chain(kPalCaps);
    TTapRecorder videoMan;
    chain.vn->SetDateCodeWindow(videoMan.MessagePort());
    chain.vn->SetKeepFrameData(true);
    chain.vn->SetNotifyDateCode(true);  // sends one record at once
    ASSERT_EQ(videoMan.Count(BVM_DVDatecode), 1);
    ASSERT_EQ(chain.vn->DateCodeRingIndex(), 1);

    for (int i = 0; i < 49; ++i) {
        chain.PushAndWait(frame, i);
        // Slots are numbered from 1. Sample 0 goes to slot 1, sample 1 to slot 2, and the
        // numbering wraps every kTapRingSize samples.
        const int expected = i % kTapRingSize + 1;
        ASSERT_EQ(chain.vn->FrameRingIndex(), expected) << "sample " << i;
        ASSERT_EQ(chain.vn->CurrentFrame().FrameNumber, i);
        ASSERT_EQ(chain.vn->FrameSlotCopy(expected).FrameNumber, i) << "the slot holds its own sample's number";
    }
    EXPECT_EQ(chain.vn->FrameRingIndex(), 1);
    EXPECT_EQ(chain.vn->VideoRingIndex(), 0) << "video data not asked for";
    // The only new segment started before sample 0, whose frame slot was 1.
    EXPECT_EQ(chain.vn->SegmentFrameSlot(), 1);
    // The ring took one step for the record sent by SetNotifyDateCode and one for each of the 49
    // samples, counted modulo the ring size.
    EXPECT_EQ(chain.vn->DateCodeRingIndex(), (1 + 49) % kTapRingSize);
    const auto dates = videoMan.Of(BVM_DVDatecode);
    ASSERT_EQ(dates.size(), 50u);
    // Every pushed sample is frame 0 of the coded file, so the last record carries its time code.
    EXPECT_EQ(dates.back().Date.TimeCodeText, QStringLiteral("0:00:00:00"));
    EXPECT_EQ(dates.back().Date.DateValid, 1);
    chain.End();
}

TEST(VideoNotifierRings, SegmentSlotsAreTheSlotsOfTheFirstSampleAfterANewSegment)
{
    const QString file = CodedDVFile(60);
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! dvdemux name=d d.video ! framelift-videonotifier name=vn ! "
                               "fakesink name=sink sync=false")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    // Only video data is asked for during the preroll. By the time of the seek the video ring has
    // moved on while the frame ring has not, so the two indexes differ afterwards.
    vn->SetNotifyVideoData(true);

    struct Seen {
        int frameIndex, videoIndex, frameSegment, videoSegment, timeCode;
    };
    const auto records = std::make_shared<TRecords<Seen>>();
    // The probe sits on the fakesink's pad and runs on the streaming thread. Each record therefore
    // shows the notifier's ring state after it handled that buffer.
    OnBuffer(p.Pad("sink", "sink"), [records, vn](GstBuffer*) {
        records->Add({vn->FrameRingIndex(), vn->VideoRingIndex(), vn->SegmentFrameSlot(), vn->SegmentVideoSlot(),
                      CodedIndex(vn->CurrentFrame().TimeCode)});
    });
    ASSERT_TRUE(p.SetState(GST_STATE_PAUSED)) << p.Error().toStdString();
    // Lets the messages posted during preroll be handled before frame data is switched on.
    ASSERT_TRUE(RunPostedEvents());
    vn->SetKeepFrameData(true);  // from now on both rings, each at its own index
    // A flushing seek to frame 30 starts a new segment; the first buffer after it carries time
    // code 30.
    ASSERT_TRUE(p.Seek(30 * kPalFrame)) << p.Error().toStdString();
    // Records from the preroll and from after the seek come out together; the search below picks
    // the post-seek one.
    const std::vector<Seen> seen = records->Take();
    ASSERT_GE(seen.size(), 2u);
    // The first sample after the seek.
    const Seen* first = nullptr;
    for (const Seen& s : seen)
        if (s.timeCode == 30 && !first)
            first = &s;
    // On failure, prints every record as timeCode/frameIndex.
    ASSERT_NE(first, nullptr) << [&] {
        std::string t;
        for (const Seen& s : seen)
            t += std::to_string(s.timeCode) + "/" + std::to_string(s.frameIndex) + " ";
        return t;
    }();
    // Frame data was switched on just before the seek, so this sample takes the frame ring's first
    // slot, 1.
    EXPECT_EQ(first->frameIndex, 1);
    EXPECT_NE(first->videoIndex, first->frameIndex);
    // Each segment slot is the slot that this first sample took in the matching ring.
    EXPECT_EQ(first->frameSegment, first->frameIndex);
    EXPECT_EQ(first->videoSegment, first->videoIndex);
    EXPECT_EQ(vn->SegmentFrameSlot(), 1);
}

TEST(VideoNotifierMessages, FrameDurationIsPostedOnlyWhenItChanges)
{
    const auto pal = CodedPalFrame();
    const auto ntsc = NtscFrame();
    ASSERT_FALSE(pal.empty());
    ASSERT_FALSE(ntsc.empty());
    TTapRecorder nav;
    AppSrcChain chain(kPalCaps);
    // Frame durations go to nav; video data is switched on too.
    chain.vn->SetNotifyFrameDuration(nav.MessagePort());
    chain.vn->SetNotifyVideoData(true);
    chain.PushAndWait(pal, 0);
    chain.PushAndWait(pal, 1);
    auto durations = nav.Of(BVM_FrameDuration);
    ASSERT_EQ(durations.size(), 1u);
    // 25 frames per second gives 10,000,000 / 25 = 400,000 units of 100 ns, which is kPalFrame.
    // The second PAL sample, with the same duration, adds no message.
    EXPECT_EQ(durations[0].WParam, 400000);
    EXPECT_EQ(chain.vn->LastFrameDuration(), 400000);

    // Another format with the same frame duration: nothing.
    GstCaps* wide = gst_caps_from_string(
        "video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, framerate=(fraction)25/1, "
        "pixel-aspect-ratio=(fraction)64/45");
    // The new caps reach the notifier ahead of the next pushed buffer. Only the pixel aspect ratio
    // differs from kPalCaps.
    gst_app_src_set_caps(chain.src, wide);
    gst_caps_unref(wide);
    chain.PushAndWait(pal, 2);
    EXPECT_EQ(nav.Count(BVM_FrameDuration), 1);

    // 29.97 frames per second: one message with 333667.
    GstCaps* ntscCaps = gst_caps_from_string(
        "video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)480, "
        "framerate=(fraction)30000/1001");
    gst_app_src_set_caps(chain.src, ntscCaps);
    gst_caps_unref(ntscCaps);
    chain.PushAndWait(ntsc, 3);
    // A second NTSC sample checks that an unchanged duration is not posted again.
    chain.PushAndWait(ntsc, 4);
    durations = nav.Of(BVM_FrameDuration);
    ASSERT_EQ(durations.size(), 2u);
    // 10,000,000 × 1001 / 30000 = 333,666.67, which arrives as 333667.
    EXPECT_EQ(durations[1].WParam, 333667);

    // Switched off: no more messages.
    chain.vn->StopNotifyFrameDuration();
    // Back to PAL, whose 400,000 differs from the last NTSC duration. A message would therefore be
    // posted if notification were still on.
    gst_app_src_set_caps(chain.src, wide = gst_caps_from_string(kPalCaps));
    gst_caps_unref(wide);
    chain.PushAndWait(pal, 5);
    EXPECT_EQ(nav.Count(BVM_FrameDuration), 2);
    chain.End();
}

// With date-code notification set off, one record describing the current frame is still sent at
// once. After that, no record is sent per sample.
TEST(VideoNotifierMessages, SettingTheDateCodeNotificationSendsOneRecordEvenWhenOff)
{
    const auto frame = CodedPalFrame();
    AppSrcChain chain(kPalCaps);
    chain.vn->SetKeepFrameData(true);
    chain.PushAndWait(frame, 0);
    TTapRecorder videoMan;
    // The window is attached only after sample 0 has passed, so the single record must come from
    // SetNotifyDateCode and not from that sample.
    chain.vn->SetDateCodeWindow(videoMan.MessagePort());
    chain.vn->SetNotifyDateCode(false);
    const auto dates = videoMan.Of(BVM_DVDatecode);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].Date.TimeCodeValid, 1);
    EXPECT_EQ(dates[0].Date.TimeCodeText, QStringLiteral("0:00:00:00"));
    // The record's date is the current frame's own recording date.
    EXPECT_EQ(dates[0].Date.RecDate, chain.vn->CurrentFrame().RecDate);
    chain.PushAndWait(frame, 1);
    EXPECT_EQ(videoMan.Count(BVM_DVDatecode), 1) << "off: no record per sample";
    chain.End();
}

TEST(VideoNotifierTypes, AnyTypeBeforeTheFirstConnectionThenOnlyThatOne)
{
    // A standalone element outside any pipeline: with no connection yet, its sink pad accepts both
    // MPEG-2 and DV caps.
    GstElement* element = TVideoNotifier::CreateElement("vn");
    // ref_sink takes over the floating reference, so the single unref below frees the element.
    gst_object_ref_sink(element);
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    GstCaps* mpeg2 = gst_caps_from_string("video/mpeg, mpegversion=(int)2, systemstream=(boolean)false, "
                                          "width=(int)352, height=(int)288, framerate=(fraction)25/1");
    GstCaps* dv = gst_caps_from_string(kPalCaps);
    EXPECT_TRUE(gst_pad_query_accept_caps(sink, mpeg2));
    EXPECT_TRUE(gst_pad_query_accept_caps(sink, dv));
    EXPECT_FALSE(TVideoNotifier::FromElement(element)->ConnectionTypes().IsSet());
    gst_object_unref(sink);
    gst_object_unref(element);

    // Connected to a DV stream, the notifier refuses MPEG-2.
    AppSrcChain chain(kPalCaps);
    chain.vn->SetKeepFrameData(true);
    // After one DV sample has passed, the connection type is fixed to the DV subtype, and the same
    // pad then refuses MPEG-2 caps.
    chain.PushAndWait(CodedPalFrame(), 0);
    const TTapConnectionTypes types = chain.vn->ConnectionTypes();
    EXPECT_EQ(types.Sub(), MEDIASUBTYPE_dvsd);
    GstPad* pad = chain.pipeline.Pad("vn", "sink");
    EXPECT_FALSE(gst_pad_query_accept_caps(pad, mpeg2));
    EXPECT_TRUE(gst_pad_query_accept_caps(pad, dv));
    gst_caps_unref(mpeg2);
    gst_caps_unref(dv);
    chain.End();
}

// ---------------------------------------------------------------------------
// Analyses

struct Mpeg2Case {
    TestMedia::Preset preset;
    const char* demux;
    const char* codecText;
    // The expected TVideoData AspectKind: 0 for the 4x3 file and 1 for the 16x9 file in the cases
    // below.
    int aspectKind;
};

class Mpeg2AnalysisTest : public ::testing::TestWithParam<Mpeg2Case> {};

// Each file plays to the end through mpegvideoparse. The notifier's video data must show size,
// rate and aspect from the sequence headers, and the stream counts as temporally compressed.
TEST_P(Mpeg2AnalysisTest, SequenceHeadersGiveSizeRateAndAspect)
{
    const Mpeg2Case c = GetParam();
    const QString file = TestMedia::Path(c.preset);
    // An empty path means the media could not be provided; LastError gives the reason.
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! %2 ! mpegvideoparse ! framelift-videonotifier name=vn ! "
                               "fakesink sync=false")
                    .arg(file, QString::fromLatin1(c.demux)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    vn->SetNotifyVideoData(true);
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    const TVideoData v = vn->CurrentVideo();
    EXPECT_EQ(v.Width, 352);
    EXPECT_EQ(v.Height, 288);
    EXPECT_EQ(v.FrameRate, 25.0);
    EXPECT_EQ(v.AspectKind, c.aspectKind);
    EXPECT_EQ(v.CodecText, QString::fromLatin1(c.codecText));
    EXPECT_TRUE(vn->TemporalCompression());
}

INSTANTIATE_TEST_SUITE_P(Files, Mpeg2AnalysisTest,
                         ::testing::Values(Mpeg2Case{TestMedia::Preset::Mpeg2Ps, "mpegpsdemux", "MPEG2 (4x3)", 0},
                                           Mpeg2Case{TestMedia::Preset::Mpeg2Ts, "tsdemux", "MPEG2 (16x9)", 1}));

TEST(VideoNotifierAnalysis, InterleavedDVDescribesVideoAndAudio)
{
    // blocksize=144000 makes each buffer one PAL DV frame of the raw file. The caps filter labels
    // it a system stream, so the notifier itself analyses the interleaved video and audio.
    TPipeline p(QStringLiteral("filesrc location=\"%1\" blocksize=144000 ! video/x-dv, systemstream=(boolean)true ! "
                               "framelift-videonotifier name=vn ! fakesink sync=false")
                    .arg(CodedDVFile(60)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    vn->SetKeepFrameData(true);
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    const TVideoData v = vn->CurrentVideo();
    const TframeData f = vn->CurrentFrame();
    EXPECT_EQ(v.Width, 720);
    EXPECT_EQ(v.Height, 576);
    EXPECT_EQ(v.CodecText, QStringLiteral("DV type1 Pal  (4x3) "));
    EXPECT_EQ(f.AudioText, QStringLiteral("DV 48000Hz 16bits st\u00e9r\u00e9o"));
    EXPECT_EQ(f.Analysed, 1);
    EXPECT_EQ(f.DVSystem, DVSystem625);
    // After EOS the current frame is the last of the 60, index 59, both by its time code and by
    // its frame counter.
    EXPECT_EQ(CodedIndex(f.TimeCode), 59);
    EXPECT_EQ(f.FrameNumber, 59);
    // The earliest recording date seen: that of frame 0.
    EXPECT_EQ(CodedIndexOfRecDate(f.FirstRecDate), 0);
    // Unlike the MPEG-2 files, DV carries no temporal compression.
    EXPECT_FALSE(vn->TemporalCompression());
}

TEST(VideoNotifierAnalysis, DisagreeingDSFBytesAreNormalisedWithoutTouchingASharedSample)
{
    auto frame = CodedPalFrame();
    ASSERT_FALSE(frame.empty());
    // Sequences 0 to 3 get a different DSF byte while sequences 4 to 9 keep the file's value, so
    // six of the ten still agree.
    for (int k = 0; k < 4; ++k)
        dvtest::SetDSF(frame, k, 0x3F);  // 6 of 10 vote 625/50

    AppSrcChain chain(kPalCaps);
    chain.vn->SetKeepFrameData(true);
    struct Out {
        std::vector<std::uint8_t> Dsf;
        GstBuffer* Buffer;
    };
    const auto records = std::make_shared<TRecords<Out>>();
    // Reads the DSF byte at offset 3 of each of the buffer's 12 DIF sequences, and keeps the
    // buffer's address so it can be compared with the input.
    OnBuffer(chain.pipeline.Pad("sink", "sink"), [records](GstBuffer* b) {
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
        std::vector<std::uint8_t> dsf;
        for (int k = 0; k < 12; ++k)
            dsf.push_back(map.data[k * DVSequenceSize + 3]);
        gst_buffer_unmap(b, &map);
        records->Add({dsf, b});
    });

    // Kept elsewhere too: the notifier must work on its own copy.
    GstBuffer* shared = gst_buffer_new_memdup(frame.data(), frame.size());
    GST_BUFFER_PTS(shared) = 0;
    // The extra reference keeps the buffer alive after the push and leaves it shared. The notifier
    // cannot alter it in place, and the test can map it afterwards.
    gst_buffer_ref(shared);
    const int before = chain.reachedSink->load();
    PushBuffer(GST_ELEMENT(chain.src), shared);
    ASSERT_TRUE(WaitUntil([&] { return chain.reachedSink->load() > before; }, kEventWaitMs));
    chain.End();

    const std::vector<Out> out = records->Take();
    ASSERT_EQ(out.size(), 1u);
    // All ten analysed sequences carry the same byte in the output; sequence 10 is checked against
    // the input instead.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(out[0].Dsf[k], 0xBF) << "sequence " << k;
    EXPECT_EQ(out[0].Dsf[10], frame[10 * DVSequenceSize + 3]);
    // A different output buffer shows that the notifier made its own copy before changing bytes.
    EXPECT_NE(out[0].Buffer, shared);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(shared, &map, GST_MAP_READ));
    // Sequence 0 of the shared input still holds the byte set above.
    EXPECT_EQ(map.data[3], 0x3F) << "the shared sample is left as it was";
    gst_buffer_unmap(shared, &map);
    gst_buffer_unref(shared);
    EXPECT_EQ(chain.vn->CurrentFrame().DVSystem, DVSystem625);
}

TEST(DVCodeNotifier, PassesEverySampleAndPausesOnSamplesThatAreNotSyncPoints)
{
    TPipeline p(QStringLiteral("appsrc name=src format=time caps=\"%1\" ! framelift-dvnotifier name=dvn ! "
                               "fakesink name=sink sync=false")
                    .arg(QString::fromLatin1(kPalCaps)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* dvn = TDVCodeNotifier::FromElement(p.Get("dvn"));
    ASSERT_NE(dvn, nullptr);
    const auto passed = CountBuffers(p.Pad("sink", "sink"));
    gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
    auto* src = GST_APP_SRC(p.Get("src"));
    const auto frame = CodedPalFrame();
    // Six samples, with every odd one flagged as a delta unit, so three are not sync points.
    for (int i = 0; i < 6; ++i) {
        GstBuffer* b = gst_buffer_new_memdup(frame.data(), frame.size());
        GST_BUFFER_PTS(b) = GstClockTime(i) * 40 * GST_MSECOND;
        if (i % 2)
            GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
        PushBuffer(GST_ELEMENT(src), b);
    }
    gst_app_src_end_of_stream(src);
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    // Every sample passes through, and the three delta units are counted as non-sync.
    EXPECT_EQ(passed->load(), 6);
    EXPECT_EQ(dvn->NonSyncSamples(), 3u);
    EXPECT_EQ(dvn->ConnectionTypes().Sub(), MEDIASUBTYPE_dvsd);
    // Created without a name, the element gets the default name checked below.
    GstElement* named = TDVCodeNotifier::CreateElement();
    gst_object_ref_sink(named);
    EXPECT_EQ(std::string(GST_OBJECT_NAME(named)), "DV Notifier");
    gst_object_unref(named);
}

}  // namespace
