#pragma once
// A thread with a message queue: every thread message posted to it (PostThreadMessage with its
// id) is handed to a routine on that thread, in order, until the thread is stopped.

#include "win/Types.h"

#include <memory>

namespace quarnet
{
class MessageThreadRoutine
{
public:
    virtual ~MessageThreadRoutine() = default;
    // Called on the thread for each message posted to it.
    virtual void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class MessageThread
{
public:
    // The routine is not owned and must outlive the running thread.
    explicit MessageThread(MessageThreadRoutine* routine);
    // Stops a running thread, waiting for it.
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Starts the thread; with wait 1 it returns once the thread's queue takes messages. False
    // when one runs already or none can be made.
    bool StartThread(int wait);
    // Asks the thread to end after the message it handles and, with wait 1, waits up to timeout
    // milliseconds for it. True when it has ended.
    bool StopThread(int wait, DWORD timeoutMs);
    // The id messages are posted to; 0 while no thread runs.
    DWORD GetThreadId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
} // namespace quarnet
