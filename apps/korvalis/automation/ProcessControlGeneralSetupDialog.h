#pragma once
// The "General" page of the automation setup dialog: the system-health settings of the current
// project (the DAQ digital output that shows a healthy system, the DAQ device's watchdog) and the
// additional switch capacities of temperature, area and relative-area conditions. Applying it
// starts automation mode's health monitors with what it shows.

#include "basalt/RefCount.h"
#include "korvalis/automation/HealthSettings.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

#include <array>
#include <memory>

namespace quarnet
{
class CDialogItemSpinHost;
class CDoubleSpinButtonCtrl;
class DAQDevicePool;
class SettingsProfile;

class ProcessControlGeneralSetupDialog : public ProcessControlSetupPage
{
public:
    static constexpr UINT IDD = 411;
    enum : UINT
    {
        kHealthGroup = 6001,
        kHealthOutput = 759,
        kHealthHint = 769,
        kEnableWatchdog = 771,
        kTimeout = 774,
        kTimeoutSpin = 775,
        kTimeoutUnit = 772,
        kWatchdogHint = 773,
        kCapacityGroup = 601,
        kTemperatureCapacity = 760,
        kTemperatureCapacitySpin = 761,
        kTemperatureCapacityUnit = 762,
        kAreaCapacity = 763,
        kAreaCapacitySpin = 764,
        kAreaCapacityUnit = 765,
        kRelAreaCapacity = 766,
        kRelAreaCapacitySpin = 767,
        kRelAreaCapacityUnit = 768,
    };
    // The first entry of the output list: no output.
    static constexpr const char* kNoOutput = "---";

    explicit ProcessControlGeneralSetupDialog(ProcessControlSetupDialog* owner);
    ~ProcessControlGeneralSetupDialog() override;

    BOOL CreatePage(CWnd* parent) override;
    CString GetTitle() override;
    void RefreshDevice() override;
    bool Validate(ProcessControlSession&) override { return true; }
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override { return m_modified; }
    bool Commit() override;
    // Digital-output notifications: the page counts its health output as used.
    void OnPageNotification(int code, void* data) override;

    // What the page shows (the stored settings before it is first filled).
    HealthSettings ReadControls();
    // The measurement units whose capacities the page edits, in the order of its rows.
    static const std::array<int, 3>& CapacityUnits();
    CDoubleSpinButtonCtrl& GetCapacitySpin(size_t row) { return *m_capacitySpins[row]; }
    CDoubleSpinButtonCtrl& GetTimeoutSpin() { return *m_timeoutSpin; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadControls(DAQDevicePool* device);
    void FillOutputs(DAQDevicePool* device, const CString& current);
    void UpdateWatchdogControls();
    CString SelectedOutput();

    CRefcountPtr<SettingsProfile> m_section;
    std::array<std::unique_ptr<CDialogItemSpinHost>, 3> m_capacityHosts;
    std::array<std::unique_ptr<CDoubleSpinButtonCtrl>, 3> m_capacitySpins;
    std::unique_ptr<CDialogItemSpinHost> m_timeoutHost;
    std::unique_ptr<CDoubleSpinButtonCtrl> m_timeoutSpin;
    bool m_initialised = false;
    bool m_modified = false;
    bool m_loading = false;
};
} // namespace quarnet
