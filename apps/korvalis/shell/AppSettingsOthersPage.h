#pragma once
// The Others page of the settings sheet: the GPS receiver (on or off and its serial port), whose
// changes reach the receiver at once, and the position it reports, refreshed every second. Cancel
// puts back what the receiver had when the page opened.

#include "korvalis/shell/AppSettingsPage.h"
#include "win/String.h"

namespace quarnet
{
class AppSettingsOthersPage : public AppSettingsPage
{
public:
    enum : UINT
    {
        IDD = 396,
        IDC_GPS_ENABLE = 435,
        IDC_GPS_PORT = 198,
        IDC_GPS_POSITION = 607,
        kPositionTimer = 116,
    };

    AppSettingsOthersPage();

    BOOL OnInitDialog() override;
    void OnCancel() override;

protected:
    // Lists "COM1" to "COM10" (and the kept port when it is another one) and selects the kept one.
    void FillPorts();
    void UpdatePortEnable();
    void ShowPosition();
    void ApplyToTracker();

    afx_msg void OnEnable();
    afx_msg void OnPortChanged();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_keptEnabled = 0;
    CString m_keptPort;
};
} // namespace quarnet
