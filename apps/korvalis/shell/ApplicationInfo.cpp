/*
 * Looks up the program-information object and derives display names from it. CreateApplicationInfo
 * may return null, which GetApplicationInfo turns into an exception. The two name functions accept
 * null and give an empty text.
 */
#include "korvalis/shell/ApplicationInfo.h"

#include "basalt/CustomException.h"
#include "basalt/SpecialInterfaceRegistry.h"

#include <cstdarg>

namespace quarnet
{
// {3E8B6F21-5C47-4A9D-B0E3-72D14C9A58F6}
const IID IID_IApplicationInfo{0x3E8B6F21, 0x5C47, 0x4A9D, {0xB0, 0xE3, 0x72, 0xD1, 0x4C, 0x9A, 0x58, 0xF6}};

CRefcountPtr<IApplicationInfo> CreateApplicationInfo()
{
    CRefcountPtr<IRefCounterBase> object =
        CSpecialInterfaceRegistry::Instance().Find(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    // A registered object that does not implement IApplicationInfo gives null, just as if none
    // were registered.
    return dynamic_cast<IApplicationInfo*>(static_cast<IRefCounterBase*>(object));
}

CRefcountPtr<IApplicationInfo> GetApplicationInfo()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    if (!info)
        throw new CCustomException("The program information is missing: the installation is broken.");
    return info;
}

CString GetProductDisplayName(const IApplicationInfo* info)
{
    if (!info)
        return CString();
    return info->GetProductName() + " (64 bit)";
}

CString GetProductNameWithoutCompany(const IApplicationInfo* info)
{
    if (!info)
        return CString();
    CString product = info->GetProductName();
    const CString company = info->GetCompanyName();
    // The length test rules out a product name too short to hold the company name. Company "abc"
    // and product "ABC Viewer" match, and the rest becomes "Viewer".
    if (company.IsEmpty() || product.GetLength() < company.GetLength() ||
        product.Left(company.GetLength()).CompareNoCase(company) != 0)
        return product;
    CString rest = product.Mid(company.GetLength());
    rest.TrimLeft();
    return rest;
}

CString FormatString(const char* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    return text;
}
} // namespace quarnet
