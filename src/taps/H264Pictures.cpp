#include "taps/H264Pictures.h"

namespace {

// Takes in one NAL unit header: false for a slice that other pictures refer
// to; `slice` is set by a slice that none refers to.
bool Unreferenced(std::uint8_t header, bool& slice)
{
    const int type = header & 0x1f;
    // Slices (1), their partitions (2 to 4) and IDR slices (5).
    if (type < 1 || type > 5)
        return true;
    if ((header >> 5) & 3)
        return false;
    slice = true;
    return true;
}

}  // namespace

bool IsUnreferencedH264Picture(const std::uint8_t* data, std::size_t size, int nalLengthSize)
{
    if (!data || size == 0 || nalLengthSize < 0 || nalLengthSize > 4 || nalLengthSize == 3)
        return false;
    bool slice = false;
    std::size_t at = 0;
    if (nalLengthSize > 0) {
        while (at < size) {
            if (size - at < std::size_t(nalLengthSize))
                return false;
            std::size_t length = 0;
            for (int i = 0; i < nalLengthSize; ++i)
                length = (length << 8) | data[at + std::size_t(i)];
            at += std::size_t(nalLengthSize);
            if (length == 0 || length > size - at)
                return false;
            if (!Unreferenced(data[at], slice))
                return false;
            at += length;
        }
        return slice;
    }
    // Start codes: 00 00 01, the header follows.
    for (; at + 3 < size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            continue;
        if (!Unreferenced(data[at + 3], slice))
            return false;
        at += 3;
    }
    return slice;
}

int AvcNalLengthSize(const std::uint8_t* codecData, std::size_t size)
{
    // configurationVersion 1, then profile, compatibility, level, and the
    // length size minus one in the low two bits.
    if (!codecData || size < 7 || codecData[0] != 1)
        return 0;
    const int length = (codecData[4] & 3) + 1;
    return length == 3 ? 0 : length;
}
