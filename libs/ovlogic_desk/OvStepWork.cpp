/*
 * Shows a long job's progress as a percentage and lets waiting messages run between its steps. The
 * constructor opens the progress, Done moves it and the destructor ends it at 100, so leaving
 * early closes it too.
 */
#include "ovlogic_desk/OvStepWork.h"

#include "afx/OutermostLoop.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/UserInfo.h"
#include "ovlogic_desk/OvLogicDesk.h"

#include <algorithm>

namespace quarnet
{
COvStepWork::COvStepWork(const CString& caption, int count, const CWnd* window) : m_count(std::max(count, 1))
{
    if (CWnd* main = AfxGetMainWnd())
        m_main = main->GetSafeHwnd();
    m_window = window && window->GetSafeHwnd() ? window->GetSafeHwnd() : m_main;
    if (CanReport())
        GetOvLogicDeskUserInfo()->BeginProgress(caption, 0, 100);
}

COvStepWork::~COvStepWork()
{
    if (CanReport())
        GetOvLogicDeskUserInfo()->SetProgress(100);
}

bool COvStepWork::CanReport() const
{
    return m_main && ::IsWindow(m_main) && GetOvLogicDeskUserInfo();
}

bool COvStepWork::Done(int done)
{
    // The count is at least 1, so this cannot divide by zero; 1 of 3 steps gives 33.
    const int percent = static_cast<int>(100LL * std::clamp(done, 0, m_count) / m_count);
    if (percent != m_percent && percent < 100 && CanReport())
        GetOvLogicDeskUserInfo()->SetProgress(percent);
    m_percent = percent;
    afx::PumpAllButInput();
    // Asked after the pump, whose messages may have destroyed the window.
    return (!m_window || ::IsWindow(m_window)) && !afx::IsSessionEnding();
}
} // namespace quarnet
