#include "word/DocWindow.h"

#include "afx/Messages.h"
#include "afx/SysParams.h"

#include <algorithm>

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
            // The handler may close the document and with it this window: nothing of this object
            // is used after it.
            const ClickHandler handler = onClick_;
            handler(message == WM_LBUTTONDBLCLK ? Click::Double : Click::Right, at);
            return 0;
        }
        if (message == WM_CLOSE && onClose_)
        {
            // Closing the document ends this window too: the handler is the last thing done here.
            const CloseHandler handler = onClose_;
            handler();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The object goes with its window, once the window layer is done with it (also when the
    // window ends inside one of its own messages).
    void PostNcDestroy() override
    {
        if (owner_)
            *owner_ = nullptr;
        delete this;
    }

public:
    Wnd** owner_ = nullptr; // the pointer that refers to this object, cleared when it goes
    CloseHandler onClose_;

private:
    ClickHandler onClick_;
};

namespace
{
// The new window's place: 900 × 1000 at 40, 40, kept inside the work area (a smaller screen gets a
// smaller window, moved in so that its caption stays on the screen).
RECT DocWindowPlace()
{
    constexpr LONG kInset = 40, kWidth = 900, kHeight = 1000;
    RECT work{};
    if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left || work.bottom <= work.top)
        return RECT{kInset, kInset, kInset + kWidth, kInset + kHeight};
    // The desktop draws the caption and the frame outside the window's own rectangle: room is left for them.
    const LONG captionRoom = ::GetSystemMetrics(SM_CYCAPTION) + 2 * ::GetSystemMetrics(SM_CYFRAME);
    const LONG frameRoom = 2 * ::GetSystemMetrics(SM_CXFRAME);
    const LONG width = std::max<LONG>(1, std::min<LONG>(kWidth, work.right - work.left - frameRoom));
    const LONG height = std::max<LONG>(1, std::min<LONG>(kHeight, work.bottom - work.top - captionRoom));
    const LONG left =
        std::clamp<LONG>(work.left + kInset, work.left, std::max(work.left, work.right - frameRoom - width));
    const LONG top = std::clamp<LONG>(work.top + kInset, work.top + captionRoom,
                                      std::max(work.top + captionRoom, work.bottom - height));
    return RECT{left, top, left + width, top + height};
}
} // namespace

DocWindow::DocWindow(const std::string& title, ClickHandler onClick) : wnd_(new Wnd(std::move(onClick)))
{
    wnd_->owner_ = &wnd_;
    // A page and a half of the default page at 100 %, as a new window of the word processor opens.
    const bool made =
        wnd_->CreateEx(0, _T("AfxWnd"), title.c_str(), WS_OVERLAPPEDWINDOW, DocWindowPlace(), nullptr, 0) != FALSE;
    if (!made && wnd_) // a failed creation may already have ended the object
    {
        delete wnd_;
        wnd_ = nullptr;
    }
}

DocWindow::~DocWindow()
{
    if (wnd_)
    {
        Wnd* wnd = wnd_;
        wnd->owner_ = nullptr;
        wnd->DestroyWindow(); // which deletes the object
    }
}

HWND DocWindow::Handle() const
{
    return wnd_ ? wnd_->GetSafeHwnd() : nullptr;
}

bool DocWindow::Visible() const
{
    return wnd_ && wnd_->GetSafeHwnd() && wnd_->IsWindowVisible();
}

void DocWindow::SetVisible(bool visible)
{
    if (wnd_ && wnd_->GetSafeHwnd())
        wnd_->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void DocWindow::SetTitle(const std::string& title)
{
    if (wnd_ && wnd_->GetSafeHwnd())
        wnd_->SetWindowText(title.c_str());
}

void DocWindow::SetCloseHandler(CloseHandler onClose)
{
    if (wnd_)
        wnd_->onClose_ = std::move(onClose);
}

POINT DocWindow::ClientOrigin() const
{
    POINT origin{0, 0};
    if (wnd_ && wnd_->GetSafeHwnd())
        wnd_->ClientToScreen(&origin);
    return origin;
}
} // namespace quarnet::word
