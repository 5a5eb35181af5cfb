// Dynamic emissivity as the emissivity filter uses it: a map of background values only, and map
// records inside a chain record.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/tests/support/ClosedFormType.h"
#include "korvalis/filters/tests/support/CorrectionFilter.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

using namespace quarnet;

// The map carries no emissivity array, so the walk overwrites only the background. Each pixel is
// corrected with the set's 0.5 and its own background: 10 for the first, 20 for the second, 30 for
// the third.
TEST(DynamicEAFilter, AMapOfOnlyBackgroundKeepsTheSetsEmissivity)
{
    const std::vector<WORD> raw{WORD(test::ClosedFormRawFor(30.0)), WORD(test::ClosedFormRawFor(50.0)),
                                WORD(test::ClosedFormRawFor(70.0))};
    CRefcountPtr<CThermo> thermo = test::MakeClosedFormThermo(3, 1, raw, {0.5, 20.0});
    AnaFilterList image;
    CRefcountPtr<AnaFilterEmissivity> filter = test::MakeCorrection(thermo, 0.5, 20.0);
    image.Add(filter);
    const std::vector<double> background{10.0, 20.0, 30.0};
    filter->SetDynamicEA(new CDynamicEAByMap(3, {}, background, CString()));
    ASSERT_TRUE(image.ApplyToImage(*thermo, nullptr));
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(test::ClosedFormTemperature(raw[i], 0.5, background[i]), thermo->m_temperatures[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(0.5, thermo->m_emissivity);
    EXPECT_DOUBLE_EQ(20.0, thermo->m_ambient) << "the last pixel's background does not stay in the thermogram";
}

TEST(DynamicEAFilter, BadMapRecordsFailTheChainsLoadAndApplyNothing)
{
    // Four doubles make 32 bytes. The largest item below asks for 24, so WriteBin stays inside
    // this buffer.
    const std::vector<double> values(4, 0.5);
    // Nests a filter record inside a chain record. Items are given as byte counts rather than
    // value counts, which allows lengths that are not whole doubles.
    const auto record = [&](std::vector<std::pair<const char*, int>> items) {
        COStreamText out;
        out.BeginRecordOut("filters");
        out.BeginCompositeOut();
        out.BeginRecordOut(AnaFilterEmissivity::kTag);
        out.BeginCompositeOut();
        for (const auto& [key, bytes] : items)
        {
            out.BeginRecordOut(key);
            out.WriteBin(values.data(), bytes, IOStream::e_PackNone);
        }
        out.EndCompositeOut();
        out.EndCompositeOut();
        return out.GetString();
    };
    // In order: two emissivities against three backgrounds, the same key twice, an array without
    // values, and 20 bytes, which is two and a half doubles.
    const CString bad[] = {
        record({{"emap", 16}, {"bmap", 24}}),
        record({{"bmap", 16}, {"bmap", 16}}),
        record({{"emap", 0}}),
        record({{"emap", 20}}),
    };
    for (const CString& text : bad)
    {
        AnaFilterList chain;
        CIStreamText in;
        in.OpenFromString(text, "test");
        CString name;
        // The chain's name has to be consumed first, because Load starts at the composite that
        // follows it.
        ASSERT_TRUE(in.BeginRecordIn(name));
        bool refused = false;
        try
        {
            chain.Load(&in, nullptr);
        }
        catch (CArchiveException* e)
        {
            refused = true;
            // The exception arrives as a pointer, so the handler that swallows it must release it.
            e->Delete();
        }
        EXPECT_TRUE(refused) << text.GetString();
        // The filter whose record failed must not remain in the chain half loaded.
        EXPECT_EQ(0, chain.GetCount()) << text.GetString();
    }

    // Well-formed, in either order: the filter holds the map.
    for (const CString& text : {record({{"emap", 16}, {"bmap", 16}}), record({{"bmap", 16}, {"emap", 16}})})
    {
        AnaFilterList chain;
        CIStreamText in;
        in.OpenFromString(text, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        chain.Load(&in, nullptr);
        AnaFilterEmissivity* filter = chain.GetEmissivityFilterEx();
        ASSERT_NE(nullptr, filter);
        auto* map = dynamic_cast<CDynamicEAByMap*>(filter->GetDynamicEA());
        ASSERT_NE(nullptr, map);
        // 16 bytes per array are two doubles, and both arrays share this one count.
        EXPECT_EQ(2u, map->GetCount());
        EXPECT_TRUE(map->HasEmissivity());
        EXPECT_TRUE(map->HasBackground());
    }
}
