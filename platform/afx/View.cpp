/*
 * Connects a child window to a document and its frame, and reuses the view's one drawing routine
 * for screen, printer and preview. Creation attaches the view to the document carried in the
 * create context; destruction takes it out of the frame, and the object deletes itself after its
 * window. A print job prepares the printer first, then begins, prepares and draws page by page,
 * and ends, with one print info carrying the page range, the current page and the continue flag
 * through these calls. A preview borrows the main frame instead: it shares a state object with the
 * frame and must be undone through the end-preview routine, which restores the earlier view and
 * deletes that state.
 */
#include "afx/View.h"

#include "afx/Cursor.h"
#include "afx/Document.h"
#include "afx/FrameWnd.h"
#include "afx/MessageBox.h"
#include "afx/OutermostLoop.h"
#include "afx/PaintDC.h"
#include "afx/PreviewView.h"
#include "afx/PrintDialog.h"
#include "afx/PrintInfo.h"
#include "afx/WinApp.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    // A document keeps a list of its views, so a view leaves it here; otherwise the document would
    // go on updating a deleted object.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    // Set only when the caller named no class, so a derived view can pick its own class before
    // calling this base.
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView";
    // A view with a client edge needs no border of its own.
    if (cs.style & WS_BORDER)
    {
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~WS_BORDER;
    }
    return CWnd::PreCreateWindow(cs);
}

// The create parameter is read as a CCreateContext, so whoever creates a view window must pass one
// or null. A view made without a context, or with one that has no current document, works without
// a document. Returning -1 makes the window creation fail.
int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    auto* context = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must forget this view before the window goes, or its active view pointer would
    // outlive the object that PostNcDestroy deletes.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    // This is the last step of the window's life: no member may be touched after it, and a view
    // must never live on the stack or be deleted again by its owner.
    delete this;
}

