#pragma once
// The control window of an R-series camera: frame mode, visual stream, measuring range, focus,
// non-uniformity correction and the command console. Every change the user makes raises status 0
// on the camera, on which the host stores the source's settings again.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "rtl_avio_usb/RUSBDeviceModel.h"

#include <vector>

namespace quarnet
{
class RUSBDevice;

class RUSBDeviceDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 22010;
    static constexpr UINT kVisualId = 1005;
    static constexpr UINT kRangeId = 1007;
    static constexpr UINT kFocusEditId = 1008;
    static constexpr UINT kAutoFocusId = 1009;
    static constexpr UINT kFocusSpinId = 1010;
    static constexpr UINT kNucId = 1011;
    static constexpr UINT kModeId = 1012;
    static constexpr UINT kCommandId = 1013;
    static constexpr UINT_PTR kSendFocusTimer = 200;
    static constexpr UINT_PTR kReadFocusTimer = 201;
    static constexpr UINT_PTR kAutoFocusTimer = 202;
    // A placement mode whose window is neither placed where it was nor remembered.
    static constexpr int kNoPlacement = 2;

    RUSBDeviceDialog(RUSBDevice* device, int placementMode);
    ~RUSBDeviceDialog() override;

    // Creates the modeless window under the parent; false when it cannot be made.
    BOOL CreateModeless(CWnd* parent);
    int GetPlacementMode() const { return m_placementMode; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    // Closing only hides the window: it lives as long as the source keeps it.
    void OnCancel() override { ShowWindow(SW_HIDE); }
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnModeChanged();
    afx_msg void OnVisualClicked();
    afx_msg void OnRangeChanged();
    afx_msg void OnFocusChanged();
    afx_msg void OnAutoFocus();
    afx_msg void OnNuc();
    afx_msg void OnCommands();
    DECLARE_MESSAGE_MAP()

private:
    void RefreshVisual();
    void ReadFocus();

    CRefcountPtr<RUSBDevice> m_device;
    int m_placementMode;
    std::vector<RUSBFrameMode> m_frameModes;
    int32_t m_updating = 0;
    int m_selectedRange = -1;
};
} // namespace quarnet
