#pragma once
// CPidl: an owned item-ID list of the shell namespace. Lists read from documents, files or the
// clipboard come in through FromBytes, which refuses any list that does not check.

#include "shell/ItemIdList.h"
#include "win/String.h"

#include <cstddef>
#include <vector>

namespace quarnet
{
class CPidl
{
public:
    CPidl() = default;
    // A copy of the list (none for null).
    explicit CPidl(LPCITEMIDLIST pidl);
    ~CPidl();
    CPidl(const CPidl& other);
    CPidl& operator=(const CPidl& other);
    CPidl(CPidl&& other) noexcept;
    CPidl& operator=(CPidl&& other) noexcept;

    // Takes a list made by the shell (freed with ILFree).
    void Attach(LPITEMIDLIST pidl);
    LPITEMIDLIST Detach();
    void Free();

    // The list; null when there is none (which differs from the empty list of the desktop).
    LPCITEMIDLIST Get() const { return m_pidl; }
    operator LPCITEMIDLIST() const { return m_pidl; }
    bool IsNull() const { return m_pidl == nullptr; }
    // Bytes with the terminator; 0 when there is none.
    UINT GetSize() const;
    // The bytes of the list with its terminator.
    std::vector<BYTE> GetBytes() const;

    // The list at the start of data when it checks (every item's length within the data, a
    // terminator, the size cap); FALSE and no list otherwise.
    BOOL FromBytes(const void* data, size_t size);

    // Lists of the same bytes; two null lists are equal, a null list equals no list.
    static BOOL BinaryEqual(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);

private:
    LPITEMIDLIST m_pidl = nullptr;
};
} // namespace quarnet
