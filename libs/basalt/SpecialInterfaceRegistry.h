#pragma once
// A process-wide registry of special objects that a program provides for its libraries and
// brand (the program-information object, for one): objects are registered under a category
// (GetSpecialIID(n)) and an interface id, and looked up by both. A second build for another
// brand registers other objects; the code that asks stays the same.

#include "basalt/RefCount.h"
#include "com/Unknown.h"

#include <mutex>
#include <vector>

namespace quarnet
{
// The fixed id of special-interface category `index` (0 to 65535); a null GUID for any other
// index, under which nothing can be registered.
GUID GetSpecialIID(int index);

class CSpecialInterfaceRegistry
{
public:
    static CSpecialInterfaceRegistry& Instance();

    // Holds a reference to the object; replaces what was registered under the same ids. A null
    // object, or a null category, registers nothing (a null object removes the entry).
    void Register(REFGUID category, REFIID iid, IRefCounterBase* object);
    void Unregister(REFGUID category, REFIID iid);
    // Null when nothing is registered under both ids.
    CRefcountPtr<IRefCounterBase> Find(REFGUID category, REFIID iid) const;

private:
    CSpecialInterfaceRegistry() = default;

    struct Entry
    {
        GUID category;
        IID iid;
        CRefcountPtr<IRefCounterBase> object;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
} // namespace quarnet
