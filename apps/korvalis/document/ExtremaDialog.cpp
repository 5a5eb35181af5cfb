/*
 * Edits the search for hot and cold spots while the document shows the result. The outer dialog
 * holds two copies of the parameters, one as they were on opening and one being edited, and a
 * child page shows one set of the edited copy at a time. A change on the page is read as a whole,
 * stored in the edited copy and sent to the document, at once for clicks and after a short delay
 * for typed numbers. OK records the opening copy for undo, and Cancel puts it back.
 */
#include "korvalis/document/ExtremaDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using P = ExtremaPageDialog;
using D = ExtremaDialog;

// Both constructors call this, and the once flag makes the later calls do nothing. The templates
// have to be registered before either dialog is created from its id.
void RegisterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;
            // The spin control writes its position into the edit field, so setting a position from
            // code also raises the field's change notification. Thousands separators are off so
            // that 1000 appears as plain digits.
            constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS;
            constexpr DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            constexpr UINT none = static_cast<UINT>(-1);
            afx::RegisterDialog(nullptr,
                                afx::DialogTemplate{
                                    P::IDD,
                                    "",
                                    0,
                                    0,
                                    160,
                                    122,
                                    WS_CHILD,
                                    "MS Shell Dlg",
                                    8,
                                    {
                                        {"Button", none, "OV0168_Look for", 7, 4, 146, 28, BS_GROUPBOX},
                                        {"Button", P::kHotCheck, "OV0169_Hot spots", 14, 16, 64, 10, check},
                                        {"Button", P::kColdCheck, "OV0170_Cold spots", 82, 16, 64, 10, check},
                                        {"Button", none, "OV0171_Spots", 7, 36, 146, 46, BS_GROUPBOX},
                                        {"Static", P::kSpotsLabel, "OV0172_Spots number:", 14, 50, 80, 8, 0},
                                        {"Edit", P::kSpotsEdit, "", 96, 47, 40, 14, edit},
                                        {"msctls_updown32", P::kSpotsSpin, "", 136, 47, 11, 14, spin},
                                        {"Static", none, "OV0173_Minimum distance:", 14, 66, 80, 8, 0},
                                        {"Edit", P::kDistanceEdit, "", 96, 63, 40, 14, edit},
                                        {"msctls_updown32", P::kDistanceSpin, "", 136, 63, 11, 14, spin},
                                        {"Button", none, "D0348_Seek in area:", 7, 86, 146, 30, BS_GROUPBOX},
                                        {"ComboBox", P::kAreaCombo, "", 14, 98, 132, 80,
                                         WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                                    }});
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "OV0167_Hot/cold spots",
                    0,
                    0,
                    174,
                    160,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        // Shown for composite images only.
                        {"Button", D::kIndividualCheck, "QV001978_Per-image settings", 7, 7, 160, 10, check},
                        {WC_TABCONTROL, D::kTabs, "", 7, 21, 160, 116, WS_TABSTOP},
                        {"Button", IDOK, "D0000_OK", 62, 141, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 117, 141, 50, 14, WS_TABSTOP},
                    }});
        });
}

// Null when the control is missing or is not a spin control, so callers test the result.
CSpinButtonCtrl* Spin(CWnd& page, UINT id)
{
    return dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(static_cast<int>(id)));
}

CComboBox* Combo(CWnd& page)
{
    return dynamic_cast<CComboBox*>(page.GetDlgItem(static_cast<int>(P::kAreaCombo)));
}

