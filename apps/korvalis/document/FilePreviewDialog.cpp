/*
 * Turns the path selected in the dialog into one preview, infrared picture or photo, and paints
 * it. A new selection first settles whether the Visual Image box is shown and then goes on to the
 * base class. Loading empties both preview holders and tries the loaders in an order set by that
 * box, stopping at the first that succeeds. Drawing paints the holder that was filled, scaled into
 * the pane. The checked and enabled states of the boxes are kept by the base class and asked for
 * when needed.
 */
#include "korvalis/document/FilePreviewDialog.h"

#include "basalt/TranslatorCSV.h"
#include "gdi/DC.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/shell/PaletteDefaults.h"
#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The largest rectangle of the picture's proportions centred in the area.
RECT FitInto(const RECT& area, int width, int height)
{
    const long aw = area.right - area.left;
    const long ah = area.bottom - area.top;
    // Both sizes serve as divisors below, so an empty picture or pane gets the area back
    // unchanged.
    if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0)
        return area;
    // Full width is tried first, and full height only if that comes out too tall. A 320 x 240
    // picture in a 200 x 100 area gives h = 150, over 100, so h becomes 100 and w 133, with 33
    // pixels free on the left. The products are widened because long has 32 bits on Windows.
    long w = aw;
    long h = static_cast<long>(static_cast<long long>(aw) * height / width);
    if (h > ah)
    {
        h = ah;
        w = static_cast<long>(static_cast<long long>(ah) * width / height);
    }
    const long left = area.left + (aw - w) / 2;
    const long top = area.top + (ah - h) / 2;
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + w),
                static_cast<LONG>(top + h)};
}

// A single infrared image whose own file carries a photo.
bool CarriesVisualPhoto(const CString& path)
{
    // A null image means the path is no single infrared image; the photo test is then skipped.
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    return image && CVisualImage::IsVisualImage(path, 1);
}
} // namespace

CFilePreviewDialog::CFilePreviewDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                                       LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialogPreviewBase(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd)
{
    SetupSpecialCheck(kOpenInPreviewBox, TranslateText("D0247", "Open in Preview"));
    SetupSpecialCheck(kVisualImageBox, TranslateText("S0205", "Visual Image"));
}

CFilePreviewDialog::~CFilePreviewDialog()
{
    m_visual.Clear();
    m_picture = nullptr;
}

void CFilePreviewDialog::SetOpenInPreview(bool show, bool check)
{
    ShowSpecialCheck(kOpenInPreviewBox, show);
    if (check)
        CheckSpecial(kOpenInPreviewBox, true);
    // Reads the state of the box rather than the argument, so a box already checked before this
    // call is locked as well. Passing check as false unchecks nothing. Checked and disabled
    // together are what IsOpenInPreviewForced looks for.
    EnableSpecialCheck(kOpenInPreviewBox, !IsSpecialChecked(kOpenInPreviewBox));
}

bool CFilePreviewDialog::IsOpenInPreviewChecked() const
{
    return IsSpecialChecked(kOpenInPreviewBox);
}

bool CFilePreviewDialog::IsOpenInPreviewForced() const
{
    return IsSpecialChecked(kOpenInPreviewBox) && !IsSpecialCheckEnabled(kOpenInPreviewBox);
}

bool CFilePreviewDialog::IsVisualImageRequested() const
{
    // Until EnableVisualImageOption is called the box has no say, and infrared is tried before the
    // photo.
    return m_visualOption == 1 && IsSpecialChecked(kVisualImageBox);
}

void CFilePreviewDialog::OnSelectionChanged(const CString& path)
{
    if (m_visualOption == 1)
    {
        // Only a single infrared image that carries a photo can offer it.
        ShowSpecialCheck(kVisualImageBox, CarriesVisualPhoto(path));
    }
    // Comes last, so that the box already suits the new path when the base class handles the
    // selection.
    CFileDialogPreviewBase::OnSelectionChanged(path);
}

void CFilePreviewDialog::OnSpecialCheckClicked(int index)
{
    // The other box does not influence what is previewed, so it needs no reload.
    if (index == kVisualImageBox)
        ReloadPreview(GetCurrentPath());
}

bool CFilePreviewDialog::OnLoadPreview(const CString& path)
{
    // Both holders are emptied first: drawing prefers m_picture, so a leftover one would hide a
    // newly loaded photo, and the result below would report success for a failed load.
    m_picture = nullptr;
    m_visual.Clear();
    // A sequence previews its first frame in both orders.
    if (IsVisualImageRequested())
    {
        // A file with both thermogram and photo loads either way, so the order decides which is
        // seen: with the box checked the photo wins, otherwise the thermogram.
        if (!TrySequence(path) && !TryVisualPhoto(path))
            TryThermogram(path);
    }
    else if (!TrySequence(path) && !TryThermogram(path))
        TryVisualPhoto(path);
    return m_picture != nullptr || !m_visual.IsEmpty();
}

bool CFilePreviewDialog::TrySequence(const CString& path)
{
    CKaloSq::factory* factory = CKaloSqManager::IsSequence(path);
    if (!factory)
        return false;
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    try
    {
        // Loads into a local thermogram, so m_picture stays null unless the frame is read and
        // valid.
        if (!factory->LoadFirstFrame(path, thermo, CKalo::lfPixels) || !thermo->IsValidImage())
            return false;
    }
    catch (CException* e)
    {
        // Errors of the imaging library reading the first frame give no preview.
        e->Delete();
        return false;
    }
    catch (...)
    {
        return false;
    }
    m_picture = ThermoPicture::CreateFromThermo(thermo);
    if (!m_picture)
        return false;
    FinishPicture();
    return true;
}

bool CFilePreviewDialog::TryThermogram(const CString& path)
{
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path);
    if (!image)
        return false;
    try
    {
        m_picture = ThermoPicture::CreateFromPreloadImage(image);
    }
    catch (CException* e)
    {
        e->Delete();
        m_picture = nullptr;
    }
    catch (...)
    {
        m_picture = nullptr;
    }
    if (!m_picture)
        return false;
    FinishPicture();
    return true;
}

bool CFilePreviewDialog::TryVisualPhoto(const CString& path)
{
    return m_visual.Load(path) != FALSE;
}

// Needs m_picture set; both infrared loaders check it before they call.
void CFilePreviewDialog::FinishPicture()
{
    m_picture->ApplyFilters(nullptr);
    GetPaletteDefaults().ApplyTo(m_picture->GetPalScale());
}

void CFilePreviewDialog::OnDrawPreview(CDC* dc, const RECT& rect)
{
    // Only the picture is drawn; the pane around it keeps its own background.
    if (m_picture)
        m_picture->Draw(dc, FitInto(rect, m_picture->GetWidth(), m_picture->GetHeight()), SRCCOPY, 0, 0);
    else if (!m_visual.IsEmpty())
        m_visual.Draw(dc, FitInto(rect, m_visual.GetWidth(), m_visual.GetHeight()), SRCCOPY, 0, 0);
}
} // namespace quarnet
