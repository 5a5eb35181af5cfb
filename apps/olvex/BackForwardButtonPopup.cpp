/*
 * Fills a split button's drop-down from the navigation history each time it opens, so it shows the
 * current entries. The button's own command ID decides between the back and forward lists and
 * gives the first ID for the entries.
 */
#include "olvex/BackForwardButtonPopup.h"

#include "olvex/MainFrame.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"

namespace quarnet
{
CBackForwardButtonPopup::CBackForwardButtonPopup(CMainFrame* frame)
    : CXTPControlPopup(xtpControlSplitButtonPopup), m_frame(frame)
{
}

BOOL CBackForwardButtonPopup::OnSetPopup(BOOL popup)
{
    if (!popup || !m_frame)
        return CXTPControlPopup::OnSetPopup(popup);
    if (!GetCommandBar())
    {
        CXTPCommandBar* parent = GetParent();
        CXTPPopupBar* bar = CXTPPopupBar::CreatePopupBar(parent ? parent->GetCommandBars() : nullptr);
        SetCommandBar(bar);
        // The control holds its own reference after SetCommandBar, so the one from creation is
        // released, and only after that call.
        bar->InternalRelease();
    }
    CXTPControls* controls = GetCommandBar()->GetControls();
    controls->RemoveAll();
    const bool back = GetID() == static_cast<int>(CMainFrame::kBackCommand);
    NavigationHistory& history = m_frame->GetHistory();
    const auto& entries = back ? history.GetBackList() : history.GetForwardList();
    const UINT first = back ? CMainFrame::kBackCommand : CMainFrame::kForwardCommand;
    int n = 0;
    for (const HistoryEntry& entry : entries)
    {
        // The cap bounds the command IDs: the third entry gets first + 2, the last possible one
        // first + kMaxPopupEntries - 1.
        if (n >= CMainFrame::kMaxPopupEntries)
            break;
        CString caption = entry.displayName;
        for (IOvViewFactory* factory : m_frame->GetViewFactoryList())
            if (factory->GetTag() == entry.tag)
            {
                caption += " - " + factory->GetShortName();
                break;
            }
        CXTPControl* button = controls->Add(xtpControlButton, static_cast<int>(first + n));
        button->SetCaption(caption);
        ++n;
    }
    return CXTPControlPopup::OnSetPopup(popup);
}
} // namespace quarnet
