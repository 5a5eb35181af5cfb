/*
 * Runs a tabbed dialog whose pages are child dialogs of the sheet. DoModal builds the window,
 * tabs, buttons and pages, then loops until m_nModalResult leaves -1. Button clicks and tab
 * changes reach the sheet, which sends PSN_ codes to its pages through NotifyPage; each page turns
 * them into virtual calls and answers whether it agrees. A page is asked to leave before another
 * is entered, and its controls are read at that moment, so applying finds the data already taken.
 * The sheet holds plain pointers and never deletes a page, so page objects must outlive their stay
 * in it.
 */
#include "afx/PropertySheet.h"

#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/OutermostLoop.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"

#include <algorithm>

// ---- pages

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate), m_nIDCaption(nIDCaption)
{
    if (nIDCaption)
        AfxLoadString(nIDCaption, m_strCaption);
}

BOOL CPropertyPage::OnSetActive()
{
    // The first time the data went to the controls in OnInitDialog.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

// UpdateData(TRUE) copies the controls into the members and returns FALSE when validation fails,
// which keeps the user on this page.
BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

// Clearing the flag here is what lets Apply grey the button afterwards. An override of OnApply
// that does not get here leaves the page marked as changed.
void CPropertyPage::OnOK()
{
    m_bModified = FALSE;
}

void CPropertyPage::OnCancel() {}

// Without a sheet only the flag is set; DoModal brings the button into line with the flags when it
// builds the window.
void CPropertyPage::SetModified(BOOL bChanged)
{
    m_bModified = bChanged;
    if (m_pSheet)
        m_pSheet->UpdateApplyButton();
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam)
{
    if (!m_pSheet || !m_pSheet->m_hWnd)
        return 0;
    return m_pSheet->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam);
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // Only notifications from the sheet itself are page events; those from the page's own controls
    // go on to CDialog.
    if (!hdr || !m_pSheet || hdr->hwndFrom != m_pSheet->m_hWnd)
        return CDialog::OnNotify(wParam, lParam, pResult);
    switch (hdr->code)
    {
    case PSN_SETACTIVE:
        *pResult = OnSetActive() ? 0 : -1;
        return TRUE;
    case PSN_KILLACTIVE:
        *pResult = OnKillActive() ? FALSE : TRUE; // TRUE keeps the page
        return TRUE;
    // A refusal makes the sheet stop applying and show this page.
    case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        return TRUE;
    case PSN_RESET:
        OnReset();
        *pResult = 0;
        return TRUE;
    case PSN_QUERYCANCEL:
        *pResult = OnQueryCancel() ? FALSE : TRUE; // TRUE refuses to close
        return TRUE;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
}

// ---- the sheet

namespace
{
// Sizes in client pixels; Layout places the tabs, pages and buttons from them.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kTabHeight = 24;
} // namespace

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : ""), m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage)
{
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage)
{
    AfxLoadString(nIDCaption, m_strCaption);
}

// Null pages and pages already in the sheet are ignored. Before the window exists the page is only
// listed, and DoModal adds its tab later.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage || GetPageIndex(pPage) >= 0)
        return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
    if (m_hWnd)
    {
        CString caption = pPage->m_strCaption;
        // A page without a caption of its own takes the one from its dialog template.
        if (caption.IsEmpty())
            if (const auto* t = quarnet::afx::FindDialogTemplate(pPage->m_lpszTemplateName))
                caption = t->caption;
        m_tab.InsertItem(GetPageCount() - 1, caption);
    }
}

// Destroys the page's window and unlinks the page, but leaves the object to its owner. No
// PSN_KILLACTIVE is sent, so the page cannot refuse and its controls are not read.
void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
    const bool wasActive = nPage == m_nActive;
    if (page->m_hWnd)
        page->DestroyWindow();
    page->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + nPage);
    if (m_hWnd)
        m_tab.DeleteItem(nPage);
    // A page before the active one shifts it down: with page 2 active, removing page 0 makes it
    // page 1.
    if (m_nActive > nPage)
        --m_nActive;
    else if (wasActive)
    {
        // Reset first, so that SetActivePage neither takes the new page for the current one nor
        // asks it to leave. With the last of three pages removed, min(2, 1) enters page 1.
        m_nActive = -1;
        if (m_hWnd && !m_pages.empty())
            SetActivePage(std::min(nPage, GetPageCount() - 1));
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    // An unknown page gives index -1, which the overload ignores.
    RemovePage(GetPageIndex(pPage));
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(m_nActive);
}

