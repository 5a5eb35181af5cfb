#pragma once
// The framework's OLE application state: OLE set up for the program (AfxOleInit), whether a person
// started and controls the program (a user start) or COM launched it for a client, and the application lock
// that keeps a program alive while clients hold its objects.

#include "win/OleEnums.h"
#include "win/Types.h"

// Sets up COM for the program's thread; FALSE when that failed.
BOOL AfxOleInit();
void AfxOleTerm(BOOL bJustRevoke = FALSE);
// Under user control the program stays when its last client lets go; started by COM it ends then.
void AfxOleSetUserCtrl(BOOL bUserCtrl);
BOOL AfxOleGetUserCtrl();
// The application lock: while locked (objects alive for clients) the program does not end. The last unlock
// of a program not under user control closes its main window.
void AfxOleLockApp();
void AfxOleUnlockApp();
BOOL AfxOleCanExitApp();
LONG AfxOleLockCount();

// The OLE message filter: only its dialog switches are kept (calls are never retried here).
class COleMessageFilter
{
public:
    void EnableBusyDialog(BOOL bEnable = TRUE) { m_bEnableBusy = bEnable; }
    void EnableNotRespondingDialog(BOOL bEnable = TRUE) { m_bEnableNotResponding = bEnable; }
    void SetBusyReply(int) {}
    void SetRetryReply(DWORD = 0) {}
    void SetMessagePendingDelay(DWORD = 5000) {}
    BOOL m_bEnableBusy = TRUE;
    BOOL m_bEnableNotResponding = TRUE;
};
COleMessageFilter* AfxOleGetMessageFilter();

