/*
 * Forwards what the undo history asks for to one ThermoDoc, so that the history can work against
 * the UndoDocument interface alone. Areas are translated field by field between the history's
 * UndoChangeArea and the document's DirtyArea, in both directions. The two calls that draw on the
 * view directly first check that it has a window.
 */
#include "korvalis/document/ThermoDocUndo.h"

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"

namespace quarnet
{
AnalysisObjects* ThermoDocUndo::GetObjects()
{
    return m_document->GetAnalysisObjects();
}

AnaObjectOwner* ThermoDocUndo::GetOwner()
{
    return m_document->GetAnaObjectOwner();
}

const CThermo* ThermoDocUndo::GetThermo()
{
    return m_document->GetThermo();
}

AnaFilterList* ThermoDocUndo::GetFilterList(AnaObject* object)
{
    return m_document->GetObjectFilterList(object, true);
}

UndoChangeArea ThermoDocUndo::CollectChangeArea(const std::vector<AnaObject*>& objects)
{
    const DirtyArea area = m_document->CollectDirtyArea(objects);
    UndoChangeArea result;
    result.wholeImage = area.wholeImage;
    result.rect = area.rect;
    return result;
}

void ThermoDocUndo::RefreshArea(const UndoChangeArea& area, const std::vector<AnaObject*>& changed)
{
    DirtyArea dirty;
    dirty.wholeImage = area.wholeImage;
    dirty.rect = area.rect;
    m_document->RefreshArea(dirty, changed);
}

void ThermoDocUndo::RedrawObjects(const std::vector<AnaObject*>& objects)
{
    auto* view = dynamic_cast<ThermoView*>(m_document->GetView());
    // Without a view that has a window there is nothing on screen to update, so the call ends
    // quietly.
    if (!view || !view->m_hWnd)
        return;
    for (AnaObject* object : objects)
        ThermoView::RedrawObject(view, object, false);
}

void ThermoDocUndo::InvalidateView()
{
    // FALSE leaves the background unerased before the repaint, which avoids flicker.
    if (CView* view = m_document->GetView(); view && view->m_hWnd)
        view->Invalidate(FALSE);
}

void ThermoDocUndo::SendAppMessage(int code, int parameter, void* data)
{
    m_document->SendAppMessage(code, parameter, data);
}

bool ThermoDocUndo::GetVisualLayerInfo(CKaloVisualLayerInfo& info)
{
    return m_document->GetVisualLayerInfo(info);
}

void ThermoDocUndo::SetVisualLayerInfo(const CKaloVisualLayerInfo& info)
{
    m_document->SetVisualLayerInfo(info, true);
}

ExtremaParameters ThermoDocUndo::GetExtremaParameters()
{
    return m_document->GetAnalysisExtrema()->GetParameters();
}

void ThermoDocUndo::SetExtremaParameters(const ExtremaParameters& parameters)
{
    m_document->GetAnalysisExtrema()->SetParameters(parameters);
}

void ThermoDocUndo::GetRangeOfInterest(int& limits, double& min, double& max)
{
    // Without a range object the caller gets limits 0 and a minimum of 0 above a maximum of -1, an
    // empty range that cannot pass for a real one.
    limits = 0;
    min = 0;
    max = -1;
    if (const ImageRangeOI* range = m_document->GetRangeOI())
        limits = range->GetLimits(m_document->GetThermo(), min, max);
}

void ThermoDocUndo::SetRangeOfInterest(int limits, double min, double max)
{
    // Without a range object the values are dropped.
    if (ImageRangeOI* range = m_document->GetRangeOI())
        range->SetLimits(m_document->GetThermo(), limits, min, max, 1);
}
} // namespace quarnet
