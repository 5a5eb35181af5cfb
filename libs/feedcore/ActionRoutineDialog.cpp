/*
 * Edits one routine: it takes a type, hosts that type's settings panel and hands out a result only
 * when OK succeeds. OnInitDialog fills the lists and calls SelectType, which replaces m_edited and
 * then makes its panel; a later change of type takes the same path. LayoutPanel fits the dialog
 * around the panel. OnOK checks the trigger, lets the routine validate the panel and only then
 * sets m_routine. The dialog owns the panel through a raw pointer, so OnOK, OnCancel and the
 * destructor go through DestroyPanel.
 */
#include "feedcore/ActionRoutineDialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutine.h"
#include "feedcore/ActionRoutineFactory.h"
#include "feedcore/ConditionList.h"
#include "win/Exception.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
// The panel area in dialog units: panels larger than this grow the dialog.
constexpr short kRoutinePanelWidth = 260;
constexpr short kRoutinePanelHeight = 120;

// Both constructors call this; call_once lets only the first call register the template, also when
// dialogs are made on different threads.
void RegisterRoutineDialogTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = ActionRoutineDialog;
                       // Without CBS_SORT the list keeps the order of insertion, so a position in
                       // the type list is also the index into m_types that SelectType expects.
                       constexpr DWORD combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
                       // 42 + 120 puts the bottom of the panel area at 162 dialog units; the
                       // buttons start 5 below it at 167 and, being 14 high, end at 181, inside
                       // the dialog's height of 186.
                       constexpr short panelBottom = 42 + kRoutinePanelHeight;
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{
                               D::IDD,
                               "Action",
                               0,
                               0,
                               kRoutinePanelWidth + 8,
                               panelBottom + 24,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                               "MS Shell Dlg",
                               8,
                               {
                                   {"Static", 0xFFFF, "Action:", 7, 9, 60, 8, 0},
                                   {"ComboBox", D::kTypeList, "", 70, 7, 150, 100, combo},
                                   {"Static", 0xFFFF, "Trigger:", 7, 27, 60, 8, 0},
                                   {"ComboBox", D::kTriggerList, "", 70, 25, 150, 100, combo},
                                   {"Static", D::kPanelFrame, "", 4, 42, kRoutinePanelWidth, kRoutinePanelHeight, 0},
                                   {"Button", IDOK, "D0000_OK", kRoutinePanelWidth - 104,
                                    static_cast<short>(panelBottom + 5), 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                   {"Button", IDCANCEL, "Cancel", kRoutinePanelWidth - 50,
                                    static_cast<short>(panelBottom + 5), 50, 14, WS_TABSTOP},
                               }});
                   });
}

// A routine of the same type with the same settings, made through the factory and the routine's
// record; null when the factory does not make the type or the record does not read back.
CRefcountPtr<ActionRoutine> CopyRoutine(const ActionRoutine& routine, const ActionRoutineFactory* factory)
{
    CRefcountPtr<ActionRoutine> copy;
    if (!factory || !factory->Create(routine.GetTypeName(), copy) || !copy)
        return {};
    // The settings travel as text: the original writes its record into memory and the new routine
    // reads it back. A setting that the record leaves out therefore does not reach the copy.
    try
    {
        COStreamText out;
        routine.SaveNoTag(&out);
        CIStreamText in;
        in.OpenFromString(out.GetString(), "Action");
        copy->Load(&in);
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer and the catcher has to free it. The half-read copy is
        // dropped by the return, and SelectType then falls back to the original.
        e->Delete();
        return {};
    }
    return copy;
}
} // namespace

