/*
 * Forms a small child pane with a caption, a picture area, info lines and two push-like check
 * boxes. Create registers the template, builds the window and from then on ties the object's life
 * to it: destroying the window deletes the object, and the destructor tells the list to forget it.
 * Clicks and paint messages are passed on to Apply, Analyze and DrawPicture. The setters write
 * straight to the controls and store nothing, so calls made before Create have no effect.
 */
#include "korvalis/filters/DialogILPlace.h"

#include "afx/Controls.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/filters/DialogImagePlaceList.h"

#include <mutex>

namespace quarnet
{
namespace
{
// A check box that looks like a push button.
constexpr DWORD kPushLikeCheck = BS_AUTOCHECKBOX | 0x1000L | WS_TABSTOP;

// Runs on each Create, but the flag lets only the first pane register the shared template.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CDialogILPlace;
                       afx::RegisterDialog(nullptr, afx::DialogTemplate{D::IDD,
                                                                        "",
                                                                        0,
                                                                        0,
                                                                        130,
                                                                        70,
                                                                        WS_CHILD,
                                                                        "MS Shell Dlg",
                                                                        8,
                                                                        {
                                                                            {"Static", D::kCaption, "Image Caption", 2,
                                                                             2, 126, 9, SS_LEFT},
                                                                            {"Static", D::kPictureFrame, "", 2, 13, 62,
                                                                             55, SS_LEFT},
                                                                            {"Static", D::kInfoFirst,
                                                                             "**(D0229_Max:)\t1.00", 68, 14, 60, 9,
                                                                             SS_LEFT},
                                                                            {"Static", D::kInfoFirst + 1,
                                                                             "**(D0230_Min:)\t0.12", 68, 25, 60, 9,
                                                                             SS_LEFT},
                                                                            {"Button", D::kApply, "D0004_Apply", 68, 38,
                                                                             58, 13, kPushLikeCheck},
                                                                            {"Button", D::kAnalyze, "D0232_Analyze", 68,
                                                                             54, 58, 13, kPushLikeCheck},
                                                                        }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogILPlace, CDialog)
ON_BN_CLICKED(CDialogILPlace::kApply, OnApplyClicked)
ON_BN_CLICKED(CDialogILPlace::kAnalyze, OnAnalyzeClicked)
ON_WM_PAINT()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialogILPlace::CDialogILPlace() : CDialog(IDD) {}

CDialogILPlace::~CDialogILPlace()
{
    // A pane can be deleted by the closing of its own window, so the list has to be told here.
    if (m_list)
        m_list->Forget(this);
}

// On failure the object stays with the caller; after success it belongs to its window, so it must
// have come from new.
BOOL CDialogILPlace::Create(CWnd* parent)
{
    RegisterTemplate();
    if (!CreateChildFromTemplate(IDD, parent))
        return FALSE;
    // Set only once the window exists, so that a failed creation does not delete the object under
    // the caller.
    m_selfDelete = true;
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The frame only marks where the picture goes.
    if (CWnd* frame = GetDlgItem(kPictureFrame))
        frame->ShowWindow(SW_HIDE);
    // The template has no WS_VISIBLE, so the pane appears only now, already translated and with
    // the frame hidden.
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialogILPlace::PostNcDestroy()
{
    if (m_selfDelete)
        delete this;
}

void CDialogILPlace::SetCaption(const CString& text)
{
    if (m_hWnd)
        SetDlgItemText(kCaption, text);
}

void CDialogILPlace::SetInfo(int line, const CString& text)
{
    if (m_hWnd && line >= 0 && line < kInfoLines)
        SetDlgItemText(kInfoFirst + line, text);
}

void CDialogILPlace::SetApplyCheck(bool checked)
{
    // CheckDlgButton sends no BN_CLICKED, so setting the box from code does not run Apply.
    if (m_hWnd)
        CheckDlgButton(kApply, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CDialogILPlace::EnableApply(bool enable)
{
    if (CWnd* box = m_hWnd ? GetDlgItem(kApply) : nullptr)
        box->EnableWindow(enable);
}

void CDialogILPlace::SetAnalyzeCheck(bool checked)
{
    if (m_hWnd)
        CheckDlgButton(kAnalyze, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CDialogILPlace::EnableAnalyze(bool enable)
{
    if (CWnd* box = m_hWnd ? GetDlgItem(kAnalyze) : nullptr)
        box->EnableWindow(enable);
}

bool CDialogILPlace::IsApplyChecked() const
{
    return m_hWnd && IsDlgButtonChecked(kApply) == BST_CHECKED;
}

bool CDialogILPlace::IsAnalyzeChecked() const
{
    return m_hWnd && IsDlgButtonChecked(kAnalyze) == BST_CHECKED;
}

CRect CDialogILPlace::GetPictureRect() const
{
    CRect rect;
    if (CWnd* frame = m_hWnd ? GetDlgItem(kPictureFrame) : nullptr)
    {
        // The template places the frame in dialog units; the control gives the resulting pixels,
        // and keeps its position while hidden.
        frame->GetWindowRect(&rect);
        ScreenToClient(&rect);
    }
    return rect;
}

void CDialogILPlace::OnApplyClicked()
{
    // An auto check box has already flipped when BN_CLICKED arrives, so this passes the new state.
    Apply(IsApplyChecked());
}

void CDialogILPlace::OnAnalyzeClicked()
{
    Analyze(IsAnalyzeChecked());
}

void CDialogILPlace::OnPaint()
{
    CPaintDC dc(this);
    DrawPicture(&dc, GetPictureRect());
}

void CDialogILPlace::OnClose()
{
    // Leads to PostNcDestroy, which deletes this object, so no member may be used after the call.
    DestroyWindow();
}
} // namespace quarnet
