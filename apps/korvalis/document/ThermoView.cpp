/*
 * Shows a thermogram document in a scrolling, zoomable window and prints it, with a helper window
 * that runs the print preview. Document updates arrive in OnUpdate, which adjusts the scroll
 * range, announces a changed visible part and invalidates; OnPaint then draws the image and fills
 * what lies around it. Messages and commands are offered to the current analysis tool before the
 * view handles them. Palette changes come through a relay that the view and the preview both
 * listen to. The tool set points back to the view, so it is detached at WM_DESTROY or, at the
 * latest, in the destructor.
 */
#include "korvalis/document/ThermoView.h"

#include "korvalis/document/AnaTool.h"
#include "korvalis/document/AnaToolSelect.h"
#include "korvalis/document/AnaToolSet.h"

#include "afx/Menu.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/PreviewView.h"
#include "afx/PrintInfo.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/DocumentPicture.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/VisualTheme.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/FrameWnd.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
// Paint flags of the image painter: object handles and composite part frames.
constexpr int kPaintHandles = 1;
constexpr int kPaintFrames = 2;

// The window paints through a buffer of the system (extended style).
constexpr DWORD kExComposited = 0x02000000L;
// Answers to WM_MOUSEACTIVATE: activate, activate and eat the click.
constexpr LRESULT kMouseActivate = 1;
constexpr LRESULT kMouseActivateAndEat = 2;

// The menu bar's popup that holds the "Pixel Value" submenu (the temperature menu).
constexpr int kTemperatureMenuPosition = 5;

// One row per kind of pixel value. The bits are those of the mask from
// CKaloType::GetPixelValueType, and the order of the rows is the order of the menu entries.
const struct
{
    int bit;
    const char* key;
    const char* text;
    UINT command;
} kPixelKinds[] = {
    {1, "QV001167", "Temperature", 1032},
    {2, "QV001168", "Object Signal", 1033},
    {4, "QV001169", "Digital Counts", 1034},
};

CString PixelValueCaption()
{
    return TranslateText("QV001165", "Pixel Value");
}

// The box an analysis object occupies in view coordinates (caption included); empty for objects
// that draw nothing.
CRect ObjectBox(AnaObject*)
{
    return CRect();
}
} // namespace

IMPLEMENT_DYNCREATE(ThermoView, CScrollView)

BEGIN_MESSAGE_MAP(ThermoView, CScrollView)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_MOUSELEAVE()
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, ThermoView::OnFilePrintPreview)
END_MESSAGE_MAP()

ThermoView::ThermoView() : m_commands(this)
{
    SetOption(1);
    // The system buffers the window unless the setting is 0. The choice is read once here, because
    // PreCreateWindow and OnPaint must agree on it for the life of the window.
    m_doubleBufferBySystem = AppConfig::GetInt("Drawing", "DoubleBufferringBySystem", 1) != 0;
    m_relay.AddSink(*this);
}

ThermoView::~ThermoView()
{
    // Still set only when no WM_DESTROY passed through OnWndMsg, which detaches the tools itself.
    if (m_tools)
        m_tools->SetView(nullptr);
    m_relay.RemoveSink(*this);
    m_relay.SetDocument(nullptr);
}

ThermoDoc* ThermoView::GetThermoDocument() const
{
    return dynamic_cast<ThermoDoc*>(GetDocument());
}

// Null before the window exists, since there is no parent to ask yet, and null when the parent
// frame does not implement the interface; callers have to test the result.
IThermoViewFrame* ThermoView::GetThermoFrame() const
{
    return m_hWnd ? dynamic_cast<IThermoViewFrame*>(GetParentFrame()) : nullptr;
}

// Without border and client edge the image area reaches the edge of the window.
BOOL ThermoView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~WS_BORDER;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    if (m_doubleBufferBySystem)
        cs.dwExStyle |= kExComposited;
    return CScrollView::PreCreateWindow(cs);
}

