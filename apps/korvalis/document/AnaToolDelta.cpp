/*
 * Connects two analysis objects by a line dragged between them. The press notes the object under
 * the pointer as the source and starts a view selection from its centre, moves stretch that
 * selection, and the release looks for a target and links the two. Both ends are then announced to
 * the document's subscribers. The press data kept by the selection tool carries the source from
 * one handler to the next, so it is released last.
 */
#include "korvalis/document/AnaToolDelta.h"

#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(AnaToolDelta, AnaToolSelect)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void AnaToolDelta::OnLButtonDown(UINT flags, CPoint point)
{
    Press(e_Left, flags, point);
    m_start = ClientToViewPoint(point);
    // Over an object the line starts at the object's centre rather than at the click; over empty
    // ground it starts at the click, and the release then links nothing.
    if (AnaObject* object = Track(e_Left).object; object && m_document)
        m_document->ImageToViewPoint(m_start, object->GetCenter());
    m_current = m_start;
    BeginViewSelection(LineRect(), 1);
}

void AnaToolDelta::OnMouseMove(UINT flags, CPoint point)
{
    if (Track(e_Left).pressed)
    {
        m_current = ClientToViewPoint(point);
        ChangeViewSelection(LineRect());
        return;
    }
    AnaToolSelect::OnMouseMove(flags, point);
}

void AnaToolDelta::OnLButtonUp(UINT, CPoint point)
{
    if (!Track(e_Left).pressed)
        return;
    EndViewSelection();
    AnaObject* source = Track(e_Left).object;
    if (source && !IsCancelled() && m_document && m_document->GetAnalysisObjects())
    {
        AnaObject* target = m_document->GetAnalysisObjects()->HitTestObjects(ClientToViewPoint(point));
        // Two different objects, not yet connected either way, that accept the connection.
        if (target && target != source && !AreLinked(source, target) && source->Link(target, true))
        {
            m_document->SendAppMessage(AppMsg::ObjectsConnected, 0, source);
            m_document->SendAppMessage(AppMsg::ObjectsConnected, 1, target);
            m_document->SetModifiedFlag(TRUE);
        }
    }
    if (source)
        ThermoView::RedrawObject(m_view, source, true);
    ReleaseButton(e_Left);
}

void AnaToolDelta::OnCaptureChanged(CWnd* window)
{
    // Losing the capture ends the drag without a release, so the line is taken down here too.
    EndViewSelection();
    AnaToolSelect::OnCaptureChanged(window);
}

void AnaToolDelta::OnRButtonDown(UINT flags, CPoint point)
{
    Press(e_Right, flags, point);
}

void AnaToolDelta::OnRButtonDblClk(UINT flags, CPoint point)
{
    // Windows sends a double click in place of the second press, so it counts as one.
    OnRButtonDown(flags, point);
}

BOOL AnaToolDelta::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (hitTest != HTCLIENT)
        return FALSE;
    ::SetCursor(LoadToolCursor(kCursorConnect));
    // Without this the view would run its own cursor handling after the tool's.
    SetHandled();
    return TRUE;
}

void AnaToolDelta::OnContextMenu(CWnd*, CPoint)
{
    // No menu: the right button gives way to the selection tool.
    SetHandled();
    if (auto* frame = m_view ? dynamic_cast<ThermoFrame*>(m_view->GetParentFrame()) : nullptr)
        frame->SelectTool(AnaToolSelect::kKind);
}
} // namespace quarnet
