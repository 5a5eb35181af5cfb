/*
 * Gathers the file extensions of the registered image types and gets the desktop's thumbnail class
 * registered. The constructor builds the extension list, and RegisterExtensionClass merely traces
 * its size. RegisterExtensions does not use the list: it accepts an existing registration whose
 * module file is present, and otherwise loads the module beside this library and lets it register
 * itself.
 */
#include "kalo/facade/ShellExtensionRegister.h"

#include "basalt/CallTrace.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloType.h"
#include "win/Error.h"
#include "win/Module.h"
#include "win/Registry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
// The desktop's thumbnail extractor of thermograms and sequences, and the module that serves it.
constexpr const char kThumbnailServerKey[] = "CLSID\\{06D94B45-C4A5-46E2-AFFC-10F9279B5F84}\\InprocServer32";
constexpr const char kThumbnailModuleName[] = "OlvexShellExt.so";

bool IsFile(const CString& path)
{
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_regular_file(path.GetString(), error);
}

// The module file the thumbnail class is registered with; empty when it is not registered.
CString RegisteredThumbnailModule()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, kThumbnailServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    char path[4096] = {};
    // One byte of the zeroed buffer is held back, so the text ends in a terminator even if the
    // stored value has none. A value longer than 4095 bytes fails the query and counts as not
    // registered.
    DWORD size = sizeof path - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? CString(path) : CString();
}
} // namespace

CShellExtensionRegister::CShellExtensionRegister(int mode)
{
    for (CKaloType* type : GetRegisteredTypes())
    {
        CString list, defaultExtension;
        type->GetExtensions(nullptr, &list, &defaultExtension);
        int start = 0;
        // For "irb; SEQ" (length 8) the pieces start at 0 and 4 and give "irb" and "seq"; start
        // then becomes 9 and the loop ends. An empty list yields one empty piece, which is skipped
        // below.
        while (start <= list.GetLength())
        {
            int end = list.Find(';', start);
            if (end < 0)
                end = list.GetLength();
            CString ext = list.Mid(start, end - start);
            ext.Trim();
            ext.MakeLower();
            if (!ext.IsEmpty() && std::find(m_extensions.begin(), m_extensions.end(), ext) == m_extensions.end())
                m_extensions.push_back(ext);
            start = end + 1;
        }
    }
    if (mode == 2)
    {
        CString entry;
        entry.Format("CShellExtensionRegister %d \"Infrared Image\" %d extensions", mode,
                     static_cast<int>(m_extensions.size()));
        TraceCall(entry);
    }
}

void CShellExtensionRegister::RegisterExtensionClass(const CString& name)
{
    CString entry;
    entry.Format("CShellExtensionRegister \"%s\" %d extensions", name.GetString(),
                 static_cast<int>(m_extensions.size()));
    TraceCall(entry);
}

CString CShellExtensionRegister::GetThumbnailModulePath()
{
    char path[4096] = {};
    // The address of a function in this library selects the library's own file rather than the
    // program's, so the folder does not depend on which program loaded it.
    const DWORD n = GetModuleFileName(win::ModuleOfAddress(reinterpret_cast<const void*>(&RegisteredThumbnailModule)),
                                      path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return CString();
    CString folder(path, static_cast<int>(n));
    const int slash = std::max(folder.ReverseFind('/'), folder.ReverseFind('\\'));
    return (slash < 0 ? CString(".") : folder.Left(slash)) + "/" + kThumbnailModuleName;
}

BOOL CShellExtensionRegister::RegisterExtensions()
{
    // A registration that points to a deleted or moved file does not count, and the class is then
    // registered anew.
    if (IsFile(RegisteredThumbnailModule()))
        return TRUE;
    const CString module = GetThumbnailModulePath();
    if (!IsFile(module))
        return FALSE;
    // The module stays loaded: the thumbnails that follow are made by it.
    HMODULE handle = LoadLibrary(module);
    if (!handle)
        return FALSE;
    // A module without this export is handled like a failed registration: E_FAIL is traced and the
    // result is FALSE.
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, "DllRegisterServer"));
    const HRESULT hr = registerServer ? registerServer() : E_FAIL;
    CString entry;
    entry.Format("CShellExtensionRegister thumbnails 0x%08X", static_cast<unsigned>(hr));
    TraceCall(entry);
    return SUCCEEDED(hr);
}
} // namespace quarnet
