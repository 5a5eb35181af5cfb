// Fuzz target of the picture decoders (BMP, PNG, JPEG, TIFF, GIF). Besides the sanitizers'
// checks: a decoded picture is consistent (its pixels fill its rows) and can be drawn and
// encoded again; a refused one comes with a reason and no pixels. It is drawn as an icon, and as
// the photo windows draw a picture: copied into a 32-bit surface, at its size and shrunk.
#include "gdi/Picture.h"
#include "gdi/Gdi.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Copies the picture's pixels (rows top-down, as a DIB holds them) into a 64 x 64 32-bit surface at
// their size and shrunk to 16 x 16: a 24-bit picture takes the three-bytes-a-pixel copy.
void DrawInto32Bits(const quarnet::gdi::Picture& picture)
{
    const quarnet::gdi::PixelBuffer pixels = picture.Buffer();
    if (pixels.bitCount != 24 && pixels.bitCount != 32 && pixels.bitCount != 8)
        return;
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } source{};
    source.header.biSize = sizeof(BITMAPINFOHEADER);
    source.header.biWidth = picture.width;
    source.header.biHeight = -picture.height;
    source.header.biPlanes = 1;
    source.header.biBitCount = static_cast<WORD>(pixels.bitCount);
    if (pixels.bitCount == 8)
    {
        source.header.biClrUsed = static_cast<DWORD>(std::min<size_t>(picture.palette.size(), 256));
        for (size_t i = 0; i < source.header.biClrUsed; ++i)
            source.colours[i] = picture.palette[i];
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = -64;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    const auto* header = reinterpret_cast<const BITMAPINFO*>(&source);
    StretchDIBits(dc, 0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height, picture.pixels.data(),
                  header, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 3, 5, 16, 16, 0, 0, picture.width, picture.height, picture.pixels.data(), header, DIB_RGB_COLORS,
                  SRCCOPY);
    Check(bits != nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quarnet::gdi::Picture picture;
    std::string error;
    // The program's locale, as Qt takes it from the environment before anything runs.
    static const bool located = std::setlocale(LC_ALL, "") != nullptr;
    (void)located;
    if (!quarnet::gdi::DecodePicture(data, size, picture, &error))
    {
        Check(!error.empty() && picture.pixels.empty());
        return 0;
    }
    Check(picture.width > 0 && picture.height > 0);
    Check(picture.pixels.size() >= static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height));
    // Draw it, shrunk, into a small bitmap, and encode it again.
    const quarnet::gdi::PixelBuffer pixels = picture.Buffer();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    HICON icon = quarnet::gdi::CreateIconFromPicture(picture);
    if (icon)
        DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    DeleteDC(dc);
    DeleteObject(target);
    DrawInto32Bits(picture);
    (void)pixels;
    std::vector<uint8_t> again;
    Check(quarnet::gdi::EncodePicture(picture, quarnet::gdi::PictureType::Png, again));
    return 0;
}
