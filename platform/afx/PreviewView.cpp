/*
 * Shows a view's printed pages on the screen by running its printing callbacks against an
 * in-memory page. SetPrintView has to succeed first, because it obtains the print info and the
 * printer context whose metrics shape everything drawn later. A paint then runs OnDraw, which
 * sizes the pages and has RenderPage draw them; the page, count and zoom commands merely change a
 * member and invalidate. Button clicks go from the bar to the frame as WM_COMMAND and return
 * through the view's message map. OnPreviewClose ends the session by lending the printer context
 * and print info to the printed view.
 */
#include "afx/PreviewView.h"

#include "afx/Controls.h"
#include "afx/Document.h"
#include "afx/PrintDialog.h"
#include "afx/PrintInfo.h"
#include "afx/WinApp.h"
#include "gdi/Backend.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CPreviewView, CView)

namespace
{
// The preview's bar: buttons for its commands along the top of the frame. Button clicks become the
// frame's commands, which reach the preview as the frame's active view.
class CPreviewBar : public CWnd
{
public:
    BOOL Make(CFrameWnd* frame)
    {
        // The bar starts with an empty rectangle; OnSizeParent gives it its place when the frame
        // lays out its children.
        RECT none{0, 0, 0, 0};
        if (!CreateEx(0, "AfxWnd", "Print Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, frame,
                      AFX_IDW_PREVIEW_BAR))
            return FALSE;
        struct Item
        {
            const char* text;
            UINT id;
        };
        static const Item items[] = {{"Print...", AFX_ID_PREVIEW_PRINT}, {"Next Page", AFX_ID_PREVIEW_NEXT},
                                     {"Prev Page", AFX_ID_PREVIEW_PREV}, {"Two Page", AFX_ID_PREVIEW_NUMPAGE},
                                     {"Zoom In", AFX_ID_PREVIEW_ZOOMIN}, {"Zoom Out", AFX_ID_PREVIEW_ZOOMOUT},
                                     {"Close", AFX_ID_PREVIEW_CLOSE}};
        int x = 4;
        for (const Item& it : items)
        {
            CButton button;
            if (button.Create(it.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{x, 4, x + 84, 4 + kButtonHeight},
                              this, it.id))
                button.Detach(); // the bar's child window lives on with the bar
            // The step is the button width of 84 plus a gap of 4, so the seven buttons start at x
            // = 4, 92, 180 and so on up to 532.
            x += 88;
        }
        return TRUE;
    }

