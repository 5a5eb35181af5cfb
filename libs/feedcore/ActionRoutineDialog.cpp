#include "feedcore/ActionRoutineDialog.h"

#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutine.h"
#include "feedcore/ActionRoutineFactory.h"

namespace quarnet
{
void ActionRoutinePanel::OnOK()
{
}

void ActionRoutinePanel::OnCancel()
{
}

BEGIN_MESSAGE_MAP(ActionRoutineDialog, CDialog)
END_MESSAGE_MAP()

ActionRoutineDialog::ActionRoutineDialog(ActionRoutine* routine, ActionRoutineFactory* factory,
                                         ActionConditionSet* conditions, const ActionConstIO& io, CWnd* parent)
    : CDialog(IDD, parent), m_original(routine), m_factory(factory), m_conditions(conditions), m_io(io)
{
}

ActionRoutineDialog::ActionRoutineDialog(ActionRoutineFactory* factory, ActionConditionSet* conditions,
                                         const ActionConstIO& io, CWnd* parent)
    : CDialog(IDD, parent), m_factory(factory), m_conditions(conditions), m_io(io), m_adding(true)
{
}

ActionRoutineDialog::~ActionRoutineDialog()
{
    DestroyPanel();
}

BOOL ActionRoutineDialog::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void ActionRoutineDialog::OnOK()
{
    CDialog::OnOK();
}

void ActionRoutineDialog::OnCancel()
{
    CDialog::OnCancel();
}

void ActionRoutineDialog::OnTypeChanged()
{
}

void ActionRoutineDialog::SelectType(int)
{
}

void ActionRoutineDialog::DestroyPanel()
{
    delete m_panel;
    m_panel = nullptr;
}

void ActionRoutineDialog::LayoutPanel()
{
}
} // namespace quarnet
