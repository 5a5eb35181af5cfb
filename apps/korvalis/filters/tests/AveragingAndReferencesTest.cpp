// Constant averaging of a chain, its stored record, and chains that refer to analysis objects.
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ObjectMeasurement.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// A filter that uses the measurements of one object.
class MeasuringFilter : public AnaFilter
{
public:
    // The null passed to the base means this filter is built without a class info, so here it
    // serves reference queries only and is not saved or loaded.
    explicit MeasuringFilter(ObjectMeasurementKey id) : AnaFilter(nullptr), m_id(id) {}
    CString GetName() const override { return "Measuring"; }
    bool RefersToObject(int mode, const ObjectMeasurementKey* id) const override
    {
        // Mode 1 is true without looking at id, which may then be null. Mode 0 needs an id whose
        // index and kind both match, and tests it for null before reading it. Other modes give
        // false.
        return mode == 1 || (mode == 0 && id && id->index == m_id.index && id->kind == m_id.kind);
    }

private:
    ObjectMeasurementKey m_id;
};
} // namespace

TEST(ConstAveraging, RatesAreNormalisedAndOneByOneRemovesTheFilter)
{
    // Pairs of input and expected rate: below 2 gives 1, 2 and 3 give 3, and from 4 up the result
    // stays at 5.
    const int rates[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 5}, {5, 5}, {6, 5}, {99, 5}};
    for (const auto& r : rates)
        EXPECT_EQ(r[1], NormalizeAverageRate(r[0])) << r[0];

    AnaFilterList chain;
    EXPECT_EQ(1, GetConstAveragingRate(chain));
    EXPECT_TRUE(SetConstAveragingRate(chain, 1)) << "1x1 without a filter adds one that changes nothing";
    EXPECT_EQ(1, chain.GetCount());
    EXPECT_TRUE(SetConstAveragingRate(chain, 3));
    EXPECT_EQ(1, chain.GetCount()) << "at most once per chain";
    EXPECT_EQ(3, GetConstAveragingRate(chain));
    // The constant averaging runs before the ordinary filters.
    chain.Add(std::make_unique<AnaFilterAverage>(5));
    EXPECT_EQ(CFilterAverageConst::kTypeId, chain.GetAt(0)->GetTypeId());
    // The same call that added a filter at line start of the chain now takes one away, because the
    // chain already holds it. Only the ordinary average of 5 is left.
    EXPECT_TRUE(SetConstAveragingRate(chain, 1));
    EXPECT_EQ(nullptr, chain.FindByType(CFilterAverageConst::kTypeId));
    EXPECT_EQ(1, chain.GetCount());
}

TEST(ConstAveraging, TheChainKeepsItsRateThroughItsRecord)
{
    AnaFilterList chain;
    ASSERT_TRUE(SetConstAveragingRate(chain, 5));
    COStreamText out;
    // The caller writes the record name and Save only the content, so the reading side must
    // likewise call BeginRecordIn before Load.
    out.BeginRecordOut("filters");
    chain.Save(&out);

    CIStreamText in;
    in.OpenFromString(out.GetString(), "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    AnaFilterList loaded;
    loaded.Load(&in, nullptr);
    EXPECT_EQ(5, GetConstAveragingRate(loaded));

    // A stored rate is brought to the window it computes: 4 reads as 5.
    CString text = out.GetString();
    // Replace changes every 5 in the text, not just the first one.
    text.Replace("5", "4");
    CIStreamText odd;
    odd.OpenFromString(text, "test");
    ASSERT_TRUE(odd.BeginRecordIn(name));
    AnaFilterList four;
    four.Load(&odd, nullptr);
    EXPECT_EQ(5, GetConstAveragingRate(four));
}

TEST(FilterReferences, ObjectKeysAskForTheObjectAndTheNullKeyForAnyMeasurement)
{
    AnaFilterList chain;
    // With no filter to ask, even the null key finds no reference.
    EXPECT_FALSE(chain.RefersToObjectKey(AnaObjectId{0, 0}));
    chain.Add(std::make_unique<MeasuringFilter>(MakeObjectMeasurementId(AnaObjectId{e_HistRect, 2})));
    EXPECT_TRUE(chain.RefersToObjectKey(AnaObjectId{e_HistRect, 2}));
    EXPECT_TRUE(chain.RefersToObjectKey(AnaObjectId{e_HistEllipse, 2})) << "the same kind and index";
    EXPECT_FALSE(chain.RefersToObjectKey(AnaObjectId{e_Point, 2}));
    EXPECT_FALSE(chain.RefersToObjectKey(AnaObjectId{e_HistRect, 3}));
    // The key {0, 0} does not carry the filter's index 2, so the filter can only say yes through
    // mode 1.
    EXPECT_TRUE(chain.RefersToObjectKey(AnaObjectId{0, 0})) << "any measurement at all";
}
