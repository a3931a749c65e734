// The audio manager: volume and mute on the graph, its actions, the volume
// gauge, and real files played in the navigation manager's graph with the
// picture — in step after seeks, without audio, with audio no decoder takes.
#include "audio/AudioMan.h"
#include "audio/GaugeVolume.h"
#include "media/AudioSource.h"
#include "navigation/NavMan.h"
#include "platform/PipelineGraph.h"
#include "support/EventLoop.h"
#include "support/FrameMark.h"
#include "support/TestMedia.h"
#include "taps/ElementRegistry.h"
#include "taps/VideoSink.h"
#include "video/VideoMan.h"
#include "video/opened_video_support.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>

#include "support/qt_print.h"

namespace {

// The sound side of an opened file: its manager and what it said.
struct TSound {
    // Built by ConnectSound on the navigation graph's platform.
    std::unique_ptr<TAudioMan> audio;
    // What ConnectSource returned for the file's first audio source.
    bool audioConnected = false;
    // The last texts the manager reported through its decoder and format callbacks.
    QString decoderLabel;
    QString formatLabel;
};

// A file opened as the program opens it, picture and sound in the
// navigation manager's graph.
struct TOpenedFile : TSound, TOpenedVideo {
    // TSound is the first base, so its members exist with their defaults before TOpenedVideo is
    // built; ConnectSound, handed to TOpenedVideo, can then fill them without a later initializer
    // wiping its results.
    explicit TOpenedFile(const QString& path)
        : TOpenedVideo(path, [this](TOpenedVideo& v) { ConnectSound(v); })
    {
    }
    // The body runs before the TOpenedVideo base is destroyed, so playing stops and the sound
    // manager goes while the graph whose platform it was built on is still there.
    ~TOpenedFile()
    {
        nav->Stop();
        // Handles the messages the stop left queued before anything is torn down.
        TGrapheMan::ProcessPendingMessages();
        if (audio) {
            // The callbacks are cleared first so that nothing reported while the source is
            // disconnected reaches this object during its destruction.
            audio->OnNotifyAudioDecoder = nullptr;
            audio->OnNotifyAudioFormat = nullptr;
            audio->DisconnectSource();
            audio.reset();
        }
    }

private:
    // What opening a file does: disconnect, then the first audio source.
    void ConnectSound(TOpenedVideo& v)
    {
        audio = std::make_unique<TAudioMan>(nullptr, &v.nav->FilterGraph()->Platform());
        audio->OnNotifyAudioDecoder = [this](const QString& s) { decoderLabel = s; };
        audio->OnNotifyAudioFormat = [this](const QString& s) { formatLabel = s; };
        // Disconnecting even a fresh manager follows the order the program uses on every opening.
        audio->DisconnectSource();
        // Source 0 is the file's first audio stream; false when the file has no sound or none a
        // decoder takes, as the tests below expect.
        audioConnected = audio->ConnectSource(v.device->AudioSource(0));
    }
};

TEST(AudioMan, VolumeStepsAreClampedAndMuteKeepsTheVolume)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedFile f(file);
    ASSERT_TRUE(f.opened && f.audioConnected);
    TAudioMan& a = *f.audio;
    IFilterGraph& g = *f.nav->FilterGraph();
    // Steps are 1000 and clamp to 0..10000: 9500 + 1000 = 10500 gives 10000, 500 − 1000 gives 0,
    // and 4000 goes to 5000 or 3000.
    const struct {
        int start;
        bool up;
        int expected;
    } cases[] = {{9500, true, 10000}, {10000, true, 10000}, {500, false, 0}, {0, false, 0}, {4000, true, 5000},
                 {4000, false, 3000}};
    for (const auto& c : cases) {
        a.iaVolume->SetValue(c.start);
        (c.up ? a.naIncVolume : a.naDecVolume)->Trigger();
        EXPECT_EQ(a.Volume(), c.expected) << c.start << (c.up ? " +" : " -");
        EXPECT_EQ(a.iaVolume->Value(), c.expected) << "the action takes the new value";
        EXPECT_EQ(g.Volume(), c.expected) << "the graph plays at it";
    }
    a.iaVolume->SetValue(7000);
    // Muting sets the graph to 0 but keeps the stored volume for unmuting.
    a.caMute->SetChecked(true);
    EXPECT_EQ(a.Status(), asMuted);
    EXPECT_EQ(g.Volume(), 0) << "silent";
    EXPECT_EQ(a.Volume(), 7000) << "the volume is kept";
    EXPECT_EQ(a.GetVolume(), 7000);
    a.caMute->SetChecked(false);
    EXPECT_EQ(a.Status(), asAudioOn);
    EXPECT_EQ(g.Volume(), 7000) << "restored in the graph";
    // SetVolume clamps the same way as the actions.
    a.SetVolume(-20);
    EXPECT_EQ(a.Volume(), 0);
    a.SetVolume(123456);
    EXPECT_EQ(a.Volume(), 10000);

