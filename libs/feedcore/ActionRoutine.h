#pragma once
// An automation routine: an action (send an e-mail, save a snapshot, store a subtrahend, move the
// P&T head, run Python) that runs when its trigger condition is triggered. The engine keeps what all
// routines share: the trigger condition, the persistent record around the routine's own settings,
// the traits that tell which devices the routine needs, and the hooks the routine editor calls.
//
// The persistent record of a routine is a composite: "trigger" (the condition's name) and then the
// routine's own keys. Before a record is read the routine resets its settings to their defaults
// (BeforeLoadImpl), so a record that lacks a key leaves that setting at its default.

#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "feedcore/ActionFunction.h"
#include "win/String.h"

class CWnd;

namespace quarnet
{
class ActionRoutinePanel;

// What a routine needs from outside, as bits of GetTraits and ActionRoutineSet::CheckTraitPresent.
enum e_ActionRoutineTrait : int
{
    e_ActionRoutineTraitPTZ = 1,
    e_ActionRoutineTraitPython = 2
};

class ActionRoutine : public IRefCounterT<CRefCountMultiThreadModel>, public PlainPersist
{
public:
    // The type id: the name stored in projects and the key the factory makes the routine by.
    virtual CString GetTypeName() const = 0;
    // The translated name of the type.
    virtual CString GetDisplayName() const = 0;
    // Bits of e_ActionRoutineTrait; none by default.
    virtual int GetTraits() const { return 0; }

    // The name of the condition whose triggering runs the routine (empty: none chosen).
    virtual void SetTriggerCondition(const CString& conditionName);
    virtual CString GetTriggerCondition() const;
    const CString& TriggerCondition() const { return m_triggerCondition; }

    // The routine's settings panel, created as a modeless child dialog of parent (the routine
    // dialog hosts it and destroys it); null when its window could not be made.
    virtual ActionRoutinePanel* CreateDialog(CWnd* parent, const ActionConstIO& io) = 0;
    // True when the routine can run. With its panel (made by CreateDialog) it first takes the
    // panel's input into the routine and may move the focus to the offending control or show a
    // message; with null it only answers.
    virtual bool Validate(ActionRoutinePanel* panel) = 0;
    // One line for the routine list.
    virtual CString GetDescription() const = 0;

    // When the routine set is started; may throw CCustomException with a message, which aborts the
    // start.
    virtual void Activate(const ActionIO&) {}
    // When the set is stopped.
    virtual void Deactivate() {}

    // Persistence. BeforeLoadImpl resets the routine's own settings to their defaults; SaveImpl
    // writes the common keys (derived routines call it first, then write their own); LoadImpl
    // takes a common key and answers 0 for others (derived routines call it first and then look at
    // their own keys).
    virtual void BeforeLoadImpl() {}
    virtual void AfterLoadImpl() {}
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // BeforeLoadImpl, the records, AfterLoadImpl; the trigger condition is cleared first too.
    void Load(IIStream* stream) override;

protected:
    ActionRoutine() = default;
    ~ActionRoutine() override = default;

private:
    CString m_triggerCondition;
};
} // namespace quarnet
