#include "korvalis/analysis/AnaClipRectObj.h"

#include "afx/Clipboard.h"
#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/DIBWrapper.h"
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "kalo/core/Thermo.h"

namespace quarnet
{
AnaClipRectObj::AnaClipRectObj(AnaObjectOwner* owner, const CRect& imageRect)
    : AnaRectObj(owner, 0, e_ClipRect, imageRect)
{
    SetStateBit(e_StatePersistent, false);
    SetStateBit(e_StateCopyable, false);
}

void AnaClipRectObj::Draw(CDC* dc, bool /*highlighted*/, bool fast)
{
    if (!dc || fast)
        return;
    const CRect view = GetViewRect(false);
    dc->PatBlt(view.left, view.top, view.Width(), view.Height(), DSTINVERT);
}

HBITMAP AnaClipRectObj::CreatePictureBitmap()
{
    CThermo* thermo = GetThermo();
    CDIBWrapper* dib = thermo ? thermo->GetSolidDib() : nullptr;
    if (!dib || dib->IsEmpty())
        return nullptr;
    CRect part = m_rect;
    part.NormalizeRect();
    if (part.IsRectEmpty())
        return nullptr;
    CWnd* window = GetOwner() && GetOwner()->GetView() ? GetOwner()->GetView()->GetWindow() : nullptr;
    CClientDC viewDc(window && window->m_hWnd ? window : nullptr);
    CDC memory;
    if (!memory.CreateCompatibleDC(&viewDc))
        return nullptr;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&viewDc, part.Width(), part.Height()))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    dib->DrawClip(memory.GetSafeHdc(), CRect(0, 0, part.Width(), part.Height()), part);
    memory.SelectObject(old);
    return static_cast<HBITMAP>(bitmap.Detach());
}

bool AnaClipRectObj::CopyToClipboard()
{
    HBITMAP bitmap = CreatePictureBitmap();
    if (!bitmap)
        return false;
    CWnd* window = GetOwner() && GetOwner()->GetView() ? GetOwner()->GetView()->GetWindow() : nullptr;
    if (!::OpenClipboard(window ? window->GetSafeHwnd() : nullptr))
    {
        ::DeleteObject(bitmap);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    ::CloseClipboard();
    if (!placed)
        ::DeleteObject(bitmap);
    return placed;
}
} // namespace quarnet