void ThermoView::OnInitialUpdate()
{
    ThermoDoc* document = GetThermoDocument();
    // The base call below already runs OnUpdate once with hint 0, so the relay gets its document
    // first, and the scroll sizes are set before the frame places itself.
    m_relay.SetDocument(document);
    CScrollView::OnInitialUpdate();
    // The tools work on this view from its first update until it is destroyed.
    if (IThermoViewFrame* frame = GetThermoFrame(); frame && !m_tools)
        if ((m_tools = frame->GetViewToolSet()) != nullptr)
            m_tools->SetView(this);
    if (document && document->GetImageSequence()->GetFrameCount() > 0)
        if (IThermoViewFrame* frame = GetThermoFrame())
            frame->PlaceInitially();
}

// Hints 0, 3, 4 and 5 concern this view and others are ignored. Each of the four refreshes scroll
// range, auto-scroll and window; 3 and 5 also announce the visible area and refresh the pixel
// readout, and only 3 looks at the pixel value menu.
void ThermoView::OnUpdate(CView*, LPARAM hint, CObject*)
{
    if (hint != 0 && hint != 3 && hint != 4 && hint != 5)
        return;
    ThermoDoc* document = GetThermoDocument();
    if (!document)
        return;
    CRect total;
    document->ImageToViewRect(total, document->GetImageRect());
    total.NormalizeRect();
    if (total.Size() != GetTotalSize())
        SetScrollSizes(MM_TEXT, total.Size());
    if (hint == 3 || hint == 5)
    {
        const CSize imageSize = document->GetImageRect().Size();
        // Only a new image size starts a delayed fit. A zoom change leaves the image size alone,
        // so the fit cannot start itself again through this path.
        if (imageSize != m_lastImageSize)
        {
            m_lastImageSize = imageSize;
            if (m_fitToWindow && m_hWnd)
                SetTimer(kFitTimer, kFitDelayMs);
        }
        // Another picture, or the same seen through another transform: announced in any case.
        m_announcedArea.reset();
        SendVisibleAreaChanged();
        if (IThermoViewFrame* frame = GetThermoFrame())
            frame->UpdatePixelInfoFromCursor(document);
        if (hint == 3)
            UpdatePixelValueMenu();
    }
    UpdateAutoScroll();
    if (m_hWnd)
        Invalidate(FALSE);
}

// Compares client size, scroll position and total size with the last announced state. Without a
// window the first two keep their defaults, and only the total counts.
void ThermoView::SendVisibleAreaChanged()
{
    ThermoDoc* document = GetThermoDocument();
    if (!document)
        return;
    // One announcement per change: a layout that sizes the view to the same place again changes
    // nothing that the listeners show.
    VisibleArea area;
    if (m_hWnd)
    {
        CRect client;
        GetClientRect(&client);
        area.client = client.Size();
        area.scroll = GetScrollPosition();
    }
    area.total = GetTotalSize();
    if (m_announcedArea && *m_announcedArea == area)
        return;
    // Stored before sending, so a listener that leads back here with the same area ends at the
    // comparison above instead of sending again.
    m_announcedArea = area;
    document->SendAppMessage(AppMsg::VisibleAreaChanged, 0, nullptr);
}

// The colour around the image. The theme may use a different one for a maximized frame; without a
// theme it is a medium grey.
COLORREF ThermoView::OutsideColor() const
{
    bool maximized = false;
    if (CFrameWnd* frame = m_hWnd ? GetParentFrame() : nullptr)
        maximized = frame->IsZoomed() != FALSE;
    IVisualTheme* theme = GetVisualTheme();
    return theme ? theme->GetBackgroundColor(maximized) : RGB(128, 128, 128);
}

