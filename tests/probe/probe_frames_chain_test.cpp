// framelift-probe --frames on the program's chain: every presented frame of
// files in several containers, each with the position of its place in the
// stream, in order, none twice (the decoders reorder long-GOP streams, the
// Matroska demuxer sends a second segment while the frames flow).
#include "probe_support.h"

#include "media/MediaTime.h"
#include "support/TestMedia.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <ostream>

using namespace probetest;

namespace {

struct FramesCase {
    const char* name;
    TestMedia::Preset preset;
};

void PrintTo(const FramesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProbeChainFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(ProbeChainFrames, EveryFrameOnceInOrderWithItsPosition)
{
    const QString path = TestMedia::Path(GetParam().preset);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
    const TestMedia::VideoRecipe recipe = TestMedia::Recipe(GetParam().preset);
    const TMediaTime frame = 10'000'000LL * recipe.rateDen / recipe.rateNum;
    const ProbeRun run = RunProbe({QStringLiteral("--json"), QStringLiteral("--frames"), path});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonArray frames = JsonOf(run).value(QStringLiteral("frames")).toArray();
    ASSERT_EQ(frames.size(), recipe.frames);
    for (int i = 0; i < frames.size(); ++i) {
        const QJsonObject f = frames[i].toObject();
        EXPECT_EQ(f.value(QStringLiteral("n")).toInt(-1), i);
        EXPECT_EQ(f.value(QStringLiteral("position")).toString(), FormatFrameTime(frame, i * frame)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProbeChainFrames,
                         ::testing::Values(FramesCase{"H264Mkv", TestMedia::Preset::H264Mkv},
                                           FramesCase{"H264Mp4", TestMedia::Preset::H264Mp4},
                                           FramesCase{"MjpegAvi", TestMedia::Preset::MjpegAvi},
                                           FramesCase{"DvAvi", TestMedia::Preset::DvPalAvi},
                                           FramesCase{"TwoAudioTracksMkv", TestMedia::Preset::TwoAudioTracks}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
