/*
 * Keeps two stylers for the life of the list, the faded one built on the default one, and switches
 * between them according to IsLiveRealtime when ChooseStyler is called.
 */
#include "korvalis/automation/StatusListPane.h"

#include "korvalis/shell/ApplicationMode.h"

namespace quarnet
{
// m_defaultStyler must stay declared before m_fadeStyler, which is constructed from it.
StatusListPane::StatusListPane()
    : m_defaultStyler(new AlarmListControlDefaultStyler), m_fadeStyler(new AlarmListControlFadeStyler(m_defaultStyler))
{
}

StatusListPane::~StatusListPane() = default;

bool StatusListPane::IsFaded() const
{
    return GetStyler() == static_cast<AlarmListControlStyler*>(m_fadeStyler);
}

void StatusListPane::ChooseStyler()
{
    // Without a window nothing is chosen, so a call is needed after creation.
    if (!m_hWnd)
        return;
    AlarmListControlStyler* wanted = IsLiveRealtime() ? static_cast<AlarmListControlStyler*>(m_defaultStyler)
                                                      : static_cast<AlarmListControlStyler*>(m_fadeStyler);
    if (GetStyler() != wanted)
        SetStyler(wanted);
}
} // namespace quarnet
