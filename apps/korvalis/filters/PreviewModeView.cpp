/*
 * Puts a view in the main pane of the main frame through the frame's print-preview mechanism, and
 * takes it out again. CreatePreviewModeView switches the frame to preview mode, creates the window
 * and hooks the frame's close procedure; ClosePreview undoes this in reverse and ends with the
 * view deleted. The frame points at a preview state stored inside the view, so that link has to be
 * cut before the view goes. The scale and bar helpers find the frame from the view, and
 * AddPreviewBars and RemovePreviewBars work as a pair through the PreviewBars value that the
 * caller keeps in between.
 */
#include "korvalis/filters/PreviewModeView.h"

#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/DialogTemperatureScale.h"
#include "kalo/core/PalScaleFrontEnd.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "xtp/CommandBars.h"
#include "xtp_addons/CommandBarUtils.h"
#include "xtp_addons/Translator.h"

namespace quarnet
{
IMPLEMENT_DYNAMIC(CSDIPreviewView, CScrollView)

BEGIN_MESSAGE_MAP(CSDIPreviewView, CScrollView)
ON_COMMAND(CSDIPreviewView::kCloseCommand, OnClosePreview)
END_MESSAGE_MAP()

namespace
{
CMainFrame* FrameOf(CWnd* view)
{
    if (!view)
        return nullptr;
    // A view without a window has no parent frame yet, so the application's main window is tried
    // next. The result is still null when neither is a CMainFrame, and callers have to check for
    // that.
    if (auto* frame = dynamic_cast<CMainFrame*>(view->GetParentFrame()))
        return frame;
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

DialogTemperatureScale* ScalePaneOf(CMainFrame* frame)
{
    if (!frame)
        return nullptr;
    return dynamic_cast<DialogTemperatureScale*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneScale));
}

// The frame's close request while a preview-mode view is on goes to the view in the main pane.
void ClosePreviewModeView(CFrameWnd* frame)
{
    if (!frame)
        return;
    // The cast lets the request through only when the pane holds a preview-mode view; any other
    // window there is left alone.
    if (auto* view = dynamic_cast<CSDIPreviewView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST)))
        view->ClosePreview();
}
} // namespace

CSDIPreviewView::CSDIPreviewView() = default;
CSDIPreviewView::~CSDIPreviewView() = default;

void CSDIPreviewView::PostNcDestroy()
{
    if (m_installing)
        return;
    CScrollView::PostNcDestroy();
}

void CSDIPreviewView::OnClosePreview()
{
    ClosePreview();
}

void CSDIPreviewView::ClosePreview()
{
    CMainFrame* frame = FrameOf(this);
    // The pane must let go of the view's front end while the view still exists.
    if (DialogTemperatureScale* pane = ScalePaneOf(frame))
        pane->SetPalScaleFrontEnd(nullptr);
    if (frame)
    {
        // Both members lead back to this view, the state by address, so they are cleared before
        // the view is destroyed.
        frame->m_lpfnCloseProc = nullptr;
        frame->m_pPreviewState = nullptr;
        if (frame->GetActiveView() == this)
            frame->SetActiveView(nullptr, FALSE);
    }
    // The state lives in the view: the frame is put back before the window (and the view) goes.
    CPrintPreviewState state = m_previewState;
    // Gives up the main pane's window id, so that the frame can return it to the pane it set aside
    // when preview mode began.
    SetDlgCtrlID(0);
    if (frame)
        frame->OnSetPreviewMode(FALSE, &state);
    // Destroying the window deletes this object, so from here on only the local frame pointer may
    // be used.
    DestroyWindow();
    if (frame)
        frame->RecalcLayout();
}

bool CreatePreviewModeView(CSDIPreviewView* view, CMainFrame* frame, CDocument* document)
{
    // These checks come before anything is changed. A frame already in preview mode or a view that
    // already has a window is refused, as a second installation would overwrite the state needed
    // to go back.
    if (!view || !frame || !frame->GetSafeHwnd() || frame->IsInPrintPreview() || view->GetSafeHwnd())
        return false;
    CPrintPreviewState& state = view->m_previewState;
    state = CPrintPreviewState{};
    state.nIDMainPane = AFX_IDW_PANE_FIRST;
    state.hMenu = nullptr;
    state.dwStates = 2;
    state.hWndFocus = nullptr;
    state.hAccelTable = nullptr;
    // The frame has to move its own main pane aside first, because the new view is created under
    // that same id.
    frame->OnSetPreviewMode(TRUE, &state);

    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_pCurrentFrame = frame;
    // A failed Create can still destroy a half-made window and so reach PostNcDestroy. The flag
    // must cover just this call: left set, it would keep a later normal close from deleting the
    // view.
    view->m_installing = true;
    const BOOL created =
        view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST, &context);
    view->m_installing = false;
    if (!created || !view->GetSafeHwnd())
    {
        CPrintPreviewState saved = state;
        frame->OnSetPreviewMode(FALSE, &saved);
        return false;
    }
    // Hooked up only after the window exists, so the failure path above has nothing of this to
    // undo.
    frame->m_lpfnCloseProc = ClosePreviewModeView;
    frame->m_pPreviewState = &state;
    frame->SetActiveView(view);
    ShowPreviewScale(view, view->GetPalScaleFrontEnd());
    view->OnInitialUpdate();
    frame->RecalcLayout();
    frame->UpdateWindow();
    return true;
}

