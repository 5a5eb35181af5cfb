/*
 * Lets the user choose the image files to subtract, keeping one common record and one record per
 * image in m_params. RunFilterSubtractionDialog copies the parameters in; OnInitDialog then
 * collects the image names, picks single or tab mode, creates the one page window and calls
 * SelectPage. SelectPage sets m_page before it fills the page, because GetPageParams and
 * HasMemoryImage both read m_page to find the record. From then on the page writes each change
 * straight into the owner's current record, so a tab change needs no saving step. OK clears the
 * half that is not in use before the parameters are copied back.
 */
#include "korvalis/document/FilterSubtractionDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeComposition.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/FileFilters.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using P = SubtractionPageDialog;
using D = FilterSubtractionDialog;

// The button style of a check box drawn as a push button that stays pressed while checked (the
// window layer draws it so; its headers give the style no name).
constexpr DWORD kPushLike = 0x1000;

// Both constructors call this, and the flag makes sure that the two templates are registered once,
// however many dialogs are made. The page is a member of the dialog, so its constructor gets here
// first and registers the dialog's template as well.
void RegisterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{P::IDD,
                                    "",
                                    0,
                                    0,
                                    160,
                                    57,
                                    WS_CHILD,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"Button", P::kImageCheck, "QV002215_Image to subtract:", 4, 7, 152, 8,
                                         WS_TABSTOP | BS_AUTOCHECKBOX},
                                        {"Edit", P::kPathEdit, "", 4, 19, 152, 12,
                                         WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY},
                                        {"Button", P::kBrowseButton, "D0002_Browse", 106, 36, 50, 14, WS_TABSTOP},
                                    }});
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{D::IDD,
                                             "QV002213_Image Subtraction",
                                             0,
                                             0,
                                             175,
                                             172,
                                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 // The box and the tabs are shown for composite images only.
                                                 {"Button", D::kPerImageCheck, "QV001978_Per-image settings", 4, 7, 102,
                                                  20, WS_TABSTOP | BS_AUTOCHECKBOX | kPushLike},
                                                 {WC_TABCONTROL, D::kTabs, "", 4, 32, 168, 106, WS_TABSTOP},
                                                 {"Button", IDOK, "D0000_OK", 68, 151, 50, 14,
                                                  WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                 {"Button", IDCANCEL, "D0001_Cancel", 121, 151, 50, 14, WS_TABSTOP},
                                             }});
        });
}

CString Tr(const char* key, const char* defaultText)
{
    return CTranslatorCSV::Instance().Translate(CString(key), CString(defaultText));
}

// The name of image i: the file its thermogram came from (a composition's components keep their
// own), empty when none is known.
CString ImageDisplayName(const CThermo* thermo, const CompositeThermo& composite, int index)
{
    // Without a composition layout, or with an index beyond its entries, the composite is asked
    // for the name instead. An entry that exists but has no thermogram or no title gives an empty
    // name, with no such fallback.
    const auto* layout = thermo ? dynamic_cast<const CompositionUserData*>(thermo->m_userData) : nullptr;
    if (layout && index >= 0 && static_cast<size_t>(index) < layout->m_entries.size())
    {
        const CThermo* image = layout->m_entries[static_cast<size_t>(index)].thermo;
        return image && (image->m_presence & CThermo::pfFileTitle) ? CString(image->m_fileTitle) : CString();
    }
    return composite.GetImageSourceText(index, 1);
}

