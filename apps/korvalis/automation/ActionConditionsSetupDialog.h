#pragma once
// The "Conditions" page of the automation setup dialog, and the routines that keep the session's
// condition set in the current project (section "Conditions", value "ConditionsList", the whole
// set as one key/value text) and start condition monitoring when automation mode starts without
// the dialog.

#include "basalt/RefCount.h"
#include "korvalis/automation/ProcessControlSetupPage.h"

#include <memory>

namespace quarnet
{
class ActionConditionSet;
class ActionConditionsEditor;
class ActionFunctionFactory;
class ActionFunctionSurrounding;
class ProcessControlSession;
class SettingsProfile;

class ActionConditionsSetupDialog : public ProcessControlSetupPage
{
public:
    static constexpr UINT IDD = 398;

    explicit ActionConditionsSetupDialog(ProcessControlSetupDialog* owner);
    ~ActionConditionsSetupDialog() override;

    CString GetTitle() override;
    bool Validate(ProcessControlSession&) override { return true; }
    // Starts condition monitoring for the session (its failures go to the setup dialog).
    void Apply(ProcessControlSession& session) override;
    bool IsModified() override;
    // Writes the session's conditions into the project section; false (and still modified) when
    // that failed.
    bool Commit() override;

    ActionConditionsEditor* GetEditor() const { return m_editor.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    CRefcountPtr<SettingsProfile> m_section;
    CRefcountPtr<ProcessControlSession> m_session;
    std::unique_ptr<ActionConditionsEditor> m_editor;
};

// Reads "ConditionsList" of the section into the set (an empty or missing value clears it); the
// stream's and the set's exceptions pass to the caller.
void LoadConditionSet(ActionFunctionSurrounding* surrounding, ActionFunctionFactory* factory, SettingsProfile& section,
                      ActionConditionSet& set);
// Writes the set as "ConditionsList" of the section: 1; a failure shows its message box and gives 0.
int SaveConditionSet(const ActionConditionSet& set, SettingsProfile& section);
// Fills the session's conditions from the project when automation mode starts: 1; a failure is
// written to the system log and gives 0.
int LoadSessionConditions(ProcessControlSession& session);
// Starts the automation mode's condition monitor for the session (interactive: the device
// connection may wait). 1 on success; a failure is written to the system log and gives 0.
int StartConditionMonitoring(ProcessControlSession& session);
} // namespace quarnet
