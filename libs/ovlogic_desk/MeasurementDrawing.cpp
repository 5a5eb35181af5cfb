/*
 * Three drawings over a measurement they point to but do not own, so it has to outlive them.
 * GetDrawingSize gives the natural size, 0 by 0 when there is nothing to show, and DrawDrawing
 * paints into the rect it is handed. Neither result is stored: both calls read the measurement
 * anew, so it should not change between them. The image cell is left to COvAnalysisView, the
 * notations are laid out here, and the photo is turned by TurnDib.
 */
#include "ovlogic_desk/MeasurementDrawing.h"

#include "basalt/DIBWrapper.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/MeasurementPicture.h"
#include "ovlogic_desk/OvAnalysisView.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr int kRowHeight = 18;
constexpr int kNotationsWidth = 320;
} // namespace

CMeasurementDrawing::CMeasurementDrawing(PersistMeasurement* image, double zoom, DWORD contentFlags)
    : m_image(image), m_zoom(zoom), m_flags(contentFlags)
{
}

CSize CMeasurementDrawing::GetDrawingSize()
{
    // Zoom and flags are the same ones DrawDrawing passes on, so the measured cell matches the
    // drawn one.
    return m_image ? COvAnalysisView::GetCellSize(m_image, m_zoom, m_flags) : CSize(0, 0);
}

void CMeasurementDrawing::DrawDrawing(CDC* dc, const CRect& rect)
{
    if (m_image)
        COvAnalysisView::DrawCell(dc, m_image, rect, m_zoom, m_flags, FALSE);
}

CNotationsDrawing::CNotationsDrawing(CMeasurement* measurement, int flags) : m_measurement(measurement), m_flags(flags)
{
}

std::vector<CString> CNotationsDrawing::GetRows() const
{
    std::vector<CString> rows;
    if (!m_measurement)
        return rows;
    const CLegacyNotations& notes = m_measurement->GetNotations();
    for (int i = 0; i < notes.GetFieldCount(); ++i)
    {
        const CLegacyNotations::Field& field = notes.GetField(i);
        rows.push_back((m_flags & 1) ? field.name + ": " + field.value : field.value);
    }
    // The free text comes last and has no caption, whatever the flags say.
    if (!notes.GetValue().IsEmpty())
        rows.push_back(notes.GetValue());
    return rows;
}

CSize CNotationsDrawing::GetDrawingSize()
{
    const size_t rows = GetRows().size();
    // The 8 is the margin of 4 above and below that DrawDrawing keeps: 3 rows need 3 * 18 + 8 =
    // 62.
    return rows == 0 ? CSize(0, 0) : CSize(kNotationsWidth, static_cast<int>(rows) * kRowHeight + 8);
}

void CNotationsDrawing::DrawDrawing(CDC* dc, const CRect& rect)
{
    if (!dc)
        return;
    dc->FillSolidRect(&rect, 0x00FFFFFF);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0x00000000);
    CRect row(rect.left + 4, rect.top + 4, rect.right - 4, rect.top + 4 + kRowHeight);
    for (const CString& text : GetRows())
    {
        // A row that starts inside the rect is still drawn; the first one starting at or below its
        // bottom ends the loop.
        if (row.top >= rect.bottom)
            break;
        dc->DrawText(text, &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        row.OffsetRect(0, kRowHeight);
    }
}

CVisualCounterpartDrawing::CVisualCounterpartDrawing(CMeasurement* measurement, int flags)
    : m_measurement(measurement), m_flags(flags)
{
}

CSize CVisualCounterpartDrawing::GetDrawingSize()
{
    CDIBWrapper* photo = m_measurement && m_measurement->GetThermo() ? m_measurement->GetVisualPhoto() : nullptr;
    if (!photo)
        return CSize(0, 0);
    // An odd number of quarter turns swaps the sides: a 640 by 480 photo turned once reports 480
    // by 640.
    return (m_measurement->GetRotation() & 1) ? CSize(photo->GetHeight(), photo->GetWidth())
                                              : CSize(photo->GetWidth(), photo->GetHeight());
}

void CVisualCounterpartDrawing::DrawDrawing(CDC* dc, const CRect& rect)
{
    CDIBWrapper* photo = m_measurement && m_measurement->GetThermo() ? m_measurement->GetVisualPhoto() : nullptr;
    if (!dc || !photo)
        return;
    // Turned as the infrared image is.
    std::unique_ptr<CDIBWrapper> turned =
        m_measurement->GetRotation() ? TurnDib(*photo, m_measurement->GetRotation()) : nullptr;
    (turned ? turned.get() : photo)->Draw(*dc, rect, SRCCOPY);
    if (m_flags & 1)
    {
        // Where the infrared image lies on the photo.
        CGdiObject* old = dc->SelectStockObject(NULL_BRUSH);
        // Rectangle fills its inside with the current brush, so the null brush is what keeps the
        // photo visible.
        dc->Rectangle(&rect);
        dc->SelectObject(old);
    }
}
} // namespace quarnet
