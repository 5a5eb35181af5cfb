// Window images: sizes, and images made after others were let go.
#include "gdi/ScreenSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
using quarnet::gdi::ScreenSurface;

bool AllWhite(const ScreenSurface& surface)
{
    const uint32_t* bits = surface.Bits();
    return std::all_of(bits, bits + static_cast<size_t>(surface.Width()) * surface.Height(),
                       [](uint32_t p) { return p == 0xFFFFFFFFu; });
}

TEST(ScreenSurface, AnImageMadeAfterOthersWereLetGoShowsNoneOfTheirPixels)
{
    // Windows of a closed document's frame let their images go; the next document's windows of
    // the same and of nearby sizes start white, whatever memory they are given.
    for (const auto& [width, height] : {std::pair{300, 200}, {300, 200}, {280, 190}, {310, 150}})
    {
        {
            auto old = std::make_unique<ScreenSurface>();
            ASSERT_TRUE(old->Resize(300, 200));
            std::fill(old->Bits(), old->Bits() + 300 * 200, 0xFF123456u);
        }
        ScreenSurface made;
        ASSERT_TRUE(made.Resize(width, height));
        EXPECT_EQ(made.Width(), width);
        EXPECT_TRUE(AllWhite(made)) << width << " x " << height;
        // Growing and shrinking keep the image whole.
        ASSERT_TRUE(made.Resize(width * 2, height));
        EXPECT_TRUE(AllWhite(made));
        ASSERT_TRUE(made.Resize(width / 3, height / 3));
        EXPECT_TRUE(AllWhite(made));
    }
    ScreenSurface refused;
    EXPECT_FALSE(refused.Resize(ScreenSurface::kMaxSide + 1, 10));
    EXPECT_TRUE(refused.IsEmpty());
}
} // namespace
