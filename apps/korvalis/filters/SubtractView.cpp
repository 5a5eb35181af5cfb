/*
 * Shows the two source pictures and their difference in three cells, and lets the user choose what
 * is subtracted. The document holds the pictures, the mode, the cell layout and the trackers; the
 * view turns mouse, keyboard and menu input into calls on them and then repaints. In area mode a
 * press picks the active tracker, mouse moves drag it, and the release reports the finished change
 * to the document. The active tracker also serves the arrow keys, the context menu and the align
 * commands. The view listens to both palette scales from OnInitialUpdate until it closes, and has
 * to unsubscribe before it is destroyed.
 */
#include "korvalis/filters/SubtractView.h"

#include "afx/CmdTarget.h"
#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "gdi/GdiObject.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/SubtractDoc.h"
#include "korvalis/filters/SubtractPalScale.h"
#include "korvalis/filters/SubtractTracker.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/KorvalisResources.h"
#include "korvalis/shell/MainFrame.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/ImageManager.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kResourceId = 149;
constexpr UINT kPatternBitmapId = 160;
constexpr UINT kMoveCursorId = 334;
constexpr int kTrackerPopup = 23;
constexpr int kSourcePopup = 24;
constexpr int kResultPopup = 25;

// These numbers tie the menu, the tool bar and the message map together. The save, save as and
// close commands have no entry in this class's message map.
enum : UINT
{
    ID_OPEN_FIRST = 33075,
    ID_OPEN_SECOND = 33076,
    ID_CLEAR = 33066,
    ID_SUBTRACT_IMAGE = 33077,
    ID_SUBTRACT_AREA = 33527,
    ID_SOURCE_SCALE = 33546,
    ID_RESULT_SCALE = 33087,
    ID_ALIGN_HORIZONTAL = 33081,
    ID_ALIGN_VERTICAL = 33082,
    ID_ALIGN_BOTH = 33083,
    ID_SAVE = 33232,
    ID_SAVE_AS = 33233,
    ID_CLOSE = 33223,
};

constexpr auto Sep = afx::MenuSeparator;

// The tool bar's buttons, in strip order.
constexpr UINT kToolBarPictureIds[] = {ID_OPEN_FIRST,    ID_OPEN_SECOND,  ID_SAVE,         ID_SUBTRACT_IMAGE,
                                       ID_SUBTRACT_AREA, ID_SOURCE_SCALE, ID_RESULT_SCALE, ID_CLOSE};
constexpr int kToolBarPictureCount = static_cast<int>(sizeof kToolBarPictureIds / sizeof kToolBarPictureIds[0]);

// 16 x 16 pictures of the tool bar: a coloured tile with a white sign (x, y in -1 .. 1).
bool InToolSign(int index, double x, double y)
{
    // The absolute values let one condition describe a sign that is symmetric around the centre of
    // the tile.
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    switch (index)
    {
    case 0: // open the first picture: one bar
        return ax <= 0.15 && ay <= 0.7;
    case 1: // the second: two bars
        return (x >= -0.5 && x <= -0.2 && ay <= 0.7) || (x >= 0.2 && x <= 0.5 && ay <= 0.7);
    case 2: // save: a disk
        // The excluded part is a window in the upper half, because y grows downwards.
        return ax <= 0.7 && ay <= 0.7 && !(ax <= 0.4 && y >= -0.6 && y <= 0.0);
    case 3: // subtract the images: a minus
        return ax <= 0.7 && ay <= 0.15;
    case 4: // subtract areas: a frame with a minus
        return (ax <= 0.75 && ay <= 0.75 && (ax >= 0.6 || ay >= 0.6)) || (ax <= 0.4 && ay <= 0.1);
    case 5: // the source scale: a column
        // Below the centre the column has its full width of 0.6; above it only the middle 0.3 is
        // kept.
        return x >= -0.3 && x <= 0.3 && ay <= 0.8 && (y > 0 || ax <= 0.15);
    case 6: // the result scale: a column split at zero
        return x >= -0.3 && x <= 0.3 && ay <= 0.8 && ay >= 0.1;
    default: // close: a cross
        // The two terms are the distances |x - y| and |x + y| from the diagonals, and the outer
        // limits cut the arms off at 0.7.
        return ((x - y < 0 ? y - x : x - y) <= 0.25 || (x + y < 0 ? -(x + y) : x + y) <= 0.25) && ax <= 0.7 &&
               ay <= 0.7;
    }
}

