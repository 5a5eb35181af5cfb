// PNG pictures loaded as the toolkit loads its command pictures: from a module's named resources
// into 32-bit bitmaps, premultiplied where the picture has an alpha channel; anything else is
// refused.
#include "xtp/GraphicBitmapPng.h"
#include "afx/Resource.h"
#include "gdi/Picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A 3 x 2 picture: opaque red, half-transparent green, transparent blue; then grey, white, black.
std::vector<uint8_t> Png(quarnet::gdi::PictureFormat format)
{
    quarnet::gdi::Picture picture;
    EXPECT_TRUE(picture.Allocate(3, 2, format));
    const uint8_t bgra[6][4] = {{0, 0, 255, 255},     {0, 255, 0, 128},     {255, 0, 0, 0},
                                {128, 128, 128, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    const int bytes = format == quarnet::gdi::PictureFormat::Bgra32 ? 4 : 3;
    for (int i = 0; i < 6; ++i)
        std::memcpy(&picture.pixels[static_cast<size_t>(i / 3) * static_cast<size_t>(picture.stride) +
                                    static_cast<size_t>(i % 3 * bytes)],
                    bgra[i], static_cast<size_t>(bytes));
    std::vector<uint8_t> png;
    EXPECT_TRUE(quarnet::gdi::EncodePicture(picture, quarnet::gdi::PictureType::Png, png));
    return png;
}

// The bitmap's pixels as bytes B, G, R, A, top row first.
std::vector<uint8_t> Pixels(CXTPGraphicBitmapPng& bitmap)
{
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(bitmap.GetSafeHandle(), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_LT(ds.dsBmih.biHeight, 0) << "top-down";
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    return bits ? std::vector<uint8_t>(bits, bits + static_cast<size_t>(ds.dsBm.bmWidthBytes) * 2)
                : std::vector<uint8_t>();
}
} // namespace

TEST(GraphicBitmapPng, NamedResourcesLoadAsBitmapsPremultipliedWhereThePictureHasAlpha)
{
    static const int anchor = 0;
    const auto module = reinterpret_cast<HINSTANCE>(const_cast<int*>(&anchor));
    static const std::vector<uint8_t> alpha = Png(quarnet::gdi::PictureFormat::Bgra32);
    static const std::vector<uint8_t> opaque = Png(quarnet::gdi::PictureFormat::Bgr24);
    static const char notPng[] = "<customUI/>";
    quarnet::afx::RegisterNamedResource(module, "PNG_TEST", "alpha.png", alpha.data(), alpha.size());
    quarnet::afx::RegisterNamedResource(module, "PNG_TEST", "opaque.png", opaque.data(), opaque.size());
    quarnet::afx::RegisterNamedResource(module, "PNG_TEST", "text.xml", notPng, sizeof notPng - 1);
    quarnet::afx::RegisterNamedResource(module, "PNG_TEST", "cut.png", alpha.data(), alpha.size() / 2);

    // Types and names compare without regard to case; the module that holds a name is found.
    EXPECT_EQ(AfxFindResourceHandle("ALPHA.PNG", "png_test"), module);
    EXPECT_EQ(AfxFindResourceHandle("missing.png", "PNG_TEST"), nullptr);
    EXPECT_EQ(FindResource(module, "alpha.png", "OTHER_TYPE"), nullptr);
    HRSRC resource = FindResource(module, "Alpha.png", "PNG_TEST");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(SizeofResource(module, resource), alpha.size());
    EXPECT_EQ(LockResource(LoadResource(module, resource)), alpha.data());

    CXTPGraphicBitmapPng bitmap;
    ASSERT_TRUE(bitmap.LoadFromResource(module, resource));
    EXPECT_TRUE(bitmap.IsAlpha());
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint8_t>{0,   0,   255, 255, 0,   128, 0,   128, 0, 0, 0, 0,
                                                    128, 128, 128, 255, 255, 255, 255, 255, 0, 0, 0, 255}));

    CXTPGraphicBitmapPng plain;
    ASSERT_TRUE(plain.LoadFromResource(module, FindResource(module, "opaque.png", "PNG_TEST")));
    EXPECT_FALSE(plain.IsAlpha());
    EXPECT_EQ(Pixels(plain), (std::vector<uint8_t>{0,   0,   255, 255, 0,   255, 0,   255, 255, 0, 0, 255,
                                                   128, 128, 128, 255, 255, 255, 255, 255, 0,   0, 0, 255}));

    // Anything that is no whole PNG picture gives no bitmap, and a loaded one is let go.
    for (const char* name : {"text.xml", "cut.png", "missing.png"})
    {
        EXPECT_FALSE(bitmap.LoadFromResource(module, FindResource(module, name, "PNG_TEST"))) << name;
        EXPECT_EQ(bitmap.GetSafeHandle(), nullptr) << name;
    }
}
