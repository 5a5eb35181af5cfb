#pragma once
// Objects of other processes of the same user.
//
// A program that registers a class object for CLSCTX_LOCAL_SERVER listens on a Unix-domain
// socket named after the class, in a folder only the user can enter (mode 0700: under
// $XDG_RUNTIME_DIR, else /tmp/quarnet-<uid>, with one subfolder per QUARNET_ROOT, since
// programs of different roots are different installations). A client that connects gets the
// class object; every object reached from it is a proxy in the client: its calls travel as
// messages, interface pointers (IDispatch, IClassFactory, IStream, IStorage, dual interfaces
// with a registered proxy) travel as references with their own counts, and an object lives as
// long as some process holds a reference. A call the server makes back into the client while
// the client waits is served by the waiting thread. Calls into a process are served one at a
// time. Only a peer of the same user may connect; a peer that sends a damaged or oversized
// message is dropped, and the objects it held are released.
//
// Windows belong to processes: a window handle carries the id of the process that made it
// (MakeProcessWindowHandle), and ActOnWindow forwards what a caller wants done to a window of
// another process to that process, which does it through its own handler.

#include "com/Unknown.h"
#include "win/String.h"

namespace quarnet::com
{
// What a process may ask of another process's window.
enum class WindowAction : uint32_t
{
    IsIconic = 1,      // answer: 1 when the window is minimised
    ShowWindow = 2,    // argument: the show command (SW_HIDE, SW_SHOW, SW_RESTORE ...)
    SetForeground = 3, // brings the window to the front
};

// Does the action on a window of this process; E_HANDLE for a handle it does not know.
typedef HRESULT (*WindowActionHandler)(HWND hwnd, WindowAction action, int argument, LONG* answer);

// Installs this process's handler (null removes it) and lets other processes of the user
// reach it.
HRESULT SetWindowActionHandler(WindowActionHandler handler);
// Does the action on the window, in the process it belongs to. E_HANDLE when that process
// cannot be reached or has no handler.
HRESULT ActOnWindow(HWND hwnd, WindowAction action, int argument, LONG* answer);

// A window handle of this process with the process's id in its upper half.
HWND MakeProcessWindowHandle(uint32_t localId);
// The process a window handle belongs to (this process for handles made otherwise).
DWORD ProcessOfWindow(HWND hwnd);

// The folder of this user's and this root's sockets (created owner-only on first use); empty
// when it cannot be had safely.
CString SocketFolder();
// The socket path of a class's server.
CString ClassSocketPath(REFCLSID clsid);
} // namespace quarnet::com
