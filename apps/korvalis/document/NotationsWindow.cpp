/*
 * Shows the current image's notations over the inherited set and returns the edits to the
 * document. Application messages drive it: a presented frame requests a refresh, a frame being
 * left or an idle moment commits, and a new image set detaches the document. Reload copies both
 * sets into the editor and remembers which thermogram and frame they came from, and CommitEdits
 * writes back only if the document still shows these. While a document is loaded, the pane also
 * listens to the briefcase, so that a changed set is taken up.
 */
#include "korvalis/document/NotationsWindow.h"

#include "afx/WinApp.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MainFrame.h"
#include "ovlogic/LegacyNotations.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(NotationsWindow, CLegacyNotationsEditor)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_WM_GETMINMAXINFO()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

NotationsWindow::NotationsWindow() : AppMessageSubscriber(1) {}

NotationsWindow::~NotationsWindow()
{
    // The briefcase keeps a plain pointer to this window, so the registration must not outlive it.
    Listen(false);
}

BOOL CreateNotationsWindow(NotationsWindow* window, CWnd* parent)
{
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    const RECT rect{0, 0, dpi.ToScreenDPI(100), dpi.ToScreenDPIY(200)};
    // WS_VISIBLE is not among the styles asked for. As long as the pane is hidden, the refresh
    // requested in OnCreate waits for OnShowWindow.
    if (!window->Create(WS_CHILD, rect, parent, 24))
        return FALSE;
    window->ModifyStyleEx(0, WS_EX_STATICEDGE);
    return TRUE;
}

// Null when the main window is missing or is not a CMainFrame, so callers have to check.
NotationsBriefcase* NotationsWindow::GetBriefcase() const
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return main ? main->GetNotationsBriefcase() : nullptr;
}

// Removal goes through the remembered briefcase, not through GetBriefcase, which may give null or
// another one by then. Taking the old registration off first keeps the pane registered with one
// briefcase at most.
void NotationsWindow::Listen(bool on)
{
    if (m_listening)
        m_listening->RemoveSink(this);
    m_listening = nullptr;
    if (on)
        if (NotationsBriefcase* briefcase = GetBriefcase())
        {
            briefcase->AddSink(this);
            m_listening = briefcase;
        }
}

int NotationsWindow::OnCreate(LPCREATESTRUCT create)
{
    if (CLegacyNotationsEditor::OnCreate(create) == -1)
        return -1;
    SetWindowText(TranslateText("OV0227", "Notations"));
    SetPreviewMode(true);
    m_document = ThermoDoc::GetLastCreated();
    RequestRefresh();
    return 0;
}

void NotationsWindow::OnDestroy()
{
    Listen(false);
    CLegacyNotationsEditor::OnDestroy();
}

void NotationsWindow::RequestRefresh()
{
    m_refreshPending = true;
    // The pane's own visibility (its dock hides and shows it), not its ancestors': a pane that
    // waits is told when it is shown.
    if (m_hWnd && (GetStyle() & WS_VISIBLE))
        Reload();
}

void NotationsWindow::OnShowWindow(BOOL show, UINT status)
{
    CLegacyNotationsEditor::OnShowWindow(show, status);
    if (show && m_refreshPending)
        Reload();
}

void NotationsWindow::Reload()
{
    m_refreshPending = false;
    // With no document and nothing loaded the rows are already empty.
    if (!m_document && !m_loadedThermo)
        return;
    NotationsBriefcase* briefcase = GetBriefcase();
    if (!briefcase)
        m_document = nullptr;
    else
        Listen(false);
    if (m_document)
    {
        m_loadedThermo = m_document->GetThermo();
        m_loadedFrame = m_document->GetCurrentFrameIndex();
        // A copy, because the briefcase's set is shared and valid only until the next folder
        // change, while the editor keeps this one and sets its mode.
        auto inherited =
            std::make_shared<CLegacyNotations>(briefcase->FindNotationsTemplate(m_document->GetImagePath()));
        inherited->SetModeRecursive(0, CLegacyNotations::modeInherited);
        auto edited = std::make_shared<CLegacyNotations>(m_document->GetLegacyNotations());
        edited->SetModeRecursive(0, CLegacyNotations::modeEdited);
        // CommitEdits goes by this flag, so loading must not look like an edit.
        edited->SetChanged(false);
        Load(1, CLegacyNotationsPair(inherited, edited), CLegacyNotationsPair());
        Listen(true);
    }
    else
    {
        m_loadedThermo = nullptr;
        m_loadedFrame = -1;
        Load(1, CLegacyNotationsPair(), CLegacyNotationsPair());
    }
}

