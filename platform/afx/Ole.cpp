#include "afx/Ole.h"

#include "afx/WinApp.h"
#include "afx/WndCore.h"
#include "com/Activation.h"

#include <atomic>

namespace
{
std::atomic<BOOL> g_userCtrl{TRUE};
std::atomic<LONG> g_lockCount{0};
std::atomic<bool> g_initialized{false};
COleMessageFilter g_filter;
} // namespace

BOOL AfxOleInit()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return FALSE;
    g_initialized = true;
    // Calls of other programs are served by this thread's message loop from now on.
    quarnet::afx::detail::InstallComLoop();
    return TRUE;
}

void AfxOleTerm(BOOL)
{
    if (g_initialized.exchange(false))
    {
        quarnet::afx::detail::RemoveComLoop();
        CoUninitialize();
    }
}

void AfxOleSetUserCtrl(BOOL bUserCtrl)
{
    g_userCtrl = bUserCtrl ? TRUE : FALSE;
}

BOOL AfxOleGetUserCtrl()
{
    return g_userCtrl;
}

void AfxOleLockApp()
{
    ++g_lockCount;
}

void AfxOleUnlockApp()
{
    LONG now = --g_lockCount;
    if (now < 0)
    {
        // More unlocks than locks: a fault of the caller, not a reason to end the program twice.
        g_lockCount = 0;
        return;
    }
    if (now == 0 && !AfxOleGetUserCtrl())
    {
        // The last client let go of a program that COM started: it ends as its user would end it.
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->PostMessage(WM_CLOSE);
    }
}

BOOL AfxOleCanExitApp()
{
    return g_lockCount == 0;
}

LONG AfxOleLockCount()
{
    return g_lockCount;
}

COleMessageFilter* AfxOleGetMessageFilter()
{
    return &g_filter;
}
