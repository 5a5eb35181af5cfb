/*
 * Keeps undo and redo as two stacks between which an action moves each time it is run, and sends a
 * request to the first offered manager that can serve it.
 */
#include "basalt/UndoSuperviser.h"

namespace quarnet
{
void CUndoManager::Add(Action action)
{
    m_undo.push_back(std::move(action));
    m_redo.clear();
}

void CUndoManager::Clear()
{
    m_undo.clear();
    m_redo.clear();
}

BOOL CUndoManager::Undo()
{
    if (m_undo.empty())
        return FALSE;
    // The action is moved to a local and popped before its step runs, so a step that itself calls
    // Add or Clear cannot destroy the function being executed.
    Action action = std::move(m_undo.back());
    m_undo.pop_back();
    if (action.undo)
        action.undo();
    m_redo.push_back(std::move(action));
    return TRUE;
}

BOOL CUndoManager::Redo()
{
    if (m_redo.empty())
        return FALSE;
    Action action = std::move(m_redo.back());
    m_redo.pop_back();
    if (action.redo)
        action.redo();
    m_undo.push_back(std::move(action));
    return TRUE;
}

IUndoManager* CUndoSuperviser::Find(BOOL redo) const
{
    if (!m_provider)
        return nullptr;
    std::vector<IUndoManager*> managers;
    m_provider->GetUndoManagers(managers);
    // The provider's order decides priority; null entries are skipped.
    for (IUndoManager* manager : managers)
        if (manager && (redo ? manager->CanRedo() : manager->CanUndo()))
            return manager;
    return nullptr;
}

BOOL CUndoSuperviser::CanDo(BOOL redo) const
{
    return Find(redo) != nullptr;
}

BOOL CUndoSuperviser::Do(BOOL redo)
{
    IUndoManager* manager = Find(redo);
    if (!manager)
        return FALSE;
    return redo ? manager->Redo() : manager->Undo();
}
} // namespace quarnet
