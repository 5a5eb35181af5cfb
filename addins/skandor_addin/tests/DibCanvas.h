#pragma once
// A white 32-bit drawing surface of the painting tests: a DIB section in a memory context, top row
// first, with its pixels read back, counted and saved as a gallery picture.

#include "gdi/Gdi.h"
#include "gdi/Picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet::test
{
// A white 32-bit DIB section in a memory context, top row first.
class DibCanvas
{
public:
    DibCanvas(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        PatBlt(m_dc, 0, 0, width, height, WHITENESS);
    }
    ~DibCanvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    RECT Bounds() const { return RECT{0, 0, m_width, m_height}; }
    // 0xRRGGBB
    DWORD At(int x, int y) const
    {
        GdiFlush();
        return m_bits[static_cast<size_t>(y) * m_width + x] & 0xFFFFFF;
    }
    int Count(DWORD colour, RECT area) const
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // The lowest row of the area holding the colour; -1 when none does.
    int LowestRowOf(DWORD colour, RECT area) const
    {
        for (int y = area.bottom - 1; y >= area.top; --y)
            for (int x = area.left; x < area.right; ++x)
                if (At(x, y) == colour)
                    return y;
        return -1;
    }
    void SaveToGallery(const char* name) const
    {
        gdi::Picture picture;
        ASSERT_TRUE(picture.Allocate(m_width, m_height, gdi::PictureFormat::Bgr24));
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                std::memcpy(&picture.pixels[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3],
                            &m_bits[static_cast<size_t>(y) * m_width + x], 3);
        std::vector<uint8_t> png;
        ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Png, png));
        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
        std::ofstream(std::string(QUARNET_GALLERY_DIR) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};
} // namespace quarnet::test
