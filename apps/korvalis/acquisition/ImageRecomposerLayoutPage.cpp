/*
 * Lets the user edit the recomposer's layout in a dialog page with one rollout pane per panel, and
 * shows the result at once. The controls hold the edit state: when a box, list, spin or name
 * changes, ApplyControls reads the panes in order into m_working and hands that to the
 * recomposer's SetLayout. Pane order is therefore panel order. The page also listens to the
 * condition set, so the panes' condition lists follow additions, deletions, renames and
 * reordering. CommitPage validates the applied layout, while CancelPage puts back the layout that
 * was read when the page opened.
 */
#include "korvalis/acquisition/ImageRecomposerLayoutPage.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/DialogEnter.h"
#include "basalt/RolloutContainer.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/ImageRecomposerSetupDialog.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "win/Exception.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace quarnet
{
namespace
{
// A check box drawn as a button that stays pressed while checked.
constexpr DWORD kRecomposerPushLike = 0x1000;
// Every pane has a caption and starts open.
constexpr DWORD kRecomposerPaneStyle = CRolloutContainer::kPaneCaption | CRolloutContainer::kPaneExpanded;

// Called from both constructors, because the templates must be registered before either Create
// asks for its IDD.
void RegisterRecomposerLayoutTemplates()
{
    // A page and its panes each pass here, but the registration runs a single time; if it threw,
    // the next caller would try again.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using P = ImageRecomposerLayoutPage;
            constexpr DWORD edit = ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP;
            // An automatic buddy is the control just before the spin, so each updown entry has to
            // follow its edit in the template. With the buddy integer set, moving the spin
            // rewrites the edit's text, which raises the edit's change notification.
            constexpr DWORD spin = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             P::IDD,
                             "",
                             0,
                             0,
                             290,
                             270,
                             WS_CHILD,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Button", P::kEnable, "D0015_Enable", 6, 6, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                                 {"Static", P::kCountLabel, "QV001981_Panels count:", 6, 24, 70, 8, 0},
                                 {"Edit", P::kCount, "", 80, 22, 36, 14, edit},
                                 {"msctls_updown32", P::kCountSpin, "", 116, 22, 10, 14, spin},
                                 {"Static", P::kInRowLabel, "QV001982_Panels in one row:", 136, 24, 90, 8, 0},
                                 {"Edit", P::kInRow, "", 228, 22, 36, 14, edit},
                                 {"msctls_updown32", P::kInRowSpin, "", 264, 22, 10, 14, spin},
                                 {"Button", P::kTestRun, "QV001983_Test Run Conditions", 184, 4, 100, 14,
                                  BS_AUTOCHECKBOX | kRecomposerPushLike | WS_TABSTOP},
                                 {"Static", P::kPanes, "", 6, 42, 278, 222, 0},
                             }});
            using D = ImageRecomposerPanelDialog;
            // The lists are unsorted on purpose of position: an item's index is the camera index
            // in the source list, and item 0 is "every frame" in the condition list. Adding
            // CBS_SORT would break both.
            constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{D::IDD,
                                             "",
                                             0,
                                             0,
                                             260,
                                             62,
                                             WS_CHILD,
                                             "MS Shell Dlg",
                                             8,
                                             {
                                                 {"Button", D::kName, "\"\"", 6, 4, 24, 14, BS_PUSHBUTTON | WS_TABSTOP},
                                                 {"Static", 0xffff, "QV001984_Image source:", 36, 7, 80, 8, 0},
                                                 {"ComboBox", D::kSource, "", 120, 4, 134, 100, list},
                                                 {"Static", 0xffff, "**(QV001985_Update condition):", 36, 25, 80, 8, 0},
                                                 {"ComboBox", D::kCondition, "", 120, 22, 134, 100, list},
                                                 {"Button", D::kClearOthers, "QV001986_Clear other panels", 120, 42,
                                                  134, 12, BS_AUTOCHECKBOX | WS_TABSTOP},
                                             }});
        });
}

