#include "ovlogic_desk/OvAnalysisView.h"

#include "ovlogic_desk/OvPrintView.h"

namespace quarnet
{
struct COvAnalysisView::Layout
{
};

BEGIN_MESSAGE_MAP(COvAnalysisView, CWnd)
END_MESSAGE_MAP()

const std::vector<double>& COvAnalysisView::ZoomSteps()
{
    static const std::vector<double> steps{0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
    return steps;
}
COvAnalysisView::COvAnalysisView() : m_layout(std::make_unique<Layout>()) {}
COvAnalysisView::~COvAnalysisView() = default;
BOOL COvAnalysisView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(nullptr, nullptr, style, rect, parent, id); }
void COvAnalysisView::SetMeasurements(MeasurementOrderPtr order, int) { m_order = std::move(order); }
std::vector<PersistMeasurement*> COvAnalysisView::GetShownImages() const { return {}; }
void COvAnalysisView::SetMultiView(BOOL multi) { m_multiView = multi; }
CMeasurement* COvAnalysisView::GetFocusedMeasurement() const { return nullptr; }
void COvAnalysisView::SetFocusedImage(PersistMeasurement* image) { m_focused = image; }
BOOL COvAnalysisView::SetNextFocusedMeasurement(int, BOOL) { return FALSE; }
double COvAnalysisView::GetRelativeZoom() const { return m_zoom; }
void COvAnalysisView::SetZoom(double zoom) { m_zoom = zoom; }
BOOL COvAnalysisView::SetZoom(const CString&) { return FALSE; }
BOOL COvAnalysisView::GetZoomString(int, CString&) const { return FALSE; }
CString COvAnalysisView::GetZoomString() const { return CString(); }
BOOL COvAnalysisView::IncreaseZoom(int, BOOL) { return FALSE; }
void COvAnalysisView::SetAutoZoom(BOOL on, int columns) { m_autoZoom = on; m_columns = columns; }
void COvAnalysisView::SetImageDetails(DWORD mask, DWORD value) { m_details = (m_details & ~mask) | (value & mask); }
CRect COvAnalysisView::GetCellRect(const PersistMeasurement*) const { return CRect(); }
CRect COvAnalysisView::GetImageRect(const PersistMeasurement*) const { return CRect(); }
bool COvAnalysisView::GetViewInfo(const PersistMeasurement*, COvShapeViewInfoImpl&) const { return false; }
CRect COvAnalysisView::GetVisiblePart() const { return CRect(); }
void COvAnalysisView::EnsureVisible(CPoint) {}
void COvAnalysisView::SetScrollPosition(CPoint scroll) { m_scroll = scroll; }
CSize COvAnalysisView::GetTotalSize() const { return CSize(0, 0); }
PersistMeasurement* COvAnalysisView::HitTestEx(CPoint, OvAnalysisHitInfo& info) const { info = {}; return nullptr; }
void COvAnalysisView::NotifyShapeCommand(COvShape*, BOOL) {}
void COvAnalysisView::InvalidateImage(const PersistMeasurement*) {}
void COvAnalysisView::AddEventSink(OvAnalysisViewEventSink* sink) { m_sinks.push_back(sink); }
void COvAnalysisView::RemoveEventSink(OvAnalysisViewEventSink*) {}
void COvAnalysisView::Request(int, CMeasurement*, int) {}
void COvAnalysisView::DrawCell(CDC*, PersistMeasurement*, const CRect&, double, DWORD, BOOL) {}
CSize COvAnalysisView::GetCellSize(PersistMeasurement*, double, DWORD) { return CSize(0, 0); }
COvPrintView* COvAnalysisView::GetPrintView() { return m_print; }
BOOL COvAnalysisView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) { return CWnd::OnCmdMsg(id, code, extra, handlerInfo); }
BOOL COvAnalysisView::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }
void COvAnalysisView::OnPaint() {}
BOOL COvAnalysisView::OnEraseBkgnd(CDC*) { return TRUE; }
void COvAnalysisView::OnSize(UINT, int, int) {}
void COvAnalysisView::OnLButtonDown(UINT, CPoint) {}
void COvAnalysisView::OnLButtonUp(UINT, CPoint) {}
void COvAnalysisView::OnLButtonDblClk(UINT, CPoint) {}
void COvAnalysisView::OnRButtonDown(UINT, CPoint) {}
void COvAnalysisView::OnMouseMove(UINT, CPoint) {}
void COvAnalysisView::OnKeyDown(UINT, UINT, UINT) {}
void COvAnalysisView::OnContextMenu(CWnd*, CPoint) {}
BOOL COvAnalysisView::OnMouseWheel(UINT, short, CPoint) { return FALSE; }
void COvAnalysisView::OnSetFocus(CWnd*) {}
void COvAnalysisView::Relayout() {}
double COvAnalysisView::ComputeAutoZoom() const { return 1.0; }
void COvAnalysisView::SignalFocus() {}
void COvAnalysisView::SignalZoom() {}
void COvAnalysisView::SignalLayout() {}
} // namespace quarnet
