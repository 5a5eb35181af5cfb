/*
 * Turns C++ values into VARIANTs, calls a member by dispatch id and converts the answer back,
 * raising failures as COM errors. The typed calls all go through Invoke, which borrows the
 * variants of its arguments for the length of the call. Arg owns what goes in and Answer what
 * comes back, so both are cleared even when an error is raised halfway.
 */
#include "WordCalls.h"

#include "com/Bstr.h"
#include "com/ComError.h"
#include "com/DispatchProxy.h"
#include "com/ErrorInfo.h"
#include "com/Variant.h"

#include <string>
#include <vector>

namespace quarnet::wordcall
{
namespace
{
class Answer
{
public:
    Answer() { VariantInit(&v); }
    ~Answer() { VariantClear(&v); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    VARIANT v;
};
} // namespace

// The other constructors delegate here first. The object then counts as constructed, so its
// destructor runs even if their own body raises an error.
Arg::Arg()
{
    VariantInit(&v);
}

Arg::Arg(long value) : Arg()
{
    v.vt = VT_I4;
    v.lVal = value;
}

Arg::Arg(bool value) : Arg()
{
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Arg::Arg(IDispatch* value) : Arg()
{
    v.vt = VT_DISPATCH;
    v.pdispVal = value;
    // Balances the release that VariantClear does in the destructor.
    if (value)
        value->AddRef();
}

Arg::Arg(const CString& text) : Arg()
{
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(com::Utf8ToUtf16(std::string(text.GetString(), size_t(text.GetLength()))).c_str());
    if (v.bstrVal == nullptr)
        _com_issue_error(E_OUTOFMEMORY);
}

Arg::Arg(const char* text) : Arg(CString(text)) {}

Arg::~Arg()
{
    VariantClear(&v);
}

Arg::Arg(const Arg& other) : Arg()
{
    // Copies a string and adds a reference to an object, so each copy can be cleared on its own.
    // Building an argument list makes such copies.
    if (FAILED(VariantCopy(&v, &other.v)))
        _com_issue_error(E_OUTOFMEMORY);
}

Arg Arg::Missing()
{
    Arg a;
    // Automation marks an omitted optional argument this way. It holds the place, so that a later
    // argument keeps its position, like the 1 given fourth when the stamp button is added.
    a.v.vt = VT_ERROR;
    a.v.scode = DISP_E_PARAMNOTFOUND;
    return a;
}

void Invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Arg> args, VARIANT* result)
{
    if (object == nullptr)
        _com_issue_error(E_POINTER);
    std::vector<VARIANT> values;
    values.reserve(args.size());
    for (const Arg& a : args)
        values.push_back(a.v); // shared: the arguments keep their values
    // The error object of this call, not one an earlier failure left in the thread's slot, goes
    // with the error: its description names the member that failed.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = com::InvokeByDispid(object, id, flags, values.data(), UINT(values.size()), result);
    if (FAILED(hr))
        _com_issue_errorex(hr, object, IID_IDispatch);
}

CComPtr<IDispatch> Object(IDispatch* object, DISPID id, std::initializer_list<Arg> args)
{
    Answer answer;
    // Both flags are passed because some members that answer an object are properties, such as a
    // bar's controls, and others are methods, such as adding a bar.
    Invoke(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, &answer.v);
    if (answer.v.vt != VT_DISPATCH || answer.v.pdispVal == nullptr)
        _com_issue_error(E_POINTER);
    // The returned pointer takes its own reference before answer releases the one in the variant.
    return CComPtr<IDispatch>(answer.v.pdispVal);
}

CString Text(IDispatch* object, DISPID id, std::initializer_list<Arg> args)
{
    Answer answer;
    Invoke(object, id, DISPATCH_PROPERTYGET, args, &answer.v);
    // An answer of another type reads as empty text and raises nothing, unlike in Long.
    if (answer.v.vt != VT_BSTR || answer.v.bstrVal == nullptr)
        return CString();
    const std::string text = com::Utf16ToUtf8(std::u16string(answer.v.bstrVal, SysStringLen(answer.v.bstrVal)));
    return CString(text.c_str(), int(text.size()));
}

long Long(IDispatch* object, DISPID id, std::initializer_list<Arg> args)
{
    Answer answer;
    Invoke(object, id, DISPATCH_PROPERTYGET, args, &answer.v);
    switch (answer.v.vt)
    {
    case VT_I4:
        return answer.v.lVal;
    case VT_I2:
        return answer.v.iVal;
    case VT_BOOL:
        // True becomes -1, the numeric value of VARIANT_TRUE, so callers should compare with 0 and
        // not with 1.
        return answer.v.boolVal != VARIANT_FALSE ? -1 : 0;
    default:
        _com_issue_error(DISP_E_TYPEMISMATCH);
    }
}

float Float(IDispatch* object, DISPID id)
{
    Answer answer;
    Invoke(object, id, DISPATCH_PROPERTYGET, {}, &answer.v);
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, &answer.v, 0, VT_R4)))
        _com_issue_error(DISP_E_TYPEMISMATCH);
    // The converted variant holds a plain number and needs no clearing.
    return number.fltVal;
}

void Put(IDispatch* object, DISPID id, const Arg& value)
{
    Invoke(object, id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

void Method(IDispatch* object, DISPID id, std::initializer_list<Arg> args)
{
    // The answer is collected although nobody reads it, so that a returned object or string is
    // released.
    Answer answer;
    Invoke(object, id, DISPATCH_METHOD, args, &answer.v);
}
} // namespace quarnet::wordcall
