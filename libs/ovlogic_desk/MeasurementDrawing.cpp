#include "ovlogic_desk/MeasurementDrawing.h"

namespace quarnet
{
CMeasurementDrawing::CMeasurementDrawing(PersistMeasurement* image, double zoom, DWORD contentFlags) : m_image(image), m_zoom(zoom), m_flags(contentFlags) {}
CSize CMeasurementDrawing::GetDrawingSize() { return CSize(0, 0); }
void CMeasurementDrawing::DrawDrawing(CDC*, const CRect&) {}
CNotationsDrawing::CNotationsDrawing(CMeasurement* measurement, int flags) : m_measurement(measurement), m_flags(flags) {}
CSize CNotationsDrawing::GetDrawingSize() { return CSize(0, 0); }
void CNotationsDrawing::DrawDrawing(CDC*, const CRect&) {}
std::vector<CString> CNotationsDrawing::GetRows() const { return {}; }
CVisualCounterpartDrawing::CVisualCounterpartDrawing(CMeasurement* measurement, int flags) : m_measurement(measurement), m_flags(flags) {}
CSize CVisualCounterpartDrawing::GetDrawingSize() { return CSize(0, 0); }
void CVisualCounterpartDrawing::DrawDrawing(CDC*, const CRect&) {}
} // namespace quarnet
