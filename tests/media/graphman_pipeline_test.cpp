// The graph and DV managers on real GStreamer graphs: play, pause and stop
// with the bounded wait through source -> video notifier -> decoder -> frame
// notifier -> video sink; completion on the user-interface thread; the DV
// codes of each presented frame in step with it.
#include "graphman_support.h"

#include "../taps/notifier_support.h"
#include "support/TestMedia.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"
#include "taps/VideoSink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <gtest/gtest.h>

using namespace gmtest;

namespace {

struct MediaCase {
    const char* name;
    TestMedia::Preset preset;
    const char* splitter;
    const char* decoder;
    int frames;
};

void PrintTo(const MediaCase& c, std::ostream* os)
{
    *os << c.name;
}

const MediaCase kMedia[] = {
    {"DvAvi", TestMedia::Preset::DvPalAvi, "avidemux", "avdec_dvvideo", 25},
    {"H264Mp4", TestMedia::Preset::H264Mp4, "qtdemux", "avdec_h264", 150},
};

class GraphManPipeline : public ::testing::TestWithParam<MediaCase> {
protected:
    void SetUp() override
    {
        file = TestMedia::Path(GetParam().preset);
        ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
        manager = std::make_unique<TNavLikeMan>();
        QString error;
        ASSERT_TRUE(BuildChain(*manager->FilterGraph(), file, QString::fromLatin1(GetParam().splitter),
                               QString::fromLatin1(GetParam().decoder), chain, error))
            << error.toStdString();
        Wire(chain, *manager);
        manager->OnStateChange = [this](TGrapheManState s) { states.push_back(s); };
    }
    void TearDown() override
    {
        // The manager goes first: it stops the graph and removes the filters.
        manager.reset();
    }

    // True when the graph sits in `state`, out of transition.
    bool Settled(TGraphState state)
    {
        const TGraphStateQuery q = manager->FilterGraph()->GetState(0);
        return !q.Intermediate && !q.Failed && q.State == state;
    }

