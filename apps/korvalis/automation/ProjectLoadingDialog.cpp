/*
 * Runs a resizable dialog with two tabs that edits the settings of the project-loading monitor.
 * The constructor loads the stored settings, builds both page objects and asks ProcessControlMode
 * for a ticket, which the destructor gives back. OnInitDialog creates the page windows inside the
 * tab control and lists the created ones in m_pages, which ShowPage and LayOutPage work on. OK
 * passes the list entries to the monitor and saves, while Cancel puts the conditions back.
 */
#include "korvalis/automation/ProjectLoadingDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WindowPlacement.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectLoadingConditionsPage.h"
#include "korvalis/automation/ProjectLoadingListPage.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"
#include "korvalis/automation/ProjectManager.h"

#include <mutex>

namespace quarnet
{
namespace
{
const char kProjectLoadingPlacementSection[] = "Windows";
const char kProjectLoadingPlacementEntry[] = "ProjectLoadingDialogPlacement";

void RegisterProjectLoadingDialogTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ProjectLoadingDialog;
            constexpr DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV002331_Project Loading Automation",
                    0,
                    0,
                    314,
                    240,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {WC_TABCONTROL, D::kTabs, "", 7, 7, 300, 206, WS_TABSTOP},
                        {"Static", D::kMasterLabel, "QV002977_Configured in the master project.", 7, 222, 170, 10, 0},
                        {"Button", IDOK, "D0000_OK", 203, 219, 50, 14, push | BS_DEFPUSHBUTTON | WS_GROUP},
                        {"Button", IDCANCEL, "D0001_Cancel", 257, 219, 50, 14, push},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(ProjectLoadingDialog, CClientResizeDlg)
ON_NOTIFY(TCN_SELCHANGE, ProjectLoadingDialog::kTabs, OnTabChanged)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ProjectLoadingDialog::ProjectLoadingDialog(CWnd* parent)
    : CClientResizeDlg(IDD, parent), m_monitor(&ProcessControlMode::Instance().GetProjectLoadingMonitor())
{
    RegisterProjectLoadingDialogTemplate();
    ProcessControlMode& mode = ProcessControlMode::Instance();
    // The dialog always shows what is stored; a running monitor keeps the settings it runs with
    // (the dialog then closes at once).
    if (!mode.IsRunning() && !m_monitor->IsRunning())
        m_monitor->Load();
    // The pages are made after Load, because the conditions page copies the set in its constructor
    // and Cancel returns to that copy.
    m_listPage = std::make_unique<ProjectLoadingListPage>(this, m_monitor);
    m_conditionsPage = std::make_unique<ProjectLoadingConditionsPage>(m_monitor);
    // A ticket of 0 means none is held; OnInitDialog and the destructor both test for it.
    if (mode.IsRunning() || !mode.BeginStart(m_ticket))
        m_ticket = 0;
}

ProjectLoadingDialog::~ProjectLoadingDialog()
{
    // m_pages holds plain pointers into the two page objects, so it is emptied before they are
    // destroyed.
    m_pages.clear();
    m_conditionsPage.reset();
    m_listPage.reset();
    if (m_ticket && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().EndStart(m_ticket);
}

BOOL ProjectLoadingDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    // Without a ticket the dialog ends before any page is created. EndDialog does not pass through
    // OnCancel, so the conditions are not restored either.
    if (!m_ticket)
    {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CWaitCursor wait;
    CTranslatorCSV::Instance().TranslateWindow(this);
    ProjectManager& projects = ProjectManager::Instance();
    SetWindowText(projects.AppendProjectToWindowTitle(this, true));
    const bool editable = projects.LacksMasterProject();
    if (editable)
        if (CWnd* label = GetDlgItem(kMasterLabel))
            label->ShowWindow(SW_HIDE);

    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
    if (tabs)
    {
        // Clipping keeps the tab control from painting over the pages, and the control-parent
        // style lets the Tab key reach the controls inside them.
        tabs->ModifyStyle(0, WS_CLIPCHILDREN);
        tabs->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    }
    const CClientResize::ResizeData resize[] = {
        {kTabs, CClientResize::stretchX | CClientResize::stretchY},
        {kMasterLabel, CClientResize::moveY},
        {IDOK, CClientResize::moveX | CClientResize::moveY},
        {IDCANCEL, CClientResize::moveX | CClientResize::moveY},
    };
    // The resize rules are set before the saved placement is restored, since restoring can change
    // the dialog's size.
    SetResizeData(resize);
    int showCmd = SW_SHOWNORMAL;
    RestoreWindowPlacement(this, kProjectLoadingPlacementEntry, kProjectLoadingPlacementSection, showCmd);

    if (tabs)
    {
        tabs->InsertItem(0, TranslateText("QV002006B", "Projects"));
        tabs->InsertItem(1, TranslateText("RT017", "Conditions"));
        tabs->SetCurSel(0);
    }
    CWnd* pageParent = tabs ? static_cast<CWnd*>(tabs) : static_cast<CWnd*>(this);
    // Pages are added in tab order, because ShowPage uses the tab index as the index into m_pages.
    if (m_listPage->Create(pageParent, editable))
        m_pages.push_back(m_listPage.get());
    if (m_conditionsPage->Create(pageParent, editable))
        m_pages.push_back(m_conditionsPage.get());
    ShowPage(0);
    return TRUE;
}

void ProjectLoadingDialog::ShowPage(int index)
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return;
    // SetCurSel sends no TCN_SELCHANGE, so this does not call back into OnTabChanged.
    if (auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs))))
        tabs->SetCurSel(index);
    if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()) && m_current != index)
        m_pages[m_current]->ShowWindow(SW_HIDE);
    m_current = index;
    // OnSize lays out only the current page, so a page that was hidden during a resize gets its
    // new size here, before it is shown.
    LayOutPage();
    m_pages[m_current]->ShowWindow(SW_SHOW);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetFocus();
}