// Reports the background as erased. OnPaint covers the whole clip box itself, and a separate erase
// would show as flicker.
BOOL ThermoView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// Draws in view coordinates, so the caller must already have moved the DC's origin by the scroll
// position. Without a valid thermogram, or when the clip misses the image, the clip is filled with
// the outside colour.
void ThermoView::PaintImage(CDC* dc, const CRect& viewClip, int flags)
{
    ThermoDoc* document = GetThermoDocument();
    CThermo* thermo = document ? document->GetThermo() : nullptr;
    const COLORREF outside = OutsideColor();
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
    {
        dc->FillSolidRect(&viewClip, outside);
        return;
    }
    CRect imageView;
    document->ImageToViewRect(imageView, document->GetImageRect());
    CRect visible;
    if (!visible.IntersectRect(&viewClip, &imageView))
    {
        dc->FillSolidRect(&viewClip, outside);
        return;
    }
    ThermoImagePainter(document, flags).Paint(dc, viewClip);
    // What the clip holds outside the image.
    for (const CRect& band : {CRect(viewClip.left, viewClip.top, viewClip.right, imageView.top),
                              CRect(viewClip.left, imageView.bottom, viewClip.right, viewClip.bottom),
                              CRect(viewClip.left, imageView.top, imageView.left, imageView.bottom),
                              CRect(imageView.right, imageView.top, viewClip.right, imageView.bottom)})
    {
        CRect r;
        if (r.IntersectRect(&band, &viewClip))
            dc->FillSolidRect(&r, outside);
    }
}

// Paints through an own bitmap when the system does not buffer, otherwise straight to the window.
// If the bitmap or its DC cannot be created, the direct path is taken as well. PrePaint and
// PostPaint enclose the drawing on both paths.
void ThermoView::OnPaint()
{
    CPaintDC paint(this);
    PrePaint(&paint);
    CRect clip;
    paint.GetClipBox(&clip);
    // An empty clip box would give an empty bitmap, so the whole client area is painted instead.
    if (clip.IsRectEmpty())
        GetClientRect(&clip);
    CRect viewClip = clip;
    ClientToView(static_cast<RECT&>(viewClip));
    const CPoint s = GetDeviceScrollPosition();
    const COLORREF outside = OutsideColor();
    if (!m_doubleBufferBySystem)
    {
        // Off-screen over the clip box, copied to the screen in one step.
        CDC memory;
        CBitmap bitmap;
        if (memory.CreateCompatibleDC(&paint) && bitmap.CreateCompatibleBitmap(&paint, clip.Width(), clip.Height()))
        {
            CBitmap* old = memory.SelectObject(&bitmap);
            // The bitmap covers just the clip box, so client point clip.left, clip.top has to land
            // on its pixel 0, 0.
            memory.SetViewportOrg(-clip.left, -clip.top);
            FillOutsideRect(&memory, outside);
            // Now view coordinates: with clip.left 30 and a scroll position of 100, view x 150 is
            // client x 50 and goes to bitmap x 20 (150 - 30 - 100).
            memory.SetViewportOrg(-clip.left - s.x, -clip.top - s.y);
            PaintImage(&memory, viewClip, kPaintHandles | kPaintFrames | 4);
            // BitBlt reads its source in the memory DC's logical coordinates; with the shifted
            // origin it would copy from the wrong place.
            memory.SetViewportOrg(0, 0);
            paint.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memory, 0, 0, SRCCOPY);
            // A bitmap that is still selected into a DC cannot be deleted, so the old one goes
            // back before both objects are destroyed.
            memory.SelectObject(old);
            PostPaint(&paint);
            return;
        }
    }
    FillOutsideRect(&paint, outside);
    const CPoint previous = paint.SetViewportOrg(-s.x, -s.y);
    PaintImage(&paint, viewClip, kPaintHandles | kPaintFrames | 4);
    paint.SetViewportOrg(previous.x, previous.y);
    PostPaint(&paint);
}

// Draws the entire scrollable area at the current zoom. Handles and part frames are aids for the
// screen and stay off paper.
void ThermoView::OnDraw(CDC* dc)
{
    const CSize total = GetTotalSize();
    PaintImage(dc, CRect(0, 0, total.cx, total.cy), dc->IsPrinting() ? 0 : (kPaintHandles | kPaintFrames));
}

