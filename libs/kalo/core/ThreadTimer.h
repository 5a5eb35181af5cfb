#pragma once
// One-shot timers that run on the thread that started them, timed by the system tick count (so a
// test's settable clock drives them). This library has no message loop of its own: the thread's
// loop calls RunDueThreadTimers: a program's start-up call (InstallKaloIntoWindowLayer) installs a
// wake-up hook that arms a timer of the window layer's message loop for each started timer; a
// test without one calls RunDueThreadTimers itself.

#include "win/Types.h"

#include <functional>

namespace quarnet
{

// Starts a one-shot timer of the calling thread; returns its id (never 0).
UINT_PTR StartThreadTimer(UINT elapse, std::function<void()> callback);
// Cancels a pending timer, from any thread; FALSE when it is not pending (fired or cancelled).
BOOL CancelThreadTimer(UINT_PTR id);
// Runs the calling thread's timers that are due now, in the order they fall due; each runs once
// and is gone before its callback starts, so a callback may start or cancel timers. Returns how
// many ran.
int RunDueThreadTimers();
// Called on the starting thread after every StartThreadTimer with the delay of the new timer, so
// a host loop can arrange to call RunDueThreadTimers then. Returns the previous hook.
typedef void (*PFN_THREAD_TIMER_WAKE)(UINT elapse);
PFN_THREAD_TIMER_WAKE SetThreadTimerWakeHook(PFN_THREAD_TIMER_WAKE hook);

} // namespace quarnet
