#pragma once
// A small box that tells the user a longer operation runs ("Establishing connection ...") and
// offers a Cancel button. The operation keeps the program alive by pumping the waiting messages
// through the box, and asks it whether the user cancelled. Boxes nest; the innermost one shown on
// the user-interface thread is the current one.

#include "win/String.h"
#include "win/Types.h"

#include <memory>

class CWnd;

namespace quarnet
{
class WaitBox
{
public:
    // Shows the box with the text (centred over the main window when there is one).
    explicit WaitBox(const CString& text);
    ~WaitBox();
    WaitBox(const WaitBox&) = delete;
    WaitBox& operator=(const WaitBox&) = delete;

    const CString& GetText() const { return m_text; }
    // The user pressed Cancel (or the operation was cancelled otherwise); stays so.
    bool IsCancelled() const { return m_cancelled; }
    void Cancel() { m_cancelled = true; }

    // Dispatches the messages waiting for this thread for up to the given time, in short sleeps
    // while none wait, and returns early once the box is cancelled. The sleeps go through the
    // platform's clock, so a test's settable clock moves on instead of the test waiting.
    void PumpWaitingMessages(DWORD milliseconds);

    // The innermost box shown; null when none is.
    static WaitBox* GetCurrent();
    // The box's window (null when it could not be made); its Cancel button has the id IDCANCEL.
    CWnd* GetWindow() const;

private:
    struct Window;
    CString m_text;
    bool m_cancelled = false;
    WaitBox* m_outer = nullptr;
    std::unique_ptr<Window> m_window;
};
} // namespace quarnet