afx::ImageResource ToolBarPictures()
{
    constexpr int size = 16;
    // One colour per button, in the order of kToolBarPictureIds. A new button needs an entry here
    // and a case in InToolSign, or the loop below reads past the end of this array.
    constexpr uint32_t tiles[] = {0xFF3C78B4u, 0xFF3C78B4u, 0xFF3C78B4u, 0xFFB4783Cu,
                                  0xFFB4783Cu, 0xFF6A5AA8u, 0xFF7A7A7Au, 0xFFB43C4Bu};
    afx::ImageResource strip;
    strip.width = size * kToolBarPictureCount;
    strip.height = size;
    // The strip starts out fully transparent, and the loops skip the outermost pixels of each
    // tile, so a clear border of one pixel remains.
    strip.argb.assign(static_cast<size_t>(strip.width) * size, 0);
    const double half = size / 2.0;
    for (int i = 0; i < kToolBarPictureCount; ++i)
        for (int py = 1; py < size - 1; ++py)
            for (int px = 1; px < size - 1; ++px)
            {
                // Maps pixel centres into the sign's coordinates: px 1 gives (1.5 - 8) / 7, about
                // -0.93, and px 14 gives about 0.93.
                const double x = (px + 0.5 - half) / (half - 1), y = (py + 0.5 - half) / (half - 1);
                // The pictures lie side by side, so a row is 128 pixels long. Picture 2 at px 3,
                // py 1 is written to 128 + 32 + 3 = 163.
                strip.argb[static_cast<size_t>(py) * strip.width + static_cast<size_t>(i) * size + px] =
                    InToolSign(i, x, y) ? 0xFFFFFFFFu : tiles[i];
            }
    return strip;
}

// The mode's menu, tool bar, checkerboard pattern and move cursor.
void RegisterSubtractResources()
{
    // Each view calls this from its constructor, but the registration must run once per process;
    // call_once also holds back a second thread until the first has finished.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using afx::MenuItemTemplate;
            afx::RegisterMenu(
                nullptr, kResourceId,
                {MenuItemTemplate{"M0000_File",
                                  0,
                                  MF_POPUP,
                                  {{"**(M0111_Open First) ...", ID_OPEN_FIRST},
                                   {"**(M0112_Open Second) ...", ID_OPEN_SECOND},
                                   Sep(),
                                   {"M0004_Save", ID_SAVE},
                                   {"**(M0005_Save As) ...", ID_SAVE_AS},
                                   {"M0115_Clear", ID_CLEAR},
                                   Sep(),
                                   {"M0014_Close", ID_CLOSE}}},
                 MenuItemTemplate{"M0030_View",
                                  0,
                                  MF_POPUP,
                                  {{"QV002014_Source Temp. Scale", ID_SOURCE_SCALE},
                                   {"QV002015_Result Temp. Scale", ID_RESULT_SCALE},
                                   Sep(),
                                   {"M0118_Subtract Image", ID_SUBTRACT_IMAGE},
                                   {"M0119_Subtract Area", ID_SUBTRACT_AREA}}},
                 MenuItemTemplate{
                     "M0050_Help", 0, MF_POPUP, {{"M0051_Contents", 57605}, {"**(M0052_About) ...", 57664}}}});
            // Without the zeros between the groups, the ids follow the order of
            // kToolBarPictureIds, which is also the order of the pictures in the strip. Reordering
            // one list means reordering the others.
            xtp::RegisterToolBar(nullptr, kResourceId,
                                 {ID_OPEN_FIRST, ID_OPEN_SECOND, ID_SAVE, 0, ID_SUBTRACT_IMAGE, ID_SUBTRACT_AREA, 0,
                                  ID_SOURCE_SCALE, ID_RESULT_SCALE, 0, ID_CLOSE});
            afx::RegisterBitmap(nullptr, kResourceId, ToolBarPictures());
            // A one-pixel checkerboard of black and white.
            afx::ImageResource pattern;
            pattern.width = pattern.height = 8;
            // An even x + y is black and an odd one white, so (0, 0) is black and (1, 0) white.
            // With an even side length the pattern continues without a seam when a brush repeats
            // it.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    pattern.argb.push_back(((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
            afx::RegisterBitmap(nullptr, kPatternBitmapId, pattern);
            // A four-way arrow for moving a rectangle.
            afx::ImageResource cursor;
            cursor.width = cursor.height = 16;
            cursor.argb.assign(256, 0);
            for (int i = 1; i < 15; ++i)
            {
                // Row 8 and column 8 are drawn from 1 to 14. They cross at (8, 8), which is also
                // the hot spot.
                cursor.argb[static_cast<size_t>(8 * 16 + i)] = 0xFF000000u;
                cursor.argb[static_cast<size_t>(i * 16 + 8)] = 0xFF000000u;
            }
            cursor.hotX = cursor.hotY = 8;
            afx::RegisterCursor(nullptr, kMoveCursorId, cursor);
        });
}

COLORREF WorkspaceColor()
{
    return GetSysColor(COLOR_APPWORKSPACE);
}

CApplicationMode* AppMode()
{
    // The cast gives null when the running application is of another type or there is none, so
    // callers have to test the result.
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? &app->GetApplicationMode() : nullptr;
}
} // namespace

IMPLEMENT_DYNCREATE(CSubtractView, CSDIPreviewView)

