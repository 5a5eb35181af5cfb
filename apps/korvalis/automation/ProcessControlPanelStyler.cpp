/*
 * Wraps the theme's rollout styler and replaces just the caption colour, index 0, which follows
 * the panel's alarm state and whether the program is live. Other requests go to the inner styler,
 * with plain fallbacks when there is none.
 */
#include "korvalis/automation/ProcessControlPanelStyler.h"

#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"

namespace quarnet
{
ProcessControlPanelStyler::ProcessControlPanelStyler(CRefcountPtr<IRolloutStyler> inner, ProcessControlPanel* panel)
    : m_inner(std::move(inner)), m_panel(panel)
{
}

// When not live, each channel is halved and raised by 96, which gives a paler, greyer tone: 0
// becomes 96 and 255 becomes 223, so the result always fits a byte.
COLORREF ProcessControlPanelStyler::CaptionColor(bool abnormal, bool live)
{
    const COLORREF colour = abnormal ? kAlarmCaption : kNormalCaption;
    if (live)
        return colour;
    const auto fade = [](int c) { return static_cast<BYTE>(c * 0.5 + 96); };
    return RGB(fade(GetRValue(colour)), fade(GetGValue(colour)), fade(GetBValue(colour)));
}

int ProcessControlPanelStyler::GetMetric(int index)
{
    return m_inner ? m_inner->GetMetric(index) : 0;
}

COLORREF ProcessControlPanelStyler::GetColor(int index)
{
    if (index == 0)
        return CaptionColor(m_panel && m_panel->HasAbnormalEntry(), IsLiveRealtime());
    return m_inner ? m_inner->GetColor(index) : GetSysColor(index == 2 ? COLOR_BTNSHADOW : COLOR_BTNFACE);
}

void ProcessControlPanelStyler::DrawCaption(CWnd* window, CDC* dc, const RECT& rect, int expanded, int active)
{
    if (m_inner)
        m_inner->DrawCaption(window, dc, rect, expanded, active);
}
} // namespace quarnet
