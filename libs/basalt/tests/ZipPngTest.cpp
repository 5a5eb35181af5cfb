// ZIP containers over the caller's file or a path, and PNG pictures decoded from files in which
// foreign byte ranges interrupt them.
#include "StreamTestSupport.h"
#include "basalt/PngReader.h"
#include "basalt/ZipContainer.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Whether f throws a framework exception (deleted here).
std::vector<unsigned char> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr const char* kZipCorpus = "libs/basalt/fuzz/corpus/zip_archive";
constexpr const char* kPngCorpus = "libs/basalt/fuzz/corpus/png_rows";

// A seed of the PNG row target: the count of foreign ranges, each range (u32 position, u16
// length), then the file.
std::vector<unsigned char> PngSeed(const std::vector<ByteRange>& skipped, const std::vector<unsigned char>& file)
{
    ByteBuilder b;
    // The count takes one byte, so a seed can describe at most 255 ranges.
    b.U8(static_cast<uint8_t>(skipped.size()));
    for (const ByteRange& r : skipped)
        b.U32LE(static_cast<uint32_t>(r.first)).U16LE(static_cast<uint16_t>(r.second));
    b.Raw(file.data(), file.size());
    return b.Bytes();
}

// The exception is deleted here. One that is not a CException pointer passes through and fails the
// test.
template <class F> bool Throws(F&& f)
{
    try
    {
        f();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}
} // namespace

TEST(ZipContainer, WrittenArchiveReadsBackWithCaseInsensitiveFind)
{
    TempDir dir;
    const std::string path = dir.File("container.zip");
    const std::string big(200000, 'x');
    {
        // The file is declared before the container, so it is destroyed after it and is still open
        // when the container finishes the archive.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        CZipContainer zip(&file, 2);
        zip.AddFile("Images\\Main\\IR.data", big.data(), static_cast<unsigned>(big.size()));
        zip.AddFile("CameraInfo.gpbenc", "first", 5);
        zip.AddFile("empty", "", 0);
        zip.AddFile("CAMERAINFO.GPBENC", "second", 6); // replaces the entry of that name
        zip.Close();
    }
    SaveFuzzSeed(kZipCorpus, "written", FileBytes(path));
    CZipContainer zip(CString(path.c_str()));
    // The entry was added with backslashes and other letter case, so this lookup depends on both
    // being evened out.
    const int ir = zip.FindFile("images/MAIN/ir.DATA");
    ASSERT_GE(ir, 0);
    std::vector<unsigned char> data;
    zip.ReadFile(ir, &data);
    EXPECT_EQ(Bytes(big), data);
    const int info = zip.FindFile("camerainfo.gpbenc");
    ASSERT_GE(info, 0);
    zip.ReadFile(info, &data);
    EXPECT_EQ(Bytes("second"), data);
    // The vector still holds "second" from the read before. An empty entry must clear it, not
    // leave it alone.
    zip.ReadFile(zip.FindFile("EMPTY"), &data);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(-1, zip.FindFile("CalibrationData.gpbenc"));
}

TEST(ZipContainer, ReadWriteModeAddsToAnExistingArchive)
{
    TempDir dir;
    const std::string path = dir.File("grow.zip");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        CZipContainer zip(&file, 2);
        // There is no Close: the container's destructor has to complete the archive before the
        // file object goes.
        zip.AddFile("a", "1", 1);
    }
    {
        CFile file(path.c_str(), CFile::modeReadWrite);
        // The tests pass 2 with a newly created file, 1 to add to an existing archive and 0 for
        // reading only.
        CZipContainer zip(&file, 1);
        zip.AddFile("b", "22", 2);
        // Replacement also reaches an entry written in an earlier session under another letter
        // case, so looking up "a" below gives 333.
        zip.AddFile("A", "333", 3);
    }
    SaveFuzzSeed(kZipCorpus, "grown", FileBytes(path));
    CFile file(path.c_str(), CFile::modeRead);
    CZipContainer zip(&file, 0);
    std::vector<unsigned char> data;
    zip.ReadFile(zip.FindFile("a"), &data);
    EXPECT_EQ(Bytes("333"), data);
    zip.ReadFile(zip.FindFile("b"), &data);
    EXPECT_EQ(Bytes("22"), data);
}