BEGIN_MESSAGE_MAP(CSubtractView, CSDIPreviewView)
ON_WM_SETCURSOR()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_COMMAND(ID_OPEN_FIRST, OnOpenFirst)
ON_COMMAND(ID_OPEN_SECOND, OnOpenSecond)
ON_COMMAND(ID_CLEAR, OnClear)
ON_UPDATE_COMMAND_UI(ID_CLEAR, OnUpdateClear)
ON_COMMAND(ID_SUBTRACT_IMAGE, OnSubtractImage)
ON_UPDATE_COMMAND_UI(ID_SUBTRACT_IMAGE, OnUpdateSubtractImage)
ON_COMMAND(ID_SUBTRACT_AREA, OnSubtractArea)
ON_UPDATE_COMMAND_UI(ID_SUBTRACT_AREA, OnUpdateSubtractArea)
ON_COMMAND(ID_SOURCE_SCALE, OnSourceScale)
ON_UPDATE_COMMAND_UI(ID_SOURCE_SCALE, OnUpdateSourceScale)
ON_COMMAND(ID_RESULT_SCALE, OnResultScale)
ON_UPDATE_COMMAND_UI(ID_RESULT_SCALE, OnUpdateResultScale)
ON_COMMAND(ID_ALIGN_HORIZONTAL, OnAlignHorizontal)
ON_COMMAND(ID_ALIGN_VERTICAL, OnAlignVertical)
ON_COMMAND(ID_ALIGN_BOTH, OnAlignBoth)
END_MESSAGE_MAP()

CSubtractView::CSubtractView()
{
    // Has to come before LoadBitmap, which looks up the pattern registered there.
    RegisterSubtractResources();
    m_pattern = new CBitmap;
    if (!m_pattern->LoadBitmap(kPatternBitmapId))
    {
        // A null pattern is a valid state: DrawTrackerOverlay then returns at once, and a drag
        // shows the plain picture with its outline.
        delete m_pattern;
        m_pattern = nullptr;
    }
}

CSubtractView::~CSubtractView()
{
    // Has no effect if ClosePreview has already unsubscribed. On other ways of destruction it
    // keeps the scales from calling a view that is gone.
    SubscribeScales(false);
    delete m_pattern;
}

CSubtractDoc* CSubtractView::GetDocument() const
{
    return dynamic_cast<CSubtractDoc*>(m_pDocument);
}

PalScaleFrontEnd* CSubtractView::GetPalScaleFrontEnd()
{
    CSubtractDoc* doc = GetDocument();
    return doc ? doc->GetSourceFrontEnd() : nullptr;
}

void CSubtractView::SubscribeScales(bool subscribe)
{
    CSubtractDoc* doc = GetDocument();
    // The flag makes repeated calls harmless, so a sink is not added or removed twice. Without a
    // document the flag keeps its value, and a later call can still do the work.
    if (!doc || subscribe == m_subscribed)
        return;
    // The two front ends have different types, so both are cast to the common base to form one
    // list.
    for (PalScaleFrontEnd* frontEnd : {static_cast<PalScaleFrontEnd*>(doc->GetSourceFrontEnd()),
                                       static_cast<PalScaleFrontEnd*>(doc->GetResultFrontEnd())})
    {
        if (!frontEnd)
            continue;
        if (subscribe)
            frontEnd->GetPalScale()->AddSink(*this);
        else
            frontEnd->GetPalScale()->RemoveSink(*this);
    }
    m_subscribed = subscribe;
}

void CSubtractView::OnInitialUpdate()
{
    CSDIPreviewView::OnInitialUpdate();
    // If a link of this chain is missing, only the icons are skipped; the bars are still added
    // below.
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
        if (CXTPCommandBars* bars = frame->GetCommandBars())
            if (CXTPImageManager* images = bars->GetImageManager())
                images->SetIcons(kResourceId, kToolBarPictureIds, kToolBarPictureCount, CSize(16, 16));
    m_bars = AddPreviewBars(this, kResourceId, "S0019", "Subtraction", kResourceId);
    // Done here and not in the constructor, since the front ends are reached through the document,
    // which is not attached to the view at that point.
    SubscribeScales(true);
    // Switches the mode but passes the current live state on unchanged.
    if (CApplicationMode* mode = AppMode())
        mode->SetMode(CApplicationMode::Subtraction, mode->IsLive());
    UpdateScrollSize();
}

void CSubtractView::ClosePreview()
{
    CSubtractDoc* doc = GetDocument();
    // A false answer cancels the closing before anything has been taken down, so the view stays
    // fully usable.
    if (doc && !doc->QuerySaveResult())
        return;
    RemovePreviewBars(this, m_bars);
    SubscribeScales(false);
    // Kept in a local variable, because after the base call below no member of this view may be
    // touched.
    CApplicationMode* mode = AppMode();
    // The base destroys the window, and with it this view.
    CSDIPreviewView::ClosePreview();
    if (mode)
        mode->SetMode(CApplicationMode::Analysis, mode->IsLive());
}

void CSubtractView::UpdateScrollSize()
{
    // The size can be asked for while no window exists yet; there is no client area to measure
    // then.
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // The scroll range is the client area itself, with at least 1 x 1 so that a collapsed window
    // does not produce an empty size.
    SetScrollSizes(MM_TEXT, CSize(std::max<LONG>(1, client.Width()), std::max<LONG>(1, client.Height())));
}

void CSubtractView::OnUpdate(CView*, LPARAM, CObject*)
{
    // The hint arguments are ignored: whatever has changed, the size is set again and the whole
    // view repainted.
    UpdateScrollSize();
    Invalidate(TRUE);
}

void CSubtractView::OnSize(UINT type, int cx, int cy)
{
    CSDIPreviewView::OnSize(type, cx, cy);
    UpdateScrollSize();
    Invalidate(TRUE);
}

