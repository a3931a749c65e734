// Audio stream notifier: the description of the audio format and the 9220
// record posted to the audio manager.
#include "notifier_support.h"

#include "base/MediaType.h"
#include "messaging/BVMessages.h"
#include "support/EventLoop.h"
#include "support/TestMedia.h"
#include "taps/AudioNotifier.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

using namespace taptest;

namespace {

// Builds an audio media type whose subtype is the FourCC GUID of the tag and whose format block
// holds a WAVEFORMATEX with the given tag, channel count, sample rate, average bytes per second
// and bits per sample. The block is then resized to blockSize, so a value below
// sizeof(WAVEFORMATEX) cuts off the tail of the structure.
TMediaType WaveType(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t bits,
                    std::size_t blockSize = sizeof(WAVEFORMATEX))
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = TGuid::FromFourCC(tag);
    WAVEFORMATEX wfx;
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.nAvgBytesPerSec = bytesPerSecond;
    wfx.wBitsPerSample = bits;
    mt.SetFormat(FORMAT_WaveFormatEx, wfx);
    // Resizing after SetFormat trims or pads the stored block. With blockSize 16, as in the last
    // table row, the trailing size field is gone, and DescribeAudio is expected to refuse the
    // type.
    mt.Format.resize(blockSize);
    return mt;
}

// One table row: the format name preset on the frame, the media type, whether it comes from a DV
// device, the expected text (nullptr when no description is expected) and the expected bit rate.
struct DescribeCase {
    const char* name;
    TMediaType type;
    bool fromDVDevice;
    const char* text;  // nullptr: no description
    // Bits per second, derived from the average bytes per second. For example, 192000 B/s × 8
    // gives 1536000.
    int bitRate;
};

class DescribeAudioTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeAudioTest, Text)
{
    const DescribeCase& c = GetParam();
    TframeData frame;
    // The frame starts with a format name and a sentinel text, so a refused type can be checked to
    // leave the frame untouched.
    frame.AudioFormatName = QString::fromLatin1(c.name);
    frame.AudioText = QStringLiteral("unchanged");
    const bool described = TAudioNotifier::DescribeAudio(c.type, c.fromDVDevice, frame);
    // When the type is refused, the test expects no field to be written: the text keeps its
    // sentinel and the channel count stays 0.
    if (!c.text) {
        EXPECT_FALSE(described);
        EXPECT_EQ(frame.AudioText, QStringLiteral("unchanged"));
        EXPECT_EQ(frame.AudioChannels, 0);
        return;
    }
    // ASSERT rather than EXPECT, so the text and bit-rate checks do not run on a frame that was
    // never described.
    ASSERT_TRUE(described);
    EXPECT_EQ(frame.AudioText, QString::fromUtf8(c.text));
    EXPECT_EQ(frame.AudioBitRate, c.bitRate);
}

// Worked rows. AC3 with six channels has 56000 B/s × 8 = 448000, shown as 448Kb/s. AAC with zero
// bytes per second gets no Kb/s part and a bit rate of 0. A zero sample rate drops the Hz part.
// The expected PCM texts have two spaces after the bits, except the DV 12-bit row, which has one.
INSTANTIATE_TEST_SUITE_P(
    Table, DescribeAudioTest,
    ::testing::Values(
        DescribeCase{"PCM", WaveType(1, 2, 48000, 192000, 16), false, "PCM 48000Hz 16bits  st\u00e9r\u00e9o", 1536000},
        // Compressed: no bits per sample, the bit rate instead.
        DescribeCase{"AC3", WaveType(0x2000, 2, 48000, 192000, 0), false, "AC3 48000Hz 1536Kb/s st\u00e9r\u00e9o",
                     1536000},
        DescribeCase{"AAC", WaveType(0xFF, 2, 44100, 0, 0), false, "AAC 44100Hz st\u00e9r\u00e9o", 0},
        DescribeCase{"AC3", WaveType(0x2000, 6, 48000, 56000, 0), false, "AC3 48000Hz 448Kb/s 6 canaux", 448000},
        DescribeCase{"PCM", WaveType(1, 1, 8000, 16000, 16), false, "PCM 8000Hz 16bits  mono", 128000},
        // A DV device's 32 kHz sound is 12-bit.
        DescribeCase{"PCM", WaveType(1, 2, 32000, 128000, 16), true, "PCM 32000Hz 12bits st\u00e9r\u00e9o", 1024000},
        DescribeCase{"PCM", WaveType(1, 2, 32000, 128000, 16), false, "PCM 32000Hz 16bits  st\u00e9r\u00e9o", 1024000},
        DescribeCase{"PCM", WaveType(1, 2, 0, 0, 16), false, "PCM 16bits  st\u00e9r\u00e9o", 0},
        // A plain 16-byte wave format (no size field): not described.
        DescribeCase{"PCM", WaveType(1, 2, 48000, 192000, 16, 16), false, nullptr, 0}));

