/*
 * Stores an item-ID list as a binary profile entry and reads it back through CPidl::FromBytes;
 * both ways fail without an application object.
 */
#include "basalt_desk/ProfilePidl.h"

#include "afx/WinApp.h"

#include <cstdlib>

namespace quarnet
{
BOOL GetProfilePidl(const CString& section, const CString& entry, CPidl& pidl)
{
    pidl.Free();
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    LPBYTE data = nullptr;
    UINT size = 0;
    if (!app->GetProfileBinary(section, entry, &data, &size) || !data)
        return FALSE;
    const BOOL ok = size > 0 && pidl.FromBytes(data, size);
    // The buffer belongs to the caller, and FromBytes cloned what it needed, so it goes on success
    // and failure alike.
    delete[] data;
    return ok;
}

BOOL WriteProfilePidl(const CString& section, const CString& entry, LPCITEMIDLIST pidl)
{
    CWinApp* app = AfxGetApp();
    if (!app || !pidl)
        return FALSE;
    std::vector<BYTE> bytes = CPidl(pidl).GetBytes();
    return app->WriteProfileBinary(section, entry, bytes.data(), static_cast<UINT>(bytes.size()));
}
} // namespace quarnet