void ThermoView::OnMouseMove(UINT flags, CPoint point)
{
    ThermoDoc* document = GetThermoDocument();
    if (document)
    {
        POINT viewPoint = point;
        ClientToView(viewPoint);
        CPoint imagePoint;
        document->ViewToImagePoint(imagePoint, viewPoint);
        CRect client;
        GetClientRect(&client);
        // Both tests are needed: while the mouse is captured, points outside the client area
        // arrive too, and they may still map onto a part of the image that is scrolled out of
        // sight.
        const bool inside = client.PtInRect(point) && document->GetImageRect().PtInRect(imagePoint);
        if (IThermoViewFrame* frame = GetThermoFrame())
            frame->ShowPixelInfo(document, imagePoint, inside);
    }
    // TrackMouseEvent reports one leave and then stops. The flag avoids a request at every move,
    // OnMouseLeave clears it, and a failed request is tried again at the next move.
    if (!m_leaveTracking)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        m_leaveTracking = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    Default();
    (void)flags;
}

void ThermoView::OnMouseLeave()
{
    if (IThermoViewFrame* frame = GetThermoFrame())
        frame->ShowPixelInfo(GetThermoDocument(), CPoint(0, 0), false);
    m_leaveTracking = 0;
}

// Dragging a border sends many sizes. Setting the same timer again restarts its delay, so the zoom
// is fitted once, after the window has come to rest.
void ThermoView::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    SendVisibleAreaChanged();
    if (m_fitToWindow)
        SetTimer(kFitTimer, kFitDelayMs);
    AutoScrollUpdate();
}

void ThermoView::OnTimer(UINT_PTR id)
{
    if (id != kFitTimer)
    {
        Default();
        return;
    }
    // Windows timers repeat until killed; this one is meant to fire once per request.
    KillTimer(kFitTimer);
    FitZoomToWindow();
}

// Switching on fits at once, without the delay. Switching off keeps the present zoom, because
// FitZoomToWindow then returns early.
void ThermoView::SetFitToWindow(bool fit)
{
    m_fitToWindow = fit;
    FitZoomToWindow();
}

// Takes the smaller of the height and width ratios, so the whole image fits. With a margin of 20,
// a window 1220 wide and 820 high and an image of 320 x 240, the ratios are 3.75 and 3.33, and
// 3.33 is used.
void ThermoView::FitZoomToWindow()
{
    ThermoDoc* document = GetThermoDocument();
    if (!m_fitToWindow || !document || !m_hWnd)
        return;
    // Only the rotation is applied: a quarter turn swaps width and height, while including the
    // present zoom would make the new factor depend on the old one.
    const CRect rotated = document->GetTransform()->ImageToView(document->GetImageRect(), ImageTransform::kMapRotate);
    if (rotated.Width() <= 0 || rotated.Height() <= 0)
        return; // nothing to fit, and no division by a zero size
    CRect window;
    // The outer window size stays the same when scroll bars come or go; the client size would
    // change with them and could make the fit swing back and forth.
    GetWindowRect(&window);
    const int margin = CScreenDPIInfo::Instance().ToScreenDPI(20);
    const double factor = std::min(static_cast<double>(window.Height() - margin) / rotated.Height(),
                                   static_cast<double>(window.Width() - margin) / rotated.Width());
    document->GetDisplay().SetZoomFactor(factor);
}

void ThermoView::OnKeyDown(UINT key, UINT, UINT)
{
    // OnScroll takes the horizontal scroll code in the low byte and the vertical one in the high
    // byte. 0xFF is no scroll code and leaves that axis alone, while Home and End move both axes
    // to a corner.
    switch (key)
    {
    case VK_PRIOR:
        OnScroll(MAKEWORD(0xFF, SB_PAGEUP), 0);
        break;
    case VK_NEXT:
        OnScroll(MAKEWORD(0xFF, SB_PAGEDOWN), 0);
        break;
    case VK_END:
        OnScroll(MAKEWORD(SB_BOTTOM, SB_BOTTOM), 0);
        break;
    case VK_HOME:
        OnScroll(MAKEWORD(SB_TOP, SB_TOP), 0);
        break;
    case VK_LEFT:
        OnScroll(MAKEWORD(SB_LINEUP, 0xFF), 0);
        break;
    case VK_UP:
        OnScroll(MAKEWORD(0xFF, SB_LINEUP), 0);
        break;
    case VK_RIGHT:
        OnScroll(MAKEWORD(SB_LINEDOWN, 0xFF), 0);
        break;
    case VK_DOWN:
        OnScroll(MAKEWORD(0xFF, SB_LINEDOWN), 0);
        break;
    default:
        break;
    }
    Default();
}

