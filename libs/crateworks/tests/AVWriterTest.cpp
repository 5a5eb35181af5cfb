// The AVI writer: videos that the base library's reader takes back with their frame count, size,
// rate and pixels, and the error codes of frames of another size, unwritable places and
// impossible arguments.
#include "crateworks/AVWriter.h"

#include "basalt/AviManager.h"
#include "basalt/GdiHelpers.h"
#include "gdi/Gdi.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace quarnet
{
namespace
{
// A top-down 32-bit bitmap whose pixel (x, y) is colour(x, y, frame).
HBITMAP Frame(int width, int height, int frame)
{
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = static_cast<uint32_t>((x * 40) << 16 | (y * 60) << 8 | (frame * 50));
    return bitmap;
}

int Write(AVWriter& writer, int width, int height, int frame)
{
    HBITMAP bitmap = Frame(width, height, frame);
    const int result = writer.WriteFrame(bitmap);
    ::DeleteObject(bitmap);
    return result;
}
} // namespace

TEST(AVWriter, VideosReadBackWithTheirFramesSizeAndRate)
{
    test::TempDir dir;
    const std::string path = dir.File("v.avi");
    {
        AVWriter writer(path.c_str(), 5, 3, 25);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, Write(writer, 5, 3, i));
        EXPECT_EQ(0, writer.Close());
    }
    AviManager manager(path.c_str());
    EXPECT_EQ(3u, manager.GetFileInfo().length);
    EXPECT_EQ(5u, manager.GetFileInfo().width);
    EXPECT_EQ(3u, manager.GetFileInfo().height);
    CRefcountPtr<AviVideoInputStream> stream;
    ASSERT_EQ(1, manager.GetVideoStream(0, &stream));
    EXPECT_EQ(3, stream->GetFrameCount());
    EXPECT_EQ(5, stream->GetWidth());
    EXPECT_EQ(3, stream->GetHeight());
    EXPECT_EQ(24, stream->GetBitsPerPixel());
    EXPECT_DOUBLE_EQ(25.0, stream->GetFrameRate());
    // Frame 2, bottom row first, each row padded to four bytes: blue, green, red.
    std::vector<unsigned char> bytes;
    ASSERT_EQ(3 * 16, stream->ReadFrame(2, &bytes));
    const int x = 4, y = 0; // top row, last column: third row of the stored frame
    const unsigned char* p = bytes.data() + 2 * 16 + x * 3;
    EXPECT_EQ(100, p[0]);
    EXPECT_EQ(y * 60, p[1]);
    EXPECT_EQ(x * 40, p[2]);
}

TEST(AVWriter, RatesThatAreNotWholeAndTinyPictures)
{
    test::TempDir dir;
    const std::string path = dir.File("slow.avi");
    {
        AVWriter writer(path.c_str(), 1, 1, 14.5);
        EXPECT_EQ(0, Write(writer, 1, 1, 0));
    }
    AviManager manager(path.c_str());
    CRefcountPtr<AviVideoInputStream> stream;
    ASSERT_EQ(1, manager.GetVideoStream(0, &stream));
    EXPECT_DOUBLE_EQ(14.5, stream->GetFrameRate());
    EXPECT_EQ(1, stream->GetFrameCount());
}

TEST(AVWriter, FailuresGiveErrorCodesAndKeepWhatWasWritten)
{
    test::TempDir dir;
    {
        // Another frame size ends the video with the frames before.
        const std::string path = dir.File("sizes.avi");
        {
            AVWriter writer(path.c_str(), 4, 4, 10);
            EXPECT_EQ(0, Write(writer, 4, 4, 0));
            EXPECT_EQ(AVWriter::kErrorFrameSize, Write(writer, 5, 4, 1));
            EXPECT_EQ(AVWriter::kErrorFrameSize, Write(writer, 4, 4, 2));
        }
        AviManager manager(path.c_str());
        EXPECT_EQ(1u, manager.GetFileInfo().length);
    }
    {
        const std::string path = dir.File("missing/v.avi");
        AVWriter writer(path.c_str(), 4, 4, 10);
        EXPECT_EQ(AVWriter::kErrorCreate, Write(writer, 4, 4, 0));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    for (const auto& [width, height, fps] : {std::tuple{0, 4, 10.0}, {4, 4, 0.0}, {4, -1, 10.0}, {4, 4, -5.0}})
    {
        AVWriter writer(dir.File("bad.avi").c_str(), width, height, fps);
        EXPECT_EQ(AVWriter::kErrorArguments, Write(writer, 4, 4, 0)) << width << " " << height << " " << fps;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.avi")));
    {
        AVWriter writer(dir.File("null.avi").c_str(), 4, 4, 10);
        EXPECT_EQ(AVWriter::kErrorBitmap, writer.WriteFrame(nullptr));
        EXPECT_EQ(0, Write(writer, 4, 4, 0)) << "a missing bitmap spoils nothing";
    }
}
} // namespace quarnet
