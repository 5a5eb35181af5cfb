/*
 * Lets tests call a COM object through IDispatch alone and turns failures into gtest failures.
 * Arguments are held as owning variants, packed into a DISPPARAMS block for one call, and the
 * outcome comes back with its HRESULT, error text and value. The get, object and put wrappers all
 * go through that same call and expect S_OK. These expectations are non-fatal, so a test runs on
 * with an empty value after a failed call.
 */
#pragma once
// Late-bound calls on the word processor's objects, as the callers make them: by dispatch id,
// arguments in call order, failures reported with the object's error text.

#include "com/Bstr.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "word/Word.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace quarnet::word::test
{
// Owns exactly one VARIANT. Copies go through VariantCopy, which duplicates a string and adds a
// reference to an object, so each destructor clears its own content.
struct Var
{
    VARIANT v;
    Var() { VariantInit(&v); }
    Var(long value)
    {
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(value);
    }
    Var(int value) : Var(static_cast<long>(value)) {}
    Var(double value)
    {
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = value;
    }
    Var(const char16_t* text)
    {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
    }
    // The explicit length keeps embedded null characters, where the pointer overload stops at the
    // first one.
    Var(const std::u16string& text)
    {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    Var(IDispatch* object)
    {
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = object;
        if (object)
            object->AddRef();
    }
    // An error variant with this code is Automation's convention for an optional argument left
    // out, which differs from passing an empty value.
    static Var Missing()
    {
        Var m;
        m.v.vt = VT_ERROR;
        m.v.scode = DISP_E_PARAMNOTFOUND;
        return m;
    }
    Var(const Var& other)
    {
        VariantInit(&v);
        VariantCopy(&v, &other.v);
    }
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(&v); }

    long Long() const
    {
        // Converts into a second variant, so the held value keeps its type. A VT_I4 result owns
        // nothing and needs no clearing.
        VARIANT c;
        VariantInit(&c);
        EXPECT_EQ(VariantChangeType(&c, &v, 0, VT_I4), S_OK);
        return c.lVal;
    }
    double Double() const
    {
        VARIANT c;
        VariantInit(&c);
        EXPECT_EQ(VariantChangeType(&c, &v, 0, VT_R8), S_OK);
        return c.dblVal;
    }
    std::u16string Text() const
    {
        // The expectation does not stop the function, so the next line tests the type again before
        // it reads the string.
        EXPECT_EQ(v.vt, VT_BSTR);
        return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
    }
    std::string Utf8() const { return com::Utf16ToUtf8(Text()); }
    // The pointer is borrowed: no reference is added, and it must not outlive this value unless
    // the caller takes one.
    IDispatch* Object() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
};

// The result of a call, with the text of a failure.
struct Result
{
    HRESULT hr = S_OK;
    std::string error;
    Var value;
};

inline Result Invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<Var> args)
{
    Result r;
    if (object == nullptr)
    {
        ADD_FAILURE() << "call of member " << id << " on no object";
        r.hr = E_POINTER;
        return r;
    }
    std::vector<VARIANT> reversed;
    // IDispatch::Invoke expects the last argument first, so {a, b} is sent as [b, a].
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        reversed.push_back(it->v); // shallow: the list keeps ownership
    // A property put must name its new value DISPID_PROPERTYPUT; it also yields no result, so no
    // result variant is passed.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    EXCEPINFO excep{};
    r.hr = object->Invoke(id, IID_NULL, 0, flags, &params, (flags & DISPATCH_PROPERTYPUT) ? nullptr : &r.value.v,
                          &excep, nullptr);
    if (r.hr == DISP_E_EXCEPTION)
    {
        // The description is copied out before the exception record is cleared.
        if (excep.bstrDescription)
            r.error = com::Utf16ToUtf8(std::u16string(excep.bstrDescription, SysStringLen(excep.bstrDescription)));
        com::ClearExcepInfo(&excep);
    }
    return r;
}

// A property or method that must succeed.
inline Var Get(IDispatch* object, DISPID id, std::initializer_list<Var> args = {})
{
    // Both flags are set, so callers need not know whether a member is a method or a property.
    Result r = Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
    EXPECT_EQ(r.hr, S_OK) << "member " << id << ": " << r.error;
    return r.value;
}

inline CComPtr<IDispatch> Obj(IDispatch* object, DISPID id, std::initializer_list<Var> args = {})
{
    // This value drops its reference on return, so the smart pointer must hold one of its own.
    Var v = Get(object, id, args);
    CComPtr<IDispatch> p(v.Object());
    EXPECT_TRUE(p) << "member " << id << " gave no object";
    return p;
}

inline void Put(IDispatch* object, DISPID id, const Var& value)
{
    Result r = Invoke(object, id, DISPATCH_PROPERTYPUT, {value});
    EXPECT_EQ(r.hr, S_OK) << "member " << id << ": " << r.error;
}

inline std::string Utf8(const std::u16string& s)
{
    return com::Utf16ToUtf8(s);
}
} // namespace quarnet::word::test
