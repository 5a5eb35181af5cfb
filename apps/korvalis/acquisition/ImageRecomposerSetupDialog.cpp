/*
 * Runs a modal dialog whose two pages edit one shared recomposer in place, so leaving it means
 * either keeping what is already applied or putting the old state back. The constructor takes the
 * setup ticket and makes both page objects, which lets the conditions snapshot precede any edit.
 * OnInitDialog then makes the page windows inside the tab control and opens the edit with
 * BeginEdit. OnOK and OnCancel close that edit with EndEdit, and the destructor returns the
 * ticket. m_pages holds bare pointers to the pages whose windows were made, and m_current indexes
 * it, with -1 until a page is shown.
 */
#include "korvalis/acquisition/ImageRecomposerSetupDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/ImageRecomposerLayoutPage.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MainFrame.h"
#include "win/Exception.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Section and entry are shared by the restore in OnInitDialog and the save in OnDestroy; changing
// either one loses the placements users have stored.
const char kRecomposerPlacementSection[] = "Windows";
const char kRecomposerPlacementEntry[] = "ImageRecomposerSetupDialogPlacement";

// The constructor calls this before any window is made. Each new dialog comes through here, and
// call_once keeps the second and later ones from registering the template again.
void RegisterRecomposerSetupTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = ImageRecomposerSetupDialog;
                       constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
                       // Sizes are in dialog units. The tab control ends at 7 + 291 = 298, which
                       // leaves a margin of 7 in the width of 305; Cancel ends at 248 + 50 = 298
                       // too, so both share a right edge.
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               D::IDD,
                               "QV001980_Image Composition",
                               0,
                               0,
                               305,
                               318,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {WC_TABCONTROL, D::kTabs, "", 7, 7, 291, 284, WS_TABSTOP},
                                   {"Button", IDOK, "D0000_OK", 194, 297, 50, 14, push | BS_DEFPUSHBUTTON | WS_GROUP},
                                   {"Button", IDCANCEL, "D0001_Cancel", 248, 297, 50, 14, push},
                               }});
                   });
}
} // namespace

// ImageRecomposerConditionsPage ---------------------------------------------------------------------

