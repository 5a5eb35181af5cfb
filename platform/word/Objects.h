#pragma once
// The machinery of the automation objects: a base IDispatch answering by dispatch id, the
// reading of call arguments and the writing of results.

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "word/Model.h"

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>

namespace quarnet::word
{
// Answered by every object of this layer through QueryInterface, with its DispObject.
extern const IID IID_IQuarnetWordObject;

// The arguments of one call: positional ones in call order, missing ones (absent or passed as
// "missing", VT_ERROR with DISP_E_PARAMNOTFOUND) reported as such.
class Args
{
public:
    explicit Args(DISPPARAMS* params) : params_(params) {}
    UINT Count() const { return params_ ? params_->cArgs - params_->cNamedArgs : 0; }
    const VARIANT* At(UINT index) const;
    bool Has(UINT index) const { return At(index) != nullptr; }
    // The value of a property put.
    const VARIANT* PutValue() const;

    // Conversions; they throw ArgError when the value cannot be converted.
    static long ToLong(const VARIANT* v);
    static double ToDouble(const VARIANT* v);
    static std::u16string ToText(const VARIANT* v);
    static bool ToBool(const VARIANT* v);
    long Long(UINT index, long fallback) const { return Has(index) ? ToLong(At(index)) : fallback; }
    std::u16string Text(UINT index, std::u16string fallback = {}) const
    {
        return Has(index) ? ToText(At(index)) : fallback;
    }
    IDispatch* Dispatch(UINT index) const;

private:
    DISPPARAMS* params_;
};

// A failed call: its result code and the text the caller's error shows.
struct CallError
{
    HRESULT hr;
    std::string text;
};

class DispObject : public IDispatch
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override
    {
        for (UINT i = 0; ids && i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        UINT* argErr) override;

    // Whether the object still stands for something (false once its document is closed or what
    // it stands for was deleted).
    virtual bool IsValid() const { return true; }

protected:
    virtual ~DispObject() = default;
    // Answers one call; throws CallError for a failure with a text.
    virtual HRESULT Call(DISPID id, WORD flags, const Args& args, VARIANT* result) = 0;
    // Further interfaces an object answers.
    virtual void* Extra(REFIID) { return nullptr; }

    static bool IsGet(WORD flags) { return (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0; }
    static bool IsPut(WORD flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

private:
    std::atomic<ULONG> refs_{1};
};

// "Sections.Item": the object a class stands for and the member of the dispatch id, as the word
// processor names them ("Sections member 57" for a member without a name here).
std::string MemberText(const std::type_info& type, DISPID id);

[[noreturn]] inline void Fail(const std::string& text, HRESULT hr = E_FAIL)
{
    throw CallError{hr, text};
}

HRESULT RetLong(VARIANT* result, long value);
HRESULT RetBool(VARIANT* result, bool value);
HRESULT RetDouble(VARIANT* result, double value);
HRESULT RetFloat(VARIANT* result, float value);
HRESULT RetText(VARIANT* result, std::u16string_view text);
// Bytes as an array of bytes (VT_ARRAY | VT_UI1).
HRESULT RetBytes(VARIANT* result, const std::string& bytes);
// Hands the object over to the result (released when there is no result).
HRESULT RetObject(VARIANT* result, IDispatch* object);
} // namespace quarnet::word
