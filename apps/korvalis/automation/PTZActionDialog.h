#pragma once
// The P&T routine's settings panel (template 432): one radio button per command, the preset (a
// list of the device's presets that also takes a typed name) and the hold time in seconds.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutineDialog.h"

namespace quarnet
{
class ActionRoutinePTZ;
class ThreadSafePTZDevice;

class PTZActionDialog : public ActionRoutinePanel
{
public:
    static constexpr UINT IDD = 432;
    static constexpr int kMoveRadio = 819;
    static constexpr int kDwellRadio = 820;
    static constexpr int kHoldRadio = 821;
    static constexpr int kContinueRadio = 822;
    static constexpr int kPresetCombo = 788;
    static constexpr int kDwellEdit = 823;
    static constexpr int kDwellSpin = 792;
    static constexpr int kMaxDwellTime = 1000000;

    // device may be null: the preset is typed then.
    PTZActionDialog(ActionRoutinePTZ* routine, ThreadSafePTZDevice* device);
    ~PTZActionDialog() override;

    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnCommandClicked(UINT id);
    afx_msg void OnPresetEdited();
    afx_msg void OnPresetSelected();
    afx_msg void OnDwellChanged();

private:
    void ApplyEnableRule();
    int GetCheckedCommand();
    // The panel into the routine; the preset from the selected list item or from the edit field.
    void Store(bool fromSelection);

    CRefcountPtr<ActionRoutinePTZ> m_routine;
    CRefcountPtr<ThreadSafePTZDevice> m_device;
    bool m_initialising = false;
};
} // namespace quarnet