    // The renderer's volume element follows, on a perceptual (cubic) scale.
    GstElement* renderer = TPipelinePlatform::ElementOf(a.Renderer());
    ASSERT_NE(renderer, nullptr);
    // gst_bin_get_by_name returns a new reference, dropped by the unref at the end.
    GstElement* volume = gst_bin_get_by_name(GST_BIN(renderer), "volume");
    ASSERT_NE(volume, nullptr);
    a.SetVolume(5000);
    gdouble linear = -1;
    g_object_get(volume, "volume", &linear, nullptr);
    // Cubic scale: 5000 of 10000 is 0.5, and 0.5³ = 0.125 of the full amplitude.
    EXPECT_NEAR(linear, 0.125, 1e-6) << "half on the listener's scale is an eighth of the amplitude";
    gst_object_unref(volume);
}

TEST(AudioMan, VolumeGaugeAndSliderFollowTheVolume)
{
    RegisterFrameliftElements();
    TAudioMan a(nullptr, &GraphPlatform());
    TGaugeVolume gauge;
    QSlider slider;
    a.SetAudioGauge(&gauge);
    a.SetAudioSlider(&slider);
    a.SetVolume(5000);
    // The gauge shows the volume divided by 100 as a percentage: 5000 gives 50%.
    EXPECT_EQ(gauge.Text(), QStringLiteral("50%"));
    EXPECT_EQ(gauge.ValueColor(), gauge.ForeColor()) << "never the alert colour";
    a.SetVolume(10000);
    EXPECT_EQ(gauge.ValueColor(), gauge.ForeColor());
    EXPECT_EQ(slider.value(), 10000);
    // Moving the slider sets the manager's volume: 2500 gives 25% on the gauge.
    slider.setValue(2500);
    EXPECT_EQ(a.Volume(), 2500) << "the slider sets the volume";
    EXPECT_EQ(gauge.Text(), QStringLiteral("25%"));
    EXPECT_EQ(gauge.GaugeKind(), TTextGauge::gkNeedle);
    EXPECT_EQ(gauge.size(), QSize(48, 20));
}

TEST(AudioMan, StatusPictureFollowsTheState)
{
    RegisterFrameliftElements();
    TAudioMan a(nullptr, &GraphPlatform());
    QList<TAudioStatus> statuses;
    a.OnStatus = [&](TAudioStatus s) { statuses << s; };
    QLabel image;
    image.resize(22, 22);
    QList<QIcon> pictures;
    // Five plain pictures, so the one shown can be told by a single pixel's colour.
    for (Qt::GlobalColor c : {Qt::black, Qt::red, Qt::yellow, Qt::blue, Qt::green}) {
        QPixmap p(22, 22);
        p.fill(c);
        pictures << QIcon(p);
    }
    a.SetAudioImages(pictures);
    a.SetAudioImage(&image);
    // Pictures are chosen by their position in the list, not by the order of the statuses here:
    // error audio shows the third (yellow), bad audio the second (red).
    const struct {
        TAudioStatus status;
        QColor shown;
    } cases[] = {{asNoAudio, Qt::black}, {asErrorAudio, Qt::yellow}, {asBadAudio, Qt::red}, {asMuted, Qt::blue},
                 {asAudioOn, Qt::green}};
    for (const auto& c : cases) {
        a.SetStatus(c.status);
        // Pixel (10, 10) lies inside the 22 × 22 picture.
        EXPECT_EQ(image.pixmap().toImage().pixelColor(10, 10), c.shown) << c.status;
    }
    EXPECT_EQ(statuses.last(), asAudioOn);
    // statuses is declared after a and so is destroyed first; clearing the callback keeps a from
    // reaching it then.
    a.OnStatus = nullptr;
}

