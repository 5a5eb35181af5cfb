#pragma once
// The acquisition setup: the user picks the realtime link driver, connects its camera (through the
// driver's own dialog when needed), sets the rates, averaging and history, and starts live
// acquisition. OK stores the settings and hands the connected source to a new realtime supply of
// the document.

#include "basalt_desk/SeparatorComboBox.h"
#include "korvalis/acquisition/CameraLinkDialogCommonBase.h"

namespace quarnet
{
class ThermoImageSource;
class ThermoImageSourceFactory;

class CameraLinkSetupDialog : public CameraLinkDialogCommonBase
{
public:
    static constexpr UINT IDD = 382;
    enum : int
    {
        kDrivers = 102,
        kConnect = 652,
        kConfigure = 376,
        kStatus = 674,
        kMasterNote = 839,
        kCameraGroup = 840
    };

    explicit CameraLinkSetupDialog(CWnd* parent);
    ~CameraLinkSetupDialog() override;

    // Fills the driver list, selecting the stored driver (else the first); false when no driver
    // exists.
    bool FillDriverList(const CString& driverId);
    // The common settings, then the selected driver.
    bool ReadSettings(CameraLinkSettings& settings);
    // The work of OK: true when a supply was created.
    bool ApplyAndConnect();
    void RefreshConnectionStatus();

    ThermoImageSource* GetSource() const { return m_source; }
    CSeparatorComboBox& GetDriverList() { return m_drivers; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnDriverSelected();
    void OnConnect();
    void OnConfigure();
    ThermoImageSourceFactory* SelectedFactory() const;
    void DestroySource();

    CSeparatorComboBox m_drivers;
    ThermoImageSource* m_source = nullptr;
};

// Runs the setup dialog modally.
void ShowCameraLinkSetupDialog(CWnd* parent);
} // namespace quarnet
