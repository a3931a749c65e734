// The decoder manager on real GStreamer graphs and generated files: the
// decoder really changes between two installed decoders (DV: avdec_dvvideo
// and dvdec; MPEG-2: avdec_mpeg2video and mpeg2dec), pictures keep reaching
// the sink after every switch, the cycle goes on with automatic connection
// and starts over, and a restarted program uses the remembered decoder first.
#include "decoder_support.h"
#include "media/DecoderMan.h"
#include "prefs/BorvelPreferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

using namespace decodertest;

struct SwitchCase {
    const char* name;
    QString (*file)();
    const char* splitter;
    const char* first;
    const char* second;
    // Go back to the start before each switch: avdec_mpeg2video shows broken
    // pictures after a seek into the second half of the generated MPEG-2
    // program stream, whichever decoder ran before.
    bool rewind;
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecoderSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(DecoderSwitch, NextDecoderChangesTheDecoderAndPicturesKeepComing)
{
    const SwitchCase& c = GetParam();
    const QString file = c.file();
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    RealChain chain(file, QString::fromLatin1(c.splitter));
    ASSERT_TRUE(chain.ok) << chain.error.toStdString();

    const QString first = QString::fromLatin1(c.first);
    const QString second = QString::fromLatin1(c.second);
    TDecoderLinks excluded;
    TDecoderLinks remembered;
    TDecoderMan dec;
    dec.Init(&excluded, &remembered, DecoderDefaults::VideoNoDecoder());
    dec.SetGraph(chain.manager.get());
    dec.Candidates = {TFilterRec::Create(first, QStringLiteral("First ") + first, fkRegistered),
                      TFilterRec::Create(second, QStringLiteral("Second ") + second, fkRegistered)};

    ASSERT_TRUE(dec.ConnectThroughDecoder(chain.tap, chain.sink)) << chain.Graph().LastError().toStdString();
    EXPECT_EQ(dec.Key.MajorType, MEDIATYPE_Video);
    EXPECT_EQ(dec.Key, chain.Key());
    EXPECT_EQ(chain.DecoderFactory(), first);
    ASSERT_TRUE(chain.FramesKeepComing());
    EXPECT_GE(LastMark(chain.sink), 0);

    // Candidates, then automatic connection (best rank first, then the one
    // just used excluded), then the cycle starts over with the candidates.
    int filters = int(chain.Graph().Filters().size());
    const auto switchAndWatch = [&](const char* what) {
        SCOPED_TRACE(what);
        if (c.rewind) {
            ASSERT_TRUE(chain.Graph().SetPosition(0, SeekAccurate));
            chain.manager->WaitForState();
        }
        const int markBefore = c.rewind ? 0 : LastMark(chain.sink);
        ASSERT_TRUE(dec.NextDecoder()) << chain.Graph().LastError().toStdString();
        EXPECT_EQ(chain.manager->State(), TGrapheState::Running);  // it was playing
        EXPECT_EQ(chain.DecoderFactory(), dec.Current->ClassId);
        EXPECT_EQ(int(chain.Graph().Filters().size()), filters);  // one decoder at a time
        ASSERT_TRUE(chain.FramesKeepComing()) << "no pictures after switching to " << dec.Current->ClassId.toStdString();
        // A decoder starting inside a group of pictures shows a readable picture
        // from the next key frame on; the position goes on from where it was.
        int mark = -1;
        EXPECT_TRUE(WaitUntil([&] { return (mark = LastMark(chain.sink)) >= 0; }, kEventWaitMs))
            << "no readable picture from " << dec.Current->ClassId.toStdString();
        EXPECT_GE(mark, markBefore);
    };
    switchAndWatch("second candidate");
    EXPECT_EQ(dec.Current->ClassId, second);
    EXPECT_EQ(dec.Phase, 1);

    QStringList automatic;
    bool restarted = false;
    for (int i = 0; i < 8 && !restarted && !HasFatalFailure(); ++i) {
        switchAndWatch("automatic");
        if (dec.Phase == 1) {
            restarted = true;
        } else {
            EXPECT_EQ(dec.Phase, 2);
            EXPECT_FALSE(automatic.contains(dec.Current->ClassId)) << dec.Current->ClassId.toStdString();
            EXPECT_EQ(dec.ExcludedIds, automatic);  // every decoder used before, and only those
            automatic << dec.Current->ClassId;
        }
    }
    ASSERT_TRUE(restarted) << automatic.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(dec.Current->ClassId, first);  // started over with the candidates
    // Automatic connection offered both, the higher-ranked avdec_* first.
    ASSERT_FALSE(automatic.isEmpty());
    EXPECT_EQ(automatic.first(), first);
    EXPECT_TRUE(automatic.contains(second)) << automatic.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(remembered.Lookup(dec.Key), dec.Current);

    ASSERT_TRUE(chain.manager->Stop());
    ASSERT_TRUE(dec.RemoveDecoder());
    EXPECT_EQ(dec.Current, DecoderDefaults::VideoNoDecoder());
    EXPECT_FALSE(chain.Graph().ConnectedTo(IFilterGraph::PinAt(chain.tap, 1)));
    EXPECT_EQ(int(chain.Graph().Filters().size()), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderSwitch,
    ::testing::Values(SwitchCase{"DV", &LongDv, "dvdemux", "avdec_dvvideo", "dvdec", false},
                      SwitchCase{"MPEG2", &LongMpeg2, "mpegpsdemux",
                                 "avdec_mpeg2video", "mpeg2dec", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderRestart, RememberedDecoderIsUsedFirstAfterARestart)
{
    const QString file = LongDv();
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    QTemporaryDir exe;
    const auto candidates = [] {
        return QList<TFilterRecPtr>{
            TFilterRec::Create(QStringLiteral("avdec_dvvideo"), QStringLiteral("libav DV"), fkRegistered),
            TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV decoder"), fkRegistered)};
    };
    TMediaKey key;
    {
        RealChain chain(file, QStringLiteral("dvdemux"));
        ASSERT_TRUE(chain.ok) << chain.error.toStdString();
        TDecoderLinks remembered;
        TDecoderMan dec;
        dec.Init(&DecoderDefaults::ExcludedVideo(), &remembered, DecoderDefaults::VideoNoDecoder());
        dec.SetGraph(chain.manager.get());
        dec.Candidates = candidates();
        ASSERT_TRUE(dec.ConnectThroughDecoder(chain.tap, chain.sink));
        ASSERT_TRUE(dec.NextDecoder());  // the user prefers the second one
        ASSERT_EQ(chain.DecoderFactory(), QStringLiteral("dvdec"));
        key = dec.Key;

        TBorvelPreferences prefs;
        prefs.SetExeFolder(exe.path());
        prefs.ApplyMode(spPortable);
        ASSERT_TRUE(SaveDecoderLinks(remembered, prefs, kVideoDecodersSection));
        ASSERT_TRUE(prefs.Flush());
    }

    // A new program: links from the preferences, a new graph and manager.
    TBorvelPreferences prefs;
    prefs.SetExeFolder(exe.path());
    prefs.ApplyMode(spPortable);
    TDecoderLinks remembered;
    ASSERT_TRUE(LoadDecoderLinks(remembered, prefs, kVideoDecodersSection));
    RealChain chain(file, QStringLiteral("dvdemux"));
    ASSERT_TRUE(chain.ok) << chain.error.toStdString();
    ASSERT_EQ(chain.Key(), key);
    TDecoderMan dec;
    dec.Init(&DecoderDefaults::ExcludedVideo(), &remembered, DecoderDefaults::VideoNoDecoder());
    dec.SetGraph(chain.manager.get());
    dec.Candidates = candidates();
    dec.RememberedDecoder = remembered.Lookup(chain.Key());
    ASSERT_TRUE(dec.RememberedDecoder);
    ASSERT_TRUE(dec.ConnectThroughDecoder(chain.tap, chain.sink));
    EXPECT_EQ(dec.Current, dec.RememberedDecoder);
    EXPECT_EQ(dec.Current->Name, QStringLiteral("DV decoder"));
    EXPECT_EQ(chain.DecoderFactory(), QStringLiteral("dvdec"));
    EXPECT_TRUE(chain.FramesKeepComing());
    EXPECT_GE(LastMark(chain.sink), 0);

    // The candidate equal to the remembered decoder is not tried again.
    ASSERT_TRUE(dec.NextDecoder());
    EXPECT_EQ(chain.DecoderFactory(), QStringLiteral("avdec_dvvideo"));
    EXPECT_EQ(dec.Current->Name, QStringLiteral("libav DV"));
    EXPECT_TRUE(chain.FramesKeepComing());
}

TEST(DecoderExtras, RegisteredSubtitleFilterSitsBeforeTheRendererAcrossSwitches)
{
    const QString file = LongDv();
    ASSERT_FALSE(file.isEmpty()) << TestMedia::LastError().toStdString();
    RealChain chain(file, QStringLiteral("dvdemux"));
    ASSERT_TRUE(chain.ok) << chain.error.toStdString();
    TDecoderLinks excluded, remembered;
    TDecoderMan dec;
    dec.Init(&excluded, &remembered, DecoderDefaults::VideoNoDecoder());
    dec.SetGraph(chain.manager.get());
    dec.Candidates = {TFilterRec::Create(QStringLiteral("dvdec"), QStringLiteral("DV decoder"), fkRegistered),
                      TFilterRec::Create(QStringLiteral("avdec_dvvideo"), QStringLiteral("libav DV"), fkRegistered)};
    dec.Extra2 = DecoderDefaults::SubtitleFilter();  // private filters off

    ASSERT_TRUE(dec.ConnectThroughDecoder(chain.tap, chain.sink)) << chain.Graph().LastError().toStdString();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        const TFilterPtr subtitles = dec.SubtitleRenderer();
        ASSERT_TRUE(subtitles);
        EXPECT_EQ(subtitles->Name(), QStringLiteral("VS Filter"));
        EXPECT_EQ(subtitles->FactoryName(), kSubtitleFilterId);
        // decoder -> subtitle filter (picture input; the subtitle input stays free) -> renderer
        const TPinPtr atSink = chain.Graph().ConnectedTo(IFilterGraph::PinAt(chain.sink, 0));
        ASSERT_TRUE(atSink);
        EXPECT_EQ(atSink->Filter(), subtitles);
        const TPinPtr picture = chain.Graph().FindPin(subtitles, TPinDirection::Input, {}, {}, false, 0);
        const TPinPtr fromDecoder = chain.Graph().ConnectedTo(picture);
        ASSERT_TRUE(fromDecoder);
        EXPECT_EQ(fromDecoder->Filter()->FactoryName(), dec.Current->ClassId);
        EXPECT_FALSE(chain.Graph().ConnectedTo(chain.Graph().FindPin(subtitles, TPinDirection::Input, {}, {}, false, 1)));
        ASSERT_TRUE(chain.FramesKeepComing());
        int mark = -1;
        EXPECT_TRUE(WaitUntil([&] { return (mark = LastMark(chain.sink)) >= 0; }, kEventWaitMs));
        if (step == 0) {
            ASSERT_TRUE(dec.NextDecoder());
        }
    }
    EXPECT_EQ(dec.Current->ClassId, QStringLiteral("avdec_dvvideo"));
    chain.manager->Stop();
    ASSERT_TRUE(dec.RemoveDecoder());
    DecoderDefaults::SubtitleFilter()->Release();  // a process-wide record: leave it unmade
}

}  // namespace
