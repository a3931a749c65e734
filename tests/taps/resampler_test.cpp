// TResampler arithmetic: buffer sizing, accepted input types, frame counts,
// interpolated values, rounding, the carry across buffers and pass-through.
#include "taps/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Writes each sample low byte first, matching S16LE; a negative sample goes through uint16_t, so
// -1 becomes 0xFF 0xFF.
std::vector<uint8_t> ToBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        const auto u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

// Reverses ToBytes. A trailing odd byte is ignored, because the loop needs both bytes of a sample.
std::vector<int16_t> ToSamples(const uint8_t* p, size_t n)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < n; i += 2)
        samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(p[i] | (p[i + 1] << 8))));
    return samples;
}

// StartStreaming comes last, so the reading state (Phase, Need, Carry) starts fresh after the
// types are set.
TResampler Make(int inRate, int inChannels, int outRate, int outChannels, bool enabled = true)
{
    TResampler r;
    r.SetEnabled(enabled);
    r.SetOutRate(outRate);
    r.SetInputType(inRate, inChannels, 16);
    r.SetOutputType(outRate, outChannels);
    r.StartStreaming();
    return r;
}

// Feeds the samples in buffers of the given frame counts (cycled), each into an
// output sized as the element sizes it, and returns all output samples.
std::vector<int16_t> Convert(TResampler& r, const std::vector<int16_t>& input,
                         const std::vector<size_t>& framesPerBuffer)
{
    const std::vector<uint8_t> bytes = ToBytes(input);
    const size_t frameBytes = static_cast<size_t>(r.InChannels) * 2;
    std::vector<int16_t> output;
    size_t offset = 0;
    size_t k = 0;
    while (offset < bytes.size()) {
        // The frame counts repeat through framesPerBuffer, and the last buffer is cut to the bytes
        // left. For example, pattern {3, 1, 7} over 10 frames gives buffers of 3, 1, 3 and 3
        // frames.
        size_t len = framesPerBuffer[k++ % framesPerBuffer.size()] * frameBytes;
        if (len > bytes.size() - offset)
            len = bytes.size() - offset;
        std::vector<uint8_t> in(bytes.begin() + static_cast<ptrdiff_t>(offset),
                                bytes.begin() + static_cast<ptrdiff_t>(offset + len));
        // Sized through the instance's OutputBufferSize, the same way the element sizes its output
        // buffers.
        std::vector<uint8_t> out(r.OutputBufferSize(len));
        const size_t written = r.Transform(in.data(), in.size(), out.data(), out.size());
        // Strictly less: an output filled to the last byte could mean Transform stopped for lack
        // of room, so the test demands spare space.
        EXPECT_LT(written, out.size()) << "output buffer filled up: input would be lost";
        const std::vector<int16_t> s = ToSamples(out.data(), written);
        output.insert(output.end(), s.begin(), s.end());
        offset += len;
    }
    return output;
}

// A linear congruential generator whose upper 16 bits become each sample. The same seed always
// gives the same signal, so runs with different buffer splits can compare outputs.
std::vector<int16_t> Signal(size_t count, uint32_t seed)
{
    std::vector<int16_t> v(count);
    uint32_t x = seed;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(x >> 16);
    }
    return v;
}

// ---------------------------------------------------------------------------

struct SizeCase {
    size_t inSize;
    int inChannels, inRate, outChannels, outRate;
    size_t expected;
};

class ResamplerBufferSize : public ::testing::TestWithParam<SizeCase> {};