// Null unless the tab window exists, that is, outside DoModal.
CTabCtrl* CPropertySheet::GetTabControl() const
{
    return m_tab.m_hWnd ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

void CPropertySheet::SetTitle(LPCTSTR lpszText)
{
    m_strCaption = lpszText ? lpszText : "";
    if (m_hWnd)
        SetWindowText(m_strCaption);
}

// Sends the code as a WM_NOTIFY that appears to come from the sheet, which is how the page
// recognises it. A page without a window yields 0, and 0 reads as consent for each code the sheet
// sends.
LRESULT CPropertySheet::NotifyPage(CPropertyPage* page, UINT code)
{
    if (!page || !page->m_hWnd)
        return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = m_hWnd;
    n.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    n.hdr.code = code;
    return page->SendMessage(WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

// Does nothing for a page that already has a window. Otherwise the layout is redone, since the new
// page may be larger than the rest.
bool CPropertySheet::CreatePage(CPropertyPage* page)
{
    if (page->m_hWnd)
        return true;
    if (!page->CreateChildFromTemplate(page->m_lpszTemplateName, this))
        return false;
    Layout();
    return true;
}

void CPropertySheet::Layout()
{
    // The pages' largest size sets the sheet's; every page fills the area under the tabs.
    SIZE largest{0, 0};
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
        {
            RECT r;
            p->GetWindowRect(&r);
            largest.cx = std::max<LONG>(largest.cx, r.right - r.left);
            largest.cy = std::max<LONG>(largest.cy, r.bottom - r.top);
        }
    // The width is at least that of three buttons and two gaps: 3 * 75 + 2 * 7 = 239. At the
    // minimum of 239 by 50 the page area runs from (7, 31) to (246, 81), the buttons start at x =
    // 7 and y = 88, and the client area is 253 by 118. As pages are stretched to the common size,
    // a later call can enlarge the sheet but not shrink it.
    m_pageSize = {std::max<LONG>(largest.cx, 3 * kButtonWidth + 2 * kMargin), std::max<LONG>(largest.cy, 50)};
    const RECT pageRect{kMargin, kMargin + kTabHeight, kMargin + m_pageSize.cx, kMargin + kTabHeight + m_pageSize.cy};
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->MoveWindow(&pageRect);
    m_tab.MoveWindow(kMargin, kMargin, m_pageSize.cx, kTabHeight + m_pageSize.cy);
    const int buttonsTop = pageRect.bottom + kMargin;
    const int ids[] = {IDOK, IDCANCEL, ID_APPLY_NOW};
    int x = pageRect.right - 3 * kButtonWidth - 2 * kMargin;
    for (int id : ids)
    {
        if (CWnd* b = GetDlgItem(id))
            b->MoveWindow(x, buttonsTop, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kMargin;
    }
    RECT client{0, 0, pageRect.right + kMargin, buttonsTop + kButtonHeight + kMargin};
    RECT window;
    GetWindowRect(&window);
    RECT now;
    GetClientRect(&now);
    // The frame is whatever the window has beyond its client area; adding it gives the outer size
    // that SetWindowPos expects.
    const int frameX = (window.right - window.left) - now.right, frameY = (window.bottom - window.top) - now.bottom;
    // The position must stay untouched, because DoModal compares it to decide whether to centre
    // the sheet.
    SetWindowPos(nullptr, 0, 0, client.right + frameX, client.bottom + frameY, SWP_NOMOVE | SWP_NOZORDER);
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    CPropertyPage* next = GetPage(nPage);
    if (!next)
        return FALSE;
    if (!m_hWnd)
    {
        // Without a window there is nothing to switch, so the index is kept for DoModal to start
        // on.
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    if (nPage == m_nActive)
        return TRUE;
    CPropertyPage* current = GetActivePage();
    if (current && NotifyPage(current, PSN_KILLACTIVE))
        return FALSE; // the page keeps the focus (its data did not validate)
    // The old page stays visible until the new one exists and has agreed, so a failure leaves the
    // sheet showing what it did.
    if (!CreatePage(next))
        return FALSE;
    if (NotifyPage(next, PSN_SETACTIVE) == -1)
        return FALSE;
    if (current)
        current->ShowWindow(SW_HIDE);
    m_nActive = nPage;
    next->ShowWindow(SW_SHOW);
    if (m_tab.GetCurSel() != nPage)
        m_tab.SetCurSel(nPage);
    return TRUE;
}

// The button is enabled while at least one page is marked as changed.
void CPropertySheet::UpdateApplyButton()
{
    const bool any = std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->m_bModified; });
    if (m_hWnd)
        if (CWnd* apply = GetDlgItem(ID_APPLY_NOW))
            apply->EnableWindow(any);
}

bool CPropertySheet::Apply()
{
    // The current page's controls have not been read yet, whereas the other pages gave up theirs
    // when they were left. Asking it first means nothing is applied if its data is invalid.
    if (CPropertyPage* current = GetActivePage(); current && NotifyPage(current, PSN_KILLACTIVE))
        return false;
    for (int i = 0; i < GetPageCount(); ++i)
    {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        // A page never created has no controls and so nothing to apply.
        if (!p->m_hWnd)
            continue;
        if (NotifyPage(p, PSN_APPLY) != PSNRET_NOERROR)
        {
            // Has no effect if the refusing page is already shown. Pages before it have been
            // applied by now and are not rolled back.
            SetActivePage(i);
            return false;
        }
    }
    UpdateApplyButton();
    return true;
}

// TRUE says only that the button is known, not that the sheet closes: a page may refuse OK or
// Cancel.
BOOL CPropertySheet::PressButton(int nButton)
{
    switch (nButton)
    {
    case PSBTN_OK:
        if (Apply())
            EndDialog(IDOK);
        return TRUE;
    case PSBTN_APPLYNOW:
        Apply();
        return TRUE;
    case PSBTN_CANCEL:
        // Only the active page is asked whether it agrees, but then every page with a window is
        // told to reset.
        if (CPropertyPage* current = GetActivePage(); current && NotifyPage(current, PSN_QUERYCANCEL))
            return TRUE; // the page asked to stay
        for (CPropertyPage* p : m_pages)
            NotifyPage(p, PSN_RESET);
        EndDialog(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

// Only records the result; DoModal's loop sees it, ends and destroys the windows.
void CPropertySheet::EndDialog(int nEndID)
{
    m_nModalResult = nEndID;
    // The buttons report their clicks while the loop waits for the toolkit's events: a message wakes it.
    if (m_modalRunning && m_hWnd)
        PostMessage(WM_NULL);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        switch (LOWORD(wParam))
        {
        case IDOK:
            return PressButton(PSBTN_OK);
        case IDCANCEL:
            return PressButton(PSBTN_CANCEL);
        case ID_APPLY_NOW:
            return PressButton(PSBTN_APPLYNOW);
        default:
            break;
        }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->hwndFrom == m_tab.m_hWnd)
    {
        if (hdr->code == TCN_SELCHANGING)
        {
            // This comes before the tab changes, and TRUE stops the change, so a page with invalid
            // data keeps its tab selected.
            CPropertyPage* current = GetActivePage();
            *pResult = current && NotifyPage(current, PSN_KILLACTIVE) ? TRUE : FALSE;
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE)
        {
            // The current page already agreed to leave.
            const int next = m_tab.GetCurSel();
            CPropertyPage* current = GetActivePage();
            if (CPropertyPage* page = GetPage(next); page && CreatePage(page))
            {
                NotifyPage(page, PSN_SETACTIVE);
                if (current)
                    current->ShowWindow(SW_HIDE);
                m_nActive = next;
                page->ShowWindow(SW_SHOW);
            }
            *pResult = 0;
            return TRUE;
        }
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == PSM_QUERYSIBLINGS)
    {
        // Pages without a window are passed over, and the first non-zero answer ends the round.
        for (CPropertyPage* p : m_pages)
            if (p->m_hWnd)
                if (const LRESULT answer = p->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam))
                    return answer;
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    // A key handled here is reported as consumed, so the loop does not dispatch it again.
    if (m_modalRunning && m_hWnd && quarnet::afx::TranslateDialogKey(m_hWnd, pMsg))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

// Returns -1 if the sheet has no pages or cannot be built or started, otherwise the result given
// to EndDialog, or IDCANCEL if the loop ended without one. The page objects stay listed
// afterwards, so the sheet can be run again.
INT_PTR CPropertySheet::DoModal()
{
    if (m_pages.empty())
        return -1;
    quarnet::afx::RegisterControlClasses();
    // -1 stands for "not answered yet" throughout the loop.
    m_nModalResult = -1;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    if (!CreateEx(WS_EX_DLGMODALFRAME, "#32770", m_strCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 200,
                  owner ? owner->m_hWnd : nullptr, nullptr))
        return -1;
    RECT before{};
    // Remembered to find out below whether a page moved the sheet while it was being set up.
    GetWindowRect(&before);
    if (!m_tab.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, AFX_IDC_TAB_CONTROL))
    {
        DestroyWindow();
        return -1;
    }
    const struct
    {
        int id;
        const char* text;
    } buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}};
    for (const auto& b : buttons)
    {
        auto* button = new CButton;
        button->Create(b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{0, 0, 10, 10}, this, b.id);
        // Parts the window from the object, so deleting the object leaves the button alive. Layout
        // and UpdateApplyButton find it again by its ID.
        button->Detach();
        delete button;
    }
    std::vector<CPropertyPage*> pages;
    // Pages listed before the window existed have no tabs. Emptying the list first lets AddPage
    // accept them again and insert the tabs in the same order.
    pages.swap(m_pages);
    for (CPropertyPage* p : pages)
        AddPage(p);
    UpdateApplyButton();
    // Every page is made first so that the sheet fits the largest; the start page is entered.
    bool made = true;
    for (CPropertyPage* p : m_pages)
        made = made && CreatePage(p);
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->ShowWindow(SW_HIDE);
    // A start index beyond the last page falls back to page 0.
    if (!made || !SetActivePage(m_nStartPage < m_pages.size() ? static_cast<int>(m_nStartPage) : 0))
    {
        DestroyWindow();
        return -1;
    }
    // Sized to its pages, the sheet comes up centred over its owner as a modal dialog does, unless a page's
    // start placed it; where it was made it would stand in the screen's corner.
    RECT after{};
    GetWindowRect(&after);
    if (after.left == before.left && after.top == before.top && !(GetStyle() & WS_VISIBLE))
        CenterWindow(owner);
    // An owner that was already disabled is not noted, so the end of the sheet does not enable a
    // window somebody else had disabled.
    CWnd* disabled = owner && owner->IsWindowEnabled() ? owner : nullptr;
    if (disabled)
        disabled->EnableWindow(FALSE);
    ShowWindow(SW_SHOW);
    m_modalRunning = true;
    // Work meant for the outermost loop (closing the main window) waits until this has returned.
    quarnet::afx::ModalLoopScope modalLoop;
    // When the program ends at the desktop's request, Cancel is pressed; a sheet that refuses even
    // that goes all the same, nobody can answer it any more.
    const auto cancelIfSessionEnds = [this]
    {
        if (!quarnet::afx::IsSessionEnding() || m_nModalResult != -1 || !m_hWnd)
            return;
        PressButton(PSBTN_CANCEL);
        // The result is still -1 only if the active page refused; this way out skips PSN_RESET.
        if (m_nModalResult == -1 && m_hWnd)
            EndDialog(IDCANCEL);
    };
    while (m_nModalResult == -1 && m_hWnd)
    {
        quarnet::afx::ModalRequest req;
        req.kind = quarnet::afx::ModalKind::Dialog;
        req.window = this;
        req.text = m_strCaption;
        quarnet::afx::ModalAnswer ans;
        // The default when no answer is given: a headless run without a hook cancels the sheet.
        ans.result = IDCANCEL;
        if (quarnet::afx::AskModalHook(req, ans) || quarnet::afx::IsHeadless())
        {
            if (ans.act)
                ans.act(*this);
            quarnet::afx::PumpModalStep(m_nModalResult);
            // The action or the pump may already have closed the sheet; pressing a button as well
            // would notify the pages twice.
            if (m_nModalResult != -1)
                break;
            // Ending meanwhile turns whatever was meant into Cancel.
            if (quarnet::afx::IsSessionEnding())
                ans.result = IDCANCEL;
            // OK and Cancel take the buttons' path, so pages validate and may refuse; the result
            // then stays -1 and the loop asks again. Another result ends the sheet without asking
            // the pages.
            if (ans.result == IDOK)
                PressButton(PSBTN_OK);
            else if (ans.result == IDCANCEL)
                PressButton(PSBTN_CANCEL);
            else
                EndDialog(static_cast<int>(ans.result));
            cancelIfSessionEnds();
            continue;
        }
        MSG msg;
        while (m_nModalResult == -1 && m_hWnd && GetMessage(&msg, nullptr, 0, 0))
        {
            CWinThread* thread = AfxGetThread();
            if (!(thread && thread->PreTranslateMessage(&msg)))
            {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            cancelIfSessionEnds();
        }
        if (msg.message == WM_QUIT)
        {
            // The inner loop has consumed WM_QUIT, so it is posted again for the loop outside to
            // end as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
    }
    m_modalRunning = false;
    // This comes before the sheet is destroyed: Windows does not activate a disabled owner and
    // would bring some other window to the front.
    if (disabled && disabled->m_hWnd)
        disabled->EnableWindow(TRUE);
    // Only the windows go; the page objects keep the data they took from their controls.
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->DestroyWindow();
    m_nActive = -1;
    if (m_tab.m_hWnd)
        m_tab.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult == -1 ? IDCANCEL : m_nModalResult;
}
