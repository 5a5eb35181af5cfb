#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/EmissivityFilterLookup.h"
#include "korvalis/filters/TempOffsetCalculator.h"

#include "korvalis/analysis/AnaPointObj.h"

#include <gtest/gtest.h>

namespace quarnet
{
namespace
{
class ReferenceCalculator : public TempOffsetCalculator
{
public:
    bool IsReference() const override { return true; }
};

// A filter with an offset calculator, as the temperature-offset filters have.
class CalculatingFilter : public AnaFilter, public TempOffsetCalculatorSource
{
public:
    explicit CalculatingFilter(TempOffsetCalculator* calculator) : AnaFilter(nullptr), m_calculator(calculator) {}
    CString GetName() const override { return "offset"; }
    TempOffsetCalculator* GetCalculator() const override { return m_calculator; }

private:
    CRefcountPtr<TempOffsetCalculator> m_calculator;
};

class PlainFilter : public AnaFilter
{
public:
    PlainFilter() : AnaFilter(nullptr) {}
    CString GetName() const override { return "plain"; }
};

TEST(FilterSeams, OnlyAReferenceCalculatorMakesAReferenceOffset)
{
    CRefcountPtr<AnaFilter> reference = new CalculatingFilter(new ReferenceCalculator);
    CRefcountPtr<AnaFilter> table = new CalculatingFilter(new TempOffsetCalculator);
    CRefcountPtr<AnaFilter> none = new CalculatingFilter(nullptr);
    CRefcountPtr<AnaFilter> plain = new PlainFilter;
    EXPECT_TRUE(HasReferenceCalculator(reference));
    EXPECT_FALSE(HasReferenceCalculator(table));
    EXPECT_FALSE(HasReferenceCalculator(none));
    EXPECT_FALSE(HasReferenceCalculator(plain));
    EXPECT_FALSE(HasReferenceCalculator(nullptr));
    EXPECT_NE(nullptr, FindTempOffsetCalculator(table));
    EXPECT_EQ(nullptr, FindTempOffsetCalculator(plain));
}

TEST(FilterSeams, AnObjectsOwnEmissivityFilterComesBeforeTheChains)
{
    AnaFilterList image;
    AnaPointObj spot(nullptr, 0, POINT{1, 1});
    EXPECT_EQ(nullptr, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(nullptr, FindEmissivityFilterInList(nullptr, nullptr));
    CRefcountPtr<AnaFilterEmissivity> imageFilter = new AnaFilterEmissivity(0.9, 290);
    image.Add(imageFilter);
    EXPECT_EQ(imageFilter, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(imageFilter, FindEmissivityFilterInList(nullptr, &image));
    CRefcountPtr<AnaFilterEmissivity> own = new AnaFilterEmissivity(0.5, 280);
    spot.GetFilterList()->Add(own);
    EXPECT_EQ(own, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(own, FindEmissivityFilterInList(&spot, nullptr));
}
} // namespace
} // namespace quarnet
