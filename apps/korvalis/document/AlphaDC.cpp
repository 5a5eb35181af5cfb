/*
 * Reads the same rectangle of target and overlay into two bitmaps, merges them with one alpha and
 * draws the result back. If either read fails, the target stays untouched.
 */
#include "korvalis/document/AlphaDC.h"

#include "basalt/DIBAlpha.h"

namespace quarnet
{
void CAlphaDC::Blend(BYTE alpha)
{
    if (!IsValid() || !m_pDC)
        return;
    const CRect& r = GetRect();
    CDIBAlpha destination;
    CDIBAlpha overlay;
    if (!destination.CreateFromDC(m_pDC->GetSafeHdc(), r.left, r.top, r.Width(), r.Height()) ||
        !overlay.CreateFromDC(GetSafeHdc(), r.left, r.top, r.Width(), r.Height()))
        return;
    destination.Merge(overlay, alpha);
    destination.Draw(m_pDC->GetSafeHdc(), r.left, r.top);
}
} // namespace quarnet
