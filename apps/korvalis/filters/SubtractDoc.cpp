/*
 * Holds two source thermograms and derives a third from them, the first minus the second, which
 * can be saved as a file. LoadPicture fills a source slot, creates the trackers once both sources
 * are there and calls ComputeResult, which also runs after a mode change or, in area mode, a
 * tracker change. ComputeResult builds a fresh result picture, hands it to the result scale's
 * front end and marks it unsaved. The save commands lead through SaveResult to OnSaveDocument,
 * which writes the file and remembers its path. The cell layout shared by the pictures and
 * trackers follows from the source size and the free workspace.
 */
#include "korvalis/filters/SubtractDoc.h"

#include "afx/CmdTarget.h"
#include "afx/CommonDialogs.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/SysParams.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/FileDialogFilters.h"
#include "basalt/OleDate.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "kalo/core/ImageZoom.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/SubtractPalScale.h"
#include "korvalis/filters/SubtractTracker.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/WorkspaceWindow.h"
#include "win/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quarnet
{
namespace
{
constexpr UINT kSaveCommand = 33232;
constexpr UINT kSaveAsCommand = 33233;
constexpr UINT kFrameworkSaveCommand = 57603;

// Dialog units of the user-interface font in pixels.
CSize DialogUnitsToPixels(int x, int y)
{
    // These values stand when no device context can be made or the font cannot be measured.
    int baseX = 6, baseY = 13;
    CDC dc;
    if (dc.CreateCompatibleDC(nullptr))
    {
        CFont* old = nullptr;
        if (CFont* font = CSystemFontManager::Instance().GetGUIFont())
            old = dc.SelectObject(font);
        const CSize sample = dc.GetTextExtent(CString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        TEXTMETRIC metrics{};
        // The sample has 52 letters, so a width of 312 pixels gives a base width of 6. With a text
        // height of 13, the 16 x 12 units used for the margins become 24 x 20 pixels.
        if (sample.cx > 0)
            baseX = std::max(1, static_cast<int>(std::lround(sample.cx / 52.0)));
        if (dc.GetTextMetrics(&metrics) && metrics.tmHeight > 0)
            baseY = metrics.tmHeight;
        // The font must be out of the device context again before the context is destroyed.
        if (old)
            dc.SelectObject(old);
    }
    return CSize(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8));
}

// The main frame's workspace size if the main window filled the desktop work area.
CSize FreeWorkspaceSize()
{
    SIZE size{0, 0};
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (WorkspaceWindow* workspace = frame->GetWorkspaceWindow())
            if (workspace->GetSafeHwnd())
            {
                workspace->GetFreeWorkspaceRect(size);
                if (size.cx > 0 && size.cy > 0)
                    return CSize(size);
            }
    // Without a usable workspace window, the desktop work area is taken, and a fixed 1024 x 768 if
    // that cannot be read either.
    RECT work{};
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left || work.bottom <= work.top)
        work = RECT{0, 0, 1024, 768};
    return CSize(work.right - work.left, work.bottom - work.top);
}

CString WithoutExtension(const CString& title)
{
    // Only the last dot counts: "a.b.jpg" becomes "a.b", and a title without a dot is returned
    // whole.
    const int dot = title.ReverseFind('.');
    return dot < 0 ? title : title.Left(dot);
}

bool IsMarker(double value)
{
    return IsInvalidTemperature(value);
}

// The displayed temperatures of a source; computed from its pixels when it has none.
const double* Temperatures(CThermo* thermo, std::vector<double>& own)
{
    if (thermo->m_temperatures)
        return thermo->m_temperatures;
    // Filled with the invalid marker first, so a pixel that gets no temperature is not mistaken
    // for a real one. The returned pointer leads into the caller's vector, which has to outlive
    // its use.
    own.assign(static_cast<size_t>(thermo->m_width) * thermo->m_height, InvalidTemperature());
    thermo->Calculate(own.data(), CRect(0, 0, thermo->m_width, thermo->m_height));
    return own.data();
}

double TimeNow()
{
    // GetSystemTime gives UTC, not local time.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    double date = 0;
    MakeOleDate(&date, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return date;
}
} // namespace

IMPLEMENT_DYNCREATE(CSubtractDoc, CDocument)

BEGIN_MESSAGE_MAP(CSubtractDoc, CDocument)
ON_COMMAND(kSaveCommand, OnSave)
ON_COMMAND(kFrameworkSaveCommand, OnSave)
ON_COMMAND(kSaveAsCommand, OnSaveAs)
ON_UPDATE_COMMAND_UI(kSaveCommand, OnUpdateSave)
ON_UPDATE_COMMAND_UI(kFrameworkSaveCommand, OnUpdateSave)
ON_UPDATE_COMMAND_UI(kSaveAsCommand, OnUpdateSave)
END_MESSAGE_MAP()

CSubtractDoc::CSubtractDoc()
{
    m_margins = DialogUnitsToPixels(16, 12);
    const CSize free = FreeWorkspaceSize();
    // Two cells and three margins share each direction. With 1024 x 768 free and margins of 24 x
    // 20, a cell may be up to 476 x 354. The lower bound of 1 keeps the size positive in a tiny
    // workspace.
    m_maxCell =
        CSize(std::max<LONG>(1, (free.cx - 3 * m_margins.cx) / 2), std::max<LONG>(1, (free.cy - 3 * m_margins.cy) / 2));
    m_sourceFrontEnd = new SubtractPalScaleFrontEnd(this);
    m_resultFrontEnd = new SubtractResultPalScaleFrontEnd();
}

CSubtractDoc::~CSubtractDoc()
{
    // The front end is reference counted and may outlive the document, so it is detached from the
    // result picture first.
    if (m_resultFrontEnd)
        m_resultFrontEnd->SetPicture(nullptr);
    for (auto& picture : m_pictures)
        picture = nullptr;
}

CRefcountPtr<ThermoPicture> CSubtractDoc::GetPicture(int slot) const
{
    if (slot < kFirst || slot > kResult)
        return nullptr;
    return m_pictures[slot];
}

CRefcountPtr<ThermoPicture> CSubtractDoc::GetSourcePicture() const
{
    return m_pictures[kFirst] ? m_pictures[kFirst] : m_pictures[kSecond];
}

CSize CSubtractDoc::GetCellSize() const
{
    CRefcountPtr<ThermoPicture> source = GetSourcePicture();
    if (!source)
        return CSize(320, 240);
    const int w = source->GetWidth();
    const int h = source->GetHeight();
    // The standard zoom may enlarge a picture but not shrink it; shrinking happens only below,
    // when the cell limit is exceeded. A 640 x 480 image against a limit of 476 x 354 is bounded
    // by the height and ends up about 472 wide.
    const double zoom = std::max(1.0, GetImageStandardZoom(CSize(w, h), 1));
    const int cw = static_cast<int>(std::lround(w * zoom));
    const int ch = static_cast<int>(std::lround(h * zoom));
    if (cw > m_maxCell.cx || ch > m_maxCell.cy)
        return KeepRectAspectRatio(CRect(0, 0, m_maxCell.cx, m_maxCell.cy), cw, ch).Size();
    return CSize(cw, ch);
}

void CSubtractDoc::GetCellRects(CRect& cell0, CRect& cell1, CRect& resultCell) const
{
    const CSize size = GetCellSize();
    const int mx = m_margins.cx, my = m_margins.cy;
    // With margins of 24 x 20 and cells of 320 x 240, the first cell starts at (24, 20), the
    // second at (368, 20) and the result, below the first, at (24, 280).
    cell0 = CRect(mx, my, mx + size.cx, my + size.cy);
    cell1 = cell0;
    cell1.OffsetRect(size.cx + mx, 0);
    resultCell = cell0;
    resultCell.OffsetRect(0, size.cy + my);
}

void CSubtractDoc::OpenPicture(int slot)
{
    CString filter;
    int allSupported = 0;
    BuildOpenFileFilter(OpenInfraredImages, filter, allSupported);
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, nullptr);
    // Filter indexes start at 1. The entry before the last is preselected, so the fourth of five,
    // and never less than the first.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(std::max(1, CountFileDialogFilters(filter) - 1));
    if (dialog.DoModal() != IDOK)
        return;
    LoadPicture(dialog.GetPathName(), slot);
}