bool IsConstTrueRecomposerCondition(const CString& name)
{
    return IsSameActionFunction(name, ActionCondition::ConstTrueConditionName());
}

// The item of the combo box whose text is exactly the text; -1 for none.
int FindRecomposerComboItem(const CComboBox& combo, const CString& text)
{
    // The comparison is case sensitive, unlike the combo box's own exact search, so two names that
    // differ only in case remain distinct items.
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        CString item;
        combo.GetLBText(i, item);
        if (item == text)
            return i;
    }
    return -1;
}

// Reaches direct children only. Controls inside the panes need their own call, which EnablePanes
// makes for each pane.
void EnableRecomposerChildren(CWnd* window, bool enable)
{
    if (!window || !window->GetSafeHwnd())
        return;
    for (CWnd* child = window->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        child->EnableWindow(enable ? TRUE : FALSE);
}
} // namespace

// ImageRecomposerPanelDialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ImageRecomposerPanelDialog, CDialog)
ON_BN_CLICKED(ImageRecomposerPanelDialog::kName, OnEditName)
ON_BN_CLICKED(ImageRecomposerPanelDialog::kClearOthers, OnChanged)
ON_CBN_SELCHANGE(ImageRecomposerPanelDialog::kSource, OnChanged)
ON_CBN_SELCHANGE(ImageRecomposerPanelDialog::kCondition, OnChanged)
END_MESSAGE_MAP()

ImageRecomposerPanelDialog::ImageRecomposerPanelDialog(ImageRecomposerLayoutPage* page, int firstPanel)
    : CDialog(IDD, nullptr), m_page(page), m_firstPanel(firstPanel)
{
    RegisterRecomposerLayoutTemplates();
}

int ImageRecomposerPanelDialog::Create(CWnd* container)
{
    return CreateChildFromTemplate(IDD, container) ? 1 : 0;
}

