/*
 * Converts interleaved 16-bit little-endian PCM, mono or stereo, to another rate and channel count
 * by linear interpolation between two neighbouring input frames. SetInputType and StartStreaming
 * reset the reading state. UpdateSteps turns the two rates into a whole and a fractional input
 * step per output frame. Transform keeps HeldA, HeldB, Phase, Need and Carry between calls, so an
 * interpolation pair may span two buffers, and OutputBufferSize gives callers an output size for
 * one input buffer.
 */
#include "taps/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// 128-bit so that inSize times a channel count times a rate, below 2^64 * 2^31 * 2^31, cannot
// overflow.
__extension__ typedef unsigned __int128 Wide;

inline int16_t ReadSample(const uint8_t* p)
{
    // The low byte comes first, then the 16 bits are read as signed: bytes FF FF give -1.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline void WriteSample(uint8_t* p, int v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// Nearest integer, halves to the even neighbour, whatever the FPU rounding
// mode; clamped to the 16-bit range.
inline int RoundHalfEven(double x)
{
    // Example: 2.5 gives floor 2, d 0.5 and fmod 0, so 2; 3.5 gives 4; -1.5 gives floor -2 and
    // fmod -0, which equals 0, so -2.
    const double f = std::floor(x);
    const double d = x - f;
    double r = f;
    if (d > 0.5)
        r = f + 1;
    else if (d == 0.5)
        r = std::fmod(f, 2.0) == 0 ? f : f + 1;
    r = std::clamp(r, -32768.0, 32767.0);
    return static_cast<int>(r);
}

}  // namespace

bool TResampler::CheckInputType(int formatTag, int bitsPerSample)
{
    return formatTag == WaveFormatPcm && bitsPerSample == 16;
}

size_t TResampler::OutputBufferSize(size_t inSize, int inChannels, int inRate,
                                    int outChannels, int outRate)
{
    if (inChannels <= 0 || inRate <= 0 || outChannels <= 0 || outRate <= 0)
        return inSize;
    const Wide num = static_cast<Wide>(inSize) * static_cast<Wide>(outChannels)
                     * static_cast<Wide>(outRate);
    const Wide den = static_cast<Wide>(inChannels) * static_cast<Wide>(inRate);
    // Example: 4410 bytes of stereo 44100 Hz to mono 22050 Hz gives 4410*1*22050 / (2*44100) =
    // 1102, plus 256 is 1358, and std::max then returns 4410.
    Wide size = num / den + 256;
    if (size > std::numeric_limits<size_t>::max())
        size = std::numeric_limits<size_t>::max();
    return std::max(inSize, static_cast<size_t>(size));
}

// Phase keeps its value here; only StartStreaming clears it.
void TResampler::SetInputType(int rate, int channels, int bits)
{
    InRate = rate;
    InChannels = channels;
    InBits = bits;
    Need = 2;
    Carry = 0;
    HeldBValid = false;
    UpdateSteps();
}

void TResampler::SetOutputType(int rate, int channels)
{
    OutRate = rate;
    OutChannels = channels;
    UpdateSteps();
}

void TResampler::StartStreaming()
{
    Phase = 0;
    Need = 2;
    Carry = 0;
    HeldBValid = false;
}

// Example: 48000 to 44100 gives IntStep 1 and FracStep 3900/44100, about 0.088; 44100 to 48000
// gives IntStep 0 and FracStep 0.91875.
void TResampler::UpdateSteps()
{
    if (InRate > 0 && OutRate > 0) {
        IntStep = InRate / OutRate;
        FracStep = static_cast<double>(InRate % OutRate) / OutRate;
    } else {
        IntStep = 0;
        FracStep = 0;
    }
}

size_t TResampler::Transform(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity)
{
    // Recomputed on each call because SetOutRate changes OutRate without updating the steps.
    UpdateSteps();
    if (!Enabled) {
        const size_t n = std::min(inLength, outCapacity);
        if (n > 0)
            std::memcpy(out, in, n);
        return n;
    }
    if ((InChannels != 1 && InChannels != 2) || (OutChannels != 1 && OutChannels != 2)
        || InRate <= 0 || OutRate <= 0)
        return 0;

    const int64_t inFrame = InChannels * 2;
    const size_t outFrame = static_cast<size_t>(OutChannels) * 2;
    // Capped so that pos + 2 * inFrame stays within int64_t.
    const int64_t length = static_cast<int64_t>(
        std::min<size_t>(inLength, static_cast<size_t>(std::numeric_limits<int64_t>::max() / 2)));
    const bool stereoIn = InChannels == 2;
    const bool stereoToStereo = stereoIn && OutChannels == 2;

    auto readFrame = [&](int64_t at, int16_t* frame) {
        const uint8_t* p = in + at;
        frame[0] = ReadSample(p);
        frame[1] = stereoIn ? ReadSample(p + 2) : frame[0];
    };
    auto interpolate = [&](int a, int b) {
        return RoundHalfEven((1.0 - Phase) * a + Phase * b);
    };

    int64_t pos = Carry;
    size_t written = 0;
    for (;;) {
        if (Need == 2) {
            // A read position before the buffer only remains after an output
            // that was too small; the frames it pointed at are gone.
            if (pos < 0)
                pos = 0;
            if (pos + inFrame > length)
                break;
            readFrame(pos, HeldA);
            HeldBValid = false;
            // Stereo to stereo at phase 0 outputs HeldA as it is, so the second frame is read
            // later only if a zero advance keeps this pair.
            Need = (stereoToStereo && !(Phase > 0)) ? 0 : 1;
        } else if (Need == 1) {
            // A negative pos from Carry means HeldA came from the previous buffer; HeldB is then
            // the frame at offset 0.
            if (pos + inFrame < 0)
                pos = -inFrame;
            if (pos + 2 * inFrame > length)
                break;
            readFrame(pos + inFrame, HeldB);
            HeldBValid = true;
            Need = 0;
        } else {
            if (outCapacity - written < outFrame)
                break;
            uint8_t* o = out + written;
            if (stereoIn) {
                int left = HeldA[0];
                int right = HeldA[1];
                if (Phase > 0) {
                    left = interpolate(HeldA[0], HeldB[0]);
                    right = interpolate(HeldA[1], HeldB[1]);
                }
                if (OutChannels == 2) {
                    WriteSample(o, left);
                    WriteSample(o + 2, right);
                } else {
                    WriteSample(o, (left + right) / 2);  // C++ division rounds toward zero
                }
            } else {
                const int v = interpolate(HeldA[0], HeldB[0]);
                WriteSample(o, v);
                if (OutChannels == 2)
                    WriteSample(o + 2, v);
            }
            written += outFrame;

            Phase += FracStep;
            int64_t advance = IntStep;
            // Example, 44100 to 48000: Phase 0 becomes 0.91875 with no advance, so the same pair
            // gives the next frame; then 1.8375 becomes 0.8375 with an advance of one frame.
            if (Phase >= 1) {
                Phase -= 1;
                ++advance;
            }
            pos += advance * inFrame;
            if (advance > 0)
                Need = 2;
            else if (!HeldBValid)
                Need = 1;  // the pair's second frame was not read at phase 0
        }
    }
    // Example: 400 bytes of stereo input stopping with Need 1 at pos 396 leaves Carry -4, so the
    // next call reads HeldB at offset 0; a Carry of 0 or more skips that many bytes into the next
    // buffer.
    Carry = pos - length;
    return written;
}
