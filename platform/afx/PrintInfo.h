#pragma once
// CPrintInfo: the state of one print or preview job as the view's print protocol sees it: the page range,
// the page being printed, whether printing goes on, the drawing rectangle of the page.

#include "win/Geometry.h"
#include "win/String.h"

class CPrintDialog;

class CPrintInfo
{
public:
    CPrintInfo();  // a print dialog with the framework's flags (PD_RETURNDC ...), pages 1 to 0xFFFF
    ~CPrintInfo(); // deletes the dialog and the printer context it made
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage);
    void SetMaxPage(UINT nMaxPage);
    UINT GetMinPage() const;
    UINT GetMaxPage() const;
    UINT GetOffsetPage() const { return m_nOffsetPage; }
    UINT GetFromPage() const;
    UINT GetToPage() const;

    CPrintDialog* m_pPD;
    BOOL m_bDocObject = FALSE;
    DWORD m_dwFlags = 0;
    UINT m_nOffsetPage = 0;
    UINT m_nJobNumber = 0;
    BOOL m_bDirect = FALSE;  // printing without the print dialog
    BOOL m_bPreview = FALSE; // the print preview draws
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1; // pages the preview shows side by side: 1 or 2
    CString m_strPageDesc = "Page %u\nPages %u-%u\n";
    void* m_lpUserData = nullptr;
    CRect m_rectDraw;
};