BOOL ImageRecomposerPanelDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    if (!m_firstPanel)
        if (CWnd* clear = GetDlgItem(kClearOthers))
        {
            // Only the first panel may blank the others.
            CRect check;
            // The rectangle is measured before the box is hidden, and the dialog then gives up
            // that height: 62 template units less the 12 of the box leave 50. The hidden box still
            // exists, so a stored clear_others value passes through FillSources and ReadPanel
            // unchanged.
            clear->GetWindowRect(&check);
            clear->ShowWindow(SW_HIDE);
            CRect own;
            GetWindowRect(&own);
            SetWindowPos(nullptr, 0, 0, own.Width(), std::max(0, own.Height() - check.Height()),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    return TRUE;
}

CComboBox* ImageRecomposerPanelDialog::Combo(UINT id) const
{
    // Null when the control is missing or is not a combo box; the callers test for it.
    return dynamic_cast<CComboBox*>(GetDlgItem(static_cast<int>(id)));
}

// Shows a panel's values in the controls. Selecting items and checking the box from code sends no
// selection or click notification, so OnChanged does not run on a half-filled pane.
void ImageRecomposerPanelDialog::FillSources(const std::vector<CString>& cameraNames, const ImageRecomposerPanel& panel)
{
    m_name = panel.name;
    if (CComboBox* sources = Combo(kSource))
    {
        sources->ResetContent();
        for (size_t i = 0; i < cameraNames.size(); ++i)
        {
            const int item = sources->AddString(CompositionCameraDisplayName(static_cast<int>(i), cameraNames[i]));
            // A source index with no camera matches no item and leaves the list unselected. With
            // two cameras, index 5 selects nothing, and ReadPanel then returns the largest
            // uint64_t instead of 5.
            if (static_cast<uint64_t>(i) == panel.source_index)
                sources->SetCurSel(item);
        }
    }
    SelectCondition(panel.update_condition);
    CheckDlgButton(kClearOthers, panel.clear_others ? BST_CHECKED : BST_UNCHECKED);
}

// Rebuilds the list in the set's order and selects the previous condition again by name, since its
// index may have changed.
void ImageRecomposerPanelDialog::FillConditions(const ActionConditionSelfSet& conditions)
{
    CComboBox* combo = Combo(kCondition);
    if (!combo)
        return;
    // Must be read before ResetContent, which drops the selection along with the items.
    const CString current = GetCondition();
    combo->ResetContent();
    const CString always = ActionCondition::ConstTrueConditionName();
    // Item 0 shows a display text rather than the condition's real name, so GetCondition
    // recognises it by index. The items after it carry the real names.
    combo->AddString(ActionFunctionDisplayName(always));
    if (IsConstTrueRecomposerCondition(current))
        combo->SetCurSel(0);
    for (const CRefcountPtr<ActionFunction>& function : conditions.ConditionSet()->GetFunctions())
    {
        const CString name = function->GetName();
        // The constant conditions are hidden; "every frame" is item 0.
        if (IsConstCondition(name))
            continue;
        const int item = combo->AddString(name);
        if (name == current)
            combo->SetCurSel(item);
    }
}

void ImageRecomposerPanelDialog::SelectCondition(const CString& name)
{
    CComboBox* combo = Combo(kCondition);
    if (!combo)
        return;
    // Trimming serves only this test: a blank name, even one made of spaces, means "every frame".
    // The search below uses the name exactly as stored.
    CString trimmed = name;
    trimmed.Trim();
    if (trimmed.IsEmpty() || IsConstTrueRecomposerCondition(trimmed))
    {
        combo->SetCurSel(0);
        return;
    }
    int item = FindRecomposerComboItem(*combo, name);
    // A stored condition the set no longer has stays visible, so OK can name it.
    if (item < 0)
        item = combo->AddString(name);
    combo->SetCurSel(item);
}

CString ImageRecomposerPanelDialog::GetCondition() const
{
    CComboBox* combo = Combo(kCondition);
    const int selected = combo ? combo->GetCurSel() : -1;
    // No selection gives an empty name, which SelectCondition would show as "every frame".
    if (selected < 0)
        return CString();
    if (selected == 0)
        return ActionCondition::ConstTrueConditionName();
    CString text;
    combo->GetLBText(selected, text);
    return text;
}

void ImageRecomposerPanelDialog::ReadPanel(ImageRecomposerPanel& panel) const
{
    panel.name = m_name;
    CComboBox* sources = Combo(kSource);
    const int selected = sources ? sources->GetCurSel() : -1;
    // The list index is the camera index. Without a selection the largest value stands for "no
    // camera", as no real index reaches it.
    panel.source_index = selected < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(selected);
    panel.update_condition = GetCondition();
    panel.clear_others = IsDlgButtonChecked(kClearOthers) == BST_CHECKED;
}

void ImageRecomposerPanelDialog::RemoveCondition(const CString& name)
{
    CComboBox* combo = Combo(kCondition);
    if (!combo)
        return;
    const int item = FindRecomposerComboItem(*combo, name);
    // Covers both -1 for a name not in the list and item 0, which must stay because "every frame"
    // is the fallback.
    if (item <= 0)
        return;
    // Asked before the deletion, since deleting the selected item clears the selection. A pane
    // that used the deleted condition falls back to "every frame".
    const bool selected = combo->GetCurSel() == item;
    combo->DeleteString(static_cast<UINT>(item));
    if (selected)
        combo->SetCurSel(0);
}

// Replaces the text in place: the old item is deleted and the new name inserted at the same index,
// so the other items keep their positions. If item 2 is renamed while item 3 is selected, index 3
// still means the same condition afterwards. A selection of -1 is restored as none.
void ImageRecomposerPanelDialog::RenameCondition(const CString& oldName, const CString& newName)
{
    CComboBox* combo = Combo(kCondition);
    if (!combo)
        return;
    const int item = FindRecomposerComboItem(*combo, oldName);
    if (item <= 0)
        return;
    const int selected = combo->GetCurSel();
    combo->DeleteString(static_cast<UINT>(item));
    combo->InsertString(item, newName);
    combo->SetCurSel(selected);
}

void ImageRecomposerPanelDialog::OnEditName()
{
    CDialogEnter enter(TranslateText("QV001898", "Panel name"), m_name, this);
    if (enter.DoModal() != IDOK)
        return;
    // Stored first, because the caption and the layout built below are both made from the panel's
    // name. Only this pane needs a new caption.
    m_name = enter.GetText();
    if (m_page)
    {
        m_page->RecaptionPanes(this);
        m_page->ApplyControls();
    }
}

void ImageRecomposerPanelDialog::OnChanged()
{
    if (m_page)
        m_page->ApplyControls();
}

// ImageRecomposerLayoutPage -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ImageRecomposerLayoutPage, CClientResizeDlg)
ON_BN_CLICKED(ImageRecomposerLayoutPage::kEnable, OnEnable)
ON_BN_CLICKED(ImageRecomposerLayoutPage::kTestRun, OnTestRun)
ON_EN_CHANGE(ImageRecomposerLayoutPage::kCount, OnCountChanged)
ON_EN_CHANGE(ImageRecomposerLayoutPage::kInRow, OnInRowChanged)
ON_MESSAGE(CRolloutContainer::kMsgPaneRemove, OnRemovePane)
ON_WM_DESTROY()
END_MESSAGE_MAP()

ImageRecomposerLayoutPage::ImageRecomposerLayoutPage(ImageRecomposerSetupDialog* dialog, ImageRecomposer* recomposer)
    : CClientResizeDlg(IDD, nullptr), m_dialog(dialog), m_recomposer(recomposer),
      m_daqSetup(std::make_unique<SetupDAQDevice>(ProcessControlMode::Instance())),
      m_ptzSetup(std::make_unique<SetupPTZDevice>(ProcessControlMode::Instance()))
{
    RegisterRecomposerLayoutTemplates();
    // Without a recomposer the set stays null; the page then fills no condition lists and
    // registers no sink.
    if (m_recomposer)
        m_conditions = m_recomposer->GetConditionSet();
}

// Observing ends first, so no event can reach panes that are being destroyed. The pane windows go
// before the container, which is their parent, and the page's own window goes last.
ImageRecomposerLayoutPage::~ImageRecomposerLayoutPage()
{
    StopObserving();
    for (Pane& pane : m_panes)
        if (pane.dialog && pane.dialog->GetSafeHwnd())
            pane.dialog->DestroyWindow();
    m_panes.clear();
    if (m_container && m_container->GetSafeHwnd())
        m_container->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

// Can be called repeatedly: the flag lets the sink be removed once, although both OnDestroy and
// the destructor come through here.
void ImageRecomposerLayoutPage::StopObserving()
{
    if (m_observing && m_conditions)
        m_conditions->Events().RemoveSink(*this);
    m_observing = false;
}

int ImageRecomposerLayoutPage::Create(CWnd* parent)
{
    return CreateChildFromTemplate(IDD, parent) ? 1 : 0;
}

BOOL ImageRecomposerLayoutPage::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Setting the spins changes their edits and would call OnCountChanged and OnInRowChanged.
    // While the flag is set they return at once; otherwise ApplyControls could overwrite the
    // loaded m_working from panes that do not exist yet.
    m_initialising = 1;

    // Dialog units matching the placeholder in the template: 6 + 278 = 284 and 42 + 222 = 264.
    // They are converted to pixels only when the placeholder is absent, since its window rectangle
    // is already in pixels.
    CRect place(6, 42, 284, 264);
    if (CWnd* anchor = GetDlgItem(kPanes))
    {
        anchor->GetWindowRect(&place);
        ScreenToClient(&place);
        anchor->ShowWindow(SW_HIDE);
    }
    else
        MapDialogRect(&place);
    m_container = std::make_unique<CRolloutContainer>();
    m_container->Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place, this, kPanes);
    const CClientResize::ResizeData resize[] = {
        {kTestRun, CClientResize::moveX},
        {kPanes, CClientResize::stretchX | CClientResize::stretchY},
    };
    SetResizeData(resize);

    if (m_recomposer)
    {
        m_recomposer->GetCameraNames(m_cameraNames);
        m_recomposer->GetLayout(m_working);
    }
    // Kept for CancelPage. It is copied after GetLayout, so it already holds the panels added for
    // cameras that none showed.
    m_initial = m_working;
    // Capped before the narrowing to int, as is the number in a row below.
    const int panels = static_cast<int>(std::min<size_t>(m_working.panels.size(), 1000));
    const int cameras = static_cast<int>(m_cameraNames.size());
    // The lower limit is the camera count, so the spin cannot go below one panel per camera. The
    // upper limit rises above kMaxPanels when the stored layout already has more panels.
    SetSpin(kCountSpin, cameras, std::max(panels, kMaxPanels), panels);
    SetSpin(kInRowSpin, 1, std::max(panels, 1), static_cast<int>(std::min<uint64_t>(m_working.images_in_row, 1000)));
    SetPaneCount(std::max(panels, cameras));
    // Has to precede UpdateControls, which reads this box to decide what can be edited.
    CheckDlgButton(kEnable, m_working.enabled ? BST_CHECKED : BST_UNCHECKED);
    UpdateControls();

    if (m_conditions)
    {
        // Registered once the panes exist, because the event handlers go through m_panes.
        m_conditions->Events().AddSink(*this);
        m_observing = true;
    }
    m_initialising = 0;
    return TRUE;
}

