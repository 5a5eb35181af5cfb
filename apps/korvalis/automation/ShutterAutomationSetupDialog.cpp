/*
 * Lets the user choose, per imager, a condition that holds back the automatic NUC and a trigger
 * that starts one. The page builds one pane for each imager of the live camera and one for each
 * stored record without an imager, and each pane edits its own copy of a record. Collect gathers
 * the panes' current state, which Apply passes to the running shutter controller, Commit saves to
 * the project section and a camera change uses to rebuild the panes. Changes in the condition set
 * reach the panes through the session's observers, from OnInitDialog until the window is
 * destroyed.
 */
#include "korvalis/automation/ShutterAutomationSetupDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/RolloutContainer.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ThermoImagerShutter.h"
#include "feedcore/ThermoProbeNames.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

#include <mutex>

namespace quarnet
{
namespace
{
// In dialog units. The placeholder below ends at 4 + 292 = 296 and 40 + 152 = 192, which leaves a
// margin of 4 at the right and at the bottom.
constexpr short kShutterPageWidth = 300;
constexpr short kShutterPageHeight = 196;
// Pane styles: captioned, open; the low bits tell a connected imager (4) from one that is not (5).
constexpr DWORD kShutterPanePresent = 0x10000004 | CRolloutContainer::kPaneExpanded;
constexpr DWORD kShutterPaneAbsent = 0x10000005 | CRolloutContainer::kPaneExpanded;

// Runs from each pane's constructor, hence the once flag: the template is registered a single
// time, before the first pane window is created from it.
void RegisterShutterTemplates()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using P = ShutterAutomationSetupPage;
            // Without CBS_SORT the items stay in the order they were added. GetConditions depends
            // on this, as it takes position 0 of the prevent list for the constant-true condition.
            constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            constexpr DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             P::IDD,
                             "",
                             0,
                             0,
                             280,
                             58,
                             WS_CHILD,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Button", P::kPreventCheck,
                                  "QV002191_Prevent automatic NUC when condition is met:", 4, 3, 270, 10, check},
                                 {"ComboBox", P::kPreventList, "", 14, 15, 180, 80, list},
                                 {"Button", P::kTriggerCheck, "QV002192_Run NUC on trigger:", 4, 31, 270, 10, check},
                                 {"ComboBox", P::kTriggerList, "", 14, 43, 180, 80, list},
                                 {"Static", P::kNotSupportedText,
                                  "QV002190_Shutter control is not supported for this camera.", 4, 6, 270, 10, SS_LEFT},
                             }});
        });
}

// Has no once flag, unlike the pane template: CreatePage calls it each time, just before the
// window is created, so that this template is the one in force.
void RegisterShutterPageTemplate()
{
    using D = ShutterAutomationSetupDialog;
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            kShutterPageWidth,
            kShutterPageHeight,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Static", D::kDescription,
                 "QV002189_Camera needs to close the shutter periodically to do the non-uniformity correction (NUC). "
                 "It is possible to control the time when automatic NUC is allowed to run. NUC can also be initiated "
                 "explicitly with a trigger condition.",
                 4, 3, 292, 34, SS_LEFT},
                {"Static", D::kPlaceholder, "", 4, 40, 292, 152, SS_LEFT},
            }});
}

// Null when the pane has no such control; the callers test for it.
CComboBox* ShutterCombo(CWnd* pane, int id)
{
    return static_cast<CComboBox*>(pane->GetDlgItem(id));
}
} // namespace

// ---- imager pane

BEGIN_MESSAGE_MAP(ShutterAutomationSetupPage, CDialog)
ON_BN_CLICKED(ShutterAutomationSetupPage::kPreventCheck, OnCheckClicked)
ON_BN_CLICKED(ShutterAutomationSetupPage::kTriggerCheck, OnCheckClicked)
ON_CBN_SELCHANGE(ShutterAutomationSetupPage::kPreventList, OnListChanged)
ON_CBN_SELCHANGE(ShutterAutomationSetupPage::kTriggerList, OnListChanged)
END_MESSAGE_MAP()

ShutterAutomationSetupPage::ShutterAutomationSetupPage(const ImagerKey& key, bool supported,
                                                       const CameraShutterConditions& record,
                                                       ActionConditionSet* conditions)
    : m_key(key), m_supported(supported), m_record(record), m_conditions(conditions)
{
    RegisterShutterTemplates();
}

