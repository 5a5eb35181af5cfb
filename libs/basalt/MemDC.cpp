/*
 * Buffers drawing in a memory context and copies it to the target in one blit. Init builds
 * context, bitmap and mapping; Release blits and then calls Discard, which frees both. CMemDC2
 * replaces only the bitmap and first fills it with the target's pixels. The target is kept as a
 * plain pointer and must outlive the buffer or its Release.
 */
#include "basalt/MemDC.h"

#include <cstring>

namespace quarnet
{

CMemDC::~CMemDC()
{
    Release();
}

HBITMAP CMemDC::MakeBitmap(int width, int height)
{
    // The bitmap is modelled on the target, since a new memory context holds a monochrome bitmap
    // and would give a monochrome buffer.
    return ::CreateCompatibleBitmap(m_pDC->GetSafeHdc(), width, height);
}

BOOL CMemDC::Init(CDC* target, const RECT& rect)
{
    Discard();
    if (!target || !target->GetSafeHdc())
        return FALSE;
    m_pDC = target;
    m_rect = CRect(rect);
    m_rect.NormalizeRect();
    m_deviceRect = m_rect;
    // The buffer is sized in device pixels, and a mapping with an upward axis can swap the edges,
    // hence the second normalizing.
    target->LPtoDP(&m_deviceRect);
    m_deviceRect.NormalizeRect();
    if (m_deviceRect.IsRectEmpty())
        return FALSE;
    HDC hdc = ::CreateCompatibleDC(target->GetSafeHdc());
    if (!hdc)
        return FALSE;
    m_bitmap = MakeBitmap(m_deviceRect.Width(), m_deviceRect.Height());
    if (!m_bitmap)
    {
        ::DeleteDC(hdc);
        return FALSE;
    }
    m_oldBitmap = ::SelectObject(hdc, m_bitmap);
    Attach(hdc);
    // The target's mapping, moved so that the rectangle's device top-left is the buffer's origin.
    HDC src = target->GetSafeHdc();
    const int mode = ::GetMapMode(src);
    ::SetMapMode(hdc, mode);
    // Only these two modes take extents of their own, and they must be set after the mode; for
    // MM_ISOTROPIC the window extent has to come before the viewport extent.
    if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC)
    {
        SIZE ext;
        ::GetWindowExtEx(src, &ext);
        ::SetWindowExtEx(hdc, ext.cx, ext.cy, nullptr);
        ::GetViewportExtEx(src, &ext);
        ::SetViewportExtEx(hdc, ext.cx, ext.cy, nullptr);
    }
    // With a viewport origin of 0 and a device rectangle starting at 100, the buffer's origin
    // becomes -100, so what would land on target pixel 100 lands on buffer pixel 0.
    POINT org;
    ::GetWindowOrgEx(src, &org);
    ::SetWindowOrgEx(hdc, org.x, org.y, nullptr);
    ::GetViewportOrgEx(src, &org);
    ::SetViewportOrgEx(hdc, org.x - m_deviceRect.left, org.y - m_deviceRect.top, nullptr);
    ::SetTextColor(hdc, ::GetTextColor(src));
    ::SetBkColor(hdc, ::GetBkColor(src));
    ::SetBkMode(hdc, ::GetBkMode(src));
    return TRUE;
}

void CMemDC::Release()
{
    if (!m_hDC)
        return;
    if (m_pDC && m_pDC->GetSafeHdc())
    {
        HDC dst = m_pDC->GetSafeHdc();
        // Both contexts go to plain pixels so that BitBlt can use the device rectangle. Only the
        // target's state is saved, because the buffer's context is deleted right after.
        const int saved = ::SaveDC(dst);
        ::SetMapMode(dst, MM_TEXT);
        ::SetWindowOrgEx(dst, 0, 0, nullptr);
        ::SetViewportOrgEx(dst, 0, 0, nullptr);
        ::SetMapMode(m_hDC, MM_TEXT);
        ::SetWindowOrgEx(m_hDC, 0, 0, nullptr);
        ::SetViewportOrgEx(m_hDC, 0, 0, nullptr);
        ::BitBlt(dst, m_deviceRect.left, m_deviceRect.top, m_deviceRect.Width(), m_deviceRect.Height(), m_hDC, 0, 0,
                 SRCCOPY);
        ::RestoreDC(dst, saved);
    }
    Discard();
}

void CMemDC::Discard()
{
    // The old bitmap is selected back first, as a bitmap still selected into a context cannot be
    // deleted.
    if (m_hDC)
    {
        ::SelectObject(m_hDC, m_oldBitmap);
        HDC hdc = Detach();
        ::DeleteDC(hdc);
    }
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_oldBitmap = nullptr;
}

CMemDC2::CMemDC2(CDC* target, const RECT& rect)
{
    // Init runs in this constructor's body, where the virtual call already reaches
    // CMemDC2::MakeBitmap; from the base constructor it would reach CMemDC's.
    if (!Init(target, rect))
        return;
    // Start from what the target shows there.
    HDC dst = m_hDC;
    const int saved = ::SaveDC(dst);
    ::SetMapMode(dst, MM_TEXT);
    ::SetWindowOrgEx(dst, 0, 0, nullptr);
    ::SetViewportOrgEx(dst, 0, 0, nullptr);
    HDC src = target->GetSafeHdc();
    const int savedSrc = ::SaveDC(src);
    ::SetMapMode(src, MM_TEXT);
    ::SetWindowOrgEx(src, 0, 0, nullptr);
    ::SetViewportOrgEx(src, 0, 0, nullptr);
    ::BitBlt(dst, 0, 0, m_deviceRect.Width(), m_deviceRect.Height(), src, m_deviceRect.left, m_deviceRect.top, SRCCOPY);
    ::RestoreDC(src, savedSrc);
    ::RestoreDC(dst, saved);
}

CMemDC2::~CMemDC2()
{
    // The base destructor's own Release then finds no context and returns.
    Release();
}

HBITMAP CMemDC2::MakeBitmap(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first, so pixel (x, y) is at m_bits[y * width + x].
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The pixels belong to the DIB section, so this pointer ends with the bitmap.
    m_bits = bitmap ? static_cast<uint32_t*>(bits) : nullptr;
    return bitmap;
}

} // namespace quarnet
