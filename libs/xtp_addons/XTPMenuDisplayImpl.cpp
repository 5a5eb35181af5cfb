/*
 * Shows an ordinary menu as a temporary toolkit popup bar: the menu is loaded into the bar,
 * descriptions, tooltips and icon size are set, and the bar is tracked until the user is done. The
 * bar lives for one call only.
 */
#include "xtp_addons/XTPMenuDisplayImpl.h"

#include "afx/Menu.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "xtp/CommandBars.h"

namespace quarnet
{
CXTPPopupBarMod* CXTPPopupBarMod::Create(CWnd* owner)
{
    auto* bar = new CXTPPopupBarMod;
    bar->SetOwner(owner);
    return bar;
}

// Disables just this window, and only if it has been created; the flag is kept either way. The
// base class is not called.
void CXTPPopupBarMod::BeginModalState()
{
    m_modal = true;
    if (GetSafeHwnd())
        EnableWindow(FALSE);
}

void CXTPPopupBarMod::EndModalState()
{
    m_modal = false;
    if (GetSafeHwnd())
        EnableWindow(TRUE);
}

int CXTPMenuDisplayImpl::TrackPopupMenu(CMenu& menu, UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
    CXTPPopupBarMod* bar = CXTPPopupBarMod::Create(owner);
    if (!bar->LoadMenu(&menu, TRUE))
    {
        // Gives back the reference that Create handed out; each way out of this method has to do
        // so.
        bar->InternalRelease();
        return 0;
    }
    // Captions come from the menu, which its owner translated; the rest is translated here.
    CTranslatorCSV& csv = CTranslatorCSV::Instance();
    CXTPControls* controls = bar->GetControls();
    for (int i = 0; i < controls->GetCount(); ++i)
    {
        CXTPControl* c = controls->GetAt(i);
        c->SetDescription(csv.Translate(c->GetDescription()));
        c->SetTooltip(csv.Translate(c->GetTooltip()));
    }
    // The size is requested unscaled, so the icons do not follow the DPI.
    bar->SetIconSize(CScreenDPIInfo::Instance().ToolbarIconSize(CSize(16, 16), false));
    const int result = CXTPCommandBars::TrackPopupMenu(bar, flags, x, y, owner, rect);
    bar->InternalRelease();
    return result;
}
} // namespace quarnet
