/*
 * Turns the Click event of an Office command bar button into a call of a registered function. A
 * sink connects itself to its button while being constructed and disconnects while being
 * destroyed; in between, Invoke passes the stored group and command to the handler object, which
 * looks the group up in its map. The handler is held as a plain pointer, so it must outlive the
 * sinks.
 */
#include "ButtonEventSink.h"

#include "com/ComError.h"
#include "com/ConnectionPoint.h"
#include "word/CommandBars.h"

namespace quarnet
{
void CButtonEventHandler::RegisterGroup(const CString& group, GroupHandler handler)
{
    m_groups[group] = std::move(handler);
}

void CButtonEventHandler::OnButtonClicked(const CString& group, const CString& command)
{
    const auto found = m_groups.find(group);
    // An entry may hold an empty function, and calling one would throw std::bad_function_call.
    if (found != m_groups.end() && found->second)
        found->second(command);
}

void SplitButtonTag(const CString& tag, CString& group, CString& command)
{
    // Only the first colon splits, so "a:b:c" gives group "a" and command "b:c".
    const int colon = tag.Find(':');
    if (colon < 0)
    {
        group = tag;
        command.Empty();
        return;
    }
    group = tag.Left(colon);
    command = tag.Mid(colon + 1);
}

CString JoinButtonTag(const CString& group, const CString& command)
{
    return command.IsEmpty() ? group : group + ":" + command;
}

CButtonEventSink::CButtonEventSink(IButtonEventHandler* handler, const CString& group, const CString& command,
                                   IDispatch* button)
    : m_handler(handler), m_group(group), m_command(command), m_button(button)
{
    if (!m_button)
        _com_issue_error(E_POINTER);
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = m_button->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr) || !container)
        _com_issue_error(FAILED(hr) ? hr : E_POINTER);
    hr = container->FindConnectionPoint(IID_CommandBarButtonEvents, &m_point);
    if (FAILED(hr) || !m_point)
        _com_issue_error(FAILED(hr) ? hr : E_POINTER);
    // The last step that can fail: once the constructor finishes, m_point is set and m_cookie is
    // valid for the destructor.
    hr = m_point->Advise(static_cast<IDispatch*>(this), &m_cookie);
    if (FAILED(hr))
    {
        m_point.Release();
        _com_issue_error(hr);
    }
}

CButtonEventSink::~CButtonEventSink()
{
    // The point it was advised to, even when the button was deleted from the bar since.
    if (m_point)
        m_point->Unadvise(m_cookie);
}

STDMETHODIMP CButtonEventSink::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_CommandBarButtonEvents))
    {
        *ppvObject = static_cast<IDispatch*>(this);
        // No AddRef, since the count is fixed at 1: the pointer is good only while the owner keeps
        // the sink alive.
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CButtonEventSink::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CButtonEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CButtonEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CButtonEventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    constexpr DISPID kClick = 1;
    if (dispIdMember == kClick && m_handler)
        m_handler->OnButtonClicked(m_group, m_command);
    return S_OK;
}
} // namespace quarnet
