#pragma once
// A worker thread object: a derived class supplies ThreadLoop, CreateThread runs it on a thread of
// its own, and WaitForThreadStop waits a bounded time for it to end. The derived class tells its
// loop to end (an event of its own) and waits for it before its members go; the destructor waits
// for a thread still running, so none outlives the object.

#include "win/Types.h"

#include <memory>

namespace quarnet
{
class CThread
{
public:
    CThread();
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts ThreadLoop on a new thread; false while one still runs or when no thread can be made.
    bool CreateThread();
    // True when no thread runs (any more) after at most `milliseconds`; a thread that ended is
    // joined. False when it still runs.
    bool WaitForThreadStop(DWORD milliseconds);
    bool IsThreadRunning() const;

protected:
    virtual void ThreadLoop() = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
} // namespace quarnet
