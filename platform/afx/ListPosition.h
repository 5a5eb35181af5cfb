#pragma once
// Walking the framework's lists that are kept in vectors by POSITION: a position is the index
// plus one, so that the null position ends the walk.

#include <cstddef>
#include <vector>

struct __POSITION;
typedef __POSITION* POSITION;

namespace quarnet::afx
{
// The position of the first element; null for an empty list.
template <class T> POSITION FirstPosition(const std::vector<T*>& list)
{
    return list.empty() ? nullptr : reinterpret_cast<POSITION>(std::size_t{1});
}

// The element at the position, which moves on to the next one (null after the last). A null or
// stale position (past the end of a list that shrank) answers null and ends the walk.
template <class T> T* NextInList(const std::vector<T*>& list, POSITION& position)
{
    const std::size_t i = reinterpret_cast<std::size_t>(position) - 1;
    if (!position || i >= list.size())
    {
        position = nullptr;
        return nullptr;
    }
    position = i + 1 < list.size() ? reinterpret_cast<POSITION>(i + 2) : nullptr;
    return list[i];
}
} // namespace quarnet::afx