TEST(AudioMan, SoundAndPictureStayInStepAfterSeeks)
{
    const QString file = TestMedia::Path(TestMedia::Preset::H264Mp4);  // 6 s, AAC
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedFile f(file);
    ASSERT_TRUE(f.opened && f.connected && f.audioConnected);
    EXPECT_EQ(f.audio->Status(), asAudioOn);
    EXPECT_NE(f.decoderLabel, TAudioMan::kNoDecoderText);
    GstElement* renderer = TPipelinePlatform::ElementOf(f.audio->Renderer());
    ASSERT_NE(renderer, nullptr);
    // A fixed seed gives the same 20 frames, each in 0..99, on every run.
    QRandomGenerator random(20261213);
    double worst = 0;
    for (int i = 0; i < 20; ++i) {
        const int frame = random.bounded(0, 100);
        SCOPED_TRACE(frame);
        f.nav->PreciseSeek(TMediaTime(frame) * f.nav->FrameDuration);
        ASSERT_TRUE(WaitUntil([&] { return !f.nav->PreciseSeekPending(); }, kEventWaitMs));
        ASSERT_TRUE(RunPostedEvents());
        QImage shown;
        ASSERT_TRUE(f.video->GetCurrentImage(shown));
        EXPECT_EQ(ReadFrameMark(shown), frame) << "the frame asked for";
        ASSERT_TRUE(f.nav->Play());
        // A third of a second of playing, then both positions.
        const std::uint64_t drawn = f.video->Sink()->FramesDrawn();
        // Eight more frames drawn at 25 fps is about 320 ms, the third of a second of playing.
        ASSERT_TRUE(WaitUntil([&] { return f.video->Sink()->FramesDrawn() >= drawn + 8; }, kEventWaitMs));
        std::int64_t videoPts = -1;
        f.video->Sink()->LastFrame(&videoPts);
        gint64 audioPosition = -1;
        ASSERT_TRUE(gst_element_query_position(renderer, GST_FORMAT_TIME, &audioPosition));
        ASSERT_TRUE(f.nav->Pause());
        // audioPosition is in nanoseconds (GST_FORMAT_TIME) and is compared with the picture's
        // timestamp directly; dividing by 1e6 gives milliseconds.
        const double gap = std::abs(double(audioPosition) - double(videoPts)) / 1e6;
        worst = std::max(worst, gap);
        EXPECT_LT(gap, 120.0) << "sound at " << audioPosition / 1e6 << " ms, picture at " << videoPts / 1e6 << " ms";
    }
    // The worst gap is printed for the log; only the per-seek check can fail.
    std::printf("largest gap between sound and picture over 20 seeks: %.1f ms\n", worst);
}

TEST(AudioMan, FileWithoutAudioSaysSo)
{
    const QString file = TestMedia::Path(TestMedia::Preset::VideoOnlyMp4);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedFile f(file);
    ASSERT_TRUE(f.opened && f.connected);
    EXPECT_FALSE(f.audioConnected);
    EXPECT_EQ(f.audio->Status(), asNoAudio);
    EXPECT_EQ(f.decoderLabel, QStringLiteral("Aucun décodeur Audio"));
    EXPECT_EQ(f.formatLabel, QStringLiteral("Pas d'Audio"));
    EXPECT_TRUE(f.nav->Play()) << "the picture plays alone";
}