    QString file;
    TChain chain;
    std::unique_ptr<TNavLikeMan> manager;
    std::vector<TGrapheManState> states;
};

TEST_P(GraphManPipeline, PlayPauseAndStopReachTheirStatesWithinTheBoundedWait)
{
    // Pausing pre-rolls: the frame notifier's sent position text is handled
    // during the wait, so the first frame reaches the sink.
    ASSERT_TRUE(manager->Pause());
    EXPECT_TRUE(Settled(TGraphState::Paused));
    EXPECT_EQ(manager->State(), TGrapheState::Paused);
    EXPECT_TRUE(chain.VS->HasFrame());
    EXPECT_GE(manager->Positions, 1);
    EXPECT_EQ(FrameIndexOf(manager->LastPosition), 0);

    ASSERT_TRUE(manager->Play());
    EXPECT_EQ(manager->State(), TGrapheState::Running);
    const std::uint64_t before = chain.VS->FramesDrawn();
    EXPECT_TRUE(WaitUntil([&] { return chain.VS->FramesDrawn() >= before + 5; }, kEventWaitMs))
        << chain.VS->FramesDrawn() << " frames";

    ASSERT_TRUE(manager->Pause());
    EXPECT_TRUE(Settled(TGraphState::Paused));
    const std::uint64_t paused = chain.VS->FramesDrawn();
    const int pausedAt = FrameIndexOf(manager->LastPosition);
    WaitUntil([] { return false; }, 300);
    EXPECT_LE(chain.VS->FramesDrawn(), paused + 1);

    ASSERT_TRUE(manager->Stop());
    EXPECT_EQ(manager->State(), TGrapheState::Stopped);
    EXPECT_TRUE(Settled(TGraphState::Stopped));

    // Playing again goes on from where the graph stood.
    const int positions = manager->Positions;
    ASSERT_TRUE(manager->Play());
    EXPECT_TRUE(WaitUntil([&] { return manager->Positions >= positions + 3; }, kEventWaitMs));
    EXPECT_GE(FrameIndexOf(manager->LastPosition), pausedAt);
    ASSERT_TRUE(manager->Stop());

    EXPECT_EQ(states, std::vector<TGrapheManState>({gmPaused, gmPlaying, gmPaused, gmStopped, gmPlaying, gmStopped}));
}

TEST_P(GraphManPipeline, CompletionAtTheEndIsRaisedOnTheUserInterfaceThread)
{
    int completed = 0;
    bool onUiThread = false;
    int lastShown = -1;
    QStringList shown;
    manager->OnPosition = [&](const QString& text) { shown << text; };
    manager->OnGraphCompleted = [&] {
        ++completed;
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        lastShown = FrameIndexOf(manager->LastPosition);
        // What the main window does at the end.
        manager->MarkEnd();
        manager->Pause();
    };
    // Four times the normal rate; every frame goes through the frame notifier
    // even when a slow machine makes it late (no quality-of-service skips).
    g_object_set(chain.VS->Element(), "qos", FALSE, nullptr);
    manager->Fast = true;
    ASSERT_TRUE(manager->Play());
    EXPECT_EQ(manager->FilterGraph()->Rate(), 4.0);
    ASSERT_TRUE(WaitUntil([&] { return completed > 0; }, kEventWaitMs));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(manager->EndReached);
    // The last frame, or (positions count frames) the one before it when a
    // loaded machine made the decoder lose one on the way.
    EXPECT_GE(lastShown, GetParam().frames - 2) << shown.join(u' ').toStdString();
    EXPECT_LE(lastShown, GetParam().frames - 1) << shown.join(u' ').toStdString();
    EXPECT_EQ(manager->State(), TGrapheState::Paused);
    // No second report for the same end.
    ASSERT_TRUE(RunPostedEvents());
    EXPECT_EQ(completed, 1);
}

TEST_P(GraphManPipeline, NormalSpeedWhilePlayingKeepsPlaying)
{
    manager->FastSpeed();
    ASSERT_TRUE(manager->Play());
    ASSERT_TRUE(WaitUntil([&] { return manager->Positions >= 3; }, kEventWaitMs));
    manager->NormalSpeed();
    EXPECT_EQ(manager->FilterGraph()->Rate(), 1.0);
    const int positions = manager->Positions;
    EXPECT_TRUE(WaitUntil([&] { return manager->Positions >= positions + 3; }, kEventWaitMs));
    EXPECT_EQ(manager->State(), TGrapheState::Running);
    EXPECT_EQ(states, std::vector<TGrapheManState>{gmPlaying});
}

INSTANTIATE_TEST_SUITE_P(Media, GraphManPipeline, ::testing::ValuesIn(kMedia),
                         [](const ::testing::TestParamInfo<MediaCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// DV codes in step with the presented frames.

TEST(DVManPipeline, EachPresentedFrameBringsItsOwnDateAndTimeCode)
{
    constexpr int kFrames = 90;
    const QString dv = taptest::CodedDVFile(kFrames);
    ASSERT_FALSE(dv.isEmpty());
    TChain chain;
    TNavLikeMan manager;
    QString error;
    ASSERT_TRUE(BuildChain(*manager.FilterGraph(), dv, QStringLiteral("dvdemux"), QStringLiteral("avdec_dvvideo"),
                           chain, error))
        << error.toStdString();
    manager.SetDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    Wire(chain, manager);
    EXPECT_EQ(chain.VN->DateFormat(), QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    chain.VS->SetSync(false);  // as fast as the frames come

    // One event list: a frame's record (posted) is queued before its
    // position text (sent), so each position must follow its own codes.
    struct Event {
        bool position;
        int index;
        int dateIndex;
    };
    std::vector<Event> events;
    const QDateTime base(QDate(2015, 6, 14), QTime(10, 0, 0));
    manager.OnDVcode = [&](const QString& date, const QString& timecode) {
        const QDateTime when = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        events.push_back({false, FrameIndexOf(timecode), when.isValid() ? int(base.secsTo(when)) : -1});
    };
    manager.OnPosition = [&](const QString& text) { events.push_back({true, FrameIndexOf(text), -1}); };
    bool completed = false;
    manager.OnGraphCompleted = [&] { completed = true; };

    ASSERT_TRUE(manager.Play());
    ASSERT_TRUE(WaitUntil([&] { return completed; }, kEventWaitMs));

    int pairs = 0;
    std::vector<int> shown;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!events[i].position)
            continue;
        shown.push_back(events[i].index);
        ASSERT_GT(i, 0u) << "a position without codes";
        const Event& codes = events[i - 1];
        ASSERT_FALSE(codes.position) << "two positions in a row at frame " << events[i].index;
        EXPECT_EQ(codes.index, events[i].index) << "time code of frame " << events[i].index;
        EXPECT_EQ(codes.dateIndex, events[i].index) << "recording time of frame " << events[i].index;
        ++pairs;
    }
    EXPECT_EQ(pairs, kFrames);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), kFrames - 1);
}

}  // namespace
