/*
 * Builds the dialog's template in code, fills the dialog from its own copies of the calibration
 * and the exposures, and on OK writes a usable number back into the calibration copy. The caller
 * reads that copy once the dialog has closed; Cancel leaves it as it was passed in.
 */
#include "omnikit/OfflineCalibrationDialog.h"

#include "afx/CommonControls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    // The template is registered once per process, however many dialogs are made; a second thread
    // arriving meanwhile waits until it is there.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    OfflineCalibrationDialog::IDD,
                    "Offline Calibration",
                    0,
                    0,
                    200,
                    120,
                    WS_POPUP | WS_CAPTION | WS_DLGFRAME,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Static", 0xFFFF, "Calibration:", 7, 9, 60, 10, 0},
                        {"Edit", OfflineCalibrationDialog::kCalibrationEdit, "", 70, 7, 50, 14, WS_TABSTOP | WS_BORDER},
                        {"Static", 0xFFFF, "Exposure of the images:", 7, 27, 186, 10, 0},
                        {"ListBox", OfflineCalibrationDialog::kExposureList, "", 7, 39, 186, 52,
                         WS_BORDER | WS_VSCROLL},
                        {"Button", IDOK, "D0000_OK", 89, 99, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                        {"Button", IDCANCEL, "D0001_Cancel", 143, 99, 50, 14, WS_TABSTOP},
                    }});
        });
}
} // namespace

OfflineCalibrationDialog::OfflineCalibrationDialog(const SuperFrameCalibration& calibration,
                                                   std::vector<ExposureParams> params, CWnd* parent)
    : CDialog(IDD, parent), m_calibration(calibration), m_params(std::move(params))
{
    RegisterTemplate();
}

BOOL OfflineCalibrationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translating comes first, so the number and the rows filled in below do not pass through it.
    CTranslatorCSV::Instance().TranslateWindow(this);
    CString number;
    number.Format("%d", m_calibration.m_index);
    SetDlgItemText(kCalibrationEdit, number);
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kExposureList)))
        for (size_t i = 0; i < m_params.size(); ++i)
        {
            CString row;
            // Rows count from 1, and the two escaped bytes are the micro sign in UTF-8. With %g an
            // exposure of 20000 reads "1: 20000 µs".
            row.Format("%zu: %g \xC2\xB5s", i + 1, m_params[i].GetIntegrationTime());
            list->AddString(row);
        }
    return TRUE;
}

void OfflineCalibrationDialog::OnOK()
{
    CString text;
    GetDlgItemText(kCalibrationEdit, text);
    text.Trim();
    int value = 0;
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    // The whole trimmed text has to be a number: "12a" stops before its end and changes nothing,
    // as does a value too large for int. "7" is taken as 7, while 99 becomes 15 and -3 becomes 0.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number the camera does not offer (or no number) keeps the calibration in use.
    if (ec == std::errc() && ptr == end && begin != end)
        m_calibration.m_index = std::clamp(value, 0, kMaxCalibration);
    CDialog::OnOK();
}
} // namespace quarnet
