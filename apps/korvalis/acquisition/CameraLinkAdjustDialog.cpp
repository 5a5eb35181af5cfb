/*
 * Shows the settings of a running supply in the shared rate, averaging and buffer controls and
 * applies the edited values on OK. The base class links, limits and reads the controls, while this
 * class supplies the template and the order in which they are filled. The supply is not touched
 * before OK. Without a supply the dialog shows default settings, and OK merely closes it.
 */
#include "korvalis/acquisition/CameraLinkAdjustDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/RealtimeSupply.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    // Later dialogs find the template already registered, so constructing the dialog repeatedly is
    // harmless.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = CameraLinkAdjustDialog;
                       // Has no ES_NUMBER, because rates need a decimal point; only the buffer
                       // length adds it.
                       constexpr DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
                       // Has no UDS_SETBUDDYINT, because the rate spins show decimals and are
                       // stepped by the base class. The buffer spin adds it and lets the control
                       // write whole numbers itself.
                       constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
                       constexpr DWORD list = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
                       // The vertical order matters: the base class collapses the band from the
                       // processing rate down to the buffer length, so the averaging controls have
                       // to stay between these two rows.
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "QV001933A_Acquisition Parameters",
                                        0,
                                        0,
                                        230,
                                        112,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", 0xffff, "**(QV001405_Frame rate):", 7, 9, 64, 8, 0},
                                            {"Edit", D::IDC_FRAME_RATE, "", 74, 7, 50, 14, edit},
                                            {"msctls_updown32", D::IDC_FRAME_RATE_SPIN, "", 124, 7, 10, 14, spin},
                                            {"ComboBox", D::IDC_FRAME_RATE_UNIT, "", 138, 7, 66, 80, list},
                                            {"Button", D::IDC_MORE, "+", 208, 7, 14, 14, WS_TABSTOP | BS_AUTOCHECKBOX},
                                            {"Static", 0xffff, "**(QV002398_Processing rate):", 7, 27, 64, 8, 0},
                                            {"Edit", D::IDC_PROCESSING_RATE, "", 74, 25, 50, 14, edit},
                                            {"msctls_updown32", D::IDC_PROCESSING_RATE_SPIN, "", 124, 25, 10, 14, spin},
                                            {"ComboBox", D::IDC_PROCESSING_RATE_UNIT, "", 138, 25, 66, 80, list},
                                            {"Static", D::IDC_AVERAGING_LABEL, "QV001273_Averaging:", 7, 45, 64, 8, 0},
                                            {"ComboBox", D::IDC_AVERAGING, "", 74, 43, 50, 80, list},
                                            {"Static", D::IDC_AVERAGING_FRAMES, "QV001610_frames", 128, 45, 40, 8, 0},
                                            {"Static", 0xffff, "QV001936_Buffer length:", 7, 65, 64, 8, 0},
                                            {"Edit", D::IDC_BUFFER_LENGTH, "", 74, 63, 50, 14, edit | ES_NUMBER},
                                            {"msctls_updown32", D::IDC_BUFFER_LENGTH_SPIN, "", 124, 63, 10, 14,
                                             spin | UDS_SETBUDDYINT | UDS_NOTHOUSANDS},
                                            {"Static", D::IDC_BUFFER_DURATION, "", 138, 65, 84, 8, 0},
                                            {"Button", IDOK, "D0000_OK", 118, 91, 50, 14,
                                             WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                            {"Button", IDCANCEL, "D0001_Cancel", 172, 91, 50, 14, WS_TABSTOP},
                                        }});
                   });
}
} // namespace

CameraLinkAdjustDialog::CameraLinkAdjustDialog(RealtimeSupply* supply, CWnd* parent)
    : CameraLinkDialogCommonBase(IDD, parent), m_supply(supply)
{
    // Must happen before the dialog window is created from IDD; the base constructor only receives
    // the number.
    RegisterTemplate();
}

BOOL CameraLinkAdjustDialog::OnInitDialog()
{
    // Comes first, because it attaches the rate spins to their edit fields, which the setup calls
    // below need.
    CameraLinkDialogCommonBase::OnInitDialog();
    CenterWindow();
    RealtimeSupplySettings current;
    if (m_supply)
        current = m_supply->GetSettings();
    // The acquisition row has to precede the processing row, whose limits are computed from the
    // rate read back from this one.
    SetupRateRow(kAcquisitionRow, current.FrameRate, current.FrameRateUnit);
    SetupRateRow(kProcessingRow, current.ProcessingFrameRate, current.ProcessingFrameRateUnit);
    FillAveragingList(current.FramesToAverage);
    SetupBufferSpin(current.BufferLengthInFrames);
    // Reads the controls back to decide whether the extra rows are shown, so it follows all the
    // setup calls.
    SyncMoreArea();
    // Needs an explicit call, since the change handlers ignore the values written during setup.
    ShowBufferDuration(current.BufferLengthInFrames, current.ProcessingFrameRate, current.ProcessingFrameRateUnit);
    return TRUE;
}

void CameraLinkAdjustDialog::OnOK()
{
    CameraLinkSettings settings;
    if (m_supply && ReadSettings(settings))
    {
        try
        {
            // Can throw when the acquisition fails to restart. If setting the rates throws,
            // nothing has been stored yet, as saving comes after it.
            ApplyAndStoreSettings(*m_supply, settings);
        }
        catch (CException* e)
        {
            e->ReportError(MB_ICONERROR);
            // Framework exceptions are caught by pointer, and the catcher has to delete them.
            e->Delete();
        }
    }
    // Also reached after a reported failure, so the dialog closes either way.
    CameraLinkDialogCommonBase::OnOK();
}
} // namespace quarnet
