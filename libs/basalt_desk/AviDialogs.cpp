/*
 * Asks for the frame rate of a video, alone or after its file name. Each rate, proposed or typed,
 * passes through ParseRate, which turns text into a number within the limits, so GetRate cannot
 * answer a value outside them. The two free functions run the dialogs modally and write their
 * output arguments only once the user has confirmed everything.
 */
#include "basalt_desk/AviDialogs.h"

#include "afx/CommonDialogs.h"
#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = CDialogFrameRate;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "Frame Rate",
                             0,
                             0,
                             170,
                             48,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Static", D::IDC_LABEL, "Frames per second:", 7, 9, 70, 8, 0},
                                 {"Edit", D::IDC_RATE, "", 80, 7, 40, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                 {"Button", IDOK, "D0000_OK", 59, 27, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 {"Button", IDCANCEL, "D0001_Cancel", 113, 27, 50, 14, WS_TABSTOP},
                             }});
        });
}

CString FormatRate(double rate)
{
    // %g writes at most six significant digits with sign and exponent, which fits well within 32
    // characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", rate);
    return text;
}
} // namespace

CDialogFrameRate::CDialogFrameRate(double proposal, bool wholeRates, CWnd* parent)
    : CDialog(IDD, parent), m_rate(ParseRate(FormatRate(proposal), kMinRate, wholeRates)), m_whole(wholeRates)
{
    RegisterTemplate();
}

double CDialogFrameRate::ParseRate(const CString& text, double proposal, bool wholeRates)
{
    // Either decimal separator is taken, whatever the user's locale says.
    std::string number = text.GetString();
    std::replace(number.begin(), number.end(), ',', '.');
    char* end = nullptr;
    // strtod stops at the first character it cannot use. "25 " passes once the blanks are skipped,
    // while "25 fps" leaves "fps" and falls back to the proposal.
    double rate = std::strtod(number.c_str(), &end);
    while (end && *end == ' ')
        ++end;
    // Empty text needs its own test: strtod answers 0 with end on the terminator, which looks like
    // a complete number. isfinite turns away "inf" and "nan", which strtod accepts.
    if (number.empty() || !end || *end != '\0' || !std::isfinite(rate))
        rate = proposal;
    // Rounding and limiting come after the fallback, so they apply to the proposal as well. With
    // whole rates "29,97" gives 30, and "0.4" rounds to 0 and is raised to 1.
    if (wholeRates)
        rate = std::round(rate);
    return std::clamp(rate, kMinRate, kMaxRate);
}

BOOL CDialogFrameRate::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(IDC_RATE, FormatRate(m_rate));
    return TRUE;
}

void CDialogFrameRate::OnOK()
{
    CString text;
    GetDlgItemText(IDC_RATE, text);
    // Read before the base class closes the dialog. The current rate serves as the fallback, so
    // unreadable input keeps it and the dialog still closes.
    m_rate = ParseRate(text, m_rate, m_whole);
    CDialog::OnOK();
}

bool GetFrameRateUI(CWnd* parent, double proposal, double& framesPerSecond)
{
    CDialogFrameRate dialog(proposal, false, parent);
    if (dialog.DoModal() != IDOK)
        return false;
    framesPerSecond = dialog.GetRate();
    return true;
}

bool SaveAviFileDialog(CWnd* parent, const CString& filter, int proposal, CString& path, int& framesPerSecond)
{
    CFileDialog files(FALSE, "avi", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    if (files.DoModal() != IDOK || files.GetPathName().IsEmpty())
        return false;
    CDialogFrameRate rate(proposal, true, parent);
    if (rate.DoModal() != IDOK)
        return false;
    path = files.GetPathName();
    if (files.GetFileExt().IsEmpty())
        path += ".avi";
    // The cast loses nothing, since the dialog was opened for whole rates and has rounded already.
    framesPerSecond = static_cast<int>(rate.GetRate());
    return true;
}
} // namespace quarnet
