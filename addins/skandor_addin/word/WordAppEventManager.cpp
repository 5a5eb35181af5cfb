/*
 * Receives the word processor's application events over a COM connection point and passes them on
 * to registered handlers. Advise connects this object to the application's event source; each
 * event then arrives at Invoke, which sorts the arguments into slots by parameter position and
 * calls the matching handler method. Handlers are plain pointers, so the owner must clear them or
 * unadvise before they are destroyed. Advise keeps a counted reference to the application because
 * Unadvise needs the same object, together with the cookie, to end the connection.
 */
#include "WordAppEventManager.h"

#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "word/Office.h"

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
// The events the sink dispatches and how many parameters each has.
struct SinkEntry
{
    DISPID id;
    UINT params;
};
constexpr SinkEntry kSinkMap[] = {{word::events::DocumentChange, 0},
                                  {word::events::DocumentBeforeClose, 2},
                                  {word::events::DocumentBeforeSave, 3},
                                  {word::events::WindowBeforeRightClick, 2},
                                  {word::events::WindowBeforeDoubleClick, 2}};
// Sizes Invoke's slot array and bounds the positions of named arguments. An entry in kSinkMap with
// more parameters than this would make Invoke answer E_FAIL.
constexpr UINT kMaxParams = 8;

// Accepts an object passed by value or by reference and answers null for anything else. The
// pointer is borrowed from the argument without an AddRef, so it must not be kept beyond the
// event.
IDispatch* DispatchOf(const VARIANT* v)
{
    if (v == nullptr)
        return nullptr;
    if (v->vt == VT_DISPATCH)
        return v->pdispVal;
    if (v->vt == (VT_DISPATCH | VT_BYREF) && v->ppdispVal)
        return *v->ppdispVal;
    return nullptr;
}

// The flag a by-reference boolean argument points to; null for anything else.
VARIANT_BOOL* FlagOf(const VARIANT* v)
{
    if (v == nullptr)
        return nullptr;
    if (v->vt == (VT_BOOL | VT_BYREF))
        return v->pboolVal;
    // Here the argument refers to a variant that itself holds the boolean. Returning the address
    // of the inner value lets a handler's change still reach the caller.
    if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal && v->pvarVal->vt == VT_BOOL)
        return &v->pvarVal->boolVal;
    return nullptr;
}
} // namespace

CWordAppEventManager::~CWordAppEventManager()
{
    Unadvise();
}

void CWordAppEventManager::AddHandler(IWordAppEventHandler* handler)
{
    // Null is dropped here because Invoke calls the handlers without checking them.
    if (handler)
        m_handlers.insert(handler);
}

void CWordAppEventManager::ClearHandlers()
{
    m_handlers.clear();
}

HRESULT CWordAppEventManager::Advise(IDispatch* application)
{
    // A second connection would overwrite the cookie, and the first could then no longer be ended.
    if (m_cookie != kNotAdvised)
        _com_issue_error(E_FAIL);
    if (application == nullptr)
        return E_INVALIDARG;
    // The new reference is taken before the old one is released: after a failed attempt both may
    // be the same object, and releasing first could destroy it.
    application->AddRef();
    if (m_application)
        m_application->Release();
    // Stays set even if a step below fails. The cookie is then still kNotAdvised, so Unadvise
    // skips the connection point and only releases the application.
    m_application = application;

    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = application->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    CComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(IID_ApplicationEvents4, &point);
    if (FAILED(hr))
        return hr;
    DWORD cookie = kNotAdvised;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr))
        return hr;
    m_cookie = cookie;
    return S_OK;
}

void CWordAppEventManager::Unadvise()
{
    // A second call ends here, because the first one leaves m_application null.
    if (m_application == nullptr)
        return;
    CComPtr<IConnectionPointContainer> container;
    if (m_cookie != kNotAdvised &&
        SUCCEEDED(m_application->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
    {
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(IID_ApplicationEvents4, &point)))
            point->Unadvise(m_cookie);
    }
    // Reset even when the connection point could not be reached, so that Advise can be called
    // again.
    m_cookie = kNotAdvised;
    m_application->Release();
    m_application = nullptr;
}