int ImageRecomposerLayoutPage::SpinPos(UINT id) const
{
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(id)));
    return spin ? spin->GetPos32() : 0;
}

void ImageRecomposerLayoutPage::SetSpin(UINT id, int lower, int upper, int pos)
{
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(id))))
    {
        // The range comes first, since the position is limited to the range in force when it is
        // set.
        spin->SetRange32(lower, upper);
        spin->SetPos32(pos);
    }
}

ImageRecomposerPanelDialog* ImageRecomposerLayoutPage::GetPane(int index) const
{
    return index >= 0 && index < GetPaneCount() ? m_panes[static_cast<size_t>(index)].dialog.get() : nullptr;
}

int ImageRecomposerLayoutPage::GetPaneId(int index) const
{
    return index >= 0 && index < GetPaneCount() ? m_panes[static_cast<size_t>(index)].id : -1;
}

// Rebuilds m_working completely from the controls, so a removed pane's panel disappears and a
// moved one takes its new index. The recomposer applies the result at once; nothing is stored
// here.
void ImageRecomposerLayoutPage::ApplyControls()
{
    m_working.enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    // A negative position would turn into a huge unsigned number, hence the lower bound of 0.
    m_working.images_in_row = static_cast<uint64_t>(std::max(0, SpinPos(kInRowSpin)));
    m_working.panels.clear();
    for (const Pane& pane : m_panes)
    {
        ImageRecomposerPanel panel;
        pane.dialog->ReadPanel(panel);
        m_working.panels.push_back(panel);
    }
    if (m_recomposer)
        m_recomposer->SetLayout(m_working);
}

