#pragma once
// Popup menus of the suite shown as toolkit popup bars: the implementation of the base library's
// menu display that both programs install at start-up.

#include "basalt/DisplayMenu.h"
#include "xtp/CommandBar.h"

namespace quarnet
{
// A popup bar whose modal state concerns only its own window.
class CXTPPopupBarMod : public CXTPPopupBar
{
public:
    // A bar owned by the window (holding one reference for the caller).
    static CXTPPopupBarMod* Create(CWnd* owner);
    void BeginModalState() override;
    void EndModalState() override;
    bool IsInModalState() const { return m_modal; }

private:
    bool m_modal = false;
};

class CXTPMenuDisplayImpl : public IDisplayMenuFacade
{
public:
    CXTPMenuDisplayImpl() = default;
    CXTPMenuDisplayImpl(const CXTPMenuDisplayImpl&) = default;
    CXTPMenuDisplayImpl(CXTPMenuDisplayImpl&&) = default;
    CXTPMenuDisplayImpl& operator=(const CXTPMenuDisplayImpl&) = default;
    CXTPMenuDisplayImpl& operator=(CXTPMenuDisplayImpl&&) = default;

    // Shows the menu as a popup bar with translated descriptions and tooltips; the toolkit's answer,
    // 0 when the menu cannot be loaded.
    int TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect) override;
};
} // namespace quarnet