ShutterAutomationSetupPage::~ShutterAutomationSetupPage() = default;

BOOL ShutterAutomationSetupPage::CreatePane(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent);
}

BOOL ShutterAutomationSetupPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (m_supported)
    {
        if (CWnd* text = GetDlgItem(kNotSupportedText))
            text->ShowWindow(SW_HIDE);
        Fill();
    }
    else
    {
        // Hides every control, then brings back the one text that explains why there is nothing to
        // set.
        for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            child->ShowWindow(SW_HIDE);
        if (CWnd* text = GetDlgItem(kNotSupportedText))
            text->ShowWindow(SW_SHOW);
    }
    // A newly filled pane counts as unmodified. Later calls of Fill leave the flag alone as well,
    // because SetCurSel and CheckDlgButton send no change or click notification.
    m_modified = 0;
    return TRUE;
}

// Rebuilds both lists from the condition set and selects what m_record names. The lists are
// emptied first, so picks that exist just in the controls are lost unless GetConditions has copied
// them into m_record before.
void ShutterAutomationSetupPage::Fill()
{
    CComboBox* prevent = ShutterCombo(this, kPreventList);
    CComboBox* trigger = ShutterCombo(this, kTriggerList);
    if (!prevent || !trigger)
        return;
    const CString alwaysName = ActionCondition::ConstTrueConditionName();
    prevent->ResetContent();
    trigger->ResetContent();
    int preventSelection = -1;
    int triggerSelection = -1;
    // The first item after the reset, so it gets position 0. It is shown under a display name that
    // differs from the stored one, which is why it is read back by position and not by its text.
    const int always = prevent->AddString(ActionFunctionDisplayName(alwaysName).GetString());
    if (m_record.preventCondition == alwaysName)
        preventSelection = always;
    // Without a condition set the prevent list holds the constant-true entry alone and the trigger
    // list stays empty.
    if (m_conditions)
        for (const auto& function : m_conditions->GetFunctions())
        {
            const CString& name = function->GetName();
            // The constant-true condition is in the prevent list already, and constants are not
            // offered as triggers. With conditions A and B the prevent list has A at 1 and B at 2,
            // the trigger list A at 0 and B at 1.
            if (IsConstCondition(name) || !dynamic_cast<const ActionCondition*>(static_cast<ActionFunction*>(function)))
                continue;
            const int item = prevent->AddString(name.GetString());
            if (preventSelection < 0 && name == m_record.preventCondition)
                preventSelection = item;
            // The trigger list shows trigger names while the record stores the condition's name;
            // GetConditions converts back.
            const int triggerItem = trigger->AddString(ConditionTriggerName(name).GetString());
            if (triggerSelection < 0 && name == m_record.nucTriggerCondition)
                triggerSelection = triggerItem;
        }
    prevent->SetCurSel(preventSelection);
    trigger->SetCurSel(triggerSelection);
    // A condition that is no longer in the set leaves the selection at -1 and switches its option
    // off. A record enabled with a deleted condition thus comes up unchecked, with nothing
    // selected.
    m_record.enablePreventCondition = preventSelection >= 0 && m_record.enablePreventCondition;
    m_record.enableNucTrigger = triggerSelection >= 0 && m_record.enableNucTrigger;
    CheckDlgButton(kPreventCheck, m_record.enablePreventCondition ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kTriggerCheck, m_record.enableNucTrigger ? BST_CHECKED : BST_UNCHECKED);
    // Must follow the check boxes, since it reads their state.
    EnableLists();
}

// A disabled list keeps its selection, so checking the box again brings the earlier choice back;
// GetConditions returns that choice even while the box is unchecked.
void ShutterAutomationSetupPage::EnableLists()
{
    if (CWnd* list = GetDlgItem(kPreventList))
        list->EnableWindow(IsDlgButtonChecked(kPreventCheck) == BST_CHECKED);
    if (CWnd* list = GetDlgItem(kTriggerList))
        list->EnableWindow(IsDlgButtonChecked(kTriggerCheck) == BST_CHECKED);
}

