#include "korvalis/shell/ApplicationInfo.h"

#include "basalt/SpecialInterfaceRegistry.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
class TestInfo : public IApplicationInfo, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    TestInfo(const char* product, const char* company) : m_product(product), m_company(company) {}
    CString GetProductName() const override { return m_product; }
    CString GetCompanyName() const override { return m_company; }
    void GetProductRecord(ProductRecord& record) const override { record.productName = m_product; }
    CString GetProfileName() const override { return "Profile"; }
    CString GetHelpName() const override { return "Help"; }
    CString GetDocumentsFolderName() const override { return "Documents"; }
    int GetThemeId() const override { return ModernThemeId; }
    CString GetPictureText() const override { return CString(); }

private:
    CString m_product, m_company;
};

TEST(ApplicationInfo, ProductNames)
{
    struct Case
    {
        const char* product;
        const char* company;
        const char* withoutCompany;
    };
    const Case cases[] = {
        {"Vantrel Korvalis", "Vantrel", "Korvalis"},
        {"VANTREL   Korvalis Pro", "vantrel", "Korvalis Pro"},
        {"Vantrel", "Vantrel", ""},                                // the name is the company's
        {"Korvalis by Vantrel", "Vantrel", "Korvalis by Vantrel"}, // only a leading company counts
        {"Korvalis", "", "Korvalis"},
        {"Van", "Vantrel", "Van"},
    };
    for (const auto& c : cases)
    {
        CRefcountPtr<TestInfo> info(new TestInfo(c.product, c.company));
        EXPECT_EQ(GetProductNameWithoutCompany(info), c.withoutCompany) << c.product;
        EXPECT_EQ(GetProductDisplayName(info), CString(c.product) + " (64 bit)");
    }
    EXPECT_EQ(GetProductDisplayName(nullptr), "");
}

TEST(ApplicationInfo, ComesFromTheSpecialInterfaceRegistry)
{
    EXPECT_EQ(static_cast<IApplicationInfo*>(CreateApplicationInfo()), nullptr);
    try
    {
        GetApplicationInfo();
        ADD_FAILURE() << "a missing program-information object is reported";
    }
    catch (CException* e)
    {
        char text[200];
        e->GetErrorMessage(text, sizeof text);
        EXPECT_STREQ(text, "The program information is missing: the installation is broken.");
        e->Delete();
    }

    auto& registry = CSpecialInterfaceRegistry::Instance();
    const GUID category = GetSpecialIID(ApplicationInfoCategory);
    registry.Register(category, IID_IApplicationInfo, CRefcountPtr<TestInfo>(new TestInfo("Korvalis", "Vantrel")));
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    ASSERT_NE(static_cast<IApplicationInfo*>(info), nullptr);
    EXPECT_EQ(info->GetProductName(), "Korvalis");
    EXPECT_EQ(static_cast<IApplicationInfo*>(GetApplicationInfo()), static_cast<IApplicationInfo*>(info));
    registry.Unregister(category, IID_IApplicationInfo);
    EXPECT_EQ(static_cast<IApplicationInfo*>(CreateApplicationInfo()), nullptr);
}

TEST(ApplicationInfo, FormatStringFormatsPrintfStyle)
{
    EXPECT_EQ(FormatString("%s_%03d.%s", "frame", 7, "irsu"), "frame_007.irsu");
    EXPECT_EQ(FormatString("%.2f %c", 3.14159, 'K'), "3.14 K");
}
} // namespace
