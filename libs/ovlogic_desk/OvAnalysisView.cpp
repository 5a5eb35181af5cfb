#include "ovlogic_desk/OvAnalysisView.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "basalt/DIBWrapper.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/GdiObject.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "ovlogic/CarriedPhotoCache.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic/OvShape.h"
#include "ovlogic_desk/MeasurementPicture.h"
#include "ovlogic_desk/OvAnalysisPrintView.h"
#include "ovlogic_desk/OvToolManager.h"
#include "win/Time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_set>

#ifndef VK_APPS
#define VK_APPS 0x5D
#endif

namespace quarnet
{
namespace
{
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kLineHeight = 18;
constexpr int kNotationsWidth = 180;
// Where the cells share the window's width, the pictures get it first: the notations take at most a
// quarter of a cell, and none where that is too narrow to read.
constexpr int kMinNotationsWidth = 48;
// The ids of the view's scroll bars, and how far an arrow of theirs moves.
constexpr UINT kVerticalBarId = 1, kHorizontalBarId = 2;
constexpr int kScrollLine = kLineHeight;
// The largest extent of all cells together: a larger zoom is lowered (scroll ranges and coordinates
// stay in range, whatever the number of images).
constexpr double kMaxTotalExtent = 1 << 30;
// The size (at zoom 1) of the cell part that stands for an image that cannot be read.
constexpr int kDamagedWidth = 160;
constexpr int kDamagedHeight = 120;
// Window pixels an image may grow to: beyond this the zoom is lowered (no coordinate overflows).
constexpr double kMaxScaledSide = 1 << 20;
constexpr COLORREF kBackground = 0x00404040;
constexpr COLORREF kCellFace = 0x00505050;
constexpr COLORREF kFocusFrame = 0x0000C0FF;
constexpr COLORREF kText = 0x00F0F0F0;
constexpr COLORREF kWaitingFace = 0x00383838;
// The timer of the steps that fill the cells and run the pending work.
constexpr UINT_PTR kFillTimer = 0x4F56;

struct CellParts
{
    CRect cell, caption, ir, visual, notations, status;
};

// The size the image takes as shown (turned), in its pixels, loading it; the stand-in size for a
// damaged one.
CSize ImageSize(PersistMeasurement* image, bool& damaged)
{
    damaged = !image || !image->LoadImage();
    if (damaged)
        return CSize(kDamagedWidth, kDamagedHeight);
    return TurnedImageSize(CSize(image->GetWidth(), image->GetHeight()), image->GetRotation());
}

// The size of an image as shown, when it is known without reading the file: the image was read, or
// is known to be unreadable (the stand-in's size). False while it waits to be read.
bool KnownImageSize(const PersistMeasurement* image, CSize& size)
{
    if (image && image->IsLoaded())
    {
        size = TurnedImageSize(CSize(image->GetWidth(), image->GetHeight()), image->GetRotation());
        return true;
    }
    if (!image || !image->GetLoadError().IsEmpty())
    {
        size = CSize(kDamagedWidth, kDamagedHeight);
        return true;
    }
    return false;
}

// Whether the image still waits to be read (neither read nor known to be unreadable).
bool IsWaiting(const PersistMeasurement* image)
{
    return image && !image->IsLoaded() && image->GetLoadError().IsEmpty();
}

// How the view maps the image's pixels into its infrared part.
COvShapeViewInfoImpl ImageViewInfo(PersistMeasurement* image, const CRect& ir, double zoom)
{
    const bool loaded = image && image->IsLoaded();
    return COvShapeViewInfoImpl(zoom, ir.TopLeft(), loaded ? CSize(image->GetWidth(), image->GetHeight()) : CSize(0, 0),
                                loaded ? image->GetRotation() : 0);
}

double ClampZoom(double zoom, CSize image)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1.0;
    zoom = std::clamp(zoom, COvAnalysisView::kMinZoom, COvAnalysisView::kMaxZoom);
    const int side = std::max<int>(1, std::max(image.cx, image.cy));
    return std::min(zoom, kMaxScaledSide / side);
}

int Scaled(int pixels, double zoom)
{
    return std::max(1, static_cast<int>(std::lround(pixels * zoom)));
}

// The fixed part of a cell (what does not grow with the zoom), and how many image widths it has.
void FixedParts(DWORD details, int& fixedWidth, int& fixedHeight, int& imageColumns)
{
    fixedWidth = 2 * kMargin;
    fixedHeight = 2 * kMargin;
    imageColumns = 1;
    if (details & COvAnalysisView::detailVisual)
    {
        fixedWidth += kGap;
        imageColumns = 2;
    }
    if (details & COvAnalysisView::detailNotations)
        fixedWidth += kGap + kNotationsWidth;
    if (details & COvAnalysisView::detailCaption)
        fixedHeight += kLineHeight;
    if (details & COvAnalysisView::detailStatus)
        fixedHeight += kLineHeight;
}

CellParts LayoutParts(CSize image, double zoom, DWORD details, CPoint topLeft, CSize cellSize)
{
    CellParts p;
    const int w = Scaled(image.cx, zoom), h = Scaled(image.cy, zoom);
    p.cell = CRect(topLeft, cellSize);
    int y = topLeft.y + kMargin;
    if (details & COvAnalysisView::detailCaption)
    {
        p.caption = CRect(topLeft.x + kMargin, y, topLeft.x + cellSize.cx - kMargin, y + kLineHeight);
        y += kLineHeight;
    }
    int x = topLeft.x + kMargin;
    p.ir = CRect(x, y, x + w, y + h);
    x += w;
    if (details & COvAnalysisView::detailVisual)
    {
        p.visual = CRect(x + kGap, y, x + kGap + w, y + h);
        x += kGap + w;
    }
    if (details & COvAnalysisView::detailNotations)
    {
        const int width = std::min<int>(kNotationsWidth, topLeft.x + cellSize.cx - kMargin - (x + kGap));
        if (width >= kMinNotationsWidth)
            p.notations = CRect(x + kGap, y, x + kGap + width, y + h);
    }
    if (details & COvAnalysisView::detailStatus)
        p.status = CRect(topLeft.x + kMargin, y + h, topLeft.x + cellSize.cx - kMargin, y + h + kLineHeight);
    return p;
}

// The zoom of an image in a cell made for images of the grid's size at the zoom: the grid's zoom,
// lowered so that a larger image fits the cell.
double CellZoom(CSize image, CSize grid, double zoom)
{
    if (image.cx > grid.cx || image.cy > grid.cy)
        zoom = std::min(zoom * grid.cx / std::max<LONG>(1, image.cx), zoom * grid.cy / std::max<LONG>(1, image.cy));
    return ClampZoom(zoom, image);
}

CSize CellSizeFor(CSize image, double zoom, DWORD details)
{
    int fixedWidth = 0, fixedHeight = 0, columns = 1;
    FixedParts(details, fixedWidth, fixedHeight, columns);
    return CSize(fixedWidth + columns * Scaled(image.cx, zoom), fixedHeight + Scaled(image.cy, zoom));
}

CString ZoomText(double zoom)
{
    CString text;
    text.Format("%d%%", static_cast<int>(std::lround(zoom * 100)));
    return text;
}

// The status line: the file, the number of shapes and the focused (else selected) shape's values.
CString StatusText(PersistMeasurement* image)
{
    CString text = image->GetDisplayName();
    const CThermo* thermo = image->GetThermo();
    if (!thermo)
        return text + "  " + image->GetLoadError();
    // A damaged file beside the image is said where the image is shown.
    if (!image->GetDataWarning().IsEmpty())
        return text + "  " + image->GetDataWarning();
    const COvShapeCollection& shapes = image->ShapeCollection();
    CString count;
    count.Format("  %d %s", shapes.GetCount(), TranslateText("OVL0130", "shapes").GetString());
    text += count;
    COvShapePtr shown = shapes.GetFocused();
    if (!shown)
        shown = shapes.GetSelectedShape();
    if (shown)
    {
        const OvShapeValues v = shown->GetValues(thermo);
        if (v.valid)
        {
            text += "  " + shown->GetName() + ": ";
            if (v.count == 1)
                text += FormatThermoValue(thermo, v.max);
            else
                text += FormatThermoValue(thermo, v.min) + " / " + FormatThermoValue(thermo, v.mean) + " / " +
                        FormatThermoValue(thermo, v.max);
        }
    }
    return text;
}

void DrawTextLine(CDC* dc, const CRect& rect, const CString& text, COLORREF color = kText)
{
    if (rect.IsRectEmpty())
        return;
    CRect r = rect;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    dc->DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// The photo drawn turned as the image is.
void DrawTurnedVisual(CDC* dc, CDIBWrapper& visual, int turns, const CRect& rect)
{
    if (turns & 3)
        if (std::unique_ptr<CDIBWrapper> turned = TurnDib(visual, turns))
        {
            turned->Draw(*dc, rect, SRCCOPY);
            return;
        }
    visual.Draw(*dc, rect, SRCCOPY);
}

void PaintCell(CDC* dc, PersistMeasurement* image, const CellParts& p, double zoom, DWORD details, BOOL focused,
               CKaloImage* kalo, int visualMode)
{
    dc->FillSolidRect(&p.cell, kCellFace);
    if (focused)
    {
        CBrush frame(kFocusFrame);
        dc->FrameRect(&p.cell, &frame);
    }
    if (!image)
        return;
    DrawTextLine(dc, p.caption, image->GetDisplayName());
    CThermo* thermo = image->GetThermo();
    const bool waiting = IsWaiting(image);
    if (waiting)
        dc->FillSolidRect(&p.ir, kWaitingFace);
    else if (!thermo)
    {
        dc->FillSolidRect(&p.ir, 0x00000000);
        CRect r = p.ir;
        dc->SetTextColor(0x000000FF);
        dc->SetBkMode(TRANSPARENT);
        dc->DrawText(image->GetLoadError(), &r, DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    else
    {
        // In the image's own palette, turned as the image is.
        std::unique_ptr<CKaloImage> own;
        if (!kalo)
            kalo = PrepareMeasurementKaloImage(*image, own);
        const int turns = image->GetRotation();
        if (kalo)
            DrawTurnedKaloImage(dc, *kalo, turns, p.ir, zoom);
        // The photo is asked for only where it is drawn: one the file carries is read for that.
        const bool overlay =
            visualMode != COvAnalysisView::visualNone || (details & COvAnalysisView::detailPictureInPicture);
        CDIBWrapper* photo = overlay ? image->GetVisualPhoto() : nullptr;
        if (visualMode != COvAnalysisView::visualNone && photo)
        {
            std::unique_ptr<CDIBWrapper> turned = (turns & 3) ? TurnDib(*photo, turns) : nullptr;
            (turned ? turned.get() : photo)
                ->DrawBlended(*dc, p.ir.left, p.ir.top, visualMode == COvAnalysisView::visualFusion ? 128 : 64);
        }
        if ((details & COvAnalysisView::detailPictureInPicture) && photo)
        {
            const CRect pip(p.ir.left, p.ir.top, p.ir.left + p.ir.Width() / 3, p.ir.top + p.ir.Height() / 3);
            DrawTurnedVisual(dc, *photo, turns, pip);
        }
        // Shapes are always drawn: an image without them would hide what the user measured.
        {
            const COvShapeViewInfoImpl info = ImageViewInfo(image, p.ir, zoom);
            const int saved = dc->SaveDC();
            dc->IntersectClipRect(&p.ir);
            const COvShapeCollection& shapes = image->ShapeCollection();
            for (const COvShapePtr& shape : shapes.GetShapes())
            {
                // Names only where the details ask for them.
                const CString name = shape->GetName();
                if (!(details & COvAnalysisView::detailShapeNames))
                    shape->SetName(CString());
                shape->Draw(dc, info, shapes.IsSelected(shape->GetId()));
                shape->SetName(name);
            }
            dc->RestoreDC(saved);
        }
    }
    if (!p.visual.IsRectEmpty() && waiting)
        dc->FillSolidRect(&p.visual, kWaitingFace);
    else if (!p.visual.IsRectEmpty())
    {
        if (CDIBWrapper* photo = thermo ? image->GetVisualPhoto() : nullptr)
            DrawTurnedVisual(dc, *photo, image->GetRotation(), p.visual);
        else
        {
            dc->FillSolidRect(&p.visual, 0x00303030);
            CRect r = p.visual;
            dc->SetTextColor(kText);
            dc->DrawText(TranslateText("OVL0131", "No visual image"), &r,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    if (!p.notations.IsRectEmpty())
    {
        dc->FillSolidRect(&p.notations, 0x00303030);
        const CLegacyNotations& notes = image->GetNotations();
        CRect row(p.notations.left + 4, p.notations.top + 2, p.notations.right - 2, p.notations.top + 2 + kLineHeight);
        for (int i = 0; i < notes.GetFieldCount() && row.bottom <= p.notations.bottom; ++i)
        {
            const CLegacyNotations::Field& field = notes.GetField(i);
            DrawTextLine(dc, row, field.name + ": " + field.value);
            row.OffsetRect(0, kLineHeight);
        }
        if (!notes.GetValue().IsEmpty() && row.bottom <= p.notations.bottom)
            DrawTextLine(dc, row, notes.GetValue());
    }
    DrawTextLine(dc, p.status, StatusText(image));
}
} // namespace

struct COvAnalysisView::Layout
{
    struct Cell
    {
        PersistMeasurement* image = nullptr;
        CSize imageSize; // the grid's size while the image waits to be read
        double zoom = 1.0;
        CellParts parts; // window coordinates at the current scroll
    };
    std::vector<Cell> cells;
    double zoom = 1.0;
    CSize total{0, 0};
    CSize cellSize{0, 0};
    int columns = 1;
    // The scroll bars, and whether each is shown (the cells are larger than the window that way).
    CScrollBar vertical, horizontal;
    bool showVertical = false, showHorizontal = false;
    // The client area less the scroll bars shown.
    CRect area{0, 0, 0, 0};
    // The image size the cells are made for, and whether it is to be found again (in the multi
    // view only when the user changes what the cells look like, not as images are read).
    CSize grid{0, 0};
    bool gridStale = true;
    // Rendered images, kept while their thermogram stays the same (each takes its image's palette
    // before it is drawn).
    std::map<const PersistMeasurement*, std::unique_ptr<CKaloImage>> kalo;

    CKaloImage* KaloFor(PersistMeasurement* image)
    {
        return image ? PrepareMeasurementKaloImage(*image, kalo[image]) : nullptr;
    }
    const Cell* Find(const PersistMeasurement* image) const
    {
        for (const Cell& cell : cells)
            if (cell.image == image)
                return &cell;
        return nullptr;
    }
};

BEGIN_MESSAGE_MAP(COvAnalysisView, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_CONTEXTMENU()
ON_WM_MOUSEWHEEL()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

const std::vector<double>& COvAnalysisView::ZoomSteps()
{
    static const std::vector<double> steps{0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 16.0};
    return steps;
}

COvAnalysisView::COvAnalysisView() : m_layout(std::make_unique<Layout>()) {}

COvAnalysisView::~COvAnalysisView()
{
    if (m_print)
    {
        if (m_print->GetSafeHwnd())
            m_print->DestroyWindow();
        delete m_print;
    }
    for (const CMeasurementPtr& m : m_listened)
        m->RemoveSink(this);
    m_listened.clear();
    if (m_tools)
        m_tools->AttachView(nullptr);
    // What the view read is given back; the focused image may still be in the panes' hands.
    ReleaseAllBut(m_order, m_focused);
    GiveBackFreedImageMemory();
}

void COvAnalysisView::ListenToShown()
{
    std::vector<CMeasurementPtr> now;
    if (m_order && m_multiView)
        for (int i = 0; i < m_order->GetCount(); ++i)
        {
            if (CMeasurementPtr held = m_order->GetPtrAt(i))
                now.push_back(std::move(held));
        }
    else if (m_order && m_focused)
        if (CMeasurementPtr held = m_order->GetPtrAt(m_order->IndexOf(m_focused)))
            now.push_back(std::move(held));
    // Sets: a folder of thousands of images is listened to as a whole in the multi view.
    std::unordered_set<const CMeasurement*> before, after;
    for (const CMeasurementPtr& m : m_listened)
        before.insert(m.get());
    for (const CMeasurementPtr& m : now)
    {
        after.insert(m.get());
        if (!before.count(m.get()))
            m->AddSink(this);
    }
    for (const CMeasurementPtr& m : m_listened)
        if (!after.count(m.get()))
            m->RemoveSink(this);
    m_listened = std::move(now);
}

int COvAnalysisView::OnMeasurementEvent(CMeasurement* source, int kind)
{
    // A turn changes the cell's shape; a reload its picture (the view's own layout loads images:
    // that needs nothing more).
    if (m_relayouting || m_filling)
        return 1;
    if (kind == PersistMeasurementEventSink::eventLookChanged || kind == PersistMeasurementEventSink::eventLoaded)
    {
        // A turn changes the image's shape: the cells follow it.
        if (kind == PersistMeasurementEventSink::eventLookChanged)
            m_layout->gridStale = true;
        Relayout();
        Invalidate(FALSE);
        SignalLayout();
    }
    else
        InvalidateImage(source);
    return 1;
}

int COvAnalysisView::OnShapeEvent(CMeasurement* source, const MeasurementShapeEvent&)
{
    // Shapes come and go also through undo and redo, which no tool of the view sees.
    InvalidateImage(source);
    return 1;
}

int COvAnalysisView::OnPaletteEvent(CMeasurement* source, int)
{
    InvalidateImage(source);
    return 1;
}

BOOL COvAnalysisView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    // Hidden until the cells need them.
    if (!m_layout->vertical.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, kVerticalBarId) ||
        !m_layout->horizontal.Create(WS_CHILD | SBS_HORZ, CRect(0, 0, 0, 0), this, kHorizontalBarId))
    {
        DestroyWindow();
        return FALSE;
    }
    Relayout();
    return TRUE;
}

// --- images and focus ---

void COvAnalysisView::SetMeasurements(MeasurementOrderPtr order, int flags)
{
    // Work left over the old order's images is done first: they are the ones it was asked for.
    FinishPendingWork();
    // A placement in progress belongs to an image of the old order.
    if (m_tools && m_tools->GetActiveTool())
        m_tools->GetActiveTool()->Cancel();
    // Images of the old order that the new one does not show are given back (the focused one may
    // still be in the panes' hands until they hear of the new focus).
    if (m_order && m_order != order)
    {
        MeasurementOrderPtr old = std::move(m_order);
        m_order = order;
        std::vector<CMeasurementPtr> gone;
        for (int i = 0; i < old->GetCount(); ++i)
            if (PersistMeasurement* image = old->GetAt(i); image != m_focused && (!order || order->IndexOf(image) < 0))
                gone.push_back(old->GetPtrAt(i));
        for (const CMeasurementPtr& image : gone)
            image->ReleaseImage(this);
    }
    m_order = std::move(order);
    m_layout->kalo.clear();
    m_layout->gridStale = true;
    m_seen.clear();
    PersistMeasurement* focus = m_focused;
    if (!m_order || m_order->IndexOf(focus) < 0)
    {
        focus = nullptr;
        // The image another view of the folder showed last (the one chosen there) is focused,
        // else the first.
        if ((flags & 1) && m_order)
        {
            for (MeasurementList* list : m_order->GetLists())
                if (CMeasurementPtr shown = list ? list->GetShown() : nullptr;
                    shown && m_order->IndexOf(shown.get()) >= 0)
                {
                    focus = shown.get();
                    break;
                }
            if (!focus)
                focus = m_order->GetAt(0);
        }
    }
    if (m_order && m_order->IndexOf(focus) < 0)
        focus = nullptr;
    const bool changed = focus != m_focused;
    m_focused = focus;
    m_scroll = CPoint(0, 0);
    Relayout();
    // Other images, or none: what was drawn is no longer what the view holds.
    if (GetSafeHwnd())
        Invalidate(FALSE);
    SignalLayout();
    if (changed)
        SignalFocus();
}

std::vector<PersistMeasurement*> COvAnalysisView::GetShownImages() const
{
    std::vector<PersistMeasurement*> shown;
    if (!m_order)
        return shown;
    if (!m_multiView)
    {
        if (m_focused)
            shown.push_back(m_focused);
        return shown;
    }
    for (int i = 0; i < m_order->GetCount(); ++i)
        shown.push_back(m_order->GetAt(i));
    return shown;
}

void COvAnalysisView::SetMultiView(BOOL multi)
{
    multi = multi ? TRUE : FALSE;
    if (multi == m_multiView)
        return;
    // The grid is laid out for the images read so far; it shows at once and the cells fill as
    // their images are read.
    CWaitCursor wait;
    m_multiView = multi;
    m_scroll = CPoint(0, 0);
    m_layout->gridStale = true;
    Relayout();
    if (m_focused)
        EnsureVisible(CPoint(0, 0));
    // Back in the single view the images of the grid are given back at once, with their photos.
    if (!multi)
    {
        ReleaseUnneeded();
        CCarriedPhotoCache::Instance().KeepOnly({m_focused});
        GiveBackFreedImageMemory();
    }
    Invalidate(FALSE);
    SignalLayout();
    if (m_autoZoom)
        SignalZoom();
}

std::vector<PersistMeasurement*> COvAnalysisView::GetVisibleImages() const
{
    std::vector<PersistMeasurement*> visible;
    const CRect client = GetSafeHwnd() ? m_layout->area : CRect(0, 0, 0, 0);
    for (const Layout::Cell& cell : m_layout->cells)
    {
        CRect touched;
        if (cell.image && touched.IntersectRect(&client, &cell.parts.cell))
            visible.push_back(cell.image);
    }
    return visible;
}

BOOL COvAnalysisView::IsFillingCells() const
{
    for (PersistMeasurement* image : GetVisibleImages())
        if (IsWaiting(image))
            return TRUE;
    return FALSE;
}

void COvAnalysisView::FillCellsNow()
{
    while (FillStep())
    {
    }
}

PersistMeasurement* COvAnalysisView::NextToFill(bool& ahead) const
{
    ahead = false;
    if (!m_order)
        return nullptr;
    // The cells on screen first (the single view's one image is read by its layout).
    const std::vector<PersistMeasurement*> visible = GetVisibleImages();
    for (PersistMeasurement* image : visible)
        if (IsWaiting(image))
            return image;
    if (!m_multiView || visible.empty())
        return nullptr;
    // Then, while the cache has room, the cells that follow them.
    const std::unordered_set<const PersistMeasurement*> onScreen(visible.begin(), visible.end());
    int cached = 0;
    for (int i = 0; i < m_order->GetCount(); ++i)
        if (const PersistMeasurement* image = m_order->GetAt(i); image->IsLoaded() && !onScreen.count(image))
            ++cached;
    const int after = m_order->IndexOf(visible.back()) + 1;
    for (int i = after; i < m_order->GetCount() && i < after + kCachedImages - cached; ++i)
        if (IsWaiting(m_order->GetAt(i)))
        {
            ahead = true;
            return m_order->GetAt(i);
        }
    return nullptr;
}

bool COvAnalysisView::FillStep()
{
    if (!m_order || !GetSafeHwnd())
        return false;
    const ULONGLONG start = GetTickCount64();
    bool ahead = false;
    while (PersistMeasurement* next = NextToFill(ahead))
    {
        // Read ahead as if just seen, so that it is kept until the user scrolls to it.
        if (ahead)
            m_seen[next] = m_seenClock;
        m_filling = true;
        next->LoadImage();
        m_filling = false;
        // Its cell takes the image's own size within the cell made for it; no other cell moves.
        Relayout();
        InvalidateImage(next);
        if (GetTickCount64() - start >= kStepSliceMs)
            break;
    }
    ReleaseUnneeded();
    return NextToFill(ahead) != nullptr;
}

void COvAnalysisView::ScheduleFill()
{
    if (m_fillTimer || !m_order || !GetSafeHwnd())
        return;
    if (SetTimer(kFillTimer, kStepTimerMs, nullptr))
        m_fillTimer = true;
}

void COvAnalysisView::OnTimer(UINT_PTR id)
{
    if (id != kFillTimer)
    {
        CWnd::OnTimer(id);
        return;
    }
    const ULONGLONG start = GetTickCount64();
    const bool filling = FillStep();
    // The rest of the slice (a step at least) goes to the pending work.
    const bool working = StepPendingWork(start + kStepSliceMs);
    if (!filling && !working)
    {
        KillTimer(kFillTimer);
        m_fillTimer = false;
    }
}

void COvAnalysisView::AddPendingWork(std::function<bool()> step)
{
    if (!step)
        return;
    m_work.push_back(std::make_shared<std::function<bool()>>(std::move(step)));
    ScheduleFill();
    // Without a timer (no window yet) nothing would run it: it is done now.
    if (!m_fillTimer)
        FinishPendingWork();
}

bool COvAnalysisView::StepPendingWork(ULONGLONG until)
{
    while (!m_work.empty())
    {
        const std::shared_ptr<std::function<bool()>> work = m_work.front();
        if (!(*work)())
            m_work.erase(std::remove(m_work.begin(), m_work.end(), work), m_work.end());
        if (GetTickCount64() >= until)
            break;
    }
    return !m_work.empty();
}

void COvAnalysisView::FinishPendingWork()
{
    if (m_work.empty())
        return;
    // What is left is done now: the user waits for it.
    CWaitCursor wait;
    while (!m_work.empty())
    {
        const std::shared_ptr<std::function<bool()>> work = m_work.front();
        while ((*work)())
        {
        }
        m_work.erase(std::remove(m_work.begin(), m_work.end(), work), m_work.end());
    }
}

bool COvAnalysisView::NeedsImage(const CMeasurement& image) const
{
    if (&image == m_focused)
        return true;
    if (!m_multiView || !GetSafeHwnd())
        return false;
    CRect client, touched;
    GetClientRect(&client);
    const CRect cell = GetCellRect(&image);
    return touched.IntersectRect(&client, &cell) != FALSE;
}

void COvAnalysisView::OnDestroy()
{
    FinishPendingWork();
    if (m_fillTimer)
        KillTimer(kFillTimer);
    m_fillTimer = false;
    CWnd::OnDestroy();
}

void COvAnalysisView::ReleaseUnneeded()
{
    if (!m_order)
        return;
    const std::vector<PersistMeasurement*> visible =
        m_multiView ? GetVisibleImages() : std::vector<PersistMeasurement*>{};
    const std::unordered_set<const PersistMeasurement*> onScreen(visible.begin(), visible.end());
    ++m_seenClock;
    for (PersistMeasurement* image : visible)
        m_seen[image] = m_seenClock;
    // The images read and not on screen, the most recently seen first; the focused one is always
    // kept and counts among the cache.
    std::vector<PersistMeasurement*> others;
    for (int i = 0; i < m_order->GetCount(); ++i)
        if (PersistMeasurement* image = m_order->GetAt(i);
            image->IsLoaded() && image != m_focused && !onScreen.count(image))
            others.push_back(image);
    const auto seen = [this](const PersistMeasurement* image)
    {
        const auto it = m_seen.find(image);
        return it == m_seen.end() ? uint64_t{0} : it->second;
    };
    std::stable_sort(others.begin(), others.end(),
                     [&seen](const PersistMeasurement* a, const PersistMeasurement* b) { return seen(a) > seen(b); });
    int room = 0;
    if (m_multiView)
        room = kCachedImages - (m_focused && m_focused->IsLoaded() && !onScreen.count(m_focused) ? 1 : 0);
    for (PersistMeasurement* image : others)
    {
        // An image shown elsewhere (or whose thermogram was edited) stays and takes no room of the
        // cache.
        if (!image->CanReleaseImage(this))
            continue;
        if (room > 0)
        {
            --room;
            continue;
        }
        if (image->ReleaseImage(this))
            m_layout->kalo.erase(image);
    }
    // Rendered pictures are kept for the cells on screen only.
    for (auto it = m_layout->kalo.begin(); it != m_layout->kalo.end();)
        it = it->first == m_focused || onScreen.count(it->first) ? std::next(it) : m_layout->kalo.erase(it);
}

void COvAnalysisView::ReleaseAllBut(const MeasurementOrderPtr& order, const PersistMeasurement* kept)
{
    if (!order)
        return;
    for (int i = 0; i < order->GetCount(); ++i)
        if (PersistMeasurement* image = order->GetAt(i); image && image != kept)
            image->ReleaseImage(this);
}

CMeasurement* COvAnalysisView::GetFocusedMeasurement() const
{
    return m_focused && m_focused->LoadImage() ? m_focused : nullptr;
}

void COvAnalysisView::SetFocusedImage(PersistMeasurement* image)
{
    if (image && (!m_order || m_order->IndexOf(image) < 0))
        return;
    if (image == m_focused)
        return;
    if (m_tools && m_tools->GetActiveTool())
        m_tools->GetActiveTool()->Cancel();
    m_focused = image;
    Relayout();
    if (m_multiView && image)
        EnsureVisible(CPoint(0, 0));
    Invalidate(FALSE);
    SignalFocus();
}

BOOL COvAnalysisView::SetNextFocusedMeasurement(int step, BOOL testOnly)
{
    if (!m_order || m_order->GetCount() == 0 || step == 0)
        return FALSE;
    const int index = m_order->IndexOf(m_focused);
    const int next = index < 0 ? (step > 0 ? 0 : m_order->GetCount() - 1) : index + step;
    if (next < 0 || next >= m_order->GetCount())
        return FALSE;
    if (!testOnly)
        SetFocusedImage(m_order->GetAt(next));
    return TRUE;
}

// --- zoom ---

double COvAnalysisView::GetRelativeZoom() const
{
    return m_autoZoom ? m_layout->zoom : m_zoom;
}

void COvAnalysisView::SetZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const CPoint centre = GetVisiblePart().CenterPoint();
    m_autoZoom = FALSE;
    m_zoom = zoom;
    ReshapeGrid();
    Relayout();
    if (m_focused && !m_multiView)
        EnsureVisible(centre);
    else
        KeepFocusedInView();
    Invalidate(FALSE);
    SignalZoom();
}

BOOL COvAnalysisView::SetZoom(const CString& text)
{
    CString t = text;
    t.Trim();
    if (t.CompareNoCase("Auto") == 0 || t.CompareNoCase(TranslateText("OVL0132", "Auto")) == 0)
    {
        SetAutoZoom(TRUE, m_columns);
        return TRUE;
    }
    double factor = 0.01;
    if (t.Right(1) == "%")
        t = t.Left(t.GetLength() - 1);
    else if (t.Right(1) == "x" || t.Right(1) == "X")
    {
        t = t.Left(t.GetLength() - 1);
        factor = 1.0;
    }
    t.Trim();
    t.Replace(',', '.');
    std::string s = t.GetString();
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value <= 0)
        return FALSE;
    SetZoom(value * factor);
    return TRUE;
}

BOOL COvAnalysisView::GetZoomString(int index, CString& text) const
{
    const std::vector<double>& steps = ZoomSteps();
    if (index < 0 || index >= static_cast<int>(steps.size()))
        return FALSE;
    text = ZoomText(steps[static_cast<size_t>(index)]);
    return TRUE;
}

CString COvAnalysisView::GetZoomString() const
{
    return ZoomText(GetRelativeZoom());
}

BOOL COvAnalysisView::IncreaseZoom(int step, BOOL testOnly)
{
    if (step == 0)
        return FALSE;
    const double zoom = GetRelativeZoom();
    const std::vector<double>& steps = ZoomSteps();
    double target = 0;
    if (step > 0)
    {
        for (double s : steps)
            if (s > zoom * 1.0001)
            {
                target = s;
                break;
            }
    }
    else
    {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (*it < zoom * 0.9999)
            {
                target = *it;
                break;
            }
    }
    if (target <= 0)
        return FALSE;
    if (!testOnly)
        SetZoom(target);
    return TRUE;
}

void COvAnalysisView::SetAutoZoom(BOOL on, int columns)
{
    // A column count out of the range the dialog offers would lay out nothing sensible.
    columns = std::clamp(columns, 1, kMaxColumns);
    if (on)
    {
        m_autoZoom = TRUE;
        m_columns = columns;
    }
    else if (m_autoZoom)
    {
        m_zoom = m_layout->zoom;
        m_autoZoom = FALSE;
    }
    m_scroll = CPoint(0, 0);
    ReshapeGrid();
    Relayout();
    // Another column count puts the images elsewhere: the one the user works on stays in sight.
    KeepFocusedInView();
    Invalidate(FALSE);
    SignalZoom();
}

// --- details ---

void COvAnalysisView::SetImageDetails(DWORD mask, DWORD value)
{
    const DWORD details = (m_details & ~mask) | (value & mask);
    if (details == m_details)
        return;
    m_details = details;
    Relayout();
    KeepFocusedInView();
    Invalidate(FALSE);
    SignalLayout();
}

void COvAnalysisView::SetVisualMode(int mode)
{
    if (mode == m_visualMode || mode < visualNone || mode > visualEdges)
        return;
    m_visualMode = mode;
    Invalidate(FALSE);
}

// --- layout ---

double COvAnalysisView::ComputeAutoZoom(CSize image, const CRect& area) const
{
    const int count = !m_order ? 0 : m_multiView ? m_order->GetCount() : (m_focused ? 1 : 0);
    if (count == 0 || !GetSafeHwnd())
        return 1.0;
    image.cx = std::max<LONG>(1, image.cx);
    image.cy = std::max<LONG>(1, image.cy);
    int fixedWidth = 0, fixedHeight = 0, imageColumns = 1;
    FixedParts(m_details & ~detailNotations, fixedWidth, fixedHeight, imageColumns);
    const int columns = m_multiView ? std::clamp(m_columns, 1, count) : 1;
    const int cellWidth = area.Width() / columns;
    // The pictures take the cell's width first; the notations what is left of it.
    if (m_details & detailNotations)
        if (const int notations = std::min(kNotationsWidth, cellWidth / 4); notations >= kMinNotationsWidth)
            fixedWidth += kGap + notations;
    const double zoomWidth = (cellWidth - fixedWidth) / (double(imageColumns) * image.cx);
    const double zoomHeight = (area.Height() - fixedHeight) / double(image.cy);
    double zoom = std::min(zoomWidth, zoomHeight);
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = kMinZoom;
    return ClampZoom(zoom, image);
}

void COvAnalysisView::ReshapeGrid()
{
    m_layout->gridStale = true;
}

void COvAnalysisView::Relayout()
{
    const bool outer = !m_relayouting;
    const double before = m_layout->zoom;
    m_relayouting = true;
    RelayoutCells();
    if (outer)
    {
        m_relayouting = false;
        // Auto zoom follows the window and the images: the zoom box says what is drawn.
        if (m_autoZoom && m_layout->zoom != before)
            SignalZoom();
        // Cells that wait for their images are filled, and images no longer shown given back, in
        // steps between the user's input.
        ScheduleFill();
    }
}

void COvAnalysisView::RelayoutCells()
{
    ListenToShown();
    Layout& layout = *m_layout;
    layout.cells.clear();
    const std::vector<PersistMeasurement*> shown = GetShownImages();
    // The size the cells are made for: the focused image's own in the single view (read for it);
    // in the multi view the largest known when the grid was (re)made, so that images read later
    // fit into their cells and no cell moves under the user's pointer.
    if (!m_multiView || layout.gridStale || layout.grid.cx <= 0 || layout.grid.cy <= 0)
    {
        CSize grid(0, 0);
        if (m_focused)
        {
            bool damaged = false;
            grid = ImageSize(m_focused, damaged);
        }
        if (m_multiView)
            for (PersistMeasurement* image : shown)
                if (CSize size; KnownImageSize(image, size))
                {
                    grid.cx = std::max(grid.cx, size.cx);
                    grid.cy = std::max(grid.cy, size.cy);
                }
        if (grid.cx <= 0 || grid.cy <= 0)
            grid = CSize(kDamagedWidth, kDamagedHeight);
        layout.grid = grid;
        layout.gridStale = !m_multiView;
    }
    const int count = static_cast<int>(shown.size());
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    // The scroll bars take their room from the cells where the cells need them. A bar once needed
    // stays for this layout: the cells it narrows may fit without it, and need it again once it goes.
    const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL), barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    const bool bars = client.Width() > 2 * barWidth && client.Height() > 2 * barHeight;
    bool vertical = false, horizontal = false;
    for (;;)
    {
        layout.area = CRect(client.left, client.top, client.right - (vertical ? barWidth : 0),
                            client.bottom - (horizontal ? barHeight : 0));
        LayOutGrid(layout.area, count);
        const bool needVertical = bars && (vertical || layout.total.cy > layout.area.Height());
        const bool needHorizontal = bars && (horizontal || layout.total.cx > layout.area.Width());
        if (needVertical == vertical && needHorizontal == horizontal)
            break;
        vertical = needVertical;
        horizontal = needHorizontal;
    }
    layout.showVertical = vertical;
    layout.showHorizontal = horizontal;
    const CRect& area = layout.area;
    const CSize grid = layout.grid;
    const CSize cellSize = layout.cellSize;
    const int columns = layout.columns;
    // The scroll position stays within what there is to see.
    m_scroll.x = std::clamp<LONG>(m_scroll.x, 0, std::max<LONG>(0, layout.total.cx - area.Width()));
    m_scroll.y = std::clamp<LONG>(m_scroll.y, 0, std::max<LONG>(0, layout.total.cy - area.Height()));
    // A single image that is smaller than the window stands in its middle.
    CPoint offset(-m_scroll.x, -m_scroll.y);
    if (!m_multiView)
    {
        if (layout.total.cx < area.Width())
            offset.x = (area.Width() - layout.total.cx) / 2;
        if (layout.total.cy < area.Height())
            offset.y = (area.Height() - layout.total.cy) / 2;
    }
    layout.cells.resize(shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        Layout::Cell& cell = layout.cells[i];
        cell.image = shown[i];
        if (!KnownImageSize(cell.image, cell.imageSize))
            cell.imageSize = grid;
        cell.zoom = CellZoom(cell.imageSize, grid, layout.zoom);
        const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const CPoint topLeft(offset.x + column * cellSize.cx, offset.y + row * cellSize.cy);
        cell.parts = LayoutParts(cell.imageSize, cell.zoom, m_details, topLeft, cellSize);
    }
    PlaceScrollBars(client);
}

void COvAnalysisView::LayOutGrid(const CRect& area, int count)
{
    Layout& layout = *m_layout;
    const CSize grid = layout.grid;
    double zoom = m_autoZoom ? ComputeAutoZoom(grid, area) : ClampZoom(m_zoom, grid);
    int columns = 1;
    CSize cellSize;
    int rows = 0;
    for (;;)
    {
        cellSize = CellSizeFor(grid, zoom, m_details);
        if (m_multiView && m_autoZoom)
            columns = std::clamp(m_columns, 1, std::max(1, count));
        else if (m_multiView)
            columns = std::max(1, static_cast<int>(area.Width() / std::max<LONG>(1, cellSize.cx)));
        // Cells that share the window's width end inside it, whatever the rounding of the pictures.
        if (m_autoZoom)
            cellSize.cx = std::min<LONG>(cellSize.cx, std::max(1, static_cast<int>(area.Width() / columns)));
        rows = count == 0 ? 0 : (count + columns - 1) / columns;
        const double extent = std::max(double(rows) * cellSize.cy, double(std::min(columns, count)) * cellSize.cx);
        if (extent <= kMaxTotalExtent || zoom <= kMinZoom)
            break;
        zoom = std::max(kMinZoom, zoom * kMaxTotalExtent / extent * 0.9);
    }
    layout.zoom = zoom;
    layout.cellSize = cellSize;
    layout.columns = columns;
    layout.total = CSize(std::min(columns, count) * cellSize.cx, rows * cellSize.cy);
}

void COvAnalysisView::PlaceScrollBars(const CRect& client)
{
    Layout& layout = *m_layout;
    const CRect& area = layout.area;
    const auto place = [](CScrollBar& bar, bool show, const CRect& rect, LONG total, LONG page, LONG pos)
    {
        if (!bar.GetSafeHwnd())
            return;
        if (show)
        {
            CRect now;
            bar.GetWindowRect(&now);
            bar.GetParent()->ScreenToClient(&now);
            if (now != rect)
                bar.MoveWindow(&rect, FALSE);
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = 0;
            info.nMax = std::max<LONG>(0, total - 1);
            info.nPage = static_cast<UINT>(std::max<LONG>(0, page));
            info.nPos = pos;
            bar.SetScrollInfo(&info);
        }
        if (static_cast<bool>(bar.IsWindowVisible()) != show)
            bar.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    };
    place(layout.vertical, layout.showVertical, CRect(area.right, client.top, client.right, area.bottom),
          layout.total.cy, area.Height(), m_scroll.y);
    place(layout.horizontal, layout.showHorizontal, CRect(client.left, area.bottom, area.right, client.bottom),
          layout.total.cx, area.Width(), m_scroll.x);
}

CRect COvAnalysisView::GetViewRect() const
{
    return m_layout->area;
}

CScrollBar* COvAnalysisView::GetScrollBar(int bar) const
{
    CScrollBar& control = bar == SB_VERT ? m_layout->vertical : m_layout->horizontal;
    return control.GetSafeHwnd() && control.IsWindowVisible() ? &control : nullptr;
}

void COvAnalysisView::ScrollBy(int bar, UINT code)
{
    const Layout& layout = *m_layout;
    const bool vertical = bar == SB_VERT;
    CPoint scroll = m_scroll;
    LONG& axis = vertical ? scroll.y : scroll.x;
    const LONG page = std::max<LONG>(kScrollLine, vertical ? layout.area.Height() : layout.area.Width());
    switch (code)
    {
    case SB_LINEUP:
        axis -= kScrollLine;
        break;
    case SB_LINEDOWN:
        axis += kScrollLine;
        break;
    case SB_PAGEUP:
        axis -= page;
        break;
    case SB_PAGEDOWN:
        axis += page;
        break;
    case SB_TOP:
        axis = 0;
        break;
    case SB_BOTTOM:
        axis = vertical ? layout.total.cy : layout.total.cx;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
    {
        // The thumb's own position: the message carries only its low 16 bits.
        SCROLLINFO info;
        const CScrollBar& control = vertical ? layout.vertical : layout.horizontal;
        if (!control.GetSafeHwnd() || !control.GetScrollInfo(&info, SIF_TRACKPOS))
            return;
        axis = info.nTrackPos;
        break;
    }
    default:
        return;
    }
    if (scroll != m_scroll)
        SetScrollPosition(scroll);
}

void COvAnalysisView::OnHScroll(UINT code, UINT, CScrollBar*)
{
    ScrollBy(SB_HORZ, code);
}

void COvAnalysisView::OnVScroll(UINT code, UINT, CScrollBar*)
{
    ScrollBy(SB_VERT, code);
}

void COvAnalysisView::KeepFocusedInView()
{
    if (m_multiView && m_focused)
        EnsureVisible(CPoint(0, 0));
}

CSize COvAnalysisView::GetTotalSize() const
{
    return m_layout->total;
}

CRect COvAnalysisView::GetCellRect(const PersistMeasurement* image) const
{
    const Layout::Cell* cell = m_layout->Find(image);
    return cell ? cell->parts.cell : CRect();
}

CRect COvAnalysisView::GetImageRect(const PersistMeasurement* image) const
{
    const Layout::Cell* cell = m_layout->Find(image);
    return cell ? cell->parts.ir : CRect();
}

bool COvAnalysisView::GetViewInfo(const PersistMeasurement* image, COvShapeViewInfoImpl& info) const
{
    const Layout::Cell* cell = m_layout->Find(image);
    if (!cell)
        return false;
    if (cell->image && cell->image->IsLoaded())
        info = ImageViewInfo(cell->image, cell->parts.ir, cell->zoom);
    else
        info.Set(cell->zoom, cell->parts.ir.TopLeft(), cell->imageSize);
    return true;
}

CRect COvAnalysisView::GetVisiblePart() const
{
    const Layout::Cell* cell = m_layout->Find(m_focused);
    if (!cell || !GetSafeHwnd())
        return CRect();
    const CRect& client = m_layout->area;
    CRect shown;
    if (!shown.IntersectRect(&client, &cell->parts.ir))
        return CRect();
    const double zoom = cell->zoom;
    const CRect& ir = cell->parts.ir;
    CRect part(static_cast<int>(std::floor((shown.left - ir.left) / zoom)),
               static_cast<int>(std::floor((shown.top - ir.top) / zoom)),
               static_cast<int>(std::ceil((shown.right - ir.left) / zoom)),
               static_cast<int>(std::ceil((shown.bottom - ir.top) / zoom)));
    part.right = std::min<LONG>(part.right, cell->imageSize.cx);
    part.bottom = std::min<LONG>(part.bottom, cell->imageSize.cy);
    const int turns = cell->image && cell->image->IsLoaded() ? cell->image->GetRotation() : 0;
    if (turns == 0 || part.IsRectEmpty())
        return part;
    // The shown part of the turned image as the pixels of the image as it lies.
    const CSize pixels(cell->image->GetWidth(), cell->image->GetHeight());
    const CPoint a = UnturnImagePixel(part.TopLeft(), pixels, turns);
    const CPoint b = UnturnImagePixel(CPoint(part.right - 1, part.bottom - 1), pixels, turns);
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
}

void COvAnalysisView::SetScrollPosition(CPoint scroll)
{
    m_scroll = scroll;
    Relayout();
    Invalidate(FALSE);
}

void COvAnalysisView::EnsureVisible(CPoint imagePoint)
{
    const Layout::Cell* cell = m_layout->Find(m_focused);
    if (!cell || !GetSafeHwnd())
        return;
    const CRect& client = m_layout->area;
    const double zoom = cell->zoom;
    // The point in the layout's own coordinates (without the scroll), on the image as shown.
    double turnedX = imagePoint.x, turnedY = imagePoint.y;
    if (cell->image && cell->image->IsLoaded())
        TurnImagePoint(turnedX, turnedY, CSize(cell->image->GetWidth(), cell->image->GetHeight()),
                       cell->image->GetRotation());
    const int x = cell->parts.ir.left + m_scroll.x + static_cast<int>(turnedX * zoom);
    const int y = cell->parts.ir.top + m_scroll.y + static_cast<int>(turnedY * zoom);
    CPoint scroll = m_scroll;
    if (m_multiView)
    {
        // The whole cell in view where it fits.
        const CRect& c = cell->parts.cell;
        if (c.top < 0)
            scroll.y += c.top;
        else if (c.bottom > client.bottom)
            scroll.y += std::min<LONG>(c.bottom - client.bottom, c.top);
        if (c.left < 0)
            scroll.x += c.left;
        else if (c.right > client.right)
            scroll.x += std::min<LONG>(c.right - client.right, c.left);
    }
    else
    {
        scroll.x = x - client.Width() / 2;
        scroll.y = y - client.Height() / 2;
    }
    SetScrollPosition(scroll);
}

PersistMeasurement* COvAnalysisView::HitTestEx(CPoint point, OvAnalysisHitInfo& info) const
{
    info = OvAnalysisHitInfo();
    for (const Layout::Cell& cell : m_layout->cells)
    {
        const CellParts& p = cell.parts;
        if (!p.cell.PtInRect(point))
            continue;
        info.image = cell.image;
        if (p.ir.PtInRect(point))
        {
            info.part = OvAnalysisHitInfo::partImage;
            if (cell.image && cell.image->IsLoaded())
            {
                const COvShapeViewInfoImpl view = ImageViewInfo(cell.image, p.ir, cell.zoom);
                if (COvShapePtr shape = cell.image->ShapeCollection().HitTest(point, view))
                    info.detail = shape->GetId().Value();
            }
        }
        else if (p.notations.PtInRect(point))
        {
            info.part = OvAnalysisHitInfo::partNotations;
            info.detail = (point.y - p.notations.top) / kLineHeight;
        }
        else if (p.visual.PtInRect(point))
            info.part = OvAnalysisHitInfo::partVisual;
        else if (p.caption.PtInRect(point))
            info.part = OvAnalysisHitInfo::partCaption;
        else if (p.status.PtInRect(point))
        {
            info.part = OvAnalysisHitInfo::partStatus;
            // The name, the shape count, then the values.
            const int third = std::max<LONG>(1, p.status.Width() / 3);
            info.detail = std::min(2, static_cast<int>((point.x - p.status.left) / third));
        }
        else
            info.part = OvAnalysisHitInfo::partMargin;
        return info.image;
    }
    return nullptr;
}

// --- shapes ---

void COvAnalysisView::NotifyShapeCommand(COvShape* shape, BOOL after)
{
    CMeasurement* measurement = GetFocusedMeasurement();
    if (!shape || !measurement)
        return;
    COvShapePtr held = measurement->ShapeCollection().Find(shape->GetId());
    if (!held)
        return;
    if (!after)
    {
        m_commandBefore = held->Clone();
        return;
    }
    measurement->ShapeChanged(m_commandBefore, held,
                              COvShape::changeGeometry | COvShape::changeValues | COvShape::changeCaption);
    m_commandBefore.reset();
    InvalidateImage(measurement);
}

void COvAnalysisView::InvalidateImage(const PersistMeasurement* image)
{
    if (!GetSafeHwnd())
        return;
    if (const Layout::Cell* cell = image ? m_layout->Find(image) : nullptr)
        InvalidateRect(&cell->parts.cell, FALSE);
    else
        Invalidate(FALSE);
}

// --- owner ---

void COvAnalysisView::AddEventSink(OvAnalysisViewEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void COvAnalysisView::RemoveEventSink(OvAnalysisViewEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

void COvAnalysisView::Request(int kind, CMeasurement* measurement, int detail)
{
    for (OvAnalysisViewEventSink* sink : std::vector<OvAnalysisViewEventSink*>(m_sinks))
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnRequest(this, kind, measurement, detail);
}

void COvAnalysisView::SignalFocus()
{
    for (OvAnalysisViewEventSink* sink : std::vector<OvAnalysisViewEventSink*>(m_sinks))
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnFocusChanged(this);
    // The lists' listeners (the panes) show what the view focuses now.
    if (m_order && m_focused)
        if (MeasurementList* list = m_order->GetParent(m_focused))
            list->SignalShown(m_focused, GetFocusedMeasurement(), 0);
}

void COvAnalysisView::SignalZoom()
{
    for (OvAnalysisViewEventSink* sink : std::vector<OvAnalysisViewEventSink*>(m_sinks))
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnZoomChanged(this);
}

void COvAnalysisView::SignalLayout()
{
    for (OvAnalysisViewEventSink* sink : std::vector<OvAnalysisViewEventSink*>(m_sinks))
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
            sink->OnLayoutChanged(this);
}

// --- drawing ---

CSize COvAnalysisView::GetCellSize(PersistMeasurement* image, double zoom, DWORD details)
{
    bool damaged = false;
    const CSize size = ImageSize(image, damaged);
    return CellSizeFor(size, ClampZoom(zoom, size), details);
}

double COvAnalysisView::GetZoomToFit(PersistMeasurement* image, CSize cell, DWORD details)
{
    bool damaged = false;
    const CSize size = ImageSize(image, damaged);
    int fixedWidth = 0, fixedHeight = 0, imageColumns = 1;
    FixedParts(details, fixedWidth, fixedHeight, imageColumns);
    const double zoom = std::min((cell.cx - fixedWidth) / (double(imageColumns) * std::max<LONG>(1, size.cx)),
                                 (cell.cy - fixedHeight) / double(std::max<LONG>(1, size.cy)));
    return ClampZoom(std::isfinite(zoom) && zoom > 0 ? zoom : kMinZoom, size);
}

void COvAnalysisView::DrawCell(CDC* dc, PersistMeasurement* image, const CRect& cell, double zoom, DWORD details,
                               BOOL focused)
{
    if (!dc)
        return;
    bool damaged = false;
    const CSize size = ImageSize(image, damaged);
    zoom = ClampZoom(zoom, size);
    PaintCell(dc, image, LayoutParts(size, zoom, details, cell.TopLeft(), cell.Size()), zoom, details, focused, nullptr,
              visualNone);
}

COvAnalysisPrintView* COvAnalysisView::GetPrintView()
{
    if (!m_print && GetSafeHwnd())
    {
        auto* view = new COvAnalysisPrintView(*this);
        if (view->CreateHidden(this, 1))
            m_print = view;
        else
            delete view;
    }
    return m_print;
}

void COvAnalysisView::PaintPlaceholder(CDC* dc, PersistMeasurement* image, const CRect& rect)
{
    std::vector<uint32_t> square;
    int side = 0;
    if (!m_placeholder || !image || rect.IsRectEmpty() || !m_placeholder(*image, square, side) || side <= 0 ||
        side > 1024 || square.size() != static_cast<size_t>(side) * static_cast<size_t>(side))
        return;
    // The picture's own part of the square (where it is not clear), fitted into the rectangle.
    CRect picture(side, side, 0, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (square[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] >> 24)
            {
                picture.left = std::min<LONG>(picture.left, x);
                picture.top = std::min<LONG>(picture.top, y);
                picture.right = std::max<LONG>(picture.right, x + 1);
                picture.bottom = std::max<LONG>(picture.bottom, y + 1);
            }
    if (picture.IsRectEmpty())
        return;
    BITMAPINFO bits{};
    bits.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bits, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels)
    {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    std::copy(square.begin(), square.end(), static_cast<uint32_t*>(pixels));
    const double scale = std::min(static_cast<double>(rect.Width()) / picture.Width(),
                                  static_cast<double>(rect.Height()) / picture.Height());
    const int w = std::max(1, static_cast<int>(picture.Width() * scale));
    const int h = std::max(1, static_cast<int>(picture.Height() * scale));
    CDC memory;
    memory.Attach(CreateCompatibleDC(nullptr));
    HGDIOBJ old = memory.SelectObject(static_cast<HGDIOBJ>(bitmap));
    dc->SetStretchBltMode(COLORONCOLOR);
    dc->StretchBlt(rect.left + (rect.Width() - w) / 2, rect.top + (rect.Height() - h) / 2, w, h, &memory, picture.left,
                   picture.top, picture.Width(), picture.Height(), SRCCOPY);
    memory.SelectObject(old);
    memory.DeleteDC();
    DeleteObject(bitmap);
}

void COvAnalysisView::OnPaint()
{
    CPaintDC dc(this);
    CRect clip;
    dc.GetClipBox(&clip);
    dc.FillSolidRect(&clip, kBackground);
    // Photos read from the files stay only for the images on screen, and all of those stay (the
    // next paint reads none again).
    const CRect& client = m_layout->area;
    std::vector<const void*> onScreen;
    for (const Layout::Cell& cell : m_layout->cells)
    {
        CRect touched;
        if (cell.image && touched.IntersectRect(&client, &cell.parts.cell))
            onScreen.push_back(cell.image);
    }
    CCarriedPhotoCache::Instance().KeepOnly(onScreen);
    for (const Layout::Cell& cell : m_layout->cells)
    {
        CRect touched;
        if (!touched.IntersectRect(&clip, &cell.parts.cell))
            continue;
        const bool waiting = IsWaiting(cell.image);
        // A cell narrower than its pictures (a great many columns) keeps them to itself.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(&cell.parts.cell);
        PaintCell(&dc, cell.image, cell.parts, cell.zoom, m_details, m_multiView && cell.image == m_focused,
                  waiting ? nullptr : m_layout->KaloFor(cell.image), m_visualMode);
        if (waiting)
            PaintPlaceholder(&dc, cell.image, cell.parts.ir);
        dc.RestoreDC(saved);
    }
    if (m_tools)
        if (COvTool* tool = m_tools->GetActiveTool(); tool && tool->GetPending())
        {
            COvShapeViewInfoImpl info;
            if (GetViewInfo(m_focused, info))
                tool->GetPending()->Draw(&dc, info, TRUE);
        }
}

BOOL COvAnalysisView::OnEraseBkgnd(CDC*)
{
    return TRUE; // painted whole in OnPaint
}

void COvAnalysisView::OnSize(UINT, int, int)
{
    ReshapeGrid();
    Relayout();
    Invalidate(FALSE);
}

// --- input ---

namespace
{
COvTool* ActiveTool(COvToolManager* tools)
{
    return tools ? tools->GetActiveTool() : nullptr;
}
} // namespace

void COvAnalysisView::OnLButtonDown(UINT flags, CPoint point)
{
    SetFocus();
    OvAnalysisHitInfo hit;
    if (PersistMeasurement* image = HitTestEx(point, hit); image && image != m_focused)
        SetFocusedImage(image);
    if (COvTool* tool = ActiveTool(m_tools))
    {
        tool->SetMenuShown(FALSE);
        if (tool->OnLButtonDown(flags, point))
        {
            SetCapture();
            Invalidate(FALSE);
        }
    }
}

void COvAnalysisView::OnLButtonUp(UINT flags, CPoint point)
{
    if (GetCapture() == this)
        ReleaseCapture();
    if (COvTool* tool = ActiveTool(m_tools); tool && tool->OnLButtonUp(flags, point))
        Invalidate(FALSE);
}

void COvAnalysisView::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (COvTool* tool = ActiveTool(m_tools))
    {
        tool->SetMenuShown(FALSE);
        if (tool->OnLButtonDblClk(flags, point))
            Invalidate(FALSE);
    }
}

void COvAnalysisView::OnRButtonDown(UINT flags, CPoint point)
{
    SetFocus();
    OvAnalysisHitInfo hit;
    if (PersistMeasurement* image = HitTestEx(point, hit); image && image != m_focused)
        SetFocusedImage(image);
    if (COvTool* tool = ActiveTool(m_tools))
        tool->OnRButtonDown(flags, point);
    CWnd::Default();
}

void COvAnalysisView::OnMouseMove(UINT flags, CPoint point)
{
    if (COvTool* tool = ActiveTool(m_tools); tool && tool->OnMouseMove(flags, point))
        Invalidate(FALSE);
}

void COvAnalysisView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (KeyboardContextMenu(key))
        return;
    if (COvTool* tool = ActiveTool(m_tools); tool && tool->OnKeyDown(key, repeat, flags))
    {
        Invalidate(FALSE);
        return;
    }
    CWnd::Default();
}

void COvAnalysisView::OnContextMenu(CWnd* window, CPoint point)
{
    if (COvTool* tool = ActiveTool(m_tools))
    {
        tool->SetMenuShown(FALSE);
        if (tool->OnContextMenu(window, point))
            return;
    }
    // The frame around offers its own menu.
    CWnd::Default();
}

BOOL COvAnalysisView::OnMouseWheel(UINT flags, short delta, CPoint)
{
    if (flags & MK_CONTROL)
        return IncreaseZoom(delta > 0 ? 1 : -1, FALSE);
    const int step = -delta / 120 * 3 * kLineHeight;
    CPoint scroll = m_scroll;
    if (flags & MK_SHIFT)
        scroll.x += step;
    else
        scroll.y += step;
    SetScrollPosition(scroll);
    return TRUE;
}

void COvAnalysisView::OnSetFocus(CWnd* old)
{
    CWnd::OnSetFocus(old);
}

bool COvAnalysisView::KeyboardContextMenu(UINT key)
{
    if (!((key == VK_F10 && GetKeyState(VK_SHIFT) < 0) || key == VK_APPS))
        return false;
    SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(-1, -1));
    return true;
}

void COvAnalysisView::OnSysKeyDown(UINT key, UINT, UINT)
{
    // F10 is a system key: with Shift it asks for the context menu instead of the menu bar.
    if (!KeyboardContextMenu(key))
        CWnd::Default();
}

BOOL COvAnalysisView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
    if (COvTool* tool = ActiveTool(m_tools); tool && !handlerInfo)
    {
        if (code == static_cast<int>(CN_COMMAND) && tool->OnCommand(id))
        {
            Invalidate(FALSE);
            return TRUE;
        }
        if (code == static_cast<int>(CN_UPDATE_COMMAND_UI) && tool->OnUpdateCommand(id, static_cast<CCmdUI*>(extra)))
            return TRUE;
    }
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}
} // namespace quarnet
