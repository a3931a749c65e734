/*
 * Tests two H.264 helpers: IsUnreferencedH264Picture, which says whether an access unit contains
 * slices and all of them carry nal_ref_idc 0, and AvcNalLengthSize, which reads the NAL length
 * size from avcC codec data. Avc and ByteStream turn a list of header bytes into units with two
 * filler payload bytes, so each case is only its header sequence. Every case runs with 1-, 2- and
 * 4-byte lengths and as a byte stream (length size 0), and malformed input must give false.
 */
#include "taps/H264Pictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// NAL unit headers: nal_ref_idc in bits 5-6, the type in bits 0-4.
constexpr std::uint8_t kSps = 0x67;
constexpr std::uint8_t kSei = 0x06;
constexpr std::uint8_t kIdr = 0x65;
// 0x41 is 0100 0001: nal_ref_idc 2, type 1 (non-IDR slice); 0x01 has the same type with
// nal_ref_idc 0.
constexpr std::uint8_t kRefSlice = 0x41;    // nal_ref_idc 2
constexpr std::uint8_t kNonRefSlice = 0x01;  // nal_ref_idc 0
constexpr std::uint8_t kAud = 0x09;

// NAL units with 4-byte lengths ("avc").
TBytes Avc(const std::vector<std::uint8_t>& headers, int lengthSize = 4)
{
    TBytes out;
    for (const std::uint8_t h : headers) {
        // With lengthSize 2 this writes 00 03, most significant byte first.
        const std::uint32_t length = 3;  // the header and two payload bytes
        for (int i = lengthSize - 1; i >= 0; --i)
            out.push_back(std::uint8_t(length >> (8 * i)));
        out.insert(out.end(), {h, 0x88, 0x84});
    }
    return out;
}

// NAL units after start codes ("byte-stream"), the first with four bytes.
TBytes ByteStream(const std::vector<std::uint8_t>& headers)
{
    TBytes out;
    bool first = true;
    for (const std::uint8_t h : headers) {
        // The extra zero makes the first start code 00 00 00 01; later ones are 00 00 01.
        if (first)
            out.push_back(0);
        first = false;
        out.insert(out.end(), {0, 0, 1, h, 0x88, 0x84});
    }
    return out;
}

}  // namespace

TEST(H264Pictures, OnlyPicturesWhoseEverySliceIsUnreferencedAreSaidSo)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> headers;
        bool unreferenced;
    } cases[] = {
        {"non-reference slice", {kNonRefSlice}, true},
        {"delimiter, SEI, non-reference slices", {kAud, kSei, kNonRefSlice, kNonRefSlice}, true},
        {"reference slice", {kRefSlice}, false},
        {"IDR with its parameter sets", {kSps, kIdr}, false},
        {"one reference slice among others", {kNonRefSlice, kRefSlice}, false},
        {"no slice at all", {kAud, kSei}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int lengthSize : {1, 2, 4}) {
            const TBytes avc = Avc(c.headers, lengthSize);
            EXPECT_EQ(IsUnreferencedH264Picture(avc.data(), avc.size(), lengthSize), c.unreferenced) << lengthSize;
        }
        const TBytes stream = ByteStream(c.headers);
        EXPECT_EQ(IsUnreferencedH264Picture(stream.data(), stream.size(), 0), c.unreferenced);
    }
}

TEST(H264Pictures, UnitsThatCannotBeReadAreKept)
{
    TBytes cut = Avc({kNonRefSlice});
    cut.pop_back();
    TBytes longLength = Avc({kNonRefSlice});
    // Each unit is 4 length bytes plus 3, so byte 3 is the low length byte: 40 runs past the
    // 7-byte buffer.
    longLength[3] = 40;
    TBytes zeroLength = Avc({kNonRefSlice, kNonRefSlice});
    // Index 10 is the low length byte of the second unit; its high bytes are already 0, so its
    // length becomes 0.
    zeroLength[7 + 3] = 0;
    const TBytes good = Avc({kNonRefSlice});
    const struct {
        const char* name;
        TBytes bytes;
        int lengthSize;
    } cases[] = {
        {"cut short", cut, 4},
        {"length past the end", longLength, 4},
        {"zero length", zeroLength, 4},
        {"three-byte lengths", good, 3},
        {"no start code", TBytes{kNonRefSlice, 0x88, 0x84}, 0},
        {"empty", TBytes{}, 4},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(IsUnreferencedH264Picture(c.bytes.data(), c.bytes.size(), c.lengthSize)) << c.name;
    EXPECT_FALSE(IsUnreferencedH264Picture(nullptr, 10, 4));
}

// The low two bits of the fifth byte hold size minus 1: 0xff gives 4, 0xfd gives 2, 0xfe would
// give 3, which is refused as 0.
TEST(H264Pictures, TheLengthSizeComesFromTheCodecData)
{
    // avcC: version 1, profile, compatibility, level, 0xfc | (size - 1).
    const struct {
        TBytes data;
        int size;
    } cases[] = {
        {{1, 0x64, 0, 0x28, 0xff, 0xe1, 0}, 4},
        {{1, 0x64, 0, 0x28, 0xfd, 0xe1, 0}, 2},
        {{1, 0x64, 0, 0x28, 0xfc, 0xe1, 0}, 1},
        {{1, 0x64, 0, 0x28, 0xfe, 0xe1, 0}, 0},  // three bytes: not allowed
        {{0, 0x64, 0, 0x28, 0xff, 0xe1, 0}, 0},  // not an avcC record
        {{1, 0x64, 0, 0x28}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvcNalLengthSize(c.data.data(), c.data.size()), c.size);
}