// Sets what can be used from two facts, whether the layout is enabled and whether a test runs.
// Enabled without a test opens all controls; during a test only the two check boxes remain, so it
// can be stopped; with the layout disabled only the enable box remains.
void ImageRecomposerLayoutPage::UpdateControls()
{
    const bool enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    // The button follows the recomposer's real state and not the last click, so it pops out again
    // after a failed activation.
    CheckDlgButton(kTestRun, m_recomposer && m_recomposer->AreConditionsActive() ? BST_CHECKED : BST_UNCHECKED);
    const bool test = IsDlgButtonChecked(kTestRun) == BST_CHECKED;
    const bool editable = enabled && !test;
    // This disables or enables every direct child alike, so the exceptions below must come after
    // it.
    EnableRecomposerChildren(this, editable);
    EnablePanes(editable);
    if (CWnd* enable = GetDlgItem(kEnable))
        enable->EnableWindow(TRUE);
    if (CWnd* testRun = GetDlgItem(kTestRun))
        testRun->EnableWindow(enabled ? TRUE : FALSE);
    // A disabled container would take no mouse input, nor would anything inside it. The controls
    // in the panes are locked one by one instead.
    if (m_container && m_container->GetSafeHwnd())
        m_container->EnableWindow(TRUE);
    if (m_dialog)
        m_dialog->SetTabs(test);
}

