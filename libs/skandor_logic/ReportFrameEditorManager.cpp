#include "skandor_logic/ReportFrameEditorManager.h"

#include "com/ComError.h"
#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
bool CReportFrameEditorManager::StartEditor(IReportDataProvider* provider,
                                            const CReportFrameEditorStartupInfo& startup,
                                            IReportFrameEditorFeedback* feedback)
{
    if (!provider)
        return false;
    CRefcountPtr<IReportFrameEditor> editor;
    provider->StartFrameEditor(startup, feedback, editor);
    if (!editor)
        return false;
    AddEditor(editor);
    return true;
}

void CReportFrameEditorManager::AddEditor(IReportFrameEditor* editor)
{
    if (!editor || std::find(m_editors.begin(), m_editors.end(), editor) != m_editors.end())
        return;
    m_editors.emplace_back(editor);
}

void CReportFrameEditorManager::StopAllEditors()
{
    // Taken out first: an editor that stops may call back into the manager.
    std::vector<CRefcountPtr<IReportFrameEditor>> editors;
    editors.swap(m_editors);
    for (const auto& editor : editors)
    {
        try
        {
            editor->Stop();
        }
        catch (const _com_error&)
        {
            // the program of the editor has gone; nothing is left to stop
        }
        catch (CException* e)
        {
            e->Delete();
        }
    }
}
} // namespace quarnet
