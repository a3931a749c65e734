/*
 * Provides a GStreamer allocator whose memories share one reference-counted byte block across
 * copies and shares. A memory gets its own copy only when it is first mapped for writing while
 * another memory still holds the block. Freed blocks wait in a bounded, process-wide spare list
 * and are reused by the next allocation with the same size and alignment mask; the list is emptied
 * whenever a pool stops. The pool lets go of buffers whose picture is still read.
 * UseSharedPicturesOn creates the allocator and the pool class, then adds a probe that puts both
 * into each plain-memory allocation query passing the pad.
 */
#include "platform/SharedPictureAllocator.h"

#include "platform/TsanHandOff.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// IsSharedPictureMemory recognises this allocator's memories by comparing their allocator's
// mem_type with this string.
constexpr const char* kMemoryType = "FrameliftSharedPicture";

// The bytes, shared by every memory made from one allocation until one of
// them writes.
struct TBlock {
    // Counts the memories holding the block plus temporary holds taken by TakeBlock; a new or
    // reused block starts at 1 for the memory made from it.
    std::atomic<int> Refs{1};
    guint8* Data = nullptr;
    gsize Size = 0;
    // The GStreamer alignment mask (alignment minus one); a spare block is reused only when both
    // Size and AlignMask match exactly.
    gsize AlignMask = 0;
};

// Blocks let go of wait here for the next picture of the same size: a new
// picture then finds its pages already mapped. Bounded; emptied when a pool
// stops.
constexpr gsize kSpareBlockBytes = 64u << 20;

// Lock guards both fields. Bytes is the sum of Size over Blocks, which Unref keeps at or below
// kSpareBlockBytes.
struct TSpareBlocks {
    std::mutex Lock;
    std::vector<TBlock*> Blocks;
    gsize Bytes = 0;
};

TSpareBlocks& SpareBlocks()
{
    // Never destroyed, so a block released while the process exits still finds the list.
    static auto* const spare = new TSpareBlocks;  // lives as long as the process
    return *spare;
}

void FreeBlock(TBlock* block)
{
    std::free(block->Data);
    delete block;
}

// A spare block is reused with its old bytes left in place and its count reset to 1. Otherwise a
// fresh aligned allocation is made; nullptr means that allocation failed.
TBlock* NewBlock(gsize size, gsize alignMask)
{
    {
        TSpareBlocks& spare = SpareBlocks();
        std::lock_guard lock(spare.Lock);
        for (auto it = spare.Blocks.begin(); it != spare.Blocks.end(); ++it) {
            TBlock* block = *it;
            if (block->Size == size && block->AlignMask == alignMask) {
                spare.Blocks.erase(it);
                spare.Bytes -= size;
                block->Refs.store(1, std::memory_order_relaxed);
                return block;
            }
        }
    }
    // posix_memalign needs a power of two that is a multiple of a pointer.
    gsize alignment = sizeof(void*);
    // The alignment doubles from pointer size until it exceeds the mask: mask 63 gives 8, 16, 32,
    // 64, and mask 0 keeps 8.
    while (alignment <= alignMask)
        alignment <<= 1;
    void* data = nullptr;
    // A zero size asks for one byte so that a real pointer comes back; Size still records 0.
    if (posix_memalign(&data, alignment, size ? size : 1) != 0)
        return nullptr;
    auto* block = new TBlock;
    block->Data = static_cast<guint8*>(data);
    block->Size = size;
    block->AlignMask = alignMask;
    return block;
}

void Ref(TBlock* block)
{
    block->Refs.fetch_add(1, std::memory_order_relaxed);
}

