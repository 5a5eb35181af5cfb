/*
 * Adds the name of the failed call to a COM error as it passes up. ReportCallError leaves the
 * result in the thread's error object, and RaiseCallError builds on it to throw again.
 */
#include "skandor_logic/ReportCallError.h"

#include "com/Bstr.h"
#include "com/BstrT.h"
#include "com/ErrorInfo.h"

namespace quarnet
{
CString DescribeCallError(const _com_error& error, const char* call)
{
    const CString prefix = CString(call) + " failed";
    const _bstr_t described = error.Description();
    const CString inner = described.length() > 0 ? CString(static_cast<const char*>(described)) : CString();
    // "Save failed: disk full" described again with Save stays the same; with Close it becomes
    // "Close failed: Save failed: disk full".
    if (inner.Left(prefix.GetLength()) == prefix)
        return inner;
    return inner.IsEmpty() ? prefix + "." : prefix + ": " + inner;
}

HRESULT ReportCallError(const _com_error& error, const char* call)
{
    const _bstr_t source = error.Source();
    return com::ReportError(error.Error(), DescribeCallError(error, call),
                            source.length() > 0 ? CString(static_cast<const char*>(source)) : CString("skandor_logic"));
}

void RaiseCallError(const _com_error& error, const char* call)
{
    const HRESULT hr = ReportCallError(error, call);
    // GetErrorInfo takes the object just set off the thread, so the description now travels in the
    // exception.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    throw _com_error(hr, info);
}

HRESULT PutText(const CString& text, BSTR* out)
{
    *out = com::BstrFromString(text.str());
    // A null BSTR stands for an empty text, so it is a failure only when there was text to copy.
    return *out || text.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}
} // namespace quarnet
