// Invalidation and painting: each window keeps a backing image; WM_NCPAINT and WM_PAINT draw into it
// through device contexts over the image, and the window's widget shows the image.
#include "afx/OnScreen.h"
#include "afx/PaintDC.h"

#include "afx/WndImpl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QFont>
#include <QtGui/QRegion>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace quarnet::afx::detail;

namespace
{
// Device contexts handed out by BeginPaint, GetDC and GetWindowDC, with their windows.
thread_local std::unordered_map<HDC, HWND> t_windowDCs;
// Painting of a widget in progress: what is drawn then is shown by that same paint.
thread_local int t_paintDepth = 0;

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{} : r;
}

// The client area in client coordinates and in the window's own.
RECT ClientArea(const WindowRecord& rec)
{
    const int w = rec.rect.right - rec.rect.left - rec.inset.left - rec.inset.right;
    const int h = rec.rect.bottom - rec.rect.top - rec.inset.top - rec.inset.bottom;
    return {0, 0, std::max(w, 0), std::max(h, 0)};
}
RECT ClientInWindow(const WindowRecord& rec)
{
    RECT c = ClientArea(rec);
    return {c.left + rec.inset.left, c.top + rec.inset.top, c.right + rec.inset.left, c.bottom + rec.inset.top};
}

using quarnet::gdi::Region;