// acq_rel makes the other owners' writes visible to whoever drops the last reference before the
// block is reused or freed. If parking it would exceed the cap, e.g. an 8 MiB block with 60 MiB
// already parked, it is freed instead.
void Unref(TBlock* block)
{
    if (block->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    TSpareBlocks& spare = SpareBlocks();
    {
        std::lock_guard lock(spare.Lock);
        if (spare.Bytes + block->Size <= kSpareBlockBytes) {
            spare.Blocks.push_back(block);
            spare.Bytes += block->Size;
            return;
        }
    }
    FreeBlock(block);
}

// Swaps the list out under the lock and frees outside it, so other threads are not held while
// memory is returned. Blocks still owned by memories are untouched.
void FreeSpareBlocks()
{
    std::vector<TBlock*> blocks;
    {
        TSpareBlocks& spare = SpareBlocks();
        std::lock_guard lock(spare.Lock);
        blocks.swap(spare.Blocks);
        spare.Bytes = 0;
    }
    for (TBlock* block : blocks)
        FreeBlock(block);
}

// GstMemory must come first, because AsPicture casts a GstMemory pointer straight to this struct.
// Maps counts current mappings and only gates copy-on-write in MapPicture.
struct TPictureMemory {
    GstMemory Mem;
    std::mutex Lock;  // Block and Maps
    TBlock* Block = nullptr;
    int Maps = 0;
};

TPictureMemory* AsPicture(GstMemory* mem)
{
    return reinterpret_cast<TPictureMemory*>(mem);
}

// The block's size and mask become maxsize and align, while offset and size pick the visible
// range. The new memory takes over one reference the caller already holds on block.
GstMemory* NewMemory(GstAllocator* allocator, TBlock* block, GstMemoryFlags flags, GstMemory* parent, gsize offset,
                     gsize size)
{
    auto* m = new TPictureMemory;
    gst_memory_init(GST_MEMORY_CAST(m), flags, allocator, parent, block->Size, block->AlignMask, offset, size);
    m->Block = block;
    TsanHandOffRelease(m);  // buffers carry memories between threads
    return GST_MEMORY_CAST(m);
}

gpointer MapPicture(GstMemory* mem, gsize, GstMapFlags flags)
{
    TPictureMemory* m = AsPicture(mem);
    const TTsanHold hold(m);
    std::lock_guard lock(m->Lock);
    // A writer gets bytes of its own when others read these. A memory that
    // is already mapped keeps its bytes: its first mapping still points
    // at them.
    if ((flags & GST_MAP_WRITE) && m->Maps == 0 && m->Block->Refs.load(std::memory_order_acquire) > 1) {
        // The whole block, prefix and padding included, is copied before the shared block is
        // released. If no block can be had, the map fails and the memory is unchanged.
        TBlock* own = NewBlock(m->Block->Size, m->Block->AlignMask);
        if (!own)
            return nullptr;
        std::memcpy(own->Data, m->Block->Data, m->Block->Size);
        Unref(m->Block);
        m->Block = own;
    }
    // Returns the block's start; gst_memory_map adds the memory's offset itself.
    ++m->Maps;
    return m->Block->Data;
}

void UnmapPicture(GstMemory* mem)
{
    TPictureMemory* m = AsPicture(mem);
    const TTsanHold hold(m);
    std::lock_guard lock(m->Lock);
    --m->Maps;
}

// The reference is taken under the memory's lock, so a concurrent write mapping cannot swap the
// block in between. The caller must Unref it or hand it to NewMemory.
TBlock* TakeBlock(GstMemory* mem)
{
    TPictureMemory* m = AsPicture(mem);
    const TTsanHold hold(m);
    std::lock_guard lock(m->Lock);
    Ref(m->Block);
    return m->Block;
}

// A negative size means "to the end": the memory's size minus offset, never below 0; e.g. size 100
// and offset 30 give 70.
gsize RangeSize(GstMemory* mem, gssize offset, gssize size)
{
    if (size >= 0)
        return gsize(size);
    return mem->size > gsize(offset) ? mem->size - gsize(offset) : 0;
}

// A copy reads the same bytes; it is writable, and takes bytes of its own
// when it is first mapped for writing.
GstMemory* CopyPicture(GstMemory* mem, gssize offset, gssize size)
{
    const TTsanHold hold(mem);
    // The offset is relative to this memory, so mem->offset is added to index the shared block.
    return NewMemory(mem->allocator, TakeBlock(mem), GstMemoryFlags(0), nullptr, mem->offset + offset,
                     RangeSize(mem, offset, size));
}

// A share is read-only, as system memory's are.
GstMemory* SharePicture(GstMemory* mem, gssize offset, gssize size)
{
    const TTsanHold hold(mem);
    // A share of a share gets the original as its parent, so parent chains stay one level deep.
    GstMemory* parent = mem->parent ? mem->parent : mem;
    const auto flags = GstMemoryFlags(GST_MINI_OBJECT_FLAGS(parent) | GST_MINI_OBJECT_FLAG_LOCK_READONLY);
    return NewMemory(mem->allocator, TakeBlock(mem), flags, parent, mem->offset + offset, RangeSize(mem, offset, size));
}

// Always reports that two memories are not contiguous, so GStreamer never merges them.
gboolean PictureIsSpan(GstMemory*, GstMemory*, gsize*)
{
    return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// GStreamer allocator

struct FrameliftSharedPictureAllocator {
    GstAllocator parent;
};

struct FrameliftSharedPictureAllocatorClass {
    GstAllocatorClass parent_class;
};

G_DEFINE_TYPE(FrameliftSharedPictureAllocator, framelift_shared_picture_allocator, GST_TYPE_ALLOCATOR)

static GstMemory* framelift_shared_picture_alloc(GstAllocator* allocator, gsize size, GstAllocationParams* params)
{
    // The block holds prefix, size and padding, and the visible range starts after the prefix. For
    // example, prefix 16, size 1000 and padding 32 give a 1048-byte block, offset 16, size 1000. A
    // reused block keeps old bytes, so only the flagged regions are zeroed.
    const gsize maxsize = params->prefix + size + params->padding;
    TBlock* block = NewBlock(maxsize, params->align | gst_memory_alignment);
    if (!block)
        return nullptr;
    if (params->prefix && (params->flags & GST_MEMORY_FLAG_ZERO_PREFIXED))
        std::memset(block->Data, 0, params->prefix);
    if (params->padding && (params->flags & GST_MEMORY_FLAG_ZERO_PADDED))
        std::memset(block->Data + params->prefix + size, 0, params->padding);
    return NewMemory(allocator, block, params->flags, nullptr, params->prefix, size);
}

// The acquire pairs with the release in NewMemory. Dropping the memory's block reference may park
// or free the block.
static void framelift_shared_picture_free(GstAllocator*, GstMemory* mem)
{
    TPictureMemory* m = AsPicture(mem);
    TsanHandOffAcquire(m);
    Unref(m->Block);
    delete m;
}

static void framelift_shared_picture_allocator_class_init(FrameliftSharedPictureAllocatorClass* klass)
{
    GstAllocatorClass* allocatorClass = GST_ALLOCATOR_CLASS(klass);
    allocatorClass->alloc = framelift_shared_picture_alloc;
    allocatorClass->free = framelift_shared_picture_free;
}

// Map, copy and share hooks live on the allocator instance, while alloc and free are class
// methods.
static void framelift_shared_picture_allocator_init(FrameliftSharedPictureAllocator* self)
{
    GstAllocator* allocator = GST_ALLOCATOR_CAST(self);
    allocator->mem_type = kMemoryType;
    allocator->mem_map = MapPicture;
    allocator->mem_unmap = UnmapPicture;
    allocator->mem_copy = CopyPicture;
    allocator->mem_share = SharePicture;
    allocator->mem_is_span = PictureIsSpan;
}

// One allocator for the whole process. ref_sink turns the floating reference into the one this
// static keeps.
GstAllocator* SharedPictureAllocator()
{
    static GstAllocator* const allocator = [] {
        auto* a = GST_ALLOCATOR_CAST(g_object_new(framelift_shared_picture_allocator_get_type(), nullptr));
        gst_object_ref_sink(a);
        return a;
    }();
    return allocator;
}

// A snapshot of the parked bytes; it may change as soon as the lock is released.
gsize SparePictureBytes()
{
    TSpareBlocks& spare = SpareBlocks();
    std::lock_guard lock(spare.Lock);
    return spare.Bytes;
}

bool IsSharedPictureMemory(GstMemory* memory)
{
    if (!memory)
        return false;
    const TTsanHold hold(memory);
    // Matching is by mem_type, not by allocator pointer; a memory without an allocator is not
    // recognised.
    return memory->allocator && g_strcmp0(memory->allocator->mem_type, kMemoryType) == 0;
}

// Two memories share bytes until one of them is mapped for writing. The references taken for the
// comparison are dropped before returning.
bool SharePictureBytes(GstMemory* a, GstMemory* b)
{
    if (!IsSharedPictureMemory(a) || !IsSharedPictureMemory(b))
        return false;
    TBlock* blockA = TakeBlock(a);
    TBlock* blockB = TakeBlock(b);
    const bool same = blockA == blockB;
    Unref(blockA);
    Unref(blockB);
    return same;
}

// ---------------------------------------------------------------------------
// Pool

namespace {

// Whether another memory still reads one of the buffer's pictures.
bool PictureStillRead(GstBuffer* buffer)
{
    // Memories from other allocators are skipped.
    for (guint i = 0; i < gst_buffer_n_memory(buffer); ++i) {
        GstMemory* mem = gst_buffer_peek_memory(buffer, i);
        if (!IsSharedPictureMemory(mem))
            continue;
        TBlock* block = TakeBlock(mem);
        const bool shared = block->Refs.load(std::memory_order_acquire) > 2;  // ours, the memory's, another's
        Unref(block);
        if (shared)
            return true;
    }
    return false;
}

}  // namespace

struct FrameliftSharedPicturePool {
    GstVideoBufferPool parent;
};

struct FrameliftSharedPicturePoolClass {
    GstVideoBufferPoolClass parent_class;
};

G_DEFINE_TYPE(FrameliftSharedPicturePool, framelift_shared_picture_pool, GST_TYPE_VIDEO_BUFFER_POOL)

// A buffer whose picture is still read elsewhere is let go rather than
// decoded into again: writing into it would first copy the picture.
static void framelift_shared_picture_pool_release(GstBufferPool* pool, GstBuffer* buffer)
{
    if (PictureStillRead(buffer))
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_TAG_MEMORY);  // the pool frees such buffers
    GST_BUFFER_POOL_CLASS(framelift_shared_picture_pool_parent_class)->release_buffer(pool, buffer);
}

// The spare list is process-wide, so stopping any pool empties it for all, whatever the parent's
// stop returned.
static gboolean framelift_shared_picture_pool_stop(GstBufferPool* pool)
{
    const gboolean stopped = GST_BUFFER_POOL_CLASS(framelift_shared_picture_pool_parent_class)->stop(pool);
    FreeSpareBlocks();
    return stopped;
}

static void framelift_shared_picture_pool_class_init(FrameliftSharedPicturePoolClass* klass)
{
    GST_BUFFER_POOL_CLASS(klass)->release_buffer = framelift_shared_picture_pool_release;
    GST_BUFFER_POOL_CLASS(klass)->stop = framelift_shared_picture_pool_stop;
}

static void framelift_shared_picture_pool_init(FrameliftSharedPicturePool*) {}

GstBufferPool* NewSharedPicturePool()
{
    // g_object_new gives a floating reference; the probe sinks it before use.
    return GST_BUFFER_POOL_CAST(g_object_new(framelift_shared_picture_pool_get_type(), nullptr));
}

// ---------------------------------------------------------------------------
// The decoder's allocation query

namespace {

GstPadProbeReturn OfferSharedPictures(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query || GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    // Queries without caps, or with caps that are not video, are left untouched.
    gst_query_parse_allocation(query, &caps, nullptr);
    GstVideoInfo video;
    if (!caps || !gst_video_info_from_caps(&video, caps))
        return GST_PAD_PROBE_OK;
    // Plain memory only: special memories (GL, DMA buffers) keep theirs.
    GstCapsFeatures* features = gst_caps_get_features(caps, 0);
    if (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
        return GST_PAD_PROBE_OK;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    // The first allocation entry is replaced only when it is system memory or has no allocator;
    // its alignment, prefix and padding are kept.
    if (gst_query_get_n_allocation_params(query) > 0) {
        GstAllocator* offered = nullptr;
        gst_query_parse_nth_allocation_param(query, 0, &offered, &params);
        const bool plain = !offered || g_strcmp0(offered->mem_type, GST_ALLOCATOR_SYSMEM) == 0;
        if (offered)
            gst_object_unref(offered);
        if (!plain)
            return GST_PAD_PROBE_OK;
        gst_query_set_nth_allocation_param(query, 0, SharedPictureAllocator(), &params);
    } else {
        gst_query_add_allocation_param(query, SharedPictureAllocator(), &params);
    }
    // A decoder renders into a pool's buffers only when downstream offers
    // one: ours, in place of any other.
    GstBufferPool* pool = NewSharedPicturePool();
    gst_object_ref_sink(pool);
    if (gst_query_get_n_allocation_pools(query) > 0) {
        GstBufferPool* offered = nullptr;
        guint size = 0;
        guint min = 0;
        guint max = 0;
        gst_query_parse_nth_allocation_pool(query, 0, &offered, &size, &min, &max);
        if (offered)
            gst_object_unref(offered);
        // Buffers hold at least one frame; the offered minimum is kept, and a maximum of 0 means
        // the pool may grow without limit.
        gst_query_set_nth_allocation_pool(query, 0, pool, std::max(size, guint(video.size)), min, 0);
    } else {
        gst_query_add_allocation_pool(query, pool, guint(video.size), 0, 0);
    }
    // The query now holds its own reference to the pool.
    gst_object_unref(pool);
    return GST_PAD_PROBE_OK;
}

}  // namespace

// A null pad is ignored. Holding a reference to the pool class makes its class_init run here
// rather than on a streaming thread.
void UseSharedPicturesOn(GstPad* pad)
{
    if (!pad)
        return;
    // Made here, before the streaming threads that use them start.
    SharedPictureAllocator();
    static const gpointer poolClass = g_type_class_ref(framelift_shared_picture_pool_get_type());
    (void)poolClass;
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      OfferSharedPictures, nullptr, nullptr);
}
