#include "kalo/types/KaloSaveFilter.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"

namespace quarnet
{
CString GetKaloSaveExtension(const CThermo* thermo)
{
    CKaloType* type = thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
    CString extension;
    if (type)
        type->GetExtensions(thermo, nullptr, &extension);
    extension.Trim();
    extension.MakeLower();
    return extension;
}

CString GetKaloSaveFilter(const CThermo* thermo)
{
    const CString extension = GetKaloSaveExtension(thermo);
    if (extension.IsEmpty())
        return CString();
    const CString pattern = "*." + extension;
    return CKalo::GetType(thermo->m_typeId)->GetDisplayName() + " (" + pattern + ")|" + pattern + "||";
}
} // namespace quarnet
