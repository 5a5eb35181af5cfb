/*
 * Passes the receiver's on/off state and port from the page's controls straight to GPSTracker and
 * shows its latest fix. OnInitDialog() keeps the tracker's settings, fills the controls from them
 * and starts a timer that calls ShowPosition(). The click and selection handlers go through
 * ApplyToTracker(), so nothing is left to apply on OK. OnCancel() writes the kept settings back.
 */
#include "korvalis/shell/AppSettingsOthersPage.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/GPSFrame.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/GPSTracker.h"

#include <mutex>

namespace quarnet
{
namespace
{
using P = AppSettingsOthersPage;

void RegisterTemplate()
{
    // Registration happens once per program run, however often the page is constructed.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            afx::RegisterDialog(
                nullptr,
                afx::DialogTemplate{
                    P::IDD,
                    "QV001777_Others",
                    0,
                    0,
                    252,
                    80,
                    WS_CHILD | WS_CAPTION,
                    "MS Shell Dlg",
                    8,
                    {
                        {"Button", 0xFFFF, "QV001272_GPS Data", 7, 7, 238, 52, BS_GROUPBOX},
                        {"Button", P::IDC_GPS_ENABLE, "**(D0015_Enable):", 15, 22, 70, 10,
                         WS_TABSTOP | BS_AUTOCHECKBOX},
                        {"ComboBox", P::IDC_GPS_PORT, "", 90, 20, 80, 100, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                        {"Static", P::IDC_GPS_POSITION, "N 28 18.600 W 88 43.200", 15, 40, 222, 10, 0},
                    }});
        });
}
} // namespace

BEGIN_MESSAGE_MAP(AppSettingsOthersPage, AppSettingsPage)
ON_BN_CLICKED(AppSettingsOthersPage::IDC_GPS_ENABLE, OnEnable)
ON_CBN_SELCHANGE(AppSettingsOthersPage::IDC_GPS_PORT, OnPortChanged)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

AppSettingsOthersPage::AppSettingsOthersPage() : AppSettingsPage(IDD)
{
    RegisterTemplate();
}

BOOL AppSettingsOthersPage::OnInitDialog()
{
    AppSettingsPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    GPSTracker& tracker = GPSTracker::Instance();
    // Read before any handler can change the tracker: FillPorts() needs the port, and OnCancel()
    // needs both values.
    m_keptEnabled = tracker.IsEnabled();
    m_keptPort = tracker.GetPort();
    CheckDlgButton(IDC_GPS_ENABLE, m_keptEnabled ? BST_CHECKED : BST_UNCHECKED);
    FillPorts();
    SetTimer(kPositionTimer, 1000, nullptr);
    UpdatePortEnable();
    ShowPosition();
    return TRUE;
}

void AppSettingsOthersPage::FillPorts()
{
    auto* ports = static_cast<CComboBox*>(GetDlgItem(IDC_GPS_PORT));
    if (!ports)
        return;
    ports->ResetContent();
    // For a kept "COM3" the loop picks item 2; for "COM12" nothing matches and the port is added
    // as item 10. The combo box has no sort style, so items keep the order in which they are
    // added.
    int selected = -1;
    for (int n = 1; n <= 10; ++n)
    {
        CString text;
        text.Format("COM%d", n);
        const int item = ports->AddString(text);
        if (text == m_keptPort)
            selected = item;
    }
    // A port of the receiver outside the ten is listed too, so the page shows what is in use.
    if (selected < 0 && !m_keptPort.IsEmpty())
        selected = ports->AddString(m_keptPort);
    // An empty kept port shows the first item, COM1. SetCurSel() sends no CBN_SELCHANGE, so
    // filling the list does not reach the tracker.
    ports->SetCurSel(selected >= 0 ? selected : 0);
}

void AppSettingsOthersPage::UpdatePortEnable()
{
    if (CWnd* ports = GetDlgItem(IDC_GPS_PORT))
        ports->EnableWindow(IsDlgButtonChecked(IDC_GPS_ENABLE) ? TRUE : FALSE);
}

void AppSettingsOthersPage::ShowPosition()
{
    // Stays empty while the box is unchecked, which clears the label, including the template's
    // sample position.
    CString text;
    if (IsDlgButtonChecked(IDC_GPS_ENABLE))
    {
        CGPSFrame fix;
        GPSTracker::Instance().GetLastFix(fix);
        text = fix.GetLatLongString(1);
    }
    SetDlgItemText(IDC_GPS_POSITION, text);
}

void AppSettingsOthersPage::ApplyToTracker()
{
    CString port;
    // Without a selection GetCurSel() is negative, and the port is passed on empty.
    if (auto* ports = static_cast<CComboBox*>(GetDlgItem(IDC_GPS_PORT)); ports && ports->GetCurSel() >= 0)
        ports->GetLBText(ports->GetCurSel(), port);
    GPSTracker::Instance().SetSettings(IsDlgButtonChecked(IDC_GPS_ENABLE) ? 1 : 0, port);
}

void AppSettingsOthersPage::OnEnable()
{
    ApplyToTracker();
    UpdatePortEnable();
    ShowPosition();
}

void AppSettingsOthersPage::OnPortChanged()
{
    ApplyToTracker();
    ShowPosition();
}

void AppSettingsOthersPage::OnTimer(UINT_PTR id)
{
    if (id == kPositionTimer)
        ShowPosition();
    else
        AppSettingsPage::OnTimer(id);
}

void AppSettingsOthersPage::OnDestroy()
{
    // The timer is stopped while its window still exists.
    KillTimer(kPositionTimer);
    AppSettingsPage::OnDestroy();
}

void AppSettingsOthersPage::OnCancel()
{
    // Undoes what ApplyToTracker() has already sent while the page was open.
    GPSTracker::Instance().SetSettings(m_keptEnabled, m_keptPort);
    AppSettingsPage::OnCancel();
}
} // namespace quarnet
