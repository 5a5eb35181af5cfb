// Combining images into a super frame: copies of the images become its frames, the ranges must
// join, images that cannot be frames are refused with a reason and leave the target empty, and
// the result saves and loads back as a super frame.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/OwnFormatFiles.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSaveFilter.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quarnet
{
namespace
{
// A 4 x 3 linear-type image (Kelvin = raw / 10) whose camera range is [lo, hi] in the current unit.
CRefcountPtr<CThermo> Frame(double lo, double hi, int rawBase = 2900)
{
    CRefcountPtr<CThermo> t = test::LinearThermo(4, 3, rawBase, 10, 1);
    t->m_fullMin = lo;
    t->m_fullMax = hi;
    t->m_presence |= CThermo::pfFullRange;
    t->m_emissivity = 0.9;
    t->m_presence |= CThermo::pfEmissivity;
    return t;
}

const std::vector<CRefcountPtr<CThermo>>& FramesOf(const CThermo* thermo)
{
    static const std::vector<CRefcountPtr<CThermo>> none;
    const auto* data = dynamic_cast<const CSuperFrameUserData*>(thermo->m_userData);
    return data ? data->m_frames : none;
}
} // namespace

TEST(SuperFrameImages, CopiesOfTheImagesBecomeTheFramesOverTheJoinedRange)
{
    static_assert(CKaloTypeSuperFrame::c_MaxFrameCount == 4);
    auto low = Frame(0, 100);
    auto high = Frame(100, 500, 3100);
    auto target = CThermo::Create();
    CKaloTypeSuperFrame type;
    ASSERT_TRUE(type.LoadFromKaloImages(target, {low, high})) << type.GetLastError();
    EXPECT_EQ(kTypeSuperFrame, target->m_typeId);
    EXPECT_EQ(test::kLinearCameraId, target->m_cameraId);
    EXPECT_EQ(4, target->m_width);
    EXPECT_EQ(3, target->m_height);
    EXPECT_DOUBLE_EQ(0, target->m_fullMin);
    EXPECT_DOUBLE_EQ(500, target->m_fullMax);
    EXPECT_DOUBLE_EQ(0.9, target->m_emissivity) << "the first image's environment";
    ASSERT_NE(nullptr, target->m_signal) << "the packed pixels";
    const auto& frames = FramesOf(target);
    ASSERT_EQ(2u, frames.size());
    EXPECT_NE(static_cast<CThermo*>(low), static_cast<CThermo*>(frames[0])) << "a copy, not the image itself";
    EXPECT_EQ(2900 + 10 * 2 + 1, frames[0]->m_raw[1 * frames[0]->RawDataWidth() + 2]);
    low->m_raw[0] = 1;
    EXPECT_EQ(2900, frames[0]->m_raw[0]) << "later changes of the image do not reach the frame";

    // The pixel converts to the weighted mean of its frames' temperatures.
    const double t0 = KelvinToCurrentUnit(290.0);
    const double t1 = KelvinToCurrentUnit(310.0);
    const double lo[2] = {0, 100}, hi[2] = {100, 500}, t[2] = {t0, t1};
    EXPECT_NEAR(CombineSuperFrameTemperatures(t, lo, hi, 2), target->I2T(target->m_signal[0]), 1e-9);
}

TEST(SuperFrameImages, ImagesThatCannotBeFramesAreRefusedAndNothingIsLeft)
{
    auto other = Frame(0, 100);
    other->m_width = 3; // a smaller image (its buffer is larger than it needs)
    auto noRaw = Frame(0, 100);
    noRaw->m_allocator->Free(noRaw->m_raw);
    noRaw->m_raw = nullptr;
    auto otherCamera = Frame(100, 200);
    otherCamera->m_cameraId = test::kOtherCameraId;
    struct Case
    {
        const char* name;
        std::vector<CRefcountPtr<CThermo>> images;
    };
    const std::vector<Case> cases = {
        {"no image", {}},
        {"five images", {Frame(0, 1), Frame(1, 2), Frame(2, 3), Frame(3, 4), Frame(4, 5)}},
        {"an empty entry", {Frame(0, 100), nullptr}},
        {"no raw pixels", {Frame(0, 100), noRaw}},
        {"another size", {Frame(0, 100), other}},
        {"another camera", {Frame(0, 100), otherCamera}},
        {"ranges with a gap", {Frame(0, 100), Frame(120, 500)}},
        {"no camera range", {Frame(0, 100), test::LinearThermo(4, 3, 2900)}},
    };
    for (const Case& c : cases)
    {
        auto target = CThermo::Create();
        CKaloTypeSuperFrame type;
        EXPECT_FALSE(type.LoadFromKaloImages(target, c.images)) << c.name;
        EXPECT_FALSE(type.GetLastError().IsEmpty()) << c.name;
        EXPECT_EQ(nullptr, target->m_userData) << c.name;
        EXPECT_EQ(nullptr, target->m_signal) << c.name;
        EXPECT_EQ(0, target->m_width) << c.name;
    }
}

TEST(SuperFrameImages, TheResultSavesUnderItsOwnFilterAndLoadsBackAsASuperFrame)
{
    test::TempDir dir;
    auto target = CThermo::Create();
    CKaloTypeSuperFrame type;
    // A nested range adds nothing to the outer one.
    ASSERT_TRUE(type.LoadFromKaloImages(target, {Frame(0, 500), Frame(100, 200, 3000), Frame(400, 600, 3050)}));
    EXPECT_EQ(CString("SuperFrame (*.irsf)|*.irsf||"), GetKaloSaveFilter(target));
    EXPECT_EQ(CString(), GetKaloSaveFilter(nullptr));
    const CString path = dir.File("combined.irsf").c_str();
    CString error;
    ASSERT_TRUE(CKalo::Save(target, path, nullptr, &error)) << error;

    auto loaded = CThermo::Create();
    ASSERT_TRUE(CKalo::Load(loaded, path, CKalo::lfPixels, &error, nullptr)) << error;
    EXPECT_EQ(kTypeSuperFrame, loaded->m_typeId);
    EXPECT_EQ(3u, FramesOf(loaded).size());
    EXPECT_DOUBLE_EQ(0, loaded->m_fullMin);
    EXPECT_DOUBLE_EQ(600, loaded->m_fullMax);
    // The frames may be stored in another raw encoding; the temperatures stay.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(target->I2T(target->m_signal[i]), loaded->I2T(loaded->m_signal[i]), 0.01) << i;
}
} // namespace quarnet
