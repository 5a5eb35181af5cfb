/*
 * Lets an OLE container embed the document: it stores and loads the document's data, reports how
 * large the picture is and draws it. Measuring and drawing each build a fresh drawer, so both
 * follow whether views are shown at that moment.
 */
#include "korvalis/document/ThermoServerItem.h"

#include "basalt/DrawingHelpers.h"
#include "afx/PaintDC.h"
#include "gdi/DC.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"

#include <memory>

namespace quarnet
{
namespace
{
// Kind 0 draws what the view shows; kind 1 the standard picture.
std::unique_ptr<ThermoDrawerWithScale> MakeDrawer(ThermoDoc* document)
{
    return std::unique_ptr<ThermoDrawerWithScale>(
        document->GetDisplay().CreateDrawer(document->AreViewsShown() ? 0 : 1));
}
} // namespace

ThermoServerItem::ThermoServerItem(ThermoDoc* document) : COleServerItem(document, TRUE) {}

ThermoDoc* ThermoServerItem::GetThermoDoc() const
{
    return static_cast<ThermoDoc*>(GetDocument());
}

void ThermoServerItem::Serialize(CArchive& ar)
{
    ThermoDoc* document = GetThermoDoc();
    // The document's data travels with its own embedded item alone; for another item nothing is
    // written or read.
    if (document->GetEmbeddedItem() != this)
        return;
    document->ClearPathOpen();
    document->Serialize(ar);
}

BOOL ThermoServerItem::OnGetExtent(DVASPECT dwDrawAspect, CSize& rSize)
{
    if (dwDrawAspect != DVASPECT_CONTENT)
        return COleServerItem::OnGetExtent(dwDrawAspect, rSize);
    std::unique_ptr<ThermoDrawerWithScale> drawer = MakeDrawer(GetThermoDoc());
    if (!drawer)
        return FALSE;
    CRect rect;
    drawer->Draw(rect, nullptr, true);
    CClientDC screen(nullptr);
    // The drawer measures in pixels of the screen, so the screen's DC is the reference for the
    // conversion.
    const CRect metric = ConvertTo001mm(screen.GetSafeHdc(), rect);
    rSize = CSize(metric.Width(), metric.Height());
    return TRUE;
}

BOOL ThermoServerItem::OnDraw(CDC* pDC, CSize&)
{
    if (!pDC)
        return FALSE;
    std::unique_ptr<ThermoDrawerWithScale> drawer = MakeDrawer(GetThermoDoc());
    if (!drawer)
        return FALSE;
    CRect rect;
    // This pass has no DC and fills rect, which the drawing pass below needs.
    drawer->Draw(rect, nullptr, true);
    drawer->Draw(rect, pDC, true);
    return TRUE;
}
} // namespace quarnet
