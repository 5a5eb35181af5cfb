#pragma once
// The text form of a condition set, as stored in projects and settings: one record "condition"
// per condition of the set (the constant ones are never written), in set order:
//
//     condition {
//         type string {temperature}
//         name string {Hot}
//         params { ...the condition's own settings... }
//     }
//
// A filtered condition ("decorated") keeps its filter's settings in "params" and the wrapped
// condition, in the same form, in the record "inner" within them.
//
// Reading builds the conditions anew with the factory and ties them to the surrounding. Records it
// cannot use are skipped and the rest is read: unknown records, a condition of a type the factory
// does not offer, a name that is not a valid one or that is given twice. Malformed text throws the
// stream's exception; the set is then left as it was.

#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class ActionConditionSet;
class ActionFunction;
class ActionFunctionFactory;
class ActionFunctionSet;
class ActionFunctionSurrounding;
class IIStream;
class IOStream;

// Writes the set's conditions as records of the stream's current level.
void SaveActionConditionSet(const ActionConditionSet& set, IOStream& stream);
// Reads records of the current level until its end and puts what was read in place of the set's
// conditions (see above). The number of records skipped goes to skipped when given.
void LoadActionConditionSet(ActionConditionSet& set, IIStream& stream, ActionFunctionSurrounding* surrounding,
                            ActionFunctionFactory* factory, int* skipped = nullptr);

// The set's whole text (COStreamText) and back (CIStreamText over the text; sourceName names it
// in error reports). An empty text clears the set.
CString WriteActionConditionSetText(const ActionConditionSet& set);
void ReadActionConditionSetText(ActionConditionSet& set, const CString& text, const CString& sourceName,
                                ActionFunctionSurrounding* surrounding, ActionFunctionFactory* factory);

// The set as a persistent record of its own (ReadProfileObject, WriteProfileObject): a composite
// of the records above. Only condition sets are written; other sets write an empty composite.
class ActionFunctionSetPlainPersist : public PlainPersist
{
public:
    ActionFunctionSetPlainPersist(ActionFunctionSet* set, ActionFunctionSurrounding* surrounding,
                                  ActionFunctionFactory* factory);
    ~ActionFunctionSetPlainPersist() override;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Reads the whole composite at once, so that a damaged one leaves the set as it was.
    void Load(IIStream* stream) override;

private:
    CRefcountPtr<ActionFunctionSet> m_set;
    ActionFunctionSurrounding* m_surrounding;
    CRefcountPtr<ActionFunctionFactory> m_factory;
};
} // namespace quarnet
