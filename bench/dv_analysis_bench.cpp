// Per-frame cost of the DV analyses on real PAL and NTSC frames written by
// ffmpeg (time code, recording date, 48 kHz audio).
#include "taps/DVAnalysis.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::uint8_t> MakeFrame(bool pal)
{
    char dir[] = "/tmp/dvbenchXXXXXX";
    if (mkdtemp(dir) == nullptr)
        return {};
    const std::string out = std::string(dir) + "/frame.dv";
    const std::string cmd =
        std::string("ffmpeg -v error -y -f lavfi -i ")
        + (pal ? "testsrc=size=720x576:rate=25" : "testsrc=size=720x480:rate=30000/1001")
        + " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.2 -target " + (pal ? "pal-dv" : "ntsc-dv")
        + " -timecode 01:02:03:04 -metadata creation_time=2021-04-05T10:20:30 " + out + " </dev/null";
    std::vector<std::uint8_t> frame;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(out, std::ios::binary);
        frame.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        frame.resize(std::min(frame.size(), pal ? DVFrameSize625 : DVFrameSize525));
    }
    std::remove(out.c_str());
    rmdir(dir);
    return frame;
}

const std::vector<std::uint8_t>& Frame(bool pal)
{
    static const std::vector<std::uint8_t> palFrame = MakeFrame(true);
    static const std::vector<std::uint8_t> ntscFrame = MakeFrame(false);
    return pal ? palFrame : ntscFrame;
}

// Writes a BCD time code into every sequence, as a camcorder does per frame.
void SetTimeCode(std::vector<std::uint8_t>& frame, unsigned n)
{
    const unsigned f = n % 25, s = (n / 25) % 60;
    for (std::size_t k = 0; k < frame.size() / DVSequenceSize; ++k) {
        std::uint8_t* seq = frame.data() + k * DVSequenceSize;
        seq[111] = std::uint8_t(((f / 10) << 4) | (f % 10));
        seq[112] = std::uint8_t(((s / 10) << 4) | (s % 10));
    }
}

template <bool Interleaved>
void RunAnalysis(benchmark::State& state, bool pal, bool newDateEveryFrame)
{
    std::vector<std::uint8_t> frame = Frame(pal);
    if (frame.size() != (pal ? DVFrameSize625 : DVFrameSize525)) {
        state.SkipWithError("ffmpeg could not make a DV frame");
        return;
    }
    // Successive frames: the time code advances every frame.
    std::vector<std::vector<std::uint8_t>> frames(50, frame);
    for (unsigned i = 0; i < frames.size(); ++i) {
        SetTimeCode(frames[i], i);
        if (newDateEveryFrame)
            frames[i][458 + 7] = std::uint8_t(((i / 10) << 4) | (i % 10)); // seconds of sequence 0
    }
    TDVAnalysis dv;
    dv.DateFormat = QStringLiteral("ddddd - tt");
    TframeData cur;
    TVideoData video;
    video.CodecName = QStringLiteral("DV Type 2");
    TframeData ring[48];
    std::size_t i = 0, slot = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t>& f = frames[i];
        if (++i == frames.size())
            i = 0;
        bool done;
        if constexpr (Interleaved)
            done = dv.AnalyseDVInterleavedSample(f.data(), f.size(), cur, video);
        else
            done = dv.AnalyseDVVideoSample(f.data(), f.size(), cur, video);
        benchmark::DoNotOptimize(done);
        // The notifier keeps a copy of each record in its ring.
        ring[slot] = cur;
        if (++slot == 48)
            slot = 0;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DVVideoSample_Pal(benchmark::State& s) { RunAnalysis<false>(s, true, false); }
void BM_DVVideoSample_Ntsc(benchmark::State& s) { RunAnalysis<false>(s, false, false); }
void BM_DVInterleavedSample_Pal(benchmark::State& s) { RunAnalysis<true>(s, true, false); }
void BM_DVInterleavedSample_Ntsc(benchmark::State& s) { RunAnalysis<true>(s, false, false); }
// Worst case: a new recording second on every frame, so the date text is
// formatted every time (real footage changes it once every 25 or 30 frames).
void BM_DVVideoSample_Pal_NewDateEveryFrame(benchmark::State& s) { RunAnalysis<false>(s, true, true); }

} // namespace

BENCHMARK(BM_DVVideoSample_Pal);
BENCHMARK(BM_DVVideoSample_Ntsc);
BENCHMARK(BM_DVInterleavedSample_Pal);
BENCHMARK(BM_DVInterleavedSample_Ntsc);
BENCHMARK(BM_DVVideoSample_Pal_NewDateEveryFrame);

BENCHMARK_MAIN();
