/*
 * Lets callers that hold no device context ask an object for its caption box; the context lives
 * just for this call.
 */
#include "korvalis/analysis/CaptionBoxOnView.h"

#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectOwner.h"

namespace quarnet
{
CRect GetCaptionBoxOnView(AnaObject& object)
{
    AnaObjectOwner* owner = object.GetOwner();
    CWnd* window = owner && owner->GetView() ? owner->GetView()->GetWindow() : nullptr;
    // A null window makes CClientDC take the whole screen's context.
    CClientDC dc(window && window->m_hWnd ? window : nullptr);
    CRect box = object.GetCaptionBox(&dc);
    box.NormalizeRect();
    return box;
}
} // namespace quarnet
