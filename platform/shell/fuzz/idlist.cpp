// Fuzz target of the item-ID list reader: the bytes are taken as a list from outside (a document,
// a file) and as a "Shell IDList Array" from the clipboard. A list that checks must be walkable
// to its terminator within the bytes, copy to an equal list and give a path or a refusal; an
// array that parses gives lists that check.
#include "shell/ItemIdList.h"
#include "shell/ShellVerbs.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so reading past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const size_t checked = quarnet::shell::CheckIdList(bytes.data(), bytes.size());
    if (checked)
    {
        Check(checked <= size && checked <= quarnet::shell::kMaxIdListBytes);
        auto list = reinterpret_cast<LPCITEMIDLIST>(bytes.data());
        Check(ILGetSize(list) == checked);
        size_t walked = 0;
        for (LPCITEMIDLIST item = list; item && item->mkid.cb; item = ILGetNext(item))
            walked += item->mkid.cb;
        Check(walked + 2 == checked);
        LPITEMIDLIST copy = ILClone(list);
        Check(ILIsEqual(copy, list));
        CString path;
        if (quarnet::shell::PathFromIdList(copy, path))
            Check(!path.IsEmpty() && path[0] == '/' && path.Find("/../") < 0);
        (void)quarnet::shell::GetDisplayName(copy);
        ILFree(copy);
    }
    std::vector<LPITEMIDLIST> items;
    if (quarnet::shell::ParseIdListArray(bytes.data(), bytes.size(), items))
        for (LPITEMIDLIST item : items)
        {
            Check(quarnet::shell::CheckIdList(item, ILGetSize(item)) == ILGetSize(item));
            ILFree(item);
        }
    return 0;
}
