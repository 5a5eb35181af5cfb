#include "korvalis/filters/AnaFilter.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
class FakeClass : public AnaFilter::ClassInfo
{
public:
    explicit FakeClass(const char* tag) : m_tag(tag) {}
    int GetTypeId() const override { return 9; }
    int GetPriority() const override { return 0; }
    CString GetTag() const override { return m_tag; }
    CRefcountPtr<AnaFilter> Create(CWnd*, const CPoint*, FilterOutsideAccess*) const override { return {}; }

private:
    CString m_tag;
};
} // namespace

TEST(FilterClassRegistry, SecondOfATagWinsAndUnknownTagsFindNothing)
{
    FakeClass first("filter_test_registry"), second("filter_test_registry");
    AnaFilter::ClassInfo::Register(&first);
    AnaFilter::ClassInfo::Register(&second);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), &second);
    // Unregistering a class info that is not the registered one, or twice, changes nothing.
    AnaFilter::ClassInfo::Unregister(&first);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), &second);
    // The registry hands back the very pointers it was given, so the registered local must be
    // taken out before the test returns. Removing the second does not bring back the first, which
    // it replaced.
    AnaFilter::ClassInfo::Unregister(&second);
    AnaFilter::ClassInfo::Unregister(&second);
    EXPECT_EQ(AnaFilter::ClassInfo::FindByTag("filter_test_registry"), nullptr);
}