// The child's rectangle in the parent's client coordinates, which MoveWindow expects;
// GetWindowRect gives screen coordinates.
CRect ChildRect(const CWnd& parent, const CWnd& child)
{
    CRect rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// SubtractionPageDialog

BEGIN_MESSAGE_MAP(SubtractionPageDialog, CDialog)
ON_BN_CLICKED(SubtractionPageDialog::kImageCheck, OnClickImage)
ON_BN_CLICKED(SubtractionPageDialog::kBrowseButton, OnBrowse)
END_MESSAGE_MAP()

SubtractionPageDialog::SubtractionPageDialog(FilterSubtractionDialog* owner) : CDialog(IDD, owner), m_owner(owner)
{
    RegisterTemplates();
}

BOOL SubtractionPageDialog::CreatePage(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

BOOL SubtractionPageDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    return TRUE;
}

void SubtractionPageDialog::ShowParams(const SubtractParams& record, bool inMemory)
{
    // Storing is held off until the page is complete, so a half-filled page cannot overwrite the
    // record. The flag also starts false, which keeps StoreParams idle before the first fill.
    m_storeEnabled = false;
    // The box has to be enabled or disabled here first, because UpdateControls reads its state to
    // decide on the path and the button. For an image in memory all three end up disabled, so no
    // click can store the text set below as a path.
    for (UINT id : {kImageCheck, kPathEdit, kBrowseButton})
        if (CWnd* item = GetDlgItem(static_cast<int>(id)))
            item->EnableWindow(!inMemory);
    if (inMemory)
    {
        CheckDlgButton(kImageCheck, BST_CHECKED);
        SetDlgItemText(kPathEdit, Tr("QV002266", "Image in memory"));
    }
    else
    {
        CheckDlgButton(kImageCheck, record.source == SubtractParams::kSourceFile ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemText(kPathEdit, record.image_path);
    }
    m_storeEnabled = true;
    UpdateControls();
}

void SubtractionPageDialog::UpdateControls()
{
    CWnd* check = GetDlgItem(kImageCheck);
    const bool usable = check && check->IsWindowEnabled() && IsDlgButtonChecked(kImageCheck) == BST_CHECKED;
    for (UINT id : {kPathEdit, kBrowseButton})
        if (CWnd* item = GetDlgItem(static_cast<int>(id)))
            item->EnableWindow(usable);
}

void SubtractionPageDialog::StoreParams()
{
    if (!m_storeEnabled || !m_owner)
        return;
    SubtractParams& record = m_owner->GetPageParams();
    // An unchecked box only sets the source to none; the path stays in the record and comes back
    // when the page is shown again.
    record.source =
        IsDlgButtonChecked(kImageCheck) == BST_CHECKED ? SubtractParams::kSourceFile : SubtractParams::kSourceNone;
    GetDlgItemText(kPathEdit, record.image_path);
}

void SubtractionPageDialog::OnClickImage()
{
    UpdateControls();
    StoreParams();
    // A box checked without a file asks for one at once.
    CString path;
    GetDlgItemText(kPathEdit, path);
    if (IsDlgButtonChecked(kImageCheck) == BST_CHECKED && path.IsEmpty())
        OnBrowse();
}

void SubtractionPageDialog::OnBrowse()
{
    CString filter;
    int allSupported = 0;
    BuildOpenFileFilter(OpenInfraredImages, filter, allSupported);
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, filter, this);
    if (allSupported > 0)
        dialog.m_ofn.nFilterIndex = static_cast<DWORD>(allSupported);
    if (dialog.DoModal() == IDOK)
    {
        // A file that is not one image was refused with a message; the page stays as it was.
        const CString path = dialog.GetPathName();
        if (CheckSingleImageFile(path))
        {
            SetDlgItemText(kPathEdit, path);
            StoreParams();
        }
        return;
    }
    // Cancelled without a file: the box goes off again, and the record with it.
    CString path;
    GetDlgItemText(kPathEdit, path);
    if (path.IsEmpty())
    {
        // This goes back through OnClickImage, which stores the unchecked state. The box is off by
        // then, so OnClickImage does not open the file dialog again and the two calls end here.
        CheckDlgButton(kImageCheck, BST_UNCHECKED);
        OnClickImage();
    }
}

// The page is a dialog of its own, so the base handler would end the page and leave the outer
// dialog open. The command goes to the owner instead, where OnOK finishes the records before
// closing.
void SubtractionPageDialog::OnOK()
{
    if (m_owner && m_owner->m_hWnd)
        m_owner->SendMessage(WM_COMMAND, IDOK);
}

void SubtractionPageDialog::OnCancel()
{
    if (m_owner && m_owner->m_hWnd)
        m_owner->SendMessage(WM_COMMAND, IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------------
// FilterSubtractionDialog

BEGIN_MESSAGE_MAP(FilterSubtractionDialog, CDialog)
ON_BN_CLICKED(FilterSubtractionDialog::kPerImageCheck, OnClickPerImage)
ON_NOTIFY(TCN_SELCHANGE, FilterSubtractionDialog::kTabs, OnTabChanged)
END_MESSAGE_MAP()

FilterSubtractionDialog::FilterSubtractionDialog(CWnd* parent) : CDialog(IDD, parent), m_pageDialog(this)
{
    RegisterTemplates();
}

// Null while the window does not exist or the control is not a tab control, so every caller tests
// the result.
CTabCtrl* FilterSubtractionDialog::GetTabs() const
{
    return dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
}

// Page n maps to individual[n - 1]: page 2 reads individual[1]. Page 0, the initial -1 and a page
// beyond the records fall back to the common record, so there is always a record to return.
const SubtractParams& FilterSubtractionDialog::GetPageParams() const
{
    if (m_page >= 1 && m_page <= static_cast<int>(m_params.individual.size()))
        return m_params.individual[static_cast<size_t>(m_page - 1)];
    return m_params.common;
}

SubtractParams& FilterSubtractionDialog::GetPageParams()
{
    // std::as_const picks the const overload; without it this function would call itself without
    // end. The cast gives back only the write access that the non-const dialog already has.
    return const_cast<SubtractParams&>(std::as_const(*this).GetPageParams());
}

bool FilterSubtractionDialog::HasMemoryImage(bool perImage) const
{
    const ThermoDoc* document = ThermoDoc::GetLastCreated();
    const KaloAutomationExtra* extra = document ? FindAutomationExtra(document->GetThermo()) : nullptr;
    if (!extra)
        return false;
    // Index -1 stands for the whole image, and it is also what a per-image query uses on page 0.
    // Page 3 asks for index 2.
    const int index = perImage && m_page > 0 ? m_page - 1 : -1;
    return extra->subtrahends.Get(index) != nullptr;
}

BOOL FilterSubtractionDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);

    m_names.clear();
    if (const ThermoDoc* document = ThermoDoc::GetLastCreated())
    {
        // The images as the filter sees them when it subtracts, so that tab n is the image that
        // record n applies to.
        const CThermo* thermo = document->GetThermo();
        const CompositeThermo composite = CompositeThermo::Of(thermo);
        for (int i = 0; i < composite.GetImageCount(); ++i)
            m_names.push_back(ImageDisplayName(thermo, composite, i));
    }

    CTabCtrl* tabs = GetTabs();
    CWnd* perImage = GetDlgItem(kPerImageCheck);
    if (!tabs || !perImage)
        return TRUE;
    // Keyboard navigation enters the page inside the tab control.
    tabs->ModifyStyleEx(0, WS_EX_CONTROLPARENT);

    // Tabs need at least two images and no subtrahend for the whole frame. Three images without
    // one get tabs, while the same three with one get the single page. A subtrahend held for just
    // one image does not count here; it only locks that image's page in ShowParams.
    m_tabMode = m_names.size() >= 2 && !HasMemoryImage(false);
    if (!m_tabMode)
    {
        // One image, or an image the automation gave for the whole frame: only the common record counts.
        for (SubtractParams& record : m_params.individual)
            record.source = SubtractParams::kSourceNone;
        m_pageDialog.CreatePage(this);
        perImage->ShowWindow(SW_HIDE);
        tabs->ShowWindow(SW_HIDE);
        FitSingle();
    }
    else
    {
        // The page must exist before FitTabs, which takes its size from the page window. It is a
        // child of the tab control, so it is placed in that control's client coordinates.
        m_pageDialog.CreatePage(tabs);
        FitTabs();
        perImage->ShowWindow(SW_SHOW);
        tabs->ShowWindow(SW_SHOW);
    }
    m_pageDialog.ShowWindow(SW_SHOW);

    // The dialog opens on the first image that has a file of its own, unless the common record
    // names one.
    int first = 0;
    // A first match at position 1 opens page 2, since page 0 is the common record. In single mode
    // the per-image sources were cleared above, so the result stays 0 and the hidden box stays
    // unchecked.
    if (m_params.common.source == SubtractParams::kSourceNone)
    {
        const auto& individual = m_params.individual;
        const auto found =
            std::find_if(individual.begin(), individual.end(),
                         [](const SubtractParams& record) { return record.source != SubtractParams::kSourceNone; });
        if (found != individual.end())
            first = static_cast<int>(found - individual.begin()) + 1;
    }
    CheckDlgButton(kPerImageCheck, first > 0 ? BST_CHECKED : BST_UNCHECKED);
    SelectPage(first);
    return TRUE;
}

void FilterSubtractionDialog::ResizeClient(int width, int height)
{
    CRect client;
    GetClientRect(&client);
    const int dx = width - client.Width();
    const int dy = height - client.Height();
    for (int id : {IDOK, IDCANCEL})
        if (CWnd* button = GetDlgItem(id))
        {
            CRect rect = ChildRect(*this, *button);
            rect.OffsetRect(dx, dy);
            button->MoveWindow(&rect);
        }
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width() + dx, window.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FilterSubtractionDialog::FitSingle()
{
    CRect page;
    m_pageDialog.GetWindowRect(&page);
    m_pageDialog.MoveWindow(0, 0, page.Width(), page.Height());
    CRect client;
    GetClientRect(&client);
    CWnd* ok = GetDlgItem(IDOK);
    // The strip from the top of the OK button to the bottom edge is kept below the page. In the
    // units of the template it is 172 - 151 = 21, so a page of 160 by 57 gives a client area of
    // 160 by 78, and OK moves from 68, 151 to 53, 57, directly under the page.
    const int belowPage = ok ? client.Height() - ChildRect(*this, *ok).top : 0;
    ResizeClient(page.Width(), page.Height() + belowPage);
}

void FilterSubtractionDialog::FitTabs()
{
    CTabCtrl* tabs = GetTabs();
    if (!tabs)
        return;
    CRect page;
    m_pageDialog.GetWindowRect(&page);
    const CRect before = ChildRect(*this, *tabs);
    CRect whole(0, 0, page.Width(), page.Height());
    // TRUE turns the wanted display area into the window rectangle that holds it, with the tabs
    // and borders added. The result may start at negative coordinates, so it is moved to the
    // control's old top-left corner.
    tabs->AdjustRect(TRUE, &whole);
    whole.OffsetRect(before.left - whole.left, before.top - whole.top);
    tabs->MoveWindow(&whole);
    PlacePageInTabs();
    CRect client;
    GetClientRect(&client);
    ResizeClient(client.Width() + whole.right - before.right, client.Height() + whole.bottom - before.bottom);
}

void FilterSubtractionDialog::PlacePageInTabs()
{
    CTabCtrl* tabs = GetTabs();
    if (!tabs)
        return;
    CRect page;
    m_pageDialog.GetWindowRect(&page);
    CRect display;
    tabs->GetClientRect(&display);
    tabs->AdjustRect(FALSE, &display);
    m_pageDialog.MoveWindow(display.left, display.top, page.Width(), page.Height());
}

void FilterSubtractionDialog::SelectPage(int page)
{
    if (page == m_page)
        return;
    CTabCtrl* tabs = GetTabs();
    const int images = static_cast<int>(m_names.size());
    if (page > 0 && images > 0)
    {
        // Images without a record of their own start with a copy of the common one.
        while (static_cast<int>(m_params.individual.size()) < images)
            m_params.individual.push_back(m_params.common);
        if (tabs && tabs->GetItemCount() != images)
        {
            tabs->DeleteAllItems();
            for (int i = 0; i < images; ++i)
            {
                CString text;
                text.Format("%d: %s", i + 1, m_names[static_cast<size_t>(i)].GetString());
                tabs->InsertItem(i, text);
            }
            // The tabs take their height now; the tab control and the dialog follow the page.
            if (m_tabMode)
                FitTabs();
        }
        // A page beyond the last image shows the last one; this can happen when the stored records
        // outnumber the document's images.
        page = std::min(page, images);
        if (tabs)
            tabs->SetCurSel(page - 1);
    }
    else
    {
        page = 0;
        if (tabs)
        {
            tabs->DeleteAllItems();
            if (m_tabMode)
                FitTabs();
        }
    }
    m_page = page;
    m_pageDialog.ShowParams(GetPageParams(), HasMemoryImage(true));
}

// Switching the box off does not drop the per-image records; they are there again if it is
// switched on before OK.
void FilterSubtractionDialog::OnClickPerImage()
{
    SelectPage(IsDlgButtonChecked(kPerImageCheck) == BST_CHECKED ? 1 : 0);
}

void FilterSubtractionDialog::OnTabChanged(NMHDR* /*header*/, LRESULT* result)
{
    // Tabs count from 0 and pages from 1. With no tab selected GetCurSel gives -1, which leads to
    // page 0.
    if (CTabCtrl* tabs = GetTabs())
        SelectPage(tabs->GetCurSel() + 1);
    if (result)
        *result = 0;
}

// Clearing touches the source alone, so the paths of the unused half stay in the records.
void FilterSubtractionDialog::OnOK()
{
    // Only one half of the records counts: the per-image ones while the box is checked.
    if (IsDlgButtonChecked(kPerImageCheck) == BST_CHECKED)
        m_params.common.source = SubtractParams::kSourceNone;
    else
        for (SubtractParams& record : m_params.individual)
            record.source = SubtractParams::kSourceNone;
    CDialog::OnOK();
}

INT_PTR RunFilterSubtractionDialog(CWnd* parent, CompositeSubtractParams& params)
{
    FilterSubtractionDialog dialog(parent);
    dialog.GetParams() = params;
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK)
        params = dialog.GetParams();
    return result;
}
} // namespace quarnet
