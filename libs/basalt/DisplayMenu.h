#pragma once
// Popup menus of the whole suite go through one display: the program installs its implementation
// at start-up (the toolkit's popup bars), and every part that shows a context menu asks the
// register for it.

#include "win/Types.h"

class CMenu;
class CWnd;

namespace quarnet
{
class IDisplayMenuFacade
{
public:
    virtual ~IDisplayMenuFacade() = default;
    // Shows the menu at the screen point for the owner; answers what the display answers (the
    // chosen command when the flags ask for it, else whether one was chosen), 0 when nothing was
    // shown.
    virtual int TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect) = 0;
};

class CDisplayMenuRegister
{
public:
    static CDisplayMenuRegister& Instance();

    // The display to use from now on (not owned; it must outlive its registration). Null removes it.
    void SetImplementation(IDisplayMenuFacade* display);
    IDisplayMenuFacade* GetImplementation() const { return m_display; }
    // Through the installed display; 0 when there is none.
    int TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

private:
    CDisplayMenuRegister() = default;
    IDisplayMenuFacade* m_display = nullptr;
};

// A window's context menu: shown at the screen point, or at the centre of the window for a menu
// asked for from the keyboard (point -1, -1), through the registered display (the menu's own
// tracking without one), for the owner. Answers what the display answers.
int TrackContextMenu(CMenu& menu, UINT flags, POINT at, CWnd* window, CWnd* owner);
// The same for a menu whose texts are still keys: they are translated first.
int TrackTranslatedPopupMenu(CMenu& menu, UINT flags, POINT at, CWnd* window, CWnd* owner);
} // namespace quarnet
