#pragma once
// The "Conditions" tab of the project-loading dialog: the conditions editor over the monitor's own
// condition set and its filtered factory (no temperature and no Python conditions). The set is
// edited in place; a copy of it taken when the page is made puts it back on the dialog's Cancel.

#include "korvalis/automation/ActionConditionsEditor.h"
#include "win/String.h"

namespace quarnet
{
class ProjectLoadingMonitor;

class ProjectLoadingConditionsPage : public ActionConditionsEditor
{
public:
    explicit ProjectLoadingConditionsPage(ProjectLoadingMonitor* monitor);
    ~ProjectLoadingConditionsPage() override;

    // Puts the set back as it was when the page was made; a failure leaves the set as it is.
    void Restore();

private:
    ProjectLoadingMonitor* m_monitor;
    // The set's text form, taken at construction (empty when it could not be taken).
    CString m_copy;
    bool m_copied = false;
};
} // namespace quarnet
