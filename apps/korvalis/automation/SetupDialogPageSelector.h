#pragma once
// Brings a page of the automation setup dialog forward, as a location's warning about that page
// does.

#include "korvalis/acquisition/RecordingLocation.h"

namespace quarnet
{
class ProcessControlSetupDialog;
class ProcessControlSetupPage;

class SetupDialogPageSelector : public SetupPageSelector
{
public:
    SetupDialogPageSelector(ProcessControlSetupDialog* owner, ProcessControlSetupPage* page)
        : m_owner(owner), m_page(page)
    {
    }
    void SelectPage(CWnd*) override;

private:
    ProcessControlSetupDialog* m_owner;
    ProcessControlSetupPage* m_page;
};
} // namespace quarnet
