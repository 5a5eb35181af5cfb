/*
 * Lets the default non-client painting run first, then has the shared styler, if present, draw the
 * border over it.
 */
#include "korvalis/probes/RichEditCtrlStyled.h"

#include "basalt/SharedControlStylers.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(CRichEditCtrlStyled, CRichEditCtrl)
ON_WM_NCPAINT()
END_MESSAGE_MAP()

void CRichEditCtrlStyled::OnNcPaint()
{
    Default();
    if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
        styler->DrawControlBorder(this);
}
} // namespace quarnet
