#pragma once
// CPropertySheet and CPropertyPage: a tabbed dialog whose pages are dialog templates, modal through the
// modal hook. The sheet tells its pages what happens with the property-sheet notifications (PSN_), which
// the pages turn into their virtual functions.

#include "afx/CommonControls.h"
#include "afx/Dialog.h"

#include <vector>

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
// Sent to the sheet, which hands it to each page in turn until one answers non-zero.
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

#define PSBTN_OK 1
#define PSBTN_CANCEL 2
#define PSBTN_APPLYNOW 3

#define ID_APPLY_NOW 0x3021
#define AFX_IDC_TAB_CONTROL 0x3020

struct PSHNOTIFY
{
    NMHDR hdr;
    LPARAM lParam;
};

class CPropertySheet;

class CPropertyPage : public CDialog
{
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

    // Entering the page (data to the controls after the first time); FALSE keeps the previous page.
    virtual BOOL OnSetActive();
    // Leaving it: validates and takes the data; FALSE keeps the page.
    virtual BOOL OnKillActive();
    // OK or Apply: OnOK, then TRUE; FALSE keeps the sheet open on this page.
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    // A page ends nothing: the sheet does.
    void OnOK() override;
    void OnCancel() override;
    // Enables the sheet's Apply button while any page has changes.
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bModified; }
    // Asks the sheet's pages (this one included) in order; the first non-zero answer, else 0.
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    CString m_strCaption;
    UINT m_nIDCaption = 0;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CPropertySheet;
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bModified = FALSE;
    bool m_bFirstSetActive = true;
};

class CPropertySheet : public CWnd
{
public:
    explicit CPropertySheet(LPCTSTR pszCaption = nullptr, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    // Leaves the current page (which may refuse) and enters the one given.
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
    void SetTitle(LPCTSTR lpszText);
    CTabCtrl* GetTabControl() const;
    // OK, Cancel or Apply as if the button were pressed.
    BOOL PressButton(int nButton);
    void EndDialog(int nEndID);

    // The sheet with its pages, answered by the modal hook or the user: IDOK or IDCANCEL.
    virtual INT_PTR DoModal();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // While the sheet runs modally, Enter and Escape are its dialog keys (OK and Cancel).
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    friend class CPropertyPage;
    LRESULT NotifyPage(CPropertyPage* page, UINT code);
    bool CreatePage(CPropertyPage* page);
    bool Apply();
    void UpdateApplyButton();
    void Layout();

    std::vector<CPropertyPage*> m_pages;
    CString m_strCaption;
    CWnd* m_pParentWnd = nullptr;
    int m_nActive = -1;
    UINT m_nStartPage = 0;
    CTabCtrl m_tab;
    int m_nModalResult = -1;
    bool m_modalRunning = false;
    SIZE m_pageSize{0, 0};
};