bool CSubtractDoc::LoadPicture(const CString& path, int slot)
{
    if (slot != kFirst && slot != kSecond)
        return false;
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromFile(path);
    if (!picture || !picture->GetThermo())
    {
        AfxMessageBox(TranslateText("S0073", "The format of selected images is not recognized."), MB_ICONERROR);
        return false;
    }
    const int other = slot == kFirst ? kSecond : kFirst;
    // The new picture has to match only if the other slot is filled. Otherwise the old contents
    // are dropped with the trackers, since the new size may change the cells the trackers were
    // placed in.
    if (m_pictures[other])
    {
        CRefcountPtr<ThermoPicture> source = GetSourcePicture();
        if (picture->GetWidth() != source->GetWidth() || picture->GetHeight() != source->GetHeight())
        {
            AfxMessageBox(
                TranslateText("S0083", "The selected image cannot be used. It differs in the format or size."),
                MB_ICONWARNING);
            return false;
        }
    }
    else
    {
        DropPictures();
        DeleteTrackers();
    }
    picture->ApplyFilters(nullptr);
    m_sourceFrontEnd->AssignTo(picture);
    m_pictures[slot] = picture;
    // A new first source forgets the old result path, so the next Save asks for a name instead of
    // writing over the earlier file.
    if (slot == kFirst)
        SetPathName("", FALSE);
    // Has to come before ComputeResult, which reads the trackers in area mode. Existing trackers
    // stay when one of two sources is replaced, because the size, and with it the cells, is the
    // same.
    if (m_pictures[kFirst] && m_pictures[kSecond] && !m_trackers[0])
        CreateTrackers();
    ComputeResult();
    m_saved = 0;
    // Done last, when the slots already hold the new picture.
    m_sourceFrontEnd->RefreshRange();
    return true;
}

