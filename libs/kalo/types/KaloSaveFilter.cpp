/*
 * Builds file-dialog patterns from the extensions that image types report. Saving uses the default
 * extension of the thermogram's own type, while opening merges the lists of one type or of all.
 * Both trim and lower-case what a type reports.
 */
#include "kalo/types/KaloSaveFilter.h"

#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"

#include <set>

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
    // A non-empty extension proves that the thermogram and its registered type exist, so neither
    // is tested again. For "jpg" the text ends in "(*.jpg)|*.jpg||".
    return CKalo::GetType(thermo->m_typeId)->GetDisplayName() + " (" + pattern + ")|" + pattern + "||";
}

CString GetKaloOpenFilter(ETPicFileType typeId)
{
    CString text;
    std::set<CString> seen;
    for (CKaloType* type : GetRegisteredTypes())
    {
        if (!type || (typeId != 0 && type->GetId() != typeId))
            continue;
        CString list;
        type->GetExtensions(nullptr, &list, nullptr);
        int position = 0;
        for (CString extension = list.Tokenize(";", position); position >= 0; extension = list.Tokenize(";", position))
        {
            extension.Trim();
            extension.MakeLower();
            // Comparing after the trim and lower-casing makes "JPG" and " jpg" one entry, even
            // across types.
            if (extension.IsEmpty() || !seen.insert(extension).second)
                continue;
            if (!text.IsEmpty())
                text += ";";
            text += "*." + extension;
        }
    }
    return text;
}
} // namespace quarnet
