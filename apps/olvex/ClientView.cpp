/*
 * Sets the window style before creation: no border, and no painting over the child windows.
 */
#include "olvex/ClientView.h"

#include "afx/Messages.h"

namespace quarnet
{
BOOL CClientView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CClientResizeWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~static_cast<LONG>(WS_BORDER);
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}
} // namespace quarnet
