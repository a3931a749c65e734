#pragma once
// Reading the packs of one DV frame held in memory: time code, recording date
// and time, audio format, 16:9 flag, 525/60 or 625/50 system, and the check of
// the frame's structure.
//
// A frame is a run of DIF sequences of 12000 bytes: 10 for 525/60 (120000
// bytes), 12 for 625/50 (144000 bytes). Every function reads a few bytes at
// fixed offsets inside sequences. Every function takes the buffer's size and
// examines only the sequences that lie wholly inside it; a sequence cut off by
// the end of the buffer counts as absent (no vote, no pack, not valid). Nothing
// is ever read or written outside [frame, frame + size).
//
// The functions keep no state and are reentrant.
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t DVSequenceSize = 12000;
inline constexpr std::size_t DVFrameSize525 = 10 * DVSequenceSize; // 120000
inline constexpr std::size_t DVFrameSize625 = 12 * DVSequenceSize; // 144000

// DV system codes.
inline constexpr std::uint8_t DVSystem625 = 0;     // 625/50 (PAL)
inline constexpr std::uint8_t DVSystem525 = 1;     // 525/60 (NTSC)
inline constexpr std::uint8_t DVSystemUnknown = 2; // undetermined

// Time code of one sequence. Hours = 0xFF: the sequence holds no valid time
// code and the other three bytes are undefined.
struct TDVTimeCode {
    std::uint8_t Hours = 0xFF;
    std::uint8_t Minutes = 0;
    std::uint8_t Seconds = 0;
    std::uint8_t Frames = 0;
    bool operator==(const TDVTimeCode&) const = default;
};

// Recording date and time of one sequence. Year = -1: no date pack.
struct TDVRecDateTime {
    std::int32_t Year = -1;
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    std::uint8_t Second = 0;
    bool operator==(const TDVRecDateTime&) const = default;
};

// Votes among the DSF bytes of sequences 0..9: 0xBF for 625/50, 0x3F for
// 525/60. The majority's value is written back into the DSF byte of those ten
// sequences (the frame is changed in place) and its system code returned; a
// tie (no votes included) returns DVSystemUnknown and writes nothing.
std::uint8_t DetectDVSystem(std::uint8_t* frame, std::size_t size);

// Time code of sequence k, taken only where the subcode pack headers at
// offsets 110 and 190 are both 0x13.
TDVTimeCode ReadDVTimeCode(const std::uint8_t* frame, std::size_t size, int k);

// Recording date and time of sequence k from the packs at offsets 458 (0x62 or
// 0x00) and 463 (0x63 or 0x00). Without such packs only out.Year is set (-1).
// Years 00-39 are 2000-2039, 40-99 are 1940-1999. No range checks.
void ReadDVRecDateTime(const std::uint8_t* frame, std::size_t size, int k, TDVRecDateTime& out);

// From the first of sequences 0..9 whose byte 4323 is 0x50 (audio source):
// 48000, 44100, 32000, or 0 for another code; -1 when no such sequence.
std::int32_t ReadDVAudioSampleRate(const std::uint8_t* frame, std::size_t size);
// Same pack: 16, 12, or 0 for another code; -1 when not found.
std::int32_t ReadDVAudioQuantization(const std::uint8_t* frame, std::size_t size);

// 16:9 flag of the first of sequences 0..9 whose byte 453 is 0x61 (video
// source control); false when none.
bool IsDVWide(const std::uint8_t* frame, std::size_t size);

// Structure check of sequence k for the given system.
bool CheckDVSequence(const std::uint8_t* frame, std::size_t size, bool is525, int k);

// CheckDVSequence for sequences 0..9 (525/60) or 0..11 (625/50).
bool IsValidDVFrame(const std::uint8_t* frame, std::size_t size, bool is525);