// A video type with a non-empty FORMAT_VideoInfo block must still be refused. The frame is never
// read afterwards, because only the return value matters here.
TEST(AudioNotifierDescribe, OnlyWaveFormatTypes)
{
    TMediaType video;
    video.majortype = MEDIATYPE_Video;
    video.formattype = FORMAT_VideoInfo;
    video.Format.resize(88);
    TframeData frame;
    EXPECT_FALSE(TAudioNotifier::DescribeAudio(video, false, frame));
}

// One generated file: the recipe that makes it, the demultiplexer chain placed between filesrc and
// the notifier, and the fields the single posted record must hold.
struct FileCase {
    const char* name;
    TestMedia::AudioRecipe recipe;
    const char* chain;
    const char* formatName;
    int rate;
    int bits;
    int bitRate;       // 0: the splitter does not tell it
    const char* text;  // the description expected
};

// Makes gtest print a parameter as its case name instead of a byte dump of the struct.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// WMA in ASF, as ffmpeg makes it by default (128 kb/s): its splitter tells the
// bit rate.
TestMedia::AudioRecipe WmaRecipe()
{
    // Only the name, container, codec and rate are set; every other field keeps the AudioRecipe
    // defaults.
    TestMedia::AudioRecipe r;
    r.name = QStringLiteral("wma");
    r.container = QStringLiteral("asf");
    r.codec = QStringLiteral("wmav2");
    r.rate = 44100;
    return r;
}

class AudioFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(AudioFileTest, PostsTheRecordOncePerStart)
{
    const FileCase c = GetParam();
    const QString file = TestMedia::Audio(c.recipe);
    // TestMedia returns an empty path when it cannot make the file, and LastError says why.
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    // sync=false lets the sink take buffers as fast as they come, so the whole file plays without
    // waiting on the clock.
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! %2 ! framelift-audionotifier name=an ! fakesink sync=false")
                    .arg(file, QString::fromLatin1(c.chain)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* an = TAudioNotifier::FromElement(p.Get("an"));
    TTapRecorder audioMan;
    // The notifier is reset before it is configured. After that, the window and the notify flag
    // must both be set for Active() to hold before playing starts.
    an->ResetState();
    an->SetAudioManWindow(audioMan.MessagePort());
    an->SetNotifyAudioData(true);
    ASSERT_TRUE(an->Active());

    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    // WaitEos also runs the posted events, so the records the notifier posted are in the recorder
    // by the time they are counted.
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    const auto records = audioMan.Of(BVM_AudioFormat);
    // A single start of a single stream must give exactly one format record.
    ASSERT_EQ(records.size(), 1u);
    const TframeData& r = records[0].Frame;
    EXPECT_EQ(records[0].WParam, 3);
    EXPECT_EQ(r.AudioFormatName, QString::fromLatin1(c.formatName));
    EXPECT_EQ(r.AudioSampleRate, c.rate);
    // All three recipes make stereo files, so the channel count is fixed at 2 rather than stored
    // per case.
    EXPECT_EQ(r.AudioChannels, 2);
    EXPECT_EQ(r.AudioBits, c.bits);
    EXPECT_EQ(r.AudioBitRate, c.bitRate);
    EXPECT_EQ(r.AudioText, QString::fromUtf8(c.text));
    // The date and time-code fields keep their reset values.
    EXPECT_EQ(r.DateText, QStringLiteral("Pas de Datecode"));
    EXPECT_EQ(r.TimeCodeText, QStringLiteral("Pas de Timecode"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioFileTest,
    ::testing::Values(FileCase{"PcmWav", TestMedia::Recipe(TestMedia::AudioPreset::PcmWav), "wavparse", "PCM", 48000, 16,
                               48000 * 2 * 16, "PCM 48000Hz 16bits  st\u00e9r\u00e9o"},
                      FileCase{"AacM4a", TestMedia::Recipe(TestMedia::AudioPreset::AacM4a), "qtdemux", "AAC", 48000, 0, 0,
                               "AAC 48000Hz st\u00e9r\u00e9o"},
                      FileCase{"WmaAsf", WmaRecipe(), "asfdemux", "WMA", 44100, 0, 128000,
                               "WMA 44100Hz 128Kb/s st\u00e9r\u00e9o"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(AudioNotifier, EveryStartPostsOnceAndATypeChangeWhilePlayingPostsAgain)
{
    // The appsrc caps fix the stream at S16LE, 48 kHz, stereo, which gives the text checked in
    // each run.
    TPipeline p(QStringLiteral("appsrc name=src format=time caps=\"audio/x-raw, format=(string)S16LE, "
                               "layout=(string)interleaved, rate=(int)48000, channels=(int)2\" ! "
                               "framelift-audionotifier name=an ! fakesink name=sink sync=false"));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* an = TAudioNotifier::FromElement(p.Get("an"));
    TTapRecorder audioMan;
    an->SetAudioManWindow(audioMan.MessagePort());
    an->SetAudioFormatName(QStringLiteral("PCM"));
    an->SetNotifyAudioData(true);
    auto* src = GST_APP_SRC(p.Get("src"));
    // The probe sits on the sink's pad, so the count rises only after a buffer has gone through
    // the notifier.
    const auto reachedSink = CountBuffers(p.Pad("sink", "sink"));
    // 4800 bytes of S16LE stereo is 4800 / (2 channels × 2 bytes) = 1200 samples per channel,
    // which is 25 ms at 48 kHz.
    const std::vector<std::uint8_t> silence(4800, 0);
    // Pushes `n` buffers, waits until they have gone through the notifier
    // and lets what it posted be handled.
    auto push = [&](int n) {
        // The count is read before pushing, so the wait covers only the n buffers of this call.
        const int before = reachedSink->load();
        for (int i = 0; i < n; ++i)
            PushBuffer(GST_ELEMENT(src), gst_buffer_new_memdup(silence.data(), silence.size()));
        EXPECT_TRUE(WaitUntil([&] { return reachedSink->load() >= before + n; }, kEventWaitMs));
        EXPECT_TRUE(RunPostedEvents());
    };

    // Two runs, each going from READY to PLAYING: every start must post exactly one record. Only
    // the first run also changes the caps while playing.
    for (int run = 0; run < 2; ++run) {
        // Cleared so the count in each run starts at 0.
        audioMan.Clear();
        gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING);
        push(5);
        ASSERT_EQ(audioMan.Count(BVM_AudioFormat), 1) << "run " << run;
        EXPECT_EQ(audioMan.Of(BVM_AudioFormat)[0].Frame.AudioText,
                  QStringLiteral("PCM 48000Hz 16bits  st\u00e9r\u00e9o"));
        if (run == 0) {
            // New caps in mid-stream (44.1 kHz mono) must post a second record with a new text
            // while the pipeline keeps playing.
            GstCaps* mono = gst_caps_from_string("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                                                 "rate=(int)44100, channels=(int)1");
            gst_app_src_set_caps(src, mono);
            gst_caps_unref(mono);
            push(5);
            const auto records = audioMan.Of(BVM_AudioFormat);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].Frame.AudioText, QStringLiteral("PCM 44100Hz 16bits  mono"));
            // The first record is a copy: the change did not alter it.
            EXPECT_EQ(records[0].Frame.AudioSampleRate, 48000);
            // The original caps are restored and one buffer is pushed, so the second run starts
            // from the same 48 kHz stereo format and expects the same first text.
            GstCaps* stereo = gst_caps_from_string("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                                                   "rate=(int)48000, channels=(int)2");
            gst_app_src_set_caps(src, stereo);
            gst_caps_unref(stereo);
            push(1);
        }
        // Going to READY ends the run, so the next set_state to PLAYING counts as a new start.
        ASSERT_TRUE(p.SetState(GST_STATE_READY));
    }
}

// The window is set but SetNotifyAudioData is never called. The file must play to the end without
// any format record, yet the notifier's current frame is still filled in.
TEST(AudioNotifier, InactiveOrSilentNotifierPostsNothing)
{
    const QString file = TestMedia::Path(TestMedia::AudioPreset::PcmWav);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TPipeline p(QStringLiteral("filesrc location=\"%1\" ! wavparse ! framelift-audionotifier name=an ! "
                               "fakesink sync=false")
                    .arg(file));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* an = TAudioNotifier::FromElement(p.Get("an"));
    TTapRecorder audioMan;
    an->SetAudioManWindow(audioMan.MessagePort());
    ASSERT_TRUE(p.SetState(GST_STATE_PLAYING)) << p.Error().toStdString();
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    EXPECT_EQ(audioMan.Count(BVM_AudioFormat), 0);
    // Still described, for whoever asks.
    EXPECT_EQ(an->CurrentFrame().AudioSampleRate, 48000);
}

}  // namespace
