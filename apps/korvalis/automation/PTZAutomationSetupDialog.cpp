/*
 * Lets the user choose the patrol's condition and hold time on a page of the automation setup
 * dialog. OnInitDialog loads the stored settings into the controls and subscribes to changes of
 * the session's action functions, so that the condition list follows additions, deletions,
 * reordering and renaming. GetConfig reads the controls back for both ways out: Apply starts the
 * controller with them, and Commit writes them to the project section. m_modified records unsaved
 * edits, and m_initialising keeps the filling of the controls from counting as one.
 */
#include "korvalis/automation/PTZAutomationSetupDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ConditionList.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"

namespace quarnet
{
namespace
{
void RegisterPTZPageTemplate()
{
    using D = PTZAutomationSetupDialog;
    // The spin control must directly follow the hold time edit, since UDS_AUTOBUDDY takes the
    // preceding window as its buddy and UDS_SETBUDDYINT writes the number there.
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            300,
            196,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Button", D::kGroup, "QV002403_Patrol mode", 4, 3, 292, 62, BS_GROUPBOX},
                {"Static", D::kConditionLabel, "QV002404_Run when this condition is met:", 10, 16, 200, 8, SS_LEFT},
                {"ComboBox", D::kConditionList, "", 10, 27, 180, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
                {"Static", 0xFFFF, "QV002405_Each preset hold time:", 10, 47, 110, 8, SS_LEFT},
                {"Edit", D::kDwellEdit, "", 122, 45, 44, 12, WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP},
                {"msctls_updown32", D::kDwellSpin, "", 166, 45, 10, 12,
                 UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS},
                {"Static", 0xFFFF, "QV000780_s", 180, 47, 20, 8, SS_LEFT},
            }});
}
} // namespace

BEGIN_MESSAGE_MAP(PTZAutomationSetupDialog, ProcessControlSetupPage)
ON_CBN_SELCHANGE(PTZAutomationSetupDialog::kConditionList, OnModified)
ON_EN_CHANGE(PTZAutomationSetupDialog::kDwellEdit, OnModified)
ON_WM_DESTROY()
END_MESSAGE_MAP()

PTZAutomationSetupDialog::PTZAutomationSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD),
      m_section(ProjectManager::Instance().GetProjectSection(PTZAutomationConfig::kSectionName))
{
}

// Covers a page destroyed without OnDestroy having run; after a normal OnDestroy the call does
// nothing, because m_observing is already false.
PTZAutomationSetupDialog::~PTZAutomationSetupDialog()
{
    StopObserving();
}

BOOL PTZAutomationSetupDialog::CreatePage(CWnd* parent)
{
    // The setup dialog registers plain pages for every kind; this page brings its own controls.
    RegisterPTZPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString PTZAutomationSetupDialog::GetTitle()
{
    return TranslateText("QV002389", "P&T Control");
}

BOOL PTZAutomationSetupDialog::OnInitDialog()
{
    m_initialising = true;
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {{kGroup, CClientResize::stretchX}};
    SetResizeData(resize);
    PTZAutomationConfig config;
    if (m_section)
        ReadProfileObject(*m_section, PTZAutomationConfig::kObjectKey, config);
    FillConditions(config.condition);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kDwellSpin)))
    {
        // The range is set before the position because the control limits a position to its
        // current range; a stored 3600 would otherwise not survive.
        spin->SetRange32(PTZAutomationConfig::kMinDwellTime, PTZAutomationConfig::kMaxDwellTime);
        spin->SetPos32(config.dwellTime);
    }
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
    {
        session->GetSurrounding().Observers().AddSink(*this);
        m_observing = true;
    }
    // Cleared after the controls are filled, so a freshly opened page counts as unmodified.
    m_modified = 0;
    m_initialising = false;
    return TRUE;
}

// Rebuilds the list around the given name. Callers that want to keep the user's choice must read
// it before the call and pass it in, as the change handlers below do.
void PTZAutomationSetupDialog::FillConditions(const CString& selected)
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kConditionList));
    if (!list)
        return;
    ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr;
    // A condition on the P&T position cannot drive the patrol that moves it.
    PopulateConditions(*list, session ? &session->GetConditions() : nullptr, selected,
                       ActionConditionPTZ::StaticClassId());
}

