#pragma once
// A person's input to the running program: a click on a menu's title in the main window's menu
// bar (the menu that opens goes to the modal hook), and a key pressed where the focus is.

#include "afx/WinApp.h"
#include "afx/WndImpl.h"
#include "korvalis/shell/MainFrame.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace quarnet::test
{
inline void ClickMenuBarTitle(CMainFrame& frame, const char* title)
{
    CXTPMenuBar* bar = frame.GetCommandBars()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    CXTPControl* control = nullptr;
    for (int i = 0; i < bar->GetControls()->GetCount() && !control; ++i)
    {
        CString caption = bar->GetControls()->GetAt(i)->GetCaption();
        caption.Remove('&');
        if (caption == title)
            control = bar->GetControls()->GetAt(i);
    }
    ASSERT_NE(control, nullptr) << title;
    CPoint at = control->GetRect().CenterPoint();
    bar->ClientToScreen(&at);
    frame.ScreenToClient(&at);
    QWindow* window = afx::detail::WidgetOf(frame.m_hWnd)->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseMove(window, QPoint(at.x, at.y));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    afx::PumpPending();
}

// The program's message loop over what waits now: each message is offered to the windows'
// PreTranslateMessage (shortcuts, dialog keys) before it is dispatched.
inline void PumpAsTheProgram(CWinApp& app)
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT || app.PreTranslateMessage(&msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// The key goes to the window with the focus, then through the program's loop.
inline void PressKey(CWinApp& app, CWnd& frame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    CWnd* focus = CWnd::GetFocus();
    QTest::keyClick(afx::detail::WidgetOf(focus ? focus->m_hWnd : frame.m_hWnd), key, modifiers);
    PumpAsTheProgram(app);
}
} // namespace quarnet::test
