#pragma once
// A maximised child's buttons in the menu bar, read back from the bar's pixels, and a click of the mouse
// on a window, for the tests of MDI frames that draw through Qt. Header-only: only programs that link the
// command bars and Qt include it.

#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "xtp/CommandBar.h"
#include "xtp/MdiButtons.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace quarnet::test
{
// The ink of the least inked of the minimise, restore and close buttons in the frame's menu bar, after
// the frame's idle update: 0 when the bar shows none of them; -1 when the bar has no widget.
inline int MdiButtonsInk(CWnd& frame, const CXTPCommandBar& bar)
{
    QWidget* widget = afx::detail::WidgetOf(bar.m_hWnd);
    if (!widget)
        return -1;
    frame.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    afx::PumpPending();
    const QImage picture = widget->grab().toImage();
    int least = -1;
    for (int b = 0; b < xtp::detail::kMdiButtonCount; ++b)
    {
        const RECT r = xtp::detail::MdiButtonRect(bar, b);
        int ink = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                ink += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
        least = least < 0 ? ink : std::min(least, ink);
    }
    return least;
}

// A press and release of the left button at a point of the window (window coordinates), each followed
// by the messages they post; false when the window has no widget.
inline bool ClickWindowAt(HWND window, POINT at)
{
    QWidget* widget = afx::detail::WidgetOf(window);
    if (!widget)
        return false;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    afx::PumpPending();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    afx::PumpPending();
    return true;
}
} // namespace quarnet::test
