/*
 * Shows a selection by inverting the view beneath it and turns the picture under it into a bitmap
 * for the clipboard. CopyToClipboard first has CreatePictureBitmap build the bitmap, and only then
 * opens and empties the clipboard. Ownership of the bitmap moves along that path: each failing
 * step deletes it, and a successful hand-over leaves it to the system.
 */
#include "korvalis/analysis/AnaClipRectObj.h"

#include "afx/Clipboard.h"
#include "afx/PaintDC.h"
#include "afx/Wnd.h"
#include "basalt/DIBWrapper.h"
#include "basalt/GdiHelpers.h"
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
    // DSTINVERT needs no brush, and a second pass over the same pixels restores them.
    dc->PatBlt(view.left, view.top, view.Width(), view.Height(), DSTINVERT);
}

// The caller owns the returned bitmap and must delete it or hand it over.
HBITMAP AnaClipRectObj::CreatePictureBitmap()
{
    CThermo* thermo = GetThermo();
    CDIBWrapper* dib = thermo ? thermo->GetSolidDib() : nullptr;
    if (!dib || dib->IsEmpty())
        return nullptr;
    // Only the picture's own pixels: a rectangle reaching beyond it never asks for a larger bitmap.
    CRect part = m_rect;
    part.NormalizeRect();
    // In a 640 x 480 picture a rectangle from (600, 460) to (700, 500) is cut to 40 x 20 pixels.
    // An empty intersection ends here, before a bitmap of no size is asked for.
    if (!part.IntersectRect(part, CRect(0, 0, dib->GetWidth(), dib->GetHeight())))
        return nullptr;
    // A 32-bit picture holds every colour a view shows.
    const BITMAPINFO info = TopDownBitmapInfo(part.Width(), part.Height());
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    CDC memory;
    if (!memory.CreateCompatibleDC(nullptr))
    {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    // The bitmap has to be selected out again before it is returned, because one still selected
    // into a device context cannot be used freely elsewhere.
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), bitmap);
    dib->DrawClip(memory.GetSafeHdc(), CRect(0, 0, part.Width(), part.Height()), part);
    ::SelectObject(memory.GetSafeHdc(), old);
    return bitmap;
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
    // After a successful SetClipboardData the system owns the bitmap and deleting it here would
    // destroy the clipboard's content; after a failure it is still ours.
    if (!placed)
        ::DeleteObject(bitmap);
    return placed;
}
} // namespace quarnet