BOOL CSubtractView::OnEraseBkgnd(CDC* dc)
{
    CSubtractDoc* doc = GetDocument();
    // TRUE reports the background as done, so the default erase does not run and cause flicker.
    if (!dc || !doc)
        return TRUE;
    CRect client;
    GetClientRect(&client);
    const CSize total = GetTotalSize();
    // Covers the larger of the visible and the total area, so no strip at the right or bottom is
    // left unpainted.
    const LONG w = std::max<LONG>(client.right, total.cx), h = std::max<LONG>(client.bottom, total.cy);
    CRect f0, f1, f2;
    doc->GetCellRects(f0, f1, f2);
    // Leaves out the black frame of one pixel that OnDraw draws around each cell.
    f0.InflateRect(1, 1);
    f1.InflateRect(1, 1);
    f2.InflateRect(1, 1);
    // Only around the cells: the cells themselves are painted by OnDraw alone, so they do not flicker.
    const CRect parts[] = {
        CRect(0, 0, w, f0.top),                      // above the top row
        CRect(0, f0.top, f0.left, h),                // left of the cells
        CRect(f0.left, f0.bottom, f0.right, f2.top), // between cell 0 and the result cell
        CRect(f0.right, f0.top, f1.left, f1.bottom), // between cell 0 and cell 1
        CRect(f1.right, f1.top, w, f1.bottom),       // right of cell 1
        CRect(f2.right, f1.bottom, w, h),            // right of the result cell
        CRect(f2.left, f2.bottom, f2.right, h),      // below the result cell
    };
    const COLORREF color = WorkspaceColor();
    // In a small window a part can come out inverted, for example when cell 1 ends to the right of
    // w. IsRectEmpty is true for such a rectangle, so it is skipped.
    for (const CRect& part : parts)
        if (!part.IsRectEmpty())
            dc->FillSolidRect(&part, color);
    return TRUE;
}

void CSubtractView::DrawTitles(CDC* dc, COLORREF background)
{
    CSubtractDoc* doc = GetDocument();
    if (!dc || !doc)
        return;
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    // The font may be null; the titles are then drawn with the font already selected, and nothing
    // has to be put back.
    CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 0);
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    const COLORREF oldBack = dc->SetBkColor(background);
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    auto title = [&](const CRect& cell, const CString& text)
    {
        if (text.IsEmpty())
            return;
        // The box runs one cell width past the cell, so a long file name is not cut at the cell's
        // edge: a cell from 10 to 110 gives a box up to 210. It ends one pixel above the cell,
        // where the frame lies.
        CRect r(cell.left, 0, cell.right + cell.Width(), cell.top - 1);
        // DT_BOTTOM takes effect only together with DT_SINGLELINE, and DT_NOPREFIX keeps an
        // ampersand in a file name from turning into an underline.
        dc->DrawText(text, &r, DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    };
    for (int slot : {CSubtractDoc::kFirst, CSubtractDoc::kSecond})
        if (CRefcountPtr<ThermoPicture> picture = doc->GetPicture(slot))
            title(cells[slot], CString(picture->GetThermo()->m_fileTitle));
    if (doc->GetPicture(CSubtractDoc::kResult))
    {
        const CString& path = doc->GetResultPath();
        // Takes the last separator of either kind. ReverseFind gives -1 when there is none, so Mid
        // then starts at 0 and returns the whole name.
        const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
        title(cells[2], path.Mid(slash + 1));
    }
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
    if (old)
        dc->SelectObject(old);
}

