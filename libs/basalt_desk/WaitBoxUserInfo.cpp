#include "basalt_desk/WaitBoxUserInfo.h"

#include "afx/Cursor.h"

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
}

void WaitBoxUserInfo::SetProgress(int value)
{
    m_progress = std::clamp(value, 0, 100);
    if (m_progress >= 100)
        End();
}

void WaitBoxUserInfo::End()
{
    if (m_cursorShown)
    {
        afx::PopWaitCursor();
        m_cursorShown = false;
    }
    m_running = false;
}
} // namespace quarnet
