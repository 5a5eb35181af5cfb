#pragma once
// Progress of a longer operation for the user: a text with "..." and a value from 0 to 100, under
// a wait cursor while it runs. It ends when the value reaches 100 or a new operation begins.

#include "win/String.h"

namespace quarnet
{
class WaitBoxUserInfo
{
public:
    // With `withCursor` the wait cursor shows while an operation runs.
    explicit WaitBoxUserInfo(int withCursor);
    ~WaitBoxUserInfo();
    WaitBoxUserInfo(const WaitBoxUserInfo&) = delete;
    WaitBoxUserInfo& operator=(const WaitBoxUserInfo&) = delete;

    void Begin(const CString& text, int flags, int range);
    // Values are kept within 0..100; 100 ends the operation.
    void SetProgress(int value);

    // The user cancels the running operation; it is answered until the next operation begins.
    void Cancel()
    {
        if (m_running)
            m_cancelled = true;
    }
    bool IsCancelled() const { return m_cancelled; }

    bool IsRunning() const { return m_running; }
    const CString& GetText() const { return m_text; }
    int GetProgress() const { return m_progress; }

private:
    void End();
    int m_withCursor;
    bool m_running = false;
    bool m_cursorShown = false;
    bool m_cancelled = false;
    CString m_text;
    int m_progress = 0;
};
} // namespace quarnet