// Mixes the active rectangle's region with the partner's while dragging, pixel by pixel in a
// checkerboard, so the user can see how the two regions match. The device context must be the
// cell's own bitmap, because the positions are relative to the cell. Both pictures are first drawn
// whole at cell size, and the regions are then cut out of them.
void CSubtractView::DrawTrackerOverlay(CDC* dc, SubtractTracker* tracker, ThermoPicture* own, ThermoPicture* partner,
                                       CSize cellSize)
{
    if (!dc || !tracker || !tracker->partner || !own || !partner || !m_pattern)
        return;
    CRect r = tracker->GetLocalRect();
    r.NormalizeRect();
    CRect pr = tracker->partner->GetLocalRect();
    pr.NormalizeRect();
    // The partner's region is read with this size too; resizing keeps the two rectangles equal, so
    // one size serves both.
    const int cx = r.Width(), cy = r.Height();
    if (cx <= 0 || cy <= 0)
        return;
    // The checkerboard mask and its inverse.
    CDC maskDC, inverseDC, ownDC, partnerDC;
    maskDC.CreateCompatibleDC(dc);
    inverseDC.CreateCompatibleDC(dc);
    ownDC.CreateCompatibleDC(dc);
    partnerDC.CreateCompatibleDC(dc);
    CBitmap mask, inverse, ownBitmap, partnerBitmap;
    // Made compatible with dc and not with maskDC: a new memory context holds a monochrome bitmap,
    // and a bitmap made from it would lose the colours.
    mask.CreateCompatibleBitmap(dc, cx, cy);
    inverse.CreateCompatibleBitmap(dc, cx, cy);
    ownBitmap.CreateCompatibleBitmap(dc, cellSize.cx, cellSize.cy);
    partnerBitmap.CreateCompatibleBitmap(dc, cellSize.cx, cellSize.cy);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    CBitmap* oldInverse = inverseDC.SelectObject(&inverse);
    CBitmap* oldOwn = ownDC.SelectObject(&ownBitmap);
    CBitmap* oldPartner = partnerDC.SelectObject(&partnerBitmap);
    CBrush pattern;
    pattern.CreatePatternBrush(m_pattern);
    CRect maskRect(0, 0, cx, cy);
    maskDC.FillRect(&maskRect, &pattern);
    // Where the mask is white the inverse is black, so each pixel belongs to exactly one of the
    // two pictures.
    inverseDC.BitBlt(0, 0, cx, cy, &maskDC, 0, 0, NOTSRCCOPY);
    // Both pictures as they are drawn in their cells.
    const CRect cell(0, 0, cellSize.cx, cellSize.cy);
    own->Draw(&ownDC, cell, SRCCOPY, 0, WorkspaceColor());
    partner->Draw(&partnerDC, cell, SRCCOPY, 0, WorkspaceColor());
    // Own pixels where the mask is white, the partner's where it is black.
    maskDC.BitBlt(0, 0, cx, cy, &ownDC, r.left, r.top, SRCAND);
    inverseDC.BitBlt(0, 0, cx, cy, &partnerDC, pr.left, pr.top, SRCAND);
    // The first copy replaces what was there, and the second adds the other half with OR. In both
    // bitmaps the pixels that are not theirs are black, that is zero, so the OR does not mix
    // colours.
    dc->BitBlt(r.left, r.top, cx, cy, &maskDC, 0, 0, SRCCOPY);
    dc->BitBlt(r.left, r.top, cx, cy, &inverseDC, 0, 0, SRCPAINT);
    // The bitmaps are declared after the contexts and are therefore destroyed first; a bitmap that
    // is still selected cannot be deleted, so the old ones go back in here.
    maskDC.SelectObject(oldMask);
    inverseDC.SelectObject(oldInverse);
    ownDC.SelectObject(oldOwn);
    partnerDC.SelectObject(oldPartner);
}

