#pragma once
// Progress of a longer operation for the user: a text with "..." and a value from 0 to 100, under
// a wait cursor while it runs, in a wait box with a Cancel button. It ends when the value reaches
// 100 or a new operation begins. The operation runs on the user-interface thread, so each value
// given lets the box take what the user did to it (its own messages only: the rest of the program
// waits for the operation).

#include "win/String.h"

#include <memory>

namespace quarnet
{
class WaitBox;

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

    // The user cancels the running operation (the box's Cancel button does the same); it is
    // answered until the next operation begins.
    void Cancel()
    {
        if (m_running)
            m_cancelled = true;
    }
    bool IsCancelled() const;
    // The box of the running operation; null when none runs or it could not be shown.
    WaitBox* GetBox() const { return m_box.get(); }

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
    std::unique_ptr<WaitBox> m_box;
};
} // namespace quarnet
