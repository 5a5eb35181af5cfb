#pragma once
// Work that a program hands to its main thread to run later, from its idle time. The queue exists
// from Create to Dispose; work posted outside that time is dropped, and work still waiting at
// Dispose is dropped without running.

#include <functional>

namespace quarnet
{
class CRunLaterQueue
{
public:
    static void Create();
    static void Dispose();
    static bool Exists();
    // False (and the work is not kept) when the queue does not exist.
    static bool Post(std::function<void()> work);
    // Runs what is waiting, in order; the number run.
    static int RunPending();
};
} // namespace quarnet
