#include "korvalis/document/ThermoDrawer.h"

#include "afx/WinApp.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
// GetReportBackgroundColor lives with the report picture settings (korvalis/reports).

CRect& ThermoDrawerStandard::Draw(CRect& out, CDC*, bool)
{
    out.SetRectEmpty();
    return out;
}

CDIBWrapper* ThermoDrawerStandard::RenderImageBitmap(CSize)
{
    return nullptr;
}

ThermoDrawerClient::ThermoDrawerClient(ThermoDoc* document, COLORREF background)
    : m_document(document), m_view(document ? document->GetView() : nullptr), m_background(background)
{
}

CRect& ThermoDrawerClient::Draw(CRect& out, CDC*, bool)
{
    out.SetRectEmpty();
    return out;
}

void ThermoDrawerClient::PaintVisible(CDC*) {}

CDIBWrapper* ThermoDrawerClient::RenderVisibleBitmap()
{
    return nullptr;
}
} // namespace quarnet
