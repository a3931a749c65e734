/*
 * Reads fixed-offset packs from the DIF sequences of a DV frame. Every access goes through
 * Sequence, so each reader reports absence or stops at the first sequence not wholly in the
 * buffer. Most readers scan sequences 0..9 and take the first one carrying the wanted pack header.
 * DetectDVSystem alone writes to the frame.
 */
#include "taps/DVCodes.h"

namespace {

// Offsets inside a DIF sequence.
constexpr std::size_t OffDSF = 3;             // header block: DSF byte
constexpr std::size_t OffHeader5 = 5;         // header block byte 5
constexpr std::size_t OffHeader7 = 7;         // header block byte 7
constexpr std::size_t OffTimeCodeSC0 = 110;   // SC0 pack 3 header, then 4 data bytes
constexpr std::size_t OffTimeCodeSC1 = 190;   // SC1 pack 3 header
constexpr std::size_t OffVSourceOdd = 243;    // VA0 pack 0 header (0x60)
constexpr std::size_t OffVControlOdd = 248;   // VA0 pack 1 header (0x61)
constexpr std::size_t OffVSourceEven = 448;   // VA2 pack 9 header (0x60)
constexpr std::size_t OffVControlEven = 453;  // VA2 pack 10 header (0x61)
constexpr std::size_t OffRecDate = 458;       // VA2 pack 11 header (0x62)
constexpr std::size_t OffRecTime = 463;       // VA2 pack 12 header (0x63)
constexpr std::size_t OffASourceOdd = 483;    // A0 first pack header (0x50)
constexpr std::size_t OffASourceEven = 4323;  // A3 first pack header (0x50)
// The audio control pack lies this many bytes after the source pack in both parities. For example,
// 483 + 1280 = 1763 and 4323 + 1280 = 5603.
constexpr std::size_t ASourceToControl = 1280; // A0 -> A1, A3 -> A4 (0x51)

constexpr std::uint8_t DSF625 = 0xBF;
constexpr std::uint8_t DSF525 = 0x3F;
constexpr std::uint8_t PackTimeCode = 0x13;
constexpr std::uint8_t PackAudioSource = 0x50;
constexpr std::uint8_t PackAudioControl = 0x51;
constexpr std::uint8_t PackVideoSource = 0x60;
constexpr std::uint8_t PackVideoControl = 0x61;
constexpr std::uint8_t PackRecDate = 0x62;
constexpr std::uint8_t PackRecTime = 0x63;

constexpr int VotingSequences = 10;

// Start of sequence k when it lies wholly inside the buffer, else nullptr.
template <typename Byte>
Byte* Sequence(Byte* frame, std::size_t size, int k)
{
    // size / DVSequenceSize rounds down, so a trailing partial sequence is excluded. For example,
    // size 125000 allows k = 0..9 only.
    if (frame == nullptr || k < 0 || static_cast<std::size_t>(k) >= size / DVSequenceSize)
        return nullptr;
    return frame + static_cast<std::size_t>(k) * DVSequenceSize;
}

// Units nibble plus a tens field of the given width above it.
inline std::uint8_t Bcd(std::uint8_t b, unsigned tensMask)
{
    // For example, b = 0x59 with tensMask 0x7 gives 9 + 5 × 10 = 59. The mask drops any bits above
    // the tens field.
    return static_cast<std::uint8_t>((b & 0x0F) + ((b >> 4) & tensMask) * 10);
}

// The first of sequences 0..9 whose byte 4323 is an audio source pack.
const std::uint8_t* AudioSourceSequence(const std::uint8_t* frame, std::size_t size)
{
    for (int k = 0; k < VotingSequences; ++k) {
        const std::uint8_t* seq = Sequence(frame, size, k);
        if (seq == nullptr)
            return nullptr;
        // Only the even-sequence offset is tested, whatever the parity of k.
        if (seq[OffASourceEven] == PackAudioSource)
            return seq;
    }
    return nullptr;
}

} // namespace

std::uint8_t DetectDVSystem(std::uint8_t* frame, std::size_t size)
{
    int votes625 = 0;
    int votes525 = 0;
    for (int k = 0; k < VotingSequences; ++k) {
        const std::uint8_t* seq = Sequence(frame, size, k);
        if (seq == nullptr)
            break;
        if (seq[OffDSF] == DSF625)
            ++votes625;
        else if (seq[OffDSF] == DSF525)
            ++votes525;
    }
    if (votes625 == votes525)
        return DVSystemUnknown;
    const std::uint8_t dsf = votes625 > votes525 ? DSF625 : DSF525;
    // Only sequences 0..9 are rewritten, so sequences 10 and 11 of a 625/50 frame keep their DSF
    // bytes. For example, votes of 7 to 2 plus one unknown byte set all ten to 0xBF.
    for (int k = 0; k < VotingSequences; ++k) {
        std::uint8_t* seq = Sequence(frame, size, k);
        if (seq == nullptr)
            break;
        seq[OffDSF] = dsf;
    }
    return votes625 > votes525 ? DVSystem625 : DVSystem525;
}