void CView::OnPaint()
{
    // The paint context must be constructed even if nothing is drawn, since it validates the
    // update region; otherwise the paint message would come again and again. OnPrepareDC gets no
    // print info here, which is how an override can tell the screen from a print job.
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnSetFocus(CWnd*)
{
    // Focus on a view makes it the active view of its frame.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
        frame->SetActiveView(this);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

BOOL CView::IsSelected(const CObject*) const
{
    // The base knows nothing of selections, so a view that has them overrides this.
    return FALSE;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* pSender, LPARAM, CObject*)
{
    // The sender is left out because it is taken to have shown its own change already. With a null
    // sender, as OnInitialUpdate passes, no view is left out. Before the window exists there is
    // nothing to invalidate.
    if (pSender != this && m_hWnd)
        Invalidate(TRUE);
}

// With a null print info, as in OnPaint, nothing happens. When printing, 0xFFFF as the last page
// means that the length is unknown: page 1 then sets the continue flag to TRUE and page 2 sets it
// to FALSE, so OnFilePrint stops before starting a second sheet. A view that finds its end while
// printing overrides this and sets the flag itself.
void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // Without a known last page, one page is printed.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (bActivate && pActivateView == this && m_hWnd)
    {
        // Focus is taken only if it is neither on the view nor on one of its children, so that
        // activating the view does not pull the caret out of a control inside it. A hidden frame
        // is not given the focus either.
        if (CFrameWnd* frame = GetParentFrame(); frame && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
            if (frame->IsWindowVisible())
                SetFocus();
    }
}

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The order matters: a command handled by the view never reaches the document, so the view can
    // override what the document does with the same command.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------------------------------------------------------
// Printing

BOOL CView::OnPreparePrinting(CPrintInfo*)
{
    return TRUE;
}

// Called from an override of OnPreparePrinting once the page range is set. On success the dialog
// object holds a printer context, which the print info owns and OnFilePrint borrows. FALSE covers
// a missing print info or dialog object, a cancelled dialog and a printer context that could not
// be made.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !pInfo->m_pPD)
        return FALSE;
    CWinApp* app = AfxGetApp();
    CPrintDialog* pd = pInfo->m_pPD;
    if (pInfo->m_bPreview || pInfo->m_bDirect)
    {
        // No dialog: the application's printer (or the default one).
        if (!pd->m_pd.hDC)
        {
            // The application's printer choice is copied in before the context is made, since
            // CreatePrinterDC works from these fields.
            if (app)
                app->GetPrinterDeviceDefaults(&pd->m_pd);
            if (!pd->CreatePrinterDC())
                return FALSE;
        }
        pd->m_pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
        pd->m_pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
    }
    else
    {
        // The page range goes into the dialog before it opens, so the user starts from the whole
        // document.
        pd->m_pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
        pd->m_pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
        const INT_PTR answer = app ? app->DoPrintDialog(pd) : pd->DoModal();
        if (answer != IDOK)
            return FALSE;
        // A dialog may be accepted without having made a context, so one is made here from the
        // chosen printer.
        if (!pd->m_pd.hDC && !pd->CreatePrinterDC())
            return FALSE;
    }
    // An application-wide number of preview pages overrides the one in the print info; zero leaves
    // that as it is.
    if (app && app->m_nNumPreviewPages)
        pInfo->m_nNumPreviewPages = app->m_nNumPreviewPages;
    return pd->m_pd.hDC != nullptr;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CView::OnFilePrint()
{
    CPrintInfo printInfo;
    // The same handler serves both print commands. The low word of the current message's wParam is
    // the command id, so this must be read before anything else pumps messages.
    if (const UINT nID = LOWORD(GetCurrentMessage()->wParam); nID == ID_FILE_PRINT_DIRECT)
        printInfo.m_bDirect = TRUE;
    if (!OnPreparePrinting(&printInfo))
        return;
    if (!printInfo.m_pPD->m_pd.hDC)
        return; // the view did not ask for a printer (DoPreparePrinting)

    CDC dcPrint;
    // The context is only borrowed: each way out from here on has to call Detach, or both dcPrint
    // and the print info would delete the same handle.
    dcPrint.Attach(printInfo.m_pPD->m_pd.hDC);
    dcPrint.m_bPrinting = TRUE;
    OnBeginPrinting(&dcPrint, &printInfo);

    CString title;
    if (m_pDocument)
        title = m_pDocument->GetTitle();
    else if (CFrameWnd* frame = GetParentFrame())
        frame->GetWindowText(title);
    DOCINFO docInfo;
    // The document info keeps a pointer into the title, so the title must stay alive and unchanged
    // until StartDoc has returned.
    docInfo.lpszDocName = title;
    if (dcPrint.StartDoc(&docInfo) <= 0)
    {
        // OnBeginPrinting has run already, so OnEndPrinting must run too to release what the view
        // made there.
        OnEndPrinting(&dcPrint, &printInfo);
        dcPrint.Detach();
        AfxMessageBox("Failed to start printing.", MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    UINT nStartPage = printInfo.GetFromPage();
    UINT nEndPage = printInfo.GetToPage();
    // The range asked for is cut to the pages that exist, then put in order. With pages 1 to 10, a
    // request from 8 to 20 prints 8 to 10, and one from 5 to 2 prints 2 to 5.
    if (nStartPage < printInfo.GetMinPage())
        nStartPage = printInfo.GetMinPage();
    if (nEndPage > printInfo.GetMaxPage())
        nEndPage = printInfo.GetMaxPage();
    if (nStartPage > nEndPage)
        std::swap(nStartPage, nEndPage);
    bool error = false;
    // A long job keeps the program answering: after each page what waits for the thread is handled
    // (the user's clicks and keys wait for the end of the job), and the status line shows the page.
    CWnd* frame = AfxGetMainWnd();
    // The window handle is kept instead of the frame pointer, because messages handled between
    // pages may destroy the frame; a handle can be tested before each use.
    const HWND status = frame ? frame->GetSafeHwnd() : nullptr;
    const auto showStatus = [status](WPARAM id, const CString& text)
    {
        if (status && ::IsWindow(status))
            ::SendMessage(status, WM_SETMESSAGESTRING, id,
                          text.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(text.GetString()));
    };
    {
        CWaitCursor wait;
        // Copied to a local because the view may be deleted while messages are handled below, and
        // m_hWnd could not be read then.
        const HWND self = m_hWnd;
        for (printInfo.m_nCurPage = nStartPage; printInfo.m_nCurPage <= nEndPage; ++printInfo.m_nCurPage)
        {
            CString page;
            page.Format("Printing page %u of %u...", printInfo.m_nCurPage, nEndPage);
            showStatus(0, page);
            // This first call lets the view end the job before a sheet is started, so no blank
            // page comes out. It also sets the mapping that DPtoLP needs below.
            OnPrepareDC(&dcPrint, &printInfo);
            if (!printInfo.m_bContinuePrinting)
                break;
            // The drawing area is the printable size in device units, turned into the logical
            // units of the view's mapping. It is set anew for each page, so a view may shrink it
            // in OnPrint for headers and footers.
            printInfo.m_rectDraw.SetRect(0, 0, dcPrint.GetDeviceCaps(HORZRES), dcPrint.GetDeviceCaps(VERTRES));
            dcPrint.DPtoLP(&printInfo.m_rectDraw);
            if (dcPrint.StartPage() <= 0)
            {
                error = true;
                break;
            }
            // The context is prepared again inside the page, so the view's mapping holds for the
            // drawing whatever starting the page did to it.
            OnPrepareDC(&dcPrint, &printInfo);
            OnPrint(&dcPrint, &printInfo);
            if (dcPrint.EndPage() <= 0)
            {
                error = true;
                break;
            }
            // OnPrint may end the job after this page.
            if (!printInfo.m_bContinuePrinting || printInfo.m_nCurPage == 0xFFFF)
                break;
            quarnet::afx::PumpAllButInput();
            if (!::IsWindow(self) || quarnet::afx::IsSessionEnding())
            {
                // The view went meanwhile (or the program ends): the job ends without its file, and
                // nothing of the view is touched any more.
                dcPrint.AbortDoc();
                // The handle must be let go here as well. OnEndPrinting is left out on this path,
                // since it would be a call on a view that may be deleted.
                dcPrint.Detach();
                showStatus(AFX_IDS_IDLEMESSAGE, CString());
                return;
            }
        }
    }
    showStatus(AFX_IDS_IDLEMESSAGE, CString());
    if (error)
        dcPrint.AbortDoc();
    else if (dcPrint.EndDoc() <= 0)
        error = true;
    // Reached after success and failure alike, while the printer context is still attached, so the
    // view can release fonts or other objects it made for the job.
    OnEndPrinting(&dcPrint, &printInfo);
    dcPrint.Detach(); // the print info deletes the printer context
    if (error)
        AfxMessageBox("Printing failed.", MB_ICONEXCLAMATION | MB_OK);
}

void CView::OnFilePrintPreview()
{
    // The state belongs to this function until DoPrintPreview succeeds; from then on the preview
    // holds it and OnEndPrintPreview deletes it. A caller that passes its own state has to follow
    // the same rule and delete it on FALSE.
    auto* state = new CPrintPreviewState;
    if (!DoPrintPreview(0, this, RUNTIME_CLASS(CPreviewView), state))
    {
        delete state;
        AfxMessageBox("Failed to show the print preview.", MB_ICONEXCLAMATION | MB_OK);
    }
}

namespace
{
// The frame's close request while the preview is shown closes the preview only.
void PreviewCloseProc(CFrameWnd* frame)
{
    // Does nothing when the active view is not a preview.
    if (auto* preview = dynamic_cast<CPreviewView*>(frame->GetActiveView()))
        preview->OnPreviewClose();
}
} // namespace

BOOL CView::DoPrintPreview(UINT, CView* pPrintView, CRuntimeClass* pPreviewViewClass, CPrintPreviewState* pState)
{
    if (!pPrintView || !pPreviewViewClass || !pState)
        return FALSE;
    // The preview takes the place of the main frame's client, as the framework does.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame)
        frame = GetTopLevelFrame();
    // A frame holds one preview at a time, because its close procedure and preview state are
    // single fields.
    if (!frame || frame->IsInPrintPreview())
        return FALSE;
    CObject* made = pPreviewViewClass->CreateObject();
    auto* preview = dynamic_cast<CPreviewView*>(made);
    if (!preview)
    {
        // The class made an object that is not a preview view, or none at all; deleting null does
        // nothing.
        delete made;
        return FALSE;
    }
    // Read before the frame changes mode, so that OnEndPrintPreview can bring this view back.
    CView* origView = frame->GetActiveView();
    frame->OnSetPreviewMode(TRUE, pState);
    preview->m_pPreviewState = pState;
    preview->m_pOrigView = origView;
    RECT none{0, 0, 0, 0};
    CCreateContext context;
    context.m_pCurrentFrame = frame;
    // The window is created hidden and shown only once the print view has been accepted, so a
    // failed set-up does not flash on the screen.
    if (!preview->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW & ~WS_VISIBLE, none, frame, AFX_IDW_PANE_FIRST,
                         &context))
    {
        frame->OnSetPreviewMode(FALSE, pState);
        return FALSE; // the preview deleted itself with its window
    }
    if (!preview->SetPrintView(pPrintView))
    {
        preview->m_pPrintView = nullptr;
        // Destroying the window also deletes the preview object, so it is not used after this
        // line. The frame then leaves preview mode, and the state stays with the caller.
        preview->DestroyWindow();
        frame->OnSetPreviewMode(FALSE, pState);
        return FALSE;
    }
    // The frame gets its close procedure and state only after every step that can fail, so the
    // failure paths above need not clear them.
    frame->m_lpfnCloseProc = PreviewCloseProc;
    frame->m_pPreviewState = pState;
    frame->SetActiveView(preview);
    preview->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    preview->Invalidate(TRUE);
    return TRUE;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView* pView)
{
    if (!pView)
        return;
    // Balances the begin of printing for the preview, and comes first, while the preview and its
    // print view are still linked.
    if (pView->m_pPrintView)
        pView->m_pPrintView->OnEndPrinting(pDC, pInfo);
    // The frame, the state and the original view are copied out of the preview because
    // DestroyWindow below deletes it.
    CFrameWnd* frame = pView->GetParentFrame();
    CPrintPreviewState* state = pView->m_pPreviewState;
    if (frame)
    {
        // The close procedure goes first, so a close request from now on reaches the frame itself
        // and not a preview that is ending.
        frame->m_lpfnCloseProc = nullptr;
        frame->m_pPreviewState = nullptr;
        frame->SetActiveView(nullptr, FALSE);
    }
    pView->m_pPrintView = nullptr;
    CView* orig = pView->m_pOrigView;
    pView->DestroyWindow();
    if (frame)
    {
        frame->OnSetPreviewMode(FALSE, state);
        if (orig && ::IsWindow(orig->m_hWnd))
            frame->SetActiveView(orig);
        frame->RecalcLayout();
    }
    // Deleted last, since OnSetPreviewMode still works with the state when the frame leaves
    // preview mode.
    delete state;
}
