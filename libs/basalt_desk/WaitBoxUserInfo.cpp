#include "basalt_desk/WaitBoxUserInfo.h"

#include "afx/Cursor.h"
#include "afx/Wnd.h"
#include "basalt_desk/WaitBox.h"

#include <algorithm>

namespace quarnet
{
WaitBoxUserInfo::WaitBoxUserInfo(int withCursor) : m_withCursor(withCursor) {}

WaitBoxUserInfo::~WaitBoxUserInfo()
{
    End();
}

void WaitBoxUserInfo::Begin(const CString& text, int, int)
{
    End();
    m_text = text;
    m_progress = 0;
    m_running = true;
    m_cancelled = false;
    if (m_withCursor)
    {
        afx::PushWaitCursor();
        m_cursorShown = true;
    }
    m_box = std::make_unique<WaitBox>(text);
}

void WaitBoxUserInfo::SetProgress(int value)
{
    m_progress = std::clamp(value, 0, 100);
    if (m_progress >= 100)
    {
        End();
        return;
    }
    // What the user did to the box (a click on Cancel) arrives now; other windows' messages wait.
    CWnd* window = m_box ? m_box->GetWindow() : nullptr;
    if (!window)
        return;
    const HWND hwnd = window->GetSafeHwnd();
    MSG msg;
    while (m_box && !m_box->IsCancelled() && ::PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

bool WaitBoxUserInfo::IsCancelled() const
{
    return m_cancelled || (m_box && m_box->IsCancelled());
}

void WaitBoxUserInfo::End()
{
    // A cancel stays answered after the box is gone, until the next operation begins.
    if (m_box && m_box->IsCancelled())
        m_cancelled = true;
    m_box.reset();
    if (m_cursorShown)
    {
        afx::PopWaitCursor();
        m_cursorShown = false;
    }
    m_running = false;
}
} // namespace quarnet
