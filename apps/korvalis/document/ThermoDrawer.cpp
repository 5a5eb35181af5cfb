#include "korvalis/document/ThermoDrawer.h"

#include "afx/WinApp.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
COLORREF GetReportBackgroundColor()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 0xFFFFFF;
    if (app->GetProfileInt("Report", "background", 1) == 0)
        return 0xFFFFFF;
    return static_cast<COLORREF>(app->GetProfileInt("Report", "background_color", 0xFFFFFF));
}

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