void CSubtractDoc::SetMode(int mode)
{
    m_mode = mode;
    ComputeResult();
}

void CSubtractDoc::OnTrackerChanged()
{
    // The whole-image difference does not depend on the rectangles, so moving them there neither
    // recomputes the result nor marks a saved one as unsaved.
    if (m_mode == kModeArea)
        ComputeResult();
}

void CSubtractDoc::ComputeResult()
{
    // The old result goes first, so no early return can leave a picture that does not belong to
    // the current sources.
    m_pictures[kResult] = nullptr;
    if (!m_pictures[kFirst] || !m_pictures[kSecond])
    {
        m_resultFrontEnd->SetPicture(nullptr);
        return;
    }
    CThermo* a = m_pictures[kFirst]->GetThermo();
    CThermo* b = m_pictures[kSecond]->GetThermo();
    const int w = a->m_width, h = a->m_height;
    if (w < 1 || h < 1 || b->m_width != w || b->m_height != h)
        return;
    // These vectors own any temperatures computed here and must live as long as va and vb are
    // read.
    std::vector<double> ownA, ownB;
    const double* va = Temperatures(a, ownA);
    const double* vb = Temperatures(b, ownB);
    // Starts at 0, so in area mode everything outside the first rectangle shows no difference.
    std::vector<double> d(static_cast<size_t>(w) * h, 0.0);
    // An invalid input on either side makes the result invalid; subtracting the marker would give
    // a number that looks like a temperature.
    auto difference = [](double x, double y) { return IsMarker(x) || IsMarker(y) ? InvalidTemperature() : x - y; };
    if (m_mode == kModeImage)
    {
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = difference(va[i], vb[i]);
    }
    else if (m_trackers[0] && m_trackers[1])
    {
        const CRect image(0, 0, w, h);
        auto scaled = [&](const SubtractTracker& tracker)
        {
            CRect local = tracker.GetLocalRect();
            // A rectangle dragged past its own edge can have its sides swapped, and the loops
            // below need them in order.
            local.NormalizeRect();
            const int cellWidth = std::max<LONG>(1, tracker.cell.Width());
            // Cell pixels are turned into image pixels: in a cell 320 wide showing an image 640
            // wide, 40 to 120 becomes 80 to 240. The width ratio serves both axes because the cell
            // keeps the image's proportions.
            CRect r(MulDiv(local.left, w, cellWidth), MulDiv(local.top, w, cellWidth),
                    MulDiv(local.right, w, cellWidth), MulDiv(local.bottom, w, cellWidth));
            CRect cut;
            if (!cut.IntersectRect(r, image))
                cut.SetRectEmpty();
            return cut;
        };
        const CRect ra = scaled(*m_trackers[0]);
        const CRect rb = scaled(*m_trackers[1]);
        if (!ra.IsRectEmpty() && !rb.IsRectEmpty())
            for (int y = ra.top; y < ra.bottom; ++y)
            {
                // Rows are matched by their distance from the top of each rectangle. With ra.top
                // at 10 and rb.top at 30, row 12 of the first image is compared with row 32 of the
                // second, and the result is stored at row 12.
                const int by = rb.top + y - ra.top;
                if (by < 0 || by >= h)
                    continue;
                for (int x = ra.left; x < ra.right; ++x)
                {
                    // The two rectangles are scaled apart and may differ by a pixel: B is read
                    // only inside its image, the rest keeps 0.
                    const int bx = rb.left + x - ra.left;
                    if (bx < 0 || bx >= w)
                        continue;
                    const size_t i = static_cast<size_t>(y) * w + x;
                    d[i] = difference(va[i], vb[static_cast<size_t>(by) * w + bx]);
                }
            }
    }
    CRefcountPtr<ThermoPicture> result = MakeResult(a, d.data());
    // MakeResult may return null; then the scale and the result slot are both left empty, which
    // also disables the save commands.
    m_resultFrontEnd->SetPicture(result);
    m_pictures[kResult] = result;
    m_saved = 0;
}

