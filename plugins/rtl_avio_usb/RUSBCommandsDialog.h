#pragma once
// The command console of an R-series camera: sends any command text as a data query and shows
// the reply.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class RUSBDevice;

class RUSBCommandsDialog : public CDialog
{
public:
    static constexpr UINT kTemplateId = 22012;
    static constexpr UINT kCommandId = 1016;
    static constexpr UINT kSetId = 1017;
    static constexpr UINT kReadId = 1018;
    static constexpr UINT kResultId = 1019;

    RUSBCommandsDialog(RUSBDevice* device, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnRead();
    DECLARE_MESSAGE_MAP()

private:
    CRefcountPtr<RUSBDevice> m_device;
};
} // namespace quarnet
