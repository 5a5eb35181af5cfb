/*
 * Shows a supply's acquisition statistics as text in a read-only edit control. The constructor
 * registers the dialog template and subscribes to the supply, and the destructor unsubscribes, so
 * notifications can come while there is no window. OnInitDialog and OnStatistics both go through
 * FillReport, which rebuilds the whole text.
 */
#include "korvalis/acquisition/CameraLinkStatisticsDialog.h"

#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr UINT kScrollCaret = 0x00B7;

void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CameraLinkStatisticsDialog;
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    D::IDD,
                    "QV001933B_Acquisition Statistics",
                    0,
                    0,
                    240,
                    170,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Edit", D::kReport, "", 7, 7, 226, 136, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
                        {"Button", IDCANCEL, "D0003_Close", 183, 149, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                    }});
        });
}
} // namespace

CameraLinkStatisticsDialog::CameraLinkStatisticsDialog(RealtimeSupply* supply, CWnd* parent)
    : CDialog(IDD, parent), m_supply(supply)
{
    RegisterTemplate();
    if (m_supply)
        m_supply->AddSink(*this);
}

CameraLinkStatisticsDialog::~CameraLinkStatisticsDialog()
{
    if (m_supply)
        m_supply->RemoveSink(*this);
}

BOOL CameraLinkStatisticsDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    FillReport();
    return TRUE;
}

void CameraLinkStatisticsDialog::OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&)
{
    FillReport();
}

void CameraLinkStatisticsDialog::FillReport()
{
    // A statistics event can arrive between construction and window creation. It is dropped here,
    // and OnInitDialog fills the text later.
    CWnd* edit = m_hWnd ? GetDlgItem(kReport) : nullptr;
    if (!edit)
        return;
    CString report;
    AcquisitionStatistics::StatisticsReport(m_supply, report);
    // A multiline edit control breaks lines at CR LF, not at a lone LF.
    report.Replace("\n", "\r\n");

    // SetWindowText resets the selection and the scroll position, so both are read before it and
    // put back after.
    DWORD start = 0;
    DWORD end = 0;
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int scroll = edit->GetScrollPos(SB_VERT);
    edit->SetWindowText(report.GetString());
    edit->SendMessage(EM_SETSEL, start, static_cast<LPARAM>(end));
    edit->SendMessage(kScrollCaret);
    edit->SetScrollPos(SB_VERT, scroll);
    // SetScrollPos moves only the scroll bar; this message makes the edit control move its text to
    // match.
    edit->PostMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, scroll), 0);
}
} // namespace quarnet
