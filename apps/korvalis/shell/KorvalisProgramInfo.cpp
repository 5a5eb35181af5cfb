/*
 * Answers the program's fixed names and theme through IApplicationInfo and puts the object into
 * the special-interface registry. Whoever registers first wins, so a brand with its own object
 * must register before RegisterKorvalisProgramInfo runs.
 */
#include "korvalis/shell/KorvalisProgramInfo.h"

#include "basalt/SpecialInterfaceRegistry.h"
#include "korvalis/shell/ApplicationInfo.h"

namespace quarnet
{
namespace
{
class KorvalisProgramInfo : public IApplicationInfo, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CString GetProductName() const override { return "Korvalis"; }
    CString GetCompanyName() const override { return "Vantrel"; }
    void GetProductRecord(ProductRecord& record) const override
    {
        record.productName = GetProductName();
        // Worked out from this same object, so the display name follows what its own methods
        // answer.
        record.displayName = GetProductDisplayName(this);
        record.companyName = GetCompanyName();
    }
    CString GetProfileName() const override { return "Korvalis"; }
    CString GetHelpName() const override { return "Korvalis"; }
    CString GetDocumentsFolderName() const override { return "Korvalis"; }
    int GetThemeId() const override { return ModernThemeId; }
    CString GetPictureText() const override { return CString(); }
};
} // namespace

void RegisterKorvalisProgramInfo()
{
    if (CreateApplicationInfo())
        return;
    // The local pointer holds a reference while Register runs and gives it up on return or on an
    // exception.
    CRefcountPtr<KorvalisProgramInfo> info(new KorvalisProgramInfo);
    CSpecialInterfaceRegistry::Instance().Register(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo,
                                                   static_cast<IApplicationInfo*>(info));
}
} // namespace quarnet