void ImageRecomposerLayoutPage::OnEnable()
{
    // Ends a running test first, so that UpdateControls finds the conditions inactive and releases
    // the test button.
    if (m_recomposer)
        m_recomposer->DeactivateConditions();
    UpdateControls();
    ApplyControls();
}

void ImageRecomposerLayoutPage::OnTestRun()
{
    if (!m_recomposer)
        return;
    // The box has already toggled itself when the click arrives, so its state is what the user now
    // wants.
    if (IsDlgButtonChecked(kTestRun) != BST_CHECKED)
    {
        m_recomposer->DeactivateConditions();
        UpdateControls();
        return;
    }
    CRefcountPtr<DAQDevicePool> daq;
    CRefcountPtr<ThreadSafePTZDevice> ptz;
    const ActionConditionSet& set = *m_conditions->ConditionSet();
    // A device is asked for only when some condition in the set needs it; otherwise its pointer
    // stays null, which ActivateConditions accepts. If the DAQ device fails, the PTZ device is not
    // tried.
    if ((set.CheckTraitPresent(e_ActionTraitDAQInputs) && !m_daqSetup->Get(daq)) ||
        (set.CheckTraitPresent(e_ActionTraitPTZDevice) && !m_ptzSetup->GetOrConnect(true, ptz)))
    {
        // The device's own failure was shown; the test run does not start.
        CheckDlgButton(kTestRun, BST_UNCHECKED);
        return;
    }
    // ActivateConditions validates the configured layout, so the controls' present state must be
    // applied before it.
    ApplyControls();
    try
    {
        m_recomposer->ActivateConditions(daq, ptz);
    }
    catch (CException* e)
    {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    // Runs after success and failure alike: it locks the editing controls if the conditions are
    // active and resets the button if they are not.
    UpdateControls();
}

void ImageRecomposerLayoutPage::OnCountChanged()
{
    if (m_initialising)
        return;
    const int count = SpinPos(kCountSpin);
    // A row cannot hold more panels than there are. Going from 4 panels to 2 with 3 in a row sets
    // the range to 1 to 2 and the position to 2; going from 4 to 3 changes only the upper limit.
    if (count < SpinPos(kInRowSpin))
        SetSpin(kInRowSpin, 1, std::max(count, 1), count);
    else if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(kInRowSpin))))
        spin->SetRange32(1, std::max(count, 1));
    // New panes take their values from m_working, so the panes are made first and m_working is
    // rebuilt from them afterwards. Panels cut off here are gone from it: raising the count again
    // brings default ones.
    SetPaneCount(count);
    ApplyControls();
}

void ImageRecomposerLayoutPage::OnInRowChanged()
{
    if (m_initialising)
        return;
    ApplyControls();
}

