// Fuzz target of the picture decoders (BMP, PNG, JPEG, TIFF, GIF). Besides the sanitizers'
// checks: a decoded picture is consistent (its pixels fill its rows) and can be drawn and
// encoded again; a refused one comes with a reason and no pixels.
#include "gdi/Picture.h"
#include "gdi/Gdi.h"

#include <cstdint>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quarnet::gdi::Picture picture;
    std::string error;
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
    (void)pixels;
    std::vector<uint8_t> again;
    Check(quarnet::gdi::EncodePicture(picture, quarnet::gdi::PictureType::Png, again));
    return 0;
}
