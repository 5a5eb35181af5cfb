#include "ovlogic_desk/OvToolManager.h"

#include "ovlogic_desk/OvAnalysisView.h"

namespace quarnet
{
COvTool::COvTool() = default;
COvTool::~COvTool() = default;
void COvTool::Cancel() { m_pending.reset(); m_target = nullptr; }
BOOL COvTool::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvTool::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvTool::OnLButtonUp(UINT, CPoint) { return FALSE; }
BOOL COvTool::OnLButtonDblClk(UINT, CPoint) { return FALSE; }
BOOL COvTool::OnRButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvTool::OnKeyDown(UINT, UINT, UINT) { return FALSE; }
BOOL COvTool::OnContextMenu(CWnd*, CPoint) { return FALSE; }
BOOL COvTool::OnCommand(UINT) { return FALSE; }
BOOL COvTool::OnUpdateCommand(UINT, CCmdUI*) { return FALSE; }
LPCTSTR COvTool::GetCursor(CPoint) const { return nullptr; }
bool COvTool::FindImagePoint(CPoint, CMeasurement*&, CPoint&) const { return false; }
void COvTool::Place(CMeasurement*, COvShapePtr) {}

COvToolSelect::COvToolSelect() = default;
BOOL COvToolSelect::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvToolSelect::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvToolSelect::OnLButtonUp(UINT, CPoint) { return FALSE; }
BOOL COvToolSelect::OnKeyDown(UINT, UINT, UINT) { return FALSE; }
void COvToolSelect::Cancel() { COvTool::Cancel(); }
COvToolConnect::COvToolConnect() = default;
BOOL COvToolConnect::OnLButtonDown(UINT, CPoint) { return FALSE; }
COvToolSpot::COvToolSpot() = default;
BOOL COvToolSpot::OnLButtonDown(UINT, CPoint) { return FALSE; }
COvToolLine::COvToolLine(int poly, int horizontal, int vertical) : m_poly(poly), m_horizontal(horizontal), m_vertical(vertical) {}
BOOL COvToolLine::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvToolLine::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvToolLine::OnLButtonUp(UINT, CPoint) { return FALSE; }
BOOL COvToolLine::OnLButtonDblClk(UINT, CPoint) { return FALSE; }
BOOL COvToolLine::OnKeyDown(UINT, UINT, UINT) { return FALSE; }
int COvToolLine::GetLineKind() const { return 0; }
COvToolAreaRect::COvToolAreaRect(int ellipse) : m_ellipse(ellipse) {}
BOOL COvToolAreaRect::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvToolAreaRect::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvToolAreaRect::OnLButtonUp(UINT, CPoint) { return FALSE; }
COvToolAreaPolygon::COvToolAreaPolygon() = default;
BOOL COvToolAreaPolygon::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvToolAreaPolygon::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvToolAreaPolygon::OnLButtonDblClk(UINT, CPoint) { return FALSE; }
BOOL COvToolAreaPolygon::OnKeyDown(UINT, UINT, UINT) { return FALSE; }
COvToolNote::COvToolNote(int withText) : m_withText(withText) {}
BOOL COvToolNote::OnLButtonDown(UINT, CPoint) { return FALSE; }
BOOL COvToolNote::OnMouseMove(UINT, CPoint) { return FALSE; }
BOOL COvToolNote::OnLButtonUp(UINT, CPoint) { return FALSE; }

COvToolManager::COvToolManager() = default;
COvToolManager::~COvToolManager() = default;
void COvToolManager::RegisterTool(COvTool* tool) { if (tool) { tool->m_manager = this; m_tools.emplace_back(tool); if (!m_active) m_active = tool; } }
void COvToolManager::RegisterGroup(COvToolGroup* group) { if (group) m_groups.emplace_back(group); }
COvTool* COvToolManager::GetTool(UINT) const { return nullptr; }
COvToolGroup* COvToolManager::GetGroup(UINT) const { return nullptr; }
BOOL COvToolManager::SetActiveTool(UINT) { return FALSE; }
void COvToolManager::AttachView(COvAnalysisView* view) { m_view = view; }
void COvToolManager::PrepareAnalysisMenu(CMenu*) const {}
} // namespace quarnet