// An AVI whose sound carries a format tag nobody knows: the bad-audio status,
// and the picture plays on.
TEST(AudioMan, UndecodableAudioLeavesTheVideoPlaying)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.avi"));
    QString error;
    // ffmpeg makes a two-second MJPEG AVI with WMA sound, whose format chunk is then altered.
    ASSERT_TRUE(TestMedia::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc=size=320x240:rate=25:duration=2"),
                                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:v"),
                                      QStringLiteral("mjpeg"), QStringLiteral("-c:a"), QStringLiteral("wmav2"), good},
                                     &error))
        << error.toStdString();
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // The first strf after the auds stream header is the audio stream's format chunk, not the
    // video's.
    const qsizetype strf = bytes.indexOf("strf", bytes.indexOf("auds"));
    ASSERT_GT(strf, 0);
    // A RIFF chunk starts with 4 bytes of id and 4 of size, so strf + 8 is the first of the format
    // tag's two bytes.
    bytes[strf + 8] = char(0x77);  // the wave format tag
    bytes[strf + 9] = char(0x77);
    const QString bad = dir.filePath(QStringLiteral("bad.avi"));
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();

    TOpenedFile f(bad);
    ASSERT_TRUE(f.opened && f.connected);
    EXPECT_FALSE(f.audioConnected);
    EXPECT_EQ(f.audio->Status(), asBadAudio);
    EXPECT_EQ(f.decoderLabel, QStringLiteral("Aucun décodeur Audio"));
    EXPECT_EQ(f.audio->Source(), nullptr) << "nothing of the sound stays connected";
    const std::uint64_t drawn = f.video->Sink()->FramesDrawn();
    ASSERT_TRUE(f.nav->Play());
    // More than 10 new frames drawn shows the picture goes on without sound.
    EXPECT_TRUE(WaitUntil([&] { return f.video->Sink()->FramesDrawn() > drawn + 10; }, kEventWaitMs))
        << "the picture plays";
}

