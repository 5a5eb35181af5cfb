#pragma once
// What the program asks of the system about its resources.

namespace quarnet
{
namespace SystemInfo
{
// Whether the system is short of memory (less than a twentieth of it, or less than 256 MB,
// available). The system is asked at most every 100 ms; in between its last answer stands.
bool IsLowMemory();
// Tests decide the answer: 0 or 1; -1 asks the system again.
void SetLowMemoryOverride(int state);
} // namespace SystemInfo
} // namespace quarnet
