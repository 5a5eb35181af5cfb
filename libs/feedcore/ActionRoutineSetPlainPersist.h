#pragma once
// The persistent form of a routine set, as stored in projects: one record "routine" per routine,
// in set order, each a composite of the type id and the routine's own record:
//
//     routine {
//         type string {snapshot}
//         trigger string {Hot}
//         ...the routine's own keys...
//     }
//
// Reading makes each routine anew through the factory by its type id. Records it cannot use are
// skipped, counted and the rest is read: unknown records, a routine without a type or of a type the
// factory does not know. Malformed text throws the stream's exception; the set is then empty.

#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class ActionRoutineFactory;
class ActionRoutineSet;
class IIStream;
class IOStream;

class ActionRoutineSetPlainPersist : public PlainPersist
{
public:
    ActionRoutineSetPlainPersist(ActionRoutineSet* set, ActionRoutineFactory* factory);
    ~ActionRoutineSetPlainPersist() override;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Clears the set, reads the whole composite, then fills the set with what was read.
    void Load(IIStream* stream) override;
    // The routine records skipped by the last Load.
    int GetSkippedCount() const { return m_skipped; }

private:
    CRefcountPtr<ActionRoutineSet> m_set;
    CRefcountPtr<ActionRoutineFactory> m_factory;
    int m_skipped = 0;
};

// The set's records as a text of the stream's text form (COStreamText) and back (CIStreamText;
// sourceName names the text in error reports). An empty text clears the set. Reading throws as
// Load does.
CString WriteActionRoutineSetText(const ActionRoutineSet& set);
void ReadActionRoutineSetText(ActionRoutineSet& set, const CString& text, const CString& sourceName,
                              ActionRoutineFactory* factory, int* skipped = nullptr);
} // namespace quarnet
