/*
 * Builds a report frame by frame while a modal dialog shows a progress bar and a Cancel button.
 * OnInitDialog sets up the bar and starts a timer, whose first tick runs AddFrames, so the work
 * takes place inside the dialog's own message loop. AddFrames reads and advances the position
 * through the ReportJob, which the caller owns and must keep alive, and ends the dialog with IDOK
 * or IDCANCEL.
 */
#include "korvalis/reports/DialogReportProgress.h"

#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ReportJob.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT_PTR kReportProgressTimer = 0;

void RegisterReportProgressTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CDialogReportProgress;
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "D0156_Report Wizard",
                                        0,
                                        0,
                                        220,
                                        62,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"STATIC", 0xFFFF, "OV0159_Please wait, your report is being created...", 7,
                                             7, 206, 10, 0},
                                            {"msctls_progress32", D::kProgress, "", 7, 22, 206, 12, 0},
                                            {"BUTTON", IDCANCEL, "D0001_Cancel", 85, 41, 50, 14, BS_PUSHBUTTON},
                                        }});
                   });
}

int ReportImageCount(const ReportJob& job)
{
    return job.document ? job.document->GetImageSequence()->GetFrameCount() : 0;
}
} // namespace

BEGIN_MESSAGE_MAP(CDialogReportProgress, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDialogReportProgress::CDialogReportProgress(ReportJob& job, int startIndex, CWnd* parent)
    : CDialog(IDD, parent), m_job(job), m_start(startIndex)
{
    RegisterReportProgressTemplate();
}

CProgressCtrl* CDialogReportProgress::GetProgressBar()
{
    // Uses the object GetDlgItem returns if it already is a progress control; otherwise m_bar is
    // attached to the window once and reused. Null when neither works.
    if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(kProgress)))
        return bar;
    if (!m_bar.m_hWnd)
        m_bar.SubclassDlgItem(kProgress, this);
    return m_bar.m_hWnd ? &m_bar : nullptr;
}

BOOL CDialogReportProgress::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (CProgressCtrl* bar = GetProgressBar())
    {
        bar->SetRange32(0, ReportImageCount(m_job));
        bar->SetStep(1);
    }
    // The delay lets the dialog appear before the work begins.
    SetTimer(kReportProgressTimer, 100, nullptr);
    return TRUE;
}

void CDialogReportProgress::ShowProgress(int pos)
{
    CProgressCtrl* bar = GetProgressBar();
    if (!bar)
        return;
    int lower = 0, upper = 0;
    bar->GetRange(lower, upper);
    if (pos == upper)
    {
        // A full bar is drawn at once, without the control's animation.
        bar->SetRange32(lower, upper + 1);
        bar->SetPos(upper + 1);
        bar->SetRange32(lower, upper);
    }
    bar->SetPos(pos);
}

void CDialogReportProgress::OnTimer(UINT_PTR id)
{
    if (id != kReportProgressTimer)
    {
        CDialog::OnTimer(id);
        return;
    }
    // Killed before the work, so that a tick handled during AddFrames cannot start a second run.
    KillTimer(kReportProgressTimer);
    AddFrames();
}

void CDialogReportProgress::AddFrames()
{
    int index = m_start;
    // Ends when Cancel has closed the dialog, when a frame fails or when the images run out. With
    // 5 images, a start of 0 and nextImage moving on by 2, frames are made at 0, 2 and 4, and 6
    // stops the loop.
    while (IsStillModal())
    {
        // The set as it stands: images that cannot be read leave it while their frame is made.
        if (index >= ReportImageCount(m_job))
            break;
        ShowProgress(index + m_job.imagesPerFrame);
        if (!AddReportFrame(m_job, index))
        {
            EndDialog(IDCANCEL);
            return;
        }
        // AddReportFrame has to move nextImage forward, or the same frame would be made again.
        index = m_job.nextImage;
    }
    // After a Cancel the dialog has already ended, and its result must not be replaced by IDOK.
    if (IsStillModal())
        EndDialog(IDOK);
}
} // namespace quarnet
