#pragma once
// What the interop clients of other programs' automation servers share: starting or attaching to
// a server by its ProgID, checking calls, texts as BSTRs, a list of paths as one array of texts,
// and bringing a server's main window to the front. Every failure throws a COM error (_com_error)
// through the COM error handler unless said otherwise.

#include "com/Bstr.h"
#include "com/Unknown.h"
#include "com/Variant.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet::interop
{

// 1 when the ProgID is registered, else 0. Never throws.
int IsProgIdRegistered(const CString& progId);

// Creates the server's object (or attaches to the running one), runs it and answers the interface
// iid with one reference for the caller.
void* CreateRunningInstance(const CString& progId, REFIID iid);

// A failed call of the interface iid of object throws its COM error with the object's error info.
void CheckCall(HRESULT hr, IUnknown* object, REFIID iid);

// A BSTR made from a text that frees itself; text that is not UTF-8 is a COM error.
struct Bstr
{
    BSTR value = nullptr;
    explicit Bstr(const CString& text);
    ~Bstr();
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

// The paths as one variant array of texts with lower bound 0, cleared with its holder. An empty
// list throws the framework's OLE exception E_INVALIDARG and a list too long for an array
// E_OUTOFMEMORY before anything is sent; a failed allocation is the framework's memory
// exception.
struct PathArray
{
    VARIANT value;
    explicit PathArray(const std::vector<CString>& paths);
    ~PathArray();
    PathArray(const PathArray&) = delete;
    PathArray& operator=(const PathArray&) = delete;
};

// Restores a minimised window of the server's process and brings it to the front; the server's
// process does it itself.
void BringToFront(HWND window);

} // namespace quarnet::interop
