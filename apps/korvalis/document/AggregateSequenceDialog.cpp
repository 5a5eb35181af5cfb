/*
 * Lets the user choose a method and a group size, then reduces the document's image sequence in
 * place. The list box rows carry the method's class info as item data, from which the bounds of
 * the group size and finally the aggregate object are obtained. Validate is the one place that
 * brings spin, edit and All into agreement; the handlers that change a value end in it. OnOK runs
 * the aggregation while the dialog is still open and closes it only afterwards, so a refusal
 * leaves the user's choices on screen.
 */
#include "korvalis/document/AggregateSequenceDialog.h"

#include "afx/CommonControls.h"
#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using D = AggregateSequenceDialog;

// Registers the layout once per process. UDS_AUTOBUDDY pairs the spin with the control created
// just before it, so the edit must stay directly in front of the spin in this list.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "S0029_Aggregate Sequence",
                    0,
                    0,
                    145,
                    159,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "D0273_Method:", 7, 7, 131, 8, 0},
                        {"ListBox", D::IDC_METHODS, "", 7, 18, 131, 58,
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
                        {"Static", 0xFFFF, "D0274_Frames to aggregate:", 7, 82, 131, 8, 0},
                        {"Edit", D::IDC_FRAMES, "", 7, 93, 60, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER},
                        {UPDOWN_CLASS, D::IDC_FRAMES_SPIN, "", 67, 93, 10, 14,
                         UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
                        {"Button", D::IDC_ALL, "D0275_All", 80, 95, 58, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"Static", D::IDC_RESULT_LENGTH, "", 7, 112, 131, 8, 0},
                        {PROGRESS_CLASS, D::IDC_PROGRESS, "", 7, 124, 131, 9, WS_BORDER},
                        {"Button", IDOK, "D0276_Aggregate", 7, 138, 64, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 74, 138, 64, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(AggregateSequenceDialog, CDialog)
ON_LBN_SELCHANGE(AggregateSequenceDialog::IDC_METHODS, OnMethodChanged)
ON_BN_CLICKED(AggregateSequenceDialog::IDC_ALL, OnAll)
ON_EN_CHANGE(AggregateSequenceDialog::IDC_FRAMES, OnFramesChanged)
ON_EN_KILLFOCUS(AggregateSequenceDialog::IDC_FRAMES, OnFramesKillFocus)
END_MESSAGE_MAP()

AggregateSequenceDialog::AggregateSequenceDialog(ThermoDoc* document, CWnd* parent)
    : CDialog(IDD, parent), m_document(document)
{
    RegisterTemplate();
}

int AggregateSequenceDialog::FrameCount() const
{
    return m_document ? m_document->GetImageSequence()->GetFrameCount() : 0;
}

// Gives the smallest group the selected method accepts and the number of frames in the sequence.
// Without a selected method both stay 0, which makes Validate settle on 0.
void AggregateSequenceDialog::GetBounds(int& lower, int& upper) const
{
    lower = upper = 0;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_METHODS));
    const int row = list ? list->GetCurSel() : LB_ERR;
    if (row < 0)
        return;
    auto* info = reinterpret_cast<CSqAggregate::ClassInfo*>(list->GetItemData(row));
    if (!info)
        return;
    lower = info->GetMinFrames();
    upper = FrameCount();
}

int AggregateSequenceDialog::SpinPos() const
{
    auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_FRAMES_SPIN));
    return spin ? spin->GetPos32() : 0;
}

// With bounds 2 and 10, a typed 25 becomes 10; that equals the frame count, so All is checked and
// edit and spin are disabled. A typed 4 stays 4 and leaves both editable. With a single frame and
// a lower bound of 2, the value ends at 1 or 2.
int AggregateSequenceDialog::Validate()
{
    int lower = 0;
    int upper = 0;
    GetBounds(lower, upper);
    int v = SpinPos();
    // With the lower bound not below the upper one the two swap roles: v ends between them.
    v = std::clamp(v, std::min(lower, upper), std::max(lower, upper));
    auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_FRAMES_SPIN));
    if (spin)
    {
        spin->SetRange32(lower, upper);
        spin->SetPos32(v);
    }
    SetDlgItemInt(IDC_FRAMES, static_cast<UINT>(v));
    const int count = FrameCount();
    CheckDlgButton(IDC_ALL, v == count ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* all = GetDlgItem(IDC_ALL))
        all->EnableWindow(upper == count);
    const BOOL editable = IsDlgButtonChecked(IDC_ALL) ? FALSE : TRUE;
    if (CWnd* edit = GetDlgItem(IDC_FRAMES))
        edit->EnableWindow(editable);
    if (spin)
        spin->EnableWindow(editable);
    return v;
}

