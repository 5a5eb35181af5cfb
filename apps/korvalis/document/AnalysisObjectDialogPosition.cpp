#include "korvalis/document/AnalysisObjectDialogPosition.h"

#include "afx/View.h"
#include "afx/WinApp.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
void AnalysisObjectDialogPosition::PlaceDialog(CWnd* dialog)
{
    if (!dialog || !dialog->GetSafeHwnd())
        return;
    CWnd* view = m_document ? m_document->GetView() : nullptr;
    if (!view || !view->GetSafeHwnd())
    {
        dialog->CenterWindow();
        return;
    }
    // What must stay visible, in the view's client coordinates: the object, else the image.
    CRect client;
    view->GetClientRect(&client);
    CRect keep;
    if (m_object)
        m_document->ImageToViewRect(keep, m_object->GetRect());
    else if (const CThermo* thermo = m_document->GetThermo())
    {
        m_document->ImageToViewRect(keep, CRect(0, 0, thermo->m_width, thermo->m_height));
        keep.IntersectRect(&keep, &client);
    }
    else
        keep = client;
    keep.InflateRect(10, 10);
    view->ClientToScreen(&keep);

    CRect bounds;
    CWnd* main = AfxGetMainWnd();
    if (main && main->GetSafeHwnd())
        main->GetWindowRect(&bounds);
    else
        view->GetTopLevelParent()->GetWindowRect(&bounds);

    CRect own;
    dialog->GetWindowRect(&own);
    const int width = own.Width();
    const int height = own.Height();
    // To the right of the object when there is room, else to its left, else over its right part;
    // at the object's top, kept inside the bounds.
    int x = keep.right;
    if (x + width > bounds.right)
        x = keep.left - width >= bounds.left ? keep.left - width : bounds.right - width;
    x = std::max(x, static_cast<int>(bounds.left));
    int y = std::clamp(static_cast<int>(keep.top), static_cast<int>(bounds.top),
                       std::max(static_cast<int>(bounds.top), static_cast<int>(bounds.bottom) - height));
    dialog->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace quarnet
