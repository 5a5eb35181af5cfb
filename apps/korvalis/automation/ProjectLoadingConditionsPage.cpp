/*
 * Hands the monitor's condition set and factory to the conditions editor and keeps a text copy of
 * the set, from which Restore can undo edits made in place.
 */
#include "korvalis/automation/ProjectLoadingConditionsPage.h"

#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"
#include "win/Exception.h"

namespace quarnet
{
ProjectLoadingConditionsPage::ProjectLoadingConditionsPage(ProjectLoadingMonitor* monitor)
    : ActionConditionsEditor(monitor ? monitor->GetConditionFactory() : nullptr,
                             monitor ? monitor->GetConditionSet() : nullptr),
      m_monitor(monitor)
{
    if (!m_monitor)
        return;
    try
    {
        m_copy = WriteActionConditionSetText(*m_monitor->GetConditionSet()->ConditionSet());
        // Set only after the write succeeded; if it throws, Restore does nothing instead of
        // reading an empty text into the set.
        m_copied = true;
    }
    catch (CException* e)
    {
        // MFC exceptions caught by pointer are released with Delete.
        e->Delete();
    }
}

ProjectLoadingConditionsPage::~ProjectLoadingConditionsPage() = default;

void ProjectLoadingConditionsPage::Restore()
{
    if (!m_monitor || !m_copied)
        return;
    ActionConditionSelfSet* selfSet = m_monitor->GetConditionSet();
    try
    {
        ReadActionConditionSetText(*selfSet->ConditionSet(), m_copy, "ProjectLoading\\Conditions", selfSet,
                                   m_monitor->GetConditionFactory());
    }
    catch (CException* e)
    {
        e->Delete();
    }
}
} // namespace quarnet
