/*
 * Tests the helper functions through which other code asks about filters without knowing their
 * classes: whether an offset is a reference offset, and which emissivity filter applies to an
 * object. Small test filters carry a chosen calculator and class info, so the calculator and the
 * type id can be varied separately. The emissivity test uses real filters in an image chain and in
 * a spot's own chain.
 */
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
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

// The class of the constant temperature offset (type 4), for chains of test filters.
class ConstantOffsetClass : public AnaFilter::ClassInfo
{
public:
    // This id is what lets a chain recognise its constant offset; the chain test depends on it.
    int GetTypeId() const override { return 4; }
    int GetPriority() const override { return 200; }
    CString GetTag() const override { return "test_offset_const"; }
    CRefcountPtr<AnaFilter> Create(CWnd*, const CPoint*, FilterOutsideAccess*) const override { return {}; }
};
// Filters made with this class info keep using it, so it has static lifetime and outlives them.
const ConstantOffsetClass g_constantOffset;

// A filter with an offset calculator, as the temperature-offset filters have.
class CalculatingFilter : public AnaFilter, public TempOffsetCalculatorSource
{
public:
    // The filter takes a reference on the calculator, so callers may pass a new one directly. Null
    // is allowed and stands for a filter that offers the interface but has no calculator.
    explicit CalculatingFilter(TempOffsetCalculator* calculator, const ClassInfo* info = nullptr)
        : AnaFilter(info), m_calculator(calculator)
    {
    }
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
    // Four ways to answer: a reference calculator, an ordinary one, the interface with a null
    // calculator, and a filter without the interface. Only the first counts, and a null filter is
    // accepted too.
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

// Only the constant offset of a chain decides whether an object needs the image chain run again.
TEST(FilterSeams, AChainHasAReferenceOffsetThroughItsConstantOffsetOnly)
{
    AnaFilterList chain;
    // This filter has a reference calculator but no class info of type 4, so the chain must pass
    // over it.
    chain.Add(CRefcountPtr<AnaFilter>(new CalculatingFilter(new ReferenceCalculator)));
    EXPECT_FALSE(chain.HasReferenceOffset());
    CRefcountPtr<AnaFilter> constant = new CalculatingFilter(new TempOffsetCalculator, &g_constantOffset);
    chain.Add(constant);
    EXPECT_FALSE(chain.HasReferenceOffset());
    // The ordinary constant offset goes first, so that the chain's only type 4 filter is the one
    // with the reference calculator.
    chain.Remove(constant);
    chain.Add(CRefcountPtr<AnaFilter>(new CalculatingFilter(new ReferenceCalculator, &g_constantOffset)));
    EXPECT_TRUE(chain.HasReferenceOffset());
}

TEST(FilterSeams, AnObjectsOwnEmissivityFilterComesBeforeTheChains)
{
    AnaFilterList image;
    AnaPointObj spot(nullptr, 0, POINT{1, 1});
    EXPECT_EQ(nullptr, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(nullptr, FindEmissivityFilterInList(nullptr, nullptr));
    CRefcountPtr<AnaFilterEmissivity> imageFilter = new AnaFilterEmissivity(nullptr);
    image.Add(imageFilter);
    EXPECT_EQ(imageFilter, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(imageFilter, FindEmissivityFilterInList(nullptr, &image));
    CRefcountPtr<AnaFilterEmissivity> own = new AnaFilterEmissivity(nullptr);
    // Both chains now hold an emissivity filter, so the lookup has to choose: the spot's own wins,
    // and it is found even without an image chain.
    spot.GetFilterList()->Add(own);
    EXPECT_EQ(own, FindEmissivityFilterInList(&spot, &image));
    EXPECT_EQ(own, FindEmissivityFilterInList(&spot, nullptr));
}
} // namespace
} // namespace quarnet