void AggregateSequenceDialog::OnAll()
{
    int lower = 0;
    int upper = 0;
    GetBounds(lower, upper);
    if (IsDlgButtonChecked(IDC_ALL))
    {
        // Read before the edit is overwritten, because the spin takes its position from the edit.
        // Of 10 frames with 4 entered, checking All shows 10 and unchecking it brings back 4. If
        // nothing was remembered yet, the initial 0 is clamped to the lower bound.
        m_rememberedFrames = SpinPos();
        SetDlgItemInt(IDC_FRAMES, static_cast<UINT>(FrameCount()));
    }
    else
    {
        const int v = std::clamp(m_rememberedFrames, std::min(lower, upper), std::max(lower, upper));
        SetDlgItemInt(IDC_FRAMES, static_cast<UINT>(v));
    }
    Validate();
}

// Only updates the result length and does not clamp. Clamping on each keystroke would replace the
// 1 of a 12 being typed when the lower bound is 2; the correction waits until the edit loses the
// focus.
void AggregateSequenceDialog::OnFramesChanged()
{
    const int n = SpinPos();
    // What the walk will really leave, lone last frames included.
    const int length = n > 0 ? ImageSequence::AggregatedFrameCount(FrameCount(), n) : 0;
    // The number is appended rather than formatted through the translated text, so a language
    // file cannot bring its own format specifiers.
    CString number;
    number.Format(" %d", length);
    SetDlgItemText(IDC_RESULT_LENGTH, TranslateText("**(SD050_Result Length:)") + number);
}

BOOL AggregateSequenceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CWnd* bar = GetDlgItem(IDC_PROGRESS))
        bar->ShowWindow(SW_HIDE);
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_METHODS)))
    {
        for (CSqAggregate::ClassInfo* info : GetAggregateClassInfos())
        {
            const int row = list->AddString(info->GetName());
            // The list box holds a bare pointer, so the class infos must outlive the dialog.
            list->SetItemData(row, reinterpret_cast<DWORD_PTR>(info));
        }
        list->SetCurSel(0);
    }
    Validate();
    OnFramesChanged();
    return TRUE;
}

void AggregateSequenceDialog::OnOK()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_METHODS));
    const int row = list ? list->GetCurSel() : LB_ERR;
    auto* info = row >= 0 ? reinterpret_cast<CSqAggregate::ClassInfo*>(list->GetItemData(row)) : nullptr;
    if (!info || !m_document)
        return;
    CRefcountPtr<CSqAggregate> aggregate = info->Create();
    if (!aggregate)
        return;
    ImageSequence* set = m_document->GetImageSequence();
    CString error;
    if (!aggregate->CanAggregate(*set, &error))
    {
        AfxMessageBox(error, MB_OK | MB_ICONINFORMATION);
        return;
    }
    {
        CWaitCursor wait;
        // Keeps the user from changing the choices or starting a second run while Aggregate works.
        EnableWindow(FALSE);
        CWnd* bar = GetDlgItem(IDC_PROGRESS);
        if (bar)
            bar->ShowWindow(SW_SHOW);
        // The sequence is about to shrink, so the selection is moved to the first frame instead of
        // keeping an index that may vanish.
        m_document->SelectFrame(0);
        // Enter presses the default button without taking the focus from the edit, so a typed
        // number may not have been clamped yet.
        const int n = Validate();
        set->Aggregate(n, aggregate, bar);
        m_document->SelectFrame(0);
        m_document->SendAppMessage(AppMsg::ObjectChanged, 0, nullptr);
        if (bar)
            bar->ShowWindow(SW_HIDE);
        EnableWindow(TRUE);
    }
    if (const int unreadable = aggregate->GetUnreadableCount(); unreadable > 0)
    {
        // Groups of which nothing could be read were left as they were.
        CString text;
        text.Format("%d frames could not be read. They were left out of the aggregation.", unreadable);
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    }
    CDialog::OnOK();
}

INT_PTR RunAggregateSequenceDialog(ThermoDoc* document, CWnd* parent)
{
    AggregateSequenceDialog dialog(document, parent);
    return dialog.DoModal();
}
} // namespace quarnet
