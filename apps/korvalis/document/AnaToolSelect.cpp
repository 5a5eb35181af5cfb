#include "korvalis/document/AnaToolSelect.h"

#include "afx/Messages.h"
#include "korvalis/document/SelectionCommands.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(AnaToolSelect, AnaTool)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_HELP, AnaToolSelect::OnHelp)
END_MESSAGE_MAP()

AnaToolSelect::AnaToolSelect() : m_context(std::make_unique<SelectionCommandContext>()) {}

AnaToolSelect::~AnaToolSelect() = default;

void AnaToolSelect::SetView(ThermoView* view)
{
    AnaTool::SetView(view);
    m_context->document = m_document;
    m_context->view = m_view;
}

BOOL AnaToolSelect::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return AnaTool::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void AnaToolSelect::CancelTracking() {}
bool AnaToolSelect::MoveSelectionByKey(UINT)
{
    return false;
}
bool AnaToolSelect::IsIdle() const
{
    return false;
}
bool AnaToolSelect::GetToolTipText(CPoint, CString&)
{
    return false;
}
void AnaToolSelect::OnLButtonUp(UINT, CPoint) {}
void AnaToolSelect::OnRButtonUp(UINT, CPoint) {}
void AnaToolSelect::OnMButtonUp(UINT, CPoint) {}
void AnaToolSelect::OnMouseMove(UINT, CPoint) {}

bool AnaToolSelect::IsAnyButtonPressed() const
{
    return m_tracks[0].pressed || m_tracks[1].pressed || m_tracks[2].pressed;
}

void AnaToolSelect::Press(int, UINT, CPoint) {}
void AnaToolSelect::SelectOnPress(int) {}
void AnaToolSelect::ReleaseButton(int) {}
void AnaToolSelect::HideToolTip() {}
CPoint AnaToolSelect::ClientToViewPoint(CPoint p) const
{
    return p;
}
CPoint AnaToolSelect::ViewToClientPoint(CPoint p) const
{
    return p;
}
void AnaToolSelect::BeginViewSelection(const CRect&, int) {}
void AnaToolSelect::ChangeViewSelection(const CRect&) {}
void AnaToolSelect::EndViewSelection() {}
void AnaToolSelect::ZoomAroundPoint(int, CPoint) {}

void AnaToolSelect::OnLButtonDown(UINT, CPoint) {}
void AnaToolSelect::OnLButtonDblClk(UINT, CPoint) {}
void AnaToolSelect::OnRButtonDown(UINT, CPoint) {}
void AnaToolSelect::OnRButtonDblClk(UINT, CPoint) {}
void AnaToolSelect::OnMButtonDown(UINT, CPoint) {}
void AnaToolSelect::OnMouseLeave() {}
void AnaToolSelect::OnCaptureChanged(CWnd*) {}
BOOL AnaToolSelect::OnSetCursor(CWnd*, UINT, UINT)
{
    return FALSE;
}
void AnaToolSelect::OnTimer(UINT_PTR) {}
void AnaToolSelect::OnKeyDown(UINT, UINT, UINT) {}
void AnaToolSelect::OnKeyUp(UINT, UINT, UINT) {}
BOOL AnaToolSelect::OnMouseWheel(UINT, short, CPoint)
{
    return TRUE;
}
void AnaToolSelect::OnContextMenu(CWnd*, CPoint) {}
LRESULT AnaToolSelect::OnHelp(WPARAM, LPARAM)
{
    SetHandled();
    return TRUE;
}
} // namespace quarnet
