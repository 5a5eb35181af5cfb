#include "word/DocWindow.h"

#include "afx/Messages.h"

namespace quarnet::word
{
class DocWindow::Wnd : public CWnd
{
public:
    explicit Wnd(ClickHandler onClick) : onClick_(std::move(onClick)) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if ((message == WM_LBUTTONDBLCLK || message == WM_RBUTTONUP) && onClick_)
        {
            const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            // The handler may close the document and with it this window: keep the handler alive.
            const ClickHandler handler = onClick_;
            handler(message == WM_LBUTTONDBLCLK ? Click::Double : Click::Right, at);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    ClickHandler onClick_;
};

DocWindow::DocWindow(const std::string& title, ClickHandler onClick) : wnd_(std::make_unique<Wnd>(std::move(onClick)))
{
    // A page and a half of the default page at 100 %, as a new window of the word processor opens.
    wnd_->CreateEx(0, _T("AfxWnd"), title.c_str(), WS_OVERLAPPEDWINDOW, RECT{40, 40, 40 + 900, 40 + 1000}, nullptr, 0);
}

DocWindow::~DocWindow()
{
    if (wnd_->GetSafeHwnd())
        wnd_->DestroyWindow();
}

HWND DocWindow::Handle() const
{
    return wnd_->GetSafeHwnd();
}

bool DocWindow::Visible() const
{
    return wnd_->GetSafeHwnd() && wnd_->IsWindowVisible();
}

void DocWindow::SetVisible(bool visible)
{
    if (wnd_->GetSafeHwnd())
        wnd_->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void DocWindow::SetTitle(const std::string& title)
{
    if (wnd_->GetSafeHwnd())
        wnd_->SetWindowText(title.c_str());
}

POINT DocWindow::ClientOrigin() const
{
    POINT origin{0, 0};
    if (wnd_->GetSafeHwnd())
        wnd_->ClientToScreen(&origin);
    return origin;
}
} // namespace quarnet::word
