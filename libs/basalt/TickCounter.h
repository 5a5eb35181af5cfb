#pragma once
// Milliseconds elapsed since a start that can be reset or moved back.

#include <chrono>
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
    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t m_start;
};
} // namespace quarnet
