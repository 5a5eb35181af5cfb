/*
 * Gives a client what it needs to drive an automation server: looking up a class, getting a
 * running instance, checking call results, building string and path arguments, and raising the
 * server's window. Lookup, activation and text conversion report failure as COM errors, while
 * building the path array mostly throws OLE exceptions, so callers of PathArray must expect both
 * kinds as well as the memory exception. The argument types free what they hold when destroyed.
 */
#include "interop_client/AutomationClient.h"

#include "com/Activation.h"
#include "com/ComError.h"
#include "com/ComUtil.h"
#include "com/Remote.h"
#include "com/SafeArray.h"
#include "win/Exception.h"

#include <string>

namespace quarnet::interop
{
namespace
{
constexpr int kShowRestore = 9; // SW_RESTORE

std::u16string Wide(const CString& text)
{
    bool valid = true;
    std::u16string wide = com::Utf8ToUtf16(text.str(), &valid);
    if (!valid)
        _com_issue_error(E_INVALIDARG);
    return wide;
}

// A path as a BSTR for an array: text that is not UTF-8 is a COM error, a failed allocation
// the framework's memory exception.
BSTR PathForArray(const CString& path)
{
    BSTR text = nullptr;
    const HRESULT hr = com::TextToBstr(path.str(), &text);
    if (hr == E_OUTOFMEMORY)
        AfxThrowMemoryException();
    if (FAILED(hr))
        _com_issue_error(hr);
    return text;
}

// An array that is destroyed with its holder.
struct ArrayHolder
{
    SAFEARRAY* array;
    explicit ArrayHolder(SAFEARRAY* a) : array(a) {}
    ~ArrayHolder() { SafeArrayDestroy(array); }
    ArrayHolder(const ArrayHolder&) = delete;
    ArrayHolder& operator=(const ArrayHolder&) = delete;
};
} // namespace

// Answers 0 for text that is not valid UTF-8 instead of throwing, unlike CreateRunningInstance.
int IsProgIdRegistered(const CString& progId)
{
    bool valid = true;
    const std::u16string wide = com::Utf8ToUtf16(progId.str(), &valid);
    CLSID clsid{};
    return valid && SUCCEEDED(CLSIDFromProgID(wide.c_str(), &clsid)) ? 1 : 0;
}

// Takes a ProgID or, when the text starts with a brace, a class identifier. The caller owns the
// returned reference and must release it.
void* CreateRunningInstance(const CString& progId, REFIID iid)
{
    const std::u16string wide = Wide(progId);
    CLSID clsid{};
    HRESULT hr = progId.GetLength() > 0 && progId[0] == '{' ? CLSIDFromString(wide.c_str(), &clsid)
                                                            : CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr))
        _com_issue_error(hr);
    IUnknown* unknown = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr))
        _com_issue_error(hr);
    hr = OleRun(unknown);
    void* object = nullptr;
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(iid, &object);
    // Released whether or not the query succeeded; on success the object holds its own reference.
    unknown->Release();
    if (FAILED(hr))
        _com_issue_error(hr);
    return object;
}

void CheckCall(HRESULT hr, IUnknown* object, REFIID iid)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, object, iid);
}

Bstr::Bstr(const CString& text)
{
    const HRESULT hr = com::TextToBstr(text.str(), &value);
    if (FAILED(hr))
        _com_issue_error(hr);
}

Bstr::~Bstr()
{
    SysFreeString(value);
}

// The destructor does not run if this constructor throws, so the holder owns the array until the
// end and the variant gets its type only after the copy has succeeded.
PathArray::PathArray(const std::vector<CString>& paths)
{
    VariantInit(&value);
    if (paths.empty())
        AfxThrowOleException(E_INVALIDARG);
    if (paths.size() > com::kMaxSafeArrayElements)
        AfxThrowOleException(E_OUTOFMEMORY);
    ArrayHolder array(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(paths.size())));
    if (array.array == nullptr)
        AfxThrowOleException(E_OUTOFMEMORY);
    for (size_t i = 0; i < paths.size(); ++i)
    {
        BSTR text = PathForArray(paths[i]);
        LONG index = static_cast<LONG>(i);
        const HRESULT hr = SafeArrayPutElement(array.array, &index, text);
        // SafeArrayPutElement stores a copy of the string, so this one is freed before the result
        // is checked.
        SysFreeString(text);
        if (hr == E_OUTOFMEMORY)
            AfxThrowMemoryException();
        if (FAILED(hr))
            AfxThrowOleException(hr);
    }
    const HRESULT copied = SafeArrayCopy(array.array, &value.parray);
    if (FAILED(copied))
        AfxThrowOleException(copied);
    value.vt = VT_ARRAY | VT_BSTR;
}

PathArray::~PathArray()
{
    VariantClear(&value);
}

// Restores only a minimized window, because SW_RESTORE would also shrink a maximized one to its
// normal size.
void BringToFront(HWND window)
{
    LONG iconic = 0;
    if (SUCCEEDED(com::ActOnWindow(window, com::WindowAction::IsIconic, 0, &iconic)) && iconic)
        com::ActOnWindow(window, com::WindowAction::ShowWindow, kShowRestore, nullptr);
    com::ActOnWindow(window, com::WindowAction::SetForeground, 0, nullptr);
}

} // namespace quarnet::interop
