/*
 * Lets the user type a latitude and a longitude and hands them back as one parsed position. A
 * caller can prefill the fields with SetCoordinates before DoModal, since OnInitDialog writes the
 * stored position into them. OnOK parses the texts into that same member and closes the dialog
 * only on success, so GetCoordinates holds the typed position after IDOK.
 */
#include "korvalis/acquisition/DialogGPSCoordinates.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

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
            using D = CDialogGPSCoordinates;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "QV001254_GPS Coordinates",
                             0,
                             0,
                             190,
                             68,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Static", 0xffff, "QV001255_Latitude:", 7, 9, 60, 8, 0},
                                 {"Edit", D::kLatitude, "", 70, 7, 113, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                 {"Static", 0xffff, "QV001256_Longitude:", 7, 27, 60, 8, 0},
                                 {"Edit", D::kLongitude, "", 70, 25, 113, 14, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                 {"Button", IDOK, "D0000_OK", 79, 47, 50, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 {"Button", IDCANCEL, "D0001_Cancel", 133, 47, 50, 14, WS_TABSTOP},
                             }});
        });
}
} // namespace

CDialogGPSCoordinates::CDialogGPSCoordinates(CWnd* parent) : CDialog(IDD, parent)
{
    // DoModal needs the template under IDD, so it is registered during construction.
    RegisterTemplate();
}

void CDialogGPSCoordinates::SetCoordinates(const CGPSCoordinates& coordinates)
{
    m_coordinates = coordinates;
    // Without a window the position is only stored, and OnInitDialog shows it later.
    if (m_hWnd)
        ShowCoordinates();
}

void CDialogGPSCoordinates::ShowCoordinates()
{
    // An invalid position leaves the fields as they are, which in a new dialog means empty.
    if (!m_coordinates.IsValid())
        return;
    SetDlgItemText(kLatitude, LatitudeToDMS(m_coordinates.GetLatitude()).ToString().GetString());
    SetDlgItemText(kLongitude, LongitudeToDMS(m_coordinates.GetLongitude()).ToString().GetString());
}

BOOL CDialogGPSCoordinates::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    ShowCoordinates();
    return TRUE;
}

void CDialogGPSCoordinates::OnOK()
{
    CString latitude;
    CString longitude;
    GetDlgItemText(kLatitude, latitude);
    GetDlgItemText(kLongitude, longitude);
    if (!m_coordinates.Parse(latitude, longitude))
    {
        AfxMessageBox(TranslateText("QV001266", "Coordinates is wrong formatted."), MB_ICONWARNING);
        // Returning without the base call keeps the dialog open with the typed texts, so they can
        // be corrected.
        return;
    }
    CDialog::OnOK();
}
} // namespace quarnet
