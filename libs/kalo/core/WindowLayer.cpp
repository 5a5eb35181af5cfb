#include "kalo/core/WindowLayer.h"

#include "afx/Wnd.h"
#include "basalt/WindowLayer.h"
#include "kalo/core/DialogDewPointWindow.h"
#include "kalo/core/ThreadTimer.h"

#include <mutex>

namespace quarnet
{
namespace
{
// A one-shot thread timer of the window layer per started timer: when it fires, the thread's due
// timers run. A restarted timer leaves an earlier wake-up behind, which then finds nothing due.
void WakeUp(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    RunDueThreadTimers();
}

void ArmWakeUp(UINT elapse)
{
    ::SetTimer(nullptr, 0, elapse, &WakeUp);
}
} // namespace

void InstallKaloIntoWindowLayer()
{
    InstallBasaltIntoWindowLayer();
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       SetThreadTimerWakeHook(&ArmWakeUp);
                       SetDewPointDialogRunner(&CDialogDewPoint::Run);
                   });
}
} // namespace quarnet
