#include "ovlogic_desk/OvAnalysisViewUI.h"

#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvToolManager.h"

namespace quarnet
{
COvAnalysisViewUI::COvAnalysisViewUI(COvAnalysisView& view, COvToolManager& tools) : m_view(view), m_tools(tools) {}
COvAnalysisViewUI::~COvAnalysisViewUI() = default;
void COvAnalysisViewUI::SelectTool(CXTPCommandBars*, UINT) {}
void COvAnalysisViewUI::SelectSubTool(CXTPCommandBars*, UINT) {}
void COvAnalysisViewUI::SelectToolGroup(CXTPCommandBars*, UINT) {}
void COvAnalysisViewUI::UpdateTool(CCmdUI*) const {}
void COvAnalysisViewUI::UpdateToolGroup(CCmdUI*) const {}
void COvAnalysisViewUI::UpdateGroupIcons(CXTPCommandBars*) const {}
void COvAnalysisViewUI::SelectAllShapes() {}
void COvAnalysisViewUI::DeleteAllShapes() {}
void COvAnalysisViewUI::DeleteSelectedShapes() {}
void COvAnalysisViewUI::SelectShapes(int) {}
void COvAnalysisViewUI::DeleteShapes(int) {}
void COvAnalysisViewUI::OnUpdateWhenShapes(CCmdUI*, int) const {}
void COvAnalysisViewUI::OnUpdateWhenSelected(CCmdUI*) const {}
void COvAnalysisViewUI::OnUpdateWhenFocusedMeasurement(CCmdUI*) const {}
BOOL COvAnalysisViewUI::ExecuteShapeCommand(UINT) { return FALSE; }
void COvAnalysisViewUI::UpdateShapeCommand(CCmdUI*) const {}
void COvAnalysisViewUI::Sort(UINT id) { m_sort = id; }
void COvAnalysisViewUI::UpdateSort(CCmdUI*) const {}
void COvAnalysisViewUI::FillSortMenu(CMenu*, int) const {}
void COvAnalysisViewUI::ShowImageParametersUI() {}
void COvAnalysisViewUI::OnUpdateImageParametersUI(CCmdUI*) const {}
void COvAnalysisViewUI::VisualLayerUI() {}
void COvAnalysisViewUI::UpdateVisualLayerUI(CCmdUI*) const {}
void COvAnalysisViewUI::VisualMSX() {}
void COvAnalysisViewUI::UpdateVisualMSXUI(CCmdUI*) const {}
void COvAnalysisViewUI::FindHottestSpot() {}
void COvAnalysisViewUI::FindHotSpots() {}
void COvAnalysisViewUI::DewPointUI() {}
CMeasurement* COvAnalysisViewUI::Focused() const { return nullptr; }
} // namespace quarnet
