/*
 * Draws the fitted image with a frame around the part on show in the view, and turns drags of that
 * frame into scrolling. Messages and palette events end in ScheduleRepaint, which starts a timer
 * unless one is running; its callback finds the window through the DelayedRepaintTimers table and
 * calls RepaintNow. Dragging skips this delay and redraws at once. Painting, hit testing and the
 * cursor all rely on GetVisibleRect, so they agree on where the frame is.
 */
#include "korvalis/shell/ZoomPreviewWindow.h"

#include "afx/Cursor.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/UScrollView.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/document/ThermoViewRelay.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
// The painter flags of the preview: plain picture with the objects, no handles or frames.
constexpr int kPreviewPainterFlags = ThermoImagePainter::PaintNoFusion | ThermoImagePainter::PaintObjectOption;

// Gives null for a missing document as well as for a view that cannot scroll, so callers need one
// test.
CUScrollView* ScrollViewOf(ThermoDoc* document)
{
    return document ? dynamic_cast<CUScrollView*>(document->GetView()) : nullptr;
}
} // namespace

std::map<UINT_PTR, ZoomPreviewWindow*>& DelayedRepaintTimers::Map()
{
    static std::map<UINT_PTR, ZoomPreviewWindow*> timers;
    return timers;
}

// The timers belong to no window, so the id is the one link back to the waiting object. RepaintNow
// kills the timer, which would otherwise keep firing, and erases its entry; the iterator must not
// be used after that call.
void DelayedRepaintTimers::OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto& timers = Map();
    const auto it = timers.find(id);
    if (it == timers.end() || !it->second)
    {
        // A timer that nobody waits for any more.
        ::KillTimer(nullptr, id);
        if (it != timers.end())
            timers.erase(it);
        return;
    }
    it->second->RepaintNow();
}

BEGIN_MESSAGE_MAP(ZoomPreviewWindow, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ZoomPreviewWindow::ZoomPreviewWindow() : AppMessageSubscriber(1), m_relay(new ThermoDocPicturePalScaleEventRelay)
{
    m_relay->AddSink(*this);
}

ZoomPreviewWindow::~ZoomPreviewWindow()
{
    // The table holds a plain pointer to this window, so the entry must go before the object does.
    KillRepaintTimer();
    if (m_relay)
    {
        m_relay->RemoveSink(*this);
        m_relay->SetDocument(nullptr);
    }
}

BOOL ZoomPreviewWindow::Create(CWnd* parent, UINT id, DWORD exStyle)
{
    const RECT none{0, 0, 0, 0};
    return CWnd::CreateEx(exStyle, "KorvalisZoomPreview", "", WS_CHILD | WS_CLIPSIBLINGS, none, parent, id);
}

void ZoomPreviewWindow::SetDocument(ThermoDoc* document)
{
    // A repaint is scheduled even for the same document, because a newly presented frame arrives
    // through this path with the document unchanged.
    if (m_document != document)
    {
        m_document = document;
        m_relay->SetDocument(document);
        if (!document)
            m_dragging = false;
    }
    ScheduleRepaint();
}

CRect ZoomPreviewWindow::GetPictureRect() const
{
    if (!m_document || !GetSafeHwnd())
        return CRect();
    CRect client;
    GetClientRect(&client);
    return ThermoImagePainter(m_document, kPreviewPainterFlags).GetFittedImageRect(client);
}

// Maps the view's client area to image coordinates, cuts it to the image, and maps the rest into
// this window with the transform that fits the image here.
CRect ZoomPreviewWindow::GetVisibleRect() const
{
    CUScrollView* view = ScrollViewOf(m_document);
    if (!view || !view->GetSafeHwnd() || !GetSafeHwnd())
        return CRect();
    CRect shown;
    view->GetClientRect(&shown);
    view->ClientToView(static_cast<RECT&>(shown));
    CRect inImage;
    m_document->ViewToImageRect(inImage, shown);
    const CRect image = m_document->GetImageRect();
    CRect part;
    // When the whole image is on show, an empty rectangle is returned; that suppresses the frame
    // and also keeps a drag from starting.
    if (!part.IntersectRect(&inImage, &image) || part == image)
        return CRect();
    CRect client;
    GetClientRect(&client);
    ImageTransform fit(1000, 1000);
    CPoint origin;
    if (!ThermoImagePainter(m_document, kPreviewPainterFlags).FitTransformToRect(client, fit, origin))
        return CRect();
    CRect mapped = fit.ImageToView(part, ImageTransform::kMapAll);
    // The fitted transform does not include the picture's position in the window, so the origin is
    // added separately.
    mapped.OffsetRect(origin);
    return mapped;
}

void ZoomPreviewWindow::ScheduleRepaint()
{
    // A running timer is not restarted, so a steady stream of changes cannot keep postponing the
    // repaint. If SetTimer fails, m_timer stays 0 and the next request tries again.
    if (m_timer)
        return;
    m_timer = ::SetTimer(nullptr, 0, kRepaintDelayMs, &DelayedRepaintTimers::OnTimer);
    if (m_timer)
        DelayedRepaintTimers::Map()[m_timer] = this;
}

void ZoomPreviewWindow::KillRepaintTimer()
{
    if (!m_timer)
        return;
    ::KillTimer(nullptr, m_timer);
    // The id is the table's key, so the entry is erased before m_timer is cleared.
    DelayedRepaintTimers::Map().erase(m_timer);
    m_timer = 0;
}

void ZoomPreviewWindow::RepaintNow()
{
    KillRepaintTimer();
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void ZoomPreviewWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::ImageSetClearing:
        SetDocument(nullptr);
        break;
    case AppMsg::FramePresented:
        // A source that is not a ThermoDoc casts to null, which leaves the pane without a
        // document.
        SetDocument(dynamic_cast<ThermoDoc*>(message.source));
        break;
    case AppMsg::ObjectAdded:
    case AppMsg::ObjectChanged:
    case AppMsg::ObjectRemoved:
    case AppMsg::VisibleAreaChanged:
        ScheduleRepaint();
        break;
    default:
        break;
    }
}