// Paints each cell into a bitmap in memory and copies it to the screen in one step, so that the
// layers of picture, rectangle and handles do not flicker. Outside a drag the area mode dims what
// lies outside the rectangles; during a drag the pictures are drawn in full and the active
// rectangle shows the blend with its partner.
void CSubtractView::OnDraw(CDC* dc)
{
    CSubtractDoc* doc = GetDocument();
    if (!dc || !doc)
        return;
    const COLORREF workspace = WorkspaceColor();
    DrawTitles(dc, workspace);
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    const CSize cellSize = doc->GetCellSize();
    const bool both = doc->GetPicture(CSubtractDoc::kFirst) && doc->GetPicture(CSubtractDoc::kSecond);
    // The trackers count only in area mode and with both sources loaded; otherwise the pictures
    // are drawn plain.
    const bool area = doc->GetMode() == CSubtractDoc::kModeArea && both && doc->GetTracker(0);
    const bool dragging = m_dragState != kDragNone;
    CRect clip;
    dc->GetClipBox(&clip);
    for (int i = 0; i < 3; ++i)
    {
        const CRect& cell = cells[i];
        CRect meet;
        // Cells outside the clip box are skipped, which keeps the repaint during a drag small. An
        // empty clip box does not skip anything: all three cells are painted.
        if (!clip.IsRectEmpty() && !meet.IntersectRect(clip, cell))
            continue;
        CDC memory;
        memory.CreateCompatibleDC(dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(dc, cell.Width(), cell.Height());
        CBitmap* old = memory.SelectObject(&bitmap);
        const CRect local(0, 0, cell.Width(), cell.Height());
        CRefcountPtr<ThermoPicture> picture = doc->GetPicture(i);
        // Index 2 is the result cell, which has no tracker.
        SubtractTracker* tracker = i < 2 && area ? doc->GetTracker(i) : nullptr;
        if (!picture)
            memory.FillSolidRect(&local, workspace);
        else if (tracker && !dragging)
        {
            // Outside the rectangles the halftone dims the pictures; inside they show unchanged.
            memory.FillRect(&local, CDC::GetHalftoneBrush());
            // The white filling lets the picture through the AND below unchanged, since white has
            // all bits set. The black handles stay black for the same reason, as AND with zero
            // gives zero.
            tracker->Draw(&memory, false);
            if (tracker == m_activeTracker)
                tracker->DrawHandles(&memory);
            picture->Draw(&memory, local, SRCAND, 0, workspace);
        }
        else
        {
            // Plain copy for the result cell, for pictures without trackers, and for both sources
            // during a drag.
            picture->Draw(&memory, local, SRCCOPY, 0, workspace);
            if (tracker)
            {
                if (tracker == m_activeTracker)
                {
                    // The other source, 1 for cell 0 and 0 for cell 1, supplies the second half of
                    // the blend. Outline and handles come afterwards, or the blend would cover
                    // them.
                    DrawTrackerOverlay(&memory, tracker, picture, doc->GetPicture(i == 0 ? 1 : 0), cellSize);
                    tracker->Draw(&memory, true);
                    tracker->DrawHandles(&memory);
                }
                else
                    tracker->Draw(&memory, true);
            }
        }
        dc->BitBlt(cell.left, cell.top, cell.Width(), cell.Height(), &memory, 0, 0, SRCCOPY);
        // The bitmap goes out of scope before its context, so it has to be deselected first.
        memory.SelectObject(old);
    }
    CBrush black(RGB(0, 0, 0));
    for (const CRect& cell : cells)
    {
        CRect frame = cell;
        // The frame lies just outside the cell, so copying a cell does not overwrite it, and
        // OnEraseBkgnd leaves the same pixel free.
        frame.InflateRect(1, 1);
        dc->FrameRect(&frame, &black);
    }
}

SubtractTracker* CSubtractView::HitTestTrackers(CPoint point) const
{
    CSubtractDoc* doc = GetDocument();
    if (!doc)
        return nullptr;
    // The first source's tracker is asked first. Handles count only for the active tracker,
    // because they are drawn only there; for the other one just the inside is tested.
    for (int i = 0; i < 2; ++i)
        if (SubtractTracker* tracker = doc->GetTracker(i))
            if (tracker->HitTest(point, tracker == m_activeTracker) != 0)
                return tracker;
    return nullptr;
}

namespace
{
bool AreaMode(CSubtractDoc* doc)
{
    // The order matters: a null document ends the test before it is used, so callers may pass the
    // result of GetDocument unchecked.
    return doc && doc->GetMode() == CSubtractDoc::kModeArea && doc->GetTracker(0);
}
} // namespace

void CSubtractView::OnLButtonDown(UINT, CPoint point)
{
    CSubtractDoc* doc = GetDocument();
    if (!AreaMode(doc))
        return;
    // Mouse points arrive in client coordinates, while cells and trackers are in view coordinates.
    point += GetScrollPosition();
    // With the capture the view still gets moves and the release when the pointer leaves the
    // window. It is taken even if no tracker is hit, and OnLButtonUp gives it back in both cases.
    SetCapture();
    m_dragState = kDragNone;
    m_activeTracker = HitTestTrackers(point);
    if (m_activeTracker)
    {
        // The drag state holds the index of the dragged tracker, 0 or 1; a value other than
        // kDragNone means a drag is running.
        m_dragState = m_activeTracker == doc->GetTracker(0) ? 0 : 1;
        m_activeTracker->BeginTrack(point);
        Invalidate(TRUE);
    }
}

void CSubtractView::OnMouseMove(UINT, CPoint point)
{
    if (m_dragState == kDragNone || !m_activeTracker || m_activeTracker->activeHandle == SubtractTracker::kNone)
        return;
    point += GetScrollPosition();
    SubtractTracker* partner = m_activeTracker->partner;
    // The old areas must be read before TrackTo changes the rectangles, or the traces of the old
    // position would stay on the screen.
    const CRect oldOwn = m_activeTracker->GetInvalidRect();
    const CRect oldPartner = partner ? partner->GetInvalidRect() : CRect();
    m_activeTracker->TrackTo(m_activeTracker->activeHandle, point);
    auto repaint = [this](const CRect& before, const CRect& after)
    {
        // Moving leaves the partner where it is, so its area compares equal and its cell is not
        // repainted.
        if (before == after)
            return;
        CRect both;
        both.UnionRect(before, after);
        InvalidateRect(&both, FALSE);
        // Paints at once instead of waiting for an idle message queue, so the rectangle follows
        // the pointer.
        UpdateWindow();
    };
    repaint(oldOwn, m_activeTracker->GetInvalidRect());
    if (partner)
        repaint(oldPartner, partner->GetInvalidRect());
}

void CSubtractView::OnLButtonUp(UINT, CPoint)
{
    if (m_dragState != kDragNone)
    {
        CSubtractDoc* doc = GetDocument();
        if (m_activeTracker)
            m_activeTracker->Normalize();
        // Cleared before the repaint, so that OnDraw goes back to the dimmed display.
        m_dragState = kDragNone;
        if (doc)
            doc->OnTrackerChanged();
        Invalidate(TRUE);
    }
    m_dragState = kDragNone;
    // Runs for a press that missed too, and checks the owner so as not to release a capture held
    // by another window.
    if (GetCapture() == this)
        ReleaseCapture();
}

void CSubtractView::OnLButtonDblClk(UINT, CPoint point)
{
    CSubtractDoc* doc = GetDocument();
    if (!doc)
        return;
    point += GetScrollPosition();
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    // An empty cell does not react; either source opens the same shared scale.
    if ((cells[0].PtInRect(point) && doc->GetPicture(0)) || (cells[1].PtInRect(point) && doc->GetPicture(1)))
        ShowSourceScale();
    else if (cells[2].PtInRect(point) && doc->GetPicture(2))
        ShowResultScale();
}

void CSubtractView::OnRButtonDown(UINT, CPoint point)
{
    CSubtractDoc* doc = GetDocument();
    if (!AreaMode(doc))
        return;
    point += GetScrollPosition();
    // Makes the tracker under the pointer active before the release opens its menu. A miss keeps
    // the active tracker as it is.
    if (SubtractTracker* hit = HitTestTrackers(point))
    {
        m_activeTracker = hit;
        Invalidate(TRUE);
    }
}

void CSubtractView::OnRButtonUp(UINT, CPoint point)
{
    m_dragState = kDragNone;
    CSubtractDoc* doc = GetDocument();
    if (!doc)
        return;
    // Despite its name this is the client point without the scroll offset; ClientToScreen further
    // down needs exactly that.
    const CPoint screen = point;
    point += GetScrollPosition();
    CRect cells[3];
    doc->GetCellRects(cells[0], cells[1], cells[2]);
    int popup = -1;
    UINT without = 0;
    // Tested before the cells, because the rectangles lie inside them and the cell menu would
    // otherwise hide the tracker menu.
    if (AreaMode(doc) && m_activeTracker && m_activeTracker->HitTest(point, true) != 0)
        popup = kTrackerPopup;
    else if (cells[2].PtInRect(point))
        popup = kResultPopup;
    else if (cells[0].PtInRect(point))
    {
        popup = kSourcePopup;
        // Both sources share one menu, so the command that opens the other slot is removed from
        // it: cell 0 loses the entry for the second picture and cell 1 the one for the first.
        without = ID_OPEN_SECOND;
    }
    else if (cells[1].PtInRect(point))
    {
        popup = kSourcePopup;
        without = ID_OPEN_FIRST;
    }
    // A click outside the trackers and cells opens no menu.
    if (popup < 0)
        return;
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    CMenu* menu = resource.GetSubMenu(popup);
    if (!menu)
        return;
    if (without)
        menu->DeleteMenu(without, MF_BYCOMMAND);
    CTranslatorCSV::Instance().TranslateMenu(menu);
    CPoint at = screen;
    ClientToScreen(&at);
    CDisplayMenuRegister::Instance().TrackPopupMenu(*menu, TPM_RIGHTBUTTON, at.x, at.y, this);
}

BOOL CSubtractView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    CSubtractDoc* doc = GetDocument();
    if (AreaMode(doc) && hitTest == HTCLIENT)
    {
        CPoint point;
        // The position comes in screen coordinates and takes two steps to view coordinates: first
        // to the client area, then by the scroll offset.
        GetCursorPos(&point);
        ScreenToClient(&point);
        point += GetScrollPosition();
        HCURSOR cursor = nullptr;
        if (m_activeTracker)
        {
            // During a drag the cursor belongs to the grabbed handle, even when the pointer has
            // run ahead of it or left the cell.
            if (m_dragState != kDragNone)
                cursor = GetTrackerCursor(m_activeTracker->activeHandle);
            else
            {
                const int hit = m_activeTracker->HitTest(point, true);
                // The same translation as in BeginTrack, so the cursor shows what a press would
                // grab: hit 3 becomes handle 2, and -1 becomes the move cursor.
                cursor =
                    GetTrackerCursor(hit > 0 ? hit - 1 : (hit < 0 ? SubtractTracker::kMove : SubtractTracker::kNone));
            }
        }
        else
        {
            CRect cells[3];
            doc->GetCellRects(cells[0], cells[1], cells[2]);
            // With no active tracker there are no handles on the screen, so only the inside of a
            // rectangle gets a cursor, the one for moving.
            for (int i = 0; i < 2 && !cursor; ++i)
                if (cells[i].PtInRect(point) && doc->GetTracker(i)->HitTest(point, false) < 0)
                    cursor = GetTrackerCursor(SubtractTracker::kMove);
        }
        if (cursor)
        {
            ::SetCursor(cursor);
            // TRUE stops further handling; otherwise the base class would set its own cursor over
            // this one.
            return TRUE;
        }
    }
    return CSDIPreviewView::OnSetCursor(wnd, hitTest, message);
}

