#pragma once
// The scoped holder of a critical section used by the locking code of this library.

#include "win/Sync.h"

namespace quarnet
{

class CLock2
{
public:
    // Enters the section unless it is null.
    explicit CLock2(CRITICAL_SECTION* section) : m_section(section)
    {
        if (m_section)
            EnterCriticalSection(m_section);
    }
    ~CLock2() { Release(); }
    CLock2(const CLock2&) = delete;
    CLock2& operator=(const CLock2&) = delete;

    // Leaves the section early; later calls do nothing.
    void Release()
    {
        if (m_section)
        {
            LeaveCriticalSection(m_section);
            m_section = nullptr;
        }
    }

private:
    CRITICAL_SECTION* m_section;
};

} // namespace quarnet
