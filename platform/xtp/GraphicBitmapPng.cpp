/*
 * Turns PNG bytes into a 32-bit bitmap that the object owns. The resource loader only locates the
 * bytes and hands them to the memory loader, which checks the picture type, decodes, converts the
 * pixels to blue, green, red, alpha order and attaches the bitmap last. Both loaders drop the
 * previous bitmap first, so a failed load leaves the object empty with the alpha flag off.
 */
#include "xtp/GraphicBitmapPng.h"

#include "gdi/Picture.h"

#include <cstdint>
#include <cstring>

BOOL CXTPGraphicBitmapPng::LoadFromResource(HMODULE hModule, HRSRC hRes)
{
    DeleteObject();
    m_bAlpha = FALSE;
    if (hRes == nullptr)
        return FALSE;
    HANDLE loaded = LoadResource(hModule, hRes);
    // A resource that fails to load gives null here, which ends in FALSE below.
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(hModule, hRes);
    return data != nullptr && LoadFromMemory(data, size);
}

BOOL CXTPGraphicBitmapPng::LoadFromMemory(const void* data, size_t size)
{
    DeleteObject();
    m_bAlpha = FALSE;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || quarnet::gdi::DetectPicture(bytes, size) != quarnet::gdi::PictureType::Png)
        return FALSE;
    quarnet::gdi::Picture picture;
    if (!quarnet::gdi::DecodePicture(bytes, size, picture) || picture.width <= 0 || picture.height <= 0)
        return FALSE;

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = picture.width;
    bmi.bmiHeader.biHeight = -picture.height; // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
    {
        // Nothing owns the handle yet, so it must be freed before leaving.
        if (bitmap)
            ::DeleteObject(bitmap);
        return FALSE;
    }
    const bool alpha = picture.format == quarnet::gdi::PictureFormat::Bgra32;
    auto* out = static_cast<uint8_t*>(bits);
    for (int y = 0; y < picture.height; ++y)
    {
        // Source rows are stride bytes apart; destination rows are packed, since 4 bytes a pixel
        // need no padding.
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.stride);
        for (int x = 0; x < picture.width; ++x)
        {
            // Opaque black is the default, and a palette index past the end keeps it.
            uint8_t b = 0, g = 0, r = 0, a = 0xFF;
            switch (picture.format)
            {
            case quarnet::gdi::PictureFormat::Indexed8:
            {
                const uint8_t index = row[x];
                if (index < picture.palette.size())
                {
                    b = picture.palette[index].rgbBlue;
                    g = picture.palette[index].rgbGreen;
                    r = picture.palette[index].rgbRed;
                }
                break;
            }
            case quarnet::gdi::PictureFormat::Gray16:
            {
                uint16_t v = 0;
                // Copied because the address may not be aligned for 16 bits; the high byte is
                // kept, so 0x80FF becomes 0x80.
                std::memcpy(&v, row + static_cast<size_t>(x) * 2, 2);
                b = g = r = static_cast<uint8_t>(v >> 8);
                break;
            }
            case quarnet::gdi::PictureFormat::Bgr24:
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
                break;
            case quarnet::gdi::PictureFormat::Bgra32:
                a = row[x * 4 + 3];
                // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255
                // = 100.
                b = static_cast<uint8_t>((row[x * 4] * a + 127) / 255);
                g = static_cast<uint8_t>((row[x * 4 + 1] * a + 127) / 255);
                r = static_cast<uint8_t>((row[x * 4 + 2] * a + 127) / 255);
                break;
            }
            uint8_t* px =
                out + (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4;
            px[0] = b;
            px[1] = g;
            px[2] = r;
            px[3] = a;
        }
    }
    Attach(bitmap);
    m_bAlpha = alpha ? TRUE : FALSE;
    return TRUE;
}
