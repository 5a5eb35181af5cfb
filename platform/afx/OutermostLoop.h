#pragma once
// Work that must wait until the thread is back in its outermost message loop: closing the main
// window after a dialog asked for it, ending the program at the desktop's request. A handler that
// runs inside a dialog (its OK button), inside a message of the main window (a command that opened
// that dialog) or inside any loop that pumps messages for a while must not pull the windows away
// under the code that is still running; such work waits until no message is being handled and no
// modal loop runs, and then runs from the loop itself, as one message of the calling thread.
//
// The desktop may also ask the program to end: a SIGTERM (kill, shutdown), a SIGHUP (the terminal
// closed, the remote session dropped), a SIGINT (Ctrl+C) or the session manager's logout request.
// The signal handler only wakes the loop; the program's handler then runs on the GUI thread as
// such work, after the modal loops that were open have been cancelled. From that moment on nobody
// is asked anything: modal user interface takes its cancel answer at once, and the text of each
// message box goes to standard error.

#include <functional>

struct MSG;

namespace quarnet::afx
{
// Runs work on the calling thread from its outermost message loop, once no message is being
// handled and no modal loop runs: at the next turn of the loop when nothing is running now,
// otherwise after everything that runs now has returned.
void PostToOutermostLoop(std::function<void()> work);

// The modal loops marked (below) that run on the calling thread now.
int ModalLoopDepth();

// Marks a modal loop (a dialog's, a property sheet's) for as long as it lives.
class ModalLoopScope
{
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

// The program's answer to the desktop's request to end (null removes it and puts the signals'
// earlier handling back, last in the program's exit). Installing or removing it leaves nothing
// ending. Call it on the GUI thread; the handler runs there, from the outermost loop.
void SetSessionEndHandler(std::function<void()> handler);
// What the signals and the logout request do: the modal loops are cancelled and the handler is
// posted. A second request while the first is handled changes nothing. GUI thread only.
void RequestSessionEnd();
// Whether the program is ending at the desktop's request (nothing may ask any more).
bool IsSessionEnding();

namespace detail
{
// Called by DispatchMessage around every message it hands to a window: the outermost work of the
// thread waits while one is handled. A thread message that carries the work runs it (true).
bool RunOutermostWork(const MSG& msg);
void EnterDispatch();
void LeaveDispatch();
} // namespace detail
} // namespace quarnet::afx
