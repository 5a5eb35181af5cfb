#include "basalt_desk/WaitBox.h"

#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/TranslatorCSV.h"
#include "win/Time.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The box shown innermost on the user-interface thread.
thread_local WaitBox* t_current = nullptr;

// How long the pump sleeps while no message waits: short enough that the box answers at once.
constexpr DWORD kIdleSliceMs = 10;
} // namespace

struct WaitBox::Window : public CWnd
{
    explicit Window(WaitBox& box) : m_box(box) {}

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED)
        {
            m_box.Cancel();
            return TRUE;
        }
        return CWnd::OnCommand(wParam, lParam);
    }

    WaitBox& m_box;
    CStatic m_label;
    CButton m_cancel;
};

WaitBox::WaitBox(const CString& text) : m_text(text), m_outer(t_current)
{
    t_current = this;
    auto window = std::make_unique<Window>(*this);
    CWnd* owner = AfxGetMainWnd();
    // A box of the dialog class: it draws its caption above its client area, where a static control
    // would show its own text over the whole window in place of the caption.
    if (!window->CreateEx(0, "#32770", TranslateText("Please wait").GetString(), WS_POPUP | WS_CAPTION | WS_BORDER, 0,
                          0, 360, 110, owner ? owner->m_hWnd : nullptr, nullptr))
        return;
    window->m_label.Create(text.GetString(), WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(12, 14, 348, 54), window.get());
    window->m_cancel.Create(TranslateText("Cancel").GetString(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                            CRect(135, 64, 225, 92), window.get(), IDCANCEL);
    window->CenterWindow(owner);
    window->ShowWindow(SW_SHOWNOACTIVATE);
    m_window = std::move(window);
}

WaitBox::~WaitBox()
{
    if (m_window && m_window->m_hWnd)
        m_window->DestroyWindow();
    // Boxes end in the reverse order of their start; one that ends out of order leaves the
    // chain as it was.
    if (t_current == this)
        t_current = m_outer;
}

void WaitBox::PumpWaitingMessages(DWORD milliseconds)
{
    const ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        MSG msg;
        bool any = false;
        while (!m_cancelled && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            any = true;
            if (msg.message == WM_QUIT)
            {
                // The program is closing: the message goes back for the main loop, the wait ends.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                m_cancelled = true;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        const ULONGLONG elapsed = ::GetTickCount64() - start;
        if (m_cancelled || elapsed >= milliseconds)
            return;
        if (!any)
            ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(kIdleSliceMs, milliseconds - elapsed)));
    }
}

WaitBox* WaitBox::GetCurrent()
{
    return t_current;
}

CWnd* WaitBox::GetWindow() const
{
    return m_window && m_window->m_hWnd ? m_window.get() : nullptr;
}
} // namespace quarnet
