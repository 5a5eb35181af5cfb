#pragma once
// The sink of the word processor's application events: advised to the application once per
// connection, it hands five of the events to its handlers (in the order of their identities).
// It is no counted object: its owner keeps it, and AddRef and Release answer 1.

#include "WordAppEventHandler.h"

#include <set>

namespace quarnet
{
class CWordAppEventManager : public IDispatch
{
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    CWordAppEventManager() = default;
    // Unadvises when still advised.
    virtual ~CWordAppEventManager();
    CWordAppEventManager(const CWordAppEventManager&) = delete;
    CWordAppEventManager& operator=(const CWordAppEventManager&) = delete;

    // A handler already there is not added again; no reference is taken.
    void AddHandler(IWordAppEventHandler* handler);
    void ClearHandlers();
    size_t GetHandlerCount() const { return m_handlers.size(); }

    // E_INVALIDARG without an application; raises E_FAIL as a COM error when already advised;
    // otherwise the first failing result of finding the application's event connection point
    // and advising it.
    HRESULT Advise(IDispatch* application);
    // Failures of the application are ignored; afterwards the sink is not advised.
    void Unadvise();
    DWORD GetCookie() const { return m_cookie; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IDispatch: the events only, by dispatch id.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    std::set<IWordAppEventHandler*> m_handlers;
    IDispatch* m_application = nullptr;
    DWORD m_cookie = kNotAdvised;
};
} // namespace quarnet