void ThermoView::AfterScroll()
{
    SendVisibleAreaChanged();
}

void ThermoView::BeginSelection(const CPoint& viewPoint)
{
    CUScrollView::BeginSelection(viewPoint);
}

void ThermoView::ChangeSelection(const CPoint& viewPoint)
{
    CUScrollView::ChangeSelection(viewPoint);
}

void ThermoView::EndSelection(const CPoint& viewPoint)
{
    CUScrollView::EndSelection(viewPoint);
}

AnaTool* ThermoView::GetCurrentTool() const
{
    return m_tools ? m_tools->GetCurrentTool() : nullptr;
}

BOOL ThermoView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Detached before the tool lookup below, so GetCurrentTool returns null and the tools do not
    // handle a message for a window that is going away.
    if (message == WM_DESTROY && m_tools)
    {
        m_tools->SetView(nullptr);
        m_tools = nullptr;
    }
    // The current tool sees every message first; what it consumes goes no further.
    if (AnaTool* tool = GetCurrentTool())
        if (tool->OnWndMsg(message, wParam, lParam, pResult))
            return TRUE;
    const BOOL handled = CUScrollView::OnWndMsg(message, wParam, lParam, pResult);
    // The view needs the focus after a click because OnCmdMsg offers commands to the tool only
    // while the view has it.
    if (message == WM_MOUSEACTIVATE && pResult && (*pResult == kMouseActivate || *pResult == kMouseActivateAndEat))
        SetFocus();
    return handled;
}

SelectionCommandContext& ThermoView::GetSelectionContext()
{
    // The current tool's context holds the point of its last context menu, where a paste from
    // that menu belongs.
    if (auto* tool = dynamic_cast<AnaToolSelect*>(GetCurrentTool()); tool && tool->GetSafeHwnd())
        return tool->GetCommandContext();
    // The view's own context is filled anew at each call, so it does not keep a document from
    // earlier.
    m_selectionContext.document = GetThermoDocument();
    m_selectionContext.view = this;
    return m_selectionContext;
}

BOOL ThermoView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    // While the view has the focus, commands reach the current tool first.
    if (AnaTool* tool = GetCurrentTool(); tool && m_hWnd && CWnd::GetFocus() == this)
        if (tool->OnCmdMsg(id, code, extra, handlerInfo))
            return TRUE;
    // With handlerInfo set, the framework only asks whether a handler exists. The command must not
    // run then, so just its id is tested.
    if (handlerInfo ? IsSelectionCommandId(id) : HandleSelectionCommand(GetSelectionContext(), id, code, extra))
        return TRUE;
    if (m_commands.OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    return CUScrollView::OnCmdMsg(id, code, extra, handlerInfo);
}

void ThermoView::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    if (m_hWnd)
        Invalidate(TRUE);
}

void ThermoView::OnPalScaleEnabledChanged(PalScale&) {}

// Rectangle around the connected parts in use, starting from the first of them in list order. It
// is empty when every part is in use or there are none, as no part then stands out to be scrolled
// to.
CRect ThermoView::GetActivePartsRect(const std::vector<PartLayout>& parts)
{
    if (std::all_of(parts.begin(), parts.end(), [](const PartLayout& p) { return p.inUse; }))
        return CRect();
    CRect group;
    bool started = false;
    for (const PartLayout& part : parts)
    {
        if (!part.inUse)
            continue;
        if (!started)
        {
            group = part.rect;
            started = true;
            continue;
        }
        // Growing by one pixel turns a shared edge into an overlap. A part at 100..200 beside a
        // group of 0..100, both 100 high, overlaps by 1 x 100 and joins. Parts that touch only at
        // a corner overlap by 1 x 1, which the test for more than 1 keeps out.
        CRect grown = part.rect;
        grown.InflateRect(1, 1);
        CRect common;
        if (common.IntersectRect(&grown, &group) && static_cast<int64_t>(common.Width()) * common.Height() > 1)
            group.UnionRect(&group, &part.rect);
    }
    return group;
}