void ProjectLoadingDialog::LayOutPage()
{
    // WM_SIZE can arrive before the pages exist, when m_current is still -1.
    if (m_current < 0 || m_current >= static_cast<int>(m_pages.size()))
        return;
    auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs)));
    if (!tabs)
        return;
    // The pages are children of the tab control and fill its display area.
    CRect display;
    tabs->GetClientRect(&display);
    // With FALSE, AdjustRect shrinks the whole client area to the part below the tabs.
    tabs->AdjustRect(FALSE, &display);
    m_pages[m_current]->MoveWindow(&display, TRUE);
}

void ProjectLoadingDialog::OnTabChanged(NMHDR*, LRESULT* result)
{
    if (auto* tabs = dynamic_cast<CTabCtrl*>(GetDlgItem(static_cast<int>(kTabs))))
        ShowPage(tabs->GetCurSel());
    if (result)
        *result = 0;
}

void ProjectLoadingDialog::OnSize(UINT type, int cx, int cy)
{
    // The base class goes first, so that the page is fitted to the tab control's new size.
    CClientResizeDlg::OnSize(type, cx, cy);
    LayOutPage();
}

void ProjectLoadingDialog::OnOK()
{
    if (m_listPage->IsModified() || m_conditionsPage->IsModified())
    {
        // Only the list entries need handing over, as the conditions are edited directly in the
        // monitor's set. Save then writes the settings, and is skipped when neither page changed.
        m_listPage->StoreToMonitor();
        m_monitor->Save();
    }
    EndDialog(IDOK);
}

void ProjectLoadingDialog::OnCancel()
{
    // The list entries need no undoing here, because they reach the monitor only in OnOK.
    m_conditionsPage->Restore();
    EndDialog(IDCANCEL);
}

void ProjectLoadingDialog::OnDestroy()
{
    // No pages means that the dialog closed at once, so the remembered placement is left alone.
    if (!m_pages.empty())
        RememberWindowPlacement(this, kProjectLoadingPlacementEntry, kProjectLoadingPlacementSection);
    CClientResizeDlg::OnDestroy();
}
} // namespace quarnet
