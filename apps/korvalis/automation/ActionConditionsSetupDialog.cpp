/*
 * Loads, edits and saves the session's condition set on a page of the automation setup, and offers
 * the load and a monitor start to callers without the dialog. Opening the page reads the stored
 * text into the session's set, the editor then works on that set directly, and Commit writes it
 * back. Apply and StartConditionMonitoring both hand the session to the mode's condition monitor.
 * The dialog path shows failures in a message box or lets them pass to the caller, while the two
 * session routines log them and return 0.
 */
#include "korvalis/automation/ActionConditionsSetupDialog.h"

#include "afx/Cursor.h"
#include "basalt/CSV.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/ActionConditionsEditor.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
const char kConditionsSection[] = "Conditions";
const char kConditionsListKey[] = "ConditionsList";

FILETIME ConditionsPageUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The error entry of a failed step: the text's one placeholder takes the exception's text.
void LogConditionsFailure(const CString& format, const CString& error)
{
    // A translated format must keep exactly one %s. When the monitor already runs,
    // StartConditionMonitoring's text ends in: Error: 'Condition monitor is already running.'
    CString text;
    text.Format(format.GetString(), error.GetString());
    SystemLog::Instance().AddError(text, ConditionsPageUtcNow());
}
} // namespace

// Without an owner the session stays null; OnInitDialog then makes no editor and Commit returns
// false.
ActionConditionsSetupDialog::ActionConditionsSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD), m_section(ProjectManager::Instance().GetProjectSection(kConditionsSection)),
      m_session(owner ? owner->GetSession() : nullptr)
{
}

ActionConditionsSetupDialog::~ActionConditionsSetupDialog()
{
    // The editor was given the session's set and surrounding, so it goes before the page lets go
    // of the session.
    m_editor.reset();
    m_session = nullptr;
    m_section = nullptr;
}

CString ActionConditionsSetupDialog::GetTitle()
{
    return TranslateText("RT017", "Conditions");
}

void ActionConditionsSetupDialog::Apply(ProcessControlSession& session)
{
    // Nothing is caught here: Start throws when the monitor already runs or a set cannot be
    // activated, and the caller has to handle it.
    ProcessControlMode::Instance().GetConditionMonitor().Start(false, &session);
}

bool ActionConditionsSetupDialog::IsModified()
{
    return m_editor && m_editor->IsModified();
}

bool ActionConditionsSetupDialog::Commit()
{
    if (!m_session || !m_section || !SaveConditionSet(m_session->GetConditions(), *m_section))
        return false;
    // Reached only after a successful write, so a failed save leaves the page modified and the
    // edits can be committed again.
    if (m_editor)
        m_editor->ClearModified();
    return true;
}

BOOL ActionConditionsSetupDialog::OnInitDialog()
{
    CWaitCursor wait;
    ProcessControlSetupPage::OnInitDialog();
    ActionFunctionFactory* factory = &RealtimeFactory::Instance().GetActionConditionFactory();
    if (m_session && m_section)
    {
        // What the project holds replaces the session's conditions; a damaged text is reported and
        // the editor shows what the set then holds.
        try
        {
            LoadConditionSet(&m_session->GetSurrounding(), factory, *m_section, m_session->GetConditions());
        }
        catch (CException* e)
        {
            e->ReportError();
            e->Delete();
        }
        m_editor = std::make_unique<ActionConditionsEditor>(factory, &m_session->GetSurrounding(),
                                                            &m_session->GetConditions());
        // When the window cannot be made, the page stays empty but the editor object remains, so
        // IsModified and Commit still work.
        if (m_editor->Create(this, true))
        {
            m_editor->ShowWindow(SW_SHOWNOACTIVATE);
            CRect client;
            GetClientRect(&client);
            m_editor->MoveWindow(&client, FALSE);
            const CClientResize::ResizeData resize[] = {
                {static_cast<UINT>(m_editor->GetDlgCtrlID()), CClientResize::stretchX | CClientResize::stretchY}};
            SetResizeData(resize);
        }
    }
    return TRUE;
}

void LoadConditionSet(ActionFunctionSurrounding* surrounding, ActionFunctionFactory* factory, SettingsProfile& section,
                      ActionConditionSet& set)
{
    const CString text = section.GetProfileString(kConditionsListKey, CString());
    if (text.IsEmpty())
    {
        set.Clear();
        return;
    }
    // The third argument names the value as "Conditions\ConditionsList".
    ReadActionConditionSetText(set, text, CString(kConditionsSection) + "\\" + kConditionsListKey, surrounding,
                               factory);
}

int SaveConditionSet(const ActionConditionSet& set, SettingsProfile& section)
{
    try
    {
        // The text is complete before the write begins, so a set that fails to convert leaves the
        // stored value untouched.
        section.WriteProfileString(kConditionsListKey, WriteActionConditionSetText(set));
        return 1;
    }
    catch (CException* e)
    {
        e->ReportError();
        e->Delete();
        return 0;
    }
}

int LoadSessionConditions(ProcessControlSession& session)
{
    try
    {
        CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kConditionsSection);
        LoadConditionSet(&session.GetSurrounding(), &RealtimeFactory::Instance().GetActionConditionFactory(), *section,
                         session.GetConditions());
        return 1;
    }
    catch (CException* e)
    {
        // The text must be taken before Delete destroys the exception.
        const CString error = GetErrorString(e);
        e->Delete();
        CString text;
        text.Format("Loading conditions failed. Error:\n'%s'", error.GetString());
        SystemLog::Instance().AddError(text, ConditionsPageUtcNow());
        return 0;
    }
}

int StartConditionMonitoring(ProcessControlSession& session)
{
    try
    {
        // The last argument asks for an unattended start, in which a device that is not there yet
        // is awaited instead of being connected now.
        ProcessControlMode::Instance().GetConditionMonitor().Start(false, &session, true);
        return 1;
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        LogConditionsFailure(TranslateText("QV001806", "Condition monitor auto-start failed. Error:\n'%s'"), error);
        return 0;
    }
}
} // namespace quarnet