TEST(ZipContainer, FailuresCloseTheContainer)
{
    TempDir dir;
    const std::string notZip = dir.File("not.zip");
    // The text starts with the letters PK, as an archive does, but has no directory behind them.
    ByteBuilder().Chars("PK this is not an archive at all").WriteFile(notZip);
    EXPECT_TRUE(Throws([&] { CZipContainer zip(CString(notZip.c_str())); }));
    EXPECT_TRUE(Throws([&] { CZipContainer zip(CString(dir.File("missing.zip").c_str())); }));

    const std::string path = dir.File("ok.zip");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        CZipContainer zip(&file, 2);
        zip.AddFile("a", "1", 1);
    }
    CZipContainer zip(CString(path.c_str()));
    std::vector<unsigned char> data;
    // The archive has one entry, so index 5 is out of range. Besides throwing, this closes the
    // container, which the next step relies on.
    EXPECT_TRUE(Throws([&] { zip.ReadFile(5, &data); }));
    // Closed after the failure: every operation but Close is refused.
    try
    {
        // The name exists, so only the closed state can make this call fail.
        zip.FindFile("a");
        ADD_FAILURE() << "no error";
    }
    catch (CInvalidArgException* e)
    {
        e->Delete();
    }
    // Close is still allowed after a failure and must not throw.
    zip.Close();
}

TEST(ZipContainer, DamagedEntryIsReported)
{
    TempDir dir;
    const std::string path = dir.File("crc.zip");
    std::string text;
    // Changing digits keep the compressed data long enough to reach the byte damaged below. A run
    // of equal characters would shrink too far.
    for (int i = 0; i < 2000; ++i)
        text += std::to_string(i * 7919 % 1000);
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        CZipContainer zip(&file, 2);
        zip.AddFile("data", text.data(), static_cast<unsigned>(text.size()));
    }
    // Flip a byte inside the compressed data (behind the 30-byte local header and the name).
    CFile file(path.c_str(), CFile::modeReadWrite);
    // The local header is 30 bytes and the name "data" 4, so this is byte 40 of the compressed
    // data.
    file.Seek(30 + 4 + 40, CFile::begin);
    unsigned char b = 0;
    file.Read(&b, 1);
    b ^= 0x55;
    // Reading moved the position on by one byte, so the file is set back to overwrite the same
    // one.
    file.Seek(30 + 4 + 40, CFile::begin);
    file.Write(&b, 1);
    // FileBytes opens the file a second time and would otherwise miss a change that is still
    // buffered.
    file.Flush();
    SaveFuzzSeed(kZipCorpus, "damaged_entry", FileBytes(path));
    file.SeekToBegin();
    // Opening succeeds, as the directory is intact. The damage shows only when the entry is read.
    CZipContainer zip(&file, 0);
    std::vector<unsigned char> data;
    EXPECT_TRUE(Throws([&] { zip.ReadFile(0, &data); }));
}

TEST(ZipContainer, EntrySizeBeyondItsStoredBytesIsRefused)
{
    // An entry of 5 stored bytes whose directory says 4 GiB: nothing of that size is taken.
    TempDir dir;
    const std::string path = dir.File("bomb.zip");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        CZipContainer zip(&file, 2);
        zip.AddFile("data", "hello", 5);
    }
    std::vector<unsigned char> bytes;
    {
        CFile file(path.c_str(), CFile::modeRead);
        bytes.resize(static_cast<size_t>(file.GetLength()));
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    // ZIP numbers are little-endian, so the lowest byte goes first.
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // The signature of a central directory record. The stored text is hello, so the first match is
    // the record of the only entry.
    const unsigned char central[] = {'P', 'K', 1, 2};
    const auto cd = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    ASSERT_NE(cd, bytes.end());
    // The uncompressed size is at offset 22 of a local header, which starts at byte 0 here, and at
    // offset 24 of a central record. Both are changed so that they agree. The value stays below
    // 0xFFFFFFFF, which would refer to a Zip64 field.
    put32(22, 0xFFFFFFF0u);                                           // local header
    put32(static_cast<size_t>(cd - bytes.begin()) + 24, 0xFFFFFFF0u); // central directory
    ByteBuilder().Raw(bytes.data(), bytes.size()).WriteFile(path);
    CZipContainer zip(CString(path.c_str()));
    std::vector<unsigned char> data;
    EXPECT_TRUE(Throws([&] { zip.ReadFile(0, &data); }));
    // The refusal has to come before the output is resized to the claimed length.
    EXPECT_TRUE(data.empty());
}

