/*
 * Shows a composition on a scrollable work area and lets the user arrange it. OnInitialUpdate adds
 * the bars and asks for pictures; only when that succeeds does the view listen to the shared
 * palette scale and set the composition mode, and ClosePreview undoes this. The document keeps the
 * pictures, their order and the extent, the view the zoom and the drag state. Mouse points pass
 * through ViewToComposition before a hit test or a move, and rectangles come back through
 * CompositionRectToView for drawing. Drags and key steps both end in MovePicture.
 */
#include "korvalis/filters/ComposeView.h"

#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "korvalis/document/AnaToolSelect.h"
#include "korvalis/filters/ComposeDoc.h"
#include "korvalis/filters/ComposePalScale.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "xtp/CommandBar.h"
#include "xtp/Control.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
CApplicationMode* ApplicationMode()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? &app->GetApplicationMode() : nullptr;
}

void SetApplicationMode(int mode)
{
    if (CApplicationMode* m = ApplicationMode())
        m->SetMode(mode, m->IsLive());
}

constexpr int kSquare = 6;

// The mode's menu and tool-bar resources.
void RegisterResources()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The menu is registered only when none can be loaded under this id, so an
                       // existing resource takes precedence; the tool bar below follows the same
                       // rule.
                       CMenu probe;
                       if (!probe.LoadMenu(CComposeView::kMenuId))
                           afx::RegisterMenu(
                               nullptr, CComposeView::kMenuId,
                               {{"&Compose",
                                 0,
                                 MF_POPUP,
                                 {{"**(M0126_Open) ...", CComposeCmdTarget::kOpenCommand},
                                  {"M0003_Save", CComposeCmdTarget::kSaveCommand},
                                  {"**(M0004_Save As) ...", CComposeCmdTarget::kSaveAsCommand},
                                  {nullptr, 0, MF_SEPARATOR},
                                  {"M0129_Delete Active Image", CComposeCmdTarget::kDeleteCommand},
                                  {nullptr, 0, MF_SEPARATOR},
                                  {"M0014_Close", CSDIPreviewView::kCloseCommand}}},
                                {"M0105_Help",
                                 0,
                                 MF_POPUP,
                                 {{"M0106_Contents", 57670}, {"**(M0107_About) ...", 57664}}}});
                       std::vector<UINT> ids;
                       if (!xtp::FindToolBar(CComposeView::kToolBarId, ids))
                           xtp::RegisterToolBar(nullptr, CComposeView::kToolBarId,
                                                {CComposeView::kZoomCommand, CComposeCmdTarget::kOpenCommand,
                                                 CComposeCmdTarget::kSaveCommand, CComposeCmdTarget::kDeleteCommand,
                                                 0, CSDIPreviewView::kCloseCommand});
                   });
}
} // namespace

IMPLEMENT_DYNCREATE(CComposeView, CSDIPreviewView)

BEGIN_MESSAGE_MAP(CComposeView, CSDIPreviewView)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_COMMAND(CComposeView::kZoomCommand, OnZoomBox)
END_MESSAGE_MAP()

CComposeView::CComposeView() = default;

CComposeView::~CComposeView()
{
    Unsubscribe();
}

CComposeDoc* CComposeView::GetDocument() const
{
    return dynamic_cast<CComposeDoc*>(m_pDocument);
}

ComposedPicture* CComposeView::GetActivePicture() const
{
    CComposeDoc* doc = GetDocument();
    return doc ? doc->GetActivePicture() : nullptr;
}

PalScaleFrontEnd* CComposeView::GetPalScaleFrontEnd()
{
    CComposeDoc* doc = GetDocument();
    return doc ? doc->GetFrontEnd() : nullptr;
}

void CComposeView::Unsubscribe()
{
    // Both ClosePreview and the destructor come through here; the flag makes the second call do
    // nothing.
    if (!m_subscribed)
        return;
    m_subscribed = false;
    if (CComposeDoc* doc = GetDocument())
        doc->GetFrontEnd()->GetPalScale()->RemoveSink(*this);
}

