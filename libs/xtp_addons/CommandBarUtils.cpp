/*
 * Searches and changes the toolkit's tree of bars, control lists and popups. The lookups walk
 * depth first from a bar into the bars its controls open, and the removal uses that walk
 * backwards, from an emptied list to the popup that opens it. The other helpers work on one list
 * or bar, and take texts, access keys and DPI sizes from the base library.
 */
#include "xtp_addons/CommandBarUtils.h"

#include "basalt/ScreenDPIInfo.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UnderlineMenuItem.h"
#include "xtp/CommandBars.h"
#include "xtp/ImageManager.h"

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
// Depth counts from 0, so bars at depths 0 to 32 are searched and a bar that opens itself still
// ends the recursion.
constexpr int kMaxDepth = 32;

CXTPControlPopup* FindPopupIn(CXTPCommandBar* bar, CXTPCommandBar* target, int depth)
{
    if (!bar || !target || depth > kMaxDepth)
        return nullptr;
    CXTPControls* controls = bar->GetControls();
    for (int i = 0; i < controls->GetCount(); ++i)
    {
        CXTPControl* c = controls->GetAt(i);
        CXTPCommandBar* opens = c->GetCommandBar();
        if (!opens)
            continue;
        // A match on a control that is no popup does not end the search: the walk goes on into the
        // bar and then to the next control.
        if (opens == target)
            if (auto* popup = dynamic_cast<CXTPControlPopup*>(c))
                return popup;
        if (CXTPControlPopup* found = FindPopupIn(opens, target, depth + 1))
            return found;
    }
    return nullptr;
}
} // namespace

CXTPControlPopup* FindPopupControl(CXTPCommandBar* bar, CXTPCommandBar* target)
{
    return FindPopupIn(bar, target, 0);
}

CXTPControlPopup* FindPopupControl(CXTPCommandBars* bars, CXTPCommandBar* target)
{
    if (!bars || !target)
        return nullptr;
    for (int i = 0; i < bars->GetCount(); ++i)
        if (CXTPControlPopup* found = FindPopupControl(bars->GetAt(i), target))
            return found;
    return nullptr;
}

void RemoveControl(CXTPCommandBars* bars, UINT id, int removeEmptyPopups)
{
    if (!bars)
        return;
    for (int b = 0; b < bars->GetCount(); ++b)
    {
        CXTPCommandBar* bar = bars->GetAt(b);
        // The search starts afresh after each removal, because removing shifts the indexes. It
        // also goes into popups, so the control's own list is asked for below instead of the
        // bar's.
        while (CXTPControl* c = bar->GetControls()->FindControl(xtpControlError, static_cast<int>(id), TRUE, TRUE))
        {
            CXTPControls* list = c->GetControls();
            const int index = c->GetIndex();
            // A separator is a flag on the control that follows it. It must pass to the next
            // control before the removal: with Open | Save, Export, removing Save leaves Open |
            // Export.
            if (c->GetBeginGroup() && index + 1 < list->GetCount())
                list->GetAt(index + 1)->SetBeginGroup(TRUE);
            list->Remove(c);
            if (removeEmptyPopups && list->GetCount() == 0)
            {
                // Only the popup that opens this list goes; its own list is not looked at in turn.
                if (CXTPControlPopup* popup = FindPopupControl(bars, list->GetParent()))
                    popup->GetControls()->Remove(popup);
            }
        }
    }
}

void LoadMenuAt(CMenu* menu, CXTPControls* controls, int position)
{
    if (!menu || !controls)
        return;
    const int before = controls->GetCount();
    controls->LoadMenu(menu);
    const int added = controls->GetCount() - before;
    // A negative position means the front, and one past the old end leaves the new items where
    // they were appended.
    const int start = std::clamp(position, 0, before);
    // Moving an item forward leaves the later ones in place, so the next is at before + k. With 3
    // old items, 2 new ones and position 0, index 3 goes to 0, then 4 to 1.
    for (int k = 0; k < added; ++k)
        controls->MoveControl(controls->GetAt(before + k), start + k);
}

CString UnderlineMenuItem(const CString& key, const CString& englishDefault, CXTPControls* siblings)
{
    const CString text = CTranslatorCSV::Instance().Translate(key, englishDefault);
    std::vector<CString> captions;
    // Without siblings the list stays empty and no letter counts as taken.
    if (siblings)
        for (int i = 0; i < siblings->GetCount(); ++i)
            captions.push_back(siblings->GetAt(i)->GetCaption());
    return UnderlineMenuItem(text, captions);
}

void LoadIcons(const CXTPCommandBar& bar, UINT bitmapId, const CSize& size, XTPImageState state)
{
    std::vector<UINT> ids;
    CXTPControls* controls = bar.GetControls();
    for (int i = 0; i < controls->GetCount(); ++i)
    {
        const CXTPControl* c = controls->GetAt(i);
        // The range test relies on the order of the control types; labels fall outside it and use
        // up no picture of the strip.
        if (c->GetType() >= xtpControlButton && c->GetType() <= xtpControlSplitButtonPopup)
            ids.push_back(static_cast<UINT>(c->GetID()));
    }
    if (!ids.empty())
        if (CXTPImageManager* images = bar.GetImageManager())
            images->SetIcons(bitmapId, ids.data(), static_cast<int>(ids.size()), size, state);
}

void SetIconSize(CXTPCommandBar* bar, int size, int scaled)
{
    if (!bar)
        return;
    const CScreenDPIInfo& dpi = CScreenDPIInfo::Instance();
    bar->SetIconSize(dpi.ToolbarIconSize(CSize(size, size), scaled != 0));
    if (CXTPCommandBars* bars = bar->GetCommandBars())
        bars->GetCommandBarsOptions()->szPopupIcons = dpi.ToolbarIconSize(CSize(16, 16), scaled != 0);
}
} // namespace quarnet
