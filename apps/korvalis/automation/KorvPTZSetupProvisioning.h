#pragma once
// What the P&T setup dialog asks of the program: the live camera is disconnected while the P&T
// device is configured (heads and cameras often share one line) and connected again afterwards.

#include "feedcore/PTZSetupDialog.h"

namespace quarnet
{
class KorvPTZSetupProvisioning : public PTZSetupProvisioning
{
public:
    // 1 when the live document's supply was closed, 0 when there was none.
    int Prepare() override;
    // Connects the camera again (once, without retrying) when Prepare closed it.
    void Restore() override;
    bool IsDetached() const { return m_detached != 0; }

private:
    int m_detached = 0;
};
} // namespace quarnet