ImageRecomposerConditionsPage::ImageRecomposerConditionsPage(ImageRecomposer* recomposer)
    : ActionConditionsEditor(recomposer ? recomposer->GetConditionFactory() : nullptr,
                             recomposer ? static_cast<ActionConditionSelfSet*>(recomposer->GetConditionSet())
                                        : nullptr),
      m_recomposer(recomposer)
{
    // Without a recomposer m_taken stays false, which turns RestoreConditions into a no-op.
    if (!m_recomposer)
        return;
    try
    {
        m_snapshot = WriteActionConditionSetText(*m_recomposer->GetConditionSet()->ConditionSet());
        // Set only once the text is complete: if writing throws, Cancel leaves the conditions
        // alone instead of reading back an empty or partial snapshot.
        m_taken = true;
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

ImageRecomposerConditionsPage::~ImageRecomposerConditionsPage() = default;

void ImageRecomposerConditionsPage::RestoreConditions()
{
    if (!m_recomposer || !m_taken)
        return;
    // The counted reference keeps the set alive while its content is read back in.
    CRefcountPtr<ActionConditionSelfSet> selfSet = m_recomposer->GetConditionSet();
    try
    {
        ReadActionConditionSetText(*selfSet->ConditionSet(), m_snapshot, "ImageRecomposer\\Conditions", selfSet,
                                   m_recomposer->GetConditionFactory());
    }
    catch (CException* e)
    {
        e->Delete();
    }
}

// ImageRecomposerSetupDialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ImageRecomposerSetupDialog, CClientResizeDlg)
ON_NOTIFY(TCN_SELCHANGE, ImageRecomposerSetupDialog::kTabs, OnTabChanged)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ImageRecomposerSetupDialog::ImageRecomposerSetupDialog(ImageRecomposer* recomposer, CWnd* parent)
    : CClientResizeDlg(IDD, parent), AppMessageSubscriber(1), m_recomposer(recomposer)
{
    RegisterRecomposerSetupTemplate();
    ProcessControlMode& mode = ProcessControlMode::Instance();
    // BeginStart is not tried without a recomposer, so a nonzero ticket also means that
    // m_recomposer is set. OnInitDialog relies on this when it uses the pointer unchecked.
    if (!m_recomposer || !mode.BeginStart(m_ticket))
        m_ticket = 0;
    m_layoutPage = std::make_unique<ImageRecomposerLayoutPage>(this, recomposer);
    m_conditionsPage = std::make_unique<ImageRecomposerConditionsPage>(recomposer);
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
    {
        frame->AddSink(*this);
        m_observingFrame = true;
    }
}

ImageRecomposerSetupDialog::~ImageRecomposerSetupDialog()
{
    // HasInstance is asked first because the dialog may outlive the process control object.
    if (m_ticket && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().EndStart(m_ticket);
    m_ticket = 0;
    if (m_observingFrame)
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->RemoveSink(*this);
    // The bare pointers go before the pages they point to.
    m_pages.clear();
    m_conditionsPage.reset();
    m_layoutPage.reset();
}

BOOL ImageRecomposerSetupDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    if (!m_ticket)
    {
        // An automation start or another setup editor is under way.
        EndDialog(IDCANCEL);
        // Leaves before BeginEdit and before any page is made. EndDialog does not pass through
        // OnCancel, so no EndEdit runs without its BeginEdit.
        return TRUE;
    }
    CWaitCursor wait;
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetWindowText(ProjectManager::Instance().AppendProjectToWindowTitle(this, false));
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
    if (tabs)
    {
        // Clipping keeps the tab control from painting over the pages, which are its children; the
        // control parent style lets the Tab key move into their controls.
        tabs->ModifyStyle(0, WS_CLIPCHILDREN);
        tabs->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    }
    const CClientResize::ResizeData resize[] = {
        {kTabs, CClientResize::stretchX | CClientResize::stretchY},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    // The anchors are set while the template's size still holds, before the restored placement can
    // change it.
    SetResizeData(resize);
    int showCmd = SW_SHOWNORMAL;
    RestoreWindowPlacement(this, kRecomposerPlacementEntry, kRecomposerPlacementSection, showCmd);
    // m_current is still -1 here, so this only fills the tabs; the first page is shown below, once
    // the pages exist.
    SetTabs(false);

    CWnd* pageParent = tabs ? static_cast<CWnd*>(tabs) : static_cast<CWnd*>(this);
    if (m_layoutPage->Create(pageParent))
        m_pages.push_back(m_layoutPage.get());
    if (m_conditionsPage->Create(pageParent, true))
        m_pages.push_back(m_conditionsPage.get());
    ShowPage(0);
    // From here on the dialog has to leave through OnOK or OnCancel for EndEdit to be called.
    m_recomposer->BeginEdit();
    // The live view stays usable while the dialog is open.
    if (CWnd* main = AfxGetMainWnd(); main && main != this)
        main->EnableWindow(TRUE);
    return TRUE;
}

// The number of tabs tells which set is shown. When a test run starts with two tabs, 2 differs
// from 1, so both are deleted and only "Layout" comes back; a second call finds 1 and returns.
void ImageRecomposerSetupDialog::SetTabs(bool testRun)
{
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
    if (!tabs)
        return;
    const int shown = tabs->GetItemCount();
    // Rebuilt only when the tabs change, so the page in view stays unless "Conditions" goes.
    if (shown == (testRun ? 1 : 2))
        return;
    tabs->DeleteAllItems();
    tabs->InsertItem(0, TranslateText("QV001899", "Layout"));
    if (!testRun)
        tabs->InsertItem(1, TranslateText("RT017", "Conditions"));
    tabs->SetCurSel(0);
    // SetCurSel sends no TCN_SELCHANGE, so the page has to be switched here by hand.
    if (m_current > 0)
        ShowPage(0);
}

void ImageRecomposerSetupDialog::ShowPage(int index)
{
    // Also catches the -1 that GetCurSel gives when no tab is selected.
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return;
    if (auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs))))
        tabs->SetCurSel(index);
    if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()) && m_current != index)
        m_pages[m_current]->ShowWindow(SW_HIDE);
    // Set before LayOutPage, which places the page m_current names; the page gets its size while
    // still hidden.
    m_current = index;
    LayOutPage();
    m_pages[m_current]->ShowWindow(SW_SHOW);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetFocus();
}