// Returns false for an imager without shutter control, which makes Collect leave it out. Otherwise
// the record gets the pane's own key and the state of the controls, or of m_record when there is
// no window.
bool ShutterAutomationSetupPage::GetConditions(CameraShutterConditions& record)
{
    if (!m_supported)
        return false;
    record.imagerIndex = m_key.index;
    record.imagerName = m_key.name;
    if (!m_hWnd)
    {
        // A pane whose window is gone keeps what it had.
        record.enablePreventCondition = m_record.enablePreventCondition;
        record.preventCondition = m_record.preventCondition;
        record.enableNucTrigger = m_record.enableNucTrigger;
        record.nucTriggerCondition = m_record.nucTriggerCondition;
        return true;
    }
    record.enablePreventCondition = IsDlgButtonChecked(kPreventCheck) == BST_CHECKED;
    // Emptied first, because with no selection (-1) neither branch below sets a name.
    record.preventCondition.Empty();
    if (CComboBox* prevent = ShutterCombo(this, kPreventList))
    {
        const int selected = prevent->GetCurSel();
        if (selected == 0)
            record.preventCondition = ActionCondition::ConstTrueConditionName();
        else if (selected > 0)
            prevent->GetLBText(selected, record.preventCondition);
    }
    record.enableNucTrigger = IsDlgButtonChecked(kTriggerCheck) == BST_CHECKED;
    record.nucTriggerCondition.Empty();
    if (CComboBox* trigger = ShutterCombo(this, kTriggerList))
    {
        const int selected = trigger->GetCurSel();
        if (selected >= 0)
        {
            CString text;
            trigger->GetLBText(selected, text);
            TriggerToConditionName(text, record.nucTriggerCondition);
        }
    }
    return true;
}

void ShutterAutomationSetupPage::Refresh()
{
    if (!m_supported)
        return;
    // The controls are read before Fill empties the lists; otherwise picks not yet saved would
    // fall back to the older m_record.
    GetConditions(m_record);
    Fill();
}

void ShutterAutomationSetupPage::Rename(const CString& oldName, const CString& newName)
{
    if (!m_supported)
        return;
    // The order matters: the controls still show the old name, so they are read first, the name is
    // replaced in the record, and Fill then looks for the new one. The condition set must list the
    // new name by then, or the selection is lost and the option goes off.
    GetConditions(m_record);
    if (IsSameActionFunction(m_record.preventCondition, oldName))
        m_record.preventCondition = newName;
    if (IsSameActionFunction(m_record.nucTriggerCondition, oldName))
        m_record.nucTriggerCondition = newName;
    Fill();
}

void ShutterAutomationSetupPage::OnCheckClicked()
{
    m_modified = 1;
    EnableLists();
}

void ShutterAutomationSetupPage::OnListChanged()
{
    m_modified = 1;
}

// ---- the page

BEGIN_MESSAGE_MAP(ShutterAutomationSetupDialog, ProcessControlSetupPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

ShutterAutomationSetupDialog::ShutterAutomationSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD), AppMessageSubscriber(1),
      m_section(ProjectManager::Instance().GetProjectSection(CameraShutterController::kSectionName)),
      m_container(std::make_unique<CRolloutContainer>(53)),
      m_alive(std::make_shared<ShutterAutomationSetupDialog*>(this))
{
}

ShutterAutomationSetupDialog::~ShutterAutomationSetupDialog()
{
    // Expires the weak pointer held by a posted rebuild, which then does nothing. The panes go
    // next, while the container that shows them still exists.
    m_alive.reset();
    StopObserving();
    ClearPanes();
}

