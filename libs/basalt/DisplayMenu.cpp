#include "basalt/DisplayMenu.h"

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
} // namespace quarnet
