#pragma once
// Makers of automation routines by type id: the routine editor lists the types and makes a new
// routine of the chosen one; the set's persistent form re-creates stored routines by their ids.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ActionRoutine;

class ActionRoutineFactory : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Appends the type ids offered now, in the order the editor offers them.
    virtual void GetTypeNames(std::vector<CString>& names) const = 0;
    // The translated name of a type id; empty when the factory does not know it.
    virtual CString GetTypeDisplayName(const CString& type) const = 0;
    // A new routine of the type with default settings: true; false, routine untouched, for an id
    // the factory does not know. A type that is not offered now may still be made (a stored
    // routine of it is read all the same).
    virtual bool Create(const CString& type, CRefcountPtr<ActionRoutine>& routine) const = 0;

protected:
    ~ActionRoutineFactory() override = default;
};
} // namespace quarnet
