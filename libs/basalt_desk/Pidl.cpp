/*
 * Holds one item-ID list per object and owns it: copies clone the list, moves take the pointer and
 * leave the source null, and both assignments swap in the new list through Attach, which frees the
 * old one.
 */
#include "basalt_desk/Pidl.h"

#include <cstring>
#include <utility>

namespace quarnet
{
CPidl::CPidl(LPCITEMIDLIST pidl) : m_pidl(ILClone(pidl)) {}

CPidl::~CPidl()
{
    ILFree(m_pidl);
}

CPidl::CPidl(const CPidl& other) : m_pidl(ILClone(other.m_pidl)) {}

CPidl& CPidl::operator=(const CPidl& other)
{
    if (this != &other)
        Attach(ILClone(other.m_pidl));
    return *this;
}

CPidl::CPidl(CPidl&& other) noexcept : m_pidl(std::exchange(other.m_pidl, nullptr)) {}

CPidl& CPidl::operator=(CPidl&& other) noexcept
{
    if (this != &other)
        Attach(std::exchange(other.m_pidl, nullptr));
    return *this;
}

void CPidl::Attach(LPITEMIDLIST pidl)
{
    // Attaching the pointer already held must not free it, or m_pidl would dangle.
    if (pidl != m_pidl)
        ILFree(m_pidl);
    m_pidl = pidl;
}

LPITEMIDLIST CPidl::Detach()
{
    return std::exchange(m_pidl, nullptr);
}

void CPidl::Free()
{
    Attach(nullptr);
}

UINT CPidl::GetSize() const
{
    return m_pidl ? ILGetSize(m_pidl) : 0;
}

std::vector<BYTE> CPidl::GetBytes() const
{
    const auto* bytes = reinterpret_cast<const BYTE*>(m_pidl);
    return m_pidl ? std::vector<BYTE>(bytes, bytes + ILGetSize(m_pidl)) : std::vector<BYTE>();
}

BOOL CPidl::FromBytes(const void* data, size_t size)
{
    // The old list goes first, so a failed check leaves the object null. For the same reason data
    // must not point into this object's own list.
    Free();
    const size_t checked = shell::CheckIdList(data, size);
    if (!checked)
        return FALSE;
    // The checked list is copied whole into memory of its own.
    Attach(ILClone(static_cast<LPCITEMIDLIST>(data)));
    return m_pidl != nullptr;
}

BOOL CPidl::BinaryEqual(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
{
    if (!pidl1 || !pidl2)
        return pidl1 == pidl2;
    return ILIsEqual(pidl1, pidl2);
}
} // namespace quarnet