void ImageRecomposerSetupDialog::LayOutPage()
{
    // WM_SIZE can arrive before any page is shown, for instance while the placement is being
    // restored.
    if (m_current < 0 || m_current >= static_cast<int>(m_pages.size()))
        return;
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
    if (!tabs)
        return;
    CRect display;
    tabs->GetClientRect(&display);
    // FALSE turns the control's whole area into the part below the tabs. The page is a child of
    // the control, so the result needs no further mapping.
    tabs->AdjustRect(FALSE, &display);
    m_pages[m_current]->MoveWindow(&display, TRUE);
}

void ImageRecomposerSetupDialog::OnTabChanged(NMHDR*, LRESULT* result)
{
    if (auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs))))
        ShowPage(tabs->GetCurSel());
    if (result)
        *result = 0;
}

void ImageRecomposerSetupDialog::OnSize(UINT type, int cx, int cy)
{
    CClientResizeDlg::OnSize(type, cx, cy);
    LayOutPage();
}

void ImageRecomposerSetupDialog::OnOK()
{
    // A layout that does not validate keeps the dialog open with the edit still running, so the
    // user can correct it or cancel.
    if (!m_layoutPage->CommitPage())
        return;
    m_recomposer->EndEdit(true);
    EndDialog(IDOK);
}

void ImageRecomposerSetupDialog::OnCancel()
{
    // Both pages put their old state back before EndEdit(false) closes the edit.
    m_layoutPage->CancelPage();
    m_conditionsPage->RestoreConditions();
    m_recomposer->EndEdit(false);
    EndDialog(IDCANCEL);
}

void ImageRecomposerSetupDialog::OnDestroy()
{
    // Without pages the dialog ended itself in OnInitDialog before the stored placement was
    // applied, so the template's default position must not overwrite it.
    if (!m_pages.empty())
        RememberWindowPlacement(this, kRecomposerPlacementEntry, kRecomposerPlacementSection);
    CClientResizeDlg::OnDestroy();
}

void ImageRecomposerSetupDialog::OnAppMessage(const AppMessage& message)
{
    // The recomposer goes away with its supply: nothing to restore.
    if (message.code == AppMsg::LiveSupplyDetaching && GetSafeHwnd())
        EndDialog(IDCANCEL);
}

void ImageRecomposerSetupDialog::OnMainFrameClosing(CMainFrame*, int* allow)
{
    // A zero means that the closing is already refused, and the user is not told a second time.
    if (!allow || !*allow)
        return;
    if (GetSafeHwnd())
        SetActiveWindow();
    AfxMessageBox(TranslateText("QV001796", "Please stop automation mode before closing program."),
                  MB_OK | MB_ICONINFORMATION);
    *allow = 0;
}

void ShowImageRecomposerSetupDialog(CWnd* parent)
{
    ImageRecomposer* recomposer = GetActiveImageRecomposer();
    if (!recomposer)
        return;
    // The dialog lives on the stack, so the ticket goes back as soon as DoModal returns, whichever
    // way it ended.
    ImageRecomposerSetupDialog dialog(recomposer, parent);
    dialog.DoModal();
}
} // namespace quarnet
