#pragma once
// CPreviewView: the print preview, a view that takes the frame's place while it is shown and draws the
// pages of the view being previewed (one or two side by side) through that view's OnPrint, each page drawn
// at the resolution of its picture on the screen, with a bar of buttons (print, next and previous page,
// one or two pages, zoom, close) above. Closing hands everything back to the frame.

#include "afx/View.h"

#include <memory>

class CPrintInfo;

class CPreviewView : public CView
{
    DECLARE_DYNCREATE(CPreviewView)
public:
    CPreviewView();
    ~CPreviewView() override;

    // Starts the preview of pPrintView: OnPreparePrinting, the printer's metrics, OnBeginPrinting. FALSE
    // when the view declined or there is no printer.
    virtual BOOL SetPrintView(CView* pPrintView);
    void OnDraw(CDC* pDC) override;
    // What the preview shows: the first page shown, how many pages are shown, the zoom state (0 fits the
    // pages to the window).
    UINT GetCurrentPage() const { return m_nCurrentPage; }
    UINT GetPagesShown() const { return m_nPages; }
    void SetCurrentPage(UINT nPage, BOOL bClearRatios = TRUE);
    // Renders page nPage as the preview shows it, into a picture cx pixels wide (height from the paper).
    BOOL RenderPage(UINT nPage, int cx, CBitmap& bitmap);

    CView* m_pOrigView = nullptr;  // the frame's active view before the preview
    CView* m_pPrintView = nullptr; // the view whose pages are shown
    CPrintInfo* m_pPreviewInfo = nullptr;
    CPrintPreviewState* m_pPreviewState = nullptr;

    afx_msg void OnPreviewClose();
    afx_msg void OnPreviewPrint();
    afx_msg void OnNextPage();
    afx_msg void OnPrevPage();
    afx_msg void OnNumPageChange();
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnUpdateNextPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdatePrevPage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNumPageChange(CCmdUI* pCmdUI);
    afx_msg void OnUpdateZoomIn(CCmdUI* pCmdUI);
    afx_msg void OnUpdateZoomOut(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();

    UINT m_nCurrentPage = 1;
    UINT m_nPages = 1;
    int m_nZoomState = 0;           // 0 fit, 1 and 2 larger
    HDC m_hPrinterAttrib = nullptr; // the printer's context: its metrics shape the pages
    CWnd* m_pToolBar = nullptr;
    friend class CView;
};
