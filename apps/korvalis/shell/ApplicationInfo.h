#pragma once
// The names under which the program presents itself, stores its settings and finds its help.
// They come from one program-information object registered in the special-interface registry
// (category GetSpecialIID(2), interface IID_IApplicationInfo), so another brand changes only
// that object.

#include "basalt/RefCount.h"
#include "com/Unknown.h"
#include "win/String.h"

namespace quarnet
{
// The product description handed to the report logic.
struct ProductRecord
{
    CString productName;
    CString displayName;
    CString companyName;
    CString homePage;
};

class IApplicationInfo : public virtual IRefCounterBase
{
public:
    virtual CString GetProductName() const = 0;
    // Registry key of the program, help sub-folder, first of the realtime framework's names.
    virtual CString GetCompanyName() const = 0;
    virtual void GetProductRecord(ProductRecord& record) const = 0;
    // The registry profile name before the per-instance adjustment.
    virtual CString GetProfileName() const = 0;
    // The base name of the help file, without extension.
    virtual CString GetHelpName() const = 0;
    // The sub-folder of the user's documents folder where file dialogs start.
    virtual CString GetDocumentsFolderName() const = 0;
    // The visual theme; ModernThemeId selects the modern theme, anything else the default one.
    virtual int GetThemeId() const = 0;
    // Drawn over every rendered thermogram picture; empty for none.
    virtual CString GetPictureText() const = 0;

    static constexpr int ModernThemeId = 1;
};

extern const IID IID_IApplicationInfo;
// The registry category of the program-information object.
constexpr int ApplicationInfoCategory = 2;

// The registered object, or null when none is registered.
CRefcountPtr<IApplicationInfo> CreateApplicationInfo();
// The registered object; without one the installation is broken and this throws a
// CCustomException saying so.
CRefcountPtr<IApplicationInfo> GetApplicationInfo();

// The product name followed by " (64 bit)"; empty without an object.
CString GetProductDisplayName(const IApplicationInfo* info);
// The product name; when it begins with the (non-empty) company name, compared without regard
// to case, the rest after it without leading white space.
CString GetProductNameWithoutCompany(const IApplicationInfo* info);

// A new string formatted printf-style.
CString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace quarnet
