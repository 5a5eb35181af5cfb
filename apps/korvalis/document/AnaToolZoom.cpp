/*
 * Turns a press, drag and release of the left button into a zoom in, and a right release into a
 * zoom out. The left press fixes the target level in m_targetZoom and opens a selection rectangle;
 * moves reposition it, and the release takes the target, closes the rectangle and zooms. A zero
 * target means no zoom in is under way, and CancelTracking returns to that state.
 */
#include "korvalis/document/AnaToolZoom.h"

#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/ViewTransform.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(AnaToolZoom, AnaToolSelect)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_SETCURSOR()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CRect AnaToolZoom::GetPreviewRect(CPoint clientPoint) const
{
    if (!m_view || !m_document || m_targetZoom <= 0)
        return CRect();
    const int current = m_document->GetDisplay().GetZoomPercent();
    CRect client;
    m_view->GetClientRect(&client);
    // At zoom 100 with target 200, an 800 x 600 window gives scale 0.5 and a 400 x 300 rectangle;
    // adding 0.5 rounds to the nearest pixel.
    const double scale = static_cast<double>(current) / m_targetZoom;
    const int width = static_cast<int>(client.Width() * scale + 0.5);
    const int height = static_cast<int>(client.Height() * scale + 0.5);
    const CPoint centre = ClientToViewPoint(clientPoint);
    CRect rect(centre.x - width / 2, centre.y - height / 2, 0, 0);
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    const CSize total = m_view->GetTotalSize();
    if (width > total.cx || height > total.cy)
        return CRect();
    // Shifted inside the view: back from the right and bottom edges, then off the left and top ones.
    if (rect.right > total.cx)
        rect.OffsetRect(total.cx - rect.right, 0);
    // A rectangle from 250 to 550 in a view 480 high moves up by 70, to 180 to 480.
    if (rect.bottom > total.cy)
        rect.OffsetRect(0, total.cy - rect.bottom);
    if (rect.left < 0)
        rect.OffsetRect(-rect.left, 0);
    if (rect.top < 0)
        rect.OffsetRect(0, -rect.top);
    return rect;
}

void AnaToolZoom::OnLButtonDown(UINT flags, CPoint point)
{
    Press(e_Left, flags, point);
    // Set before GetPreviewRect, which reads it; at 0 the preview is empty.
    m_targetZoom = m_document ? m_document->GetDisplay().GetNextZoomLevel() : 0;
    BeginViewSelection(GetPreviewRect(point), 0);
}

void AnaToolZoom::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Windows sends the double-click message in place of the second press, so it is treated as a
    // press and fast clicks keep zooming.
    OnLButtonDown(flags, point);
}

void AnaToolZoom::OnMouseMove(UINT flags, CPoint point)
{
    if (Track(e_Left).pressed)
    {
        // Without a larger zoom the drag does nothing: the selection tool's move would drag the
        // object or handle under the press, unrecorded.
        if (m_targetZoom)
            ChangeViewSelection(GetPreviewRect(point));
        return;
    }
    AnaToolSelect::OnMouseMove(flags, point);
}

void AnaToolZoom::OnLButtonUp(UINT, CPoint point)
{
    ReleaseButton(e_Left);
    if (!m_targetZoom)
        return;
    // Copied and cleared first, so the gesture is already over when the calls below run.
    const int target = m_targetZoom;
    m_targetZoom = 0;
    EndViewSelection();
    ZoomAroundPoint(target, point);
}

void AnaToolZoom::OnRButtonDown(UINT flags, CPoint point)
{
    Press(e_Right, flags, point);
}

void AnaToolZoom::OnRButtonDblClk(UINT flags, CPoint point)
{
    OnRButtonDown(flags, point);
}

void AnaToolZoom::OnRButtonUp(UINT, CPoint point)
{
    ReleaseButton(e_Right);
    if (!m_document)
        return;
    // Zero means there is no smaller level, and the zoom stays as it is.
    if (const int smaller = m_document->GetDisplay().GetPreviousZoomLevel())
        ZoomAroundPoint(smaller, point);
}

void AnaToolZoom::CancelTracking()
{
    EndViewSelection();
    m_targetZoom = 0;
    AnaToolSelect::CancelTracking();
}

BOOL AnaToolZoom::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (hitTest != HTCLIENT)
        return FALSE;
    ::SetCursor(LoadToolCursor(kCursorZoom));
    SetHandled();
    return TRUE;
}

void AnaToolZoom::OnContextMenu(CWnd*, CPoint)
{
    // No menu: the right button zooms out.
    SetHandled();
}
} // namespace quarnet
