#pragma once
// The routine editor: the routine's type (chosen when a routine is added, fixed when one is
// edited), its trigger condition and, below them, the routine's own settings panel (made by
// ActionRoutine::CreateDialog). The dialog works on a copy of the routine, so that a cancelled
// dialog changes nothing; OK is refused while no trigger is chosen or the routine's Validate
// refuses its panel, and then the copy, with the panel's settings and the trigger, becomes the
// dialog's routine.

#include "afx/Dialog.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunction.h"

#include <vector>

namespace quarnet
{
class ActionConditionSet;
class ActionRoutine;
class ActionRoutineFactory;

// The settings panel of a routine type: a child dialog from the type's template, hosted below the
// type and trigger choices. OK and Cancel of the panel itself (Enter, Escape) go to the routine
// dialog.
class ActionRoutinePanel : public CDialog
{
public:
    explicit ActionRoutinePanel(UINT templateId) : m_templateId(templateId) {}
    UINT GetTemplateId() const { return m_templateId; }
    // Makes the panel's window inside the parent (hidden; the routine dialog places and shows it).
    BOOL CreatePanel(CWnd* parent) { return CreateChildFromTemplate(m_templateId, parent); }

protected:
    void OnOK() override;
    void OnCancel() override;

private:
    UINT m_templateId;
};

class ActionRoutineDialog : public CDialog
{
public:
    static constexpr UINT IDD = 30420;
    // Controls.
    static constexpr UINT kTypeList = 1001;
    static constexpr UINT kTriggerList = 1002;
    static constexpr UINT kPanelFrame = 1003;

    // Edits a copy of the routine (the factory makes the copy: its type must be one it knows; a
    // routine of another type is edited in place). conditions offers the triggers (may be null).
    ActionRoutineDialog(ActionRoutine* routine, ActionRoutineFactory* factory, ActionConditionSet* conditions,
                        const ActionConstIO& io, CWnd* parent);
    // Adds a routine: the user chooses the type among the factory's.
    ActionRoutineDialog(ActionRoutineFactory* factory, ActionConditionSet* conditions, const ActionConstIO& io,
                        CWnd* parent);
    ~ActionRoutineDialog() override;

    // After OK: the edited routine (a new object when a copy was edited).
    ActionRoutine* GetRoutine() const { return m_routine; }
    // The hosted panel of the current type, null when none.
    ActionRoutinePanel* GetPanel() const { return m_panel; }
    // The routine being edited (the copy), null before one is made.
    ActionRoutine* GetEditedRoutine() const { return m_edited; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnTypeChanged();

private:
    void SelectType(int index);
    void DestroyPanel();
    void LayoutPanel();

    CRefcountPtr<ActionRoutine> m_original;
    CRefcountPtr<ActionRoutine> m_routine;
    CRefcountPtr<ActionRoutine> m_edited;
    CRefcountPtr<ActionRoutineFactory> m_factory;
    CRefcountPtr<ActionConditionSet> m_conditions;
    ActionConstIO m_io;
    ActionRoutinePanel* m_panel = nullptr;
    std::vector<CString> m_types;
    bool m_adding = false;
};
} // namespace quarnet
