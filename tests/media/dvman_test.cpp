// The DV manager: what taking a DV source does to its video stream notifier,
// and the frame records (message 9226) turned into OnDVcode texts, with the
// manager's own texts for a missing date or time code.
#include "media/DVMan.h"

#include "../taps/dv_frames.h"
#include "../taps/notifier_support.h"
#include "messaging/BVMessages.h"
#include "support/EventLoop.h"
#include "support/FakeGraph.h"
#include "taps/ElementRegistry.h"
#include "taps/FramesNotifier.h"
#include "taps/VideoNotifier.h"

#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

namespace {

// Returns a graph factory that captures the platform by reference, so the platform must outlive
// every manager built from it, which is why each test declares it first.
TGraphFactory FakeFactory(FakePlatform& platform)
{
    return [&platform] { return platform.CreateGraph(); };
}

// A video stream notifier element of our own, held by the test.
class Notifier {
public:
    // The element types are registered before one is created; ref_sink takes the new element's
    // floating reference, so the test holds exactly one reference until Release or destruction.
    Notifier()
    {
        RegisterFrameliftElements();
        element_ = GST_ELEMENT(gst_object_ref_sink(TVideoNotifier::CreateElement()));
        vn = TVideoNotifier::FromElement(element_);
    }
    // Skips the unref when Release already dropped the test's reference, so the element is never
    // released twice by this holder.
    ~Notifier()
    {
        if (element_)
            gst_object_unref(element_);
    }
    // Drops the test's reference.
    void Release()
    {
        // vn keeps pointing at the element afterwards; it stays usable only while another holder,
        // such as the manager, keeps a reference.
        gst_object_unref(element_);
        element_ = nullptr;
    }
    // Reads the count through vn, so it is only meaningful while the element is still alive.
    int Refs() const { return int(GST_OBJECT_REFCOUNT_VALUE(vn->Element())); }
    TVideoNotifier* vn = nullptr;

private:
    GstElement* element_ = nullptr;
};

// The pair of texts one OnDVcode call delivers; the defaulted comparison lets EXPECT_EQ check both
// texts at once.
struct Codes {
    QString date, timecode;
    bool operator==(const Codes&) const = default;
};

TEST(DVMan, StartsForwardingWithTheFallbackTexts)
{
    FakePlatform platform;
    TDVMan manager(nullptr, FakeFactory(platform));
    EXPECT_TRUE(manager.DVCodeForwarding);
    EXPECT_EQ(manager.NoDatecodeStr, QStringLiteral("Pas de Datecode"));
    EXPECT_EQ(manager.NoTimecodeStr, QStringLiteral("Pas de Timecode"));
    EXPECT_EQ(manager.DVSource(), nullptr);
    EXPECT_TRUE(manager.DateFormat().isEmpty());
}

TEST(DVMan, TakingASourceMakesItsTapKeepAndSendFrameRecordsHere)
{
    FakePlatform platform;
    TDVMan manager(nullptr, FakeFactory(platform));
    Notifier a, b;
    a.vn->ResetState();  // date format back to its default
    ASSERT_FALSE(a.vn->KeepFrameData());
    ASSERT_FALSE(a.vn->DateFormat().isEmpty());

    // Taking a source sets four things on it: keeping frame records, being active, naming the
    // manager's message port and taking the manager's date format, which is empty until
    // SetDateFormat.
    manager.SetDVSource(a.vn);
    EXPECT_EQ(manager.DVSource(), a.vn);
    EXPECT_TRUE(a.vn->KeepFrameData());
    EXPECT_TRUE(a.vn->Active());
    EXPECT_EQ(a.vn->GraphManWindow(), manager.MessagePort());
    EXPECT_TRUE(a.vn->DateFormat().isEmpty());  // the manager's text: the locale's form

    manager.SetDateFormat(QStringLiteral("dd/mm/yyyy hh:nn"));
    EXPECT_EQ(a.vn->DateFormat(), QStringLiteral("dd/mm/yyyy hh:nn"));

    // Another source: the first stops keeping records and no longer names us.
    manager.SetDVSource(b.vn);
    EXPECT_FALSE(a.vn->KeepFrameData());
    EXPECT_EQ(a.vn->GraphManWindow(), nullptr);
    EXPECT_TRUE(b.vn->KeepFrameData());
    EXPECT_EQ(b.vn->GraphManWindow(), manager.MessagePort());
    EXPECT_EQ(b.vn->DateFormat(), QStringLiteral("dd/mm/yyyy hh:nn"));

    // Letting go of the current source without a replacement undoes the same settings on it.
    manager.SetDVSource(nullptr);
    EXPECT_EQ(manager.DVSource(), nullptr);
    EXPECT_FALSE(b.vn->KeepFrameData());
    EXPECT_EQ(b.vn->GraphManWindow(), nullptr);
}

TEST(DVMan, TheSourceStaysAliveWhileItIsTheDVSource)
{
    // The manager is held in a unique_ptr so that it can be destroyed before the test ends.
    FakePlatform platform;
    auto manager = std::make_unique<TDVMan>(nullptr, FakeFactory(platform));
    Notifier n;
    // Taking the source adds exactly one reference; after the test's own reference goes, the count
    // falls back to its starting value, so only the manager keeps the element alive, shown by
    // KeepFrameData still answering.
    const int refs = n.Refs();
    manager->SetDVSource(n.vn);
    EXPECT_EQ(n.Refs(), refs + 1);
    TVideoNotifier* vn = n.vn;
    n.Release();  // the source's own owner lets go
    EXPECT_EQ(int(GST_OBJECT_REFCOUNT_VALUE(vn->Element())), refs);
    EXPECT_TRUE(vn->KeepFrameData());
    manager.reset();  // the manager releases it (freed here)
}

TEST(DVMan, RecordsOnlyReachOnDVcodeFromTheCurrentSourceWhileForwarding)
{
    FakePlatform platform;
    TDVMan manager(nullptr, FakeFactory(platform));
    Notifier n, other;
    std::vector<Codes> received;
    manager.OnDVcode = [&](const QString& d, const QString& t) { received.push_back({d, t}); };
    // Posts a frame-record message whose parameter is a record address, then runs the queued
    // events so the handler has run before the next check; a failed assertion here ends only the
    // lambda.
    const auto post = [&](const void* address) {
        ASSERT_TRUE(manager.PostMessage(BVM_FrameData, 0, reinterpret_cast<intptr_t>(address)));
        ASSERT_TRUE(RunPostedEvents());
    };

    // No source yet.
    post(n.vn->FrameSlot(1));
    EXPECT_TRUE(received.empty());

    manager.SetDVSource(n.vn);
    // A slot that was never written holds neither a date nor a time code.
    post(n.vn->FrameSlot(5));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.back(), (Codes{"Pas de Datecode", "Pas de Timecode"}));