RECT BoxOf(const Region& region)
{
    const std::vector<RECT> rects = region.Rects();
    if (rects.empty())
        return RECT{};
    RECT box = rects.front();
    for (const RECT& r : rects)
    {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

// The region behind a region handle, read through its data; ok false for a handle that is none.
Region RegionOfHandle(HRGN handle, bool& ok)
{
    ok = false;
    const DWORD size = ::GetRegionData(handle, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return Region();
    std::vector<uint8_t> bytes(size);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (::GetRegionData(handle, size, data) != size)
        return Region();
    const size_t count = std::min<size_t>(data->rdh.nCount, (size - sizeof(RGNDATAHEADER)) / sizeof(RECT));
    std::vector<RECT> rects(count);
    if (count)
        std::memcpy(rects.data(), data->Buffer, count * sizeof(RECT));
    ok = true;
    return Region::FromRects(rects.data(), rects.size());
}

// Gives the window an image of its size; a new or resized image waits to be painted whole.
void EnsureSurface(WindowRecord& rec)
{
    if (!rec.surface)
        rec.surface = std::make_shared<quarnet::gdi::ScreenSurface>();
    const int w = rec.rect.right - rec.rect.left, h = rec.rect.bottom - rec.rect.top;
    if (rec.surface->Width() == w && rec.surface->Height() == h)
        return;
    rec.surface->Resize(w, h);
    rec.ncDirty = true;
    rec.update = Region::FromRect(ClientArea(rec));
    rec.updateErase = true;
}

void Show(WindowRecord& rec, const RECT& windowPart)
{
    if (t_paintDepth > 0 || !rec.widget || !rec.redraw || IsEmpty(windowPart))
        return;
    rec.widget->update(windowPart.left, windowPart.top, windowPart.right - windowPart.left,
                       windowPart.bottom - windowPart.top);
}

HDC HandOut(HDC dc, HWND hWnd)
{
    if (dc)
        t_windowDCs[dc] = hWnd;
    return dc;
}

// Asks Qt to show a part of the window (widget coordinates) again after the window's own pixels
// changed there. Qt would repaint every child widget inside the part as well; child windows whose
// every pixel is their own cover the window's pixels under them, so their places are left out and
// they are not repainted for a change of their parent (as the window system leaves the children
// of an invalidated window alone).
void ShowOwnPixels(const WindowRecord& rec, const QRect& part)
{
    if (!rec.widget || !rec.redraw || part.isEmpty())
        return;
    QRegion region(part);
    for (HWND child : rec.children)
    {
        const WindowRecord* c = Lookup(child);
        if (c && c->widget && (c->style & WS_VISIBLE) && c->widget->parentWidget() == rec.widget &&
            c->widget->isVisible() && c->widget->testAttribute(Qt::WA_OpaquePaintEvent))
            region -= c->widget->geometry();
    }
    if (!region.isEmpty())
        rec.widget->update(region);
}

// A context that draws nowhere, for a window whose area is empty.
HDC EmptyDC(HWND hWnd)
{
    return HandOut(::CreateCompatibleDC(nullptr), hWnd);
}
} // namespace

namespace quarnet::afx::detail
{
void ExposeUnderChild(const WindowRecord& child, const RECT& left)
{
    if (!(child.style & WS_CHILD) || IsEmpty(left))
        return;
    const WindowRecord* parent = Lookup(child.parent);
    if (parent && (parent->style & WS_CLIPCHILDREN))
        ::InvalidateRect(child.parent, &left, TRUE);
}

void ShowPendingPaint(const WindowRecord& rec)
{
    if (!rec.widget || !rec.redraw)
        return;
    if (rec.ncDirty)
        rec.widget->update();
    else if (!rec.update.IsEmpty())
    {
        const RECT box = BoxOf(rec.update);
        ShowOwnPixels(
            rec, QRect(box.left + rec.inset.left, box.top + rec.inset.top, box.right - box.left, box.bottom - box.top));
    }
}

bool PaintWindow(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return false;
    EnsureSurface(*rec);
    if (rec->surface->IsEmpty())
        return false;
    ++t_paintDepth;
    const bool frame = rec->inset.left || rec->inset.top || rec->inset.right || rec->inset.bottom;
    if (rec->ncDirty)
    {
        rec->ncDirty = false;
        if (frame)
            ::SendMessage(hWnd, WM_NCPAINT, 1, 0);
    }
    rec = Lookup(hWnd);
    if (rec && !rec->update.IsEmpty())
        ::SendMessage(hWnd, WM_PAINT, 0, 0);
    --t_paintDepth;
    return Lookup(hWnd) != nullptr;
}
} // namespace quarnet::afx::detail

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    const RECT part = lpRect ? Intersect(*lpRect, ClientArea(*rec)) : ClientArea(*rec);
    if (IsEmpty(part))
        return TRUE;
    rec->update = Region::Combine(rec->update, Region::FromRect(part), Region::Op::Or);
    rec->updateErase = rec->updateErase || bErase;
    // Unlike the contexts' own drawing, an invalidation made while painting asks for one more paint.
    ShowOwnPixels(*rec, QRect(part.left + rec->inset.left, part.top + rec->inset.top, part.right - part.left,
                              part.bottom - part.top));
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    if (lpRect)
        rec->update = Region::Combine(rec->update, Region::FromRect(*lpRect), Region::Op::Diff);
    else
        rec->update = Region();
    if (rec->update.IsEmpty())
        rec->updateErase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL)
{
    WindowRecord* rec = Lookup(hWnd);
    if (lpRect)
        *lpRect = rec ? BoxOf(rec->update) : RECT{};
    return rec && !rec->update.IsEmpty();
}

BOOL UpdateWindow(HWND hWnd)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    if (!IsWindowVisible(hWnd) || !rec->redraw)
        return TRUE;
    const bool waiting = !rec->update.IsEmpty() || rec->ncDirty || !rec->surface;
    if (waiting && PaintWindow(hWnd))
        if ((rec = Lookup(hWnd)) != nullptr && rec->widget)
            ShowOwnPixels(*rec, rec->widget->rect());
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return FALSE;
    if (hrgnUpdate)
    {
        // The region itself, not its bounding box: parts far apart stay apart.
        bool ok = false;
        const Region region = RegionOfHandle(static_cast<HRGN>(hrgnUpdate), ok);
        if (!ok)
            return FALSE;
        for (const RECT& r : region.Rects())
            if (flags & RDW_INVALIDATE)
                ::InvalidateRect(hWnd, &r, (flags & RDW_ERASE) != 0);
            else if (flags & RDW_VALIDATE)
                ::ValidateRect(hWnd, &r);
    }
    else if (flags & RDW_INVALIDATE)
        ::InvalidateRect(hWnd, lprcUpdate, (flags & RDW_ERASE) != 0);
    else if (flags & RDW_VALIDATE)
        ::ValidateRect(hWnd, lprcUpdate);
    if ((flags & RDW_FRAME) && (rec = Lookup(hWnd)) != nullptr)
    {
        rec->ncDirty = true;
        if (rec->widget && rec->redraw)
            rec->widget->update();
    }
    if ((flags & RDW_ALLCHILDREN) && (rec = Lookup(hWnd)) != nullptr)
    {
        const std::vector<HWND> children = rec->children;
        for (HWND child : children)
            ::RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW & ~RDW_ERASENOW);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        ::UpdateWindow(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !lpPaint)
        return nullptr;
    EnsureSurface(*rec);
    *lpPaint = PAINTSTRUCT{};
    const Region waiting = rec->update;
    lpPaint->rcPaint = BoxOf(waiting);
    const bool erase = rec->updateErase;
    // Validated now: what the handler invalidates while painting waits for the next paint.
    rec->update = Region();
    rec->updateErase = false;
    HDC dc = HandOut(rec->surface->CreateDC(ClientInWindow(*rec)), hWnd);
    if (!dc)
        dc = EmptyDC(hWnd);
    if (!dc)
        return nullptr;
    // Drawing reaches only the waiting region: its box less the gaps between its parts.
    const RECT& p = lpPaint->rcPaint;
    ::IntersectClipRect(dc, p.left, p.top, p.right, p.bottom);
    for (const RECT& gap : Region::Combine(Region::FromRect(p), waiting, Region::Op::Diff).Rects())
        ::ExcludeClipRect(dc, gap.left, gap.top, gap.right, gap.bottom);
    // A window that clips its children leaves their places alone: their pixels are their own.
    if (rec->style & WS_CLIPCHILDREN)
        for (HWND child : rec->children)
            if (const WindowRecord* c = Lookup(child); c && (c->style & WS_VISIBLE) && (c->style & WS_CHILD))
                ::ExcludeClipRect(dc, c->rect.left, c->rect.top, c->rect.right, c->rect.bottom);
    lpPaint->hdc = dc;
    if (erase)
        lpPaint->fErase = ::SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    if (!lpPaint || !lpPaint->hdc)
        return FALSE;
    ::ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    if (!hWnd)
        return EmptyDC(nullptr); // the screen: measuring and compatible contexts
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return nullptr;
    EnsureSurface(*rec);
    HDC dc = HandOut(rec->surface->CreateDC(ClientInWindow(*rec)), hWnd);
    return dc ? dc : EmptyDC(hWnd);
}

