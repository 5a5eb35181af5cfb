/*
 * Joins the non-empty parts to the user's application-data path and creates that tree; folder is
 * emptied first and set last, so a failure at either step leaves it empty.
 */
#include "basalt/AppDataFolder.h"

#include "win/Folders.h"

namespace quarnet
{
BOOL GetAppDataFolder(CString& folder, const CString& company, const CString& product, const CString& sub)
{
    folder.Empty();
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, base)) || !base[0])
        return FALSE;
    CString path(base);
    for (const CString* part : {&company, &product, &sub})
        if (!part->IsEmpty())
            path += "/" + *part;
    if (!win::CreateFolderTree(path))
        return FALSE;
    folder = path;
    return TRUE;
}
} // namespace quarnet
