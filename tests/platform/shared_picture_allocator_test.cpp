// Memory for decoded pictures: a copy reads the same bytes until either side
// writes, and then each has its own, as with real copies.
#include "platform/SharedPictureAllocator.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr gsize kSize = 4096;

void Fill(GstMemory* mem, guint8 value)
{
    GstMapInfo map;
    ASSERT_TRUE(gst_memory_map(mem, &map, GST_MAP_WRITE));
    std::memset(map.data, value, map.size);
    gst_memory_unmap(mem, &map);
}

// The value every byte holds, or -1 when they differ.
int ValueOf(GstMemory* mem)
{
    GstMapInfo map;
    if (!gst_memory_map(mem, &map, GST_MAP_READ))
        return -2;
    int value = map.size ? map.data[0] : -1;
    for (gsize i = 1; i < map.size; ++i)
        if (map.data[i] != map.data[0])
            value = -1;
    gst_memory_unmap(mem, &map);
    return value;
}

GstMemory* NewPicture()
{
    return gst_allocator_alloc(SharedPictureAllocator(), kSize, nullptr);
}

// Starts `pool` on small I420 pictures in shared picture memory: at least one
// buffer, at most `maxBuffers` (0: no bound).
::testing::AssertionResult StartPicturePool(GstBufferPool* pool, guint maxBuffers)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 64, 48);
    GstStructure* config = gst_buffer_pool_get_config(pool);
    GstCaps* caps = gst_video_info_to_caps(&info);
    gst_buffer_pool_config_set_params(config, caps, guint(info.size), 1, maxBuffers);
    gst_buffer_pool_config_set_allocator(config, SharedPictureAllocator(), nullptr);
    gst_caps_unref(caps);
    if (!gst_buffer_pool_set_config(pool, config))
        return ::testing::AssertionFailure() << "the pool refused its configuration";
    if (!gst_buffer_pool_set_active(pool, TRUE))
        return ::testing::AssertionFailure() << "the pool did not start";
    return ::testing::AssertionSuccess();
}

TEST(SharedPictureAllocator, ACopyReadsTheSameBytesUntilEitherSideWrites)
{
    for (const bool originalWrites : {true, false}) {
        SCOPED_TRACE(originalWrites ? "the original writes" : "the copy writes");
        GstMemory* original = NewPicture();
        ASSERT_TRUE(IsSharedPictureMemory(original));
        Fill(original, 7);
        GstMemory* copy = gst_memory_copy(original, 0, -1);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(SharePictureBytes(original, copy));
        EXPECT_EQ(copy->size, kSize);
        EXPECT_EQ(ValueOf(copy), 7);
        EXPECT_TRUE(gst_memory_is_writable(copy));

        Fill(originalWrites ? original : copy, 9);
        EXPECT_FALSE(SharePictureBytes(original, copy));
        EXPECT_EQ(ValueOf(original), originalWrites ? 9 : 7);
        EXPECT_EQ(ValueOf(copy), originalWrites ? 7 : 9);
        gst_memory_unref(copy);
        // Alone again, the writer keeps its bytes.
        Fill(original, 11);
        EXPECT_EQ(ValueOf(original), 11);
        gst_memory_unref(original);
    }
}

TEST(SharedPictureAllocator, PartOfAPictureAndSharesAreReadAtTheirOffset)
{
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.prefix = 32;
    params.padding = 64;
    params.align = 63;
    params.flags = GstMemoryFlags(GST_MEMORY_FLAG_ZERO_PREFIXED | GST_MEMORY_FLAG_ZERO_PADDED);
    GstMemory* mem = gst_allocator_alloc(SharedPictureAllocator(), kSize, &params);
    ASSERT_TRUE(mem);
    GstMapInfo map;
    ASSERT_TRUE(gst_memory_map(mem, &map, GST_MAP_WRITE));
    EXPECT_EQ(reinterpret_cast<guintptr>(map.data - params.prefix) & 63u, 0u);
    for (gsize i = 0; i < map.size; ++i)
        map.data[i] = guint8(i);
    EXPECT_EQ(map.data[-1], 0);  // zeroed prefix
    EXPECT_EQ(map.data[map.size], 0);  // zeroed padding
    gst_memory_unmap(mem, &map);

    GstMemory* part = gst_memory_copy(mem, 100, 50);
    GstMemory* share = gst_memory_share(mem, 200, 10);
    ASSERT_TRUE(part && share);
    ASSERT_TRUE(gst_memory_map(part, &map, GST_MAP_READ));
    EXPECT_EQ(map.size, 50u);
    EXPECT_EQ(map.data[0], 100);
    gst_memory_unmap(part, &map);
    ASSERT_TRUE(gst_memory_map(share, &map, GST_MAP_READ));
    EXPECT_EQ(map.size, 10u);
    EXPECT_EQ(map.data[0], 200);
    gst_memory_unmap(share, &map);
    // A share is read-only, as system memory's are.
    EXPECT_FALSE(gst_memory_map(share, &map, GST_MAP_WRITE));
    gst_memory_unref(share);
    gst_memory_unref(part);
    gst_memory_unref(mem);
}