void ZoomPreviewWindow::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    ScheduleRepaint();
}

void ZoomPreviewWindow::OnPalScaleEnabledChanged(PalScale&)
{
    ScheduleRepaint();
}

BOOL ZoomPreviewWindow::OnEraseBkgnd(CDC*)
{
    return TRUE; // painting covers the whole client area
}

// OnEraseBkgnd leaves the background alone, so each path here has to fill the entire client area.
void ZoomPreviewWindow::OnPaint()
{
    CPaintDC dc(this);
    ++m_paints;
    CRect client;
    GetClientRect(&client);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const CRect picture = GetPictureRect();
    if (!m_document || picture.IsRectEmpty())
    {
        dc.FillSolidRect(&client, face);
        return;
    }
    // The four bands around the picture.
    dc.FillSolidRect(client.left, client.top, client.Width(), picture.top - client.top, face);
    dc.FillSolidRect(client.left, picture.bottom, client.Width(), client.bottom - picture.bottom, face);
    // The side bands span just the picture's height, as the top and bottom bands already cover the
    // corners.
    dc.FillSolidRect(client.left, picture.top, picture.left - client.left, picture.Height(), face);
    dc.FillSolidRect(picture.right, picture.top, client.right - picture.right, picture.Height(), face);
    ThermoImagePainter(m_document, kPreviewPainterFlags).PaintFitted(&dc, client);
    const CRect visible = GetVisibleRect();
    if (visible.IsRectEmpty())
        return;
    // A black line with a white one inside it stays visible on dark and bright image areas alike.
    // A frame too small for an inner rectangle gets the black line alone.
    CBrush black(RGB(0, 0, 0));
    CBrush white(RGB(255, 255, 255));
    dc.FrameRect(&visible, &black);
    CRect inner = visible;
    inner.DeflateRect(1, 1);
    if (!inner.IsRectEmpty())
        dc.FrameRect(&inner, &white);
}

void ZoomPreviewWindow::OnLButtonDown(UINT flags, CPoint point)
{
    CUScrollView* view = ScrollViewOf(m_document);
    if (view && GetVisibleRect().PtInRect(point))
    {
        CRect client;
        GetClientRect(&client);
        CPoint origin;
        // The fitting transform is kept from the start of the drag, so OnMouseMove converts
        // distances at the scale under which the frame was grabbed.
        m_previewTransform = ImageTransform(1000, 1000);
        if (ThermoImagePainter(m_document, kPreviewPainterFlags)
                .FitTransformToRect(client, m_previewTransform, origin))
        {
            m_dragging = true;
            m_dragStart = point;
            m_scrollStart = view->GetScrollPosition();
            SetCapture();
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void ZoomPreviewWindow::OnMouseMove(UINT flags, CPoint point)
{
    CUScrollView* view = ScrollViewOf(m_document);
    if (m_dragging && view && m_document->GetTransform())
    {
        const double documentScale = m_document->GetTransform()->GetScaleRatio();
        const double previewScale = m_previewTransform.GetScaleRatio();
        if (previewScale > 0)
        {
            const int dx = point.x - m_dragStart.x;
            const int dy = point.y - m_dragStart.y;
            // Preview pixels are divided by the preview scale to get image pixels, then multiplied
            // by the document scale to get scroll distance. At scales 0.25 and 2, a move of 10
            // pixels scrolls by 80. Measuring from the start of the drag keeps rounding errors
            // from adding up.
            const CPoint target(m_scrollStart.x + static_cast<int>(documentScale * (dx / previewScale)),
                                m_scrollStart.y + static_cast<int>(documentScale * (dy / previewScale)));
            view->ScrollToPosition(target, 1);
            view->UpdateWindow();
            // The immediate redraw makes a pending delayed repaint superfluous.
            KillRepaintTimer();
            RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void ZoomPreviewWindow::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_dragging)
    {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns. The
        // capture is released only if this window still holds it.
        m_dragging = false;
        if (GetCapture() == this)
            ::ReleaseCapture();
    }
    CWnd::OnLButtonUp(flags, point);
}

// Also ends the drag when another window takes the capture and no button release arrives here.
void ZoomPreviewWindow::OnCaptureChanged(CWnd* window)
{
    m_dragging = false;
    CWnd::OnCaptureChanged(window);
}

BOOL ZoomPreviewWindow::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT && m_document)
    {
        CPoint at;
        ::GetCursorPos(&at);
        ScreenToClient(&at);
        if (GetVisibleRect().PtInRect(at))
        {
            if (HCURSOR cursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kDragCursorId)))
            {
                ::SetCursor(cursor);
                // TRUE ends the cursor handling. If the cursor cannot be loaded, the base class
                // chooses one instead.
                return TRUE;
            }
        }
    }
    return CWnd::OnSetCursor(window, hitTest, message);
}

void ZoomPreviewWindow::OnDestroy()
{
    // After this no timer entry or palette event source refers to the destroyed window through
    // this object.
    KillRepaintTimer();
    m_dragging = false;
    m_relay->SetDocument(nullptr);
    CWnd::OnDestroy();
}
} // namespace quarnet