void CSubtractView::OnKeyDown(UINT key, UINT, UINT)
{
    // The arrow keys work on the tracker chosen last by a click and need no running drag.
    if (!m_activeTracker)
        return;
    CPoint delta(0, 0);
    switch (key)
    {
    case VK_LEFT:
        delta.x = -1;
        break;
    case VK_UP:
        delta.y = -1;
        break;
    case VK_RIGHT:
        delta.x = 1;
        break;
    case VK_DOWN:
        delta.y = 1;
        break;
    default:
        return;
    }
    SubtractTracker& tracker = *m_activeTracker;
    // Handle and grab offset are borrowed for this step and restored at the end, so a key press
    // does not disturb what the mouse has set.
    const int handle = tracker.activeHandle;
    const CPoint grab = tracker.grabOffset;
    tracker.activeHandle = SubtractTracker::kMove;
    // With a zero offset the point passed to TrackTo is the new top-left corner itself: a left
    // edge at 50 and the right arrow give 51.
    tracker.grabOffset = CPoint(0, 0);
    const CRect before = tracker.GetInvalidRect();
    const CRect old = tracker.rect;
    // Only this rectangle moves: the move path of TrackTo leaves the partner where it is.
    tracker.TrackTo(SubtractTracker::kMove, CPoint(tracker.rect.left + delta.x, tracker.rect.top + delta.y));
    // At the cell's edge TrackTo clamps the step away and the rectangle stays equal, so nothing is
    // repainted.
    if (tracker.rect != old)
    {
        CRect both;
        both.UnionRect(before, tracker.GetInvalidRect());
        InvalidateRect(&both, FALSE);
        UpdateWindow();
    }
    tracker.activeHandle = handle;
    tracker.grabOffset = grab;
}

