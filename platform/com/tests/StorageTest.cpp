// Structured storage in memory, in files and on global memory, and damaged storage files.
#include "com/Storage.h"
#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/HGlobal.h"

#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using quarnet::test::ByteBuilder;

namespace
{
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Without STGM_CREATE, creating an element whose name is taken fails instead of replacing it.
constexpr DWORD kOpen = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
const char* kCorpus = "platform/com/fuzz/corpus/storage";

const CLSID kClass = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

void WriteText(IStorage* storage, const OLECHAR* name, const std::string& text)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
    EXPECT_EQ(written, text.size());
}

// Returns a marker text when the stream cannot be opened, so callers can compare presence and
// content in one expectation. Reads at most 256 bytes.
std::string ReadText(IStorage* storage, const OLECHAR* name)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name, nullptr, kRead, 0, &stream)))
        return "(missing)";
    std::string text(256, '\0');
    ULONG got = 0;
    stream->Read(text.data(), static_cast<ULONG>(text.size()), &got);
    // Cuts the buffer to what was read; otherwise the zero padding would spoil comparisons.
    text.resize(got);
    return text;
}

// A storage with a stream, a sub-storage holding another stream, a class id and state bits.
void Fill(IStorage* storage)
{
    WriteText(storage, u"Contents", "thermogram");
    CComPtr<IStorage> sub;
    ASSERT_EQ(storage->CreateStorage(u"User_Data", kCreate, 0, 0, &sub), S_OK);
    WriteText(sub, u"Frame 1", "pixels");
    ASSERT_EQ(storage->SetClass(kClass), S_OK);
    // The mask 0xF selects the low four bits and 0x5 sets two of them, so a fresh storage reports
    // 5.
    ASSERT_EQ(storage->SetStateBits(0x5, 0xF), S_OK);
}

// Counterpart of Fill: it must check exactly what Fill writes, so change the two together. It
// opens for reading only, which lets it serve read-only storages too.
void ExpectFilled(IStorage* storage)
{
    EXPECT_EQ(ReadText(storage, u"CONTENTS"), "thermogram"); // names ignore case
    CComPtr<IStorage> sub;
    ASSERT_EQ(storage->OpenStorage(u"user_data", nullptr, kRead, nullptr, 0, &sub), S_OK);
    EXPECT_EQ(ReadText(sub, u"Frame 1"), "pixels");
    STATSTG stat{};
    ASSERT_EQ(storage->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_TRUE(IsEqualCLSID(stat.clsid, kClass));
    EXPECT_EQ(stat.grfStateBits, 5u);
}

std::vector<uint8_t> BytesOfStorage()
{
    // FALSE keeps the memory block alive when the byte array is released; this function frees it
    // itself at the end.
    ILockBytes* bytes = nullptr;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, FALSE, &bytes), S_OK);
    {
        // The inner scope releases the storage before the bytes are copied. There is no Commit, so
        // anything written on release is still included.
        CComPtr<IStorage> storage;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, kCreate, 0, &storage), S_OK);
        Fill(storage);
    }
    HGLOBAL block = nullptr;
    GetHGlobalFromILockBytes(bytes, &block);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    // The whole block is copied, so its size has to match the layout; the truncation test counts
    // on the last byte mattering.
    std::vector<uint8_t> out(p, p + GlobalSize(block));
    GlobalUnlock(block);
    bytes->Release();
    GlobalFree(block);
    return out;
}

// Opens the bytes as a storage and returns only the result code, so damaged input can be tried
// without leaking the block or the objects.
HRESULT OpenBytes(const std::vector<uint8_t>& data)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    // An empty input has nothing to copy; the truncation test starts with length 0.
    if (!data.empty())
    {
        std::memcpy(GlobalLock(block), data.data(), data.size());
        GlobalUnlock(block);
    }
    ILockBytes* bytes = nullptr;
    // TRUE hands the block to the byte array, which frees it on its last release, so there is no
    // GlobalFree here.
    CreateILockBytesOnHGlobal(block, TRUE, &bytes);
    IStorage* storage = nullptr;
    const HRESULT hr = StgOpenStorageOnILockBytes(bytes, nullptr, kRead, nullptr, 0, &storage);
    if (storage)
        storage->Release();
    bytes->Release();
    return hr;
}
} // namespace