CString PTZAutomationSetupDialog::GetSelectedConditionName()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kConditionList));
    return list ? GetSelectedCondition(*list) : CString();
}

// Reads the controls, not the stored settings, so uncommitted edits are included. Without a spin
// control the default of 10 seconds is used, and the constructor clamps a number typed outside the
// range, such as 0, to the nearest limit.
PTZAutomationConfig PTZAutomationSetupDialog::GetConfig()
{
    int dwell = PTZAutomationConfig().dwellTime;
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(kDwellSpin)))
        dwell = spin->GetPos32();
    return PTZAutomationConfig(GetSelectedConditionName(), dwell);
}

// Passes wait as false, so no wait box appears. Exceptions from Start reach the caller, whether
// the controller is already running or the device fails to connect; a disabled selection on a
// stopped controller starts nothing.
void PTZAutomationSetupDialog::Apply(ProcessControlSession& session)
{
    ProcessControlMode::Instance().GetPTZController().Start(false, session, GetConfig());
}

// Without a project section nothing is written, yet the page still counts as unmodified and the
// result is true.
bool PTZAutomationSetupDialog::Commit()
{
    if (m_section)
        WriteProfileObject(*m_section, PTZAutomationConfig::kObjectKey, GetConfig());
    m_modified = 0;
    return true;
}

void PTZAutomationSetupDialog::OnModified()
{
    // Setting the spin position in OnInitDialog changes the edit field and so lands here too; the
    // flag keeps that from looking like an edit by the user.
    if (!m_initialising)
        m_modified = 1;
}

// Can be called repeatedly: the flag is cleared first, so the sink is removed at most once per
// subscription.
void PTZAutomationSetupDialog::StopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
        session->GetSurrounding().Observers().RemoveSink(*this);
}

void PTZAutomationSetupDialog::OnDestroy()
{
    // Runs before the base class handles the destruction, so no change event reaches handlers
    // whose controls are going away.
    StopObserving();
    ProcessControlSetupPage::OnDestroy();
}

// Reports this page as a user of the queried function when its name is the one selected at the
// moment, even if that choice has not been committed.
void PTZAutomationSetupDialog::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    const CString selected = GetSelectedConditionName();
    if (!selected.IsEmpty() && IsSameActionFunction(selected, query.name))
        query.users.push_back(TranslateText("QV002429", "Patrol mode condition"));
}

void PTZAutomationSetupDialog::OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&)
{
    FillConditions(GetSelectedConditionName());
}

void PTZAutomationSetupDialog::OnActionFunctionOrderChanged(ActionFunctionSurrounding&)
{
    FillConditions(GetSelectedConditionName());
}

// When the selected condition is deleted, the choice falls back to constant-false, which turns the
// patrol off. Selecting an entry from code sends no CBN_SELCHANGE, so the change has to be marked
// as modified here. Deleting another function just refreshes the list and keeps the choice.
void PTZAutomationSetupDialog::OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name)
{
    const CString selected = GetSelectedConditionName();
    if (!selected.IsEmpty() && IsSameActionFunction(selected, name))
    {
        FillConditions(ActionCondition::ConstFalseConditionName());
        m_modified = 1;
    }
    else
        FillConditions(selected);
}

void PTZAutomationSetupDialog::OnActionFunctionRenamed(ActionFunctionSurrounding&, const std::vector<CString>& names)
{
    // The old name comes first and the new one second; with fewer than two names there is nothing
    // to follow.
    if (names.size() < 2)
        return;
    const CString selected = GetSelectedConditionName();
    if (!selected.IsEmpty() && IsSameActionFunction(selected, names[0]))
    {
        // Selecting the new name keeps the same condition chosen. The page is marked modified
        // because the project section may still hold the old name until Commit.
        FillConditions(names[1]);
        m_modified = 1;
    }
}
} // namespace quarnet
