#include "ovlogic/OvShape.h"

namespace quarnet
{
CPoint IOvShapeViewInfo::ImageToClient(double, double) const { return CPoint(0, 0); }
CPoint IOvShapeViewInfo::ClientToImage(CPoint) const { return CPoint(0, 0); }
CString COvShape::GetCaption() const { return m_name; }
CPoint COvShape::GetCenter() const { return CPoint(0, 0); }
CRect COvShape::GetBounds() const { return CRect(); }
void COvShape::Offset(int, int) {}
OvShapeValues COvShape::GetValues(const CThermo*) const { return {}; }
int COvShape::InsertCommands(CMenu*, UINT, UINT) const { return 0; }
BOOL COvShape::ExecuteCommand(int, const IOvShapeViewInfo&, IOvClient2View*) { return FALSE; }
void COvShape::UpdateCommand(int, CCmdUI*) const {}
CString COvShapeSpot::GetCaption() const { return m_name; }
void COvShapeSpot::GetPixels(std::vector<CPoint>&, int, int) const {}
BOOL COvShapeSpot::HitTest(CPoint, const IOvShapeViewInfo&) const { return FALSE; }
void COvShapeSpot::Draw(CDC*, const IOvShapeViewInfo&, BOOL) const {}
bool COvShapeSpot::GetTemperature(const CThermo*, double&) const { return false; }
CString COvShapeLine::GetCaption() const { return m_name; }
void COvShapeLine::GetPixels(std::vector<CPoint>&, int, int) const {}
BOOL COvShapeLine::HitTest(CPoint, const IOvShapeViewInfo&) const { return FALSE; }
void COvShapeLine::Draw(CDC*, const IOvShapeViewInfo&, BOOL) const {}
std::vector<double> COvShapeLine::GetProfile(const CThermo*) const { return {}; }
int COvShapeLine::InsertCommands(CMenu*, UINT, UINT) const { return 0; }
BOOL COvShapeLine::ExecuteCommand(int, const IOvShapeViewInfo&, IOvClient2View*) { return FALSE; }
void COvShapeLine::UpdateCommand(int, CCmdUI*) const {}
CString COvShapeArea::GetCaption() const { return m_name; }
void COvShapeArea::GetPixels(std::vector<CPoint>&, int, int) const {}
BOOL COvShapeArea::HitTest(CPoint, const IOvShapeViewInfo&) const { return FALSE; }
void COvShapeArea::Draw(CDC*, const IOvShapeViewInfo&, BOOL) const {}
int COvShapeArea::InsertCommands(CMenu*, UINT, UINT) const { return 0; }
BOOL COvShapeArea::ExecuteCommand(int, const IOvShapeViewInfo&, IOvClient2View*) { return FALSE; }
void COvShapeArea::UpdateCommand(int, CCmdUI*) const {}
CString COvShapeNote::GetCaption() const { return m_name; }
void COvShapeNote::GetPixels(std::vector<CPoint>&, int, int) const {}
BOOL COvShapeNote::HitTest(CPoint, const IOvShapeViewInfo&) const { return FALSE; }
void COvShapeNote::Draw(CDC*, const IOvShapeViewInfo&, BOOL) const {}

COvShapeCollection::COvShapeCollection() = default;
COvShapeCollection::~COvShapeCollection() = default;
COvShapePtr COvShapeCollection::Find(COvShapeId) const { return nullptr; }
int COvShapeCollection::CountOfKind(int) const { return 0; }
COvShapePtr COvShapeCollection::Add(COvShapePtr shape) { m_shapes.push_back(shape); return shape; }
void COvShapeCollection::Insert(COvShapePtr shape, int) { m_shapes.push_back(shape); }
int COvShapeCollection::Remove(COvShapeId) { return -1; }
BOOL COvShapeCollection::Replace(const COvShapePtr&) { return FALSE; }
void COvShapeCollection::RemoveAll() { m_shapes.clear(); }
int COvShapeCollection::IndexOf(COvShapeId) const { return -1; }
void COvShapeCollection::NotifyChanged(const COvShapePtr&, int) {}
COvShapePtr COvShapeCollection::HitTest(CPoint, const IOvShapeViewInfo&) const { return nullptr; }
void COvShapeCollection::Select(COvShapeId, BOOL) {}
void COvShapeCollection::SelectKind(int) {}
void COvShapeCollection::ClearSelection() {}
BOOL COvShapeCollection::IsSelected(COvShapeId) const { return FALSE; }
std::vector<COvShapePtr> COvShapeCollection::GetSelected() const { return {}; }
COvShapePtr COvShapeCollection::GetSelectedShape() const { return nullptr; }
void COvShapeCollection::SetFocused(COvShapeId id) { m_focused = id; }
void COvShapeCollection::AddSink(IOvShapeCollectEventSink* sink) { m_sinks.push_back(sink); }
void COvShapeCollection::RemoveSink(IOvShapeCollectEventSink*) {}
void COvShapeCollection::Signal(const OvShapeCollectEvent&) {}
CString COvShapeCollection::MakeName(int) { return CString(); }
} // namespace quarnet