void CComposeView::OnInitialUpdate()
{
    CSDIPreviewView::OnInitialUpdate();
    // Registration has to come before AddPreviewBars, which is given the menu and tool bar by
    // these ids, and CreateZoomBox needs the tool bar it returns.
    RegisterResources();
    m_bars = AddPreviewBars(this, kMenuId, "S0018", "Zoom", kToolBarId);
    CreateZoomBox();
    CComposeDoc* doc = GetDocument();
    const CSize extent = doc ? doc->GetExtent() : CSize(0, 0);
    SetScrollSizes(MM_TEXT, extent);
    if (!doc || !doc->OpenPictures())
    {
        // Nothing to compose: the mode ends as soon as the installation is over.
        PostMessage(WM_COMMAND, kCloseCommand, 0);
        return;
    }
    // From here on the scale knows this view as a sink, which Unsubscribe must take back before
    // the view goes.
    doc->GetFrontEnd()->GetPalScale()->AddSink(*this);
    m_subscribed = true;
    SetApplicationMode(CApplicationMode::Composition);
}

void CComposeView::CreateZoomBox()
{
    CXTPToolBar* bar = m_bars.toolBar;
    if (!bar)
        return;
    CXTPControls* controls = bar->GetControls();
    CXTPControl* button = controls->FindControl(static_cast<int>(kZoomCommand));
    if (!button)
        return;
    const int index = button->GetIndex();
    const BOOL group = button->GetBeginGroup();
    controls->Remove(button);
    auto* box = dynamic_cast<CXTPControlComboBox*>(
        controls->Add(xtpControlComboBox, static_cast<int>(kZoomCommand), CString(), index));
    if (!box)
        return;
    box->SetBeginGroup(group);
    box->SetDropDownListStyle(TRUE);
    for (const char* item : {"100%", "50%", "25%"})
        box->AddString(item);
    box->SetCurSel(0);
    const int buttonHeight = bar->GetIconSize().cy + 6;
    box->SetWidth(3 * buttonHeight);
    m_zoomBox = box;
    bar->ControlsChanged();
}

void CComposeView::OnZoomBox()
{
    if (!m_zoomBox)
        return;
    // atoi reads the leading digits, so "50%" gives 50; text without a leading number gives 0 and
    // leaves the zoom alone.
    const int percent = std::atoi(m_zoomBox->GetEditText().GetString());
    if (percent > 0)
        SetZoom(percent);
}

void CComposeView::ClosePreview()
{
    CComposeDoc* doc = GetDocument();
    // Cancelling ends the close here, before anything is taken down, so the mode goes on with its
    // bars and subscription.
    if (doc && !doc->QuerySaveResult())
        return;
    Unsubscribe();
    RemovePreviewBars(this, m_bars);
    m_zoomBox = nullptr;
    // The base destroys the view (and with it the document): nothing of this object is used after.
    CSDIPreviewView::ClosePreview();
    SetApplicationMode(CApplicationMode::Analysis);
}

void CComposeView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (!GetSafeHwnd())
        return;
    if (GetDocument() && m_subscribed)
        UpdateScrollSizes();
    Invalidate(FALSE);
    CSDIPreviewView::OnUpdate(pSender, lHint, pHint);
}

void CComposeView::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// ---- coordinates

CPoint CComposeView::ViewToComposition(CPoint point) const
{
    const CPoint scroll = GetScrollPosition();
    // The scroll position is added before the zoom is undone, since scrolling counts in zoomed
    // pixels. At zoom 50 and scroll (20, 0) the view point (30, 10) becomes (100, 20).
    return CPoint((point.x + scroll.x) * 100 / m_zoom, (point.y + scroll.y) * 100 / m_zoom);
}

CPoint CComposeView::CompositionToView(CPoint point) const
{
    const CPoint scroll = GetScrollPosition();
    // The inverse: (100, 20) goes back to (30, 10). Integer division drops fractions, so below 100
    // percent neighbouring work-area points can share one view pixel.
    return CPoint(point.x * m_zoom / 100 - scroll.x, point.y * m_zoom / 100 - scroll.y);
}

CRect CComposeView::CompositionRectToView(CRect rect) const
{
    rect.NormalizeRect();
    // Each corner is converted on its own, so pictures that share an edge on the work area also
    // meet in the view.
    const CPoint topLeft = CompositionToView(rect.TopLeft());
    const CPoint bottomRight = CompositionToView(rect.BottomRight());
    return CRect(topLeft, bottomRight);
}

