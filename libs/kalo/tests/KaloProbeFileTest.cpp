// The file detection hands to the recognisers answers every seek and read as the file itself
// would, however the reads fall on its cached blocks, and forgets what it cached when reopened.
#include "kalo/types/KaloProbeFile.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

std::vector<uint8_t> NoiseBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

CString WriteProbeFixture(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    ByteBuilder b;
    b.Raw(bytes);
    b.WriteFile(dir.File(name));
    return CString(dir.File(name).c_str());
}

// The position after a seek, or -1 when the seek was refused.
LONGLONG SeekOrRefused(CFile& file, LONGLONG offset, UINT from)
{
    try
    {
        return static_cast<LONGLONG>(file.Seek(offset, from));
    }
    catch (CFileException* e)
    {
        e->Delete();
        return -1;
    }
}

// Whether the operation raised the framework's file exception (which is deleted here).
template <class F> bool RaisesFileException(F&& operation)
{
    try
    {
        operation();
    }
    catch (CFileException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}

TEST(KaloProbeFile, SeeksAndReadsAnswerAsTheFileItself)
{
    TempDir dir;
    // More blocks than the cache keeps, and an end inside a block.
    const size_t size = CKaloProbeFile::kBlockCount * CKaloProbeFile::kBlockSize + 3 * CKaloProbeFile::kBlockSize + 77;
    const CString path = WriteProbeFixture(dir, "noise.bin", NoiseBytes(size, 3));
    CFile plain;
    CKaloProbeFile probe;
    ASSERT_TRUE(plain.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    ASSERT_TRUE(probe.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_EQ(probe.GetLength(), plain.GetLength());

    // Reads of every size class (inside a block, across blocks, as large as the direct reads and
    // larger), at places chosen at random and near the blocks' edges and the end, with seeks from
    // each origin, forward and back and past either end.
    const UINT sizes[] = {
        0, 1, 4, 8, 4095, 4096, 4097, 9000, CKaloProbeFile::kDirectRead - 1, CKaloProbeFile::kDirectRead, 70000};
    const LONGLONG block = static_cast<LONGLONG>(CKaloProbeFile::kBlockSize);
    std::mt19937 random(11);
    for (int step = 0; step < 3000; ++step)
    {
        LONGLONG offset = 0;
        UINT from = CFile::begin;
        switch (random() % 5)
        {
        case 0:
            offset = static_cast<LONGLONG>(random() % (size + 100));
            break;
        case 1:
            offset = static_cast<LONGLONG>(random() % (size / block + 1)) * block - 4 + random() % 8;
            break;
        case 2:
            from = CFile::current;
            offset = static_cast<LONGLONG>(random() % 20000) - 10000;
            break;
        case 3:
            from = CFile::end;
            offset = static_cast<LONGLONG>(random() % 300) - 250;
            break;
        default:
            from = CFile::current;
            break;
        }
        const LONGLONG expected = SeekOrRefused(plain, offset, from);
        ASSERT_EQ(SeekOrRefused(probe, offset, from), expected) << "step " << step;
        if (expected < 0)
        {
            // A refused seek leaves either file where it was.
            ASSERT_EQ(probe.GetPosition(), plain.GetPosition()) << "step " << step;
        }
        const UINT count = sizes[random() % std::size(sizes)];
        std::vector<uint8_t> want(count + 1, 0xEE), got(count + 1, 0xEE);
        const UINT wantRead = plain.Read(want.data(), count);
        ASSERT_EQ(probe.Read(got.data(), count), wantRead) << "step " << step;
        ASSERT_EQ(got, want) << "step " << step;
        ASSERT_EQ(probe.GetPosition(), plain.GetPosition()) << "step " << step;
    }
    EXPECT_EQ(probe.GetFilePath(), plain.GetFilePath());
}

TEST(KaloProbeFile, ReopenedItReadsTheNewFileAndWritingIsRefused)
{
    TempDir dir;
    const std::vector<uint8_t> first = NoiseBytes(10000, 1), second = NoiseBytes(6000, 2);
    const CString firstPath = WriteProbeFixture(dir, "first.bin", first);
    const CString secondPath = WriteProbeFixture(dir, "second.bin", second);
    CKaloProbeFile probe;
    ASSERT_TRUE(probe.Open(firstPath, CFile::modeRead));
    std::vector<uint8_t> bytes(100);
    ASSERT_EQ(probe.Read(bytes.data(), 100), 100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first.begin()));

    // A recogniser may close the file and open it again (by path, or another one).
    probe.Close();
    ASSERT_TRUE(probe.Open(secondPath, CFile::modeRead));
    EXPECT_EQ(probe.GetPosition(), 0u);
    EXPECT_EQ(probe.GetLength(), second.size());
    ASSERT_EQ(probe.Read(bytes.data(), 100), 100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), second.begin()));
    probe.Seek(-10, CFile::end);
    EXPECT_EQ(probe.Read(bytes.data(), 100), 10u);

    EXPECT_TRUE(RaisesFileException([&] { probe.Write(bytes.data(), 1); }));
    EXPECT_TRUE(RaisesFileException([&] { probe.SetLength(1); }));
    probe.Close();
    EXPECT_TRUE(RaisesFileException([&] { probe.Read(bytes.data(), 1); }));
    EXPECT_TRUE(RaisesFileException([&] { probe.GetLength(); }));
}

} // namespace