    // Not a slot of the current source: a record of a source let go, or garbage.
    TframeData stray;
    stray.DateValid = 1;
    stray.DateText = QStringLiteral("stray");
    post(&stray);
    post(other.vn->FrameSlot(1));
    post(nullptr);
    EXPECT_EQ(received.size(), 1u);

    // With forwarding off the record is dropped even though it comes from the current source.
    manager.DVCodeForwarding = false;
    post(n.vn->FrameSlot(2));
    EXPECT_EQ(received.size(), 1u);
    manager.DVCodeForwarding = true;

    // The fallback texts are read at each record, so new values apply from the next one on.
    manager.NoDatecodeStr = QStringLiteral("sans date");
    manager.NoTimecodeStr = QStringLiteral("sans code");
    post(n.vn->FrameSlot(48));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received.back(), (Codes{"sans date", "sans code"}));

    manager.OnDVcode = nullptr;
    post(n.vn->FrameSlot(3));  // no handler: nothing happens
    EXPECT_EQ(received.size(), 2u);
}

// ---------------------------------------------------------------------------
// Real DV frames through the taps.

const char* const kPalCaps =
    "video/x-dv, systemstream=(boolean)false, width=(int)720, height=(int)576, framerate=(fraction)25/1, "
    "pixel-aspect-ratio=(fraction)16/15";