// The expected values follow the larger of the input size and floor(inSize * outChannels * outRate
// / (inChannels * inRate)) + 256. For example, 1000 * 2 * 44100 / (2 * 32000) = 1378.125, which
// gives 1378 + 256 = 1634. A zero channel count or rate returns the input size.
TEST_P(ResamplerBufferSize, MatchesFormula)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(TResampler::OutputBufferSize(c.inSize, c.inChannels, c.inRate, c.outChannels,
                                           c.outRate),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerBufferSize,
    ::testing::Values(
        // 4096 * 44100 / 48000 = 3763 (+256 = 4019) is below the input size.
        SizeCase{4096, 2, 48000, 2, 44100, 4096},
        // 2 * 4096 * 44100 / 22050 = 16384, + 256.
        SizeCase{4096, 1, 22050, 2, 44100, 16640},
        // 1000 * 44100 / 32000 = 1378.125.
        SizeCase{1000, 2, 32000, 2, 44100, 1634},
        // 2 * 2147483647 * 192000 / 8000 = 103079215056: past 32 bits.
        SizeCase{2147483647u, 1, 8000, 2, 192000, 103079215312ull},
        // The product overflows 64 bits; the result saturates.
        SizeCase{std::numeric_limits<size_t>::max() / 2, 1, 1, 2, std::numeric_limits<int>::max(),
                 std::numeric_limits<size_t>::max()},
        // Unknown types leave the size as it is.
        SizeCase{512, 0, 48000, 2, 44100, 512}, SizeCase{512, 2, 0, 2, 44100, 512},
        SizeCase{512, 2, 48000, 2, 0, 512}));

struct TypeCase {
    int tag, bits;
    bool accepted;
};

class ResamplerInputType : public ::testing::TestWithParam<TypeCase> {};

