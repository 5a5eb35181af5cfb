#include "korvalis/document/ThermoImagePainter.h"

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"

namespace quarnet
{
int ThermoImagePainter::ZoomPercent(const ImageTransform& transform)
{
    if (!transform.m_scale || transform.m_scaleDenominator == 0)
        return 100;
    return static_cast<int>(int64_t{100} * transform.m_scaleNumerator / transform.m_scaleDenominator);
}

void ThermoImagePainter::Paint(CDC*, CRect) {}

bool ThermoImagePainter::FitTransformToRect(const CRect&, ImageTransform&, CPoint&) const
{
    return false;
}

CRect ThermoImagePainter::GetFittedImageRect(const CRect&) const
{
    return CRect();
}

void ThermoImagePainter::PaintFitted(CDC*, const CRect&) {}
void ThermoImagePainter::PaintZoomGrid(CDC*, int) {}
void ThermoImagePainter::PaintCompositeFrames(CDC*) {}
void ThermoImagePainter::PaintCaption(CDC*, const CRect&) {}
void ThermoImagePainter::PaintObjects(CDC*) {}

ThermoDrawerWithScale* ThermoDocDisplay::CreateDrawer(int kind) const
{
    if (kind == 0)
        return new ThermoDrawerClient(m_document, GetReportBackgroundColor());
    const int mode = kind == 1 ? 0 : kind == 3 ? 1 : 2;
    return new ThermoDrawerStandard(m_document, mode, GetReportBackgroundColor());
}

HBITMAP ThermoDocDisplay::RenderToBitmap(ThermoDrawerWithScale&, bool) const
{
    return nullptr;
}

HENHMETAFILE ThermoDocDisplay::RenderToMetafile(ThermoDrawerWithScale&, bool, const char*) const
{
    return nullptr;
}
} // namespace quarnet