CRefcountPtr<ThermoPicture> CSubtractDoc::MakeResult(CThermo* a, const double* difference)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    if (!CKaloTypeDrastic::SaveToTPO(t, a, difference))
        return nullptr;
    t->m_valueFlags |= CThermo::vfValueDifference;
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(t);
    if (!picture)
        return nullptr;
    picture->ApplyFilters(nullptr);
    // The larger distance from 0 is used on both sides: differences from -2 to 5 get a scale from
    // -5 to 5. Without a known raw range the display range is left as it is.
    if (t->m_presence & CThermo::pfRawMinMax)
    {
        // The scale of a difference is symmetric around 0.
        const double d = std::max(std::fabs(t->I2T(t->m_rawMin)), std::fabs(t->I2T(t->m_rawMax)));
        t->m_displayMin = t->T2D(-d);
        t->m_displayMax = t->T2D(d);
        t->m_presence |= CThermo::pfDisplayRange;
    }
    return picture;
}

// The document keeps ownership. LoadPicture and Clear can delete the trackers, so the pointer
// should not be held across them.
SubtractTracker* CSubtractDoc::GetTracker(int index) const
{
    return m_trackers[index == 1 ? 1 : 0].get();
}

void CSubtractDoc::CreateTrackers()
{
    CRect cells[3];
    GetCellRects(cells[0], cells[1], cells[2]);
    for (int i = 0; i < 2; ++i)
    {
        auto tracker = std::make_unique<SubtractTracker>();
        const CRect& cell = cells[i];
        // An eighth of the cell is left free on each side: a 320 x 240 cell gets a rectangle of
        // 240 x 180, inset by 40 and 30.
        const int dx = cell.Width() / 8, dy = cell.Height() / 8;
        tracker->rect = CRect(cell.left + dx, cell.top + dy, cell.right - dx, cell.bottom - dy);
        tracker->cell = cell;
        m_trackers[i] = std::move(tracker);
    }
    // The partners are plain pointers to each other, set once both trackers exist; that is why the
    // two are created and deleted together.
    m_trackers[0]->partner = m_trackers[1].get();
    m_trackers[1]->partner = m_trackers[0].get();
}

void CSubtractDoc::DeleteTrackers()
{
    m_trackers[0].reset();
    m_trackers[1].reset();
}

void CSubtractDoc::DropPictures()
{
    for (auto& picture : m_pictures)
        picture = nullptr;
    // The scale must not go on showing a result that is no longer in its slot.
    m_resultFrontEnd->SetPicture(nullptr);
}

void CSubtractDoc::Clear()
{
    DropPictures();
    DeleteTrackers();
    m_sourceFrontEnd->RefreshRange();
}

bool CSubtractDoc::QuerySaveResult()
{
    if (m_saved || !m_pictures[kFirst] || !m_pictures[kSecond] || !m_pictures[kResult])
        return true;
    switch (AfxMessageBox(TranslateText("S0085", "Save the resulting picture?"), MB_ICONQUESTION | MB_YESNOCANCEL))
    {
    case IDYES:
        // The empty path makes SaveResult ask for a file, even if the result was saved under a
        // name before.
        return SaveResult(CString());
    case IDNO:
        return true;
    // Covers Cancel, and also a message box that could not be shown, so an unsaved result is not
    // thrown away by accident.
    default:
        return false;
    }
}