LRESULT ImageRecomposerLayoutPage::OnRemovePane(WPARAM id, LPARAM)
{
    // Panels can be removed down to one per camera.
    if (GetPaneCount() <= static_cast<int>(m_cameraNames.size()))
        return 0;
    // The message carries the pane's id, which stays the same when earlier panes are removed,
    // unlike its index.
    const auto found =
        std::find_if(m_panes.begin(), m_panes.end(), [&](const Pane& pane) { return pane.id == static_cast<int>(id); });
    if (found == m_panes.end())
        return 0;
    RemovePaneAt(static_cast<size_t>(found - m_panes.begin()));
    // Keeps OnCountChanged and OnInRowChanged quiet while the spins catch up with a pane that is
    // already gone. The earlier value is restored rather than 0, and the layout is applied once at
    // the end.
    const int initialising = m_initialising;
    m_initialising = 1;
    SetSpin(kCountSpin, static_cast<int>(m_cameraNames.size()), std::max(GetPaneCount(), kMaxPanels), GetPaneCount());
    const int count = GetPaneCount();
    if (count < SpinPos(kInRowSpin))
        SetSpin(kInRowSpin, 1, std::max(count, 1), count);
    else if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(static_cast<int>(kInRowSpin))))
        spin->SetRange32(1, std::max(count, 1));
    m_initialising = initialising;
    // The removal may have brought the count down to one pane per camera, in which case the
    // remaining panes lose their remove button. Captions contain the index, so those after the gap
    // change: removing index 1 of 4 turns 2 and 3 into 1 and 2.
    RestylePanes();
    RecaptionPanes(nullptr);
    ApplyControls();
    return 1;
}

// The container lets go of the pane while its window still exists, and the dialog object is freed
// last, by the erase. The reference to the pane is invalid after that.
void ImageRecomposerLayoutPage::RemovePaneAt(size_t index)
{
    Pane& pane = m_panes[index];
    if (m_container)
        m_container->RemovePane(pane.id);
    if (pane.dialog && pane.dialog->GetSafeHwnd())
        pane.dialog->DestroyWindow();
    m_panes.erase(m_panes.begin() + static_cast<ptrdiff_t>(index));
}

void ImageRecomposerLayoutPage::SetPaneCount(int count)
{
    count = std::max(0, count);
    // Shrinking takes panes from the end, so the remaining ones keep their index and caption.
    while (GetPaneCount() > count)
        RemovePaneAt(m_panes.size() - 1);
    while (GetPaneCount() < count && m_container)
    {
        const int index = GetPaneCount();
        auto dialog = std::make_unique<ImageRecomposerPanelDialog>(this, index == 0 ? 1 : 0);
        // A pane whose window cannot be made is not added, nor any after it.
        if (!dialog->Create(m_container.get()))
            break;
        ImageRecomposerPanel panel;
        // A pane with no panel in m_working starts with the camera of its own index, limited to
        // the last camera: with 2 cameras, index 3 gets camera 1. With no cameras the limit is -1
        // and the outer max makes it 0.
        if (static_cast<size_t>(index) < m_working.panels.size())
            panel = m_working.panels[static_cast<size_t>(index)];
        else
            panel.source_index =
                static_cast<uint64_t>(std::max(0, std::min(index, static_cast<int>(m_cameraNames.size()) - 1)));
        // Conditions before sources: FillSources also selects the panel's condition and needs the
        // list, with "every frame" at item 0, to be there.
        if (m_conditions)
            dialog->FillConditions(*m_conditions);
        dialog->FillSources(m_cameraNames, panel);
        // Ids come from a counter and not from the index, so an id is not given again after its
        // pane is removed.
        const int id = ++m_nextPaneId;
        m_container->AddPane(dialog.get(), id, FormatRecomposerPanelName(index, panel.name), kRecomposerPaneStyle);
        m_panes.push_back(Pane{std::move(dialog), id});
    }
    RestylePanes();
}

void ImageRecomposerLayoutPage::RestylePanes()
{
    if (!m_container)
        return;
    const bool removable = GetPaneCount() > static_cast<int>(m_cameraNames.size());
    for (const Pane& pane : m_panes)
    {
        // Changes the removable bit alone and keeps the pane's other style bits as the container
        // reports them.
        const DWORD style = m_container->GetPaneStyle(pane.id);
        m_container->SetPaneStyle(pane.id, removable ? (style | CRolloutContainer::kPaneRemovable)
                                                     : (style & ~CRolloutContainer::kPaneRemovable));
    }
}