void ShowPreviewScale(CSDIPreviewView* view, PalScaleFrontEnd* frontEnd)
{
    if (DialogTemperatureScale* pane = ScalePaneOf(FrameOf(view)))
        pane->SetPalScaleFrontEnd(frontEnd);
}

PalScaleFrontEnd* GetPreviewScale(CSDIPreviewView* view)
{
    DialogTemperatureScale* pane = ScalePaneOf(FrameOf(view));
    return pane ? pane->GetPalScaleFrontEnd() : nullptr;
}

PreviewBars AddPreviewBars(CSDIPreviewView* view, UINT menuId, const char* toolBarKey, const char* toolBarDefault,
                           UINT toolBarId)
{
    PreviewBars bars;
    CMainFrame* frame = FrameOf(view);
    CXTPCommandBars* commandBars = frame ? frame->GetCommandBars() : nullptr;
    if (!commandBars)
        return bars;
    // The frame's own bars make way for the view's while it is on.
    for (int i = 0; i < commandBars->GetCount(); ++i)
        if (CXTPToolBar* bar = commandBars->GetAt(i); bar && bar->IsVisible())
        {
            bar->SetVisible(FALSE);
            bars.hidden.push_back(bar);
        }
    CMenu menu;
    if (menu.LoadMenu(menuId))
    {
        CXTPToolBar* menuBar = commandBars->Add(TranslateText("QV000159", "Menu Bar"), xtpBarTop);
        if (menuBar)
        {
            menuBar->LoadMenu(&menu);
            menuBar->ShowGripper(FALSE);
            SetIconSize(menuBar, 16, 1);
            CTranslator::instance().TranslateControls(menuBar->GetControls());
            bars.menuBar = menuBar;
        }
    }
    CXTPToolBar* toolBar = commandBars->Add(TranslateText(toolBarKey, toolBarDefault), xtpBarTop);
    if (toolBar)
    {
        // A tool bar whose resource cannot be loaded is taken out again, and bars.toolBar stays
        // null.
        if (!toolBar->LoadToolBar(toolBarId))
        {
            commandBars->Remove(toolBar);
            toolBar = nullptr;
        }
    }
    if (toolBar)
    {
        SetIconSize(toolBar, 16, 1);
        if (CXTPControl* close = toolBar->GetControls()->FindControl(xtpControlError,
                                                                      static_cast<int>(CSDIPreviewView::kCloseCommand),
                                                                      FALSE, FALSE))
        {
            close->SetStyle(xtpButtonIconAndCaption);
            close->SetCaption(TranslateText("D0003", "Close"));
        }
        CTranslator::instance().TranslateControls(toolBar->GetControls());
        bars.toolBar = toolBar;
    }
    frame->RecalcLayout();
    return bars;
}

void RemovePreviewBars(CSDIPreviewView* view, PreviewBars& bars)
{
    CMainFrame* frame = FrameOf(view);
    CXTPCommandBars* commandBars = frame ? frame->GetCommandBars() : nullptr;
    if (commandBars)
    {
        if (bars.toolBar)
            commandBars->Remove(bars.toolBar);
        // The cast holds because AddPreviewBars got this bar from Add as a CXTPToolBar.
        if (bars.menuBar)
            commandBars->Remove(static_cast<CXTPToolBar*>(bars.menuBar));
        // Each remembered pointer is looked up among the current bars before it is used, so a bar
        // that was removed in the meantime is skipped instead of dereferenced.
        for (CXTPToolBar* bar : bars.hidden)
            for (int i = 0; i < commandBars->GetCount(); ++i)
                if (commandBars->GetAt(i) == bar)
                    bar->SetVisible(TRUE);
    }
    // Emptied so that a second call finds nothing to remove or show.
    bars = PreviewBars{};
    if (frame)
        frame->RecalcLayout();
}
} // namespace quarnet