BOOL ShutterAutomationSetupDialog::CreatePage(CWnd* parent)
{
    // The setup dialog registers plain pages for every kind; this page brings its own controls.
    RegisterShutterPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString ShutterAutomationSetupDialog::GetTitle()
{
    return TranslateText("QV002186", "Shutter Control");
}

// Null without an owner dialog or a session; the panes accept that and offer no conditions from
// the set.
ActionConditionSet* ShutterAutomationSetupDialog::GetConditionSet() const
{
    ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr;
    return session ? &session->GetConditions() : nullptr;
}

BOOL ShutterAutomationSetupDialog::OnInitDialog()
{
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CRect place(0, 0, 0, 0);
    if (CWnd* placeholder = GetDlgItem(kPlaceholder))
    {
        // The placeholder's rectangle comes in screen coordinates, while a child window is placed
        // in client coordinates.
        placeholder->GetWindowRect(&place);
        ScreenToClient(&place);
    }
    // The container takes the placeholder's place and control ID. If it cannot be created,
    // Populate still makes the panes, without windows, so the stored records survive a Commit.
    if (m_container->Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place, this, kPlaceholder))
    {
        if (CWnd* placeholder = GetDlgItem(kPlaceholder))
            m_container->SetWindowPos(placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const CClientResize::ResizeData resize[] = {{kDescription, CClientResize::stretchX}};
        SetResizeData(resize);
    }
    // Starts from what the project section holds, not from what the controller is running with.
    Populate(LoadShutterConditions(m_section));
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
    {
        // Added after the panes are filled. m_observing records that there is a sink to remove, so
        // StopObserving does nothing on a page that never got this far.
        session->GetSurrounding().Observers().AddSink(*this);
        m_observing = true;
    }
    return TRUE;
}

// Takes each pane out of the container, destroys its window and frees the objects last, so the
// container is not left pointing to a freed pane.
void ShutterAutomationSetupDialog::ClearPanes()
{
    for (auto& pane : m_panes)
    {
        // Goes backwards because removing a pane shifts the positions after it.
        if (m_container && m_container->m_hWnd)
            for (int position = m_container->GetPaneCount() - 1; position >= 0; --position)
                if (m_container->GetPaneWindow(m_container->GetPaneId(position)) == pane.get())
                    m_container->RemovePane(m_container->GetPaneId(position));
        // Tested here because a pane may never have had a window, or may have lost it on removal
        // from the container.
        if (pane->m_hWnd)
            pane->DestroyWindow();
    }
    m_panes.clear();
}

// Shows the live imagers first, in the order of the source, then the records left over. With
// records for A and C and a camera that has imagers A and B, the panes are A, B and "C (not
// present)". Without a live supply each record becomes a "not present" pane.
void ShutterAutomationSetupDialog::Populate(const CameraShutterConditionsList& records)
{
    ClearPanes();
    // AddPane erases the record it uses from this copy, so what remains after the live imagers
    // belongs to none of them.
    CameraShutterConditionsList copy = records;
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr)
        ForEachShutterImager(supply->GetImageSource(),
                             [&](const ShutterImager& imager) {
                                 AddPane(ImagerKey{imager.index, imager.name}, imager.shutter != nullptr, true, copy);
                             });
    while (!copy.empty())
    {
        // The key is copied, since AddPane erases the record it comes from. Such a pane counts as
        // supported and stays editable, although no imager is there to ask.
        const ImagerKey key{copy.front().imagerIndex, copy.front().imagerName};
        const size_t before = copy.size();
        AddPane(key, true, false, copy);
        // The record always matches its own key; never loop on one that would not.
        if (copy.size() == before)
            copy.erase(copy.begin());
    }
    if (m_container->m_hWnd)
        m_container->RecalcLayout();
}

void ShutterAutomationSetupDialog::AddPane(const ImagerKey& key, bool supported, bool present,
                                           CameraShutterConditionsList& copy)
{
    CameraShutterConditions record;
    if (CameraShutterConditions* found = FindShutterConditions(copy, key))
    {
        // Copied before the erase, which makes the pointer invalid. The pointer's distance from
        // the start of the data is the index: a match on the third record gives 2.
        record = *found;
        copy.erase(copy.begin() + (found - copy.data()));
    }
    // Applies to both cases: a new record gets its key here, and a found one takes over the
    // imager's current index and name.
    record.imagerIndex = key.index;
    record.imagerName = key.name;
    CString title = key.name;
    if (!present)
        title += " (" + TranslateText("QV002187", "not present") + ")";
    auto pane = std::make_unique<ShutterAutomationSetupPage>(key, supported, record, GetConditionSet());
    if (!m_container->m_hWnd || !pane->CreatePane(m_container.get()))
    {
        // Without windows the pane still keeps its record, so that nothing stored is lost.
        m_panes.push_back(std::move(pane));
        return;
    }
    // ClearPanes does not reset this counter, so rebuilt panes get new IDs: if the last one was 2,
    // the next two are 3 and 4. The number of panes comes from m_panes instead.
    ++m_paneCount;
    m_container->AddPane(pane.get(), m_paneCount, title, present ? kShutterPanePresent : kShutterPaneAbsent);
    m_panes.push_back(std::move(pane));
}

// Reads the current edits, saved or not. Panes of absent imagers are included, so a camera that is
// disconnected for a while does not lose its settings.
void ShutterAutomationSetupDialog::Collect(CameraShutterConditionsList& records)
{
    records.clear();
    for (auto& pane : m_panes)
    {
        CameraShutterConditions record;
        if (pane->GetConditions(record))
            records.push_back(record);
    }
}

