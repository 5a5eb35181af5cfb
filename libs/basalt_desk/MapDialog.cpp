/*
 * Shows a position as two degree-minute-second texts and as a "geo:" address in a read-only field.
 * Constructing the dialog stores the coordinates and registers its template, which is built in
 * code; OnInitDialog then translates the window and fills in the values.
 */
#include "basalt_desk/MapDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/GPSCoordinates.h"
#include "basalt/TranslatorCSV.h"

#include <mutex>

namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    // Registers the template once per process, also when dialogs are constructed on several
    // threads. Should the registration throw, the next construction tries again.
    std::call_once(once,
                   []
                   {
                       quarnet::afx::RegisterDialog(
                           nullptr,
                           quarnet::afx::DialogTemplate{
                               CMapDialog::IDD,
                               "QV001615_Map",
                               0,
                               0,
                               220,
                               76,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", 0xffff, "QV001255_Latitude:", 7, 9, 60, 8, 0},
                                   {"Static", CMapDialog::kLatitude, "", 70, 9, 143, 8, 0},
                                   {"Static", 0xffff, "QV001256_Longitude:", 7, 21, 60, 8, 0},
                                   {"Static", CMapDialog::kLongitude, "", 70, 21, 143, 8, 0},
                                   {"Edit", CMapDialog::kAddress, "", 7, 35, 206, 14,
                                    WS_BORDER | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP},
                                   {"Button", IDCANCEL, "D0003_Close", 163, 55, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                               }});
                   });
}
} // namespace

CMapDialog::CMapDialog(double latitude, double longitude, CWnd* parent)
    : CDialog(IDD, parent), m_latitude(latitude), m_longitude(longitude)
{
    // The base has only been given the id so far; the template has to be registered before the
    // window is created from it.
    RegisterTemplate();
}

CString CMapDialog::MapAddress(double latitude, double longitude)
{
    CString address;
    // Latitude comes first: -0.5 and 100 give "geo:-0.500000,100.000000". The sixth decimal is
    // about 0.1 m of latitude. The range is not checked.
    address.Format("geo:%.6f,%.6f", latitude, longitude);
    return address;
}

BOOL CMapDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translated before the values are set, so that the translator meets the template's own texts
    // and not the coordinates.
    quarnet::CTranslatorCSV::Instance().TranslateWindow(this);
    SetDlgItemText(kLatitude, quarnet::LatitudeToDMS(m_latitude).ToString().GetString());
    SetDlgItemText(kLongitude, quarnet::LongitudeToDMS(m_longitude).ToString().GetString());
    SetDlgItemText(kAddress, MapAddress(m_latitude, m_longitude).GetString());
    return TRUE;
}
