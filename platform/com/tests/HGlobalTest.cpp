/*
 * Exercises movable and fixed memory blocks, and the IStream laid over such a block, through their
 * public calls. The block tests follow a handle through allocation, locking, regrowth and freeing,
 * then make requests that must fail. The stream tests write or read through the stream and compare
 * with what the block's handle shows, so both views have to agree. The flag given at stream
 * creation decides whether the last Release frees the block or leaves that to the caller.
 */
#include "com/HGlobal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
LARGE_INTEGER Li(LONGLONG v)
{
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

ULARGE_INTEGER Uli(ULONGLONG v)
{
    ULARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

// Copies GlobalSize bytes instead of stopping at the first zero, so embedded zeros and the exact
// block length count in comparisons. The copy is made before the unlock and stays valid after the
// block moves or is freed.
std::string BlockText(HGLOBAL h)
{
    const auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s(p, GlobalSize(h));
    GlobalUnlock(h);
    return s;
}
} // namespace

TEST(GlobalMemory, MovableBlockKeepsHandleAndBytesWhenGrown)
{
    HGLOBAL h = GlobalAlloc(GHND, 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 4u);
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::string(p, 4), std::string(4, '\0'));
    std::memcpy(p, "abcd", 4);
    // GlobalUnlock answers FALSE when the lock count drops to zero, so false is the good outcome
    // here.
    EXPECT_FALSE(GlobalUnlock(h));

    EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 100000u);
    // The length 6 is passed explicitly because a string built from the bare literal would end at
    // "abcd" and lose the two zeros.
    EXPECT_EQ(BlockText(h).substr(0, 6), std::string("abcd\0\0", 6));
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedBlockIsItsOwnAddress)
{
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr) << "a fixed block may not move unless allowed";
    HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), size_t(1) << 20);
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, ForeignAndHugeRequestsFailCleanly)
{
    int notABlock = 0;
    EXPECT_EQ(GlobalLock(&notABlock), nullptr);
    EXPECT_EQ(GlobalSize(&notABlock), 0u);
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T(0)), nullptr);

    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h) << "a freed handle is no longer live";
}

TEST(StreamOnHGlobal, WritesGrowTheBlockAndReadBack)
{
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &stream), S_OK);
    ULONG n = 0;
    EXPECT_EQ(stream->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);

    // Writing past the end leaves zeros in the gap.
    ULARGE_INTEGER pos;
    // Two past the end of 11 bytes is 13; the single byte written there makes the stream 14 long.
    EXPECT_EQ(stream->Seek(Li(2), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 13u);
    EXPECT_EQ(stream->Write("!", 1, nullptr), S_OK);

    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &h), S_OK);
    EXPECT_EQ(BlockText(h), std::string("hello world\0\0!", 14));

    STATSTG st;
    EXPECT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(st.cbSize.QuadPart, 14u);

    char buf[32] = {};
    EXPECT_EQ(stream->Seek(Li(6), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buf, sizeof buf, &n), S_OK);
    // Reading from offset 6 of 14 bytes leaves 8, although the buffer has room for 32.
    EXPECT_EQ(n, 8u) << "a read stops at the end of the stream";
    EXPECT_EQ(stream->Read(buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(stream->Seek(Li(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->SetSize(Uli(5)), S_OK);
    EXPECT_EQ(GlobalSize(h), 5u);

    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(BlockText(h), "hello") << "without delete-on-release the block outlives the stream";
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(StreamOnHGlobal, StartsWithTheBlockContentAndFreesItOnRelease)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(h), "xyz", 3);
    GlobalUnlock(h);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(h, TRUE, &stream), S_OK);

    IUnknown* unk = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(unk->Release(), 1u);

    char buf[3];
    ULONG n = 0;
    EXPECT_EQ(stream->Read(buf, 3, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "xyz");
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(GlobalSize(h), 0u) << "delete-on-release freed the block";
}

TEST(StreamOnHGlobal, RefusesWhatIsNotItsOwn)
{
    // Starts non-null so that the check below proves the failing call itself cleared the pointer.
    IStream* stream = reinterpret_cast<IStream*>(1);
    int notABlock = 0;
    EXPECT_EQ(CreateStreamOnHGlobal(&notABlock, FALSE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &h), E_INVALIDARG);
    EXPECT_EQ(h, nullptr);
}
