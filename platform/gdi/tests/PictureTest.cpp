// Picture decoders and encoders. Fixtures are written with the picture libraries themselves or
// byte by byte; 16-bit grey samples must come back exactly.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "gdi/Picture.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using quarnet::gdi::DecodePicture;
using quarnet::gdi::EncodePicture;
using quarnet::gdi::Picture;
using quarnet::gdi::PictureFormat;
using quarnet::gdi::PictureType;

namespace
{

// Gives a fixture to the seed store under the picture corpus directory. The name must differ
// between fixtures that are all to be kept.
void Seed(const std::string& name, const std::vector<uint8_t>& bytes)
{
    quarnet::test::SaveFuzzSeed("platform/gdi/fuzz/corpus/picture", name, bytes);
}

// The product wraps at 16 bits and (0, 0) alone gives 0. Sample(1, 0) is 4100, or 0x1004, and
// Sample(16, 4) is 66613 - 65536 = 1077, or 0x0435. Swapped bytes or samples cut to 8 bits
// therefore show up.
uint16_t Sample(int x, int y)
{
    // Spans the whole range, with both bytes varying.
    return static_cast<uint16_t>((x * 4099 + y * 257 + (x == 0 && y == 0 ? 0 : 1)) & 0xFFFF);
}

// Opened in binary mode so that no byte is translated. A file that can't be opened gives an empty
// vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// libpng's write callback. The io pointer is the vector given to png_set_write_fn, and libpng
// calls this many times with pieces that must be appended in order.
void AppendPng(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Writes the fixture with libpng directly, so the decoder is tested against a file that our own
// encoder had no part in.
std::vector<uint8_t> Grey16Png(int w, int h)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Two bytes for each grey sample.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 2);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            row[x * 2] = static_cast<uint8_t>(Sample(x, y) >> 8); // PNG samples are big-endian
            row[x * 2 + 1] = static_cast<uint8_t>(Sample(x, y));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Copies the two bytes with memcpy because the pixels are a byte buffer, then reads them in the
// machine's own order. The stride counts bytes, hence x * 2.
uint16_t At16(const Picture& p, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, p.pixels.data() + static_cast<size_t>(y) * p.stride + x * 2, 2);
    return v;
}

TEST(Picture, Grey16PngKeepsExactSamples)
{
    const std::vector<uint8_t> file = Grey16Png(17, 5);
    Seed("grey16.png", file);
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodePicture(file.data(), file.size(), p, &error)) << error;
    ASSERT_EQ(p.format, PictureFormat::Gray16);
    ASSERT_EQ(p.width, 17);
    ASSERT_EQ(p.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(At16(p, x, y), Sample(x, y)) << x << "," << y;
    // And they survive our own encoder.
    std::vector<uint8_t> again;
    ASSERT_TRUE(EncodePicture(p, PictureType::Png, again));
    Picture q;
    ASSERT_TRUE(DecodePicture(again.data(), again.size(), q));
    // The buffers are compared whole, so the row layout must agree as well as the samples.
    EXPECT_EQ(q.pixels, p.pixels);
}

TEST(Picture, Grey16TiffKeepsExactSamples)
{
    quarnet::test::TempDir dir;
    const std::string path = dir.File("grey16.tif");
    const int w = 13, h = 7;
    TIFF* tiff = TIFFOpen(path.c_str(), "wl"); // little-endian
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two rows to a strip split the 7 rows into four strips, the last with a single row, so the
    // decoder has to join strips and cope with a short one.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    // Samples are in the machine's own order; libtiff swaps them on writing if the file's order
    // differs.
    std::vector<uint16_t> row(w);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
            row[x] = Sample(x, y);
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    // Closing writes out the directory and the remaining data, so the file can be read back only
    // after this.
    TIFFClose(tiff);
    const std::vector<uint8_t> file = ReadAll(path);
    Seed("grey16-le.tif", file);
    // A little-endian TIFF begins with the letters II. This confirms that the fixture really has
    // the byte order its name claims.
    ASSERT_EQ(file[0], 'I');
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodePicture(file.data(), file.size(), p, &error)) << error;
    ASSERT_EQ(p.format, PictureFormat::Gray16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(At16(p, x, y), Sample(x, y)) << x << "," << y;
}