int Checked(CWnd& page, UINT id)
{
    return page.IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED ? 1 : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// ExtremaPageDialog

BEGIN_MESSAGE_MAP(ExtremaPageDialog, CDialog)
ON_EN_CHANGE(ExtremaPageDialog::kSpotsEdit, OnChangeNumber)
ON_EN_CHANGE(ExtremaPageDialog::kDistanceEdit, OnChangeNumber)
ON_BN_CLICKED(ExtremaPageDialog::kHotCheck, OnChangeNow)
ON_BN_CLICKED(ExtremaPageDialog::kColdCheck, OnChangeNow)
ON_CBN_SELCHANGE(ExtremaPageDialog::kAreaCombo, OnChangeNow)
END_MESSAGE_MAP()

ExtremaPageDialog::ExtremaPageDialog(ExtremaDialog* parent) : CDialog(IDD, parent), m_owner(parent)
{
    RegisterTemplates();
}

BOOL ExtremaPageDialog::CreatePage(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

// Runs once when the page is created and prepares ranges, fonts and the area list; the values
// themselves arrive later through FillPage.
BOOL ExtremaPageDialog::OnInitDialog()
{
    // Attaching the spin controls to their fields can raise change notifications, and ReadPage
    // ignores them while this is false. Otherwise half-prepared controls would be sent to the
    // document.
    m_ready = false;
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Limits the number of spots to 0 to 20 and the distance to 0 to 1000.
    for (const auto& [spin, buddy, upper] :
         {std::tuple{kSpotsSpin, kSpotsEdit, 20}, std::tuple{kDistanceSpin, kDistanceEdit, 1000}})
        if (CSpinButtonCtrl* control = Spin(*this, spin))
        {
            control->SetBuddy(GetDlgItem(static_cast<int>(buddy)));
            control->SetRange32(0, upper);
        }
    if (CFont* emphasised = CSystemFontManager::Instance().GetGUIFontTT(1.0, 1))
        for (UINT id : {kSpotsEdit, kSpotsLabel})
            if (CWnd* item = GetDlgItem(static_cast<int>(id)))
                item->SetFont(emphasised);

    // Where to look: the whole image, then the document's areas by number.
    if (CComboBox* combo = Combo(*this))
    {
        combo->ResetContent();
        // The value -1 stands for the whole image, and ReadPage also falls back to it when nothing
        // is selected.
        combo->SetItemData(combo->AddString(GetObjectCaption(nullptr, true)), static_cast<DWORD_PTR>(-1));
        ThermoDoc* document = m_owner ? m_owner->GetDocument() : nullptr;
        std::vector<AnaObject*> areas;
        if (document)
            document->GetAnalysisObjects()->CollectObjects(areas, [](const AnaObject* o) { return IsAreaObject(o); });
        std::stable_sort(areas.begin(), areas.end(),
                         [](const AnaObject* a, const AnaObject* b) { return a->GetIndex() < b->GetIndex(); });
        // Stores the area's index and not its pointer, because the settings refer to areas by
        // index. The cast through INT_PTR keeps the sign, and FillPage and ReadPage reverse it.
        for (const AnaObject* area : areas)
            combo->SetItemData(combo->AddString(GetObjectCaption(area, true)),
                               static_cast<DWORD_PTR>(static_cast<INT_PTR>(area->GetIndex())));
        if (combo->GetCurSel() < 0)
            combo->SetCurSel(0);
    }
    GotoDlgCtrl(GetDlgItem(kSpotsEdit));
    m_ready = true;
    // FALSE tells the dialog manager that the focus has already been set.
    return FALSE;
}

// Shows one set of settings without reporting it back as a user's change, by holding m_ready false
// while the controls are set.
void ExtremaPageDialog::FillPage(const ExtremaSeekParameters& settings)
{
    m_ready = false;
    CheckDlgButton(kHotCheck, settings.seekHot ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kColdCheck, settings.seekCold ? BST_CHECKED : BST_UNCHECKED);
    if (CSpinButtonCtrl* spin = Spin(*this, kSpotsSpin))
        spin->SetPos32(settings.spotsNumber);
    if (CSpinButtonCtrl* spin = Spin(*this, kDistanceSpin))
        spin->SetPos32(settings.minDistance);
    if (CComboBox* combo = Combo(*this))
    {
        // Falls back to the whole image when no entry has the stored index. With areas 1 and 3, a
        // stored 3 selects entry 2 and a stored 2 selects entry 0. The stored value itself changes
        // only at the next edit on the page.
        int item = 0;
        for (int i = 0; i < combo->GetCount(); ++i)
            if (static_cast<int>(static_cast<INT_PTR>(combo->GetItemData(i))) == settings.seekArea)
            {
                item = i;
                break;
            }
        combo->SetCurSel(item);
    }
    m_ready = true;
}

// Reads every control and not just the one that changed, so the owner always gets a complete set.
// The deferred flag only decides when the document is updated.
void ExtremaPageDialog::ReadPage(bool deferred)
{
    if (!m_ready || !m_owner)
        return;
    ExtremaSeekParameters settings;
    CComboBox* combo = Combo(*this);
    const int item = combo ? combo->GetCurSel() : -1;
    settings.seekArea = item >= 0 ? static_cast<int>(static_cast<INT_PTR>(combo->GetItemData(item))) : -1;
    CSpinButtonCtrl* distance = Spin(*this, kDistanceSpin);
    CSpinButtonCtrl* spots = Spin(*this, kSpotsSpin);
    settings.minDistance = distance ? distance->GetPos32() : 0;
    settings.spotsNumber = spots ? spots->GetPos32() : 0;
    settings.seekCold = Checked(*this, kColdCheck);
    settings.seekHot = Checked(*this, kHotCheck);
    m_owner->PageChanged(deferred, settings);
}

// Typing 15 raises a change for 1 and another for 15; deferring keeps the search from running for
// each digit when they follow quickly.
void ExtremaPageDialog::OnChangeNumber()
{
    ReadPage(true);
}

void ExtremaPageDialog::OnChangeNow()
{
    ReadPage(false);
}

// Enter pressed in the page reaches the page's own dialog. The base handler is not called, as it
// would close only the page; the command goes to the outer dialog, which applies and closes.
void ExtremaPageDialog::OnOK()
{
    if (m_owner && m_owner->m_hWnd)
        m_owner->SendMessage(WM_COMMAND, IDOK);
}

// Esc takes the same way, so that the outer dialog restores the opening settings.
void ExtremaPageDialog::OnCancel()
{
    if (m_owner && m_owner->m_hWnd)
        m_owner->SendMessage(WM_COMMAND, IDCANCEL);
}

// ---------------------------------------------------------------------------------------------------------------
// ExtremaDialog

BEGIN_MESSAGE_MAP(ExtremaDialog, CDialog)
ON_BN_CLICKED(ExtremaDialog::kIndividualCheck, OnClickIndividual)
ON_NOTIFY(TCN_SELCHANGE, ExtremaDialog::kTabs, OnTabChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

ExtremaDialog::ExtremaDialog(ThermoDoc* document, CWnd* parent)
    : CDialog(IDD, parent), m_document(document), m_pageDialog(this)
{
    RegisterTemplates();
}

CTabCtrl* ExtremaDialog::GetTabs() const
{
    return dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
}

// Page 0 is the common set and page n belongs to image n, stored at n - 1. With three images, page
// 3 gives images[2] and page 4 falls back to the common set. The reference points into m_working
// and must not be kept across a growth of the image list.
ExtremaSeekParameters& ExtremaDialog::SettingsOfPage(int page)
{
    if (page >= 1 && page <= static_cast<int>(m_working.images.size()))
        return m_working.images[static_cast<size_t>(page - 1)];
    return m_working.common;
}

BOOL ExtremaDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Lets the Tab key move into the controls of the child page, which the dialog manager would
    // otherwise treat as one item.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // m_opening stays untouched from here on, because both undo and Cancel need the state from
    // before the first change.
    if (m_document)
        m_opening = m_working = m_document->GetAnalysisExtrema()->GetParameters();
    const int images = m_document ? m_document->GetCompositeImageCount() : 0;
    m_withTabs = images >= 2;
    // Only the edited copy loses the flag, so Cancel still restores it as it was.
    if (!m_withTabs)
        m_working.individualImages = 0;
    // The page lies over the tab control's display area (the tab control shows only the tabs).
    m_pageDialog.CreatePage(this);
    if (CWnd* check = GetDlgItem(kIndividualCheck))
        check->ShowWindow(m_withTabs ? SW_SHOW : SW_HIDE);
    if (CTabCtrl* tabs = GetTabs())
    {
        tabs->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        tabs->ShowWindow(m_withTabs ? SW_SHOW : SW_HIDE);
    }
    // Has to follow the creation of the page, whose window size it measures.
    FitPage();
    m_pageDialog.ShowWindow(SW_SHOW);
    CheckDlgButton(kIndividualCheck, m_working.individualImages ? BST_CHECKED : BST_UNCHECKED);
    SelectPage(m_working.individualImages ? 1 : 0);
    return FALSE;
}

// Arranges the dialog around the page's size in pixels. It runs again when the tabs are filled or
// emptied, since that can change the space the tab headers need.
void ExtremaDialog::FitPage()
{
    CRect page;
    m_pageDialog.GetWindowRect(&page);
    const CSize size = page.Size();
    // These are dialog units until MapDialogRect turns them into pixels: 7 for the outer margin, 4
    // for the vertical gaps. The gap between the buttons reuses the latter.
    CRect margin(0, 0, 7, 4);
    MapDialogRect(&margin);
    CRect button(0, 0, 50, 14);
    MapDialogRect(&button);

    int bottom = 0;
    int right = size.cx;
    if (!m_withTabs)
    {
        m_pageDialog.MoveWindow(0, 0, size.cx, size.cy);
        bottom = size.cy;
    }
    else
    {
        CRect check;
        GetDlgItem(kIndividualCheck)->GetWindowRect(&check);
        ScreenToClient(&check);
        CTabCtrl* tabs = GetTabs();
        CRect whole(0, 0, size.cx, size.cy);
        // Grows the page's rectangle to the tab control that would surround it, which puts its
        // left and top below zero.
        tabs->AdjustRect(TRUE, &whole);
        // Moves the control to the margin and under the check box. If the grown rectangle starts
        // at (-4, -24), the margin is 10, the gap 6 and the check box ends at 30, the shift is 14
        // and 60 and the control starts at (10, 36).
        whole.OffsetRect(margin.right - whole.left, check.bottom + margin.bottom - whole.top);
        tabs->MoveWindow(&whole);
        CRect display = whole;
        tabs->AdjustRect(FALSE, &display);
        m_pageDialog.MoveWindow(display.left, display.top, size.cx, size.cy);
        bottom = whole.bottom;
        right = whole.right + margin.right;
    }
    // OK and Cancel below the page, at its right edge.
    const int top = bottom + margin.bottom;
    // Starts far enough left for both buttons and one gap. With right at 300, a margin of 10,
    // buttons 75 wide and a gap of 6, OK runs from 134 to 209 and Cancel from 215 to 290.
    int x = right - margin.right - 2 * button.Width() - margin.bottom;
    for (int id : {IDOK, IDCANCEL})
    {
        if (CWnd* item = GetDlgItem(id))
            item->MoveWindow(x, top, button.Width(), button.Height());
        x += button.Width() + margin.bottom;
    }
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    // SetWindowPos takes the outer size, so the caption and borders are added to the client size
    // worked out above.
    const int frameX = window.Width() - client.Width();
    const int frameY = window.Height() - client.Height();
    SetWindowPos(nullptr, 0, 0, right + frameX, top + button.Height() + margin.right + frameY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Switches between the common set (0) and an image's set (1 and up), and rebuilds the tabs only
// when their number is wrong. Asking for the page already shown does nothing.
void ExtremaDialog::SelectPage(int page)
{
    if (page == m_page)
        return;
    CTabCtrl* tabs = GetTabs();
    const CompositeThermo* composite = m_document ? m_document->GetCompositeImage() : nullptr;
    const int images = m_document ? m_document->GetCompositeImageCount() : 0;
    if (page >= 1 && images >= 1)
    {
        // An image without settings of its own starts as a copy of the common set; sets that exist
        // already are kept.
        while (static_cast<int>(m_working.images.size()) < images)
            m_working.images.push_back(m_working.common);
        if (tabs && tabs->GetItemCount() != images)
        {
            tabs->DeleteAllItems();
            for (int i = 0; i < images; ++i)
            {
                CString text;
                text.Format("%d: %s", i + 1,
                            composite ? composite->GetImageSourceText(i, 1).GetString() : "");
                tabs->InsertItem(i, text);
            }
            if (m_withTabs)
                FitPage();
        }
        // Keeps the page within the images there are, so the tab and the settings chosen below
        // belong together.
        page = std::min(page, images);
        if (tabs)
            tabs->SetCurSel(page - 1);
    }
    else
    {
        // Removes the tabs but leaves the images' settings in m_working, so ticking the check box
        // again brings them back.
        page = 0;
        if (tabs)
        {
            tabs->DeleteAllItems();
            if (m_withTabs)
                FitPage();
        }
    }
    // Later edits are stored under m_page, so it has to name the new page before the user can
    // change anything on it.
    m_page = page;
    m_pageDialog.FillPage(SettingsOfPage(page));
    Apply();
}

void ExtremaDialog::OnClickIndividual()
{
    // Set before the page changes, because SelectPage ends by sending m_working, this flag
    // included, to the document.
    m_working.individualImages = IsDlgButtonChecked(kIndividualCheck) == BST_CHECKED ? 1 : 0;
    SelectPage(m_working.individualImages ? 1 : 0);
}

void ExtremaDialog::OnTabChanged(NMHDR* /*header*/, LRESULT* result)
{
    // Tabs count from 0 and image pages from 1, so the second tab is page 2.
    if (CTabCtrl* tabs = GetTabs())
        SelectPage(tabs->GetCurSel() + 1);
    if (result)
        *result = 0;
}

// The settings are stored at once even when deferred, so changing the page or pressing OK during
// the delay loses nothing. Setting the same timer again restarts the delay, so it runs from the
// last keystroke.
void ExtremaDialog::PageChanged(bool deferred, const ExtremaSeekParameters& settings)
{
    SettingsOfPage(m_page) = settings;
    if (deferred)
        SetTimer(kApplyTimer, kApplyDelay, nullptr);
    else
        Apply();
}

void ExtremaDialog::OnTimer(UINT_PTR id)
{
    if (id == kApplyTimer)
        Apply();
    else
        CDialog::OnTimer(id);
}

// Stops the timer first, so a waiting update is not sent a second time and the timer fires only
// once per pause. The document gets the whole edited copy, not just the shown page.
void ExtremaDialog::Apply()
{
    if (m_hWnd)
        KillTimer(kApplyTimer);
    if (m_document)
        m_document->GetAnalysisExtrema()->SetParameters(m_working);
}

void ExtremaDialog::OnOK()
{
    // Sends an edit whose delay has not yet run out, so the document holds the final settings
    // before the undo step is recorded.
    Apply();
    if (m_document)
    {
        m_document->GetUndoHistory()->AddExtremaChange(m_opening);
        m_document->SetModifiedFlag(TRUE);
    }
    CDialog::OnOK();
}

void ExtremaDialog::OnCancel()
{
    // Must come before the restore, or a waiting timer could send the edited settings again over
    // the restored ones.
    if (m_hWnd)
        KillTimer(kApplyTimer);
    if (m_document)
        m_document->GetAnalysisExtrema()->SetParameters(m_opening);
    CDialog::OnCancel();
}
} // namespace quarnet
