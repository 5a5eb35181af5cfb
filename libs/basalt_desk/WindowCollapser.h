#pragma once
// Collapsible areas of a dialog: named horizontal bands that can be hidden. While an area is
// collapsed its controls are hidden, every control below it moves up by the band's height and
// the dialog shrinks by as much; shown again, everything returns to where it was laid out.

#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <vector>

class CWnd;

namespace quarnet
{
class WindowCollapser
{
public:
    // Records the dialog's window size and the places of all its child controls as they are now
    // (in the dialog's client coordinates); the layout is always computed from these.
    void RegisterInitialPositions(CWnd* dialog);

    // An area covering one control. False when the control is unknown or the name is taken.
    bool AddArea(const CString& name, UINT controlId);
    // An area from the top of control firstId to the top of control endId (the band between them).
    bool AddArea(const CString& name, UINT firstId, UINT endId);

    // Shows or collapses an area; the dialog changes at the next Layout.
    void ShowArea(const CString& name, bool show);
    void CollapseArea(const CString& name) { ShowArea(name, false); }
    // Whether the area is shown (unknown areas are not).
    bool IsAreaShown(const CString& name) const;

    // Places every control and sizes the dialog for the areas' current states.
    void Layout();

private:
    struct Control
    {
        CWnd* wnd;
        RECT rect;   // registered place, client coordinates
        bool visible; // has the visible style when registered (the dialog itself may not show yet)
    };
    struct Area
    {
        int top;
        int bottom;
        bool shown = true;
    };
    const Control* Find(UINT id) const;
    bool InShownArea(int top) const;

    CWnd* m_dialog = nullptr;
    SIZE m_windowSize{0, 0};
    std::vector<Control> m_controls;
    std::map<CString, Area> m_areas;
};
} // namespace quarnet