CRect ThermoView::GetActivePartsRect(const CThermo* thermo)
{
    // A plain thermogram is one part, always in use.
    if (!thermo)
        return CRect();
    // As the only part is in use, the result is an empty rectangle: a plain thermogram gives no
    // target for auto-scrolling.
    return GetActivePartsRect(std::vector<PartLayout>{{true, CRect(0, 0, thermo->m_width, thermo->m_height)}});
}

CRect ThermoView::GetActivePartsRect(const CompositeThermo* composite)
{
    if (!composite)
        return CRect();
    std::vector<PartLayout> parts;
    for (const ThermoLayout& layout : composite->Images())
        parts.push_back({layout.inUse, layout.rect});
    return GetActivePartsRect(parts);
}

// Keeps the group of parts in use visible while following is on, and drops the scroller when it is
// off. An unchanged group only updates the present scroller; a new one gets a scroller for its
// rectangle in view coordinates.
void ThermoView::UpdateAutoScroll()
{
    if (!m_hWnd)
        return;
    if (!m_followParts)
    {
        AutoScroll(nullptr);
        return;
    }
    ThermoDoc* document = GetThermoDocument();
    const CompositeThermo* composite = document ? document->GetCompositeImage() : nullptr;
    const CRect r =
        composite ? GetActivePartsRect(composite) : GetActivePartsRect(document ? document->GetThermo() : nullptr);
    if (r == m_lastPartsRect)
    {
        AutoScrollUpdate();
        return;
    }
    m_lastPartsRect = r;
    if (!r.IsRectEmpty() && document)
    {
        CRect view;
        document->ImageToViewRect(view, r);
        AutoScroll(new CUAutoScroller(view));
    }
}

void ThermoView::SetFollowCompositeParts(ThermoView* view, bool follow, bool applyNow)
{
    if (!view)
        return;
    view->m_followParts = follow;
    // Forgetting the last rectangle makes the next update treat a non-empty group as new and set
    // up its scroller, even if the same group was followed before.
    view->m_lastPartsRect = CRect();
    if (applyNow)
        view->UpdateAutoScroll();
}

void ThermoView::ScrollObjectIntoView(AnaObject* object)
{
    if (!object || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    ClientToView(static_cast<RECT&>(client));
    const CRect box = ObjectBox(object);
    if (box.IsRectEmpty() || client.PtInRect(box.CenterPoint()))
        return;
    const CPoint s = GetDeviceScrollPosition();
    const CPoint c = box.CenterPoint();
    const CPoint m = client.CenterPoint();
    ScrollToPosition(CPoint(c.x + s.x - m.x, c.y + s.y - m.y), 1);
}

void ThermoView::InvalidateObject(ThermoView* view, CDC*, AnaObject* object)
{
    if (!view || !view->m_hWnd)
        return;
    CRect r;
    // No object stands for everything: the whole scrollable area is invalidated.
    if (!object)
    {
        const CSize total = view->GetTotalSize();
        r = CRect(0, 0, total.cx, total.cy);
    }
    else
    {
        r = ObjectBox(object);
        for (AnaObject* linked : object->GetLinkedObjects())
        {
            const CRect box = ObjectBox(linked);
            r.UnionRect(&r, &box);
        }
        // Objects that link to this one without being linked back.
        if (ThermoDoc* document = view->GetThermoDocument())
        {
            AnalysisObjects* all = document->GetAnalysisObjects();
            for (int i = 0; i < all->GetCount(); ++i)
            {
                AnaObject* other = all->GetAt(i);
                const auto& links = other->GetLinkedObjects();
                if (std::find(links.begin(), links.end(), object) != links.end())
                {
                    const CRect box = ObjectBox(other);
                    r.UnionRect(&r, &box);
                }
            }
        }
    }
    if (r.IsRectEmpty())
        return;
    view->ViewToClient(static_cast<RECT&>(r));
    view->InvalidateRect(&r, TRUE);
}

void ThermoView::RedrawObjects(ThermoView* view, const std::list<AnaObject*>& objects, bool redrawNow)
{
    // An empty list does nothing, whereas a list holding a null object redraws the whole area
    // through InvalidateObject.
    if (!view || !view->m_hWnd || objects.empty())
        return;
    CClientDC dc(view);
    for (AnaObject* object : objects)
        InvalidateObject(view, &dc, object);
    // Paints at once instead of waiting for the next WM_PAINT; whatever else was already invalid
    // is painted with it.
    if (redrawNow)
        view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);
}

