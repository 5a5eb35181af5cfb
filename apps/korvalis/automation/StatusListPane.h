#pragma once
// A status list of the automation panel (conditions, alarms and signals, measurement outputs):
// drawn in strong colours while live acquisition is shown, faded otherwise.

#include "basalt/AlarmListControl.h"

namespace quarnet
{
class StatusListPane : public AlarmListControl
{
public:
    // Whether the faded colours are in use.
    bool IsFaded() const;
    // Takes the strong colours while live acquisition is shown, the faded ones otherwise.
    void ChooseStyler();

protected:
    StatusListPane();
    ~StatusListPane() override;

private:
    CRefcountPtr<AlarmListControlDefaultStyler> m_defaultStyler;
    CRefcountPtr<AlarmListControlFadeStyler> m_fadeStyler;
};
} // namespace quarnet
