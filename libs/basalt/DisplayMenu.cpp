/*
 * Sends context menus to one display shared by the process. TrackTranslatedPopupMenu translates
 * the texts and passes on to TrackContextMenu, which settles the screen point and then chooses the
 * registered display or the menu's own tracking.
 */
#include "basalt/DisplayMenu.h"

#include "afx/Menu.h"
#include "afx/Wnd.h"
#include "basalt/TranslatorCSV.h"

namespace quarnet
{
CDisplayMenuRegister& CDisplayMenuRegister::Instance()
{
    static CDisplayMenuRegister reg;
    return reg;
}

void CDisplayMenuRegister::SetImplementation(IDisplayMenuFacade* display)
{
    m_display = display;
}

int CDisplayMenuRegister::TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
    return m_display ? m_display->TrackPopupMenu(menu, flags, x, y, owner, rect) : 0;
}

int TrackTranslatedPopupMenu(CMenu& menu, UINT flags, POINT at, CWnd* window, CWnd* owner)
{
    CTranslatorCSV::Instance().TranslateMenu(&menu);
    return TrackContextMenu(menu, flags, at, window, owner);
}

int TrackContextMenu(CMenu& menu, UINT flags, POINT at, CWnd* window, CWnd* owner)
{
    // A window from 100, 100 to 300, 200 gives the point 200, 150.
    if (at.x == -1 && at.y == -1 && window && window->GetSafeHwnd())
    {
        CRect rect;
        window->GetWindowRect(&rect);
        at = rect.CenterPoint();
    }
    CDisplayMenuRegister& display = CDisplayMenuRegister::Instance();
    // Tested here because the register's 0 for a missing display would look like a menu closed
    // without a choice.
    if (display.GetImplementation())
        return display.TrackPopupMenu(menu, flags, at.x, at.y, owner);
    return menu.TrackPopupMenu(flags, at.x, at.y, owner);
}
} // namespace quarnet
