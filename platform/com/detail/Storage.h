#pragma once
// Helpers shared by the storages of this process and the proxies of other processes' storages.

#include "com/Storage.h"

#include <vector>

namespace quarnet::com::detail
{
// An enumerator over the records (it takes over their names).
IEnumSTATSTG* CreateStatEnumerator(std::vector<STATSTG> items);
// Copies a storage's class, state bits and elements into target, leaving out sub-storages,
// streams or the named elements as asked.
HRESULT CopyStorageElements(IStorage* source, IStorage* target, bool skipStorages, bool skipStreams, SNB exclude);
} // namespace quarnet::com::detail
