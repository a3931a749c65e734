#pragma once
// What an H.264 access unit says about itself, read from its NAL unit
// headers alone.
#include <cstddef>
#include <cstdint>

// The unit holds a picture that no other picture refers to: at least one
// slice, and every slice with nal_ref_idc 0. `nalLengthSize` is the size of
// the length before each NAL unit (1, 2 or 4: "avc"), or 0 for start codes
// ("byte-stream"). A unit that cannot be read is taken as referenced.
bool IsUnreferencedH264Picture(const std::uint8_t* data, std::size_t size, int nalLengthSize);

// The NAL length size an "avc" stream's codec data (avcC) gives, or 0 when
// the data is not an avcC record.
int AvcNalLengthSize(const std::uint8_t* codecData, std::size_t size);