void ThermoView::RedrawObject(ThermoView* view, AnaObject* object, bool redrawNow)
{
    RedrawObjects(view, std::list<AnaObject*>{object}, redrawNow);
}

// Fills the menu with the kinds in the mask and ticks the current one. Mask 5 (1 + 4) gives
// Temperature and Digital Counts at positions 0 and 1. With a single bit there is nothing to
// choose, so the result is false and the menu stays empty.
bool ThermoView::BuildPixelValueMenu(int mask, int currentKind, CMenu& menu)
{
    // The caller may pass a menu that was built before; its handle is released before a new one is
    // attached.
    menu.DestroyMenu();
    if (!menu.CreatePopupMenu())
        return false;
    int bits = 0;
    for (const auto& kind : kPixelKinds)
        if (mask & kind.bit)
            ++bits;
    if (bits < 2)
        return false;
    UINT position = 0;
    for (const auto& kind : kPixelKinds)
    {
        if (!(mask & kind.bit))
            continue;
        const UINT flags = MF_BYPOSITION | MF_STRING | (currentKind == kind.bit ? MF_CHECKED : MF_UNCHECKED);
        if (!menu.InsertMenu(position++, flags, kind.command, TranslateText(kind.key, kind.text)))
            return false;
    }
    return true;
}

void ThermoView::UpdatePixelValueMenu()
{
    ThermoDoc* document = GetThermoDocument();
    CThermo* thermo = document ? document->GetThermo() : nullptr;
    CKaloType* type = thermo ? CKalo::GetType(thermo->m_typeId) : nullptr;
    if (!type)
        return;
    const int mask = type->GetPixelValueType(thermo);
    // Rebuilding the submenu is needed only when the set of kinds differs from the one seen last.
    if (mask == m_pixelKinds)
        return;
    m_pixelKinds = mask;

    CXTPCommandBar* bar = m_menuBar;
    if (!bar)
    {
        CWnd* main = AfxGetMainWnd();
        CXTPCommandBars* bars = nullptr;
        if (auto* mdi = dynamic_cast<CXTPMDIFrameWnd*>(main))
            bars = mdi->GetCommandBars();
        else if (auto* sdi = dynamic_cast<CXTPFrameWnd*>(main))
            bars = sdi->GetCommandBars();
        bar = bars ? bars->GetMenuBar() : nullptr;
    }
    // The position is counted from 0, so the bar needs at least six controls for the temperature
    // menu to exist.
    if (!bar || bar->GetControls()->GetCount() <= kTemperatureMenuPosition)
        return;
    CXTPControl* temperature = bar->GetControls()->GetAt(kTemperatureMenuPosition);
    CXTPCommandBar* popup = temperature ? temperature->GetCommandBar() : nullptr;
    if (!popup)
        return;
    CXTPControls* controls = popup->GetControls();
    const CString caption = PixelValueCaption();
    // Runs backwards because removing a control shifts those after it. The old submenu goes even
    // when no new one follows, so an image with one kind shows none.
    for (int i = controls->GetCount() - 1; i >= 0; --i)
        if (controls->GetAt(i)->GetCaption() == caption)
            controls->Remove(i);
    CMenu menu;
    // The kind shown now: temperatures unless the image has none.
    const int current = (mask & 1) ? 1 : (mask & 2) ? 2 : 4;
    if (!BuildPixelValueMenu(mask, current, menu))
        return;
    auto* submenu = dynamic_cast<CXTPControlPopup*>(controls->Add(xtpControlPopup, 0));
    if (!submenu)
        return;
    submenu->SetBeginGroup(TRUE);
    submenu->SetCaption(caption);
    submenu->SetCommandBar(&menu);
}