    static constexpr int kButtonHeight = 24;
    // The extra 8 leaves 4 pixels above the buttons, the top used in Make, and 4 below.
    static constexpr int kHeight = kButtonHeight + 8;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A control's notification carries its window in lParam; other commands and notifications
        // go to the base class.
        if (lParam && HIWORD(wParam) == BN_CLICKED)
        {
            // A button's click is the frame's command, as if chosen from a menu.
            if (CWnd* frame = GetParent())
                frame->SendMessage(WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
            return TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }

    // The bar is made with new and frees itself with its window, so no pointer to it may be used
    // after DestroyWindow.
    void PostNcDestroy() override { delete this; }

    // Takes a strip off the top of the space the frame has left: a rectangle from 0 to 600 gives
    // the bar 0 to 32 and leaves 32 to 600 for the next child. If less than 32 is left, the bar
    // takes just that. A hidden bar takes nothing.
    LRESULT OnSizeParent(WPARAM, LPARAM lParam)
    {
        auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
        if (!layout || !IsWindowVisible())
            return 0;
        RECT r = layout->rect;
        r.bottom = std::min(r.top + kHeight, layout->rect.bottom);
        layout->rect.top = r.bottom;
        layout->sizeTotal.cy += r.bottom - r.top;
        layout->sizeTotal.cx = std::max<LONG>(layout->sizeTotal.cx, r.right - r.left);
        // Without hDWP the call only measures: the rectangle and the total change, but the window
        // stays where it is.
        if (layout->hDWP)
            MoveWindow(&r);
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPreviewBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

constexpr int kMargin = 8;
constexpr COLORREF kBackground = RGB(128, 128, 128);
} // namespace

BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView()
{
    delete m_pPreviewInfo; // deletes the printer context its dialog made
}

// Runs the opening steps of a print job in their required order: OnPreparePrinting, the printer
// context, then OnBeginPrinting. If a first call fails, m_hPrinterAttrib stays null, so OnDraw
// paints just the background and RenderPage returns FALSE.
BOOL CPreviewView::SetPrintView(CView* pPrintView)
{
    if (!pPrintView)
        return FALSE;
    m_pPrintView = pPrintView;
    delete m_pPreviewInfo;
    m_pPreviewInfo = new CPrintInfo;
    // Set before OnPreparePrinting so that the view can tell a preview from a real job there.
    m_pPreviewInfo->m_bPreview = TRUE;
    if (!pPrintView->OnPreparePrinting(m_pPreviewInfo))
        return FALSE;
    CPrintDialog* pd = m_pPreviewInfo->m_pPD;
    if (!pd->m_pd.hDC)
    {
        // The view did not ask for a printer: the preview shows the application's one.
        if (CWinApp* app = AfxGetApp())
            app->GetPrinterDeviceDefaults(&pd->m_pd);
        if (!pd->CreatePrinterDC())
            return FALSE;
    }
    // Borrowed from the dialog inside m_pPreviewInfo, so it must not be deleted here and is valid
    // only as long as that object.
    m_hPrinterAttrib = pd->m_pd.hDC;
    // Keeps the count at 1 or 2 (0 becomes 1, 5 becomes 2); OnDraw divides by it.
    m_nPages = std::clamp<UINT>(m_pPreviewInfo->m_nNumPreviewPages, 1, 2);
    m_nCurrentPage = std::max<UINT>(m_pPreviewInfo->GetMinPage(), 1);
    // This CDC only lends the printer context to the callback; Detach keeps its destructor from
    // deleting the handle.
    CDC dc;
    dc.Attach(m_hPrinterAttrib);
    dc.m_bPrinting = TRUE;
    pPrintView->OnBeginPrinting(&dc, m_pPreviewInfo);
    dc.Detach();
    if (CFrameWnd* frame = GetParentFrame())
    {
        // A bar that cannot be created is no failure: the preview runs without buttons.
        auto* bar = new CPreviewBar;
        if (bar->Make(frame))
            m_pToolBar = bar;
        else
            delete bar;
    }
    return TRUE;
}

void CPreviewView::OnDestroy()
{
    // The bar is a child of the frame, not of this view, so it would stay behind if it were not
    // destroyed here.
    if (m_pToolBar && ::IsWindow(m_pToolBar->m_hWnd))
        m_pToolBar->DestroyWindow();
    m_pToolBar = nullptr;
    CView::OnDestroy();
}

BOOL CPreviewView::OnEraseBkgnd(CDC*)
{
    return TRUE; // OnDraw paints everything
}

void CPreviewView::OnSize(UINT, int, int)
{
    // The page size follows from the client size, so the whole picture is out of date.
    Invalidate(FALSE);
}

// Forces the page into the document's range: with pages 1 to 5, asking for 9 gives 5 and asking
// for 0 gives 1. The inner std::max keeps the upper bound from falling below the lower one, which
// std::clamp requires.
void CPreviewView::SetCurrentPage(UINT nPage, BOOL)
{
    const UINT minPage = m_pPreviewInfo ? std::max<UINT>(m_pPreviewInfo->GetMinPage(), 1) : 1;
    const UINT maxPage = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : 1;
    m_nCurrentPage = std::clamp(nPage, minPage, std::max(minPage, maxPage));
    Invalidate(FALSE);
}

// Draws the page into a pixel buffer through the printed view's OnPrepareDC and OnPrint, then
// copies it into a new bitmap for the caller. The caller's bitmap is replaced only after the page
// has been drawn.
BOOL CPreviewView::RenderPage(UINT nPage, int cx, CBitmap& bitmap)
{
    if (!m_pPrintView || !m_pPreviewInfo || !m_hPrinterAttrib || cx <= 0)
        return FALSE;
    const int printerWidth = ::GetDeviceCaps(m_hPrinterAttrib, HORZRES);
    const int printerHeight = ::GetDeviceCaps(m_hPrinterAttrib, VERTRES);
    const int printerDpi = ::GetDeviceCaps(m_hPrinterAttrib, LOGPIXELSX);
    if (printerWidth <= 0 || printerHeight <= 0 || printerDpi <= 0)
        return FALSE;
    // The page is drawn as a printer of the picture's own resolution would print it, so everything the view
    // measures from the printer (dots per inch, page size) keeps its proportions.
    const int cy = static_cast<int>(static_cast<long long>(printerHeight) * cx / printerWidth);
    // Width, height and resolution shrink by one factor: a printer of 2550 by 3300 at 300 dpi with
    // cx = 425 gives cy = 550 and 50 dpi. The products are 64-bit so they cannot overflow, and a
    // tiny picture still gets 1 dpi.
    const int dpi = std::max(1, static_cast<int>(static_cast<long long>(printerDpi) * cx / printerWidth));
    // The limit of 8000 a side caps the buffer at 256,000,000 bytes.
    if (cy <= 0 || cx > 8000 || cy > 8000)
        return FALSE;
    // Filling with 0xFF makes the page start as white paper. The page context draws into this
    // memory, so the vector has to outlive it.
    std::vector<uint8_t> pixels(static_cast<size_t>(cx) * static_cast<size_t>(cy) * 4, 0xFF);
    quarnet::gdi::PixelBuffer buffer;
    buffer.bits = pixels.data();
    buffer.width = cx;
    buffer.height = cy;
    buffer.stride = cx * 4;
    buffer.bitCount = 32;
    HDC page = quarnet::gdi::CreateBackendDC(quarnet::gdi::CreatePixelBackend(buffer, dpi, DT_RASPRINTER));
    if (!page)
        return FALSE;
    BOOL drawn = FALSE;
    {
        CDC dc;
        dc.Attach(page);
        dc.m_bPrinting = TRUE;
        // Page number and rectangle are set before OnPrepareDC, which may read them and may clear
        // m_bContinuePrinting to say that there is no such page.
        m_pPreviewInfo->m_nCurPage = nPage;
        m_pPreviewInfo->m_rectDraw.SetRect(0, 0, cx, cy);
        m_pPrintView->OnPrepareDC(&dc, m_pPreviewInfo);
        if (m_pPreviewInfo->m_bContinuePrinting)
        {
            // OnPrepareDC may have changed the mapping, so the rectangle is turned from pixels
            // into the logical units OnPrint works in.
            dc.DPtoLP(&m_pPreviewInfo->m_rectDraw);
            const int saved = dc.SaveDC();
            m_pPrintView->OnPrint(&dc, m_pPreviewInfo);
            dc.RestoreDC(saved);
            drawn = TRUE;
        }
        if (drawn)
        {
            // The picture goes into a bitmap the caller can show.
            CDC copy;
            copy.Attach(::CreateCompatibleDC(nullptr));
            bitmap.DeleteObject();
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = cx;
            // A negative height makes the rows run from the top down.
            info.bmiHeader.biHeight = -cy;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            HBITMAP dib = ::CreateDIBSection(copy.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (dib && bitmap.Attach(dib))
            {
                // The mapping chosen in OnPrepareDC is still in force, because SaveDC came after
                // it. The calls after this selection reset it, so that BitBlt's source coordinates
                // are plain pixels.
                CBitmap* old = copy.SelectObject(&bitmap);
                ::SetMapMode(dc.m_hDC, MM_TEXT);
                ::SetViewportOrgEx(dc.m_hDC, 0, 0, nullptr);
                ::SetWindowOrgEx(dc.m_hDC, 0, 0, nullptr);
                copy.BitBlt(0, 0, cx, cy, &dc, 0, 0, SRCCOPY);
                // A bitmap can be selected into only one context at a time, and OnDraw selects
                // this one into its own.
                copy.SelectObject(old);
            }
            else
                drawn = FALSE;
        }
    }
    return drawn;
}

void CPreviewView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, kBackground);
    if (!m_hPrinterAttrib)
        return;
    const int printerWidth = ::GetDeviceCaps(m_hPrinterAttrib, HORZRES);
    const int printerHeight = ::GetDeviceCaps(m_hPrinterAttrib, VERTRES);
    if (printerWidth <= 0 || printerHeight <= 0)
        return;
    const int n = static_cast<int>(m_nPages);
    // For two pages in a client area of 1016 by 616, the three margins of 8 leave slots 496 wide
    // and 600 high.
    const int slotWidth = (client.Width() - kMargin * (n + 1)) / n;
    const int slotHeight = client.Height() - 2 * kMargin;
    if (slotWidth <= 4 || slotHeight <= 4)
        return;
    // Pages fit their slot; zooming enlarges them from the top left.
    int cx = slotWidth;
    int cy = static_cast<int>(static_cast<long long>(printerHeight) * cx / printerWidth);
    // A page too tall at full slot width is fitted by height instead: 2550 by 3300 paper in a 496
    // by 600 slot would be 641 high, so it becomes 463 by 600.
    if (cy > slotHeight)
    {
        cy = slotHeight;
        cx = static_cast<int>(static_cast<long long>(printerWidth) * cy / printerHeight);
    }
    if (m_nZoomState > 0)
    {
        // The factor is 1.5 in state 1 and 2 in state 2, so a width of 463 becomes 694 or 926.
        cx = cx * (2 + m_nZoomState) / 2;
        cy = cy * (2 + m_nZoomState) / 2;
    }
    const UINT maxPage = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : 1;
    for (int i = 0; i < n; ++i)
    {
        const UINT page = m_nCurrentPage + static_cast<UINT>(i);
        // With two pages shown and the last one on the left, the right slot stays empty.
        if (page > maxPage)
            break;
        const int x = kMargin + i * (slotWidth + kMargin) + (m_nZoomState ? 0 : (slotWidth - cx) / 2);
        const int y = kMargin;
        CBitmap picture;
        if (!RenderPage(page, cx, picture))
            break;
        // A shadow, the page, and its outline.
        pDC->FillSolidRect(x + 3, y + 3, cx, cy, RGB(64, 64, 64));
        CDC mem;
        mem.Attach(::CreateCompatibleDC(pDC->m_hDC));
        CBitmap* old = mem.SelectObject(&picture);
        pDC->BitBlt(x, y, cx, cy, &mem, 0, 0, SRCCOPY);
        // The picture must leave the context before its destructor deletes it at the end of the
        // pass.
        mem.SelectObject(old);
        CBrush black(RGB(0, 0, 0));
        // The outline lies one pixel outside the page, so it covers none of it.
        CRect frame(x - 1, y - 1, x + cx + 1, y + cy + 1);
        pDC->FrameRect(&frame, &black);
    }
}

void CPreviewView::OnPreviewClose()
{
    if (!m_pPrintView)
        return;
    CDC dc;
    dc.Attach(m_hPrinterAttrib);
    dc.m_bPrinting = TRUE;
    CView* printView = m_pPrintView;
    // The printed view ends the preview; this window goes with it.
    printView->OnEndPrintPreview(&dc, m_pPreviewInfo, POINT{0, 0}, this);
    // The context may have gone with this view by now. Only locals are touched after
    // OnEndPrintPreview, and detaching keeps the CDC from deleting the handle again.
    dc.Detach();
}

// Both pointers are fetched before OnPreviewClose, since this view may no longer exist after it.
// The print command goes to the printed view if its window survives, otherwise to the frame.
void CPreviewView::OnPreviewPrint()
{
    CView* printView = m_pPrintView;
    CFrameWnd* frame = GetParentFrame();
    OnPreviewClose();
    // Printing from the preview prints the view through its own print command.
    if (printView && ::IsWindow(printView->m_hWnd))
        printView->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    else if (frame)
        frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

void CPreviewView::OnNextPage()
{
    // Moves by one page even when two are shown, so 1 and 2 become 2 and 3; SetCurrentPage stops
    // it at the last page.
    SetCurrentPage(m_nCurrentPage + 1);
}

void CPreviewView::OnPrevPage()
{
    if (m_nCurrentPage > 1)
        SetCurrentPage(m_nCurrentPage - 1);
}

void CPreviewView::OnNumPageChange()
{
    m_nPages = m_nPages == 1 ? 2 : 1;
    // The application keeps the choice too, so it outlasts this view.
    if (CWinApp* app = AfxGetApp())
        app->m_nNumPreviewPages = m_nPages;
    Invalidate(FALSE);
}

void CPreviewView::OnZoomIn()
{
    if (m_nZoomState < 2)
        ++m_nZoomState;
    Invalidate(FALSE);
}

void CPreviewView::OnZoomOut()
{
    if (m_nZoomState > 0)
        --m_nZoomState;
    Invalidate(FALSE);
}

void CPreviewView::OnUpdateNextPage(CCmdUI* pCmdUI)
{
    const UINT maxPage = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : 1;
    // The last page shown is the current one plus the count minus 1: of 5 pages shown in pairs,
    // Next works at page 3 (4 < 5) and stops at page 4.
    pCmdUI->Enable(maxPage != 0xFFFF && m_nCurrentPage + m_nPages - 1 < maxPage);
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* pCmdUI)
{
    const UINT minPage = m_pPreviewInfo ? m_pPreviewInfo->GetMinPage() : 1;
    pCmdUI->Enable(m_nCurrentPage > minPage);
}

void CPreviewView::OnUpdateNumPageChange(CCmdUI* pCmdUI)
{
    // The label names what the next click will do, not the present state.
    pCmdUI->SetText(m_nPages == 1 ? "Two Page" : "One Page");
    pCmdUI->Enable(TRUE);
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nZoomState < 2);
}

void CPreviewView::OnUpdateZoomOut(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nZoomState > 0);
}