TEST(Picture, JpegDecodesAsLibjpegDoes)
{
    // Neither side is a multiple of 8, so the right and bottom edges fall inside partly filled
    // JPEG blocks.
    const int w = 21, h = 11;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            p[0] = static_cast<uint8_t>(x * 12);
            p[1] = static_cast<uint8_t>(y * 23);
            p[2] = static_cast<uint8_t>((x * y) * 3);
        }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from a null buffer makes jpeg_mem_dest allocate and grow the memory itself; the
    // caller then has to free it, as is done below once the bytes are copied.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and the quality is set
    // afterwards because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (c.next_scanline < c.image_height)
    {
        JSAMPROW row = rgb.data() + static_cast<size_t>(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    Seed("colour.jpg", file);

    // What libjpeg gives with its defaults.
    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // JPEG loses detail, so the source pixels can't serve as the yardstick; libjpeg's own decoding
    // of the same bytes does.
    std::vector<uint8_t> reference(static_cast<size_t>(w) * h * 3);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW row = reference.data() + static_cast<size_t>(d.output_scanline) * w * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);

    Picture p;
    ASSERT_TRUE(DecodePicture(file.data(), file.size(), p));
    ASSERT_EQ(p.format, PictureFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* ours = p.pixels.data() + static_cast<size_t>(y) * p.stride + x * 3;
            const uint8_t* theirs = reference.data() + (static_cast<size_t>(y) * w + x) * 3;
            // Our pixels are stored blue first and libjpeg's red first, so the outer two channels
            // are compared crosswise.
            ASSERT_EQ(ours[2], theirs[0]);
            ASSERT_EQ(ours[1], theirs[1]);
            ASSERT_EQ(ours[0], theirs[2]);
        }
}

// A 3×2 8-bit BMP with a four-colour palette, bottom-up.
std::vector<uint8_t> EightBitBmp()
{
    quarnet::test::ByteBuilder b;
    // File header, info header and four palette entries: 14 + 40 + 16 = 70. With two rows of 4
    // bytes the whole file has 78.
    const uint32_t offBits = 14 + 40 + 4 * 4;
    b.Chars("BM").U32(offBits + 2 * 4).U16(0).U16(0).U32(offBits);
    // The positive height of 2 marks the rows as bottom-up. 2835 pixels per metre is 2835 * 0.0254
    // = 72.009 per inch, which the test accepts as 72 within 0.01.
    b.U32(40).I32(3).I32(2).U16(1).U16(8).U32(BI_RGB).U32(0).I32(2835).I32(2835).U32(4).U32(0);
    // Written little-endian, each entry becomes the bytes blue, green, red, reserved, so
    // 0x00FF0000 at index 2 is pure red.
    b.U32(0x000000FF).U32(0x0000FF00).U32(0x00FF0000).U32(0x00FFFFFF); // blue, green, red, white
    b.U8(0).U8(1).U8(2).U8(0);                                         // bottom row, padded to 4 bytes
    b.U8(3).U8(2).U8(1).U8(0);                                         // top row
    return b.Bytes();
}

TEST(Picture, BmpWithPaletteBottomUp)
{
    const std::vector<uint8_t> file = EightBitBmp();
    Seed("palette8.bmp", file);
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodePicture(file.data(), file.size(), p, &error)) << error;
    ASSERT_EQ(p.format, PictureFormat::Indexed8);
    const uint8_t* top = p.pixels.data();
    // The row that comes last in the file must come out first, so 3 and 2 are expected here and
    // not the 0 and 1 of the bottom row.
    EXPECT_EQ(top[0], 3);
    EXPECT_EQ(top[1], 2);
    EXPECT_EQ(p.palette[2].rgbRed, 255);
    EXPECT_NEAR(p.dpiX, 72.0, 0.01);
}

