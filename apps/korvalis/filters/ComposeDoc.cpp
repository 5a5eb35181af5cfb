/*
 * Stacks several thermograms on a work area and saves the stack as one thermogram. The document's
 * picture vector is the shared state: its order is the order of copying, so the last picture lies
 * on top and is the one the delete command removes. Commands pass through a command target that is
 * asked before the document itself; adding, deleting and reordering clear the saved flag and
 * notify the views. Saving hands the vector to CompositionBuilder, whose bounds step must run
 * first, because the background, the copying and the result header read the members it sets. The
 * composed temperatures stay in a buffer beside the result until the file is written.
 */
#include "korvalis/filters/ComposeDoc.h"

#include "afx/CommonDialogs.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "basalt/FileDialogFilters.h"
#include "basalt/OleDate.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/filters/ComposePalScale.h"
#include "korvalis/shell/FileFilters.h"
#include "win/Time.h"

#include <algorithm>
#include <new>

namespace quarnet
{
const char* const kCompositionErrorText = "An error happened during image composition.";

namespace
{
CString AllFilesEntry()
{
    // The closing double bar ends the whole filter list, so this entry has to be appended last.
    return TranslateText("S0071", "All files") + " (*.*)|*.*||";
}

// The open-dialog entries of one image type ("name (patterns)|patterns|"), none when it has no
// extensions.
CString TypeOpenFilter(ETPicFileType typeId)
{
    CKaloType* type = CKalo::GetType(typeId);
    if (!type)
        return CString();
    CString extensions;
    type->GetExtensions(nullptr, &extensions, nullptr);
    CString patterns;
    int start = 0;
    // Tokenize sets start to -1 once no token is left, which ends the loop. A list such as "abc;
    // def" becomes "*.abc;*.def"; empty pieces are dropped so that no bare "*." pattern appears.
    for (CString ext = extensions.Tokenize(";", start); start >= 0; ext = extensions.Tokenize(";", start))
    {
        ext.Trim();
        if (ext.IsEmpty())
            continue;
        if (!patterns.IsEmpty())
            patterns += ";";
        patterns += "*." + ext;
    }
    if (patterns.IsEmpty())
        return CString();
    return type->GetName() + " (" + patterns + ")|" + patterns + "|";
}

// The temperatures shown by the picture, computed from its pixels when it has none yet.
const double* TemperaturesOf(CThermo* thermo)
{
    // The array belongs to the thermo, so callers only read it. The answer can be null, which
    // CopyPictures checks before copying.
    if (!thermo)
        return nullptr;
    if (!thermo->m_temperatures)
        thermo->AllocTemps(1, 0, nullptr);
    return thermo->m_temperatures;
}
} // namespace

// ---- ComposedPicture

ComposedPicture::~ComposedPicture() = default;

// Loads the file as an ordinary picture and wraps its thermo in a new one; null when the file
// gives no picture or no thermo. The path is kept because CreateResult reads the same file again
// when saving.
CRefcountPtr<ComposedPicture> ComposedPicture::CreateFromFile(const CString& path)
{
    CRefcountPtr<ThermoPicture> loaded = ThermoPicture::CreateFromFile(path);
    if (!loaded || !loaded->GetThermo())
        return CRefcountPtr<ComposedPicture>();
    CRefcountPtr<ComposedPicture> picture(new ComposedPicture(loaded->GetThermo()));
    picture->SetPath(path);
    return picture;
}

CRect ComposedPicture::GetRect()
{
    // Right and bottom are exclusive: a 320 x 240 picture at (10, 5) gives (10, 5, 330, 245).
    return CRect(m_x, m_y, m_x + GetWidth(), m_y + GetHeight());
}

// ---- CComposeCmdTarget

BEGIN_MESSAGE_MAP(CComposeCmdTarget, CCmdTarget)
ON_COMMAND(CComposeCmdTarget::kOpenCommand, OnOpen)
ON_COMMAND(CComposeCmdTarget::kSaveCommand, OnSave)
ON_COMMAND(CComposeCmdTarget::kSaveAsCommand, OnSaveAs)
ON_COMMAND(CComposeCmdTarget::kDeleteCommand, OnDelete)
ON_UPDATE_COMMAND_UI(CComposeCmdTarget::kSaveCommand, OnUpdateSave)
ON_UPDATE_COMMAND_UI(CComposeCmdTarget::kSaveAsCommand, OnUpdateSave)
ON_UPDATE_COMMAND_UI(CComposeCmdTarget::kDeleteCommand, OnUpdateDelete)
END_MESSAGE_MAP()

void CComposeCmdTarget::OnOpen()
{
    m_document->OpenPictures();
}

void CComposeCmdTarget::OnSave()
{
    // While there is no composed path yet, the empty string makes SaveAs open its dialog.
    m_document->SaveAs(m_document->GetComposedPath());
}

void CComposeCmdTarget::OnSaveAs()
{
    m_document->SaveAs(CString());
}

void CComposeCmdTarget::OnDelete()
{
    m_document->DeleteActivePicture();
}

void CComposeCmdTarget::OnUpdateSave(CCmdUI* ui)
{
    // Serves both save commands. A single picture is no composition, the same limit that
    // QuerySaveResult uses.
    ui->Enable(m_document->GetPictures().size() > 1);
}

void CComposeCmdTarget::OnUpdateDelete(CCmdUI* ui)
{
    ui->Enable(!m_document->GetPictures().empty());
}

// ---- CComposeDoc

IMPLEMENT_DYNCREATE(CComposeDoc, CDocument)

CComposeDoc::CComposeDoc()
    : m_frontEnd(new ComposePalScaleFrontEnd(this)), m_commands(std::make_unique<CComposeCmdTarget>(this))
{
}

CComposeDoc::~CComposeDoc()
{
    // Pane or views may still hold the front end: it no longer answers for this document.
    m_frontEnd->Detach();
    m_pictures.clear();
}

BOOL CComposeDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // A command handled here never reaches CDocument, so the target's own open and save handlers
    // take precedence over the framework's.
    if (m_commands && m_commands->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CComposeDoc::SetPathName(LPCTSTR lpszPathName, BOOL)
{
    // The base class is not called, so only the path is stored: neither the title nor the recent
    // file list changes. Null counts as an empty path.
    m_path = lpszPathName ? lpszPathName : "";
}

bool CComposeDoc::OpenPictures()
{
    CString filter;
    int preselect = 1;
    if (ComposedPicture* first = m_pictures.empty() ? nullptr : static_cast<ComposedPicture*>(m_pictures.front()))
    {
        // Once a picture is present, its type heads the filter list. If that type has no
        // extensions, the all-files entry is the only one, and index 1 still fits.
        filter = TypeOpenFilter(first->GetThermo()->m_typeId);
        filter += AllFilesEntry();
        preselect = 1;
    }
    else
    {
        BuildOpenFileFilter(OpenInfraredImages, filter, preselect);
    }
    CWnd* parent = AfxGetMainWnd();
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, filter, parent);
    // Filter indexes of the common dialog count from 1.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(std::max(1, preselect));
    if (dialog.DoModal() != IDOK)
        return false;
    AddPictures(dialog);
    return true;
}

void CComposeDoc::AddPictures(CFileDialog& dialog)
{
    std::vector<CString> paths;
    POSITION pos = dialog.GetStartPosition();
    while (pos)
        paths.push_back(dialog.GetNextPathName(pos));
    AddPictures(paths);
}

void CComposeDoc::AddPictures(const std::vector<CString>& paths)
{
    for (const CString& path : paths)
    {
        CRefcountPtr<ComposedPicture> picture = ComposedPicture::CreateFromFile(path);
        // A file that cannot be loaded is passed over without a message, and the others are still
        // added. The saved flag is cleared inside the loop, so a call that adds nothing leaves it
        // alone.
        if (!picture)
            continue;
        picture->ApplyFilters(nullptr);
        m_frontEnd->AssignTo(static_cast<ComposedPicture*>(picture));
        m_pictures.push_back(picture);
        m_saved = 0;
    }
    // The range is refreshed once, after the loop, when all the new pictures are in the vector.
    m_frontEnd->RefreshRange();
    UpdateAllViews(nullptr, kHintPictures);
}

void CComposeDoc::DeleteActivePicture()
{
    if (m_pictures.empty())
        return;
    m_pictures.pop_back();
    // With the last picture gone the path is forgotten too, so the next composition asks for a
    // name instead of overwriting the earlier file.
    if (m_pictures.empty())
        m_path.Empty();
    m_frontEnd->RefreshRange();
    UpdateAllViews(nullptr, kHintPictures);
    m_saved = 0;
}

void CComposeDoc::BringToFront(ComposedPicture* picture)
{
    auto it = std::find_if(m_pictures.begin(), m_pictures.end(),
                           [picture](const CRefcountPtr<ComposedPicture>& p) { return static_cast<ComposedPicture*>(p) == picture; });
    if (it == m_pictures.end())
        return;
    // Erasing drops the vector's reference, so this one keeps the picture alive until it is
    // appended again. Bringing A forward turns A, B, C into B, C, A.
    CRefcountPtr<ComposedPicture> held = *it;
    m_pictures.erase(it);
    m_pictures.push_back(held);
    UpdateAllViews(nullptr, kHintOrder);
    m_saved = 0;
}

CSize CComposeDoc::GetPicturesExtent() const
{
    // The extent is measured from the origin of the work area, not from the leftmost picture: one
    // picture covering 100 to 420 gives a width of 420. It is never negative, and is zero without
    // pictures.
    CSize extent(0, 0);
    for (const CRefcountPtr<ComposedPicture>& picture : m_pictures)
    {
        const CRect r = picture->GetRect();
        extent.cx = std::max<LONG>(extent.cx, r.right);
        extent.cy = std::max<LONG>(extent.cy, r.bottom);
    }
    return extent;
}

// True means that the caller may go on and drop the composition. A save that fails or is cancelled
// answers false, just like Cancel, so the unsaved result is kept.
bool CComposeDoc::QuerySaveResult()
{
    if (m_saved || m_pictures.size() < 2)
        return true;
    switch (AfxMessageBox(TranslateText("S0085", "Save the resulting picture?"), MB_ICONQUESTION | MB_YESNOCANCEL))
    {
    case IDYES:
        return SaveAs(m_path);
    case IDNO:
        return true;
    default:
        return false;
    }
}

bool CComposeDoc::SaveAs(const CString& path)
{
    // A given path is used without asking. Otherwise the dialog supplies it, with file types
    // chosen from the bottom picture; a cancelled dialog leaves the target empty and the answer is
    // false.
    CString target = path;
    if (target.IsEmpty() && !m_pictures.empty())
    {
        CString filter;
        int count = 0;
        BuildThermogramSaveFilter(m_pictures.front()->GetThermo(), 0, filter, count);
        filter += AllFilesEntry();
        CFilePreviewDialog dialog(FALSE, nullptr, "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                                  AfxGetMainWnd());
        dialog.m_ofn.nFilterIndex = 1;
        if (dialog.DoModal() == IDOK)
            target = dialog.GetPathName();
    }
    if (target.IsEmpty())
        return false;
    return OnSaveDocument(target) != FALSE;
}

BOOL CComposeDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (m_pictures.empty() || !lpszPathName)
        return FALSE;
    CWaitCursor wait;
    CompositionBuilder builder(m_pictures);
    CRefcountPtr<CThermo> result;
    std::vector<double> buffer;
    if (!builder.Compose(result, buffer))
    {
        AfxMessageBox(kCompositionErrorText, MB_ICONERROR | MB_OK);
        return FALSE;
    }
    CString error;
    const CString path(lpszPathName);
    // The result carries no pixels of its own, so the temperatures go along as a separate pointer;
    // the buffer must outlive this call.
    m_saved = CKalo::Save(static_cast<CThermo*>(result), path, buffer.data(), &error) ? 1 : 0;
    if (m_saved)
        m_path = path;
    else
    {
        // After a failed write the path is dropped, so the next save asks for a new one.
        m_path.Empty();
        AfxMessageBox(error, MB_ICONERROR | MB_OK);
    }
    return m_saved ? TRUE : FALSE;
}

// ---- CompositionBuilder

bool CompositionBuilder::CalculateBounds()
{
    // The null reference also marks that no usable picture has been seen: the first one sets all
    // bounds directly, and later ones only widen them.
    m_reference = nullptr;
    double widestSpan = 0.0;
    for (const CRefcountPtr<ComposedPicture>& picture : m_pictures)
    {
        CThermo* thermo = picture ? picture->GetThermo() : nullptr;
        if (!thermo)
            continue;
        // Called for its side effect: the temperatures must exist before their minimum and maximum
        // are taken.
        TemperaturesOf(thermo);
        double lo = 0.0, hi = -1.0;
        thermo->CalculateMinMax(lo, hi, 1);
        const double span = hi - lo;
        const CRect r = picture->GetRect();
        if (!m_reference)
        {
            m_reference = picture;
            widestSpan = span;
            m_minimum = lo;
            m_left = r.left;
            m_top = r.top;
            m_right = r.right;
            m_bottom = r.bottom;
            continue;
        }
        // The picture with the widest temperature span becomes the reference. On a tie the earlier
        // one stays: spans of 12, 30 and 30 choose the second picture.
        if (span > widestSpan)
        {
            m_reference = picture;
            widestSpan = span;
        }
        m_minimum = std::min(m_minimum, lo);
        m_left = std::min<int32_t>(m_left, r.left);
        m_top = std::min<int32_t>(m_top, r.top);
        m_right = std::max<int32_t>(m_right, r.right);
        m_bottom = std::max<int32_t>(m_bottom, r.bottom);
    }
    return static_cast<ComposedPicture*>(m_reference) != nullptr;
}

void CompositionBuilder::FillBackground(std::vector<double>& buffer) const
{
    // Areas that no picture covers get the lowest temperature of all pictures, so the background
    // does not widen the range.
    std::fill(buffer.begin(), buffer.end(), m_minimum);
}

void CompositionBuilder::CopyPictures(int width, std::vector<double>& buffer) const
{
    // Runs from bottom to top, so where pictures overlap the later one overwrites the earlier.
    for (const CRefcountPtr<ComposedPicture>& picture : m_pictures)
    {
        CThermo* thermo = picture ? picture->GetThermo() : nullptr;
        const double* values = TemperaturesOf(thermo);
        if (!values)
            continue;
        const CPoint at = picture->GetPosition();
        const int w = thermo->m_width;
        for (int j = 0; j < thermo->m_height; ++j)
        {
            // Positions are taken relative to the bounds, which may start below zero. With left
            // -20, top 5 and width 500, row 3 of a picture at (100, 10) starts at 8 * 500 + 120 =
            // 4120.
            const size_t offset = static_cast<size_t>(at.y - m_top + j) * static_cast<size_t>(width) +
                                  static_cast<size_t>(at.x - m_left);
            if (offset + static_cast<size_t>(w) > buffer.size())
                continue;
            std::copy(values + static_cast<size_t>(j) * w, values + static_cast<size_t>(j + 1) * w,
                      buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
}

CRefcountPtr<CThermo> CompositionBuilder::CreateResult(int width, int height)
{
    if (!m_reference || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return CRefcountPtr<CThermo>();
    CRefcountPtr<ComposedPicture> again = ComposedPicture::CreateFromFile(m_reference->GetPath());
    if (!again)
        return CRefcountPtr<CThermo>();
    const CThermo* reloaded = again->GetThermo();
    const CThermo* composed = m_reference->GetThermo();
    // The file may have changed since it was opened: a result that would take the type or the
    // header of another image is refused.
    if (reloaded->m_typeId != composed->m_typeId || reloaded->m_width != composed->m_width ||
        reloaded->m_height != composed->m_height)
        return CRefcountPtr<CThermo>();
    // Header and parameters of the reference, without its pixels: the composed temperatures are
    // saved in their place.
    CRefcountPtr<CThermo> result = CThermo::Create();
    result->Assign(reloaded);
    // Assign brought the reference's own size, so the composed size has to be set after it.
    result->m_width = static_cast<uint16_t>(width);
    result->m_height = static_cast<uint16_t>(height);
    double lo = 0.0, hi = 0.0;
    // The result opens with the range of the reference's palette scale. The display values are
    // converted by the result itself, which needs the parameters that Assign copied.
    m_reference->GetPalScale().GetRangeMinMax(lo, hi);
    result->m_currentMin = lo;
    result->m_currentMax = hi;
    result->m_presence |= CThermo::pfCurrentRange;
    result->m_displayMin = result->T2D(lo);
    result->m_displayMax = result->T2D(hi);
    result->m_presence |= CThermo::pfDisplayRange;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The date is marked present only when the conversion succeeds.
    if (FileTimeToOleDate(&result->m_dateTime, now))
        result->m_presence |= CThermo::pfDateTime;
    return result;
}

bool CompositionBuilder::Compose(CRefcountPtr<CThermo>& result, std::vector<double>& buffer)
{
    result = nullptr;
    if (m_pictures.empty() || !CalculateBounds())
        return false;
    // Widened to 64 bits before subtracting, since the difference of two 32-bit bounds can
    // overflow 32 bits.
    const int64_t width = static_cast<int64_t>(m_right) - m_left;
    const int64_t height = static_cast<int64_t>(m_bottom) - m_top;
    // A thermogram keeps its size in 16 bits: a larger work area cannot be saved as one.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // Running out of memory becomes an ordinary failure, which OnSaveDocument reports with its
    // message.
    try
    {
        buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0);
    }
    catch (const std::bad_alloc&)
    {
        buffer.clear();
        return false;
    }
    FillBackground(buffer);
    CopyPictures(static_cast<int>(width), buffer);
    // If no header can be built, the buffer is already filled though the result is null, so
    // callers must go by the returned value.
    result = CreateResult(static_cast<int>(width), static_cast<int>(height));
    return static_cast<CThermo*>(result) != nullptr;
}
} // namespace quarnet
