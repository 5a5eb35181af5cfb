/*
 * Keeps recorded changes on an undo and a redo stack whose newest entry is at the back, and moves
 * an action across after replaying it. Changes known at one moment are pushed directly, while
 * longer edits wait in a pending slot between a Begin and an End call and reach the undo stack
 * only on commit. Recording an action empties the redo stack, since its actions were made for a
 * state the new change has left.
 */
#include "korvalis/analysis/UndoHistory.h"

#include "korvalis/analysis/UndoActions.h"

#include <algorithm>

namespace quarnet
{
UndoHistory::UndoHistory(UndoDocument* document) : m_document(document) {}

// Clear leaves pending changes alone, so they are dropped separately. The body has to stand here,
// where UndoActions.h completes the types the header only declares and unique_ptr needs to delete.
UndoHistory::~UndoHistory()
{
    Clear();
    m_objectChange.reset();
    m_filterChange.reset();
    m_multipleFilterChange.reset();
    m_maskChanges.clear();
}

void UndoHistory::ClearRedo()
{
    // Newest first, as they were undone last.
    while (!m_redo.empty())
        m_redo.pop_back();
}

void UndoHistory::Push(std::unique_ptr<UndoAction> action)
{
    ClearRedo();
    m_undo.push_back(std::move(action));
}

void UndoHistory::AddObjectsNew(const std::vector<AnaObject*>& objects)
{
    auto action = std::make_unique<UndoActionObjNew>(m_document, FilterUndoObjects(objects));
    // When filtering leaves no persistent object, nothing is pushed and the redo stack survives.
    if (action->HasObjects())
        Push(std::move(action));
}

void UndoHistory::AddObjectsDeleted(const std::vector<AnaObject*>& objects)
{
    auto action = std::make_unique<UndoActionObjDel>(m_document, FilterUndoObjects(objects));
    if (action->HasObjects())
        Push(std::move(action));
}

void UndoHistory::BeginObjectChange(const std::vector<AnaObject*>& objects)
{
    m_objectChange.reset();
    // The list is passed unfiltered, unlike for new and deleted objects, so spots can take part in
    // a change.
    auto action = std::make_unique<UndoActionObjChange>(m_document, objects);
    if (action->HasObjects())
        m_objectChange = std::move(action);
}

void UndoHistory::EndObjectChange(bool commit)
{
    // Moving the change out first leaves the slot empty on both paths; without commit it is
    // destroyed on return.
    std::unique_ptr<UndoActionObjChange> change = std::move(m_objectChange);
    if (commit && change)
    {
        ClearRedo();
        // Commit reads the objects as they are now, so the edit must be finished before this call.
        change->Commit();
        m_undo.push_back(std::move(change));
    }
}

void UndoHistory::AddFilterNew(AnaObject* object, AnaFilter* filter)
{
    if (filter)
        Push(std::make_unique<UndoActionFilterNew>(m_document, object, filter));
}

void UndoHistory::AddFilterDeleted(AnaObject* object, AnaFilter* filter)
{
    if (filter)
        Push(std::make_unique<UndoActionFilterDel>(m_document, object, filter));
}

void UndoHistory::BeginFilterChange(AnaObject* object, AnaFilter* filter)
{
    // Redo is lost here even if the change is later cancelled or no filter is given.
    ClearRedo();
    m_filterChange.reset();
    if (filter)
        m_filterChange = std::make_unique<UndoActionFilterChange>(m_document, object, filter);
}

void UndoHistory::EndFilterChange(bool commit)
{
    std::unique_ptr<UndoActionFilterChange> change = std::move(m_filterChange);
    if (commit && change)
    {
        ClearRedo();
        change->Commit();
        m_undo.push_back(std::move(change));
    }
}

void UndoHistory::BeginMultipleFilterChange(AnaObject* object, AnaFilterList& list)
{
    m_multipleFilterChange.reset();
    m_multipleFilterChange = std::make_unique<UndoActionMultipleFilter>(m_document, object, list);
}

void UndoHistory::EndMultipleFilterChange(AnaFilterList& list)
{
    std::unique_ptr<UndoActionMultipleFilter> change = std::move(m_multipleFilterChange);
    if (change)
    {
        ClearRedo();
        // The caller passes the chain again, and its content at this moment becomes the after
        // state.
        change->Commit(list);
        m_undo.push_back(std::move(change));
    }
}

void UndoHistory::CancelMultipleFilterChange()
{
    m_multipleFilterChange.reset();
}

void UndoHistory::AddVisualLayerChange(const CKaloVisualLayerInfo& previous)
{
    Push(std::make_unique<UndoActionVisualLayerInfo>(m_document, previous));
}

void UndoHistory::AddExtremaChange(const ExtremaParameters& previous)
{
    Push(std::make_unique<UndoActionExtrema>(m_document, previous));
}

// The returned pointer stays owned by the history. For an object it replaces any pending object
// change, and it is null if the object is not persistent.
UndoAction* UndoHistory::BeginPixelMaskChange(AnaObject* object)
{
    if (object)
    {
        BeginObjectChange({object});
        return m_objectChange.get();
    }
    m_maskChanges.push_back(std::make_unique<UndoActionImagePixelMask>(m_document));
    return m_maskChanges.back().get();
}

void UndoHistory::EndPixelMaskChange(UndoAction* action, bool commit)
{
    // Null has to be turned away first, as it would otherwise equal an empty m_objectChange below.
    if (!action)
        return;
    if (action == m_objectChange.get())
    {
        EndObjectChange(commit);
        return;
    }
    auto found = std::find_if(m_maskChanges.begin(), m_maskChanges.end(),
                              [action](const auto& mask) { return mask.get() == action; });
    if (found == m_maskChanges.end())
        return;
    // Ownership is taken out before erase destroys the slot.
    std::unique_ptr<UndoActionImagePixelMask> mask = std::move(*found);
    m_maskChanges.erase(found);
    if (commit)
    {
        ClearRedo();
        mask->Commit();
        m_undo.push_back(std::move(mask));
    }
}

void UndoHistory::Undo()
{
    if (m_undo.empty())
        return;
    // The action is on neither stack while it runs. With A, B on the undo stack, Undo replays B
    // and leaves A there and B on the redo stack.
    std::unique_ptr<UndoAction> action = std::move(m_undo.back());
    m_undo.pop_back();
    action->Undo();
    m_redo.push_back(std::move(action));
}

void UndoHistory::Redo()
{
    if (m_redo.empty())
        return;
    std::unique_ptr<UndoAction> action = std::move(m_redo.back());
    m_redo.pop_back();
    action->Redo();
    m_undo.push_back(std::move(action));
}

void UndoHistory::Clear()
{
    ClearRedo();
    while (!m_undo.empty())
        m_undo.pop_back();
}
} // namespace quarnet
