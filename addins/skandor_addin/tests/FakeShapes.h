/*
 * Answers automation calls from a table that maps dispatch ids to functions, so a test can build
 * an object tree without a real server behind it. Make builds an object from the table, and the
 * static helpers build the functions: a number, a text, another object, a counter around another
 * answer. Collection combines them into an indexed list. A call arrives at Invoke, which looks the
 * id up and lets the function found fill the result. Objects are reference counted and delete
 * themselves on the last Release, which also drops what their answers captured.
 */
#pragma once
// A small scripted automation object for the shapes the word processor stand-in cannot make by
// automation (grouped drawings): each dispatch id answers through a function.

#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "com/Variant.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnet::test
{
// The table is fixed when the object is made. Answers that change over time need state captured in
// their function.
class ScriptedDispatch : public IDispatch
{
public:
    using Answer = std::function<HRESULT(DISPPARAMS*, VARIANT*)>;

    // A new object starts with one reference. Attach takes that one over without adding another,
    // so the last CComPtr to let go deletes the object.
    static CComPtr<IDispatch> Make(std::map<DISPID, Answer> answers)
    {
        CComPtr<IDispatch> made;
        made.Attach(new ScriptedDispatch(std::move(answers)));
        return made;
    }
    // An answer handing out the object (a new reference).
    static Answer Object(IDispatch* object)
    {
        // The smart pointer is captured by value, so the object handed out stays alive as long as
        // a copy of the answer exists.
        CComPtr<IDispatch> kept(object);
        return [kept](DISPPARAMS*, VARIANT* result)
        {
            if (result)
            {
                result->vt = VT_DISPATCH;
                result->pdispVal = kept;
                // This reference belongs to the caller, whose VariantClear releases it. Without it
                // that release would take away the one held by the answer.
                kept->AddRef();
            }
            return S_OK;
        };
    }
    static Answer Long(long value)
    {
        return [value](DISPPARAMS*, VARIANT* result)
        {
            if (result)
            {
                result->vt = VT_I4;
                result->lVal = value;
            }
            return S_OK;
        };
    }
    static Answer Text(const char16_t* text)
    {
        std::u16string kept(text);
        return [kept](DISPPARAMS*, VARIANT* result)
        {
            if (result)
            {
                result->vt = VT_BSTR;
                // A fresh string is allocated per call, because the caller frees it with the
                // variant.
                result->bstrVal = SysAllocString(kept.c_str());
            }
            return S_OK;
        };
    }
    // Counts how often it is asked, then answers as the other answer.
    static Answer Counting(int& count, Answer answer)
    {
        // The counter is captured by reference, so the caller's variable must outlive the objects
        // that hold this answer.
        return [&count, answer](DISPPARAMS* params, VARIANT* result)
        {
            ++count;
            return answer(params, result);
        };
    }
    // A collection indexed from 1 (Count and Item answer by the given ids).
    static CComPtr<IDispatch> Collection(DISPID countId, DISPID itemId, std::vector<CComPtr<IDispatch>> items)
    {
        // A std::function copies its captures. The shared pointer lets the copies use one vector
        // instead of duplicating the items.
        auto shared = std::make_shared<std::vector<CComPtr<IDispatch>>>(std::move(items));
        return Make({{countId, Long(long(shared->size()))},
                     {itemId, [shared](DISPPARAMS* params, VARIANT* result)
                      {
                          // Arguments lie in rgvarg in reverse order, so the last element is the
                          // first argument. An index of another type than VT_I4 is refused, not
                          // converted.
                          if (params == nullptr || params->cArgs < 1 || params->rgvarg[params->cArgs - 1].vt != VT_I4)
                              return DISP_E_BADINDEX;
                          const long index = params->rgvarg[params->cArgs - 1].lVal;
                          // With three items, 1 to 3 are accepted and 3 reads element 2. 0 and 4
                          // give DISP_E_BADINDEX.
                          if (index < 1 || index > long(shared->size()))
                              return DISP_E_BADINDEX;
                          return Object((*shared)[size_t(index - 1)])(params, result);
                      }}});
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // The call flags are ignored: reading a property and calling a method with the same id get the
    // same answer. The function's HRESULT goes back unchanged.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        const auto it = m_answers.find(id);
        return it == m_answers.end() ? DISP_E_MEMBERNOTFOUND : it->second(params, result);
    }

private:
    explicit ScriptedDispatch(std::map<DISPID, Answer> answers) : m_answers(std::move(answers)) {}
    virtual ~ScriptedDispatch() = default;
    std::map<DISPID, Answer> m_answers;
    // Starts at 1 for the reference that Make attaches.
    std::atomic<ULONG> m_refs{1};
};
} // namespace quarnet::test