TEST(Storage, ElementsInMemory)
{
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &storage), S_OK);
    Fill(storage);
    ExpectFilled(storage);

    CComPtr<IStream> again;
    // Differs from Contents only in case and still clashes, since kOpen does not ask for
    // replacement.
    EXPECT_EQ(storage->CreateStream(u"contents", kOpen, 0, 0, &again), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(storage->OpenStream(u"Missing", nullptr, kRead, 0, &again), STG_E_FILENOTFOUND);
    // The last name has 34 characters, beyond the documented limit of 31.
    for (const OLECHAR* bad : {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"0123456789012345678901234567890123"})
        EXPECT_EQ(storage->CreateStream(bad, kCreate, 0, 0, &again), STG_E_INVALIDNAME);

    // Renaming, enumerating and destroying; an open stream of a destroyed element is reverted.
    CComPtr<IStream> open;
    // Opened under the old name, yet reverted below once Image is destroyed: the stream follows
    // its element, not the name.
    ASSERT_EQ(storage->OpenStream(u"Contents", nullptr, kOpen, 0, &open), S_OK);
    ASSERT_EQ(storage->RenameElement(u"Contents", u"Image"), S_OK);
    // Streams and storages share one set of names, compared without case.
    EXPECT_EQ(storage->RenameElement(u"Image", u"USER_DATA"), STG_E_FILEALREADYEXISTS);
    CComPtr<IEnumSTATSTG> items;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &items), S_OK);
    STATSTG stat[3]{};
    ULONG fetched = 0;
    // Three are requested and two exist, so the call returns S_FALSE with both delivered.
    EXPECT_EQ(items->Next(3, stat, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(std::u16string(stat[0].pwcsName), u"Image");
    EXPECT_EQ(stat[0].type, STGTY_STREAM);
    // The text thermogram is 10 bytes, stored without a terminator.
    EXPECT_EQ(stat[0].cbSize.QuadPart, 10u);
    EXPECT_EQ(stat[1].type, STGTY_STORAGE);
    // Next allocates each name for the caller, who must free it.
    CoTaskMemFree(stat[0].pwcsName);
    CoTaskMemFree(stat[1].pwcsName);
    ASSERT_EQ(storage->DestroyElement(u"Image"), S_OK);
    char c = 0;
    EXPECT_EQ(open->Read(&c, 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(storage->DestroyElement(u"Image"), STG_E_FILENOTFOUND);
}

TEST(Storage, CopyAndMoveBetweenStorages)
{
    CComPtr<IStorage> source;
    CComPtr<IStorage> target;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &source), S_OK);
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &target), S_OK);
    Fill(source);
    ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target), S_OK);
    ExpectFilled(target);

    // CopyTo takes a list of what to leave out: naming IID_IStorage skips sub-storages while
    // streams are still copied.
    const IID noStorages[] = {IID_IStorage};
    CComPtr<IStorage> streamsOnly;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreate, 0, &streamsOnly), S_OK);
    ASSERT_EQ(source->CopyTo(1, noStorages, nullptr, streamsOnly), S_OK);
    CComPtr<IStorage> none;
    EXPECT_EQ(streamsOnly->OpenStorage(u"User_Data", nullptr, kRead, nullptr, 0, &none), STG_E_FILENOTFOUND);

    // The target already holds a copied Contents, so the element moves under a new name.
    ASSERT_EQ(source->MoveElementTo(u"Contents", streamsOnly, u"Moved", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(ReadText(streamsOnly, u"Moved"), "thermogram");
    EXPECT_EQ(ReadText(source, u"Contents"), "(missing)");
}

TEST(Storage, FileRoundTripAndReadOnlyOpening)
{
    quarnet::test::TempDir dir;
    const std::u16string path = quarnet::com::Utf8ToUtf16(dir.File("report.stg"));
    {
        // The scope closes the file before it is opened again, as this handle shares it with
        // nobody.
        CComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &storage), S_OK);
        Fill(storage);
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_EQ(StgIsStorageFile(path.c_str()), S_OK);
    CComPtr<IStorage> exists;
    // Leaves out STGM_CREATE, so the existing file must be refused and not overwritten.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &exists),
              STG_E_FILEALREADYEXISTS);

    CComPtr<IStorage> read;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &read), S_OK);
    ExpectFilled(read);
    CComPtr<IStream> stream;
    // The mode of the storage decides: kCreate asks for writing, but the parent was opened for
    // reading.
    EXPECT_EQ(read->CreateStream(u"More", kCreate, 0, 0, &stream), STG_E_ACCESSDENIED);
    EXPECT_EQ(read->DestroyElement(u"Contents"), STG_E_ACCESSDENIED);

    const std::u16string missing = quarnet::com::Utf8ToUtf16(dir.File("missing.stg"));
    CComPtr<IStorage> none;
    EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kRead, nullptr, 0, &none), STG_E_FILENOTFOUND);
}