TEST(AudioMan, ActionsCarryTheirNamesAndKeys)
{
    RegisterFrameliftElements();
    TAudioMan a(nullptr, &GraphPlatform());
    EXPECT_EQ(a.caMute->ScriptName, QStringLiteral("Mute"));
    EXPECT_EQ(a.caMute->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(a.caMute->Caption(), QStringLiteral("Couper le Son"));
    EXPECT_EQ(a.naNextDecoderAudio->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_EQ(a.naIncVolume->ShortCut(), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
    EXPECT_EQ(a.iaVolume->DefaultValue, 5000);
    EXPECT_TRUE(a.iaVolume->ApplyWhenLoad);
    EXPECT_EQ(a.Status(), asNoAudio);
    // A manager without a platform has no renderer, so it starts in the error status and connects
    // nothing.
    TAudioMan none(nullptr, nullptr);
    EXPECT_EQ(none.Status(), asErrorAudio) << "no renderer";
    EXPECT_FALSE(none.ConnectSource(nullptr));
}

}  // namespace

namespace {

// Two sound tracks (AAC, then AC-3) in MP4: switching keeps the frame on screen and
// the other track's decoder takes over; the next-decoder action names the
// decoder it moved to.
TEST(AudioMan, SwitchingTheTrackKeepsThePositionAndThePicture)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(TestMedia::Preset::TwoAudioTracks);
    recipe.name = QStringLiteral("two-tracks-mp4");
    // The preset's recipe is reused under another name and in an MP4 container.
    recipe.container = QStringLiteral("mp4");
    const QString file = TestMedia::Video(recipe);
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    TOpenedFile f(file);
    ASSERT_TRUE(f.opened && f.connected && f.audioConnected);
    TStreamEntries streams;
    ASSERT_TRUE(f.device->AudioStreamNames(streams));
    ASSERT_EQ(streams.size(), 2);
    const QString first = f.decoderLabel;
    const std::uint64_t before = f.video->Sink()->FramesDrawn();
    // Seeks to frame 30 and waits until the sink has drawn a new frame.
    f.nav->PreciseSeek(TMediaTime(30) * f.nav->FrameDuration);
    ASSERT_TRUE(WaitUntil([&] { return !f.nav->PreciseSeekPending() && f.video->Sink()->FramesDrawn() > before; },
                          kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    {
        QImage shown;
        ASSERT_TRUE(f.video->GetCurrentImage(shown));
        ASSERT_EQ(ReadFrameMark(shown), 30) << "the seek itself";
    }
    // The second stream is chosen by the Index it carries.
    ASSERT_TRUE(f.audio->SelectStream(streams[1].Index));
    EXPECT_TRUE(f.audio->Connected());
    EXPECT_EQ(f.audio->Status(), asAudioOn);
    EXPECT_NE(f.decoderLabel, first) << "the AC-3 decoder";
    ASSERT_TRUE(WaitUntil([&] { return !f.nav->PreciseSeekPending(); }, kEventWaitMs));
    ASSERT_TRUE(RunPostedEvents());
    // Frame 30 at 25 fps is one second and 5 frames: 0:00:01:05.
    EXPECT_EQ(f.nav->GetPositionText(), QStringLiteral("0:00:01:05")) << "still frame 30";
    QImage still;
    ASSERT_TRUE(f.video->GetCurrentImage(still));
    EXPECT_EQ(ReadFrameMark(still), 30);

    // Playing on: the sound runs with the picture.
    ASSERT_TRUE(f.nav->Play());
    const std::uint64_t drawn = f.video->Sink()->FramesDrawn();
    ASSERT_TRUE(WaitUntil([&] { return f.video->Sink()->FramesDrawn() > drawn + 5; }, kEventWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return !f.formatLabel.isEmpty() && f.formatLabel != TAudioMan::kNoAudioText; },
                          kEventWaitMs))
        << "the tap told the format";

    QStringList names;
    // The callback is swapped so that only the names sent by the next-decoder action are counted.
    f.audio->OnNotifyAudioDecoder = [&](const QString& s) { names << s; };
    f.audio->naNextDecoderAudio->Trigger();
    ASSERT_EQ(names.size(), 1);
    // The name sent is that of the decoder now current.
    EXPECT_EQ(names.last(), f.audio->Decoders().Current->Name);
    EXPECT_NE(names.last(), TAudioMan::kNoDecoderText) << "a decoder, never silence";
    f.audio->OnNotifyAudioDecoder = nullptr;
}

// Without FRAMELIFT_AUDIO_SINK the renderer uses the desktop's sound output,
// or a silent one on a machine without sound: the file plays to its end.
TEST(AudioMan, PlaysWithTheDesktopOutputOrWithoutAnySoundDevice)
{
    // The forced sink is put aside so the renderer picks its output by itself, and it is put back
    // after the block only when it was set.
    const QByteArray forced = qgetenv("FRAMELIFT_AUDIO_SINK");
    qunsetenv("FRAMELIFT_AUDIO_SINK");
    {
        const QString file = TestMedia::Path(TestMedia::Preset::MjpegAvi);  // 1 s, PCM sound
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        TOpenedFile f(file);
        ASSERT_TRUE(f.opened && f.connected && f.audioConnected);
        bool completed = false;
        // Set before Play so that an end reached quickly is not missed.
        f.nav->OnGraphCompleted = [&] { completed = true; };
        ASSERT_TRUE(f.nav->Play());
        EXPECT_TRUE(WaitUntil([&] { return completed; }, kEventWaitMs)) << "played to the end";
        // At least 20 frames drawn from the one-second clip shows the picture played through.
        EXPECT_GE(f.video->Sink()->FramesDrawn(), 20u);
    }
    if (!forced.isEmpty())
        qputenv("FRAMELIFT_AUDIO_SINK", forced);
}

}  // namespace