void ActionRoutinePanel::OnOK()
{
    // Enter in the panel means the routine dialog's OK.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void ActionRoutinePanel::OnCancel()
{
    // SendMessage runs the routine dialog's handler before it returns, and that handler deletes
    // this panel, so no member may be used after the call.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

BEGIN_MESSAGE_MAP(ActionRoutineDialog, CDialog)
ON_CBN_SELCHANGE(ActionRoutineDialog::kTypeList, OnTypeChanged)
END_MESSAGE_MAP()

ActionRoutineDialog::ActionRoutineDialog(ActionRoutine* routine, ActionRoutineFactory* factory,
                                         ActionConditionSet* conditions, const ActionConstIO& io, CWnd* parent)
    : CDialog(IDD, parent), m_original(routine), m_factory(factory), m_conditions(conditions), m_io(io)
{
    // The template has to be known before the dialog's window is created from IDD, and opening the
    // window can only come after construction.
    RegisterRoutineDialogTemplate();
}

ActionRoutineDialog::ActionRoutineDialog(ActionRoutineFactory* factory, ActionConditionSet* conditions,
                                         const ActionConstIO& io, CWnd* parent)
    : CDialog(IDD, parent), m_factory(factory), m_conditions(conditions), m_io(io), m_adding(true)
{
    RegisterRoutineDialogTemplate();
}

ActionRoutineDialog::~ActionRoutineDialog()
{
    // Covers a dialog destroyed without a completed OK or Cancel; after either of them m_panel is
    // already null and the call does nothing.
    DestroyPanel();
}

BOOL ActionRoutineDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // GetRoutine gives null until an OK succeeds, also when the same dialog object is opened
    // again.
    m_routine = nullptr;
    auto* types = static_cast<CComboBox*>(GetDlgItem(kTypeList));
    auto* triggers = static_cast<CComboBox*>(GetDlgItem(kTriggerList));
    m_types.clear();
    CString trigger;
    if (m_adding)
    {
        if (m_factory)
            m_factory->GetTypeNames(m_types);
    }
    else if (m_original)
    {
        m_types.push_back(m_original->GetTypeName());
        trigger = m_original->GetTriggerCondition();
    }
    if (types)
    {
        types->ResetContent();
        for (const CString& type : m_types)
        {
            // An empty name, from a null factory or an unknown type, falls back to the routine's
            // own display name when editing and to the bare type id when adding.
            CString shown = m_factory ? m_factory->GetTypeDisplayName(type) : CString();
            if (shown.IsEmpty())
                shown = !m_adding && m_original ? m_original->GetDisplayName() : type;
            types->AddString(shown);
        }
        types->EnableWindow(m_adding && m_types.size() > 1);
    }
    if (triggers)
        PopulateConditions(*triggers, m_conditions, trigger);
    if (!m_types.empty())
    {
        if (types)
            types->SetCurSel(0);
        // SetCurSel sends no CBN_SELCHANGE, so the routine and panel of the first type have to be
        // made by this direct call.
        SelectType(0);
    }
    return TRUE;
}

void ActionRoutineDialog::OnTypeChanged()
{
    auto* types = static_cast<CComboBox*>(GetDlgItem(kTypeList));
    if (types)
        SelectType(types->GetCurSel());
}

void ActionRoutineDialog::SelectType(int index)
{
    // GetCurSel gives -1 when nothing is selected; the present routine and panel then stay.
    if (index < 0 || static_cast<size_t>(index) >= m_types.size())
        return;
    // The old panel goes first, while m_edited still holds the routine that made it.
    DestroyPanel();
    m_edited = nullptr;
    if (m_adding)
    {
        if (m_factory)
            m_factory->Create(m_types[static_cast<size_t>(index)], m_edited);
    }
    else if (m_original)
    {
        m_edited = CopyRoutine(*m_original, m_factory);
        // A type the factory cannot copy is edited in place; its panel's input reaches it only on OK.
        if (!m_edited)
            m_edited = m_original;
    }
    if (!m_edited)
        return;
    m_panel = m_edited->CreateDialog(this, m_io);
    // A routine may come without a panel; the layout then leaves the dialog as it is.
    LayoutPanel();
}

void ActionRoutineDialog::DestroyPanel()
{
    if (!m_panel)
        return;
    ActionRoutinePanel* panel = m_panel;
    // The member is cleared first, so that a message handled during DestroyWindow finds no panel
    // and cannot destroy it a second time.
    m_panel = nullptr;
    if (panel->GetSafeHwnd())
        panel->DestroyWindow();
    delete panel;
}

// Places the panel at its own size and enlarges the dialog by what does not fit. With an area of
// 390 x 180 pixels and a panel of 400 x 200, widen is 10 and grow is 20. The frame keeps its new
// size, so a later panel of 350 x 150 gives 0 for both and the dialog does not shrink back.
void ActionRoutineDialog::LayoutPanel()
{
    CWnd* frame = GetDlgItem(kPanelFrame);
    if (!m_panel || !m_panel->GetSafeHwnd() || !frame)
        return;
    CRect area;
    frame->GetWindowRect(&area);
    // GetWindowRect gives screen coordinates, whereas SetWindowPos places a child in its parent's
    // client coordinates.
    ScreenToClient(&area);
    CRect panel;
    m_panel->GetWindowRect(&panel);
    const int width = panel.Width();
    const int height = panel.Height();
    m_panel->SetWindowPos(nullptr, area.left, area.top, width, height, SWP_NOZORDER);
    m_panel->ShowWindow(SW_SHOW);
    // A panel larger than the area grows the dialog; the buttons stay below it.
    const int grow = std::max(0, height - area.Height());
    const int widen = std::max(0, width - area.Width());
    if (grow == 0 && widen == 0)
        return;
    frame->SetWindowPos(nullptr, area.left, area.top, area.Width() + widen, area.Height() + grow, SWP_NOZORDER);
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
        if (CWnd* button = GetDlgItem(id))
        {
            CRect rect;
            button->GetWindowRect(&rect);
            ScreenToClient(&rect);
            // Both buttons move by the same amounts, so they keep their distance from each other
            // and from the lower right corner.
            button->SetWindowPos(nullptr, rect.left + widen, rect.top + grow, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
        }
    CRect window;
    GetWindowRect(&window);
    // The caption and borders keep their size, so adding to the window's size enlarges the client
    // area by the same amount.
    SetWindowPos(nullptr, 0, 0, window.Width() + widen, window.Height() + grow, SWP_NOZORDER | SWP_NOMOVE);
}

void ActionRoutineDialog::OnOK()
{
    // With no routine there is nothing to accept, and OK leaves the dialog open.
    if (!m_edited)
        return;
    auto* triggers = static_cast<CComboBox*>(GetDlgItem(kTriggerList));
    const CString trigger = triggers ? GetSelectedCondition(*triggers) : CString();
    if (trigger.IsEmpty())
    {
        AfxMessageBox(TranslateText("Select the condition that triggers the action."), MB_OK | MB_ICONEXCLAMATION);
        if (triggers)
            GotoDlgCtrl(triggers);
        return;
    }
    // The trigger is stored only after Validate agrees, so a refused panel leaves the routine's
    // trigger as it was. The panel must still exist here, which is why DestroyPanel comes later.
    if (!m_edited->Validate(m_panel))
        return;
    m_edited->SetTriggerCondition(trigger);
    m_routine = m_edited;
    DestroyPanel();
    CDialog::OnOK();
}

void ActionRoutineDialog::OnCancel()
{
    m_routine = nullptr;
    DestroyPanel();
    CDialog::OnCancel();
}
} // namespace quarnet
