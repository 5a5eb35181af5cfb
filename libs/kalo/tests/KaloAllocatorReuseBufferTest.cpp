// The reuse allocator: a block given back is handed out again for the next request of its size,
// within the number of blocks it keeps, for pixel planes and bitmaps alike.
#include "kalo/core/KaloAllocatorReuseBuffer.h"

#include "basalt/DIBAllocator.h"
#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace quarnet;

TEST(KaloAllocatorReuseBuffer, AGivenBackBlockServesTheNextRequestOfItsSize)
{
    KaloAllocatorReuseBuffer allocator(4);
    double* plane = allocator.AllocDoubles(640 * 480);
    ASSERT_NE(plane, nullptr);
    plane[640 * 480 - 1] = 1.5; // the whole block is usable
    allocator.Free(plane);
    EXPECT_EQ(allocator.GetKeptCount(), 1u);

    // Another size does not take it; the same size does, as words or dwords of the same bytes.
    double* other = allocator.AllocDoubles(320 * 240);
    EXPECT_NE(other, plane);
    EXPECT_EQ(allocator.AllocDoubles(640 * 480), plane);
    EXPECT_EQ(allocator.GetKeptCount(), 0u);
    allocator.Free(plane);
    EXPECT_EQ(static_cast<void*>(allocator.AllocDwords(640 * 480 * 2)), static_cast<void*>(plane));
    allocator.Free(plane);
    allocator.Free(other);

    // Bitmaps go through the same blocks.
    CDIBAllocator* dibs = allocator.GetDIBAllocator();
    void* bits = dibs->Allocate(640 * 480);
    dibs->Free(bits);
    EXPECT_EQ(dibs->Allocate(640 * 480), bits);
    dibs->Free(bits);

    // Nothing, an overflowing size and a null block.
    EXPECT_EQ(allocator.AllocDoubles(0), nullptr);
    EXPECT_EQ(allocator.AllocDoubles(size_t(-1) / 4), nullptr);
    allocator.Free(nullptr);
}

TEST(KaloAllocatorReuseBuffer, KeepsNoMoreThanItsCapacityAndTrimsToNothing)
{
    KaloAllocatorReuseBuffer allocator(3);
    std::vector<WORD*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(allocator.AllocWords(1000 + 100 * i));
    for (WORD* block : blocks)
        allocator.Free(block);
    EXPECT_EQ(allocator.GetKeptCount(), 3u) << "the longest kept make room";
    // The first two went back to the system; the last three are kept.
    EXPECT_EQ(allocator.AllocWords(1400), blocks[4]);
    EXPECT_EQ(allocator.AllocWords(1200), blocks[2]);
    allocator.Free(blocks[4]);
    allocator.Free(blocks[2]);
    EXPECT_GT(allocator.GetKeptBytes(), 0u);
    allocator.Trim();
    EXPECT_EQ(allocator.GetKeptCount(), 0u);
    EXPECT_EQ(allocator.GetKeptBytes(), 0u);

    // Without capacity every block goes straight back.
    KaloAllocatorReuseBuffer none(0);
    none.Free(none.AllocDoubles(100));
    EXPECT_EQ(none.GetKeptCount(), 0u);
}

TEST(KaloAllocatorReuseBuffer, AThermogramFreesItsPixelsIntoItsAllocator)
{
    KaloAllocatorReuseBuffer allocator(8);
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        thermo->m_width = 64;
        thermo->m_height = 48;
        thermo->m_allocator = &allocator;
        ASSERT_TRUE(thermo->AllocRawData());
        thermo->m_temperatures = allocator.AllocDoubles(64 * 48);
        // A block of the process heap given back here is kept as well.
        thermo->m_signal = CThermo::DefaultAllocator().AllocDoubles(64 * 48);
    }
    EXPECT_EQ(allocator.GetKeptCount(), 3u);
    double* first = allocator.AllocDoubles(64 * 48);
    double* second = allocator.AllocDoubles(64 * 48);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(allocator.GetKeptCount(), 1u);
    allocator.Free(first);
    allocator.Free(second);
}

} // namespace

namespace
{
// The process heap keeps a large bitmap given back (the last photo shown) for the next of its size,
// and hands a kept block to one bitmap only: two live bitmaps never share memory.
TEST(KaloAllocatorHeap, ALargeBitmapGivenBackServesTheNextAndLiveOnesNeverShare)
{
    CKaloAllocatorHeap heap;
    CDIBAllocator* dibs = heap.GetDIBAllocator();
    const size_t photo = 2592 * 3 * 1944 + 40;
    void* first = dibs->Allocate(photo);
    void* second = dibs->Allocate(photo);
    ASSERT_NE(first, second);
    static_cast<unsigned char*>(first)[photo - 1] = 1; // the whole block is usable
    dibs->Free(first);
    void* third = dibs->Allocate(photo);
    EXPECT_EQ(third, first);
    // The kept block went to the third; the next is fresh memory, not a block still in use.
    void* fourth = dibs->Allocate(photo);
    EXPECT_NE(fourth, first);
    EXPECT_NE(fourth, second);
    // A much smaller bitmap does not take a kept large block.
    dibs->Free(third);
    void* small = dibs->Allocate(photo / 4);
    EXPECT_NE(small, third);
    for (void* block : {second, fourth, small})
        dibs->Free(block);
}
} // namespace