void CComposeView::UpdateScrollSizes()
{
    CComposeDoc* doc = GetDocument();
    if (!doc || !GetSafeHwnd())
        return;
    const CSize extent = doc->GetPicturesExtent();
    const CSize scaled(extent.cx * m_zoom / 100, extent.cy * m_zoom / 100);
    CRect client;
    GetClientRect(&client);
    // The extent stored here covers at least the client area. Pictures reaching 640 x 480 are
    // scaled to 320 x 240 at zoom 50; in a client area of 400 x 200 the stored extent is 400 x
    // 240, the scroll size 320 x 240.
    const CSize wanted(std::max<LONG>(scaled.cx, client.Width()), std::max<LONG>(scaled.cy, client.Height()));
    if (wanted != doc->GetExtent())
    {
        doc->SetExtent(wanted);
        SetScrollSizes(MM_TEXT, scaled);
    }
}

void CComposeView::SetZoom(int percent)
{
    // The lower limit of 1 matters because ViewToComposition divides by the zoom.
    m_zoom = std::clamp(percent, 1, 100);
    UpdateScrollSizes();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CComposeView::OnSize(UINT nType, int cx, int cy)
{
    CSDIPreviewView::OnSize(nType, cx, cy);
    CComposeDoc* doc = GetDocument();
    if (!doc)
        return;
    const CSize extent = doc->GetPicturesExtent();
    doc->SetExtent(CSize(std::max<LONG>(extent.cx, cx), std::max<LONG>(extent.cy, cy)));
    SetScrollSizes(MM_TEXT, CSize(extent.cx * m_zoom / 100, extent.cy * m_zoom / 100));
    Invalidate(FALSE);
}

// ---- drawing

BOOL CComposeView::OnEraseBkgnd(CDC*)
{
    // The drawing covers the whole client area.
    return TRUE;
}

void CComposeView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    // Everything is drawn into a memory bitmap and copied once, so background and overlapping
    // pictures do not flicker.
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height()))
        return;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, ::GetSysColor(COLOR_APPWORKSPACE));
    CComposeDoc* doc = GetDocument();
    if (doc)
    {
        for (const CRefcountPtr<ComposedPicture>& picture : doc->GetPictures())
        {
            const CRect r = CompositionRectToView(picture->GetRect());
            picture->Draw(&memory, r, SRCCOPY, 0, 0);
        }
        if (ComposedPicture* active = doc->GetActivePicture())
        {
            const CRect r = CompositionRectToView(active->GetRect());
            // One square in the middle of each side, inside the rectangle. For left 10 and right
            // 110 the upper one starts at (10 + 110 - 6) / 2 = 57 and spans 57 to 62.
            const CPoint squares[] = {{(r.left + r.right - kSquare) / 2, r.top},
                                      {r.left, (r.top + r.bottom - kSquare) / 2},
                                      {r.right - kSquare, (r.top + r.bottom - kSquare) / 2},
                                      {(r.left + r.right - kSquare) / 2, r.bottom - kSquare}};
            for (const CPoint& s : squares)
                memory.PatBlt(s.x, s.y, kSquare, kSquare, DSTINVERT);
        }
    }
    // The DC is prepared for the scroll position: the client's top left is at the scroll position.
    const CPoint scroll = GetScrollPosition();
    pDC->BitBlt(scroll.x, scroll.y, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC and cannot be deleted while selected there, so
    // the old one goes back first.
    memory.SelectObject(old);
}

void CComposeView::RepaintNow(const CRect& viewRect)
{
    InvalidateRect(&viewRect, FALSE);
    UpdateWindow();
}

// ---- mouse and keys

ComposedPicture* CComposeView::HitTest(CPoint point) const
{
    CComposeDoc* doc = GetDocument();
    if (!doc)
        return nullptr;
    const ComposedPictures& pictures = doc->GetPictures();
    // Searched from the back of the list, the reverse of the drawing order, so the picture seen on
    // top at the point wins.
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
        if ((*it)->GetRect().PtInRect(point))
            return *it;
    return nullptr;
}

