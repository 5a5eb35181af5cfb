#pragma once
// CView: a child window that shows a document inside a frame. It draws through OnDraw for the screen, the
// printer and the print preview alike, routes commands to its document after itself, and runs the print
// protocol: OnPreparePrinting (DoPreparePrinting shows the print dialog), OnBeginPrinting, OnPrepareDC and
// OnPrint for each page, OnEndPrinting.

#include "afx/FrameWnd.h"

class CDocument;
class CPrintInfo;
class CPreviewView;

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    virtual BOOL IsSelected(const CObject* pDocItem) const;

    // Updates from the document: OnInitialUpdate calls OnUpdate(nullptr, 0, nullptr), whose default
    // repaints the view.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnDraw(CDC* pDC) = 0;
    // Prepares the context before drawing: for printing, pInfo holds the page; the base does nothing.
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);

    // Printing. The base OnPreparePrinting answers TRUE without a dialog; views that print override it and
    // return DoPreparePrinting's answer.
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    // Shows the print dialog (through the modal hook) unless printing directly or previewing, and makes the
    // printer context; FALSE when the user cancelled or no printer context could be made.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Draws one page; the base calls OnDraw.
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView);
    // Shows the print preview of pPrintView in the frame of this view; pPreviewViewClass is CPreviewView or a
    // class derived from it. FALSE when the preview could not be set up.
    BOOL DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                        CPrintPreviewState* pState);

    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);

    // Routing: this view's map, then the document (and its template).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Views are made with new and delete themselves when their window is gone.
    void PostNcDestroy() override;

    // The print commands: print through the dialog, print directly, preview.
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintPreview();

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
    friend class CPreviewView;
};
