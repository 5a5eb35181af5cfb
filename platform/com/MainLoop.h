#pragma once
// The thread of a program's message loop serves the calls that other processes make into the
// program.
//
// Without a loop (a server program that only waits for its clients) calls are served, one at a
// time, by the threads that read the connections. Once a thread installs its loop here, every
// incoming call, release and window request is handed to that thread instead and runs there
// when the loop looks at its queue (ServeIncomingCalls), so objects that belong to the user
// interface are only ever touched by its own thread. While that thread itself waits for the
// answer to a call it made, it goes on serving incoming calls and lets its loop handle paints
// and timers (not input), so the program stays responsive and a peer that calls back, on any
// thread of its own, cannot deadlock it.

namespace quarnet::com
{
struct MainLoopHooks
{
    // From any thread: the loop thread should call ServeIncomingCalls soon.
    void (*wake)(void* context);
    // On the loop thread, while one of its calls waits: paints and timers, no input.
    void (*pump)(void* context);
    void* context;
};

// The calling thread becomes the one serving incoming calls (hooks are copied). Null hands the
// serving back to the connections' threads; calls still queued are served first.
void SetMainLoop(const MainLoopHooks* hooks);
// Whether the calling thread is the one that installed the loop.
bool IsMainLoopThread();
// Runs the incoming calls queued for the loop thread (there only; elsewhere nothing happens).
void ServeIncomingCalls();
} // namespace quarnet::com