void NotationsWindow::CommitEdits()
{
    // The rows may belong to a picture that is no longer current. Their edits are then left alone
    // rather than written to another frame.
    if (!m_document || !m_loadedThermo || m_document->GetThermo() != m_loadedThermo ||
        m_document->GetCurrentFrameIndex() != m_loadedFrame)
        return;
    CLegacyNotations* edited = GetPair().GetEdited();
    if (!edited || !edited->IsChanged())
        return;
    auto own = std::make_unique<CLegacyNotations>(*edited);
    // The edited set is stored without what it inherits, so that the document keeps only its own
    // values. This is done on a copy, as the editor goes on using the full set.
    if (const CLegacyNotations* inherited = GetPair().GetInherited())
        own->Subtract(*inherited, 0, 0);
    own->SetChanged(false);
    // Not replace-only: the document's notation text and its read-only state carry over.
    m_document->SetLegacyNotations(std::move(own), false);
    m_document->SetModifiedFlag(TRUE);
    // Without this, each idle message would store the same edits again and mark the document as
    // modified.
    edited->SetChanged(false);
}

void NotationsWindow::UpdatePaneVisibility()
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!main)
        return;
    CXTPDockingPaneManager& panes = main->GetPanes().GetManager();
    if (m_document && m_document->GetWorkflow() && m_document->GetWorkflow()->GetType() == 0)
        panes.ShowPane(MainFramePanes::paneNotations, FALSE);
    else
        panes.ClosePane(MainFramePanes::paneNotations);
}

void NotationsWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::WorkflowChanged:
        // A new set's workflow comes before its first frame, which decides for the pane: closing
        // it here only to show it again re-lays out the main window twice per file.
        if (m_document)
            UpdatePaneVisibility();
        break;
    case AppMsg::FramePresented:
        RequestRefresh();
        break;
    case AppMsg::FrameLeaving:
        // What is being typed belongs to the frame being left.
        EndLabelEdit();
        CommitEdits();
        break;
    case AppMsg::Idle:
        // Unlike on leaving a frame, a label edit in progress is not ended here, so idle moments
        // do not interrupt typing.
        CommitEdits();
        break;
    case AppMsg::FirstFramePresented:
        if (auto* doc = dynamic_cast<ThermoDoc*>(message.source))
            m_document = doc;
        RequestRefresh();
        UpdatePaneVisibility();
        break;
    case AppMsg::ImageSetRestarted:
        // Emptied now when on show, else when next shown; until then the rows stand for no
        // picture, so no edit of theirs goes to the next document.
        m_document = nullptr;
        // m_loadedThermo keeps its value on purpose of the next Reload, which would otherwise
        // return early and leave the old rows in place.
        m_loadedFrame = -1;
        RequestRefresh();
        break;
    default:
        break;
    }
}

void NotationsWindow::OnNotationsBriefcaseChanged(NotationsBriefcase*)
{
    if (!m_document)
        return;
    // The order matters: ending the label edit brings the typed text into the set, the commit
    // stores it, and only then may the refresh replace the rows.
    EndLabelEdit();
    CommitEdits();
    RequestRefresh();
}

void NotationsWindow::OnEditorEvent(int kind, bool& answer)
{
    if (kind != e_MayRefreshDisplay)
        return;
    // Not while the user types into the pane.
    const HWND focus = ::GetFocus();
    // False while the pane or one of its child windows, such as an open edit field, has the focus.
    // Other event kinds leave the answer as it came.
    answer = !(m_hWnd && focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus)));
}

void NotationsWindow::PrepareContextMenu(CMenu& menu)
{
    CLegacyNotationsEditor::PrepareContextMenu(menu);
    // The base class's first entry gives way to the set command, so this relies on the base menu
    // being filled before.
    menu.DeleteMenu(0, MF_BYPOSITION);
    menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, ID_NOTATIONS_SET, TranslateText("**(QV002410_Notations Set) ..."));
}

BOOL NotationsWindow::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nID == ID_NOTATIONS_SET && nCode == CN_COMMAND && !pExtra)
    {
        NotationsBriefcase* briefcase = GetBriefcase();
        if (m_document && briefcase)
            ShowNotationsSetDialog(briefcase, m_document->GetImagePath());
        // Handled even without a document or briefcase, so the command is not routed any further.
        return TRUE;
    }
    return CLegacyNotationsEditor::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void NotationsWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CLegacyNotationsEditor::OnGetMinMaxInfo(info);
    // Set after the base call so that these limits win: at least 180 wide, no least height, and up
    // to 20000 each way.
    info->ptMinTrackSize.x = 180;
    info->ptMinTrackSize.y = 0;
    info->ptMaxTrackSize.x = 20000;
    info->ptMaxTrackSize.y = 20000;
}

void NotationsWindow::OnSetFocus(CWnd* old)
{
    CLegacyNotationsEditor::OnSetFocus(old);
    CheckDisplayMode();
}

void NotationsWindow::OnKillFocus(CWnd* next)
{
    CLegacyNotationsEditor::OnKillFocus(next);
    CheckDisplayMode();
}
} // namespace quarnet
