/*
 * Limits a settings sheet to one restart question: QuerySiblings() stops at the first page whose
 * answer is nonzero.
 */
#include "korvalis/shell/AppSettingsPage.h"

#include "basalt_desk/ModuleReloader.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(AppSettingsPage, CPropertyPage)
ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
END_MESSAGE_MAP()

AppSettingsPage::AppSettingsPage(UINT templateId) : CPropertyPage(templateId) {}

LRESULT AppSettingsPage::OnQuerySiblings(WPARAM, LPARAM)
{
    return m_restartAsked;
}

void AppSettingsPage::AskForRestart()
{
    if (QuerySiblings(0, 0) != 0)
        return;
    CModuleReloader::ForRestart().RestartWithQuestion(0, CString());
    // Set whatever the user answered, so a refusal is not followed by another question.
    m_restartAsked = 1;
}
} // namespace quarnet
