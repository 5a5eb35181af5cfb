#pragma once
// The progress of a multi-page report: the frames after the first are added one after the other
// inside one timer message, the bar showing how far the images got; Cancel ends the run between
// frames (the frame data lets waiting messages through while it gathers a frame).

#include "afx/CommonControls.h"
#include "afx/Dialog.h"

namespace quarnet
{
struct ReportJob;

class CDialogReportProgress : public CDialog
{
public:
    static constexpr UINT IDD = 186;
    static constexpr UINT kProgress = 425;

    CDialogReportProgress(ReportJob& job, int startIndex, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter does nothing.
    void OnOK() override {}

    // The bar at pos, drawn at once even when full.
    void ShowProgress(int pos);
    // The progress bar; null before the dialog opens.
    CProgressCtrl* GetProgressBar();
    bool IsStillModal() const { return m_nModalResult == -1 && m_hWnd != nullptr; }

protected:
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void AddFrames();

    ReportJob& m_job;
    int m_start;
    CProgressCtrl m_bar;
};
} // namespace quarnet