// Says whether the frame keeps its recording-date packs and its time-code packs, and the two texts
// expected for it.
struct FrameCase {
    const char* name;
    bool date;
    bool timecode;
    Codes expected;
};

// Gives gtest the case's name to print instead of the raw bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class DVManFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DVManFrames, EachShownFrameGivesItsDateAndTimeCodeOrTheNoCodeTexts)
{
    const FrameCase c = GetParam();
    // One real PAL frame, which the case then edits by removing the packs it must lack.
    std::vector<std::uint8_t> frame = dvtest::RealFrame(dvtest::RealDV::Pal43);
    ASSERT_FALSE(frame.empty());
    if (!c.date)
        dvtest::RemoveRecDates(frame);
    if (!c.timecode)
        dvtest::RemoveTimeCodes(frame);

    taptest::TPipeline p(QStringLiteral("appsrc name=src format=time caps=\"%1\" ! framelift-videonotifier name=vn ! "
                                        "avdec_dvvideo ! videoconvert ! framelift-framesnotifier name=fn ! "
                                        "framelift-videosink name=sink sync=false")
                             .arg(QString::fromLatin1(kPalCaps)));
    ASSERT_TRUE(p.Ok()) << p.Error().toStdString();
    auto* vn = TVideoNotifier::FromElement(p.Get("vn"));
    auto* fn = TFramesNotifier::FromElement(p.Get("fn"));
    // The frame notifier is given the frame length and the video notifier as the source of its
    // frame records.
    fn->SetFrameDuration(taptest::kPalFrame);
    fn->SetFrameDataSource(vn);

    FakePlatform platform;
    TDVMan manager(nullptr, FakeFactory(platform));
    // The format is set before the source is taken, so the notifier receives it when SetDVSource
    // hands it over.
    manager.SetDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    manager.SetDVSource(vn);
    std::vector<Codes> received;
    manager.OnDVcode = [&](const QString& d, const QString& t) { received.push_back({d, t}); };

    // The sink pre-rolls only once frames come.
    ASSERT_NE(gst_element_set_state(p.Pipeline(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    auto* src = GST_APP_SRC(p.Get("src"));
    // Four copies of the same frame at 40 ms steps (times 0, 40, 80 and 120 ms), the PAL rate of
    // 25 frames per second.
    constexpr int kCount = 4;
    for (int i = 0; i < kCount; ++i) {
        GstBuffer* b = gst_buffer_new_memdup(frame.data(), frame.size());
        GST_BUFFER_PTS(b) = GstClockTime(i) * 40 * GST_MSECOND;
        GST_BUFFER_DURATION(b) = 40 * GST_MSECOND;
        gst_app_src_push_buffer(src, b);
    }
    // End of stream after the last buffer, so WaitEos returns only once all four frames went
    // through.
    gst_app_src_end_of_stream(src);
    ASSERT_TRUE(p.WaitEos()) << p.Error().toStdString();
    // The pipeline is stopped before the frame notifier and the manager let go of the video
    // notifier.
    ASSERT_TRUE(p.SetState(GST_STATE_NULL));
    fn->SetFrameDataSource(nullptr);
    manager.SetDVSource(nullptr);

    // One OnDVcode per frame; all four are equal because every frame carries the same bytes.
    ASSERT_EQ(received.size(), size_t(kCount));
    for (const Codes& r : received)
        EXPECT_EQ(r, c.expected) << r.date.toStdString() << " / " << r.timecode.toStdString();
}

// Each case is named after its name field; removed packs give the manager's fallback texts, and
// the date appears in the format set at the start of the test.
INSTANTIATE_TEST_SUITE_P(
    DVPacks, DVManFrames,
    ::testing::Values(FrameCase{"Both", true, true, {"2021-04-05 10:20:30", "1:02:03:04"}},
                      FrameCase{"NoDate", false, true, {"Pas de Datecode", "1:02:03:04"}},
                      FrameCase{"NoTimeCode", true, false, {"2021-04-05 10:20:30", "Pas de Timecode"}},
                      FrameCase{"Neither", false, false, {"Pas de Datecode", "Pas de Timecode"}}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.name); });

}  // namespace
