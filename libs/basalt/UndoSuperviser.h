#pragma once
// Undo and redo over the undo managers a window offers: the frame asks its provider (in practice
// the current view) for the managers that count now, and undoes or redoes through the first one
// that can.

#include "win/String.h"
#include "win/Types.h"

#include <functional>
#include <vector>

namespace quarnet
{
class IUndoManager
{
public:
    virtual BOOL CanUndo() const = 0;
    virtual BOOL CanRedo() const = 0;
    virtual BOOL Undo() = 0;
    virtual BOOL Redo() = 0;

protected:
    ~IUndoManager() = default;
};

// Whoever holds undo managers: it appends the ones that count now.
class IUndoManagersProvider
{
public:
    virtual void GetUndoManagers(std::vector<IUndoManager*>& managers) = 0;

protected:
    ~IUndoManagersProvider() = default;
};

// A plain undo manager: actions as pairs of undo and redo steps; a new action drops what could be
// redone.
class CUndoManager : public IUndoManager
{
public:
    struct Action
    {
        CString name;
        std::function<void()> undo;
        std::function<void()> redo;
    };
    void Add(Action action);
    void Clear();
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }

    BOOL CanUndo() const override { return !m_undo.empty(); }
    BOOL CanRedo() const override { return !m_redo.empty(); }
    BOOL Undo() override;
    BOOL Redo() override;

private:
    std::vector<Action> m_undo;
    std::vector<Action> m_redo;
};

class CUndoSuperviser
{
public:
    explicit CUndoSuperviser(IUndoManagersProvider* provider) : m_provider(provider) {}
    // redo FALSE: undo.
    BOOL CanDo(BOOL redo) const;
    BOOL Do(BOOL redo);

private:
    IUndoManager* Find(BOOL redo) const;
    IUndoManagersProvider* m_provider;
};
} // namespace quarnet
