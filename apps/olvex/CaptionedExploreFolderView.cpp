/*
 * Builds the pane as a frame window with the folder view as its child, and joins the stored folder
 * and filter texts into one caption.
 */
#include "olvex/CaptionedExploreFolderView.h"

namespace quarnet
{
CCaptionedExploreFolderView::CCaptionedExploreFolderView(IOvBrowser* browser, const CString& name)
    : m_view(browser, name)
{
}

BOOL CCaptionedExploreFolderView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CCaptionedChildWnd::Create(style, rect, parent, id) ||
        !m_view.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 100, 100), this, 1))
        return FALSE;
    m_view.SetWindowText(m_view.GetName());
    SetClient(&m_view);
    RecomposeCaption();
    return TRUE;
}

// The caption setters only store their text, so a caller must run this for a change to show.
void CCaptionedExploreFolderView::RecomposeCaption()
{
    CString caption = m_folderCaption;
    if (!m_filterCaption.IsEmpty())
        caption += " (" + m_filterCaption + ")";
    SetCaption(caption);
}
} // namespace quarnet
