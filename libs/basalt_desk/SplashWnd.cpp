/*
 * Tracks a start-up splash as two flags and a deadline on the tick count; no timer runs.
 */
#include "basalt_desk/SplashWnd.h"

#include "basalt/CallTrace.h"
#include "win/Time.h"

namespace quarnet
{
void CSplashWnd::Create()
{
    m_created = true;
    m_closing = false;
    TraceCall("CSplashWnd::Create");
}

void CSplashWnd::DestroyDelayed(DWORD delayMs)
{
    if (!m_created)
        return;
    m_closing = true;
    m_deadline = GetTickCount64() + delayMs;
    CString entry;
    entry.Format("CSplashWnd::DestroyDelayed %u", static_cast<unsigned>(delayMs));
    TraceCall(entry);
}

bool CSplashWnd::IsShown() const
{
    // Until DestroyDelayed sets a deadline, a created splash counts as shown.
    return m_created && (!m_closing || GetTickCount64() < m_deadline);
}
} // namespace quarnet