bool CSubtractDoc::SaveResult(const CString& path)
{
    // This reference keeps the result alive while the modal dialog is open.
    CRefcountPtr<ThermoPicture> result = m_pictures[kResult];
    if (!result)
        return false;
    bool saved = false;
    if (!path.IsEmpty())
        saved = OnSaveDocument(path) != FALSE;
    else
    {
        CString filter;
        int count = 0;
        BuildThermogramSaveFilter(result->GetThermo(), 0, filter, count);
        // Cut to 259 characters, which with the closing null fills the classic 260-character
        // Windows path limit.
        const CString proposed = ProposeResultName().Left(259);
        CFilePreviewDialog dialog(FALSE, nullptr, proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, nullptr);
        if (dialog.DoModal() == IDOK)
            saved = OnSaveDocument(dialog.GetPathName()) != FALSE;
    }
    // The first view is repainted whether or not the save worked.
    POSITION position = GetFirstViewPosition();
    if (CView* view = position ? GetNextView(position) : nullptr)
        if (view->GetSafeHwnd())
            view->Invalidate(TRUE);
    return saved;
}

CString CSubtractDoc::ProposeResultName() const
{
    if (!m_pictures[kFirst])
        return CString();
    CThermo* first = m_pictures[kFirst]->GetThermo();
    const CString firstTitle(first->m_fileTitle);
    if (!m_pictures[kSecond])
        return firstTitle;
    CString extension;
    GetKaloTypeDrastic().GetExtensions(first, nullptr, &extension);
    // Sources titled "a.jpg" and "b.jpg" give "a_sub_b." followed by the extension found for the
    // first thermogram.
    return WithoutExtension(firstTitle) + "_sub_" +
           WithoutExtension(CString(m_pictures[kSecond]->GetThermo()->m_fileTitle)) + "." + extension;
}

// A null path counts as empty. The base class is not called, so the flag for the recent-file list
// has no effect.
void CSubtractDoc::SetPathName(LPCTSTR path, BOOL)
{
    m_resultPath = path ? path : "";
}

BOOL CSubtractDoc::OnSaveDocument(LPCTSTR path)
{
    CRefcountPtr<ThermoPicture> result = m_pictures[kResult];
    // Having nothing to save counts as success; SaveResult checks for a missing result itself and
    // reports false.
    if (!result)
        return TRUE;
    CString error;
    BOOL saved = FALSE;
    {
        // The inner block ends the wait cursor before an error message can appear.
        CWaitCursor wait;
        CThermo* t = result->GetThermo();
        double min = 0, max = 0;
        // The range currently set in the result's scale is written into the thermogram, so the
        // file keeps the scale the user was looking at.
        m_resultFrontEnd->GetPalScale()->GetRangeMinMax(min, max);
        t->m_currentMin = min;
        t->m_currentMax = max;
        t->m_presence |= CThermo::pfCurrentRange;
        CopyTextField(TranslateText("S0084", "Subtracted image").GetString(), t->m_message, CThermo::kMessageSize);
        t->m_presence |= CThermo::pfMessage;
        // The result carries the time of saving in UTC, not the time of either source.
        t->m_dateTime = TimeNow();
        t->m_presence |= CThermo::pfDateTime;
        saved = CKalo::Save(t, CString(path), t->m_temperatures, &error);
    }
    if (saved)
    {
        m_resultPath = path;
        m_saved = 1;
        return TRUE;
    }
    // After a failure the path is forgotten, so the next Save opens the file dialog instead of
    // trying the same place again.
    m_resultPath.Empty();
    AfxMessageBox(error, MB_ICONERROR);
    return FALSE;
}

void CSubtractDoc::OnSave()
{
    // An empty path, as before the first save, makes this behave like Save As.
    SaveResult(m_resultPath);
}

void CSubtractDoc::OnSaveAs()
{
    SaveResult(CString());
}

void CSubtractDoc::OnUpdateSave(CCmdUI* ui)
{
    ui->Enable(m_pictures[kFirst] && m_pictures[kSecond] && m_pictures[kResult]);
}
} // namespace quarnet