int ShutterAutomationSetupDialog::GetPaneCount() const
{
    return static_cast<int>(m_panes.size());
}

// A position below 0 or past the end gives null.
ShutterAutomationSetupPage* ShutterAutomationSetupDialog::GetPane(int position) const
{
    return position >= 0 && position < GetPaneCount() ? m_panes[size_t(position)].get() : nullptr;
}

// The caption is kept by the container alone, so the pane is looked up there by its window; a pane
// without one has an empty title.
CString ShutterAutomationSetupDialog::GetPaneTitle(int position) const
{
    ShutterAutomationSetupPage* pane = GetPane(position);
    if (!pane || !m_container->m_hWnd)
        return CString();
    for (int i = 0; i < m_container->GetPaneCount(); ++i)
        if (m_container->GetPaneWindow(m_container->GetPaneId(i)) == pane)
            return m_container->GetPaneCaption(m_container->GetPaneId(i));
    return CString();
}

// Starts the controller with the edited records but does not save them; Commit saves them and
// leaves the controller as it is.
void ShutterAutomationSetupDialog::Apply(ProcessControlSession&)
{
    CameraShutterConditionsList records;
    Collect(records);
    ProcessControlMode::Instance().GetShutterController().Start(records);
}

bool ShutterAutomationSetupDialog::IsModified()
{
    for (const auto& pane : m_panes)
        if (pane->IsModified())
            return true;
    return false;
}

bool ShutterAutomationSetupDialog::Commit()
{
    CameraShutterConditionsList records;
    Collect(records);
    SaveShutterConditions(m_section, records);
    return true;
}

void ShutterAutomationSetupDialog::OnAppMessage(const AppMessage& message)
{
    if (message.code != AppMsg::LiveSupplyAttached && message.code != AppMsg::LiveSupplyDetaching)
        return;
    // One rebuild is enough for several messages: a detach followed by an attach before the queue
    // runs posts once. Without a window there is nothing to rebuild.
    if (m_repopulatePosted || !m_hWnd)
        return;
    // The page may be gone when the queue runs. The posted function therefore holds a weak pointer
    // and returns if it has expired.
    std::weak_ptr<ShutterAutomationSetupDialog*> alive = m_alive;
    // The flag takes the result of Post, so a failed post does not block the next message. The
    // function clears it before it rebuilds, and a message arriving during the rebuild can then
    // post another.
    m_repopulatePosted = CRunLaterQueue::Post(
        [alive]
        {
            const auto page = alive.lock();
            if (!page)
                return;
            (*page)->m_repopulatePosted = false;
            // The panes follow the camera without losing what was edited.
            CameraShutterConditionsList records;
            (*page)->Collect(records);
            (*page)->Populate(records);
        });
}

// Answers from the current edits, not from the saved records. A condition that is selected but
// unchecked does not count as used, and the page reports itself once however many panes use the
// condition.
void ShutterAutomationSetupDialog::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    CameraShutterConditionsList records;
    Collect(records);
    for (const CameraShutterConditions& record : records)
        if ((record.enablePreventCondition && IsSameActionFunction(record.preventCondition, query.name)) ||
            (record.enableNucTrigger && IsSameActionFunction(record.nucTriggerCondition, query.name)))
        {
            query.users.push_back(TranslateText("QV002188", "Camera shutter control condition"));
            return;
        }
}

void ShutterAutomationSetupDialog::OnActionFunctionRenamed(ActionFunctionSurrounding&,
                                                           const std::vector<CString>& names)
{
    // names[0] is the old name and names[1] the new one; a shorter list is ignored.
    if (names.size() < 2)
        return;
    for (auto& pane : m_panes)
        pane->Rename(names[0], names[1]);
}

void ShutterAutomationSetupDialog::RefreshPanes()
{
    for (auto& pane : m_panes)
        pane->Refresh();
}

// Called on window destruction and again from the destructor; the flag turns the second call into
// a no-op. It is cleared even when the session can no longer be reached.
void ShutterAutomationSetupDialog::StopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
        session->GetSurrounding().Observers().RemoveSink(*this);
}

void ShutterAutomationSetupDialog::OnDestroy()
{
    // Done before the base class handles the message, so that no notification about conditions
    // reaches a page whose window is going away.
    StopObserving();
    ProcessControlSetupPage::OnDestroy();
}
} // namespace quarnet
