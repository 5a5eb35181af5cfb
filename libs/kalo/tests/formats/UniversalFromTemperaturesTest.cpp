// A universal thermogram made in memory from another thermogram's header and a plane of values:
// the values come back through the universal conversion and through a file written and read again.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace quarnet
{
namespace
{
CRefcountPtr<CThermo> LinearSource(int width, int height)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = test::kLinearTypeId;
    t->m_cameraId = test::kLinearCameraId;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    std::snprintf(t->m_fileTitle, sizeof t->m_fileTitle, "%s", "hall.irsu");
    EXPECT_TRUE(t->AllocRawData());
    for (int i = 0; i < width * height; ++i)
        t->m_raw[i] = static_cast<WORD>(2900 + i);
    // A stored range of absolute temperatures that must not widen the differences' encoding.
    t->m_currentMin = 0;
    t->m_currentMax = 500;
    t->m_presence |= CThermo::pfCurrentRange;
    return t;
}

std::vector<double> Decoded(CThermo* t)
{
    std::vector<double> out(static_cast<size_t>(t->m_width) * t->m_height);
    const RECT all{0, 0, t->m_width, t->m_height};
    CKalo::GetType(t->m_typeId)->RawToTemperature(t, out.data(), t->m_width, &all);
    return out;
}

TEST(UniversalFromTemperatures, KeepsSourceHeaderAndEncodesTheValues)
{
    CRefcountPtr<CThermo> source = LinearSource(5, 3);
    std::vector<double> values(15);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -1.5 + 0.25 * static_cast<double>(i);
    values[7] = InvalidTemperature();

    CRefcountPtr<CThermo> target = CThermo::Create();
    ASSERT_TRUE(CKaloTypeDrastic::SaveToTPO(target, source, values.data()));
    EXPECT_EQ(kTypeUniversal, target->m_typeId);
    EXPECT_EQ(5, target->m_width);
    EXPECT_EQ(3, target->m_height);
    EXPECT_STREQ("hall.irsu", target->m_fileTitle);
    EXPECT_TRUE(target->m_presence & CThermo::pfRawMinMax);
    EXPECT_FALSE(target->m_presence & CThermo::pfCurrentRange);
    // The digit step follows the values' span (3.5), not the source's stored range of 500.
    EXPECT_LT(target->m_A[1], 1e-3);

    const std::vector<double> decoded = Decoded(target);
    for (size_t i = 0; i < values.size(); ++i)
        if (i == 7)
            EXPECT_TRUE(IsInvalidTemperature(decoded[i]));
        else
            EXPECT_NEAR(values[i], decoded[i], 1e-3) << i;

    // Written and read back as a file of the universal type.
    test::TempDir dir;
    const CString path = dir.File("diff.irsu").c_str();
    CString error;
    ASSERT_TRUE(CKalo::Save(target, path, decoded.data(), &error)) << error.GetString();
    CRefcountPtr<CThermo> loaded = CThermo::Create();
    ASSERT_TRUE(CKalo::Load(loaded, path, CKalo::lfPixels, &error, nullptr)) << error.GetString();
    const std::vector<double> reread = Decoded(loaded);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i != 7)
        {
            EXPECT_NEAR(values[i], reread[i], 1e-3) << i;
        }
    }
    EXPECT_TRUE(IsInvalidTemperature(reread[7]));
}

TEST(UniversalFromTemperatures, RefusesMissingArguments)
{
    CRefcountPtr<CThermo> source = LinearSource(2, 2);
    std::vector<double> values(4, 1.0);
    CRefcountPtr<CThermo> target = CThermo::Create();
    EXPECT_FALSE(CKaloTypeDrastic::SaveToTPO(target, source, nullptr));
    EXPECT_FALSE(CKaloTypeDrastic::SaveToTPO(nullptr, source, values.data()));
    EXPECT_FALSE(CKaloTypeDrastic::SaveToTPO(target, nullptr, values.data()));
    EXPECT_FALSE(CKaloTypeDrastic::SaveToTPO(source, source, values.data()));
    CRefcountPtr<CThermo> empty = CThermo::Create();
    EXPECT_FALSE(CKaloTypeDrastic::SaveToTPO(target, empty, values.data()));
}
} // namespace
} // namespace quarnet
