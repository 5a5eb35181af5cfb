#include "korvalis/document/AnaTool.h"

#include "afx/Messages.h"
#include "korvalis/document/ThermoView.h"

namespace quarnet
{
AnaTool::AnaTool() = default;

AnaTool::~AnaTool()
{
    // The handle is the view's: it must never be destroyed through the tool.
    m_hWnd = nullptr;
}

void AnaTool::SetView(ThermoView* view)
{
    // The handle is only borrowed, never registered for this object, so the window's own object
    // (the view) keeps receiving the window's messages and its destruction.
    m_view = view;
    m_document = view ? view->GetThermoDocument() : nullptr;
    m_hWnd = view ? view->GetSafeHwnd() : nullptr;
}

void AnaTool::OnActivate(bool active)
{
    if (!active)
        return;
    // Re-setting the cursor where it is makes the view ask the new tool for its cursor.
    POINT point{};
    if (::GetCursorPos(&point))
        ::SetCursorPos(point.x, point.y);
}

void AnaTool::UpdateToolButton(CCmdUI* item, bool current)
{
    if (!item)
        return;
    item->Enable(TRUE);
    item->SetCheck(current ? 1 : 0);
}

BOOL AnaTool::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    m_handled = 0;
    if (!m_hWnd)
        return FALSE;
    LRESULT dummy = 0;
    if (!pResult)
        pResult = &dummy;
    switch (message)
    {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        // Owner-drawn children of the view are the view's business; handing them back to the
        // children here would draw them twice.
        return FALSE;
    case WM_COMMAND:
        if (lParam)
        {
            // A control's notification goes to the tool's command map only: reflecting it to the
            // control is left to the view.
            OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
            return IsHandled() ? TRUE : FALSE;
        }
        break;
    case WM_NOTIFY:
        if (auto* header = reinterpret_cast<NMHDR*>(lParam))
        {
            AFX_NOTIFY notify{pResult, header};
            OnCmdMsg(static_cast<UINT>(header->idFrom), MAKELONG(header->code, WM_NOTIFY), &notify, nullptr);
        }
        return IsHandled() ? TRUE : FALSE;
    default:
        break;
    }
    CWnd::OnWndMsg(message, wParam, lParam, pResult);
    return IsHandled() ? TRUE : FALSE;
}

BOOL AnaTool::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    m_handled = 0;
    if (!m_hWnd)
        return FALSE;
    CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return IsHandled() ? TRUE : FALSE;
}
} // namespace quarnet
