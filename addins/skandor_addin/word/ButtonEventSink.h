#pragma once
// The command bar's click routing: each button of the bar has a sink connected to its Click
// event; the sink hands the two parts of the button's tag ("group:command") to the bar's handler,
// which calls the handler registered for the group.

#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <functional>
#include <map>

namespace quarnet
{
class IButtonEventHandler
{
public:
    virtual ~IButtonEventHandler() = default;
    virtual void OnButtonClicked(const CString& group, const CString& command) = 0;
};

// Group handlers by group name (case-sensitive); an unknown group does nothing.
class CButtonEventHandler : public IButtonEventHandler
{
public:
    using GroupHandler = std::function<void(const CString& command)>;

    // Enters the handler for the group, replacing one entered before.
    void RegisterGroup(const CString& group, GroupHandler handler);
    void OnButtonClicked(const CString& group, const CString& command) override;

private:
    std::map<CString, GroupHandler> m_groups;
};

// A tag's group is the text before its first colon, its command the text after it; a tag
// without a colon is all group.
void SplitButtonTag(const CString& tag, CString& group, CString& command);
// The reverse: group, colon and command, or the group alone for an empty command.
CString JoinButtonTag(const CString& group, const CString& command);

// The Click sink of one button. Not reference-counted: its owner deletes it, which disconnects it.
class CButtonEventSink : public IDispatch
{
public:
    // Connects to the button's _CommandBarButtonEvents; any failure raises a COM error.
    CButtonEventSink(IButtonEventHandler* handler, const CString& group, const CString& command, IDispatch* button);
    virtual ~CButtonEventSink();
    CButtonEventSink(const CButtonEventSink&) = delete;
    CButtonEventSink& operator=(const CButtonEventSink&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    // Click (dispatch id 1) reaches the handler; the default action is left as it is. S_OK for
    // every id.
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    const CString& GetGroup() const { return m_group; }
    const CString& GetCommand() const { return m_command; }

private:
    IButtonEventHandler* m_handler;
    CString m_group, m_command;
    CComPtr<IDispatch> m_button;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};
} // namespace quarnet