STDMETHODIMP CWordAppEventManager::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // The event interface is a dispatch interface, so the IDispatch pointer serves for it as well.
    // No AddRef is needed, as this object does not count references.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_ApplicationEvents4))
    {
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP CWordAppEventManager::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWordAppEventManager::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWordAppEventManager::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWordAppEventManager::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*,
                                          EXCEPINFO*, UINT*)
{
    const SinkEntry* entry = nullptr;
    for (const SinkEntry& e : kSinkMap)
        if (e.id == dispIdMember)
            entry = &e;
    // The event source also sends events that kSinkMap doesn't list; they are answered as success
    // and ignored.
    if (entry == nullptr)
        return S_OK;
    if (entry->params > kMaxParams)
        return E_FAIL;

    // The arguments by position: named ones where their names put them, the positional ones in
    // reverse order of the array (the last element is the first parameter).
    const VARIANT* slots[kMaxParams] = {};
    if (pDispParams)
    {
        const UINT count = pDispParams->cArgs;
        const UINT named = std::min(pDispParams->cNamedArgs, count);
        if (count > 0 && pDispParams->rgvarg == nullptr)
            return E_INVALIDARG;
        for (UINT i = 0; i < named; ++i)
        {
            if (pDispParams->rgdispidNamedArgs == nullptr)
                return E_INVALIDARG;
            const DISPID position = pDispParams->rgdispidNamedArgs[i];
            if (position < 0 || position >= DISPID(kMaxParams))
                return E_FAIL;
            // Positions beyond the event's own parameters are left out, not treated as an error.
            if (UINT(position) < entry->params)
                slots[position] = &pDispParams->rgvarg[i];
        }
        for (UINT i = named; i < count; ++i)
        {
            // With three positional arguments, element 0 goes to position 3 - 1 - 0 = 2 and
            // element 2 to position 0. A slot already filled by a named argument is kept.
            const UINT position = count - 1 - i;
            if (position < entry->params && slots[position] == nullptr)
                slots[position] = &pDispParams->rgvarg[i];
        }
    }

    // Handlers are called in the set's order; a handler may change a cancel flag for the ones
    // after it and for the word processor.
    const std::vector<IWordAppEventHandler*> handlers(m_handlers.begin(), m_handlers.end());
    // The loops run over the copy made above, so a handler may add or clear handlers during the
    // event without invalidating them. The change takes effect with the next event.
    switch (dispIdMember)
    {
    case word::events::DocumentChange:
        for (IWordAppEventHandler* h : handlers)
            h->OnDocumentChange();
        break;
    case word::events::DocumentBeforeClose:
        if (IDispatch* document = DispatchOf(slots[0]))
            for (IWordAppEventHandler* h : handlers)
                h->OnDocumentBeforeClose(document);
        break;
    case word::events::DocumentBeforeSave:
        if (IDispatch* document = DispatchOf(slots[0]))
        {
            // A missing flag counts as false, and so does any value other than VARIANT_TRUE.
            const VARIANT_BOOL* saveAsUi = FlagOf(slots[1]);
            for (IWordAppEventHandler* h : handlers)
                h->OnDocumentBeforeSave(document, saveAsUi && *saveAsUi == VARIANT_TRUE);
        }
        break;
    case word::events::WindowBeforeRightClick:
    case word::events::WindowBeforeDoubleClick:
    {
        IDispatch* selection = DispatchOf(slots[0]);
        VARIANT_BOOL* cancel = FlagOf(slots[1]);
        VARIANT_BOOL none = VARIANT_FALSE;
        // Without a usable cancel argument the handlers get the address of a local flag, so they
        // can write through the pointer without checking it.
        if (cancel == nullptr)
            cancel = &none;
        // An action that is already cancelled is not offered to the handlers. Once the loop has
        // begun, though, a flag set by one handler doesn't keep the later ones from being called.
        if (selection == nullptr || *cancel != VARIANT_FALSE)
            break;
        for (IWordAppEventHandler* h : handlers)
        {
            if (dispIdMember == word::events::WindowBeforeRightClick)
                h->OnWindowBeforeRightClick(selection, cancel);
            else
                h->OnWindowBeforeDoubleClick(selection, cancel);
        }
        break;
    }
    }
    return S_OK;
}
} // namespace quarnet
