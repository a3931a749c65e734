#pragma once
// Linear-interpolation resampler for interleaved 16-bit little-endian PCM,
// mono or stereo in, mono or stereo out. The arithmetic lives here, free of
// any media framework, so that the GStreamer element in ResamplerElement.cpp
// is only a thin wrapper around it.
#include <cstddef>
#include <cstdint>

class TResampler {
public:
    // Wave format tags understood by CheckInputType.
    static constexpr int WaveFormatPcm = 1;
    static constexpr int WaveFormatIeeeFloat = 3;

    // Only plain 16-bit PCM is accepted.
    static bool CheckInputType(int formatTag, int bitsPerSample);

    // Output buffer size for one input buffer of inSize bytes:
    // outChannels * inSize * outRate / (inChannels * inRate) + 256, never less
    // than inSize, computed without overflow (saturates at SIZE_MAX).
    // Channel counts or rates <= 0 give inSize.
    static size_t OutputBufferSize(size_t inSize, int inChannels, int inRate,
                                   int outChannels, int outRate);

    // Setters used while the stream is stopped.
    void SetEnabled(bool on) { Enabled = on; }
    void SetOutRate(int rate) { OutRate = rate; }

    // Input connection: rate, channels and bits of the input; resets the
    // reading state (as a new media type on a sample does).
    void SetInputType(int rate, int channels, int bits);
    // Output connection: rate and channel count of the output.
    void SetOutputType(int rate, int channels);
    // Start of streaming: Phase 0, Need 2, Carry 0.
    void StartStreaming();

    // Output size for one input buffer with the current types.
    size_t OutputBufferSize(size_t inSize) const
    {
        return OutputBufferSize(inSize, InChannels, InRate, OutChannels, OutRate);
    }

    // Converts one input buffer. Writes at most outCapacity bytes and returns
    // the number written. When not Enabled the input is copied unchanged.
    // The reading state carries over to the next call, so a buffer may end
    // anywhere between the two frames of an interpolation pair. Channel
    // counts other than 1 and 2 produce nothing when Enabled.
    size_t Transform(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity);

    // Configuration.
    bool Enabled = false;
    int OutRate = 44100;
    int OutChannels = 2;
    int InRate = 0;
    int InChannels = 0;
    int InBits = 0;

    // Reading state.
    int IntStep = 0;       // InRate div OutRate
    double FracStep = 0;   // frac(InRate / OutRate)
    double Phase = 0;      // 0 <= Phase < 1, position between HeldA and HeldB
    int Need = 2;          // 2: HeldA needed, 1: HeldB needed, 0: both held
    int16_t HeldA[2] = {0, 0};
    int16_t HeldB[2] = {0, 0};
    bool HeldBValid = false;  // HeldB belongs to the pair that starts at HeldA
    int64_t Carry = 0;     // byte offset at which the next buffer is read

private:
    void UpdateSteps();
};