void CSubtractView::OnKeyUp(UINT key, UINT, UINT)
{
    // Only the release of an arrow key reports the move. Holding a key repeats OnKeyDown many
    // times, and the document is not called for each step.
    if (!m_activeTracker || (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN))
        return;
    if (CSubtractDoc* doc = GetDocument())
        doc->OnTrackerChanged();
    Invalidate(TRUE);
}

void CSubtractView::OnOpenFirst()
{
    if (CSubtractDoc* doc = GetDocument())
        doc->OpenPicture(CSubtractDoc::kFirst);
    Invalidate(TRUE);
}

void CSubtractView::OnOpenSecond()
{
    if (CSubtractDoc* doc = GetDocument())
        doc->OpenPicture(CSubtractDoc::kSecond);
    Invalidate(TRUE);
}

void CSubtractView::OnClear()
{
    if (CSubtractDoc* doc = GetDocument())
        doc->Clear();
    // This is a plain pointer to a tracker handed out by the document, so it is dropped together
    // with the cleared contents.
    m_activeTracker = nullptr;
    Invalidate(TRUE);
}

void CSubtractView::OnUpdateClear(CCmdUI* ui)
{
    CSubtractDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetSourcePicture());
}

void CSubtractView::OnSubtractImage()
{
    if (CSubtractDoc* doc = GetDocument())
        doc->SetMode(CSubtractDoc::kModeImage);
    Invalidate(TRUE);
}

void CSubtractView::OnUpdateSubtractImage(CCmdUI* ui)
{
    CSubtractDoc* doc = GetDocument();
    // Both modes need two pictures. The check mark below depends on the mode alone, so it can show
    // on a disabled entry.
    ui->Enable(doc && doc->GetPicture(0) && doc->GetPicture(1));
    ui->SetCheck(doc && doc->GetMode() == CSubtractDoc::kModeImage);
}

void CSubtractView::OnSubtractArea()
{
    if (CSubtractDoc* doc = GetDocument())
        doc->SetMode(CSubtractDoc::kModeArea);
    Invalidate(TRUE);
}

void CSubtractView::OnUpdateSubtractArea(CCmdUI* ui)
{
    CSubtractDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetPicture(0) && doc->GetPicture(1));
    ui->SetCheck(doc && doc->GetMode() == CSubtractDoc::kModeArea);
}

void CSubtractView::ShowSourceScale()
{
    if (CSubtractDoc* doc = GetDocument())
        ShowPreviewScale(this, doc->GetSourceFrontEnd());
}

void CSubtractView::ShowResultScale()
{
    if (CSubtractDoc* doc = GetDocument())
        ShowPreviewScale(this, doc->GetResultFrontEnd());
}

void CSubtractView::OnSourceScale()
{
    ShowSourceScale();
}

void CSubtractView::OnUpdateSourceScale(CCmdUI* ui)
{
    CSubtractDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetPicture(0));
    // Compares the scale now shown with this front end, so the two scale commands are not checked
    // together as long as their front ends differ.
    ui->SetCheck(doc && GetPreviewScale(this) == doc->GetSourceFrontEnd());
}

void CSubtractView::OnResultScale()
{
    ShowResultScale();
}

void CSubtractView::OnUpdateResultScale(CCmdUI* ui)
{
    CSubtractDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetPicture(2));
    ui->SetCheck(doc && GetPreviewScale(this) == doc->GetResultFrontEnd());
}

// Moves the active rectangle to the place its partner has within the partner's own cell. The
// partner stays put, so the result depends on which rectangle was selected.
void CSubtractView::Align(bool horizontal, bool vertical)
{
    CSubtractDoc* doc = GetDocument();
    if (!doc || !m_activeTracker || !m_activeTracker->partner)
        return;
    SubtractTracker& tracker = *m_activeTracker;
    const SubtractTracker& partner = *tracker.partner;
    // Starting from the present corner leaves an axis that was not asked for unchanged.
    CPoint target = tracker.rect.TopLeft();
    if (horizontal)
        target.x = tracker.cell.left + (partner.rect.left - partner.cell.left);
    if (vertical)
        target.y = tracker.cell.top + (partner.rect.top - partner.cell.top);
    // The position is not clamped; it fits because the partner fits, as long as cells and
    // rectangles have equal sizes.
    tracker.rect.OffsetRect(target.x - tracker.rect.left, target.y - tracker.rect.top);
    doc->OnTrackerChanged();
    Invalidate(TRUE);
}

void CSubtractView::OnAlignHorizontal()
{
    Align(true, false);
}

void CSubtractView::OnAlignVertical()
{
    Align(false, true);
}

void CSubtractView::OnAlignBoth()
{
    Align(true, true);
}

void CSubtractView::OnPalScaleChanged(PalScale&, const PalScaleEventData&)
{
    // A scale can report a change while the view has no window, and there is nothing to repaint
    // then.
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CSubtractView::OnPalScaleEnabledChanged(PalScale&)
{
    if (GetSafeHwnd())
        Invalidate(TRUE);
}
} // namespace quarnet
