/*
 * Folds named horizontal bands of a dialog away and closes the gaps they leave.
 * RegisterInitialPositions must run first, since AddArea takes a band's edges from the rectangles
 * recorded there; running it again drops the areas. ShowArea only sets a flag, and Layout then
 * moves the controls and resizes the dialog. Layout starts from the recorded positions, not the
 * current ones, so repeated calls do not add up.
 */
#include "basalt_desk/WindowCollapser.h"

#include "afx/Wnd.h"

#include <algorithm>

namespace quarnet
{
void WindowCollapser::RegisterInitialPositions(CWnd* dialog)
{
    m_dialog = dialog;
    m_controls.clear();
    m_areas.clear();
    if (!dialog || !dialog->m_hWnd)
        return;
    RECT window{};
    dialog->GetWindowRect(&window);
    m_windowSize = SIZE{window.right - window.left, window.bottom - window.top};
    for (CWnd* child = dialog->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
    {
        RECT rect{};
        child->GetWindowRect(&rect);
        dialog->ScreenToClient(&rect);
        // This is the child's own style bit, so controls of a dialog that is still hidden can
        // count as visible.
        m_controls.push_back(Control{child, rect, (child->GetStyle() & WS_VISIBLE) != 0});
    }
}

const WindowCollapser::Control* WindowCollapser::Find(UINT id) const
{
    for (const Control& control : m_controls)
        if (static_cast<UINT>(control.wnd->GetDlgCtrlID()) == id)
            return &control;
    return nullptr;
}

bool WindowCollapser::AddArea(const CString& name, UINT controlId)
{
    const Control* control = Find(controlId);
    if (!control || m_areas.count(name))
        return false;
    m_areas[name] = Area{control->rect.top, control->rect.bottom};
    return true;
}

bool WindowCollapser::AddArea(const CString& name, UINT firstId, UINT endId)
{
    const Control* first = Find(firstId);
    const Control* end = Find(endId);
    if (!first || !end || end->rect.top < first->rect.top || m_areas.count(name))
        return false;
    // The end control stays outside the band; equal tops give an empty band, which Layout skips.
    m_areas[name] = Area{first->rect.top, end->rect.top};
    return true;
}

void WindowCollapser::ShowArea(const CString& name, bool show)
{
    const auto it = m_areas.find(name);
    if (it != m_areas.end())
        it->second.shown = show;
}

bool WindowCollapser::IsAreaShown(const CString& name) const
{
    const auto it = m_areas.find(name);
    return it != m_areas.end() && it->second.shown;
}

// The bottom edge is exclusive, as in Layout, so a control exactly there belongs to what follows.
bool WindowCollapser::InShownArea(int top) const
{
    for (const auto& [name, area] : m_areas)
        if (area.shown && top >= area.top && top < area.bottom)
            return true;
    return false;
}

void WindowCollapser::Layout()
{
    if (!m_dialog || !m_dialog->m_hWnd)
        return;
    // Collapsed bands, merged where they overlap so that no height is removed twice.
    std::vector<std::pair<int, int>> bands;
    for (const auto& [name, area] : m_areas)
        if (!area.shown && area.bottom > area.top)
            bands.emplace_back(area.top, area.bottom);
    // Sorted by top, one pass can merge: 10..40 and 30..60 become 10..60, removing 50 rather than
    // 60.
    std::sort(bands.begin(), bands.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& band : bands)
    {
        if (!merged.empty() && band.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, band.second);
        else
            merged.push_back(band);
    }
    int removed = 0;
    for (const auto& band : merged)
        removed += band.second - band.first;

    for (const Control& control : m_controls)
    {
        // Only a control's top decides: with 10..60 collapsed, a top of 20 is hidden, 60 moves up
        // by 50 and 5 stays.
        bool inside = false;
        int shift = 0;
        for (const auto& band : merged)
        {
            if (control.rect.top >= band.first && control.rect.top < band.second)
                inside = true;
            else if (control.rect.top >= band.second)
                shift += band.second - band.first;
        }
        const RECT& r = control.rect;
        control.wnd->SetWindowPos(nullptr, r.left, r.top - shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Only controls of areas change their visibility here; the dialog keeps its own say over
        // the others.
        if (inside)
            control.wnd->ShowWindow(SW_HIDE);
        else if (control.visible && InShownArea(control.rect.top))
            control.wnd->ShowWindow(SW_SHOWNA);
    }
    // Taken from the registered size, so the dialog regains its full height once nothing is
    // collapsed.
    m_dialog->SetWindowPos(nullptr, 0, 0, m_windowSize.cx, m_windowSize.cy - removed,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace quarnet