TDVTimeCode ReadDVTimeCode(const std::uint8_t* frame, std::size_t size, int k)
{
    TDVTimeCode tc;
    const std::uint8_t* seq = Sequence(frame, size, k);
    // Both subcode headers must match, but the four data bytes are read from the SC0 pack only.
    if (seq == nullptr || seq[OffTimeCodeSC0] != PackTimeCode || seq[OffTimeCodeSC1] != PackTimeCode)
        return tc; // Hours = 0xFF
    const std::uint8_t* data = seq + OffTimeCodeSC0 + 1;
    // Each mask is the width of a tens field: 2 bits for frames and hours, 3 bits for seconds and
    // minutes.
    tc.Frames = Bcd(data[0], 0x3);
    tc.Seconds = Bcd(data[1], 0x7);
    tc.Minutes = Bcd(data[2], 0x7);
    tc.Hours = Bcd(data[3], 0x3);
    // Hours and frames are not range-checked. Only minutes or seconds above 59 invalidate the
    // code.
    if (tc.Minutes > 59 || tc.Seconds > 59)
        tc.Hours = 0xFF;
    return tc;
}

void ReadDVRecDateTime(const std::uint8_t* frame, std::size_t size, int k, TDVRecDateTime& out)
{
    const std::uint8_t* seq = Sequence(frame, size, k);
    if (seq == nullptr) {
        out.Year = -1;
        return;
    }
    const std::uint8_t dateHeader = seq[OffRecDate];
    const std::uint8_t timeHeader = seq[OffRecTime];
    // A 0x00 header is accepted like the pack id, and its bytes are decoded as they are.
    if ((dateHeader != PackRecDate && dateHeader != 0x00) || (timeHeader != PackRecTime && timeHeader != 0x00)) {
        out.Year = -1;
        return;
    }
    const std::uint8_t* date = seq + OffRecDate + 1; // date[0] not used
    out.Day = Bcd(date[1], 0x3);
    out.Month = Bcd(date[2], 0x1);
    // The year takes the whole high nibble as tens, with no mask. For example, 0x98 gives 98, thus
    // 1998, and 0x05 gives 2005.
    const int year = (date[3] & 0x0F) + (date[3] >> 4) * 10;
    out.Year = year < 40 ? year + 2000 : year + 1900;
    const std::uint8_t* time = seq + OffRecTime + 1; // time[0] not used
    out.Second = Bcd(time[1], 0x7);
    out.Minute = Bcd(time[2], 0x7);
    out.Hour = Bcd(time[3], 0x3);
}

std::int32_t ReadDVAudioSampleRate(const std::uint8_t* frame, std::size_t size)
{
    const std::uint8_t* seq = AudioSourceSequence(frame, size);
    if (seq == nullptr)
        return -1;
    // Bits 3..5 of the pack's fourth data byte. For example, 0x08 gives code 1, thus 44100.
    switch ((seq[OffASourceEven + 4] >> 3) & 7) {
    case 0: return 48000;
    case 1: return 44100;
    case 2: return 32000;
    default: return 0;
    }
}

std::int32_t ReadDVAudioQuantization(const std::uint8_t* frame, std::size_t size)
{
    const std::uint8_t* seq = AudioSourceSequence(frame, size);
    if (seq == nullptr)
        return -1;
    switch (seq[OffASourceEven + 4] & 7) {
    case 0: return 16;
    case 1: return 12;
    default: return 0;
    }
}

bool IsDVWide(const std::uint8_t* frame, std::size_t size)
{
    for (int k = 0; k < VotingSequences; ++k) {
        const std::uint8_t* seq = Sequence(frame, size, k);
        if (seq == nullptr)
            return false;
        // A sequence without the control pack is skipped. The first one that has it decides the
        // answer, whatever the later ones hold.
        if (seq[OffVControlEven] != PackVideoControl)
            continue;
        const unsigned display = seq[OffVControlEven + 2] & 7;
        // Display value 2 is wide. Value 7 counts as wide only when the low three bits of header
        // byte 7 are zero.
        return display == 2 || (display == 7 && (seq[OffHeader7] & 7) == 0);
    }
    return false;
}

bool CheckDVSequence(const std::uint8_t* frame, std::size_t size, bool is525, int k)
{
    const std::uint8_t* seq = Sequence(frame, size, k);
    if (seq == nullptr)
        return false;
    if (seq[OffDSF] != (is525 ? DSF525 : DSF625))
        return false;
    if (seq[OffHeader5] & 0x80)
        return false;
    // Even sequences carry the video packs at 448/453 and the audio source at 4323. Odd sequences
    // carry them at 243/248 and 483. For example, k = 3 checks 243, 248, 483, 487 and 1763.
    const bool even = (k % 2) == 0;
    if (even) {
        if (seq[OffVSourceEven] != PackVideoSource || seq[OffVControlEven] != PackVideoControl)
            return false;
    } else {
        if (seq[OffVSourceOdd] != PackVideoSource || seq[OffVControlOdd] != PackVideoControl)
            return false;
    }
    const std::size_t source = even ? OffASourceEven : OffASourceOdd;
    // Rate codes above 2 are rejected, matching the three rates ReadDVAudioSampleRate knows.
    if (seq[source] != PackAudioSource || ((seq[source + 4] >> 3) & 7) > 2)
        return false;
    return seq[source + ASourceToControl] == PackAudioControl;
}

bool IsValidDVFrame(const std::uint8_t* frame, std::size_t size, bool is525)
{
    // A buffer holding fewer whole sequences than count fails, since Sequence then returns null.
    const int count = is525 ? 10 : 12;
    for (int k = 0; k < count; ++k) {
        if (!CheckDVSequence(frame, size, is525, k))
            return false;
    }
    return true;
}
