#pragma once
// Shell DDE in this system's form: a program started as "<program> /dde <command>" (as a file association
// starts it) hands the command text to the instance that is already running, over a Unix-domain socket in a
// folder only the user can enter. The running instance receives it as WM_DDE_EXECUTE whose lParam is a global
// memory block with the text; posting WM_DDE_ACK to the window in wParam answers the sender.

#include "afx/Messages.h"
#include "com/HGlobal.h"
#include "win/String.h"

typedef UINT_PTR* PUINT_PTR;

// Packing of the two values of a DDE lParam (only WM_DDE_ACK packs two; WM_DDE_EXECUTE carries the block).
LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR puiLo, PUINT_PTR puiHi);
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);

namespace quarnet::afx
{
// The socket of an application's DDE server: <runtime folder>/quarnet-<uid>/<name>.dde, where the runtime
// folder is $XDG_RUNTIME_DIR (else /tmp). Empty when the folder cannot be made safe (not ours, open to others).
CString DdeSocketPath(const CString& appName, CString* error = nullptr);

// Starts serving DDE commands for this program (posted to the main window, or to the thread when it has none).
// FALSE when another instance already serves them or the socket cannot be made.
BOOL StartDdeServer(const CString& appName, DWORD guiThread);
void StopDdeServer();
bool IsDdeServerRunning();

// Hands a command to the running instance and waits for its answer. Results: 1 acknowledged, 0 refused or not
// acknowledged, -1 no instance is running (nothing was sent).
int SendDdeCommand(const CString& appName, const CString& command, DWORD timeoutMs = 10000);

namespace detail
{
// A message posted to one of the DDE client pseudo windows (the ack); true when hWnd was one.
bool PostToDdeClient(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// After the program handled a WM_DDE_EXECUTE: a sender still waiting is told the command was not acknowledged.
void FinishDdeExecute(HWND client);
bool IsDdeClientWindow(HWND hWnd);
// Where commands go: the application's main window (null: the application's thread).
HWND DdeTargetWindow();
} // namespace detail
} // namespace quarnet::afx
