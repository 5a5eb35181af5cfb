/*
 * Shows the controller's tag in a child pane as a link and turns a click on it into an edit. The
 * click asks for a text and hands it to the controller, whose change event then refreshes the
 * pane, so changes made elsewhere appear the same way. Automation start and stop events show and
 * hide the pane in its panel. The pane subscribes to both event sources when its window is
 * initialised and leaves them when the window or the object goes, whichever is first.
 */
#include "korvalis/automation/FrameTagStatusDialog.h"

#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/DialogEnter.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProcessControlPanel.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    // However many panes are made, the template is registered once, and the constructor does it
    // before Create needs the template.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = FrameTagStatusDialog;
                       afx::RegisterDialog(nullptr,
                                           afx::DialogTemplate{D::IDD,
                                                               "",
                                                               0,
                                                               0,
                                                               180,
                                                               16,
                                                               WS_CHILD,
                                                               "MS Shell Dlg",
                                                               8,
                                                               {
                                                                   {"Static", D::kLink, "Status", 4, 3, 172, 10, 0},
                                                               }});
                   });
}
} // namespace

BOOL FrameTagStatusDialog::HyperLink::GotoURL(LPCTSTR, int)
{
    // The click is passed to the owner window, or to the parent when no owner is set; if that
    // window is not this dialog class, the click does nothing.
    CWnd* owner = GetOwner();
    if (!owner)
        owner = GetParent();
    if (auto* dialog = dynamic_cast<FrameTagStatusDialog*>(owner))
        dialog->EditTag();
    // The link never navigates, so it never counts as visited.
    return FALSE;
}

BEGIN_MESSAGE_MAP(FrameTagStatusDialog, CClientResizeDlg)
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

FrameTagStatusDialog::FrameTagStatusDialog() : CFrontDialog<CClientResizeDlg>(IDD, nullptr)
{
    RegisterTemplate();
}

FrameTagStatusDialog::~FrameTagStatusDialog()
{
    Unsubscribe();
}

BOOL FrameTagStatusDialog::Create(FrameTagController* controller, CWnd* parent)
{
    if (m_controller)
        return FALSE;
    // Set before the window is created, because OnInitDialog runs during creation and reads the
    // controller to show the tag and subscribe.
    m_controller = controller;
    return CreateChildFromTemplate(IDD, parent);
}

BOOL FrameTagStatusDialog::OnInitDialog()
{
    CFrontDialog<CClientResizeDlg>::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    m_link.SubclassDlgItem(kLink, this);
    static const CClientResize::ResizeData resize[] = {{kLink, CClientResize::stretchX}};
    SetResizeData(resize);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    m_link.SetColors(text, text, text);
    if (CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.1, 1))
        m_link.SetFont(font);
    m_link.SetUnderline(TRUE);
    ShowTag();
    ProcessControlMode::Instance().Observers().AddSink(*this);
    if (m_controller)
        m_controller->AddObserver(*this);
    m_subscribed = true;
    return TRUE;
}

CString FrameTagStatusDialog::DisplayText(const CString& tag)
{
    CString text = tag;
    // Only the displayed text is trimmed: "  Test 3 " shows as "Test 3", and a tag of blanks shows
    // the no-tag text although the controller still holds the blanks.
    text.Trim();
    if (text.IsEmpty())
        text = TranslateText("QV001847", "No frame tag");
    return text;
}

void FrameTagStatusDialog::ShowTag()
{
    // The link has a window only between OnInitDialog and its destruction; an event outside that
    // time has nothing to update.
    if (!m_link.m_hWnd)
        return;
    const CString text = DisplayText(m_controller ? m_controller->GetTag() : CString());
    m_link.SetWindowText(text);
    m_link.SetTipText(text);
}

void FrameTagStatusDialog::EditTag()
{
    if (!m_controller)
        return;
    CDialogEnter entry(TranslateText("QV001786", "Frame Tag"), m_controller->GetTag(), this);
    // No ShowTag is needed here, since SetTag fires OnTagChanged and that refreshes the link.
    if (entry.DoModal() == IDOK)
        m_controller->SetTag(entry.GetText());
}

void FrameTagStatusDialog::ShowInPanel(bool show)
{
    auto* panel = dynamic_cast<ProcessControlPanel*>(GetParent());
    if (!panel)
        return;
    if (show)
        panel->ShowPane(ProcessControlPanel::paneFrameTag);
    else
        panel->ShowPane(ProcessControlPanel::paneFrameTag, FALSE);
}

void FrameTagStatusDialog::OnStarted(ProcessControlMode&)
{
    ShowInPanel(true);
}

void FrameTagStatusDialog::OnStopped(ProcessControlMode&)
{
    ShowInPanel(false);
}

void FrameTagStatusDialog::OnTagChanged(FrameTagController*)
{
    ShowTag();
}

void FrameTagStatusDialog::OnControllerDestroyed(FrameTagController* controller)
{
    if (controller != m_controller)
        return;
    // Forgotten here so that neither the pane nor a later Unsubscribe calls into a controller that
    // is being destroyed.
    m_controller = nullptr;
    ShowTag();
}

void FrameTagStatusDialog::Unsubscribe()
{
    // Both OnDestroy and the destructor come here; the flag makes the second call do nothing.
    if (!m_subscribed)
        return;
    m_subscribed = false;
    if (ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().Observers().RemoveSink(*this);
    if (m_controller)
        m_controller->RemoveObserver(*this);
}

void FrameTagStatusDialog::OnDestroy()
{
    Unsubscribe();
    // Cleared after unsubscribing, which still needs the pointer. With it null, Create accepts a
    // controller again.
    m_controller = nullptr;
    CFrontDialog<CClientResizeDlg>::OnDestroy();
}

void FrameTagStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMaxTrackSize.x = 20000;
}
} // namespace quarnet
