#include "kalo/core/DialogTemperatureScale.h"

#include "afx/PaintDC.h"
#include "kalo/core/PalScaleDrawer.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(DialogTemperatureScale, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

DialogTemperatureScale::DialogTemperatureScale() = default;

DialogTemperatureScale::~DialogTemperatureScale()
{
    Unbind();
}

void DialogTemperatureScale::Unbind()
{
    if (m_scale)
        m_scale->RemoveSink(*this);
    m_scale = nullptr;
    m_frontEnd = nullptr;
}

void DialogTemperatureScale::SetPalScaleFrontEnd(PalScaleFrontEnd* frontEnd)
{
    // Taken first: the old front end may be the only owner of the new one's parts.
    CRefcountPtr<PalScaleFrontEnd> keep(frontEnd);
    Unbind();
    m_frontEnd = keep;
    m_changes = 0;
    m_scale = frontEnd ? frontEnd->GetPalScale() : nullptr;
    if (m_scale)
        m_scale->AddSink(*this);
    if (m_hWnd)
        Invalidate(FALSE);
}

void DialogTemperatureScale::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    ++m_changes;
    if (m_hWnd)
        Invalidate(FALSE);
}

void DialogTemperatureScale::OnPalScaleEnabledChanged(PalScale&)
{
    if (m_hWnd)
        Invalidate(FALSE);
}

void DialogTemperatureScale::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    if (!m_scale)
        return;
    PalScaleDrawer drawer(*m_scale);
    CRect area = client;
    area.DeflateRect(4, 8);
    drawer.SetPalScaleRect(&dc, area);
    drawer.Draw(&dc);
}
} // namespace quarnet
