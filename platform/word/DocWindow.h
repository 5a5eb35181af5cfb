#pragma once
// The window of one document: hidden until the caller shows it, it reports the mouse's double
// clicks and right clicks at a point of its client area, from which the application raises its
// window events.

#include "afx/Wnd.h"

#include <functional>
#include <memory>
#include <string>

namespace quarnet::word
{
class DocWindow
{
public:
    enum class Click
    {
        Double,
        Right
    };
    using ClickHandler = std::function<void(Click, POINT client)>;
    // What the user's close of the window (its close button, the system menu) does; without one
    // the window goes alone.
    using CloseHandler = std::function<void()>;

    DocWindow(const std::string& title, ClickHandler onClick);
    ~DocWindow();
    DocWindow(const DocWindow&) = delete;
    DocWindow& operator=(const DocWindow&) = delete;

    HWND Handle() const;
    bool Visible() const;
    void SetVisible(bool visible);
    void SetTitle(const std::string& title);
    void SetCloseHandler(CloseHandler onClose);
    // The client area's top left corner on the screen.
    POINT ClientOrigin() const;

private:
    class Wnd;
    Wnd* wnd_; // belongs to its window once made; null when it could not be made
};
} // namespace quarnet::word
