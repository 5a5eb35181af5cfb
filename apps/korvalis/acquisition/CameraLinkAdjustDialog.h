#pragma once
// Changes the acquisition parameters of a running supply: its rates with their units, the
// averaging and the history length. OK hands them to the supply and stores what changed.

#include "korvalis/acquisition/CameraLinkDialogCommonBase.h"

namespace quarnet
{
class RealtimeSupply;

class CameraLinkAdjustDialog : public CameraLinkDialogCommonBase
{
public:
    static constexpr UINT IDD = 423;

    CameraLinkAdjustDialog(RealtimeSupply* supply, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    RealtimeSupply* m_supply;
};
} // namespace quarnet
