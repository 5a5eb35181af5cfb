/*
 * Keeps one edit field and the document's notations text equal in both directions. Application
 * messages lead through Update to Apply, which writes the document's text into the field; typing
 * leads through OnEditChange back into the document. Both paths compare with m_shown, the text
 * last exchanged, so neither answers its own change. While the pane is hidden, Update only notes
 * that work is due, and OnShowWindow carries it out.
 */
#include "korvalis/shell/CommentsWindow.h"

#include "basalt/SharedControlStylers.h"
#include "basalt/SystemFontManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/MainFramePanes.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(CommentsWindow, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_NCPAINT()
ON_WM_SHOWWINDOW()
ON_EN_CHANGE(CommentsWindow::kEditId, OnEditChange)
END_MESSAGE_MAP()

CommentsWindow::CommentsWindow() : AppMessageSubscriber(1) {}

CommentsWindow::~CommentsWindow()
{
    // The window must go while m_edit and this class's handlers still exist; by the time the CWnd
    // destructor runs, both are gone.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CommentsWindow::Create(CWnd* parent)
{
    const RECT none{0, 0, 0, 0};
    // Created without WS_VISIBLE, so the Update(1) in OnCreate is held back until the pane is
    // first shown. The empty rectangle is replaced by the first sizing.
    return CreateEx(WS_EX_STATICEDGE, "KorvalisPaneWindow", "", WS_CHILD | WS_CLIPCHILDREN, none, parent,
                    MainFramePanes::paneComments);
}

int CommentsWindow::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    if (!m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, none, this, kEditId))
        return -1;
    if (CFont* font = CSystemFontManager::Instance().GetGUIFont())
        m_edit.SetFont(font);
    m_edit.SetMargins(4, 4);
    // The document on show, when an image set is open.
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    m_document = document && !document->IsImageSetEmpty() ? document : nullptr;
    Update(1);
    return 0;
}

ThermoDoc* CommentsWindow::GetDocument() const
{
    // The program has one thermogram document; one that has gone since is no document.
    return m_document && m_document == ThermoDoc::GetLastCreated() ? m_document : nullptr;
}

void CommentsWindow::Update(int enable)
{
    // The pane's own visibility (its dock hides and shows it), not its ancestors': a pane that
    // waits is told when it is shown.
    if (m_hWnd && !(GetStyle() & WS_VISIBLE))
    {
        m_pending = true;
        // Requests add up: Update(1) followed by Update(0) leaves 1, so a later text refresh
        // cannot lose a due change of the enabled state.
        m_pendingEnable |= enable;
        return;
    }
    Apply(enable);
}

void CommentsWindow::OnShowWindow(BOOL show, UINT status)
{
    CWnd::OnShowWindow(show, status);
    if (!show || !m_pending)
        return;
    const int enable = m_pendingEnable;
    m_pending = false;
    m_pendingEnable = 0;
    // Calls Apply and not Update, because WM_SHOWWINDOW arrives before WS_VISIBLE is set and
    // Update would only put the work off again.
    Apply(enable);
}

void CommentsWindow::Apply(int enable)
{
    ThermoDoc* document = GetDocument();
    const CString text = document ? document->GetNotationsText() : CString();
    if (text != m_shown)
    {
        // Set before SetWindowText, so that a change notice raised by that call finds equal text
        // and does not mark the document modified.
        m_shown = text;
        if (m_edit.m_hWnd)
            m_edit.SetWindowText(text);
    }
    if (enable && m_edit.m_hWnd)
        m_edit.EnableWindow(document ? TRUE : FALSE);
}

void CommentsWindow::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
        Update(0);
        break;
    case AppMsg::FirstFramePresented:
        // A source that is not a ThermoDoc gives null here, which empties and disables the field.
        m_document = dynamic_cast<ThermoDoc*>(message.source);
        Update(1);
        break;
    case AppMsg::ImageSetRestarted:
        m_document = nullptr;
        Update(1);
        break;
    default:
        break;
    }
}

void CommentsWindow::OnEditChange()
{
    ThermoDoc* document = GetDocument();
    if (!document)
        return;
    CString text;
    m_edit.GetWindowText(text);
    // Showing another frame's text changes the field too; only the user's edits change the document.
    if (text == m_shown)
        return;
    // Recorded first, so the next Apply finds the same text and leaves the field, with its caret,
    // alone.
    m_shown = text;
    document->SetNotationsText(text);
    document->SetModifiedFlag(TRUE);
}

void CommentsWindow::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_edit.m_hWnd)
        m_edit.MoveWindow(0, 0, cx, cy, TRUE);
}

void CommentsWindow::OnNcPaint()
{
    CWnd::OnNcPaint();
    if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
        styler->DrawControlBorder(this);
}
} // namespace quarnet
