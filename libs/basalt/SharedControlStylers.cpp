/*
 * Keeps one process-wide table of stylers by slot number and implements three splitter looks.
 * SetStyler checks that an object has the interface its slot calls for, and the typed getters cast
 * back to that interface. The splitter stylers each give a bar width and paint a bar of any
 * rectangle, in fixed colours that do not follow the system's scheme.
 */
#include "basalt/SharedControlStylers.h"

#include "gdi/DC.h"

#include <algorithm>

namespace
{
// The face and shadow colours of the standard look.
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kShadow = RGB(160, 160, 160);
} // namespace

namespace quarnet
{
CSharedControlStylers& CSharedControlStylers::Instance()
{
    static CSharedControlStylers table;
    return table;
}

BOOL CSharedControlStylers::SetStyler(int slot, IStylerBase* styler)
{
    if (slot < 0 || slot >= kSlots)
        return FALSE;
    if (styler)
    {
        // The slot number decides which interface is required, so a splitter styler offered for
        // the control slot is refused. Any other slot fits nothing.
        const bool fits = (slot == kControlStyler && dynamic_cast<IControlStyler*>(styler)) ||
                          (slot == kSplitterStyler && dynamic_cast<ISplitterStyler*>(styler));
        if (!fits)
        {
            // A caller that handed over a fresh styler must not leak it.
            CRefcountPtr<IStylerBase> drop(styler);
            return FALSE;
        }
    }
    else if (slot != kControlStyler && slot != kSplitterStyler)
        return FALSE;
    // A null styler gets here only for the two known slots and empties the slot.
    m_slots[slot] = styler;
    return TRUE;
}

IStylerBase* CSharedControlStylers::GetStyler(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    return m_slots[slot];
}

IControlStyler* CSharedControlStylers::GetControlStyler() const
{
    // An empty slot gives null, since dynamic_cast passes a null pointer through.
    return dynamic_cast<IControlStyler*>(static_cast<IStylerBase*>(m_slots[kControlStyler]));
}

ISplitterStyler* CSharedControlStylers::GetSplitterStyler() const
{
    return dynamic_cast<ISplitterStyler*>(static_cast<IStylerBase*>(m_slots[kSplitterStyler]));
}

// ---- splitter stylers
CSplitterStylerNoborder::CSplitterStylerNoborder(int fillBackground) : m_fill(fillBackground) {}

int CSplitterStylerNoborder::GetSplitterWidth()
{
    return 4;
}

void CSplitterStylerNoborder::DrawSplitter(CDC* dc, const RECT& bar, bool)
{
    // With a zero fill flag nothing is painted, and what lies under the bar stays visible.
    if (dc && m_fill)
        dc->FillSolidRect(&bar, kFace);
}

int CSplitterStylerFlat::GetSplitterWidth()
{
    return 6;
}

void CSplitterStylerFlat::DrawSplitter(CDC* dc, const RECT& bar, bool vertical)
{
    if (!dc)
        return;
    dc->FillSolidRect(&bar, kFace);
    const COLORREF line = kShadow;
    if (vertical)
    {
        // The lines run along the bar's two long sides. Right and bottom lie outside a RECT, hence
        // the - 1 for the last column or row.
        dc->FillSolidRect(bar.left, bar.top, 1, bar.bottom - bar.top, line);
        dc->FillSolidRect(bar.right - 1, bar.top, 1, bar.bottom - bar.top, line);
    }
    else
    {
        dc->FillSolidRect(bar.left, bar.top, bar.right - bar.left, 1, line);
        dc->FillSolidRect(bar.left, bar.bottom - 1, bar.right - bar.left, 1, line);
    }
}

int CSplitterStylerRibbed::GetSplitterWidth()
{
    return 6;
}

void CSplitterStylerRibbed::DrawSplitter(CDC* dc, const RECT& bar, bool vertical)
{
    if (!dc)
        return;
    dc->FillSolidRect(&bar, kFace);
    // Five ribs, two pixels apart, centred along the bar; each a shadow line with a light one beside it.
    constexpr int kRibs = 5, kPitch = 3;
    const int length = kRibs * kPitch;
    if (vertical)
    {
        // Centres the 15 pixels of ribs: a bar from 0 to 100 gives top 42, with ribs starting at
        // 42, 45, 48, 51 and 54. Each takes two pixels of its pitch of three, and the third shows
        // the face.
        const int w = bar.right - bar.left, top = (bar.top + bar.bottom - length) / 2;
        for (int i = 0; i < kRibs; ++i)
        {
            // One pixel of face stays free at either side, so a bar 6 wide gets ribs 4 wide. The
            // max keeps the width from going negative on a bar narrower than 2.
            dc->FillSolidRect(bar.left + 1, top + i * kPitch, std::max(w - 2, 0), 1, kShadow);
            dc->FillSolidRect(bar.left + 1, top + i * kPitch + 1, std::max(w - 2, 0), 1, RGB(255, 255, 255));
        }
    }
    else
    {
        // The same layout with the axes swapped: ribs are upright and spread from left to right.
        const int h = bar.bottom - bar.top, left = (bar.left + bar.right - length) / 2;
        for (int i = 0; i < kRibs; ++i)
        {
            dc->FillSolidRect(left + i * kPitch, bar.top + 1, 1, std::max(h - 2, 0), kShadow);
            dc->FillSolidRect(left + i * kPitch + 1, bar.top + 1, 1, std::max(h - 2, 0), RGB(255, 255, 255));
        }
    }
}
} // namespace quarnet