namespace
{
// A 16-bit grey PNG written by libpng into memory.
std::vector<unsigned char> GreyPng16(int width, int height, std::vector<unsigned short>* pixels)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands &out back through png_get_io_ptr. The lambda captures nothing, because only
    // then does it convert to the plain function pointer libpng takes.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n)
        {
            auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    pixels->clear();
    std::vector<unsigned char> row(size_t(width) * 2);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The largest value stays within 16 bits for the sizes used here: at 40 by 30 it is
            // 7000 + 1209 + 28333 = 36542. Neighbours differ along both axes, so shifted rows or
            // columns would show.
            const unsigned short v = static_cast<unsigned short>(7000 + x * 31 + y * 977);
            pixels->push_back(v);
            // For example 7000 is 0x1B58 and is stored as 1B 58.
            row[2 * x] = static_cast<unsigned char>(v >> 8); // PNG order: big-endian
            row[2 * x + 1] = static_cast<unsigned char>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG bytes with foreign blocks inserted, and the ranges they occupy in the file.
std::vector<unsigned char> Interrupted(const std::vector<unsigned char>& png, const std::vector<size_t>& cuts,
                                       std::vector<ByteRange>* skipped, size_t lead)
{
    std::vector<unsigned char> file(lead, 0xEE);
    size_t from = 0;
    // The cuts must be in ascending order and within the picture, as each piece runs from the
    // previous cut to this one.
    for (size_t cut : cuts)
    {
        file.insert(file.end(), png.begin() + from, png.begin() + cut);
        const std::string foreign = "<segment header " + std::to_string(cut) + ">";
        // The position is taken before the block is inserted and counts from the start of the
        // file, lead included. With a lead of 64 and a cut at 5 the range starts at 69 and is 18
        // bytes long.
        skipped->emplace_back(file.size(), foreign.size());
        file.insert(file.end(), foreign.begin(), foreign.end());
        from = cut;
    }
    file.insert(file.end(), png.begin() + from, png.end());
    return file;
}

std::vector<unsigned short> FromBigEndian(const std::vector<unsigned short>& rows)
{
    std::vector<unsigned short> out;
    // The swap is unconditional and suits a little-endian machine, where the stored bytes 1B 58
    // load as 0x581B and become 0x1B58 again.
    for (unsigned short v : rows)
        out.push_back(static_cast<unsigned short>((v & 0xFF) << 8 | v >> 8));
    return out;
}
} // namespace

TEST(PngReader, SixteenBitPictureWithForeignRangesDecodesExactly)
{
    TempDir dir;
    std::vector<unsigned short> expected;
    const auto png = GreyPng16(37, 21, &expected);
    // Of the cuts below, 5 falls within the 8-byte signature, and the end chunk is 12 bytes long,
    // so size() - 12 lies right in front of it.
    std::vector<ByteRange> skipped;
    // One cut inside the signature, one inside the image data, one right before the end chunk.
    const auto bytes = Interrupted(png, {5, png.size() / 2, png.size() - 12}, &skipped, 64);
    const std::string path = dir.File("embedded.bin");
    ByteBuilder().Raw(bytes.data(), bytes.size()).WriteFile(path);
    // The lead in front of the picture is one more foreign range to the fuzz target.
    std::vector<ByteRange> withLead{{0, 64}};
    // The lead goes first, which keeps the ranges in file order.
    withLead.insert(withLead.end(), skipped.begin(), skipped.end());
    SaveFuzzSeed(kPngCorpus, "interrupted", PngSeed(withLead, bytes));

    CFile file(path.c_str(), CFile::modeRead);
    // The reader starts at the file's current position, so the lead is not among the ranges it is
    // given. Those still count from the start of the file.
    file.Seek(64, CFile::begin);
    PngReader reader(&file, skipped);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(37, reader.GetWidth());
    EXPECT_EQ(21, reader.GetHeight());
    EXPECT_EQ(16, reader.GetBitDepth());
    EXPECT_EQ(PNG_COLOR_TYPE_GRAY, reader.GetColorType());
    std::vector<unsigned short> pixels(37 * 21);
    // The second argument is the length of one row in bytes: 37 samples of 2 bytes.
    ASSERT_EQ(1, reader.ReadRows(pixels.data(), 37 * 2));
    // The rows come in PNG byte order, so they are swapped before the comparison.
    EXPECT_EQ(expected, FromBigEndian(pixels));
}

// Chunk CRCs are ignored, so the checksum that ends the compressed image data is the one check
// left on the pixels: damaged data that still inflates must fail the read, not load as values.
TEST(PngReader, AWrongImageDataChecksumFailsTheRead)
{
    TempDir dir;
    std::vector<unsigned short> expected;
    auto png = GreyPng16(40, 30, &expected);
    const unsigned char idat[] = {'I', 'D', 'A', 'T'};
    // Finds the first image data chunk. Its end is the end of the compressed stream only while the
    // picture fits in one chunk; this one has 30 * 81 = 2430 bytes before compression.
    const auto chunk = std::search(png.begin(), png.end(), std::begin(idat), std::end(idat));
    ASSERT_NE(chunk, png.end());
    const size_t type = static_cast<size_t>(chunk - png.begin());
    // A chunk's length is the big-endian number in the four bytes before its type and counts the
    // data alone.
    const size_t length =
        size_t(png[type - 4]) << 24 | size_t(png[type - 3]) << 16 | size_t(png[type - 2]) << 8 | png[type - 1];
    // The checksum at the end of a zlib stream takes 4 bytes, so a real stream must be longer.
    ASSERT_GT(length, 4u);
    png[type + 4 + length - 1] ^= 0x5A; // the last byte of the stream's checksum; the chunk's CRC is left wrong
    const std::string path = dir.File("checksum.png");
    ByteBuilder().Raw(png.data(), png.size()).WriteFile(path);
    CFile file(path.c_str(), CFile::modeRead);
    PngReader reader(&file, {});
    // Open still succeeds, because the header is undamaged. The failure belongs to ReadRows.
    ASSERT_TRUE(reader.Open());
    std::vector<unsigned short> pixels(40 * 30);
    EXPECT_EQ(0, reader.ReadRows(pixels.data(), 40 * 2));
}

TEST(PngReader, RefusesWhatItCannotDecodeSafely)
{
    TempDir dir;
    std::vector<unsigned short> expected;
    const auto png = GreyPng16(16, 8, &expected);
    SaveFuzzSeed(kPngCorpus, "whole", PngSeed({}, png));
    // Of the 40 bytes cut off, 12 are the end chunk and 4 the checksum of the image chunk. The
    // other 24 are image data.
    SaveFuzzSeed(kPngCorpus, "cut", PngSeed({}, std::vector<unsigned char>(png.begin(), png.end() - 40)));
    // One element more than the 16 by 8 picture needs. It stands behind the last row as a guard
    // against writing too far.
    std::vector<unsigned short> pixels(16 * 8 + 1, 0xBEEF);
    {
        // Rows longer than the caller's would run past its buffer.
        const std::string path = dir.File("whole.png");
        ByteBuilder().Raw(png.data(), png.size()).WriteFile(path);
        CFile file(path.c_str(), CFile::modeRead);
        PngReader reader(&file, {});
        ASSERT_TRUE(reader.Open());
        // A row needs 16 * 2 = 32 bytes but only 16 are offered. The first element shows that the
        // call was refused before anything was written.
        EXPECT_EQ(0, reader.ReadRows(pixels.data(), 16));
        EXPECT_EQ(0xBEEF, pixels[0]);
    }
    {
        // A file that ends inside the image data.
        const std::string path = dir.File("cut.png");
        ByteBuilder().Raw(png.data(), png.size() - 40).WriteFile(path);
        CFile file(path.c_str(), CFile::modeRead);
        PngReader reader(&file, {});
        ASSERT_TRUE(reader.Open());
        EXPECT_EQ(0, reader.ReadRows(pixels.data(), 32));
        // Rows ahead of the cut may already have been delivered, so only the guard behind the
        // picture is checked.
        EXPECT_EQ(0xBEEF, pixels[16 * 8]);
    }
    {
        const std::string path = dir.File("not.png");
        // The first four bytes match the PNG signature and the fifth does not, so a check of the
        // opening letters alone would accept this file.
        ByteBuilder().Chars("\x89PNG but not really").WriteFile(path);
        CFile file(path.c_str(), CFile::modeRead);
        PngReader reader(&file, {});
        EXPECT_FALSE(reader.Open());
        // Reading after a failed Open must also return 0.
        EXPECT_EQ(0, reader.ReadRows(pixels.data(), 32));
    }
}
