#pragma once
// The routines of an automation session (e-mail, snapshot, subtraction, P&T, Python): ordered,
// activated with the session's devices. The routine kinds come with their own code; the set only
// keeps them.

#include "basalt/RefCount.h"
#include "feedcore/ActionFunction.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionRoutine : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    virtual CString GetName() const = 0;
    // Bits of e_ActionFunctionTrait.
    virtual int GetTraits() const { return 0; }
    virtual void Activate(const ActionIO&) {}
    virtual void Deactivate() {}

protected:
    ~ActionRoutine() override = default;
};

class ActionRoutineSet : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    void Add(ActionRoutine* routine);
    // Index outside the set: nothing happens.
    void Remove(size_t index);
    void Replace(size_t index, ActionRoutine* routine);
    // Exchanges the routines of two sets.
    void Swap(ActionRoutineSet& other);
    void Clear();
    bool IsEmpty() const { return m_routines.empty(); }
    bool CheckTraitPresent(int traits) const;
    void Activate(const ActionIO& io);
    void Deactivate();
    bool IsActive() const { return m_active; }
    const std::vector<CRefcountPtr<ActionRoutine>>& GetRoutines() const { return m_routines; }

private:
    std::vector<CRefcountPtr<ActionRoutine>> m_routines;
    bool m_active = false;
};
} // namespace quarnet
