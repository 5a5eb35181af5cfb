#include "korvalis/document/ThermoFusion.h"

#include "kalo/core/ImageBase.h"
#include "korvalis/document/AlphaDC.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
PreviewPictureWindow* FindVisualPictureWindow(ThermoDoc*)
{
    // No preview window shows a visual picture in this program yet.
    return nullptr;
}

ThermoFusionDrawer::ThermoFusionDrawer(ThermoDoc* document) : m_document(document)
{
    if (document && document->HasVisualLayerInfo())
    {
        m_window = FindVisualPictureWindow(document);
        m_visualImage = m_window ? m_window->GetPicture() : nullptr;
    }
}

bool ThermoFusionDrawer::GetVisualSize(CSize& size)
{
    if (!m_visualImage)
        return false;
    size = CSize(m_visualImage->GetWidth(), m_visualImage->GetHeight());
    return true;
}

bool ThermoFusionDrawer::GetFusionImage(CImageBase*& out)
{
    return m_window ? m_window->GetFusionImage(out) : false;
}

void ThermoFusionDrawer::DrawInfrared(CDC*, int, const CRect&) {}

void ThermoFusionDrawer::DrawVisual(CDC* dc, const CRect& source, int, const CRect& destination)
{
    if (m_visualImage)
        m_visualImage->DrawPart(dc, source, destination);
}

bool ThermoFusionLayerProvider::GetLayerInfo(CKaloVisualLayerInfo&)
{
    return true;
}

bool ThermoFusionLayerProvider::GetDefaultLayerInfo(CKaloVisualLayerInfo&)
{
    return true;
}

void ThermoFusionLayerProvider::SetLayerInfo(const CKaloVisualLayerInfo&) {}

BYTE FusionAlpha(FusionRule, int, BYTE alpha, double, double, double)
{
    return alpha;
}

CPoint FusionImagePixel(int, int c, int d, int w, int h)
{
    return CPoint(std::clamp(c, 0, std::max(w - 1, 0)), std::clamp(d, 0, std::max(h - 1, 0)));
}

void DrawFusedImage(CDC*, CThermo*, ThermoFusionDrawer&, int, const CRect&, const CRect&, const CKaloVisualLayerInfo&)
{
}
} // namespace quarnet
