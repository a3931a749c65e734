// framelift-probe --frames on the program's chain: every presented frame of
// files in several containers, each with the position of its place in the
// stream, in order, none twice (the decoders reorder long-GOP streams, the
// Matroska demuxer sends a second segment while the frames flow, nothing
// tells the MPEG-2 decoder to skip B-frames when no clock runs).
#include "probe_support.h"

#include "base/MediaTime.h"
#include "support/TestMedia.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <ostream>

using namespace probetest;

namespace {

struct FramesCase {
    const char* name;
    TestMedia::Preset preset;
    void (*adjust)(TestMedia::VideoRecipe&) = nullptr;
};

// ffmpeg's defaults for H.264 with AAC in Matroska: the video starts a little
// after the sound.
void AacMkv(TestMedia::VideoRecipe& r)
{
    r.name = QStringLiteral("h264-aac");
    r.audioCodecs = {QStringLiteral("aac")};
    r.gop = 0;
    r.bframes = -1;
}

// A longer MPEG-2 stream with B-frames: a decoder that hears it is late skips
// them.
void LongMpeg2(TestMedia::VideoRecipe& r)
{
    r.name = QStringLiteral("mpeg2-long");
    r.frames = 250;
}

void PrintTo(const FramesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProbeChainFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(ProbeChainFrames, EveryFrameOnceInOrderWithItsPosition)
{
    TestMedia::VideoRecipe recipe = TestMedia::Recipe(GetParam().preset);
    if (GetParam().adjust)
        GetParam().adjust(recipe);
    const QString path = TestMedia::Video(recipe);
    ASSERT_FALSE(path.isEmpty()) << TestMedia::LastError().toStdString();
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
                                           FramesCase{"TwoAudioTracksMkv", TestMedia::Preset::TwoAudioTracks},
                                           FramesCase{"H264AacMkv", TestMedia::Preset::H264Mkv, AacMkv},
                                           FramesCase{"Mpeg2Ts", TestMedia::Preset::Mpeg2Ts, LongMpeg2},
                                           FramesCase{"Mpeg2Ps", TestMedia::Preset::Mpeg2Ps, LongMpeg2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
