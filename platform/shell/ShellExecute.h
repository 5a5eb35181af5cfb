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

// Above 32 when the desktop took the file; SE_ERR_FNF when it does not exist, SE_ERR_NOASSOC for a
// verb other than "open" or when the desktop has no opener. Parameters, folder and show command
// are not used by the desktop's opener.
HINSTANCE ShellExecute(HWND hwnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       INT nShowCmd);

namespace quarnet::shell
{
// Stands in for the desktop: given the verb ("open") and the file, answers whether it was taken.
// It sees every request before the file is looked at. Returns the previous hook; an empty hook
// puts the desktop back.
using OpenHook = std::function<bool(const CString& verb, const CString& file)>;
OpenHook SetOpenHook(OpenHook hook);
} // namespace quarnet::shell