// The printout is a single page. The preview calls this too, so both paths use the same page
// range.
bool ThermoView::SetupPrintInfo(CPrintInfo* info)
{
    info->SetMinPage(1);
    info->SetMaxPage(1);
    return true;
}

// DoPreparePrinting returns false when the user cancels the print dialog, and passing that on
// stops the job.
BOOL ThermoView::OnPreparePrinting(CPrintInfo* info)
{
    if (!DoPreparePrinting(info))
        return FALSE;
    return SetupPrintInfo(info) ? TRUE : FALSE;
}

void ThermoView::OnPrint(CDC* dc, CPrintInfo* info)
{
    if (ThermoDoc* document = GetThermoDocument())
        DocumentPicture(document).PrintPage(dc, info->m_rectDraw);
    // Ends the framework's page loop after this page.
    info->m_bContinuePrinting = FALSE;
}

void ThermoView::OnFilePrintPreview()
{
    ThermoPrintPreview::Run(this);
}

// ---------------------------------------------------------------------------------------------

ThermoPrintPreview::ThermoPrintPreview(ThermoView* view) : m_view(view)
{
    m_view->GetPaletteRelay().AddSink(*this);
}

ThermoPrintPreview::~ThermoPrintPreview()
{
    m_view->GetPaletteRelay().RemoveSink(*this);
}

bool ThermoPrintPreview::Run(ThermoView* view)
{
    CWnd* main = AfxGetMainWnd();
    if (!view || !main)
        return false;
    auto* preview = new ThermoPrintPreview(view);
    // The window has no size and is not made visible. It exists to receive the print calls and
    // hand them to the view, while the framework shows the pages in a window of its own.
    RECT none{0, 0, 0, 0};
    if (!preview->Create(nullptr, nullptr, WS_CHILD, none, main, 0, nullptr))
    {
        delete preview;
        return false;
    }
    // The object is not deleted here: it lives on until the preview is closed and its window
    // destroyed.
    preview->OnFilePrintPreview();
    return true;
}

void ThermoPrintPreview::OnDraw(CDC* dc)
{
    m_view->OnDraw(dc);
}

BOOL ThermoPrintPreview::OnPreparePrinting(CPrintInfo* info)
{
    if (!DoPreparePrinting(info))
        return FALSE;
    return m_view->SetupPrintInfo(info) ? TRUE : FALSE;
}

void ThermoPrintPreview::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    m_view->OnBeginPrinting(dc, info);
}

void ThermoPrintPreview::OnPrint(CDC* dc, CPrintInfo* info)
{
    m_view->OnPrint(dc, info);
}

void ThermoPrintPreview::OnEndPrinting(CDC* dc, CPrintInfo* info)
{
    m_view->OnEndPrinting(dc, info);
}

void ThermoPrintPreview::OnEndPrintPreview(CDC* dc, CPrintInfo* info, POINT point, CPreviewView* preview)
{
    // The base class first closes the preview. DestroyWindow then leads to PostNcDestroy, which
    // deletes this object, so no member may be used after it.
    CView::OnEndPrintPreview(dc, info, point, preview);
    DestroyWindow();
}

void ThermoPrintPreview::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    CWnd* main = AfxGetMainWnd();
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    // During a preview the pages are shown by the frame's active view, so that one is invalidated
    // and not this window without a size.
    if (CView* active = frame ? frame->GetActiveView() : nullptr)
        active->Invalidate(TRUE);
}

// The last call a window receives, and so the place where an object created with new and owned by
// its window can delete itself.
void ThermoPrintPreview::PostNcDestroy()
{
    delete this;
}
} // namespace quarnet
