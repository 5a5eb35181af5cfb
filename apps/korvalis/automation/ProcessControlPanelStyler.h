#pragma once
// The look of the automation panel: the current theme's rollout look, with captions that tell at a
// glance whether an alarm is on (red) or not (green-grey), faded while the live image is not shown.

#include "basalt/RolloutStyler.h"
#include "korvalis/shell/ApplicationMode.h"

namespace quarnet
{
class ProcessControlPanel;

class ProcessControlPanelStyler : public IRolloutStyler, public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr COLORREF kAlarmCaption = 0x4040C1;
    static constexpr COLORREF kNormalCaption = 0x757D52;

    // Wraps the styler (null: the built-in look); the panel is asked about alarms (may be null).
    ProcessControlPanelStyler(CRefcountPtr<IRolloutStyler> inner, ProcessControlPanel* panel);

    // The caption colour for the states: each channel c becomes c × 0.5 + 96 when not live.
    static COLORREF CaptionColor(bool abnormal, bool live);

    int GetMetric(int index) override;
    // Colour 0 is the caption colour; the others are the wrapped styler's.
    COLORREF GetColor(int index) override;
    void DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int expanded, int active) override;

private:
    CRefcountPtr<IRolloutStyler> m_inner;
    ProcessControlPanel* m_panel;
};
} // namespace quarnet