TEST(Storage, ByteArrayHoldsTheLayoutAndDamageIsRefused)
{
    const std::vector<uint8_t> good = BytesOfStorage();
    ASSERT_GE(good.size(), 8u);
    EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "QSTG");
    EXPECT_EQ(OpenBytes(good), S_OK);
    quarnet::test::SaveFuzzSeed(kCorpus, "filled", good);

    // Every shortened form of a good storage is refused.
    for (size_t n = 0; n < good.size(); ++n)
    {
        const HRESULT hr = OpenBytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)));
        // Either code is accepted, as the cut may fall inside the header or behind it.
        EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER) << "length " << n;
    }

    // Builds a valid start of 4 + 4 + 16 + 4 = 28 bytes, so each case that uses it goes on with
    // the element count.
    auto header = []
    {
        ByteBuilder b;
        b.Chars("QSTG").U32(1).Repeat(16, 0).U32(0);
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    };
    std::vector<Case> cases;
    {
        ByteBuilder b;
        b.Chars("PNG!").U32(1);
        cases.push_back({"another kind of file", b.Bytes(), STG_E_INVALIDHEADER});
    }
    {
        ByteBuilder b = header();
        b.U32(0xFFFFFFF0u); // far more elements than bytes
        cases.push_back({"huge element count", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    {
        ByteBuilder b = header();
        // One element of kind 2 with a one-character name claims 2^40 bytes of content, and none
        // follow.
        b.U32(1).U8(2).U16(1).U16(u'a').U64(1ull << 40);
        cases.push_back({"stream longer than the file", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    {
        ByteBuilder b = header();
        // The 80 bytes supply all 40 two-byte characters, so the name is complete and only its
        // length is at fault.
        b.U32(1).U8(2).U16(40).Repeat(80, 'a').U64(0);
        cases.push_back({"name too long", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    {
        ByteBuilder b = header();
        // A stream a and an empty storage A, both well formed: they collide only because names
        // ignore case and kind.
        b.U32(2).U8(2).U16(1).U16(u'a').U64(0).U8(1).U16(1).U16(u'A').Repeat(16, 0).U32(0).U32(0);
        cases.push_back({"two elements of one name", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    {
        ByteBuilder b = header();
        b.U32(1).U8(7).U16(1).U16(u'a');
        cases.push_back({"unknown kind of element", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    {
        // Storages nested deeper than any real document.
        ByteBuilder b = header();
        // Each round adds one storage holding a single child, 40 levels in all.
        for (int i = 0; i < 40; ++i)
            b.U32(1).U8(1).U16(1).U16(u'x').Repeat(16, 0).U32(0);
        // A count of zero closes the innermost storage, leaving depth as the only defect.
        b.U32(0);
        cases.push_back({"nesting too deep", b.Bytes(), STG_E_DOCFILECORRUPT});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenBytes(c.bytes), c.expected);
        quarnet::test::SaveFuzzSeed(kCorpus, c.name, c.bytes);
    }
}