TEST(Picture, RoundTripsThroughEveryEncoder)
{
    Picture source;
    ASSERT_TRUE(source.Allocate(9, 4, PictureFormat::Bgr24));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
        {
            uint8_t* p = source.pixels.data() + static_cast<size_t>(y) * source.stride + x * 3;
            // Blue takes 9 values and green 4, which makes 36 colours at most, well within the 256
            // of a GIF palette.
            p[0] = static_cast<uint8_t>(x * 30); // few colours, so GIF keeps them all
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = 200;
        }
    for (PictureType type : {PictureType::Bmp, PictureType::Png, PictureType::Tiff, PictureType::Gif})
    {
        SCOPED_TRACE(static_cast<int>(type));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodePicture(source, type, file, 90, &error)) << error;
        Seed("encoded-" + std::to_string(static_cast<int>(type)), file);
        // The type is found from the bytes alone; no file name or hint is passed.
        EXPECT_EQ(quarnet::gdi::DetectPicture(file.data(), file.size()), type);
        Picture back;
        ASSERT_TRUE(DecodePicture(file.data(), file.size(), back, &error)) << error;
        ASSERT_EQ(back.width, 9);
        ASSERT_EQ(back.height, 4);
        // One row of 9 pixels at 4 bytes each. A decoded picture may have another pixel format
        // than the source, so both are turned into BGRA rows before comparing.
        std::vector<uint8_t> a(9 * 4), bgra(9 * 4);
        for (int y = 0; y < 4; ++y)
        {
            quarnet::gdi::detail::PictureRowBgra(source, y, a.data());
            quarnet::gdi::detail::PictureRowBgra(back, y, bgra.data());
            EXPECT_EQ(a, bgra) << "row " << y;
        }
    }
    std::vector<uint8_t> jpeg;
    // JPEG stands apart from the loop because its pixels don't come back exactly; encoding,
    // decoding and the width are what is checked.
    ASSERT_TRUE(EncodePicture(source, PictureType::Jpeg, jpeg, 95));
    Picture back;
    ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), back));
    EXPECT_EQ(back.width, 9);
}

TEST(Picture, DamagedFilesAreRefusedWithAReason)
{
    Picture colour;
    ASSERT_TRUE(colour.Allocate(40, 30, PictureFormat::Bgr24));
    for (size_t i = 0; i < colour.pixels.size(); ++i)
        colour.pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
    for (PictureType type :
         {PictureType::Bmp, PictureType::Png, PictureType::Jpeg, PictureType::Tiff, PictureType::Gif})
    {
        std::vector<uint8_t> f;
        ASSERT_TRUE(EncodePicture(colour, type, f));
        files.emplace_back("encoded", f);
    }
    files.emplace_back("16-bit PNG", Grey16Png(30, 20));
    files.emplace_back("8-bit BMP", EightBitBmp());
    for (const auto& [name, file] : files)
    {
        // The cuts range from mid-file down to inside the headers. Every fixture must be longer
        // than 40 bytes, or file.size() - 40 would wrap round; the smallest, the 78-byte BMP,
        // gives 26, 39, 38, 20 and 9.
        for (size_t cut : {file.size() / 3, file.size() / 2, file.size() - 40, size_t{20}, size_t{9}})
        {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            Picture p;
            std::string error;
            // A cut file may still decode, as some formats yield a partial picture. The rule is
            // that a refusal gives a reason and leaves no pixels behind.
            if (!DecodePicture(file.data(), cut, p, &error))
            {
                EXPECT_FALSE(error.empty());
                EXPECT_TRUE(p.pixels.empty());
            }
        }
    }
    // Truncation that leaves the header intact is always noticed by the formats that store sizes.
    const std::vector<uint8_t> bmp = EightBitBmp();
    Picture p;
    std::string error;
    EXPECT_FALSE(DecodePicture(bmp.data(), bmp.size() - 1, p, &error));
    EXPECT_EQ(error, "The picture file is truncated.");
    const std::vector<uint8_t> png = Grey16Png(30, 20);
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
    // image data chunk.
    EXPECT_FALSE(DecodePicture(png.data(), png.size() - 20, p, &error));
    const char text[] = "not a picture at all";
    // sizeof counts the terminating zero too, which makes no difference to an unknown format.
    EXPECT_FALSE(DecodePicture(reinterpret_cast<const uint8_t*>(text), sizeof(text), p, &error));
    EXPECT_EQ(error, "The file is not a picture of a known format.");
}

