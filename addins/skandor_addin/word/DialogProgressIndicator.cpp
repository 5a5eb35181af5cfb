/*
 * Puts up a message window and paints it without relying on a message loop. The constructor
 * creates, shows and fills the window, SetMessage changes the text while the work goes on, and the
 * destructor takes the window down. If creation fails the object stays usable: SetMessage and the
 * destructor test the window handle and do nothing.
 */
#include "DialogProgressIndicator.h"

#include "AddinResources.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterProgressIndicatorTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CDialogProgressIndicator;
                       afx::RegisterDialog(
                           RegisterAddinResources(),
                           afx::DialogTemplate{D::IDD,
                                               "ED111_Progress",
                                               0,
                                               0,
                                               220,
                                               40,
                                               WS_POPUP | WS_CAPTION,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", D::IDC_ICON, "", 7, 10, 20, 20, 0},
                                                   {"Static", D::IDC_MESSAGE, "<Message>", 34, 10, 179, 22, 0},
                                               }});
                   });
}

void RepaintProgressWindowNow(CWnd* window)
{
    // RDW_UPDATENOW paints before the call returns; a plain invalidation would wait until the
    // thread handles messages again, which a long command may not do.
    if (window && window->GetSafeHwnd())
        window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
} // namespace

CDialogProgressIndicator::CDialogProgressIndicator(const CString& message, CWnd* windowToRepaint) : CDialog(IDD)
{
    RegisterProgressIndicatorTemplate();
    RepaintProgressWindowNow(windowToRepaint);
    // Create runs OnInitDialog before it returns, so the text set below comes after the
    // translation and replaces the template's placeholder.
    if (!Create(IDD, nullptr))
        return;
    ShowWindow(SW_SHOW);
    RepaintProgressWindowNow(this);
    SetMessage(message);
}

CDialogProgressIndicator::~CDialogProgressIndicator()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDialogProgressIndicator::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CenterWindow();
    return TRUE;
}

void CDialogProgressIndicator::SetMessage(const CString& text)
{
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_MESSAGE, text);
    RepaintProgressWindowNow(this);
}
} // namespace quarnet
