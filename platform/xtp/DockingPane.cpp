/*
 * Holds one pane's title, options and attached window, and hands closing, selecting and relayout
 * to the manager, which in turn writes the closed, hidden and content-rectangle state back.
 */
#include "xtp/DockingPane.h"

#include "afx/Wnd.h"
#include "xtp/DockingPaneManager.h"

CXTPDockingPane::CXTPDockingPane(CXTPDockingPaneManager* manager, int id) : m_manager(manager), m_id(id) {}

void CXTPDockingPane::SetTitle(const CString& title)
{
    m_title = title;
    RedrawPane();
}

void CXTPDockingPane::SetOptions(DWORD options)
{
    m_options = options;
    RedrawPane();
}

void CXTPDockingPane::Attach(CWnd* window)
{
    if (window == m_child)
        return;
    if (m_child && m_child->GetSafeHwnd())
        m_child->ShowWindow(SW_HIDE);
    m_child = window;
    if (m_manager)
        m_manager->RecalcFrameLayout();
}

CWnd* CXTPDockingPane::Detach()
{
    CWnd* old = m_child;
    m_child = nullptr;
    if (old && old->GetSafeHwnd())
        old->ShowWindow(SW_HIDE);
    return old;
}

void CXTPDockingPane::Close()
{
    if (m_manager)
        m_manager->ClosePane(this);
}

void CXTPDockingPane::Select()
{
    if (m_manager)
        m_manager->ShowPane(this);
}

BOOL CXTPDockingPane::IsSelected() const
{
    // A layout gives the front pane its content rectangle and empties those behind it, so a
    // non-empty rectangle means on show.
    return !m_contentRect.IsRectEmpty();
}
