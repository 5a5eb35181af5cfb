#pragma once
// ShellExecute: hands a document or folder to the desktop, which opens it in the application the
// user chose for its kind (the "open" verb; a null verb means the same). The file is given to the
// desktop's opener as one argument, never through a command shell. Tests put a hook in the
// desktop's place.

#include "win/String.h"
#include "win/Types.h"

#include <functional>

// Answers of ShellExecute at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// Above 32 when the desktop took the file or URL; SE_ERR_FNF when the file does not exist,
// SE_ERR_NOASSOC for a verb other than "open" or when the desktop has no opener. Parameters,
// folder and show command are not used by the desktop's opener.
HINSTANCE ShellExecute(HWND hwnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       INT nShowCmd);

// ShellExecuteEx: the same "open" with its answer in hInstApp; the item may be given by an item-ID
// list (SEE_MASK_IDLIST). Show commands are accepted; the desktop's opener decides the window.
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_IDLIST 0x00000004u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

struct SHELLEXECUTEINFO
{
    DWORD cbSize = sizeof(SHELLEXECUTEINFO);
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    LPCTSTR lpVerb = nullptr;
    LPCTSTR lpFile = nullptr;
    LPCTSTR lpParameters = nullptr;
    LPCTSTR lpDirectory = nullptr;
    int nShow = 0;
    HINSTANCE hInstApp = nullptr;
    void* lpIDList = nullptr;
};
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;

// TRUE when the desktop took the item; hInstApp holds ShellExecute's answer either way.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo);

namespace quarnet::shell
{
// Whether text is a URL for the desktop's opener (a scheme such as http:, https:, mailto:, file:)
// rather than a path.
bool IsUrl(const CString& text);

// Stands in for the desktop: given the verb ("open") and the file, answers whether it was taken.
// It sees every request before the file is looked at. Returns the previous hook; an empty hook
// puts the desktop back.
using OpenHook = std::function<bool(const CString& verb, const CString& file)>;
OpenHook SetOpenHook(OpenHook hook);
} // namespace quarnet::shell