// Only PCM with 16 bits is accepted; every other bit depth and IEEE float at any width are
// refused.
TEST_P(ResamplerInputType, OnlySixteenBitPcm)
{
    EXPECT_EQ(TResampler::CheckInputType(GetParam().tag, GetParam().bits), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResamplerInputType,
                         ::testing::Values(TypeCase{TResampler::WaveFormatPcm, 16, true},
                                           TypeCase{TResampler::WaveFormatPcm, 24, false},
                                           TypeCase{TResampler::WaveFormatPcm, 8, false},
                                           TypeCase{TResampler::WaveFormatPcm, 32, false},
                                           TypeCase{TResampler::WaveFormatIeeeFloat, 32, false},
                                           TypeCase{TResampler::WaveFormatIeeeFloat, 16, false}));

// Checked after one Transform call. 48000 / 44100 is 1 with remainder 3900, so IntStep is 1 and
// FracStep is 3900/44100. 22050 / 44100 gives a step of 0 plus 0.5.
TEST(Resampler, StepsFromRates)
{
    TResampler r = Make(48000, 2, 44100, 2);
    std::vector<uint8_t> in(4), out(16);
    r.Transform(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(r.IntStep, 1);
    EXPECT_NEAR(r.FracStep, 3900.0 / 44100.0, 1e-12);

    TResampler up = Make(22050, 1, 44100, 2);
    up.Transform(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(up.IntStep, 0);
    EXPECT_DOUBLE_EQ(up.FracStep, 0.5);
}

// ---------------------------------------------------------------------------
// Frame counts.

struct CountCase {
    int inRate, inChannels, outRate, outChannels;
    size_t framesPerBuffer, buffers;
};

class ResamplerFrameCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ResamplerFrameCount, FollowsRateRatio)
{
    const CountCase& c = GetParam();
    TResampler r = Make(c.inRate, c.inChannels, c.outRate, c.outChannels);
    const size_t inFrames = c.framesPerBuffer * c.buffers;
    const std::vector<int16_t> out = Convert(
        r, Signal(inFrames * static_cast<size_t>(c.inChannels), 7), {c.framesPerBuffer});
    // Output must consist of whole frames in the output channel count.
    ASSERT_EQ(out.size() % static_cast<size_t>(c.outChannels), 0u);
    const double outFrames = static_cast<double>(out.size() / static_cast<size_t>(c.outChannels));
    // For example, 480 frames at 48000 to 44100 expect 441 frames, with a tolerance of 44100/48000
    // + 1, about 1.92 frames.
    const double expected = static_cast<double>(inFrames) * c.outRate / c.inRate;
    // The last input frame may wait for a pair that never comes.
    EXPECT_LE(std::abs(outFrames - expected), static_cast<double>(c.outRate) / c.inRate + 1)
        << outFrames << " frames, about " << expected << " expected";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerFrameCount,
    ::testing::Values(CountCase{48000, 2, 44100, 2, 480, 1},   // 441 frames
                      CountCase{48000, 2, 44100, 2, 480, 100}, // one second: 44100
                      CountCase{22050, 1, 44100, 2, 1024, 10}, CountCase{32000, 2, 44100, 2, 1000, 8},
                      CountCase{48000, 2, 44100, 1, 777, 9}, CountCase{8000, 1, 44100, 1, 100, 10},
                      CountCase{96000, 2, 44100, 2, 4410, 3}, CountCase{44100, 2, 44100, 2, 333, 5}));

// One 480-frame buffer should give about 441 frames; 440 to 442 are allowed.
TEST(Resampler, FortyEightToFortyFourOneInOneBuffer)
{
    TResampler r = Make(48000, 2, 44100, 2);
    const std::vector<int16_t> out = Convert(r, Signal(480 * 2, 3), {480});
    const size_t frames = out.size() / 2;
    EXPECT_GE(frames, 440u);
    EXPECT_LE(frames, 442u);
}

// ---------------------------------------------------------------------------
// Values.

struct ValueCase {
    const char* name;
    int inRate, inChannels, outRate, outChannels;
    std::vector<int16_t> input;
    std::vector<int16_t> expected;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResamplerValues : public ::testing::TestWithParam<ValueCase> {};

// With the OneFramePerBuffer test below, this expects identical output from one buffer of up to
// 1000 frames and from one frame per buffer.
TEST_P(ResamplerValues, OneBuffer)
{
    const ValueCase& c = GetParam();
    TResampler r = Make(c.inRate, c.inChannels, c.outRate, c.outChannels);
    EXPECT_EQ(Convert(r, c.input, {1000}), c.expected);
}

TEST_P(ResamplerValues, OneFramePerBuffer)
{
    const ValueCase& c = GetParam();
    TResampler r = Make(c.inRate, c.inChannels, c.outRate, c.outChannels);
    EXPECT_EQ(Convert(r, c.input, {1}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerValues,
    ::testing::Values(
        // Each input sample once unchanged, once as the mean with the next one;
        // 150.5 and -49.5 round to the even neighbour. The last sample waits
        // for its pair.
        ValueCase{"MonoToStereoDoubled", 22050, 1, 44100, 2, {0, 100, 201, -300},
                  {0, 0, 50, 50, 100, 100, 150, 150, 201, 201, -50, -50}},
        ValueCase{"MonoToMonoHalvesToEven", 22050, 1, 44100, 1, {1, 2, 3, 4},
                  {1, 2, 2, 2, 3, 4}},
        ValueCase{"MonoToMonoNegativeHalves", 22050, 1, 44100, 1, {-1, -2, -3},
                  {-1, -2, -2, -2}},
        // Stereo doubling: the mean needs the second frame of each pair even
        // though the frame at phase 0 is written without it.
        ValueCase{"StereoToStereoDoubled", 22050, 2, 44100, 2,
                  {0, 0, 100, -100, 201, -201},
                  {0, 0, 50, -50, 100, -100, 150, -150, 201, -201}},
        // Equal rates copy stereo frames unchanged, the last one included.
        ValueCase{"StereoSameRate", 44100, 2, 44100, 2, {1, -1, 32767, -32768, 5, 6},
                  {1, -1, 32767, -32768, 5, 6}},
        // (left + right) / 2 toward zero: 49 / 2 = 24, -49 / 2 = -24, 1 / 2 = 0.
        ValueCase{"StereoToMonoTowardZero", 44100, 2, 44100, 1,
                  {100, -51, -100, 51, 1, 0, -1, 0, 32767, 32767, -32768, -32768, 0, 0},
                  {24, -24, 0, 0, 32767, -32768}},
        // Three to one: every third sample.
        ValueCase{"MonoDecimateByThree", 48000, 1, 16000, 1,
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 3, 6, 9}},
        // Extremes stay in range.
        ValueCase{"MonoExtremes", 22050, 1, 44100, 1, {32767, -32768, 32767},
                  {32767, 0, -32768, 0}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Carry across buffers.

TEST(Resampler, BufferEndingInsideAPairCarriesMinusFour)
{
    // 48000 -> 44100 stereo: the first frame is written at phase 0, then the
    // pair (frame 1, frame 2) is needed, and the buffer holds only frame 1.
    const std::vector<int16_t> frames = {1000, -1000, 2000, -2000, 3000, -3000};
    // The reference result: all three frames in a single call.
    TResampler whole = Make(48000, 2, 44100, 2);
    const std::vector<int16_t> expected = Convert(whole, frames, {3});

    TResampler r = Make(48000, 2, 44100, 2);
    const std::vector<uint8_t> bytes = ToBytes(frames);
    std::vector<uint8_t> out(256);
    // Eight bytes hold stereo frames 0 and 1. Frame 0 is written; the pair (1, 2) lacks frame 2.
    // Carry -4 is one stereo frame of bytes, and Need 1 is the single missing frame.
    size_t n = r.Transform(bytes.data(), 8, out.data(), out.size());
    EXPECT_EQ(ToSamples(out.data(), n), (std::vector<int16_t>{1000, -1000}));
    EXPECT_EQ(r.Carry, -4);
    EXPECT_EQ(r.Need, 1);

    std::vector<int16_t> joined = ToSamples(out.data(), n);
    // The next four bytes are frame 2 alone.
    n = r.Transform(bytes.data() + 8, 4, out.data(), out.size());
    const std::vector<int16_t> second = ToSamples(out.data(), n);
    // The first frame of the new buffer completes the pair (phase 3900/44100).
    ASSERT_EQ(second.size(), 2u);
    // p is the FracStep from StepsFromRates. For example, (1 - p) * 2000 + p * 3000 is about
    // 2088.4, which rounds to 2088.
    const double p = 3900.0 / 44100.0;
    EXPECT_EQ(second[0], static_cast<int16_t>(std::lround((1 - p) * 2000 + p * 3000)));
    EXPECT_EQ(second[1], static_cast<int16_t>(std::lround((1 - p) * -2000 + p * -3000)));
    joined.insert(joined.end(), second.begin(), second.end());
    // The split output must equal the reference from the single call.
    EXPECT_EQ(joined, expected);
}

TEST(Resampler, MonoCarryMinusTwoThenPositiveCarry)
{
    // 22050 mono -> 44100: the last sample of a buffer waits for its pair.
    TResampler up = Make(22050, 1, 44100, 1);
    const std::vector<uint8_t> a = ToBytes({10, 20});
    std::vector<uint8_t> out(64);
    // From {10, 20} it writes 10 and their mean 15, while 20 waits for its pair, so Carry is -2,
    // one mono sample.
    up.Transform(a.data(), a.size(), out.data(), out.size());
    EXPECT_EQ(up.Carry, -2);

    // 48000 -> 16000 mono: after 11 samples the next read is sample 12,
    // one sample into the next buffer.
    TResampler down = Make(48000, 1, 16000, 1);
    const std::vector<uint8_t> b = ToBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Samples 0, 3, 6 and 9 are read from 11 samples. The next read, sample 12, lies one sample (2
    // bytes) past this buffer's end, so Carry is 2.
    size_t n = down.Transform(b.data(), b.size(), out.data(), out.size());
    EXPECT_EQ(ToSamples(out.data(), n), (std::vector<int16_t>{0, 3, 6, 9}));
    EXPECT_EQ(down.Carry, 2);
    const std::vector<uint8_t> c = ToBytes({11, 12, 13, 14, 15, 16});
    // The new buffer starts at sample 11. It is skipped, 12 and 15 are written, and 18 lies beyond
    // the buffer.
    n = down.Transform(c.data(), c.size(), out.data(), out.size());
    EXPECT_EQ(ToSamples(out.data(), n), (std::vector<int16_t>{12, 15}));
}

struct SplitCase {
    int inRate, inChannels, outRate, outChannels;
};

class ResamplerSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ResamplerSplit, OutputDoesNotDependOnBufferBoundaries)
{
    const SplitCase& c = GetParam();
    // 3000 frames, long enough for each split pattern below to cross many buffer boundaries.
    const std::vector<int16_t> input = Signal(3000 * static_cast<size_t>(c.inChannels), 11);
    TResampler whole = Make(c.inRate, c.inChannels, c.outRate, c.outChannels);
    const std::vector<int16_t> expected = Convert(whole, input, {3000});
    for (const std::vector<size_t>& pattern :
         {std::vector<size_t>{1}, {2}, {3, 1, 7}, {5, 11, 1, 2}, {64}, {1023, 1}}) {
        TResampler r = Make(c.inRate, c.inChannels, c.outRate, c.outChannels);
        // A fresh resampler for each pattern, so no carry leaks from one pattern into the next.
        EXPECT_EQ(Convert(r, input, pattern), expected) << "first split size " << pattern[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResamplerSplit,
                         ::testing::Values(SplitCase{48000, 2, 44100, 2}, SplitCase{48000, 2, 44100, 1},
                                           SplitCase{22050, 1, 44100, 2}, SplitCase{22050, 1, 44100, 1},
                                           SplitCase{32000, 2, 44100, 2}, SplitCase{11025, 2, 44100, 1},
                                           SplitCase{96000, 1, 44100, 2}, SplitCase{8000, 1, 48000, 1}));

TEST(Resampler, NewInputTypeRestartsReading)
{
    TResampler r = Make(48000, 2, 44100, 2);
    const std::vector<uint8_t> bytes = ToBytes({1, 2, 3, 4});
    std::vector<uint8_t> out(64);
    r.Transform(bytes.data(), bytes.size(), out.data(), out.size());
    EXPECT_EQ(r.Carry, -4);
    // A new input type drops the carried stereo frame: Carry returns to 0 and Need to 2.
    r.SetInputType(22050, 1, 16);
    EXPECT_EQ(r.Need, 2);
    EXPECT_EQ(r.Carry, 0);
    const std::vector<uint8_t> mono = ToBytes({7, 9});
    const size_t n = r.Transform(mono.data(), mono.size(), out.data(), out.size());
    const std::vector<int16_t> got = ToSamples(out.data(), n);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 7);  // read from the new buffer's start, not from a stale offset
}

TEST(Resampler, StartStreamingResetsState)
{
    TResampler r = Make(48000, 2, 44100, 2);
    const std::vector<uint8_t> bytes = ToBytes(Signal(200, 5));
    std::vector<uint8_t> out(r.OutputBufferSize(bytes.size()));
    r.Transform(bytes.data(), bytes.size(), out.data(), out.size());
    // After a buffer has moved the state, StartStreaming brings Phase, Need and Carry back to
    // their start values.
    r.StartStreaming();
    EXPECT_EQ(r.Phase, 0);
    EXPECT_EQ(r.Need, 2);
    EXPECT_EQ(r.Carry, 0);
}

// ---------------------------------------------------------------------------
// Pass-through, small outputs, unusable types.

TEST(Resampler, DisabledCopiesBytesUnchanged)
{
    // Disabled, it copies bytes whatever the rates are and returns the input size, even for an odd
    // sample count.
    TResampler r = Make(48000, 2, 44100, 2, /*enabled=*/false);
    const std::vector<uint8_t> in = ToBytes(Signal(999, 9));  // odd sample count too
    std::vector<uint8_t> out(in.size() + 10, 0xAB);
    const size_t n = r.Transform(in.data(), in.size(), out.data(), out.size());
    ASSERT_EQ(n, in.size());
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
}

TEST(Resampler, OutputTooSmallNeverReadsOutsideTheInput)
{
    // The output takes three frames per call; the rest of each buffer is
    // dropped and later calls still read only inside their own buffer.
    TResampler r = Make(22050, 1, 44100, 2);
    // Input buffers of 1 to 5 mono samples go into 12-byte outputs, which hold three stereo frames
    // of 4 bytes each.
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> in = ToBytes(Signal(static_cast<size_t>(1 + i % 5), static_cast<uint32_t>(i)));
        std::vector<uint8_t> out(12);
        const size_t n = r.Transform(in.data(), in.size(), out.data(), out.size());
        EXPECT_LE(n, out.size());
        // Only whole stereo frames are written.
        EXPECT_EQ(n % 4, 0u);
    }
}

TEST(Resampler, UnsupportedChannelCountProducesNothing)
{
    // With six input channels, Transform returns 0 even into an output of the usual size.
    TResampler r = Make(48000, 6, 44100, 2);
    const std::vector<uint8_t> in = ToBytes(Signal(60, 1));
    std::vector<uint8_t> out(r.OutputBufferSize(in.size()));
    EXPECT_EQ(r.Transform(in.data(), in.size(), out.data(), out.size()), 0u);
}

}  // namespace
