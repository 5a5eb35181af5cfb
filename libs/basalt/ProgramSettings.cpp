/*
 * Holds the program's instance index, passes the first folder of file dialogs on to the dialog
 * layer, and builds the common application-data path of a product. The index lives here in an
 * atomic, so threads may set and read it without a lock.
 */
#include "basalt/ProgramSettings.h"

#include "afx/CommonDialogs.h"
#include "win/Folders.h"

#include <atomic>
#include <sys/stat.h>

namespace quarnet
{
namespace
{
std::atomic<int> g_instanceIndex{0};
} // namespace

void SetConfigurationInstanceIndex(int index)
{
    g_instanceIndex = index;
}
int GetConfigurationInstanceIndex()
{
    return g_instanceIndex;
}

// The platform's file dialogs keep the folder: they are where it takes effect.
void SetFileDialogFirstFolder(const CString& folder)
{
    afx::SetFileDialogFirstFolder(folder);
}
CString GetFileDialogFirstFolder()
{
    return afx::GetFileDialogFirstFolder();
}

BOOL GetCommonAppDataFolder(CString& folder, const CString& company, const CString& product, const CString& sub,
                            int create)
{
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base)))
    {
        folder.Empty();
        return FALSE;
    }
    // Built in a local string: folder receives the path only after the checks below succeed.
    CString path = CString(base) + "/" + company + "/" + product;
    if (!sub.IsEmpty())
        path += "/" + sub;
    if (create)
    {
        if (!win::CreateFolderTree(path))
        {
            folder.Empty();
            return FALSE;
        }
    }
    else
    {
        struct stat st
        {
        };
        // Without create nothing is made: the path must already exist and be a directory, so a
        // plain file of that name also gives FALSE.
        if (::stat(path.GetString(), &st) != 0 || !S_ISDIR(st.st_mode))
        {
            folder.Empty();
            return FALSE;
        }
    }
    folder = path;
    return TRUE;
}
} // namespace quarnet