void CComposeView::PickAt(CPoint point, bool drag)
{
    CComposeDoc* doc = GetDocument();
    if (!doc)
        return;
    const CPoint at = ViewToComposition(point);
    ComposedPicture* picked = HitTest(at);
    if (drag)
        m_dragged = picked;
    if (!picked)
        return;
    ComposedPicture* previous = doc->GetActivePicture();
    // Taken before the reorder, because afterwards the picked picture is the active one; the marks
    // on the previous one have to be repainted too.
    const CRect previousRect = previous ? previous->GetRect() : CRect();
    doc->BringToFront(picked);
    if (drag)
        {
        const CPoint corner = picked->GetRect().TopLeft();
        // The offset from the pointer to the corner keeps the gripped spot under the mouse. Corner
        // (40, 30) pressed at (50, 35) gives (-10, -5); with the pointer at (60, 40) MovePicture
        // puts the corner at (50, 35).
        m_dragOffset = CPoint(corner.x - at.x, corner.y - at.y);
    }
    CRect repaint = CompositionRectToView(picked->GetRect());
    if (previous)
        repaint.UnionRect(&repaint, CompositionRectToView(previousRect));
    RepaintNow(repaint);
}

void CComposeView::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    SetCapture();
    PickAt(point, true);
}

void CComposeView::OnRButtonDown(UINT, CPoint point)
{
    SetFocus();
    PickAt(point, false);
}

void CComposeView::OnLButtonUp(UINT, CPoint)
{
    m_dragged = nullptr;
    if (GetCapture() == this)
        ReleaseCapture();
}

void CComposeView::OnCaptureChanged(CWnd*)
{
    // When the capture is lost, the button release may go to another window, so the drag ends here
    // as well.
    m_dragged = nullptr;
}

void CComposeView::OnMouseMove(UINT, CPoint point)
{
    // m_dragged is only compared here; the drag goes on only while its picture is still the active
    // one, which is what MovePicture moves.
    if (m_dragged && m_dragged == GetActivePicture())
        MovePicture(point);
}

void CComposeView::MovePicture(CPoint viewPoint)
{
    CComposeDoc* doc = GetDocument();
    ComposedPicture* active = GetActivePicture();
    if (!doc || !active)
        return;
    const CPoint at = ViewToComposition(viewPoint) + m_dragOffset;
    const CRect before = active->GetRect();
    // Coordinates are held at 0 or above, so a picture cannot leave the work area at the left or
    // top; to the right and bottom the area grows with it.
    active->SetPosition(std::max<LONG>(at.x, 0), std::max<LONG>(at.y, 0));
    UpdateScrollSizes();
    // Both rectangles are converted after UpdateScrollSizes, which may move the scroll position;
    // the extra pixel around them covers rounding by the zoom.
    CRect repaint = CompositionRectToView(before);
    repaint.UnionRect(&repaint, CompositionRectToView(active->GetRect()));
    repaint.InflateRect(1, 1);
    RepaintNow(repaint);
    doc->MarkUnsaved();
}

BOOL CComposeView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest == HTCLIENT)
    {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        if (HitTest(ViewToComposition(cursor)))
        {
            ::SetCursor(AnaToolSelect::LoadToolCursor(AnaToolSelect::kCursorMove));
            return TRUE;
        }
    }
    return CSDIPreviewView::OnSetCursor(pWnd, nHitTest, message);
}

void CComposeView::OnKeyDown(UINT nChar, UINT, UINT)
{
    ComposedPicture* active = GetActivePicture();
    if (!active)
        return;
    CPoint step;
    switch (nChar)
    {
    case VK_END:
        step = CPoint(10, 0);
        break;
    case VK_HOME:
        step = CPoint(-10, 0);
        break;
    case VK_LEFT:
        step = CPoint(-1, 0);
        break;
    case VK_UP:
        step = CPoint(0, -1);
        break;
    case VK_RIGHT:
        step = CPoint(1, 0);
        break;
    case VK_DOWN:
        step = CPoint(0, 1);
        break;
    default:
        return;
    }
    const CRect r = CompositionRectToView(active->GetRect());
    // A key step acts as a drag by the picture's centre. At zoom 100 a picture over (10, 20)-(330,
    // 260) has its centre at (170, 140) and the offset (-160, -120); VK_RIGHT leads to (171, 140)
    // and so to the corner (11, 20). Steps are view pixels: at zoom 50 one step is two work-area
    // pixels.
    const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    m_dragOffset = CPoint(-active->GetWidth() / 2, -active->GetHeight() / 2);
    MovePicture(centre + step);
}

void CComposeView::OnKeyUp(UINT nChar, UINT, UINT)
{
    // Acting on the release, not the press, means that holding the key deletes one picture, not
    // one per auto-repeat.
    if (nChar == VK_DELETE)
        if (CComposeDoc* doc = GetDocument())
            doc->DeleteActivePicture();
}
} // namespace quarnet