TEST(Picture, HeadersClaimingHugePicturesAllocateNothing)
{
    // A BMP header for 60000 × 60000 pixels with no pixels behind it.
    quarnet::test::ByteBuilder b;
    b.Chars("BM").U32(54).U16(0).U16(0).U32(54);
    // 60000 * 60000 pixels at 3 bytes are 10.8 billion bytes, more than 32 bits can count. The
    // expected reason is the size and not the missing data, so the size check has to come first.
    b.U32(40).I32(60000).I32(60000).U16(1).U16(24).U32(BI_RGB).U32(0).I32(0).I32(0).U32(0).U32(0);
    Picture p;
    std::string error;
    EXPECT_FALSE(DecodePicture(b.Bytes().data(), b.Bytes().size(), p, &error));
    EXPECT_EQ(error, "The picture is too large.");
    quarnet::test::ByteBuilder small;
    small.Chars("BM").U32(54).U16(0).U16(0).U32(54);
    // The same header with 1000 by 1000 pixels asks for a modest 3,000,000 bytes. It passes the
    // size limit and so reaches the check for missing data.
    small.U32(40).I32(1000).I32(1000).U16(1).U16(24).U32(BI_RGB).U32(0).I32(0).I32(0).U32(0).U32(0);
    EXPECT_FALSE(DecodePicture(small.Bytes().data(), small.Bytes().size(), p, &error));
    EXPECT_EQ(error, "The picture file is truncated.");
}