// The decoder's case: a picture still mapped for writing (a reference) is
// stamped through a writable buffer, then its buffer goes back to the pool
// and is decoded into again while the stamped picture is still read. A plain
// pool hands the buffer out again (the writer then takes bytes of its own);
// ours lets it go and makes a new one.
TEST(SharedPictureAllocator, AStampedPictureKeepsItsBytesWhenThePoolHandsOutItsBufferAgain)
{
    for (const bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "our pool" : "a plain video pool");
        GstBufferPool* pool = ours ? GST_BUFFER_POOL(gst_object_ref_sink(NewSharedPicturePool()))
                                   : gst_video_buffer_pool_new();
        ASSERT_TRUE(StartPicturePool(pool, 1));

        GstBuffer* decoded = nullptr;
        ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &decoded, nullptr), GST_FLOW_OK);
        GstMapInfo held;
        ASSERT_TRUE(gst_buffer_map(decoded, &held, GST_MAP_READWRITE));
        std::memset(held.data, 42, held.size);
        // The decoder keeps its reference and its mapping; the stamped
        // buffer is a copy made while the picture is mapped for writing.
        GstBuffer* stamped = gst_buffer_make_writable(gst_buffer_ref(decoded));
        ASSERT_NE(stamped, decoded);
        ASSERT_EQ(gst_buffer_n_memory(stamped), 1u);
        GstMemory* stampedMemory = gst_buffer_peek_memory(stamped, 0);
        EXPECT_TRUE(SharePictureBytes(stampedMemory, gst_buffer_peek_memory(decoded, 0)));
        gst_buffer_unmap(decoded, &held);
        gst_buffer_unref(decoded);  // back to the pool

        GstBuffer* next = nullptr;
        ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &next, nullptr), GST_FLOW_OK);
        GstMemory* nextMemory = gst_buffer_peek_memory(next, 0);
        EXPECT_EQ(SharePictureBytes(nextMemory, stampedMemory), !ours);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(next, &map, GST_MAP_WRITE));
        std::memset(map.data, 5, map.size);
        gst_buffer_unmap(next, &map);
        EXPECT_EQ(ValueOf(stampedMemory), 42);
        EXPECT_EQ(ValueOf(nextMemory), 5);
        gst_buffer_unref(next);
        gst_buffer_unref(stamped);
        gst_buffer_pool_set_active(pool, FALSE);
        gst_object_unref(pool);
    }
}

TEST(SharedPictureAllocator, BytesOfAPictureLetGoOfServeTheNextOfItsSizeWithinABound)
{
    constexpr gsize kPicture = 4u << 20;
    const gsize before = SparePictureBytes();
    GstMemory* first = gst_allocator_alloc(SharedPictureAllocator(), kPicture, nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_memory_map(first, &map, GST_MAP_READ));
    const guint8* bytes = map.data;
    gst_memory_unmap(first, &map);
    gst_memory_unref(first);
    EXPECT_EQ(SparePictureBytes(), before + kPicture);
    GstMemory* second = gst_allocator_alloc(SharedPictureAllocator(), kPicture, nullptr);
    ASSERT_TRUE(gst_memory_map(second, &map, GST_MAP_READ));
    EXPECT_EQ(map.data, bytes);
    gst_memory_unmap(second, &map);
    EXPECT_EQ(SparePictureBytes(), before);
    gst_memory_unref(second);

    // However many go at once, at most 64 MB wait.
    std::vector<GstMemory*> many;
    for (int i = 0; i < 24; ++i)
        many.push_back(gst_allocator_alloc(SharedPictureAllocator(), kPicture, nullptr));
    for (GstMemory* mem : many)
        gst_memory_unref(mem);
    EXPECT_LE(SparePictureBytes(), gsize(64u << 20));
    EXPECT_GE(SparePictureBytes(), gsize(60u << 20));

    // A pool that stops frees them.
    GstBufferPool* pool = GST_BUFFER_POOL(gst_object_ref_sink(NewSharedPicturePool()));
    ASSERT_TRUE(StartPicturePool(pool, 0));
    ASSERT_TRUE(gst_buffer_pool_set_active(pool, FALSE));
    EXPECT_EQ(SparePictureBytes(), 0u);
    gst_object_unref(pool);
}

}  // namespace