void ImageRecomposerLayoutPage::EnablePanes(bool enable)
{
    for (const Pane& pane : m_panes)
    {
        EnableRecomposerChildren(pane.dialog.get(), enable);
        // Locked panes cannot be removed. On unlocking, RestylePanes decides by the pane count
        // whether removal is allowed again.
        if (!enable && m_container)
            m_container->SetPaneStyle(pane.id, m_container->GetPaneStyle(pane.id) & ~CRolloutContainer::kPaneRemovable);
    }
    if (enable)
        RestylePanes();
}

// Null renews all captions, which is needed when indices shift; a given panel renews just its own.
void ImageRecomposerLayoutPage::RecaptionPanes(ImageRecomposerPanelDialog* panel)
{
    if (!m_container)
        return;
    for (size_t i = 0; i < m_panes.size(); ++i)
    {
        const Pane& pane = m_panes[i];
        if (panel && pane.dialog.get() != panel)
            continue;
        m_container->SetPaneCaption(
            pane.id, FormatRecomposerPanelName(static_cast<int64_t>(i), pane.dialog->GetPanelName()).GetString());
    }
}

bool ImageRecomposerLayoutPage::CommitPage()
{
    if (!m_recomposer)
        return true;
    // Asked before the deactivation below, after which the answer would be no. The notice appears
    // only if a test was running and some panel has a condition other than "every frame".
    if (m_recomposer->AreConditionsActive() && m_recomposer->UsesConditions())
        AfxMessageBox(TranslateText("QV001897", "Panel update conditions will be active only in Automation Mode."),
                      MB_OK | MB_ICONINFORMATION);
    m_recomposer->DeactivateConditions();
    UpdateControls();
    ApplyControls();
    CString message;
    // Checks the layout ApplyControls has just built. On failure that layout stays applied, so the
    // user can correct it in the controls or cancel.
    if (!m_recomposer->ValidateLayout(m_working, &message))
    {
        AfxMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void ImageRecomposerLayoutPage::CancelPage()
{
    if (!m_recomposer)
        return;
    m_recomposer->DeactivateConditions();
    // Edits reached the recomposer as they were made, so cancelling has to apply the opening
    // layout again.
    m_recomposer->SetLayout(m_initial);
}

void ImageRecomposerLayoutPage::OnDestroy()
{
    StopObserving();
    CClientResizeDlg::OnDestroy();
}

// Reports each panel whose list currently shows the condition, under its caption name, reading the
// controls and not m_working.
void ImageRecomposerLayoutPage::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    for (size_t i = 0; i < m_panes.size(); ++i)
    {
        ImageRecomposerPanel panel;
        m_panes[i].dialog->ReadPanel(panel);
        if (IsSameActionFunction(panel.update_condition, query.name))
            query.users.push_back(FormatRecomposerPanelName(static_cast<int64_t>(i), panel.name));
    }
}

void ImageRecomposerLayoutPage::OnActionFunctionAdded(ActionFunctionSurrounding& surrounding, const CString&)
{
    OnActionFunctionOrderChanged(surrounding);
}

void ImageRecomposerLayoutPage::OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name)
{
    for (const Pane& pane : m_panes)
        pane.dialog->RemoveCondition(name);
}

void ImageRecomposerLayoutPage::OnActionFunctionRenamed(ActionFunctionSurrounding&, const std::vector<CString>& names)
{
    // The first name is the old one and the last the new one, so a list A, B, C renames A to C.
    // Fewer than two names describe no change.
    if (names.size() < 2)
        return;
    for (const Pane& pane : m_panes)
        pane.dialog->RenameCondition(names.front(), names.back());
}

void ImageRecomposerLayoutPage::OnActionFunctionOrderChanged(ActionFunctionSurrounding&)
{
    if (!m_conditions)
        return;
    // A full refill puts the items in the set's new order; each pane finds its own selection again
    // by name. Added conditions take this path too.
    for (const Pane& pane : m_panes)
        pane.dialog->FillConditions(*m_conditions);
}
} // namespace quarnet