// The coded bytes handed out in pieces of a given size; a failing source fails after failAfter bytes.
class PieceSource : public quarnet::gdi::JpegByteSource
{
public:
    // Keeps a reference to the bytes, not a copy, so the vector must outlive the source.
    PieceSource(const std::vector<uint8_t>& bytes, size_t piece, size_t failAfter = SIZE_MAX)
        : m_bytes(bytes), m_piece(piece), m_failAfter(failAfter)
    {
    }
    size_t Read(uint8_t* buffer, size_t size) override
    {
        // Tested before a read and not within it, so the last good read may run past the limit.
        // With full pieces of 64 and a limit of 200, reads start at 0, 64, 128 and 192, and the
        // next one, at 256, fails.
        if (m_at >= m_failAfter)
            return kFailed;
        // The smallest of the room offered, the piece size and what is left. Once all is handed
        // out this is 0, which tells the end of the data apart from kFailed.
        const size_t n = std::min({size, m_piece, m_bytes.size() - m_at});
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_piece, m_failAfter, m_at = 0;
};

// A bottom-up bitmap with rows padded beyond the pixels, as the program's bitmaps are.
class BottomUpTarget : public quarnet::gdi::Bgr24RowTarget
{
public:
    explicit BottomUpTarget(bool refuse = false) : m_refuse(refuse) {}
    uint8_t* Rows(int width, int height, std::ptrdiff_t* rowStep) override
    {
        // Counted before the refusal, so a test can see that the decoder asked even when it got no
        // rows.
        ++asked;
        if (m_refuse)
            return nullptr;
        w = width, h = height;
        // Five spare bytes per row, so 37 pixels take 116 bytes instead of 111. A decoder that
        // ignored the row step would misplace its rows.
        stride = width * 3 + 5;
        // Filling with 0xEE first lets a test see whether the padding was written to.
        bits.assign(static_cast<size_t>(stride) * height, 0xEE);
        *rowStep = -stride;
        // The top row of the picture lies last in memory, so the decoder starts there and moves
        // back by the negative row step. For height 29 that is row 28 of the buffer.
        return bits.data() + static_cast<size_t>(height - 1) * stride;
    }
    // The pixel of picture row y (top first).
    const uint8_t* Pixel(int x, int y) const { return bits.data() + static_cast<size_t>(h - 1 - y) * stride + 3 * x; }
    int asked = 0, w = 0, h = 0, stride = 0;
    std::vector<uint8_t> bits;

private:
    bool m_refuse;
};

TEST(Picture, JpegDecodedStraightIntoRowsGivesThePicturesPixels)
{
    Picture source;
    ASSERT_TRUE(source.Allocate(37, 29, PictureFormat::Bgr24));
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
        {
            uint8_t* p = source.pixels.data() + static_cast<size_t>(y) * source.stride + 3 * x;
            p[0] = static_cast<uint8_t>(x * 7), p[1] = static_cast<uint8_t>(y * 9), p[2] = static_cast<uint8_t>(x * y);
        }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodePicture(source, PictureType::Jpeg, jpeg, 90));
    // The whole-file decoder's result is the yardstick, since the lossy coding has already changed
    // the source pixels.
    Picture whole;
    ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), whole));

    // Whole or in small pieces, the rows land bottom-up, every pixel as the picture decoder gives it.
    for (size_t piece : {jpeg.size(), size_t{7}})
    {
        // A piece of 7 bytes splits markers, tables and coded data at arbitrary places, so the
        // decoder has to resume across reads.
        PieceSource bytes(jpeg, piece);
        BottomUpTarget target;
        std::string error;
        ASSERT_TRUE(quarnet::gdi::DecodeJpegBgr24(bytes, target, &error)) << error;
        // The rows are asked for once for the whole picture, not per row or per read.
        ASSERT_EQ(target.asked, 1);
        ASSERT_EQ(target.w, 37);
        ASSERT_EQ(target.h, 29);
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(std::memcmp(target.Pixel(x, y),
                                      whole.pixels.data() + static_cast<size_t>(y) * whole.stride + 3 * x, 3),
                          0)
                    << x << "," << y;
        // The padding of the rows is left alone.
        EXPECT_EQ(target.bits[static_cast<size_t>(37 * 3)], 0xEE);
    }

    // A failed read, a refused size and a grey picture fail, with a reason.
    {
        // Reading breaks off after about 200 bytes, which must be reported as a failure and not be
        // taken as an early end of the data.
        PieceSource bytes(jpeg, 64, 200);
        BottomUpTarget target;
        std::string error;
        EXPECT_FALSE(quarnet::gdi::DecodeJpegBgr24(bytes, target, &error));
        EXPECT_FALSE(error.empty());
    }
    {
        PieceSource bytes(jpeg, 64);
        BottomUpTarget refusing(true);
        std::string error;
        EXPECT_FALSE(quarnet::gdi::DecodeJpegBgr24(bytes, refusing, &error));
        EXPECT_EQ(refusing.asked, 1);
        EXPECT_FALSE(error.empty());
    }
    {
        Picture grey;
        // Entry i of the palette is made the grey of level i, so the encoder can store this as a
        // grey JPEG. The decoder must refuse that before it asks for rows, hence the expected
        // count of 0.
        ASSERT_TRUE(grey.Allocate(8, 8, PictureFormat::Indexed8));
        for (int i = 0; i < 256; ++i)
            grey.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0});
        std::vector<uint8_t> greyJpeg;
        ASSERT_TRUE(EncodePicture(grey, PictureType::Jpeg, greyJpeg, 90));
        PieceSource bytes(greyJpeg, 64);
        BottomUpTarget target;
        EXPECT_FALSE(quarnet::gdi::DecodeJpegBgr24(bytes, target));
        EXPECT_EQ(target.asked, 0);
    }
    // Data that ends early ends the picture as the picture decoder ends it.
    {
        const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
        Picture partial;
        // Whether two thirds of the file decode at all is left open; the test demands only that
        // both decoders agree, on the outcome and then on the pixels.
        const bool decodes = DecodePicture(cut.data(), cut.size(), partial);
        PieceSource bytes(cut, 100);
        BottomUpTarget target;
        ASSERT_EQ(quarnet::gdi::DecodeJpegBgr24(bytes, target), decodes);
        if (decodes)
        {
            for (int y = 0; y < 29; ++y)
            {
                // One comparison covers the 111 pixel bytes of a row. The padding is left out
                // because the two buffers have different row steps.
                ASSERT_EQ(std::memcmp(target.Pixel(0, y),
                                      partial.pixels.data() + static_cast<size_t>(y) * partial.stride, 37 * 3),
                          0);
            }
        }
    }
}

TEST(Picture, CodecListsAsGdiplusDoes)
{
    const auto& codecs = quarnet::gdi::PictureCodecs();
    std::vector<std::string> mimes;
    for (const auto& c : codecs)
        mimes.push_back(c.mimeType);
    // The order matters as well as the contents: callers may go by position, as the next check
    // does in taking entry 1 for JPEG.
    const std::vector<std::string> expected = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
    EXPECT_EQ(mimes, expected);
    EXPECT_STREQ(codecs[1].filenameExtension, "*.JPG;*.JPEG;*.JPE;*.JFIF");
}

} // namespace
