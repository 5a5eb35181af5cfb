#pragma once
// Milliseconds elapsed since a start that can be reset or moved back. It reads the platform's
// tick count, so it follows a test's settable clock as the window timers do.

#include "win/Time.h"

#include <cstdint>

namespace quarnet
{
class CTickCounter
{
public:
    CTickCounter() : m_start(Now()) {}
    void Reset() { m_start = Now(); }
    // Moves the start back, so the counter reads that much more.
    void MoveStartBack(int64_t ms) { m_start -= ms; }
    int64_t GetElapsed() const { return Now() - m_start; }

private:
    static int64_t Now() { return static_cast<int64_t>(::GetTickCount64()); }
    int64_t m_start;
};
} // namespace quarnet