HDC GetWindowDC(HWND hWnd)
{
    if (!hWnd)
        return EmptyDC(nullptr);
    WindowRecord* rec = Lookup(hWnd);
    if (!rec)
        return nullptr;
    EnsureSurface(*rec);
    HDC dc = HandOut(rec->surface->CreateDC(RECT{0, 0, rec->surface->Width(), rec->surface->Height()}), hWnd);
    return dc ? dc : EmptyDC(hWnd);
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    auto it = t_windowDCs.find(hDC);
    if (it == t_windowDCs.end() || it->second != hWnd)
        return 0;
    t_windowDCs.erase(it);
    ::DeleteDC(hDC);
    if (WindowRecord* rec = Lookup(hWnd))
        Show(*rec, RECT{0, 0, rec->rect.right - rec->rect.left, rec->rect.bottom - rec->rect.top});
    return 1;
}

// ---- the framework's contexts and members

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}
CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    Attach(::GetDC(m_hWnd));
}
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr)
{
    Attach(::GetWindowDC(m_hWnd));
}
CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CDC* CWnd::GetDC()
{
    HDC dc = ::GetDC(m_hWnd);
    return dc ? CDC::FromHandle(dc) : nullptr;
}
CDC* CWnd::GetWindowDC()
{
    HDC dc = ::GetWindowDC(m_hWnd);
    return dc ? CDC::FromHandle(dc) : nullptr;
}
int CWnd::ReleaseDC(CDC* pDC)
{
    return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->GetSafeHandle() : nullptr), bRedraw);
}
CFont* CWnd::GetFont() const
{
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    return font ? CFont::FromHandle(font) : nullptr;
}

namespace quarnet::afx::detail
{
// The Qt font a window's widget shows its text in for a GDI font; false for a handle that is no font.
bool ApplyFont(QWidget* widget, HFONT font)
{
    LOGFONTA lf{};
    if (!widget || !font || ::GetObject(font, sizeof lf, &lf) != static_cast<int>(sizeof lf))
        return false;
    QFont f(QString::fromUtf8(lf.lfFaceName));
    // Negative heights are character heights, positive ones cell heights (about a fifth more).
    int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight * 4 / 5;
    f.setPixelSize(std::clamp(pixels, 1, 1000));
    if (lf.lfWeight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    widget->setFont(f);
    return true;
}
} // namespace quarnet::afx::detail

namespace quarnet::afx
{
bool PaintOnScreenNow(HWND hWnd, int timeoutMs)
{
    WindowRecord* rec = Lookup(hWnd);
    if (!rec || !rec->widget || (rec->style & WS_CHILD) || !(rec->style & WS_VISIBLE) || !IsGuiThread())
        return false;
    UpdateWindow(hWnd);
    QPointer<QWidget> widget = rec->widget;
    const auto exposed = [&widget] { return widget && widget->windowHandle() && widget->windowHandle()->isExposed(); };
    QElapsedTimer clock;
    clock.start();
    // The window system shows a new window a moment after it was asked to; only its own events are
    // wanted here, so input and sockets wait for the loop.
    while (widget && widget->isVisible() && !exposed() && clock.elapsed() < timeoutMs)
    {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        if (!exposed())
            QThread::msleep(5);
    }
    if (!exposed())
        return false;
    widget->repaint();
    return true;
}
} // namespace quarnet::afx
