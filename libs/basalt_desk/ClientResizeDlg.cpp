/*
 * Keeps dialog controls in step with the client area. SetResizeData records the client size and
 * each control's rectangle; Resize applies the difference from that recorded size to the recorded
 * rectangles. CClientResizeDlg passes its WM_SIZE on, which has no effect until entries have been
 * given.
 */
#include "basalt_desk/ClientResizeDlg.h"

#include "afx/Wnd.h"

#include <algorithm>

namespace quarnet
{
void CClientResize::SetResizeData(CWnd* parent, const ResizeData* data, int count)
{
    m_parent = parent;
    m_entries.clear();
    m_client = SIZE{0, 0};
    if (!parent || !parent->m_hWnd)
        return;
    RECT client{};
    parent->GetClientRect(&client);
    m_client = SIZE{client.right - client.left, client.bottom - client.top};
    for (int i = 0; data && i < count; ++i)
    {
        CWnd* control = parent->GetDlgItem(static_cast<int>(data[i].id));
        if (!control || !control->m_hWnd)
            continue;
        RECT rect{};
        control->GetWindowRect(&rect);
        // Window rectangles are in screen coordinates, while MoveWindow takes a child's place in
        // parent client coordinates.
        parent->ScreenToClient(&rect);
        m_entries.push_back(Entry{data[i].id, data[i].flags, rect});
    }
}

void CClientResize::Resize(int cx, int cy)
{
    if (!m_parent || !m_parent->m_hWnd)
        return;
    // For a client width recorded as 200 and now 260, dx is 60: a control from 10 to 50 goes to 70
    // to 110 with moveX and spans 10 to 110 with stretchX. If both flags are set, moveX wins.
    const int dx = cx - m_client.cx;
    const int dy = cy - m_client.cy;
    for (const Entry& entry : m_entries)
    {
        // Looked up anew by id each time, so a control destroyed since is skipped.
        CWnd* control = m_parent->GetDlgItem(static_cast<int>(entry.id));
        if (!control || !control->m_hWnd)
            continue;
        RECT rect = entry.rect;
        if (entry.flags & moveX)
        {
            rect.left += dx;
            rect.right += dx;
        }
        else if (entry.flags & stretchX)
            rect.right = std::max(rect.left, rect.right + dx);
        if (entry.flags & moveY)
        {
            rect.top += dy;
            rect.bottom += dy;
        }
        else if (entry.flags & stretchY)
            rect.bottom = std::max(rect.top, rect.bottom + dy);
        control->MoveWindow(&rect, TRUE);
    }
}

BEGIN_MESSAGE_MAP(CClientResizeDlg, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

void CClientResizeDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // A minimized window reports a size of zero, which would squash the stretched controls.
    if (type != SIZE_MINIMIZED)
        m_resize.Resize(cx, cy);
}
} // namespace quarnet
